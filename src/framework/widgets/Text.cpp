#include "framework/widgets/Text.h"

#include "framework/widgets/ControlSupport.h"

namespace Zorbel::Windows::Controls {

namespace {

// The colours the glyphs are rasterised in: white text, black outline; the draw colour tints them.
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr uint32_t kOutlineColour = 0xFF000000u;

uint32_t CountLineFeeds(Qel::ConstString<char16_t> text)
{
    uint32_t n = 0;
    for (char16_t c : text)
        n += c == u'\n' ? 1 : 0;
    return n;
}

// Whether the size on the axis comes from the content: unit 1, or unit 3 that resolves to 1.
bool FitsContent(const IWindow* w, uint32_t axis)
{
    for (const IWindow* a = w; a; a = a->GetParent()) {
        const uint32_t unit = a->GetSizeSpec(axis).unit;
        if (unit != Unit::kInherit)
            return unit == Unit::kFit;
    }
    return false;
}

} // namespace

const TypeTag Text::kTypeTag = {&IWindow::kTypeTag};

Text::Text()
{
    layout_ = Qel::MakeCounted<TextLayout>();
    SetStateBits(State::kReceivesPointer, false);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
}

Text::Text(Qel::ConstString<char16_t> text) : Text() { SetText(text); }

Text::Text(const Text& source, int) : IWindow(source, 0)
{
    layout_ = Qel::MakeCounted<TextLayout>();
    textScale = source.textScale;
    alignX = source.alignX;
    alignY = source.alignY;
    label_.Assign(source.label_.AsConstString());
}

Text::~Text() { layout_.Reset(); }

const TypeTag* Text::GetTypeId() const { return &kTypeTag; }
bool Text::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }

void Text::SetText(Qel::ConstString<char16_t> text)
{
    if (label_.Equals(text))
        return;
    label_.Assign(text);
    flags_ &= ~kLaidOut;
    RequestRelayout();
}

bool Text::ClipsSelf()
{
    if (!layout_ || label_.Length() == 0)
        return false;
    return GetFitSize(1) > GetSize(1) || GetFitSize(0) > GetSize(0);
}

float Text::GetSpacing(uint32_t) { return 0.0f; }
float Text::GetPadding(uint32_t) { return 0.0f; }

WindowPtr Text::CloneSelf() { return WindowPtr(Qel::New<Text, CountAllocator>(*this, 0)); }

float Text::LinesToHeight(uint32_t, float n) { return kLineHeight * textScale * (n > 1.0f ? n : 1.0f); }

float Text::GetFitSize(uint32_t axis)
{
    if (!layout_ || label_.Length() == 0)
        return 0.0f;
    const float em = kLineHeight * textScale;
    if (!(flags_ & kLaidOut)) {
        if (axis == 1)
            return static_cast<float>(1 + CountLineFeeds(label_)) * em;
        return TextLayout::MeasureText(label_) * em;
    }
    layout_->Layout();
    if (axis == 1)
        return static_cast<float>(layout_->lines) * layout_->scale;
    return static_cast<float>(layout_->widest) * layout_->scale * 0.5f;
}

float Text::TextOrigin(uint32_t axis)
{
    const float p = GetPosition(axis);
    if (FitsContent(this, axis))
        return p;
    const float s = GetSize(axis);
    const float e = GetFitSize(axis);
    switch (axis == 0 ? alignX : alignY) {
    case 1: return p;
    case 2: return p + s / 2 - e / 2;
    case 3: return p + s - e;
    default: return 0.0f;
    }
}

void Text::PlaceOrigin()
{
    layout_->originX = TextOrigin(0);
    layout_->originY = TextOrigin(1);
    if (layout_->IsClipSet())
        layout_->flags |= TextLayout::kBuffersStale;
}

void Text::OnLayout()
{
    if (!layout_)
        return;
    if (HasState(State::kVisible) && HasVisibleArea()) {
        if (flags_ & kLaidOut)
            return;
        flags_ |= kLaidOut;
        layout_->SetText(label_, kTextColour, kOutlineColour, 0);
        layout_->scale = kLineHeight * textScale;
        PlaceOrigin();
        return;
    }
    if (flags_ & kLaidOut) {
        flags_ &= ~kLaidOut;
        layout_->Reset();
    }
}

void Text::OnGeometry()
{
    if (flags_ & kLaidOut)
        PlaceOrigin();
}

void Text::Draw()
{
    if (!(flags_ & kLaidOut))
        return;
    uint32_t colour = 0;
    ModulateColor(colour);
    if (HasState(State::kDisabled))
        colour = MultiplyColours(colour, kDisabledTint);
    layout_->Draw(colour);
}

} // namespace Zorbel::Windows::Controls
