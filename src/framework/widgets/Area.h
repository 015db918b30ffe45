#pragma once
// The framed panel every window of the program is built from: a Div with an optional title bar
// (title, help, collapse and close buttons), a body that receives the panel's children, and
// behaviour chosen at construction: floating above the other windows, moved by dragging its
// title bar (or its body when it has none), resized by dragging its edges. Closing, help
// requests and collapsing are reported through three event lists, each with a virtual
// fallback. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Div.h"

namespace Zorbel::Windows::Controls {

class Area;
class Button;
class Mark;
class Text;

// The title bar: the title, then the help, collapse and close buttons that the Area's flags ask
// for. Grabbed to move a movable Area.
class AreaFrame : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kBackgroundColour = 0xE0404040u;

    explicit AreaFrame(Area* owner);
    ~AreaFrame() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;

    bool OnHelpPushed(Button& button);
    bool OnCollapsePushed(Button& button);
    bool OnClosePushed(Button& button);

    Area* GetOwnerArea() const { return owner_; }
    Text* GetTitle() const { return title_.Get(); }
    Mark* GetCollapseGlyph() const { return collapseGlyph_.Get(); }

private:
    friend class Area;

    // The arrow follows the body, however it was shown or hidden.
    void ShowCollapseGlyph(bool shown);

    Area* owner_;
    Qel::IntrusivePtr<Text, Qel::Threading::UnsafePolicy> title_;
    Qel::IntrusivePtr<Mark, Qel::Threading::UnsafePolicy> collapseGlyph_;
};

class Area : public Div {
public:
    static const TypeTag kTypeTag;

    // Style flags.
    static constexpr uint32_t kTitleBar = 1;
    static constexpr uint32_t kCloseButton = 2;
    static constexpr uint32_t kCollapseButton = 4;
    static constexpr uint32_t kFloating = 8;
    static constexpr uint32_t kMovable = 16;
    static constexpr uint32_t kResizable = 32;
    static constexpr uint32_t kHelpButton = 64;
    // Edge bits.
    static constexpr uint32_t kLeft = 1;
    static constexpr uint32_t kRight = 2;
    static constexpr uint32_t kBottom = 4;
    static constexpr uint32_t kTop = 8;
    // State bits.
    static constexpr uint32_t kMoving = 1;
    static constexpr uint32_t kResizing = 2;
    static constexpr uint32_t kBodyHidden = 4;
    // How deep the resizable edges are, in interface units.
    static constexpr float kEdgeMargin = 0.009f;
    // Cursor shapes asked for while moving, and over edges.
    static constexpr uint32_t kMoveCursor = 3;

    explicit Area(uint32_t styleFlags);
    ~Area() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    IWindow* GetClientWindow() override;
    void OnPostUpdate() override;

    // Appended after the Div's operations; each a no-op by default.
    virtual void OnExpandChanged(bool shown);
    virtual void OnHelp();
    virtual void OnClose();

    // Shows or hides the body; the expand event fires unless silent, also when nothing changed.
    void SetExpanded(bool shown, bool silent);
    bool IsExpanded() const { return (areaState_ & kBodyHidden) == 0; }

    // The edges under the root's pointer (the Area being hovered).
    uint32_t HitTestEdges();
    static uint32_t EdgeCursor(uint32_t edges);

    // The smallest size an edge drag leaves: the two margins, and on the vertical axis the
    // title bar as well.
    float MinimumSize(uint32_t axis);

    Qel::CallbackList<bool(Area&, bool)> expandEvent;
    Qel::CallbackList<bool(Area&)> helpEvent;
    Qel::CallbackList<bool(Area&)> closeEvent;

    uint32_t GetStyleFlags() const { return styleFlags_; }
    uint32_t GetResizeEdges() const { return resizeEdges_; }
    uint32_t GetAreaState() const { return areaState_; }
    AreaFrame* GetTitleBar() const { return titleBar_.Get(); }
    Div* GetFrame() const { return frame_.Get(); }
    Div* GetBody() const { return body_.Get(); }

private:
    friend class AreaFrame;

    // Takes the capture for a move or an edge drag (never while disabled).
    void BeginDrag(RootWindow& root, uint32_t stateBit);
    void EndDrag(RootWindow& root);
    void FollowPointer(RootWindow& root);
    void PlaceAt(uint32_t axis, float p);

    uint32_t styleFlags_;
    uint32_t resizeEdges_ = 0;
    uint32_t areaState_ = 0;
    Qel::IntrusivePtr<AreaFrame, Qel::Threading::UnsafePolicy> titleBar_;
    DivPtr frame_;
    DivPtr body_;
};

using AreaPtr = Qel::IntrusivePtr<Area, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
