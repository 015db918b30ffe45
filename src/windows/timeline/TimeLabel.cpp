#include "windows/timeline/TimeLabel.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"
#include "windows/timeline/FrameList.h"
#include "windows/timeline/PropertyListLabel.h"

#include <algorithm>

namespace Ostrel::Windows {

using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Div;
namespace State = Zorbel::Windows::State;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The characters of frame numbers, in the interface's standard text colours.
constexpr char16_t kDigits[] = u"0123456789-.";
constexpr uint32_t kDigitColour = 0xFFFFFFFFu, kDigitOutline = 0xFF000000u;

} // namespace

// ---------------------------------------------------------------------------------------------
// The strip
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::TimeLabel::kTypeTag = {&Div::kTypeTag};

TimelineWindow::TimeLabel::TimeLabel(TimelineWindow* owner) : Div(0u), owner_(owner)
{
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetLookFlags(kFrame);
    SetStyleBits(Style::kDrawsItself | Style::kFocusable, true);
    // The view is the target, not the strip around it.
    SetStateBits(State::kReceivesPointer, false);
    view_ = Qel::MakeCounted<TimeLabelView>(this);
    if (view_)
        InsertChild(kAppend, WindowPtr(view_.Get()));
}

TimelineWindow::TimeLabel::~TimeLabel()
{
    if (view_)
        view_->ForgetOwner();
    view_.Reset();
}

const TypeTag* TimelineWindow::TimeLabel::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::TimeLabel::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void TimelineWindow::TimeLabel::OnLayout()
{
    Div::OnLayout();
    FrameList* frames = owner_ ? owner_->GetFrameList() : nullptr;
    if (!frames || !frames->GetRoot() || frames->GetRoot() != GetRoot())
        return;
    // Frame 0 of the ruler stands over frame 0 of the grid's visible area.
    IWindow* target = frames->GetViewport() ? static_cast<IWindow*>(frames->GetViewport()) : frames;
    const float left = GetPadding(0), right = GetPadding(1);
    SetPositionSpec(0, {Unit::kAt, target->GetPosition(0) - left});
    SetSizeSpec(0, {Unit::kAbsolute, target->GetSize(0) + left + right});
    if (PropertyListLabel* header = owner_->GetPropertyListLabel())
        if (header->GetRoot() == GetRoot())
            SetSizeSpec(1, {Unit::kAbsolute, header->GetSize(1)});
}

// ---------------------------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::TimeLabelView::kTypeTag = {&Div::kTypeTag};

TimelineWindow::TimeLabelView::TimeLabelView(TimeLabel* owner) : Div(0u), owner_(owner)
{
    // Not disabled: the toolkit's hit test passes over disabled windows, and the view must be
    // the hovered window to report a frame. It reads the held button itself.
    SetStyleBits(Style::kVisible, true);
    SetLookFlags(kClip);
    SetStateBits(State::kReceivesPointer, true);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kAbsolute, kHeight});
    digitLayout_ = Qel::MakeCounted<Zorbel::TextLayout>();
}

TimelineWindow::TimeLabelView::~TimeLabelView() { digitLayout_.Reset(); }

const TypeTag* TimelineWindow::TimeLabelView::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::TimeLabelView::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

TimelineWindow::FrameList* TimelineWindow::TimeLabelView::GetFrameList() const
{
    TimelineWindow* window = owner_ ? owner_->GetOwnerWindow() : nullptr;
    return window ? window->GetFrameList() : nullptr;
}

void TimelineWindow::TimeLabelView::OnLayout()
{
    Div::OnLayout();
    // The glyphs are asked for once the view is in a tree, as the toolkit's labels do.
    if (!digitsLaidOut_ && digitLayout_ && GetRoot()) {
        digitsLaidOut_ = true;
        digitLayout_->SetText(kDigits, kDigitColour, kDigitOutline, 0);
        digitLayout_->scale = Zorbel::Windows::Metrics::kTextLine;
    }
}

uint32_t TimelineWindow::TimeLabelView::GetFrameAtPointer() const
{
    Zorbel::Windows::RootWindow* root = GetRoot();
    FrameList* frames = GetFrameList();
    if (!root || root->hover != this || !frames)
        return kNone;
    const float x = root->pointer[0] - const_cast<TimeLabelView*>(this)->GetPosition(0) + frames->GetHorizontalOffset();
    const float value = x / FrameList::kCellWidth;
    if (value < 0.0f)
        return kNone;
    return value >= 4294967040.0f ? kNone - 1 : uint32_t(value);
}

void TimelineWindow::TimeLabelView::OnPostUpdate()
{
    const WindowPtr hold(this);
    Div::OnPostUpdate();
    hoveredFrame_ = GetFrameAtPointer();
    if (hoveredFrame_ == kNone)
        return;
    FrameList* frames = GetFrameList();
    if (!frames)
        return;
    frames->SetHoverCell(hoveredFrame_, FrameList::kNone);
    if (!(Zorbel::GetFrameState().input.buttons & 1u))
        return;
    // Scrubbing: the shown frame is a choice, not an edit, so nothing is recorded.
    if (const Ostrel::Projects::CompositePtr composite = Ostrel::Projects::CompositePtr(frames->GetComposite())) {
        composite->SetCurrentFrame(int32_t(std::min<uint32_t>(hoveredFrame_, INT32_MAX)));
        composite->OnCurrentFrameChanged.Fire(*composite, composite->GetCurrentFrame(), frames);
    }
}

} // namespace Ostrel::Windows
