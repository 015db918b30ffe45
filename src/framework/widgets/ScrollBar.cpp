#include "framework/widgets/ScrollBar.h"

#include "framework/app/Draw.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/InputSample.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "platform/Gl.h"

#include <cmath>

namespace Zorbel::Windows::Controls {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
// The thumb never gets a smaller share of the track than this share of the maximum adds.
constexpr float kMinimumThumbShare = 0.2f;
// The share of a step within which a value counts as lying on the step grid.
constexpr float kGridTolerance = 1e-4f;
constexpr float kBarThickness = 0.024f;
constexpr uint32_t kArrowStyle = 5;
constexpr uint32_t kThumbStyle = 1;
constexpr uint32_t kArrowMark = 1;
constexpr uint32_t kThumbMark = 4;

float Clamp(const ScrollBar::Range& r, float v)
{
    if (v < r.minimum)
        return r.minimum;
    if (v > r.maximum - r.page)
        return r.maximum - r.page;
    return v;
}

} // namespace

const TypeTag ScrollBar::kTypeTag = {&IWindow::kTypeTag};

ScrollBar::ScrollBar(uint32_t orientation, uint32_t style) : orientation_(orientation), style_(style)
{
    SetStateBits(State::kReceivesPointer, false);
    const bool vertical = orientation == kVertical;
    const uint8_t patchRotation = vertical ? 0 : 3;
    for (uint32_t i = 0; i < 2; ++i) {
        arrows_[i] = Qel::MakeCounted<Button>(static_cast<uint8_t>(kArrowStyle), patchRotation);
        tracks_[i] = Qel::MakeCounted<Div>(0u);
        if (Div* track = tracks_[i].Get()) {
            track->SetStyleBits(Style::kTransparentGroup, false);
            track->SetStyleBits(Style::kDrawsItself, true);
            track->SetStateBits(State::kReceivesPointer, true);
        }
    }
    if (tracks_[0]) {
        tracks_[0]->events.buttonPressed.Connect(this, &ScrollBar::OnBackTrack);
        tracks_[0]->events.buttonRepeat.Connect(this, &ScrollBar::OnBackTrack);
    }
    if (tracks_[1]) {
        tracks_[1]->events.buttonPressed.Connect(this, &ScrollBar::OnForwardTrack);
        tracks_[1]->events.buttonRepeat.Connect(this, &ScrollBar::OnForwardTrack);
    }
    thumb_ = Qel::MakeCounted<Button>(static_cast<uint8_t>(kThumbStyle), patchRotation);
    if (thumb_) {
        thumb_->pushEvent.Connect(this, &ScrollBar::OnThumbPressed);
        thumb_->releaseEvent.Connect(this, &ScrollBar::OnThumbReleased);
    }
    container_ = Qel::MakeCounted<Div>(0u);
    if (container_) {
        for (uint32_t a = 0; a < 2; ++a) {
            container_->SetSizeSpec(a, {Unit::kFill, 0.0f});
            container_->SetSpacing(a, 0.0f);
        }
        for (uint32_t side = 0; side < 4; ++side)
            container_->SetPadding(side, 0.0f);
    }

    // Arrow glyph directions (quarter turns) for the back and forward ends, and the thumb's.
    uint32_t arrowRotation[2];
    uint32_t thumbRotation;
    if (!vertical) {
        SetSizeSpec(0, {Unit::kShare, 1.0f});
        SetSizeSpec(1, {Unit::kFit, 0.0f});
        for (ButtonPtr& arrow : arrows_)
            if (arrow) {
                arrow->SetSizeSpec(0, {Unit::kShareOfY, 1.0f});
                arrow->SetSizeSpec(1, {Unit::kShareOfY, 1.0f});
            }
        if (thumb_) {
            thumb_->SetSizeSpec(0, {Unit::kFill, 0.0f});
            thumb_->SetSizeSpec(1, {Unit::kShareOfY, 1.0f});
        }
        arrowRotation[0] = 0;
        arrowRotation[1] = 1;
        thumbRotation = 3;
    } else {
        SetSizeSpec(0, {Unit::kFit, 0.0f});
        SetSizeSpec(1, {Unit::kShare, 1.0f});
        for (ButtonPtr& arrow : arrows_)
            if (arrow) {
                arrow->SetSizeSpec(0, {Unit::kShareOfX, 1.0f});
                arrow->SetSizeSpec(1, {Unit::kShareOfX, 1.0f});
                arrow->SetStyleBits(Style::kRowBreak, true);
            }
        if (thumb_) {
            thumb_->SetSizeSpec(0, {Unit::kShareOfX, 1.0f});
            thumb_->SetSizeSpec(1, {Unit::kFill, 0.0f});
            thumb_->SetStyleBits(Style::kRowBreak, true);
        }
        for (auto& track : tracks_)
            if (track)
                track->SetStyleBits(Style::kRowBreak, true);
        if (container_)
            container_->SetStyleBits(Style::kRowBreak, true);
        arrowRotation[0] = 3;
        arrowRotation[1] = 2;
        thumbRotation = 1;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        if (!arrows_[i])
            continue;
        arrows_[i]->InsertChild(0xFFFFFFFFu, Qel::MakeCounted<Mark>(kArrowMark, 0u, arrowRotation[i]));
    }
    if (thumb_)
        thumb_->InsertChild(0xFFFFFFFFu, Qel::MakeCounted<Mark>(kThumbMark, 0u, thumbRotation));
    if (arrows_[0]) {
        arrows_[0]->pushEvent.Connect(this, &ScrollBar::OnBackArrow);
        arrows_[0]->repeatEvent.Connect(this, &ScrollBar::OnBackArrow);
    }
    if (arrows_[1]) {
        arrows_[1]->pushEvent.Connect(this, &ScrollBar::OnForwardArrow);
        arrows_[1]->repeatEvent.Connect(this, &ScrollBar::OnForwardArrow);
    }
    if (container_) {
        container_->InsertChild(0xFFFFFFFFu, tracks_[0]);
        container_->InsertChild(0xFFFFFFFFu, thumb_);
        container_->InsertChild(0xFFFFFFFFu, tracks_[1]);
    }
    InsertChild(0xFFFFFFFFu, arrows_[0]);
    InsertChild(0xFFFFFFFFu, container_);
    InsertChild(0xFFFFFFFFu, arrows_[1]);
    LayThumb();
}

