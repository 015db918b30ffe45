#include "framework/widgets/Button.h"

#include "framework/app/FrameTimer.h"
#include "framework/app/Skin.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/RootWindow.h"
#include "platform/Gl.h"

namespace Zorbel::Windows::Controls {

namespace {
constexpr uint32_t kEnter = 13;
// Skin elements of the three patches.
constexpr uint32_t kDisabledElement = 0;
constexpr uint32_t kNormalElement = 3;
constexpr uint32_t kPressedElement = 4;
constexpr uint32_t kPerFrameBits = Button::kDisabledNow | Button::kHoveredNow | Button::kFocusedNow | Button::kReveal |
                                   Button::kPressed | Button::kPushDue | Button::kRepeatDue | Button::kReleaseDue;
} // namespace

const TypeTag Button::kTypeTag = {&IWindow::kTypeTag};

Button::Button(uint8_t style, uint8_t patchRotation) : style_(style), patchRotation_(patchRotation)
{
    SetStyleBits(Style::kFocusable, true);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
}

Button::~Button()
{
    for (uint32_t& patch : patches_)
        DeleteVertexBuffer(patch);
    repeatEvent.RemoveAll();
    releaseEvent.RemoveAll();
    pushEvent.RemoveAll();
}

const TypeTag* Button::GetTypeId() const { return &kTypeTag; }
bool Button::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
uint32_t Button::GetChildAlign(uint32_t) { return 2; }
uint32_t Button::GetRowAlign() { return 2; }
float Button::GetPadding(uint32_t) { return kPadding; }

float Button::GetFitSize(uint32_t axis)
{
    if (axis == 1)
        return Metrics::kControlHeight;
    float width = ContentExtent(this, 0);
    if (width == 0.0f)
        width = Metrics::kTextLine;
    return width + 2 * kPadding + Metrics::kTextLine;
}

bool Button::InsertChild(uint32_t index, const WindowPtr& child)
{
    // The pointer reaches the Button, not its label.
    if (child && child->HasStyle(Style::kHitTestable)) {
        child->SetStyleBits(Style::kHitTestable, false);
        if (child->GetRoot()) {
            child->UpdateState();
            child->PropagateState();
        }
    }
    return IWindow::InsertChild(index, child);
}

void Button::OnAttached() { buttonState_ |= kFirstFrame; }

void Button::OnPush() {}
void Button::OnRelease() {}
void Button::OnRepeat() {}

void Button::OnUpdate()
{
    IWindow::OnUpdate();
    buttonState_ = (buttonState_ & ~kWasPressed) | ((buttonState_ & kPressed) ? kWasPressed : 0);
    buttonState_ &= ~kPerFrameBits;
}

void Button::Held()
{
    if (buttonState_ & kWasPressed)
        buttonState_ |= kPressed;
}

void Button::Pressed() { buttonState_ |= kPressed | kPushDue; }

void Button::Repeated()
{
    if (buttonState_ & kWasPressed)
        buttonState_ |= kRepeatDue;
}

void Button::OnButtonHeld(uint32_t button)
{
    IWindow::OnButtonHeld(button);
    if (button == 0)
        Held();
}

void Button::OnButtonPressed(uint32_t button)
{
    IWindow::OnButtonPressed(button);
    if (button == 0)
        Pressed();
}

void Button::OnButtonRepeat(uint32_t button)
{
    IWindow::OnButtonRepeat(button);
    if (button == 0)
        Repeated();
}

void Button::OnKeyHeld(uint32_t key)
{
    IWindow::OnKeyHeld(key);
    if (key == kEnter)
        Held();
}

void Button::OnKeyPressed(uint32_t key)
{
    IWindow::OnKeyPressed(key);
    if (key == kEnter)
        Pressed();
}

void Button::OnKeyRepeat(uint32_t key)
{
    IWindow::OnKeyRepeat(key);
    if (key == kEnter)
        Repeated();
}

void Button::OnPostUpdate()
{
    IWindow::OnPostUpdate();
    const RootWindow* root = GetRoot();
    if (HasState(State::kDisabled))
        buttonState_ |= kDisabledNow;
    if (HasState(State::kHovered) || (root && root->capture == this))
        buttonState_ |= kHoveredNow;
    if (root && root->focus == this)
        buttonState_ |= kFocusedNow;
    if ((buttonState_ & kWasPressed) && !(buttonState_ & kPressed))
        buttonState_ |= kReleaseDue;
    const WindowPtr hold(this);
    if (buttonState_ & kPushDue) {
        buttonState_ &= ~kPushDue;
        if (!pushEvent.Fire(*this))
            OnPush();
    }
    if (buttonState_ & kReleaseDue) {
        buttonState_ &= ~kReleaseDue;
        if (!releaseEvent.Fire(*this))
            OnRelease();
    }
    if (buttonState_ & kRepeatDue) {
        buttonState_ &= ~kRepeatDue;
        if (!repeatEvent.Fire(*this))
            OnRepeat();
    }
}

uint32_t Button::TargetColour() const
{
    const bool hidden = (style_ & kHiddenUntilRevealed) && !(buttonState_ & kReveal);
    const uint32_t base = hidden ? (kNormalColour & 0x00FFFFFFu) : kNormalColour;
    if (buttonState_ & kDisabledNow)
        return (style_ & kHiddenUntilRevealed) ? (kDisabledColour & 0x00FFFFFFu) : kDisabledColour;
    if (buttonState_ & kPressed)
        return (buttonState_ & kHoveredNow) ? kPressedHoveredColour : kPressedColour;
    if (buttonState_ & kHoveredNow)
        return kHoveredColour;
    if (buttonState_ & kFocusedNow)
        return kFocusedColour;
    return base;
}

void Button::OnLayoutDone()
{
    IWindow::OnLayoutDone();
    const uint32_t target = TargetColour();
    if (buttonState_ & kFirstFrame) {
        buttonState_ &= ~kFirstFrame;
        faceColour_ = target;
        return;
    }
    faceColour_ = FadeColour(faceColour_, target, FadeStep(FrameTimer::GetFrameDelta()));
}

void Button::OnGeometry()
{
    IWindow::OnGeometry();
    const float w = GetSize(0), h = GetSize(1);
    if (w == patchSize_[0] && h == patchSize_[1])
        return;
    patchSize_[0] = w;
    patchSize_[1] = h;
    const Skin::Point p0{0.0f, 0.0f}, p1{w, h};
    Skin::BuildInsetNinePatch(kDisabledElement, patches_[kDisabledPatch], p0, p1, patchRotation_);
    Skin::BuildInsetNinePatch(kNormalElement, patches_[kNormalPatch], p0, p1, patchRotation_);
    Skin::BuildInsetNinePatch(kPressedElement, patches_[kPressedPatch], p0, p1, patchRotation_);
}

void Button::Draw()
{
    IWindow::Draw();
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const uint32_t colour = MultiplyColours(faceColour_, modulated);
    uint32_t patch = patches_[kNormalPatch];
    if (HasState(State::kDisabled))
        patch = patches_[kDisabledPatch];
    else if ((buttonState_ & kPressed) && !(style_ & kNoPressedPatch))
        patch = patches_[kPressedPatch];
    glPushMatrix();
    glTranslatef(GetPosition(0), GetPosition(1), 0.0f);
    Skin::DrawNinePatch(patch, colour);
    glPopMatrix();
}

} // namespace Zorbel::Windows::Controls
