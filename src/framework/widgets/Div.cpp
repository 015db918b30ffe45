#include "framework/widgets/Div.h"

#include "framework/app/Draw.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/Skin.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/ScrollBar.h"
#include "platform/Gl.h"

#include <algorithm>

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The skin patches are drawn upright.
constexpr uint32_t kPatchRotation = 3;

void SetGlColour(uint32_t c)
{
    glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
               static_cast<GLubyte>(c >> 24));
}

} // namespace

const TypeTag Div::kTypeTag = {&IWindow::kTypeTag};

Div::Div(uint32_t scrollFlags) : scrollFlags_(scrollFlags)
{
    spacing_[0] = spacing_[1] = UnsetValue();
    for (float& p : padding_)
        p = UnsetValue();
    // A plain Div takes no part in activation and is not drawn until its owner asks; only its
    // children can be hit.
    SetStyleBits(Style::kTransparentGroup, true);
    SetStyleBits(Style::kDrawsItself, false);
    SetStateBits(State::kReceivesPointer, false);
    SetSizeSpec(0, {Unit::kInherit, 0.0f});
    SetSizeSpec(1, {Unit::kInherit, 0.0f});
    if (!(scrollFlags_ & kVerticalScroll))
        return;

    // Hit between the parts, so that the wheel over the Div reaches the bar.
    SetStateBits(State::kReceivesPointer, true);
    ScrollBarPtr bar = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, ScrollBar::kFloatValues | ScrollBar::kWheel);
    if (bar) {
        bar->SetScrollOwner(this);
        bar->valueEvent.Connect(this, &Div::OnVerticalScroll);
    }
    DivPtr viewport = Qel::MakeCounted<Div>(0u);
    DivPtr content = Qel::MakeCounted<Div>(0u);
    if (viewport && content) {
        for (uint32_t side = 0; side < 4; ++side) {
            viewport->padding_[side] = 0.0f;
            content->padding_[side] = 0.0f;
        }
        content->SetSizeSpec(1, {Unit::kFit, 0.0f});
        viewport->InsertChild(kAppend, content);
        if (InsertChild(kAppend, viewport)) {
            viewport_ = viewport.Get();
            content_ = content.Get();
        }
    }
    if (bar && InsertChild(kAppend, bar))
        bar_ = bar.Get();
}

Div::Div(const Div& source, int) : IWindow(source, 0), scrollFlags_(source.scrollFlags_)
{
    lookFlags_ = source.lookFlags_;
    childAlign_[0] = source.childAlign_[0];
    childAlign_[1] = source.childAlign_[1];
    rowAlign_ = source.rowAlign_;
    spacing_[0] = source.spacing_[0];
    spacing_[1] = source.spacing_[1];
    for (uint32_t i = 0; i < 4; ++i)
        padding_[i] = source.padding_[i];
    frameGap_ = source.frameGap_;
    backgroundColour_ = source.backgroundColour_;
    frameColour_ = source.frameColour_;
    backgroundKind_ = source.backgroundKind_;
}

Div::~Div() { DeleteVertexBuffer(backgroundBuffer_); }

const TypeTag* Div::GetTypeId() const { return &kTypeTag; }
bool Div::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
bool Div::ClipsSelf() { return (lookFlags_ & kClip) != 0; }
uint32_t Div::GetChildAlign(uint32_t axis) { return childAlign_[axis & 1]; }
uint32_t Div::GetRowAlign() { return rowAlign_; }

float Div::GetSpacing(uint32_t axis)
{
    const float s = spacing_[axis & 1];
    return IsSetValue(s) ? s : Metrics::kGap;
}

float Div::GetPadding(uint32_t side)
{
    const float p = padding_[side & 3];
    return (IsSetValue(p) ? p : Metrics::kGap) + ((lookFlags_ & kFrame) ? Metrics::kLineWidth : 0.0f);
}

float Div::GetClientPadding(uint32_t side) { return GetPadding(side); }

WindowPtr Div::CloneSelf() { return WindowPtr(Qel::New<Div, CountAllocator>(*this, 0)); }

IWindow* Div::GetClientWindow()
{
    if (content_)
        return content_;
    if (!(scrollFlags_ & kVerticalScroll))
        return this;
    // A copy: its parts came with the cloned children.
    if (ChildCount() >= 2) {
        Div* viewport = WindowCast<Div>(ChildAt(0));
        ScrollBar* bar = WindowCast<ScrollBar>(ChildAt(1));
        if (viewport) {
            viewport_ = viewport;
            content_ = WindowCast<Div>(viewport->ChildAt(0));
        }
        if (bar && !bar_) {
            bar_ = bar;
            bar->SetScrollOwner(this);
            bar->valueEvent.Connect(this, &Div::OnVerticalScroll);
        }
    }
    return content_ ? static_cast<IWindow*>(content_) : this;
}

// --- Settings --------------------------------------------------------------------------------------

void Div::MarkDrawingChanged() { SetStateBits(State::kGeometryChanged, true); }