ScrollBar::~ScrollBar()
{
    container_.Reset();
    tracks_[1].Reset();
    tracks_[0].Reset();
    thumb_.Reset();
    arrows_[1].Reset();
    arrows_[0].Reset();
    valueEvent.RemoveAll();
}

const TypeTag* ScrollBar::GetTypeId() const { return &kTypeTag; }
bool ScrollBar::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
bool ScrollBar::ClipsSelf() { return false; }
float ScrollBar::GetSpacing(uint32_t) { return 0.0f; }
float ScrollBar::GetPadding(uint32_t) { return 0.0f; }
float ScrollBar::GetFitSize(uint32_t axis) { return axis == orientation_ % 2 ? 0.0f : kBarThickness; }
void ScrollBar::OnGeometry() {}
void ScrollBar::OnAttached() { Refresh(); }
void ScrollBar::OnValueChanged(float) {}

WindowPtr ScrollBar::CloneTree() { return CloneSelf(); }

WindowPtr ScrollBar::CloneSelf()
{
    ScrollBarPtr copy = Qel::MakeCounted<ScrollBar>(orientation_, style_);
    if (!copy)
        return WindowPtr();
    Range all = range_;
    all.mask = Range::kMinimum | Range::kMaximum | Range::kValue | Range::kPage | Range::kStep;
    copy->range_ = all;
    copy->Refresh();
    for (uint32_t a = 0; a < 2; ++a) {
        copy->SetSizeSpec(a, GetSizeSpec(a));
        copy->SetPositionSpec(a, GetPositionSpec(a));
    }
    return WindowPtr(copy.Get());
}

// --- Values ----------------------------------------------------------------------------------------

