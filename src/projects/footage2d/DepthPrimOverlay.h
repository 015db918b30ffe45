#pragma once
// The editing overlay of a depth-primitive layer: the primitives' vertices as points and their
// lines, a line that is an edge of exactly one triangle (the outline of the filled area) opaque,
// every other line faint.
//
// Marked dirty by the position map, rebuilt on the processing thread within the layer's rebuild
// from the primitives' work snapshots, and uploaded on the main thread when next drawn; until
// then Draw keeps drawing the previous buffers. The data mutex guards isBuilding and
// isUploadPending only; isDirty belongs to the processing thread.
#include <cstdint>

#include "framework/app/GlUploads.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::DepthPrimOverlay final : public Detail::InstanceBindBase<DepthPrimOverlay, Layer> {
public:
    explicit DepthPrimOverlay(Layer* owner = nullptr) { SetOwner(owner); }
    // Queues every buffer name for deletion.
    ~DepthPrimOverlay() override;

    // Rebuilds when isDirty is set (processing thread).
    void Rebuild();
    // Uploads pending lists, then draws faint lines, outline lines and points (main thread).
    void Draw();
    // Clears the flags and counts, queues the names and releases the lists.
    void Clear();

    bool isDirty = false;

    // For tests: the uploaded state (main thread), the flags and the built lists.
    uint32_t GetPointCount() const { return pointCount_; }
    uint32_t GetOutlineVertexCount() const { return outlineVertexCount_; }
    uint32_t GetInnerVertexCount() const { return innerVertexCount_; }
    uint32_t GetPointBuffer() const { return pointBuffer_; }
    uint32_t GetOutlineBuffer() const { return outlineBuffer_; }
    uint32_t GetInnerBuffer() const { return innerBuffer_; }
    bool IsBuilding() const;
    bool IsUploadPending() const;
    const Detail::PositionVertexArray& GetPoints() const { return points_; }
    const Detail::PositionVertexArray& GetOutlineLines() const { return outlineLines_; }
    const Detail::PositionVertexArray& GetInnerLines() const { return innerLines_; }

    // Colours (red, green, blue, alpha) of the three passes: wide stroke, then thin stroke.
    static constexpr float kInnerOutside[4] = {0, 0, 0, 0.25f};
    static constexpr float kInnerCore[4] = {1, 1, 1, 0.25f};
    static constexpr float kOutlineOutside[4] = {0, 0, 0, 1};
    static constexpr float kOutlineCore[4] = {1, 1, 1, 1};

private:
    void Build();

    uint32_t pointCount_ = 0;
    uint32_t outlineVertexCount_ = 0;
    uint32_t innerVertexCount_ = 0;
    uint32_t pointBuffer_ = 0;
    uint32_t outlineBuffer_ = 0;
    uint32_t innerBuffer_ = 0;
    bool isBuilding_ = false;
    bool isUploadPending_ = false;
    Detail::PositionVertexArray points_;
    Detail::PositionVertexArray outlineLines_;
    Detail::PositionVertexArray innerLines_;
};

} // namespace Ostrel::Projects