void Div::SetLookFlags(uint32_t flags)
{
    if (flags == lookFlags_)
        return;
    const bool frameChanged = ((flags ^ lookFlags_) & kFrame) != 0;
    lookFlags_ = flags;
    MarkDrawingChanged();
    if (frameChanged)
        RequestRelayout();
}

void Div::SetBackgroundKind(uint32_t kind)
{
    if (kind == backgroundKind_)
        return;
    backgroundKind_ = kind;
    patchSize_[0] = patchSize_[1] = 0.0f;
    DeleteVertexBuffer(backgroundBuffer_);
    MarkDrawingChanged();
}

void Div::SetBackgroundColour(uint32_t colour) { backgroundColour_ = colour; }
void Div::SetFrameColour(uint32_t colour) { frameColour_ = colour; }

void Div::SetFrameGap(float gap) { frameGap_ = gap; }

void Div::SetChildAlign(uint32_t axis, uint32_t align)
{
    childAlign_[axis & 1] = align;
    BumpLayoutGeneration();
    RequestRelayout();
}

void Div::SetRowAlign(uint32_t align)
{
    rowAlign_ = align;
    BumpLayoutGeneration();
    RequestRelayout();
}

void Div::SetSpacing(uint32_t axis, float spacing)
{
    spacing_[axis & 1] = spacing;
    BumpLayoutGeneration();
    RequestRelayout();
}

void Div::SetPadding(uint32_t side, float padding)
{
    padding_[side & 3] = padding;
    BumpLayoutGeneration();
    RequestRelayout();
}

// --- Scrolling -------------------------------------------------------------------------------------

void Div::UpdateScrollBars()
{
    GetClientWindow();
    if (!viewport_ || !content_ || !bar_)
        return;
    const float contentHeight = content_->GetSize(1);
    const float viewportHeight = viewport_->GetSize(1);
    ScrollBar::Range range;
    range.mask = ScrollBar::Range::kMinimum | ScrollBar::Range::kMaximum | ScrollBar::Range::kPage |
                 ScrollBar::Range::kStep;
    range.minimum = 0.0f;
    range.maximum = std::max(contentHeight, viewportHeight);
    range.page = viewportHeight;
    range.step = kScrollStep;
    bar_->SetRange(range);
}

bool Div::OnVerticalScroll(IWindow*, float value)
{
    if (!viewport_ || !content_)
        return false;
    content_->SetPositionSpec(1, {Unit::kFromContentStart, viewport_->GetSize(1) - content_->GetSize(1) + value});
    return false;
}

// --- Frame steps -----------------------------------------------------------------------------------

void Div::OnLayout()
{
    IWindow::OnLayout();
    if (!(scrollFlags_ & kVerticalScroll))
        return;
    UpdateScrollBars();
    if (bar_)
        OnVerticalScroll(bar_, bar_->GetValue());
}

void Div::OnAttached()
{
    if (scrollFlags_ & kVerticalScroll)
        UpdateScrollBars();
}

void Div::OnGeometry()
{
    IWindow::OnGeometry();
    if ((lookFlags_ & kBackground) && backgroundKind_ != kFlat) {
        const float w = GetSize(0), h = GetSize(1);
        if (backgroundBuffer_ != 0 && patchSize_[0] == w && patchSize_[1] == h)
            return;
        patchSize_[0] = w;
        patchSize_[1] = h;
        if (backgroundKind_ >= kSkin0 && backgroundKind_ <= kSkin0 + 2)
            Skin::BuildInsetNinePatch(backgroundKind_ - kSkin0, backgroundBuffer_, {0.0f, 0.0f}, {w, h}, kPatchRotation);
        return;
    }
    DeleteVertexBuffer(backgroundBuffer_);
}

void Div::Draw()
{
    IWindow::Draw();
    if (!(lookFlags_ & (kBackground | kFrame)))
        return;
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const float x = GetPosition(0), y = GetPosition(1), w = GetSize(0), h = GetSize(1);
    if (lookFlags_ & kBackground) {
        const uint32_t c = MultiplyColours(backgroundColour_, modulated);
        if (backgroundKind_ <= kOpenFrame) {
            if (Draw::CanDraw(Draw::UnitSquareBuffer) && (c >> 24) != 0) {
                GetGlStateStack().SetTexture2D(false);
                SetGlColour(c);
                glPushMatrix();
                glTranslatef(x, y, 0.0f);
                glScalef(w, h, 1.0f);
                Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
                glPopMatrix();
            }
        } else {
            glPushMatrix();
            glTranslatef(x, y, 0.0f);
            Skin::DrawNinePatch(backgroundBuffer_, c);
            glPopMatrix();
        }
    }
    if (lookFlags_ & kFrame) {
        const uint32_t c = MultiplyColours(frameColour_, modulated);
        GetGlStateStack().SetTexture2D(false);
        if (backgroundKind_ == kOpenFrame)
            Draw::Underline(frameGap_, x, y, w, h, c);
        else
            Draw::RectOutline(x, y, w, h, c);
    }
}

} // namespace Zorbel::Windows::Controls
