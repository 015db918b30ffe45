#pragma once
// The popup list: a List shown in the root's popup layer, as a combo's drop-down or as a
// context menu with submenus. It takes the keyboard focus when attached, consumes the frame's
// input while open, and closes itself on Escape or when the focus leaves it; a choice does not
// close it, the application's handler does. A submenu hangs on a row of its parent through
// the row's bind key and opens while the pointer rests on that row. Main thread only.
#include "framework/widgets/List.h"

namespace Zorbel::Windows::Controls {

class PopupList;
using PopupListPtr = Qel::IntrusivePtr<PopupList, Qel::Threading::UnsafePolicy>;

class PopupList : public List {
public:
    static const TypeTag kTypeTag;
    // Popup flag: a submenu of another popup (it never closes itself).
    static constexpr uint32_t kSubmenu = 1;

    explicit PopupList(uint32_t flags);

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;
    void OnAttached() override;
    void OnDetached() override;
    void OnTextInput(Windows::Text text) override;

    // A row showing the label whose bind key holds the submenu; false when the row was refused.
    bool AddSubmenu(const PopupListPtr& submenu, Qel::ConstString<char16_t> label);
    uint32_t GetPopupFlags() const { return popupFlags_; }

private:
    uint32_t popupFlags_ = 0;
};

// A bind-key object that is a popup list: the submenu of a row.
class SubmenuHolder : public BindObject {
public:
    explicit SubmenuHolder(const PopupListPtr& submenu) : submenu(submenu) {}
    PopupListPtr submenu;
};

// The submenu a row's key carries, or null.
PopupList* GetSubmenu(IWindow* row);

} // namespace Zorbel::Windows::Controls
