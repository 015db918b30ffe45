#include "framework/widgets/Check.h"

#include "framework/app/FrameTimer.h"
#include "framework/app/Skin.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/RootWindow.h"
#include "platform/Gl.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint32_t kEnter = 13;
constexpr uint32_t kBoxElement = 5;
constexpr uint32_t kTickElement = 21;
constexpr uint32_t kDisabledTickElement = 22;
constexpr uint32_t kRotation = 3;
constexpr float kTickInset = 0.0012f;

constexpr uint32_t kNormalColour = 0xFFFFFFFFu;
constexpr uint32_t kDisabledColour = 0x80FFFFFFu;
constexpr uint32_t kHoveredColour = 0xFFE0F0FFu;
constexpr uint32_t kFocusedColour = 0xFFE0FFF0u;

} // namespace

// --- Check -----------------------------------------------------------------------------------------

const TypeTag Check::kTypeTag = {&IWindow::kTypeTag};

Check::Check()
{
    SetStyleBits(Style::kFocusable, true);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    box_ = Qel::MakeCounted<CheckBox>();
    if (box_) {
        box_->SetStateBits(State::kReceivesPointer, false);
        InsertChild(kAppend, box_);
    }
    label_ = Qel::MakeCounted<Text>();
    if (label_) {
        label_->SetStateBits(State::kReceivesPointer, false);
        InsertChild(kAppend, label_);
    }
}

Check::Check(const Check& source, int) : IWindow(source, 0), checkState_(source.checkState_), colour_(source.colour_)
{
    if (source.box_) {
        WindowPtr box = source.box_->CloneTree();
        box_ = Qel::IntrusivePtr<CheckBox>(WindowCast<CheckBox>(box.Get()));
        if (box_)
            InsertChild(kAppend, box_);
    }
    if (source.label_) {
        WindowPtr label = source.label_->CloneTree();
        label_ = TextPtr(WindowCast<Text>(label.Get()));
        if (label_)
            InsertChild(kAppend, label_);
    }
}

Check::~Check()
{
    label_.Reset();
    box_.Reset();
    changeEvent.RemoveAll();
}

const TypeTag* Check::GetTypeId() const { return &kTypeTag; }
bool Check::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
uint32_t Check::GetChildAlign(uint32_t axis) { return axis == 0 ? 1 : 2; }

float Check::GetFitSize(uint32_t axis)
{
    if (axis == 1)
        return Metrics::kControlHeight;
    float width = ContentExtent(this, 0);
    if (width == 0.0f)
        width = Metrics::kTextLine;
    return width + kExtraWidth;
}

WindowPtr Check::CloneTree() { return CloneSelf(); }
WindowPtr Check::CloneSelf() { return WindowPtr(Qel::New<Check, CountAllocator>(*this, 0)); }

void Check::OnChanged(bool) {}
void Check::OnAttached() { checkState_ |= kFirstFrame; }

void Check::OnUpdate()
{
    IWindow::OnUpdate();
    checkState_ &= ~kChanged;
}

void Check::Toggle() { checkState_ = (checkState_ ^ kChecked) | kChanged; }

void Check::OnButtonPressed(uint32_t button)
{
    IWindow::OnButtonPressed(button);
    if (button == 0)
        Toggle();
}

void Check::OnKeyPressed(uint32_t key)
{
    IWindow::OnKeyPressed(key);
    if (key == kEnter)
        Toggle();
}

void Check::OnPostUpdate()
{
    IWindow::OnPostUpdate();
    const RootWindow* root = GetRoot();
    checkState_ &= ~(kDisabledNow | kHoveredNow | kFocusedNow);
    if (HasState(State::kDisabled))
        checkState_ |= kDisabledNow;
    if (HasState(State::kHovered))
        checkState_ |= kHoveredNow;
    if (root && root->focus == this)
        checkState_ |= kFocusedNow;
    if (checkState_ & kChanged) {
        const WindowPtr hold(this);
        const bool checked = IsChecked();
        if (!changeEvent.Fire(*this, checked))
            OnChanged(checked);
    }
}

void Check::OnLayoutDone()
{
    IWindow::OnLayoutDone();
    uint32_t target = kNormalColour;
    if (checkState_ & kDisabledNow)
        target = kDisabledColour;
    else if (checkState_ & kHoveredNow)
        target = kHoveredColour;
    else if (checkState_ & kFocusedNow)
        target = kFocusedColour;
    if (checkState_ & kFirstFrame) {
        checkState_ &= ~kFirstFrame;
        colour_ = target;
        return;
    }
    colour_ = FadeColour(colour_, target, FadeStep(FrameTimer::GetFrameDelta()));
}

// --- CheckBox --------------------------------------------------------------------------------------

const TypeTag CheckBox::kTypeTag = {&IWindow::kTypeTag};

CheckBox::CheckBox()
{
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
}

CheckBox::CheckBox(const CheckBox& source, int) : IWindow(source, 0) {}

CheckBox::~CheckBox()
{
    for (uint32_t& quad : quads_)
        DeleteVertexBuffer(quad);
}

const TypeTag* CheckBox::GetTypeId() const { return &kTypeTag; }
bool CheckBox::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
float CheckBox::GetFitSize(uint32_t) { return kSize; }
WindowPtr CheckBox::CloneSelf() { return WindowPtr(Qel::New<CheckBox, CountAllocator>(*this, 0)); }

void CheckBox::OnGeometry()
{
    IWindow::OnGeometry();
    const float w = GetSize(0), h = GetSize(1);
    if (w == patchSize_[0] && h == patchSize_[1])
        return;
    patchSize_[0] = w;
    patchSize_[1] = h;
    Skin::BuildQuad(kBoxElement, quads_[kBoxQuad], {0.0f, 0.0f}, {w, h}, kRotation);
    // The tick's rectangle starts one line width in and is (w, h) less that width in size.
    const Skin::Point t0{kTickInset, kTickInset}, t1{kTickInset + (w - kTickInset), kTickInset + (h - kTickInset)};
    Skin::BuildQuad(kTickElement, quads_[kTickQuad], t0, t1, kRotation);
    Skin::BuildQuad(kDisabledTickElement, quads_[kDisabledTickQuad], t0, t1, kRotation);
}

void CheckBox::Draw()
{
    IWindow::Draw();
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const Check* check = WindowCast<Check>(GetParent());
    const uint32_t checkColour = check ? check->GetCheckColour() : 0xFFFFFFFFu;
    glPushMatrix();
    glTranslatef(GetPosition(0), GetPosition(1), 0.0f);
    Skin::DrawQuad(quads_[kBoxQuad], MultiplyColours(modulated, checkColour));
    if (check && check->IsChecked())
        Skin::DrawQuad(quads_[(check->GetCheckState() & Check::kDisabledNow) ? kDisabledTickQuad : kTickQuad], modulated);
    glPopMatrix();
}

} // namespace Zorbel::Windows::Controls
