// The framed panel and its title bar: construction by style flags, the title bar's buttons,
// collapsing, and moving and resizing through the root's capture.
#include "framework/widgets/Area.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"

#include <algorithm>

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Glyph styles of the title bar's marks.
constexpr uint32_t kCloseGlyph = 0;
constexpr uint32_t kExpandGlyph = 9;   // shown while the body is hidden
constexpr uint32_t kCollapseGlyph = 10; // shown while the body is shown
constexpr uint32_t kHelpGlyph = 11;
constexpr uint32_t kLargeMark = 1;
constexpr uint32_t kUpright = 3;

void ZeroPaddings(Div* div)
{
    for (uint32_t side = 0; side < 4; ++side)
        div->SetPadding(side, 0.0f);
}

bool IsButton0Down() { return (GetFrameState().input.buttons & 1u) != 0; }

} // namespace

// --- AreaFrame ---------------------------------------------------------------------------------------

const TypeTag AreaFrame::kTypeTag = {&Div::kTypeTag};

AreaFrame::AreaFrame(Area* owner) : Div(0u), owner_(owner)
{
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStyleBits(Style::kDrawsItself | Style::kRowBreak, true);
    SetLookFlags(kBackground);
    SetBackgroundColour(kBackgroundColour);
    if (owner->GetStyleFlags() & Area::kMovable)
        SetStateBits(State::kReceivesPointer, true);

    title_ = Qel::MakeCounted<Text>();
    if (title_) {
        title_->alignX = 1;
        title_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        InsertChild(kAppend, title_);
    }
    const auto addButton = [this](uint32_t glyph, bool (AreaFrame::*handler)(Button&)) -> Mark* {
        ButtonPtr button = Qel::MakeCounted<Button>(static_cast<uint8_t>(0), static_cast<uint8_t>(kUpright));
        MarkPtr mark = Qel::MakeCounted<Mark>(glyph, kLargeMark, kUpright);
        if (!button || !mark)
            return nullptr;
        button->SetStyleBits(Style::kFocusable, false);
        button->SetSizeSpec(0, {Unit::kTextLines, 1.0f});
        button->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
        button->pushEvent.Connect(this, handler);
        mark->SetSizeSpec(0, {Unit::kFill, 0.0f});
        mark->SetSizeSpec(1, {Unit::kFill, 0.0f});
        button->InsertChild(kAppend, mark);
        InsertChild(kAppend, button);
        return mark.Get();
    };
    const uint32_t flags = owner->GetStyleFlags();
    if (flags & Area::kHelpButton)
        addButton(kHelpGlyph, &AreaFrame::OnHelpPushed);
    if (flags & Area::kCollapseButton)
        collapseGlyph_ = MarkPtr(addButton(kCollapseGlyph, &AreaFrame::OnCollapsePushed));
    if (flags & Area::kCloseButton)
        addButton(kCloseGlyph, &AreaFrame::OnClosePushed);
}

AreaFrame::~AreaFrame()
{
    collapseGlyph_.Reset();
    title_.Reset();
}

const TypeTag* AreaFrame::GetTypeId() const { return &kTypeTag; }
bool AreaFrame::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void AreaFrame::OnPostUpdate()
{
    Div::OnPostUpdate();
    Area* area = owner_;
    RootWindow* root = GetRoot();
    if (!area || !root || !(area->styleFlags_ & Area::kMovable))
        return;
    FrameState& frame = GetFrameState();
    if (root->capture == this || !HasState(State::kHovered) || frame.inputConsumed || root->HasState(State::kDisabled))
        return;
    frame.requestedCursor = Area::kMoveCursor;
    if (IsButton0Down())
        area->BeginDrag(*root, Area::kMoving);
}

bool AreaFrame::OnHelpPushed(Button&)
{
    if (Area* area = owner_) {
        const WindowPtr hold(area);
        if (!area->helpEvent.Fire(*area))
            area->OnHelp();
    }
    return false;
}

bool AreaFrame::OnCollapsePushed(Button&)
{
    if (Area* area = owner_) {
        const WindowPtr hold(area);
        area->SetExpanded(!area->IsExpanded(), false);
    }
    return false;
}

