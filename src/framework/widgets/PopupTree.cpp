#include "framework/widgets/PopupTree.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"

namespace Zorbel::Windows::Controls {

namespace {
constexpr char16_t kEscape = 27;
} // namespace

const TypeTag PopupTree::kTypeTag = {&Tree::kTypeTag};

PopupTree::PopupTree() : Tree(kPopupFlags)
{
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStateBits(State::kPopupLayer | State::kMenuLayer, true);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
}

const TypeTag* PopupTree::GetTypeId() const { return &kTypeTag; }
bool PopupTree::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Tree::IsKindOf(tag); }

void PopupTree::OnAttached()
{
    // Drawn undimmed although it sits directly under the root.
    if (!HasState(State::kOwnActive)) {
        SetStateBits(State::kOwnActive, true);
        UpdateState();
        PropagateState();
        ApplyPendingFocus();
    }
    if (!HasStyle(Style::kDisabled))
        if (RootWindow* root = GetRoot())
            root->focus = this;
    Tree::OnAttached();
}

void PopupTree::OnPostUpdate()
{
    const WindowPtr hold(this);
    Tree::OnPostUpdate();
    RootWindow* root = GetRoot();
    if (root && IsFocusWithin() && HasState(State::kActive)) {
        GetFrameState().inputConsumed = true;
        return;
    }
    Close();
}

void PopupTree::OnTextInput(Windows::Text text)
{
    // Only Escape: the Tree's clipboard keys do not apply to a drop-down.
    for (uint32_t i = 0; i < text.Length(); ++i) {
        if (text.Text()[i] == kEscape) {
            Close();
            return;
        }
    }
}

} // namespace Zorbel::Windows::Controls