float ScrollBar::Snap(const Range& r, float value, float delta)
{
    const float v = value + delta;
    if (r.minimum >= v)
        return r.minimum;
    if (v >= r.maximum - r.page)
        return r.maximum - r.page;
    if (!(r.step > 0.0f))
        return v;
    // Rounded down to the grid counted from the minimum; moving forward rounds up instead. A
    // value already on the grid stays there (within float noise), so a step from a grid point
    // moves exactly one step.
    float rest = std::fmod(v - r.minimum, r.step);
    float g = (v - r.minimum) - rest;
    if (rest > r.step * (1.0f - kGridTolerance)) {
        g += r.step;
        rest = 0.0f;
    } else if (rest < r.step * kGridTolerance) {
        rest = 0.0f;
    }
    float result = delta > 0.0f && rest != 0.0f ? r.minimum + g + r.step : r.minimum + g;
    if (result < r.minimum)
        result = r.minimum;
    if (result > r.maximum - r.page)
        result = r.maximum - r.page;
    return result;
}

void ScrollBar::FireValue()
{
    const WindowPtr hold(this);
    if (!valueEvent.Fire(this, range_.value))
        OnValueChanged(range_.value);
}

void ScrollBar::Step(float delta)
{
    const float v = Snap(range_, range_.value, delta);
    if (v == range_.value)
        return;
    range_.value = v;
    Refresh();
    FireValue();
}

void ScrollBar::SetRange(const Range& r)
{
    if (r.mask & Range::kMinimum)
        range_.minimum = r.minimum;
    if (r.mask & Range::kMaximum)
        range_.maximum = r.maximum;
    if (r.mask & Range::kValue)
        range_.value = r.value;
    if (r.mask & Range::kPage)
        range_.page = r.page;
    if (r.mask & Range::kStep)
        range_.step = r.step;
    const float clamped = Clamp(range_, range_.value);
    const bool changed = clamped != range_.value;
    range_.value = clamped;
    Refresh();
    if (changed || (r.mask & Range::kValue))
        FireValue();
}

void ScrollBar::SetValue(float value)
{
    range_.value = Clamp(range_, value);
    Refresh();
    FireValue();
}

// --- Layout of the parts ---------------------------------------------------------------------------

void ScrollBar::LayThumb()
{
    displayPage_ = range_.page;
    displayMaximum_ = range_.maximum;
    if (range_.page > 0.0f && range_.maximum > range_.page && range_.page / range_.maximum < kMinimumThumbShare) {
        displayPage_ += kMinimumThumbShare * range_.maximum;
        displayMaximum_ += kMinimumThumbShare * range_.maximum;
    }
    const float r = displayMaximum_ - range_.minimum;
    const float f0 = r != 0.0f ? (range_.value - range_.minimum) / r : 0.0f;
    const float f1 = r != 0.0f ? displayPage_ / r : 0.0f;
    const uint32_t axis = orientation_ == kVertical ? 1 : 0;
    if (tracks_[0])
        tracks_[0]->SetSizeSpec(axis, {Unit::kShare, f0});
    if (thumb_)
        thumb_->SetSizeSpec(axis, {Unit::kShare, f1});
    if (tracks_[1])
        tracks_[1]->SetSizeSpec(axis, {Unit::kShare, 1.0f - (f0 + f1)});
}

void ScrollBar::Refresh()
{
    LayThumb();
    const float end = range_.maximum - range_.page;
    const bool disabled = (std::fabs(range_.value - range_.minimum) <= kEpsilon && std::fabs(range_.value - end) <= kEpsilon) ||
                          std::fabs(range_.page) <= kEpsilon;
    SetDisabled(disabled);
    if (thumb_)
        thumb_->SetVisible(!disabled);
}

// --- Input -----------------------------------------------------------------------------------------

bool ScrollBar::OnBackArrow(Button&)
{
    Step(-range_.step);
    return false;
}

bool ScrollBar::OnForwardArrow(Button&)
{
    Step(range_.step);
    return false;
}

void ScrollBar::PageStep(uint32_t button, float direction)
{
    if (button != 0 || !(range_.step > 0.0f) || !(range_.page > 0.0f))
        return;
    Step(direction * range_.page);
}

bool ScrollBar::OnBackTrack(IWindow*, uint32_t button)
{
    PageStep(button, -1.0f);
    return false;
}