void AreaFrame::ShowCollapseGlyph(bool shown)
{
    if (Mark* glyph = collapseGlyph_.Get()) {
        const uint32_t style = shown ? kCollapseGlyph : kExpandGlyph;
        if (glyph->style != style)
            glyph->SetStyle(style);
    }
}

bool AreaFrame::OnClosePushed(Button&)
{
    if (Area* area = owner_) {
        const WindowPtr hold(area);
        if (!area->closeEvent.Fire(*area))
            area->OnClose();
        // Listeners are told; none can keep the Area open.
        area->Close();
    }
    return false;
}

// --- Area ------------------------------------------------------------------------------------------------

const TypeTag Area::kTypeTag = {&Div::kTypeTag};

Area::Area(uint32_t styleFlags) : Div(0u), styleFlags_(styleFlags)
{
    SetStyleBits(Style::kTransparentGroup, false);
    SetStyleBits(Style::kDrawsItself, true);
    SetStateBits(State::kReceivesPointer, false);
    SetLookFlags(kFrame);
    if (styleFlags & kFloating) {
        SetStyleBits(Style::kOutOfFlow | Style::kRaiseOnClick, true);
        SetStateBits(State::kPopupLayer, true);
    }
    if (styleFlags & kResizable) {
        // The edges must be hit, and the children kept clear of them.
        SetStateBits(State::kReceivesPointer, true);
        for (uint32_t side = 0; side < 4; ++side)
            SetPadding(side, kEdgeMargin);
    }
    if (styleFlags & (kTitleBar | kResizable)) {
        frame_ = Qel::MakeCounted<Div>(0u);
        titleBar_ = Qel::MakeCounted<AreaFrame>(this);
        if (frame_ && titleBar_) {
            ZeroPaddings(frame_.Get());
            frame_->SetStyleBits(Style::kRowBreak, true);
            frame_->InsertChild(kAppend, titleBar_);
            InsertChild(kAppend, frame_);
        } else {
            frame_.Reset();
            titleBar_.Reset();
        }
    }
    body_ = Qel::MakeCounted<Div>(0u);
    if (body_) {
        body_->SetStyleBits(Style::kTransparentGroup, false);
        body_->SetStateBits(State::kReceivesPointer, true);
        ZeroPaddings(body_.Get());
        (frame_ ? static_cast<IWindow*>(frame_.Get()) : this)->InsertChild(kAppend, body_);
    }
}

Area::~Area()
{
    if (titleBar_)
        titleBar_->owner_ = nullptr;
    body_.Reset();
    frame_.Reset();
    titleBar_.Reset();
    closeEvent.RemoveAll();
    helpEvent.RemoveAll();
    expandEvent.RemoveAll();
}

const TypeTag* Area::GetTypeId() const { return &kTypeTag; }
bool Area::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }
IWindow* Area::GetClientWindow() { return body_ ? static_cast<IWindow*>(body_.Get()) : this; }

void Area::OnExpandChanged(bool) {}
void Area::OnHelp() {}
void Area::OnClose() {}

void Area::SetExpanded(bool shown, bool silent)
{
    const WindowPtr hold(this);
    if (body_ && IsExpanded() != shown) {
        if (shown) {
            areaState_ &= ~kBodyHidden;
            (frame_ ? static_cast<IWindow*>(frame_.Get()) : this)->InsertChild(kAppend, body_);
        } else {
            areaState_ |= kBodyHidden;
            body_->RemoveFromParent();
        }
    }
    // A state restored silently from a saved flag must not leave the arrow pointing the old way.
    if (titleBar_)
        titleBar_->ShowCollapseGlyph(IsExpanded());
    if (!silent && !expandEvent.Fire(*this, shown))
        OnExpandChanged(shown);
}

uint32_t Area::HitTestEdges()
{
    RootWindow* root = GetRoot();
    if (!root)
        return 0;
    const float px = root->pointer[0], py = root->pointer[1];
    const float x = GetPosition(0), y = GetPosition(1), w = GetSize(0), h = GetSize(1);
    uint32_t edges = 0;
    if (px < x + kEdgeMargin)
        edges |= kLeft;
    else if (px > x + w - kEdgeMargin)
        edges |= kRight;
    if (py < y + kEdgeMargin)
        edges |= kBottom;
    else if (py > y + h - kEdgeMargin)
        edges |= kTop;
    return edges;
}

