#pragma once
// The timeline's frame grid: a tree whose rows are the layers of the current composite, in the
// layer list's order and nesting, and whose columns are frame numbers (one column 0.015 units
// wide, one row 0.03 high). The user picks cells (click, Ctrl+click, Shift+click), scrubs the
// composite's current frame by dragging with the left button (the grid scrolls when the pointer
// is held near its edges), and edits key frames through the popup menu of a right click: set a
// key, insert and clear frames, cut, copy and paste frames through the frame clipboard. The grid
// scrolls vertically together with the layer list and the property list. It draws no keys, no
// selected cells and no current frame: only the toolkit's own rows. Main thread only.
//
// FrameList.cpp holds binding, geometry, hit testing, the frame step and selection;
// FrameListEdits.cpp the popup menu and the key frame edits.
#include "framework/widgets/PopupList.h"
#include "framework/widgets/Tree.h"
#include "windows/shell/TimelineWindow.h"

namespace Ostrel::Windows {

class TimelineWindow::FrameListRow : public Zorbel::Windows::Controls::TreeFolder {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    using Frames = Qel::Array<int32_t>;

    FrameListRow();
    ~FrameListRow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    void SetLayer(const Ostrel::Projects::LayerPtr& layer);
    void Unbind();
    Ostrel::Projects::ILayer* GetLayer() const { return layer_.Get(); }

    // The selected frame numbers, ascending.
    const Frames& GetSelectedFrames() const { return selectedFrames_; }
    void SelectOnlyFrame(int32_t frame);
    // Removes frame when it is selected, else inserts it at its place.
    void ToggleFrame(int32_t frame);
    // Selects the frames from first to last, both included.
    void SelectRange(int32_t first, int32_t last);
    void ClearFrames() { selectedFrames_.RemoveAll(); }

private:
    Frames selectedFrames_;
    Ostrel::Projects::LayerPtr layer_;
};

class TimelineWindow::FrameList : public Zorbel::Windows::Controls::Tree {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // One frame column: half a text line plus the standard margin; one row: a line and the gap.
    static constexpr float kCellWidth = 0.024f * 0.5f + 0.003f;
    static constexpr float kRowHeight = 0.024f + 0.006f;
    // The auto-scroll timer: the first step after the button went down, the next ones.
    static constexpr uint32_t kScrollDelayMs = 250;
    static constexpr uint32_t kScrollRepeatTimer = 230;
    enum class Mode : uint32_t { kNothing = 0, kCells = 1, kRows = 2 };
    // Popup item tags.
    enum : uint32_t { kSetKeyframe = 1, kInsertFrame = 2, kClearFrame = 3, kCut = 4, kCopy = 5, kPaste = 6 };

    struct Cell {
        uint32_t frame = kNone;
        uint32_t row = kNone;
        bool IsValid() const { return frame != kNone && row != kNone; }
    };

    FrameList(TimelineWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~FrameList() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // --- Binding ---
    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    void SetComposite(const Ostrel::Projects::CompositePtr& composite);
    void ForgetOwnerWindow() { owner_ = nullptr; }
    Ostrel::Projects::IComposite* GetComposite() const { return composite_.Get(); }
    FrameListRow* FindRow(const Ostrel::Projects::ILayer* layer);

    // --- What the layer list and the ruler tell ---
    void SelectLayerRow(Ostrel::Projects::ILayer* layer, bool selected);
    void SetLayerRowExpanded(Ostrel::Projects::ILayer* layer, bool expanded);
    bool OnLayerRowExpanded(Zorbel::Windows::Controls::Tree& tree, Zorbel::Windows::Controls::TreeFolder* row);
    void SetHoverCell(uint32_t frame, uint32_t row)
    {
        hoverCell_.frame = frame;
        hoverCell_.row = row;
    }
    Cell GetHoverCell() const { return hoverCell_; }
    Cell GetPopupCell() const { return popupCell_; }
    // The layer whose cell the popup was opened on, while the popup shows; null when the click
    // found none.
    Ostrel::Projects::ILayer* GetPopupLayer() const;
    // The horizontal bar's value plus the part of the offset beyond the bar's range.
    float GetHorizontalOffset() const;

    // --- Geometry and input ---
    // Row headers as wide as the grid; rows outside the viewport hidden.
    void ArrangeRows();
    // The cell at a point in interface units; kNone for a coordinate that comes out negative.
    Cell HitTest(float x, float y);
    bool OnCellClick(Zorbel::Windows::IWindow* content, uint32_t button);

    // --- Selection ---
    Mode GetMode() const { return mode_; }
    uint32_t GetAnchorFrame() const { return anchorFrame_; }
    void ClearSelection();
    void SelectCell(Ostrel::Projects::ILayer* layer, uint32_t frame);
    void ToggleCell(Ostrel::Projects::ILayer* layer, uint32_t frame);
    void ExtendSelection(Ostrel::Projects::ILayer* layer, uint32_t frame);

    // --- Popup and key frame edits (FrameListEdits.cpp) ---
    Zorbel::Windows::Controls::PopupListPtr ShowPopup();
    bool OnPopupItem(Zorbel::Windows::Controls::List& popup, Zorbel::Windows::Controls::ListRow* item);
    Zorbel::Windows::Controls::PopupList* GetPopup() const { return popup_.Get(); }
    void SetKeyframe();
    void InsertFrames();
    void ClearFrames();
    void CutFrames();
    void CopyFrames();
    void PasteFrames();

    // --- Window and tree slots ---
    void OnUpdate() override;
    void OnLayout() override;
    bool AcceptsKind(uint64_t folderKind, uint64_t kind) override;
    void OnScrolledHorizontally(float value) override;
    void OnScrolledVertically(float offset) override;

    // --- Model events ---
    void OnCurrentCompositeChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                                   const void* sender);
    void OnLayerAdded(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                      const void* sender);
    void OnLayerRemoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                        const void* sender);
    void OnLayerMoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                      const void* sender);

private:
    void Unbind();
    FrameListRow* CreateRow(const Ostrel::Projects::LayerPtr& layer);
    bool PlaceRow(FrameListRow* row, Ostrel::Projects::ILayer* layer);
    void ArrangeRowTree(Zorbel::Windows::IWindow* container, float width, float top, float bottom, bool shown);
    void AutoScrollStep(float px, float py);
    // The row of the layer the popup was opened on, while that layer still has one.
    FrameListRow* PopupRow();
    // Closes the popup and lets go of it and of its layer at once.
    void ReleasePopup();
    TimelineWindow::LayerList* GetLayerList() const;

    TimelineWindow* owner_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Ostrel::Projects::CompositePtr composite_;
    Cell hoverCell_;
    Cell popupCell_{0, 0};
    Mode mode_ = Mode::kNothing;
    uint32_t anchorFrame_ = kNone;
    float overflowOffset_ = 0.0f;
    uint32_t autoScrollTimer_ = 0;
    // The popup holds the clicked layer while it shows (FrameListEdits.cpp).
    Zorbel::Windows::Controls::PopupListPtr popup_;
};

} // namespace Ostrel::Windows
