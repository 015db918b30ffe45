#pragma once
// The editing overlay of a depth-map layer: the depth lattice drawn as a 3D grid of lines through
// the lattice nodes' positions, nodes whose neighbourhood holds none of the picture greyed.
//
// Marked dirty by the position map, rebuilt on the processing thread within the layer's rebuild
// and uploaded on the main thread when next drawn; until then Draw keeps drawing the previous
// buffers. The data mutex guards isBuilding and isUploadPending only; isDirty belongs to the
// processing thread.
#include <cstdint>

#include "framework/app/GlUploads.h"
#include "imaging/RegionMask.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::DepthMapOverlay final : public Detail::InstanceBindBase<DepthMapOverlay, Layer> {
public:
    explicit DepthMapOverlay(Layer* owner = nullptr) { SetOwner(owner); }
    // Queues both buffer names for deletion.
    ~DepthMapOverlay() override;

    // Rebuilds when isDirty is set (processing thread).
    void Rebuild();
    // Uploads pending arrays, then draws the lattice (main thread).
    void Draw();
    // Clears the flags and counts, queues the names and releases the arrays.
    void Clear();

    // Set by the position map each time it rebuilds the layer's positions.
    bool isDirty = false;

    // The lattice over positions for lattice step `step`: one node every step vertices from the
    // region's origin (every vertex for a step below 2) with a position, white when coverage has a
    // set bit within step - 1 vertices of it (always for a step below 2), else grey; lines
    // between neighbouring nodes. Starts from empty arrays.
    static void BuildLattice(const Detail::RegionMask& coverage, const Detail::PositionValueMap& positions,
                             int32_t step, Detail::ColorVertexArray& vertices, Detail::IndexArray& indices);

    // For tests: the uploaded state (main thread), the flags and the built arrays.
    uint32_t GetIndexCount() const { return indexCount_; }
    uint32_t GetVertexCount() const { return vertexCount_; }
    uint32_t GetIndexBuffer() const { return indexBuffer_; }
    uint32_t GetVertexBuffer() const { return vertexBuffer_; }
    bool IsBuilding() const;
    bool IsUploadPending() const;
    const Detail::ColorVertexArray& GetVertices() const { return vertices_; }
    const Detail::IndexArray& GetIndices() const { return indices_; }

private:
    void Build();

    uint32_t indexCount_ = 0;
    uint32_t vertexCount_ = 0;
    uint32_t indexBuffer_ = 0;
    uint32_t vertexBuffer_ = 0;
    bool isBuilding_ = false;
    bool isUploadPending_ = false;
    Detail::ColorVertexArray vertices_;
    Detail::IndexArray indices_;
};

} // namespace Ostrel::Projects
