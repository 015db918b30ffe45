// The combo box: its parts, adding and selecting items, opening and closing the list.
#include "framework/widgets/Combo.h"

#include "framework/widgets/Button.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/Text.h"

namespace Zorbel::Windows::Controls {

namespace {
constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Arrow styles: pointing down (the list opens below) and up.
constexpr uint32_t kArrowDown = 2;
constexpr uint32_t kArrowUp = 3;
} // namespace

const TypeTag Combo::kTypeTag = {&Div::kTypeTag};

Combo::Combo() : Div(0u)
{
    caption_ = Qel::MakeCounted<Div>(0u);
    arrowButton_ = Qel::MakeCounted<Button>(Button::kHiddenUntilRevealed, 3);
    arrow_ = Qel::MakeCounted<Mark>(1u, 0u, 3u);
    list_ = Qel::MakeCounted<PopupList>(kListFlags);

    SetStyleBits(Style::kFocusable | Style::kDrawsItself, true);
    SetLookFlags(kBackground | kFrame);
    SetBackgroundColour(0xE0202020u);
    SetFrameColour(0xFFC0C0C0u);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});

    if (caption_) {
        caption_->SetStyleBits(Style::kTransparentGroup, false);
        caption_->SetStateBits(State::kReceivesPointer, true);
        caption_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        caption_->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
        for (uint32_t side = 0; side < 4; ++side)
            caption_->SetPadding(side, 0.0f);
        caption_->SetSpacing(0, 0.0f);
        caption_->SetSpacing(1, 0.0f);
        caption_->events.buttonPressed.Connect(this, &Combo::OnCaptionPressed);
        InsertChild(kAppend, caption_);
    }
    if (arrowButton_) {
        arrowButton_->SetSizeSpec(0, {Unit::kTextLines, 1.0f});
        arrowButton_->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
        arrowButton_->pushEvent.Connect(this, &Combo::OnArrowPushed);
        if (arrow_)
            arrowButton_->InsertChild(kAppend, arrow_);
        InsertChild(kAppend, arrowButton_);
    }
    if (list_) {
        list_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        list_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        list_->SetPositionSpec(0, {Unit::kFromContentStart, 0.0f});
        list_->SetPositionSpec(1, {Unit::kBefore, 0.0f});
        list_->k8.Connect(this, &Combo::OnItemSelected);
    }
}

Combo::~Combo()
{
    list_.Reset();
    arrow_.Reset();
    arrowButton_.Reset();
    caption_.Reset();
    selectionEvent.RemoveAll();
}

const TypeTag* Combo::GetTypeId() const { return &kTypeTag; }
bool Combo::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

float Combo::GetFitSize(uint32_t axis)
{
    return axis == 1 ? Metrics::kControlHeight : Div::GetFitSize(axis);
}

void Combo::OnSelectionChanged(uint32_t) {}

bool Combo::IsOpen() const { return list_ && list_->GetParent() == this; }

void Combo::AddItem(Qel::ConstString<char16_t> label, const BindKey& key)
{
    if (!list_)
        return;
    TextPtr text = Qel::MakeCounted<Text>(label);
    if (!text)
        return;
    text->bindKey = key;
    text->SetSizeSpec(0, {Unit::kFill, 0.0f});
    text->alignX = 1;
    const uint32_t position[2] = {0, kAppend};
    if (ListCell* cell = list_->CreateRowCell(position))
        cell->GetClientWindow()->InsertChild(kAppend, WindowPtr(text.Get()));
}

void Combo::Select(uint32_t index)
{
    if (!list_)
        return;
    const WindowPtr hold(this);
    if (IsOpen())
        DetachChild(list_.Get());
    const uint32_t position[2] = {0, index};
    ListCell* cell = list_->GetCell(position);
    if (!cell)
        return;
    list_->SetCurrentRowIndex(index);
    list_->SelectRowIndex(index);
    if (caption_) {
        caption_->RemoveAllChildren(0);
        caption_->InsertChild(kAppend, cell->CloneTree());
    }
}

void Combo::ToggleList()
{
    if (!list_)
        return;
    const WindowPtr hold(this);
    if (IsOpen()) {
        if (!list_->HasState(State::kOwnClosing) && !list_->HasState(State::kClosing)) {
            list_->Close();
            return;
        }
        DetachChild(list_.Get());
    }
    if (list_->GetRowCount() == 0)
        return;
    const LayoutSpec setting{GetPosition(1) + GetSize(1) < 0.0f ? Unit::kAfter : Unit::kBefore, 0.0f};
    const LayoutSpec now = list_->GetPositionSpec(1);
    if (now.unit != setting.unit || now.value != setting.value)
        list_->SetPositionSpec(1, setting);
    InsertChild(kAppend, WindowPtr(list_.Get()));
}

bool Combo::OnCaptionPressed(IWindow* caption, uint32_t button)
{
    const WindowPtr hold(this);
    if (caption)
        caption->OnButtonPressed(button);
    ToggleList();
    return true;
}

bool Combo::OnArrowPushed(Button&)
{
    ToggleList();
    return false;
}

bool Combo::OnItemSelected(List& list, ListRow* row)
{
    const WindowPtr hold(this);
    const uint32_t index = list.IndexOfRow(row);
    if (caption_) {
        caption_->RemoveAllChildren(0);
        const uint32_t position[2] = {0, index};
        if (ListCell* cell = list.GetCell(position))
            caption_->InsertChild(kAppend, cell->CloneTree());
    }
    if (!list.HasState(State::kOwnClosing))
        list.Close();
    if (!selectionEvent.Fire(*this, index))
        OnSelectionChanged(index);
    return false;
}

void Combo::OnGeometry()
{
    Div::OnGeometry();
    if (!arrow_)
        return;
    const uint32_t style = GetPosition(1) + GetSize(1) < 0.0f ? kArrowUp : kArrowDown;
    if (arrow_->style != style)
        arrow_->SetStyle(style);
}

} // namespace Zorbel::Windows::Controls
