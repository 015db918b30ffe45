#pragma once
// From a depth lattice (one depth per node, nodes every r vertices) to one depth per image vertex,
// bilinearly or with a natural cubic spline, over only the nodes that changed; the vertex
// rectangle such a change reaches; and carrying depths over to a new lattice.
//
// Maps: the lattice map's region is in nodes (VertexRegion::ToLatticeNodes of the picture's
// vertex region), the vertex map's in vertices (VertexRegion::ToLattice, same settings), so its
// width is (nodes - 1) * r + 1 and its first and last rows and columns are node rows and
// columns. With r < 2 both share one region.
//
// Rows run on a worker pool (by default the second worker pool, shared with the position maps,
// mesh blocks and reducer); every pass writes disjoint vertices and the result does not depend on
// the pool's size.
#include <cstdint>

#include "base/ThreadPool.h"
#include "projects/depth/ValueMap.h"
#include "projects/file/_2DFootageProperty.h"

namespace Ostrel::Projects::Detail {

class DepthMap {
public:
    using Settings = _2DFootageProperty::DepthMapProperty;
    using Map = ValueMap<VertexRegion, double>;

    // Re-interpolates the vertex depths that depend on the lattice nodes in `nodes`, which comes
    // back grown by the interpolation's reach (1 node for "Linear", 3 otherwise) and clipped to
    // the lattice. Vertices outside it keep their values, so a new region, resolution or method
    // needs the whole lattice. Nothing is written for an interpolation other than "Linear" and
    // "CubicSpline", or when the maps do not fit each other (the nodes' vertices must lie inside
    // the vertex map), or when memory runs out. pool null means the second worker pool; without one, the calling thread.
    static void InterpolateRegion(Map& vertices, const Settings& settings, const Map& lattice, VertexRegion& nodes,
                                  Qel::Threading::ThreadPool* pool = nullptr);

    // The vertex rectangle whose depths an interpolation of the changed nodes `dirty` changes.
    static VertexRegion DirtyNodesToVertexRegion(const Settings& settings, const VertexRegion& latticeRegion,
                                                 const VertexRegion& dirty);

    // Fills `lattice` (its region fixed by the caller) from the vertex depths of `old`: each node
    // takes the depth at its vertex, clamped into old's region. Nothing is written when old is
    // empty; r < 2 copies over the overlap.
    static void Resample(const Map& old, const Settings& settings, Map& lattice);

    // The job records handed to the parallel-for; they live for one call.
    struct _InterpolateLinear;
    struct _InterpolateCubicSpline;
};

} // namespace Ostrel::Projects::Detail