bool ScrollBar::OnForwardTrack(IWindow*, uint32_t button)
{
    PageStep(button, 1.0f);
    return false;
}

bool ScrollBar::OnThumbPressed(Button& thumb)
{
    RootWindow* root = GetRoot();
    if (!root || thumb.HasState(State::kDisabled))
        return false;
    root->capture = &thumb;
    for (uint32_t a = 0; a < 2; ++a) {
        root->captureAnchor[a] = root->pointer[a] - thumb.GetPosition(a);
        grabOffset_[a] = root->captureAnchor[a];
    }
    return false;
}

bool ScrollBar::OnThumbReleased(Button& thumb)
{
    RootWindow* root = GetRoot();
    if (root && root->capture == &thumb) {
        root->capture = nullptr;
        root->captureAnchor[0] = root->captureAnchor[1] = 0.0f;
    }
    return false;
}

void ScrollBar::DragThumb()
{
    RootWindow* root = GetRoot();
    if (!root || !thumb_ || !tracks_[0] || !container_ || root->capture != thumb_.Get())
        return;
    const uint32_t axis = orientation_ == kVertical ? 1 : 0;
    const float p[2] = {root->pointer[0] - grabOffset_[0], root->pointer[1] - grabOffset_[1]};
    if (p[axis] == thumb_->GetPosition(axis))
        return;
    const float extent = container_->GetSize(axis);
    float t = 0.0f;
    if (extent != 0.0f) {
        if (axis == 0)
            t = (p[0] - tracks_[0]->GetPosition(0)) / extent;
        else
            t = (tracks_[0]->GetPosition(1) + tracks_[0]->GetSize(1) - (thumb_->GetSize(1) + p[1])) / extent;
    }
    // Through the range the thumb is laid out with, so that an enlarged thumb stays under the
    // pointer and reaches the end of the track.
    const float v = Snap(range_, range_.minimum + (displayMaximum_ - range_.minimum) * t, 0.0f);
    if (v == range_.value)
        return;
    range_.value = v;
    LayThumb();
    FireValue();
}

void ScrollBar::OnPostUpdate()
{
    IWindow::OnPostUpdate();
    const WindowPtr hold(this);
    const InputSample& in = GetFrameState().input;
    if ((style_ & kWheel) && scrollOwner_ && scrollOwner_->HasState(State::kHoverPath) && in.wheel != 0)
        Step(in.wheel < 0 ? 2 * range_.step : -2 * range_.step);
    RootWindow* root = GetRoot();
    if ((style_ & kPageKeys) && scrollOwner_ && root && root->focus == scrollOwner_) {
        if (in.IsKeyPressed(Keys::kPageUp) || in.IsKeyRepeat(Keys::kPageUp))
            Step(-2 * range_.step);
        if (in.IsKeyPressed(Keys::kPageDown) || in.IsKeyRepeat(Keys::kPageDown))
            Step(2 * range_.step);
    }
    DragThumb();
    bool hovered = thumb_ && thumb_->HasState(State::kHovered);
    for (uint32_t i = 0; i < 2; ++i) {
        hovered = hovered || (arrows_[i] && arrows_[i]->HasState(State::kHovered));
        hovered = hovered || (tracks_[i] && tracks_[i]->HasState(State::kHovered));
    }
    if (hovered) {
        for (ButtonPtr& arrow : arrows_)
            if (arrow)
                arrow->Reveal();
        if (thumb_)
            thumb_->Reveal();
    }
}

void ScrollBar::Draw()
{
    IWindow::Draw();
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const uint32_t c = MultiplyColours(modulated, kBarColour);
    if (!Draw::CanDraw(Draw::UnitSquareBuffer) || (c >> 24) == 0)
        return;
    GetGlStateStack().SetTexture2D(false);
    glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
               static_cast<GLubyte>(c >> 24));
    glPushMatrix();
    glTranslatef(GetPosition(0), GetPosition(1), 0.0f);
    glScalef(GetSize(0), GetSize(1), 1.0f);
    Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
    glPopMatrix();
}

} // namespace Zorbel::Windows::Controls
