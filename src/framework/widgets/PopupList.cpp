// The popup list: focus on attach, closing on Escape and on losing the focus, submenus that
// follow the pointer, and the placement of popups at a point.
#include "framework/widgets/PopupList.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"

namespace Zorbel::Windows {

void IWindow::SetPosition(IWindow* window, const float point[2])
{
    if (!window)
        return;
    const LayoutSpec x{Unit::kRootPosition, point[0]};
    const LayoutSpec y{point[1] >= 0.0f ? Unit::kEndAt : Unit::kRootPosition, point[1]};
    const LayoutSpec specs[2] = {x, y};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const LayoutSpec now = window->GetPositionSpec(axis);
        if (now.unit != specs[axis].unit || now.value != specs[axis].value)
            window->SetPositionSpec(axis, specs[axis]);
    }
}

} // namespace Zorbel::Windows

namespace Zorbel::Windows::Controls {

namespace {
constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr char16_t kEscape = 27;
} // namespace

PopupList* GetSubmenu(IWindow* row)
{
    if (!row)
        return nullptr;
    auto* holder = dynamic_cast<SubmenuHolder*>(row->bindKey.object.Get());
    return holder ? holder->submenu.Get() : nullptr;
}

const TypeTag PopupList::kTypeTag = {&List::kTypeTag};

PopupList::PopupList(uint32_t flags) : List(flags | ((flags & kVerticalBar) ? 0x400Cu : 0x600Cu))
{
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStateBits(State::kPopupLayer | State::kMenuLayer, true);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
}

const TypeTag* PopupList::GetTypeId() const { return &kTypeTag; }
bool PopupList::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || List::IsKindOf(tag); }

bool PopupList::AddSubmenu(const PopupListPtr& submenu, Qel::ConstString<char16_t> label)
{
    if (!submenu || !AddRow(label, BindKey()))
        return false;
    ListRow* row = RowAt(CountRows() - 1);
    Qel::IntrusivePtr<SubmenuHolder> holder = Qel::MakeCounted<SubmenuHolder>(submenu);
    if (!row || !holder)
        return false;
    row->bindKey = BindKey(0, holder.Get());
    submenu->popupFlags_ |= kSubmenu;
    return true;
}

void PopupList::OnAttached()
{
    if (!HasState(State::kOwnActive)) {
        SetOwnStateBits(State::kOwnActive, true);
        ApplyPendingFocus();
    }
    if (!HasStyle(Style::kDisabled))
        if (RootWindow* root = GetRoot())
            root->focus = this;
    List::OnAttached();
}

void PopupList::OnDetached()
{
    List::OnDetached();
    // A submenu closed by Escape, or by the pointer moving on, hands the focus back to the popup
    // it hangs on, which would otherwise close for having lost it.
    RootWindow* root = GetRoot();
    if (!(popupFlags_ & kSubmenu) || !root || !IsFocusWithin())
        return;
    IWindow* w = GetParent();
    while (w && !w->IsKindOf(&PopupList::kTypeTag))
        w = w->GetParent();
    if (w && w->GetRoot() == root && !w->HasStyle(Style::kDisabled))
        root->focus = w;
}

void PopupList::OnPostUpdate()
{
    const WindowPtr hold(this);
    List::OnPostUpdate();
    RootWindow* root = GetRoot();
    if (!root)
        return;
    if (!(popupFlags_ & kSubmenu)) {
        bool focused = false;
        for (IWindow* w = root->focus; w && !focused; w = w->GetParent())
            focused = w == this;
        if (!focused || !HasState(State::kActive)) {
            Close();
            return;
        }
    }
    GetFrameState().inputConsumed = true;
    IWindow* rows = GetRows();
    if (!rows)
        return;
    bool anyHovered = false;
    for (uint32_t i = 0; i < rows->ChildCount() && !anyHovered; ++i) {
        IWindow* row = rows->ChildAt(i);
        anyHovered = row->IsKindOf(&ListRow::kTypeTag) && row->HasState(State::kHoverPath);
    }
    for (uint32_t i = 0; i < rows->ChildCount(); ++i) {
        IWindow* row = rows->ChildAt(i);
        PopupList* submenu = row->IsKindOf(&ListRow::kTypeTag) ? GetSubmenu(row) : nullptr;
        if (!submenu)
            continue;
        const bool here = row->HasState(State::kHoverPath);
        if (!submenu->GetParent() && here) {
            const bool leftSide = GetPosition(0) + GetSize(0) < 0.0f;
            const bool lowerHalf = GetPosition(1) + GetSize(1) < 0.0f;
            submenu->SetPositionSpec(0, {leftSide ? Unit::kAfter : Unit::kBefore, 0.0f});
            submenu->SetPositionSpec(1, {lowerHalf ? Unit::kFromStart : Unit::kFromEnd, 0.0f});
            row->InsertChild(kAppend, WindowPtr(submenu));
        } else if (submenu->GetParent() && anyHovered && !here) {
            submenu->RemoveFromParent();
            if (!HasStyle(Style::kDisabled))
                root->focus = this;
        }
    }
}

void PopupList::OnTextInput(Windows::Text text)
{
    for (uint32_t i = 0; i < text.Length(); ++i) {
        if (text[i] == kEscape) {
            Close();
            return;
        }
    }
}

} // namespace Zorbel::Windows::Controls
