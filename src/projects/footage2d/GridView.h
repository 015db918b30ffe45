#pragma once
// The outline of a picture as a 3D wire: white lines between neighbouring grid vertices that lie
// on the outline of the picture's present pixels and have a position. A footage owns one for its
// draw image over its merged position grid; a layer owns one for its mask image over its own
// position map.
//
// The wire is built on the processing thread as the last step of its owner's rebuild and
// uploaded on the main thread when next drawn. The data mutex guards only the two flags: the
// arrays belong to the rebuild while isBuilding is set and to Draw while an upload is pending,
// so the main thread never waits for a rebuild; until the upload, Draw keeps drawing the
// previous buffers.
#include <cstdint>

#include "base/Counted.h"
#include "framework/app/GlUploads.h"
#include "imaging/RegionMask.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::GridView final : public Qel::CountedBase<GridView, Qel::Allocator, Qel::Threading::SafePolicy>,
                                   public MutexMixin {
public:
    explicit GridView(_2DFootage* owner) { SetOwner(owner); }
    explicit GridView(Layer* owner) { SetOwner(owner); }
    // Queues both buffer names for deletion.
    ~GridView();

    // Binds to (or, with null, unbinds from) its owner; the owner clears the link before it goes.
    void SetOwner(_2DFootage* owner);
    void SetOwner(Layer* owner);

    // Rebuilds from the owning layer's mask-image outline and position map (processing thread).
    void BuildForLayer();
    // Rebuilds from the owning footage's draw-image outline and merged grid (processing thread).
    void BuildForFootage();
    // The same after an incremental pass that changed the merged grid only inside `changed` and
    // kept the outline: the wire reads positions only where the outline has a vertex, so when
    // none lies inside `changed` (and the grid kept its region) the wire stays as built.
    void BuildForFootage(const Detail::VertexRegion& changed);
    // Uploads pending arrays, then draws the wire (main thread).
    void Draw();
    // Queues both names, zeroes the counts and flags and releases the arrays.
    void Clear();

    // The wire over mask ∩ positions' region: one vertex per set mask bit with a position (row
    // order), a line between such horizontal and vertical neighbours. Starts from empty arrays.
    // A photograph's grid has 48 million vertices: the walk looks for waiting work every million
    // or so, and answers false, with the arrays emptied, when the pass was given up there.
    static bool BuildWire(const Detail::RegionMask& mask, const Detail::PositionValueMap& positions,
                          Detail::ColorVertexArray& vertices, Detail::IndexArray& indices);

    // For tests: the uploaded state (main thread) and the flags (under the data mutex).
    uint32_t GetIndexCount() const { return indexCount_; }
    uint32_t GetVertexCount() const { return vertexCount_; }
    uint32_t GetIndexBuffer() const { return indexBuffer_; }
    uint32_t GetVertexBuffer() const { return vertexBuffer_; }
    bool IsBuilding() const;
    bool IsUploadPending() const;
    // The built arrays; only while no rebuild runs and before the upload.
    const Detail::ColorVertexArray& GetVertices() const { return vertices_; }
    const Detail::IndexArray& GetIndices() const { return indices_; }

private:
    // Flags the rebuild, runs fill with the arrays and flags the upload; a fill that answers
    // false (given up) leaves the wire drawn before to go on drawing, and no wire current.
    template <typename Fill>
    void Rebuild(Fill&& fill);
    // Records that the arrays now hold the wire of mask over positions.
    void MarkWire(const Detail::RegionMask& mask, const Detail::PositionValueMap& positions);
    // Whether the last rebuild's wire still holds for an outline over `area` (the outline's and
    // the positions' overlap) whose positions changed only inside `changed`.
    bool IsWireCurrent(const Detail::RegionMask& mask, const Detail::VertexRegion& area,
                       const Detail::VertexRegion& changed) const;

    _2DFootage* footage_ = nullptr;
    Layer* layer_ = nullptr;
    uint32_t indexCount_ = 0;
    uint32_t vertexCount_ = 0;
    uint32_t indexBuffer_ = 0;
    uint32_t vertexBuffer_ = 0;
    bool isBuilding_ = false;
    bool isUploadPending_ = false;
    // Set by a rebuild that reached its owner, with the overlap it covered; cleared by Clear.
    bool hasWire_ = false;
    Detail::VertexRegion wireArea_;
    Detail::ColorVertexArray vertices_;
    Detail::IndexArray indices_;
};

} // namespace Ostrel::Projects
