#pragma once
// The viewport half of the depth toolbox. Once per frame it finds the image vertex under the
// mouse on the current layer of the active 2D footage, lays the brush footprint there and shows
// it as a translucent patch on the surface, and turns presses and drags into strokes: lattice
// edits on a layer of depth type Map (Pen, Eraser, Spoit, Setter), vertex-tool steps on one of
// type Prim. Every stroke that changed something is one undo step.
//
//   frame step      Update: hover, then begin, continue or end the stroke
//   hover           UpdateHover (pick, footprint, positions), BuildBrushOverlay (the patch)
//   strokes         BeginStroke, ContinueStroke (at most one application per frame and per
//                   10 ms), EndStroke
//   lattice brush   ApplyLatticeBrush, FinishLatticeStroke (PointerToolLattice.cpp)
//   vertex tool     FindVertexHover, TakeVertexHover, ApplyVertexTool, FinishVertexStroke
//                   (PointerToolVertex.cpp)
//   drawing         Draw: the patch and the cursor over the scene, without depth test
//
// Main thread only. The arrays keep their storage between frames, so that steady hovering
// allocates nothing once the largest footprint has been seen.
//
// The hover reads the layer's position grid, which the footage's pass may be rewriting (a whole
// rebuild of a large picture takes hundreds of milliseconds). The frame never waits for that: a
// hover that finds the grid busy keeps the last frame's hover whole (footprint, positions, patch,
// cursor and previews). Where the pick ray is still the one that hover was found with, the frame
// goes on as one in which the pointer did not move; where it is not, the hover shows a place the
// pointer has left, so nothing acts there: a stroke holds, and a press waits for the first frame
// that finds the hover under the pointer (a click whose release came meanwhile acts once there).
// A hover is therefore found whole before any of it is taken over.
#include <atomic>
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/Geometry.h"
#include "base/Lock.h"
#include "framework/app/GlUploads.h"
#include "framework/app/InputSample.h"
#include "imaging/RegionMask.h"
#include "projects/depth/BrushCommands.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/footage2d/GlLineSets.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

