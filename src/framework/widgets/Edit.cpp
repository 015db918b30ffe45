#include "framework/widgets/Edit.h"

#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"

#include <algorithm>

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

void ZeroPadding(Div& div)
{
    for (uint32_t side = 0; side < 4; ++side)
        div.SetPadding(side, 0.0f);
}

} // namespace

const TypeTag Edit::kTypeTag = {&Div::kTypeTag};

Edit::Edit(uint32_t flags) : Div(0u), flags_(flags)
{
    if (flags_ & (kHorizontalScroll | kVerticalScroll))
        flags_ |= kMultiLine;
    const bool multiLine = (flags_ & kMultiLine) != 0;
    // The field reads the flags and the content Div while it is built.
    contentDiv_ = Qel::MakeCounted<Div>(0u);
    field_ = Qel::MakeCounted<EditField>(this);

    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, multiLine ? LayoutSpec{Unit::kFill, 0.0f} : LayoutSpec{Unit::kTextLinesWithGap, 1.0f});
    SetStyleBits(Style::kFocusable | Style::kDrawsItself, true);
    SetStyleBits(Style::kTransparentGroup, false);
    SetStateBits(State::kReceivesPointer, true);
    SetLookFlags(kBackground | kFrame);

    if (Div* content = contentDiv_.Get()) {
        ZeroPadding(*content);
        content->SetSpacing(0, 0.0f);
        content->SetSpacing(1, 0.0f);
        if (field_) {
            content->InsertChild(kAppend, field_);
            field_->SetStyleBits(Style::kRowBreak, true);
        }
    }

    if (!multiLine) {
        if (contentDiv_)
            InsertChild(kAppend, contentDiv_);
        return;
    }
    if (flags_ & kHorizontalScroll) {
        horizontalBar_ = Qel::MakeCounted<ScrollBar>(ScrollBar::kHorizontal, ScrollBar::kFloatValues);
        if (horizontalBar_) {
            horizontalBar_->SetScrollOwner(this);
            horizontalBar_->valueEvent.Connect(this, &Edit::OnHorizontalScroll);
        }
    }
    if (flags_ & kVerticalScroll) {
        verticalBar_ = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, ScrollBar::kFloatValues | ScrollBar::kWheel);
        if (verticalBar_) {
            verticalBar_->SetScrollOwner(this);
            verticalBar_->valueEvent.Connect(this, &Edit::OnVerticalScroll);
        }
    }
    innerDiv_ = Qel::MakeCounted<Div>(0u);
    if (Div* inner = innerDiv_.Get()) {
        ZeroPadding(*inner);
        if (contentDiv_) {
            inner->InsertChild(kAppend, contentDiv_);
            // The horizontal bar goes on a row of its own below the text.
            contentDiv_->SetStyleBits(Style::kRowBreak, true);
        }
        if (horizontalBar_)
            inner->InsertChild(kAppend, horizontalBar_);
        InsertChild(kAppend, innerDiv_);
    }
    if (verticalBar_)
        InsertChild(kAppend, verticalBar_);
}

Edit::~Edit()
{
    if (contentDiv_ && field_)
        contentDiv_->events.buttonPressed.DisconnectObject(field_.Get());
    verticalBar_.Reset();
    horizontalBar_.Reset();
    innerDiv_.Reset();
    field_.Reset();
    contentDiv_.Reset();
    committedEvent.RemoveAll();
    changedEvent.RemoveAll();
}

const TypeTag* Edit::GetTypeId() const { return &kTypeTag; }
bool Edit::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void Edit::OnTextCommitted(Text) {}
void Edit::OnTextChanged(Text) {}

float Edit::LinesToHeight(uint32_t axis, float n)
{
    float h = std::max(n, 1.0f) * Metrics::kTextLine + (axis == 0 ? EditField::kCaretMargin : 0.0f);
    if ((flags_ & kMultiLine) && (flags_ & (axis == 0 ? kHorizontalScroll : kVerticalScroll)))
        h += kBarExtent;
    return h + (axis == 0 ? GetPadding(0) + GetPadding(1) : GetPadding(2) + GetPadding(3));
}

void Edit::UpdateScrollRanges()
{
    if (!field_ || !contentDiv_ || !field_->GetLayout() || !GetRoot())
        return;
    ScrollBar::Range range;
    range.mask = ScrollBar::Range::kMinimum | ScrollBar::Range::kMaximum | ScrollBar::Range::kPage |
                 ScrollBar::Range::kStep;
    range.minimum = 0.0f;
    if (horizontalBar_) {
        const float w = contentDiv_->GetSize(0);
        range.maximum = std::max(w, field_->GetFitSize(0));
        range.page = w;
        range.step = kHorizontalStep;
        horizontalBar_->SetRange(range);
    }
    if (verticalBar_) {
        const float h = contentDiv_->GetSize(1);
        range.maximum = std::max(h, field_->GetFitSize(1));
        range.page = h;
        range.step = Metrics::kTextLine;
        verticalBar_->SetRange(range);
    }
}

bool Edit::OnHorizontalScroll(IWindow*, float value)
{
    if (!field_)
        return false;
    const LayoutSpec setting = field_->GetPositionSpec(0);
    if (setting.unit != Unit::kFromContentStart || setting.value != -value) {
        field_->SetPositionSpec(0, {Unit::kFromContentStart, -value});
        field_->RequestRelayout();
    }
    return false;
}

bool Edit::OnVerticalScroll(IWindow*, float value)
{
    if (!field_ || !contentDiv_)
        return false;
    const float y = contentDiv_->GetSize(1) - field_->GetSize(1) + value;
    const LayoutSpec setting = field_->GetPositionSpec(1);
    if (setting.unit != Unit::kFromContentStart || setting.value != y) {
        field_->SetPositionSpec(1, {Unit::kFromContentStart, y});
        field_->RequestRelayout();
    }
    return false;
}

void Edit::SetPow2Mode(bool on)
{
    if ((flags_ & kInteger) && field_)
        field_->SetPowerOfTwo(on);
}

void Edit::OnLayout()
{
    Div::OnLayout();
    UpdateScrollRanges();
    if (verticalBar_)
        OnVerticalScroll(verticalBar_.Get(), verticalBar_->GetValue());
}

void Edit::OnAttached()
{
    Div::OnAttached();
    UpdateScrollRanges();
    if (field_) {
        field_->RefreshOrigin();
        field_->ScrollCaretIntoView();
    }
}

void Edit::OnKeyInput(uint32_t key)
{
    if (field_)
        field_->OnKey(key);
}

void Edit::OnTextInput(Windows::Text text)
{
    if (field_)
        field_->OnText(text);
}

} // namespace Zorbel::Windows::Controls
