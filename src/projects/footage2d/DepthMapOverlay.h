#pragma once
// The editing overlay of a depth-map layer: the depth lattice drawn as a 3D grid of lines through
// the lattice nodes' positions, nodes whose neighbourhood holds none of the picture greyed.
//
// Marked dirty by the position map, rebuilt on the processing thread within the layer's rebuild
// and uploaded on the main thread when next drawn; until then Draw keeps drawing the previous
// buffers. After a stroke the position map names the rectangle it rebuilt: when no node inside
// it gained or lost its position, the lines stay as they are and only the rows of nodes in the
// rectangle are built again and written over their part of the uploaded vertex buffer, so a
// stroke costs what it touched, not what the lattice holds. The data mutex guards the upload
// state (isBuilding, isUploadPending and the pending rows); isDirty and the layout of the last
// whole build belong to the processing thread.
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

    // Set by the position map each time it rebuilds the layer's positions (MarkChanged).
    bool isDirty = false;
    // Sets isDirty; changed is the rectangle of vertices whose positions were rebuilt, whole when
    // every vertex was.
    void MarkChanged(const Detail::VertexRegion& changed, bool whole);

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
    // The vertices of the pending partial update and the index of the first one (main thread
    // writes them over the uploaded buffer); empty when none is pending.
    const Detail::ColorVertexArray& GetPatchVertices() const { return patch_; }
    uint32_t GetPatchFirst() const { return patchFirst_; }

private:
    // The whole lattice; records its layout for later partial updates.
    void Build();
    // Only the node rows inside changed, when the layout still holds; false when it does not.
    bool Patch(const Detail::VertexRegion& changed);
    // The sources the overlay draws from; false without them.
    struct Sources {
        Qel::IntrusivePtr<Layer> layer;
        Qel::IntrusivePtr<MaskImage> mask;
        Qel::IntrusivePtr<DrawImage> drawImage;
        Qel::IntrusivePtr<PositionMap> positionMap;
        const Detail::RegionMask* coverage = nullptr;
        int32_t step = 1;
    };
    bool TakeSources(Sources& sources) const;

    // What the position map reported since the last rebuild.
    Detail::VertexRegion changed_;
    bool isWholeChange_ = true;
    // The layout of the last whole build: the step, the positions' region, the placed nodes (one
    // bit per node) and the index of each node row's first vertex, then the vertex count.
    bool isLayoutKnown_ = false;
    int32_t layoutStep_ = 0;
    Detail::VertexRegion layoutRegion_;
    Detail::RegionMask layoutPlaced_;
    Detail::RegionMask layoutCovered_;
    Qel::Array<uint32_t> layoutRowStart_;
    // A partial update waiting for Draw: node rows [patchRow0_, patchRow1_) from vertex
    // patchFirst_ on (data mutex).
    Detail::ColorVertexArray patch_;
    uint32_t patchFirst_ = 0;
    int32_t patchRow0_ = 0;
    int32_t patchRow1_ = 0;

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