class _2DFootageToolbox::PointerTool final
    : public Qel::CountedBase<PointerTool, Qel::Allocator, Qel::Threading::SafePolicy> {
public:
    using PixelPoint = Qel::Point2i;
    using Vector3 = Qel::Vector3<double>;

    // stateFlags bits.
    static constexpr uint32_t kHoverValid = 1;      // the hover of this frame succeeded
    static constexpr uint32_t kRightButtonTakes = 2; // the right button takes part in strokes
    // Milliseconds between two applications of a held stroke.
    static constexpr uint32_t kApplyInterval = 10;

    // Where the tool reads its frame: this frame's input sample, the frame clock and the pick
    // ray. FrameInput reads the frame's own; tests put another in its place.
    class IFrameInput {
    public:
        virtual ~IFrameInput() = default;
        virtual const Zorbel::InputSample& GetInput() = 0;
        virtual uint32_t GetFrameClock() = 0;
        // The camera position and a second point on the ray through the mouse.
        virtual void GetPickRay(Vector3& origin, Vector3& point) = 0;
        // Whether the pointer lies in the window's client area; a held button keeps the mouse
        // past the window's edge, so the frames go on seeing it out there.
        virtual bool IsPointerInWindow() = 0;
    };
    class FrameInput : public IFrameInput {
    public:
        const Zorbel::InputSample& GetInput() override;
        uint32_t GetFrameClock() override;
        void GetPickRay(Vector3& origin, Vector3& point) override;
        bool IsPointerInWindow() override;
    };

    explicit PointerTool(_2DFootageToolbox* owner);
    // Hands the GL names to the pending-deletion lists and releases both commands.
    ~PointerTool();
    PointerTool(const PointerTool&) = delete;
    PointerTool& operator=(const PointerTool&) = delete;

    // The frame step (main thread).
    void Update();
    // The patch and cursor of the last successful hover, in the current view (main thread).
    void Draw();

    Qel::IntrusivePtr<Project> GetProject() const;
    _2DFootageToolbox* GetOwner() const { return owner_.load(); }
    // The toolbox clears the link before it goes.
    void SetOwner(_2DFootageToolbox* owner) { owner_.store(owner); }
    // Null restores the frame's own input.
    void SetFrameInput(IFrameInput* input) { input_ = input; }

    // ---- State, read by tests ----
    uint32_t GetStateFlags() const { return stateFlags_; }
    bool IsStroking() const { return isStroking_; }
    bool IsStrokeStopped() const { return isStrokeStopped_; }
    bool IsChanged() const { return isChanged_; }
    const Detail::RegionMask& GetBrushMask() const { return brushMask_; }
    const Detail::PositionValueMap& GetHoverPositions() const { return hoverPositions_; }
    const Detail::RegionMask& GetTouchedNodes() const { return touchedNodes_; }
    const Detail::ColorVertexArray& GetOverlayVertices() const { return overlayVertices_; }
    const Detail::IndexArray& GetOverlayIndices() const { return overlayIndices_; }
    uint32_t GetOverlayIndexCount() const { return overlayIndexCount_; }
    uint32_t GetLastApplyTime() const { return lastApplyTime_; }
    // Applications made since construction (lattice and vertex tool alike), and calls of Draw.
    uint32_t GetApplicationCount() const { return applicationCount_; }
    uint32_t GetDrawCalls() const { return drawCalls_; }
    // The vertex tool's hover of this frame, its stroke points and its GL sets.
    bool HasHoverPoint() const { return hasHoverPoint_; }
    bool IsHoverOnVertex() const { return hoverOnVertex_; }
    bool IsHoverOnLine() const { return hoverOnLine_; }
    PixelPoint GetHoverPoint() const { return hoverPoint_; }
    const Qel::Array<PixelPoint>& GetStrokePoints() const { return strokePoints_; }
    const Detail::GlLineSet& GetCursorLines() const { return cursorLines_; }
    const Detail::GlPointSet& GetCursorPoints() const { return cursorPoints_; }
    const Detail::GlLineSet& GetPreviewLines() const { return previewLines_; }
    const Detail::GlPointSet& GetPreviewPoints() const { return previewPoints_; }

    // The vertex tools snap within (size + 1) / 2 image vertices; capped to the int32 range.
    static int32_t SnapRadius(uint32_t size);

private:
    IFrameInput& Input();
    bool IsAltDown();
    bool IsRightButtonActive();
    // What the frame's hover came to: nothing to show, a new hover, or the grid busy (the last
    // hover kept, found with this frame's pick ray or with an older one).
    enum class Hover { kNone, kShown, kBusy, kBusyMoved };
    Hover UpdateHover();
    bool BuildBrushOverlay();
    void BeginStroke();
    void ContinueStroke();
    void EndStroke();

    void ApplyLatticeBrush();
    void FinishLatticeStroke();

    // The vertex tool's hover of one frame, found before it is taken over.
    struct VertexHover {
        bool hasPoint = false;
        bool onVertex = false;
        bool onLine = false;
        PixelPoint point{};
        PixelPoint lineA{};
        PixelPoint lineB{};
        double lineDepth = 0.0;
        int previewAccepted = -1; // the previews' colour: -1 as it was, 0 refused, 1 accepted
    };
    // The vertex tool's steps on a layer of depth type Prim. FindVertexHover fills next and the
    // four vertex lists for the footprint over area; false when the grid was busy.
    bool FindVertexHover(const Detail::VertexRegion& area, VertexHover& next);
    void TakeVertexHover(const VertexHover& next);
    void ClearVertexHover();
    void ApplyVertexTool();
    void FinishVertexStroke();

    // The current layer of the project's active 2D footage; null when any link is missing.
    static Qel::IntrusivePtr<_2DFootage::Layer> CurrentLayer(Project* project);

    std::atomic<_2DFootageToolbox*> owner_;
    IFrameInput* input_ = nullptr;

    uint32_t stateFlags_ = 0;
    Detail::RegionMask brushMask_;
    Detail::PositionValueMap hoverPositions_;
    // The next hover's footprint and positions, swapped with the two above once it is found.
    Detail::RegionMask nextMask_;
    Detail::PositionValueMap nextPositions_;
    // The collision map the shown hover came from; only compared, never followed. And the pick
    // ray it was found with.
    const void* hoverSource_ = nullptr;
    Vector3 hoverOrigin_;
    Vector3 hoverDirection_;
    // A press seen while the hover stood where the pointer had been: it acts at the first frame
    // whose hover is under the pointer.
    bool isPressWaiting_ = false;
    // A button that held a stroke is still down (since the stroke, wherever the pointer went),
    // and it was down past the window's edge in the last frame the tool stepped.
    bool isStrokeButtonHeld_ = false;
    bool isHeldOutside_ = false;
    // That button, brought back into the client area, presses again: this press is still to act,
    // at the first frame whose hover is under the pointer.
    bool isReturnPressWaiting_ = false;
    Detail::RegionMask touchedNodes_;
    Qel::Array<PixelPoint> strokePoints_;
    Detail::IndexArray overlayIndices_;
    Detail::ColorVertexArray overlayVertices_;
    uint32_t overlayIndexBuffer_ = 0;
    uint32_t overlayVertexBuffer_ = 0;
    uint32_t overlayIndexCount_ = 0;
    uint32_t overlayVertexCount_ = 0;
    bool isChanged_ = false;
    bool isStroking_ = false;
    bool isStrokeStopped_ = false;
    bool hasHoverPoint_ = false;
    bool hoverOnVertex_ = false;
    bool hoverOnLine_ = false;
    bool isPrimLayerSeen_ = false;
    PixelPoint hoverPoint_{};
    PixelPoint hoverLineA_{};
    PixelPoint hoverLineB_{};
    double hoverLineDepth_ = 0.0;
    uint32_t lastApplyTime_ = 0;
    uint32_t applicationCount_ = 0;
    uint32_t drawCalls_ = 0;
    Qel::IntrusivePtr<_2DFootageDepthMapBrushCommand> mapBrushCommand_;
    Qel::IntrusivePtr<_2DFootageDepthPrimBrushCommand> primBrushCommand_;
    Detail::GlLineSet cursorLines_;
    Detail::GlPointSet cursorPoints_;
    Detail::GlLineSet previewLines_;
    Detail::GlPointSet previewPoints_;
    // The vertex tool's hover: the vertices of the preview lines and points and of the cursor's
    // points and lines, gathered before they are uploaded; kept between frames.
    Detail::PositionVertexArray previewLineVertices_;
    Detail::PositionVertexArray previewPointVertices_;
    Detail::PositionVertexArray cursorPointVertices_;
    Detail::PositionVertexArray cursorLineVertices_;
    Qel::Array<PixelPoint> neighbours_;
};

} // namespace Ostrel::Projects