uint32_t Area::EdgeCursor(uint32_t edges)
{
    const uint32_t horizontal = edges & (kLeft | kRight), vertical = edges & (kBottom | kTop);
    if (!horizontal && !vertical)
        return 0;
    if (!vertical)
        return 4;
    if (!horizontal)
        return 5;
    const bool rising = (horizontal == kLeft) == (vertical == kBottom);
    return rising ? 6 : 7;
}

float Area::MinimumSize(uint32_t axis)
{
    float minimum = 2.0f * kEdgeMargin;
    if (axis == 1 && titleBar_)
        minimum += titleBar_->GetSize(1);
    return minimum;
}

void Area::BeginDrag(RootWindow& root, uint32_t stateBit)
{
    // Only a drag that holds the capture marks itself, so no stale bit outlives a refused press.
    if (HasStyle(Style::kDisabled))
        return;
    root.capture = this;
    root.captureAnchor[0] = root.pointer[0] - GetPosition(0);
    root.captureAnchor[1] = root.pointer[1] - GetPosition(1);
    areaState_ = (areaState_ & ~(kMoving | kResizing)) | stateBit;
}

void Area::EndDrag(RootWindow& root)
{
    root.capture = nullptr;
    root.captureAnchor[0] = root.captureAnchor[1] = 0.0f;
    areaState_ &= ~(kMoving | kResizing);
    resizeEdges_ = 0;
}

void Area::PlaceAt(uint32_t axis, float p) { SetPositionSpec(axis, PositionSpecFromPoint(this, axis, p)); }

void Area::FollowPointer(RootWindow& root)
{
    FrameState& frame = GetFrameState();
    const float t[2] = {root.pointer[0] - root.captureAnchor[0], root.pointer[1] - root.captureAnchor[1]};
    if (areaState_ & kMoving) {
        frame.requestedCursor = kMoveCursor;
        PlaceAt(0, t[0]);
        PlaceAt(1, t[1]);
        return;
    }
    if (!(areaState_ & kResizing))
        return;
    frame.requestedCursor = EdgeCursor(resizeEdges_);
    static constexpr uint32_t kLower[2] = {kLeft, kBottom};
    static constexpr uint32_t kUpper[2] = {kRight, kTop};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const float p = GetPosition(axis), s = GetSize(axis);
        const float minimum = MinimumSize(axis);
        if (resizeEdges_ & kLower[axis]) {
            // The upper edge stays where it is.
            const float size = std::max(s + p - t[axis], minimum);
            SetSizeSpec(axis, {Unit::kAbsolute, size});
            PlaceAt(axis, p + s - size);
        } else if (resizeEdges_ & kUpper[axis]) {
            SetSizeSpec(axis, {Unit::kAbsolute, std::max(root.pointer[axis] - p, minimum)});
            PlaceAt(axis, p);
        }
    }
}

void Area::OnPostUpdate()
{
    Div::OnPostUpdate();
    RootWindow* root = GetRoot();
    if (!root || !(styleFlags_ & (kMovable | kResizable)))
        return;
    const WindowPtr hold(this);
    FrameState& frame = GetFrameState();
    const bool open = !frame.inputConsumed && !root->HasState(State::kDisabled);
    if (root->capture == this) {
        if (open && IsButton0Down() && HasState(State::kActive))
            FollowPointer(*root);
        else
            EndDrag(*root);
        return;
    }
    if ((styleFlags_ & kMovable) && !titleBar_ && body_ && body_->HasState(State::kHovered) && open) {
        frame.requestedCursor = kMoveCursor;
        if (IsButton0Down())
            BeginDrag(*root, kMoving);
    }
    if (styleFlags_ & kResizable) {
        const bool hovered = HasState(State::kHovered);
        resizeEdges_ = hovered ? HitTestEdges() : 0;
        if (hovered && open && resizeEdges_ != 0) {
            frame.requestedCursor = EdgeCursor(resizeEdges_);
            if (IsButton0Down())
                BeginDrag(*root, kResizing);
        }
    }
}

} // namespace Zorbel::Windows::Controls
