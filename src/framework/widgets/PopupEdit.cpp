#include "framework/widgets/PopupEdit.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr char16_t kEscape = 27;

} // namespace

const TypeTag PopupEdit::kTypeTag = {&Edit::kTypeTag};

PopupEdit::PopupEdit() : Edit(0u)
{
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStateBits(State::kPopupLayer | State::kMenuLayer, true);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
}

const TypeTag* PopupEdit::GetTypeId() const { return &kTypeTag; }
bool PopupEdit::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Edit::IsKindOf(tag); }

void PopupEdit::OnAttached()
{
    if (!HasState(State::kOwnActive)) {
        SetOwnStateBits(State::kOwnActive, true);
        ApplyPendingFocus();
    }
    if (!HasStyle(Style::kDisabled) && GetRoot())
        GetRoot()->focus = this;
    Edit::OnAttached();
}

void PopupEdit::OnTextInput(Windows::Text text)
{
    if (EditField* field = GetField())
        field->OnText(text);
    for (char16_t c : text) {
        if (c == kEscape) {
            Close();
            break;
        }
    }
}

void PopupEdit::OnPostUpdate()
{
    Edit::OnPostUpdate();
    RootWindow* root = GetRoot();
    if (root && root->focus && root->focus->IsWithin(this) && HasState(State::kActive)) {
        GetFrameState().inputConsumed = true;
        return;
    }
    if (HasState(State::kOwnClosing))
        return;
    if (EditField* field = GetField())
        field->Commit();
    Close();
}

} // namespace Zorbel::Windows::Controls
