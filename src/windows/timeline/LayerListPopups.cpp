// The layer list's popups: the row popup (rename in place, cut, copy, paste, erase, new) and
// the empty area's popup (new), the new 2D layer placed by the clicked row, and renaming.
// PopupEdit.h before any header that declares the Text control: the edit's events take texts.
#include "framework/widgets/PopupEdit.h"
#include "windows/timeline/LayerList.h"

#include "framework/widgets/RootWindow.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::ILayer;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::List;
using Zorbel::Windows::Controls::ListRow;
using Zorbel::Windows::Controls::PopupList;
using Zorbel::Windows::Controls::PopupListPtr;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

namespace TextId {
constexpr int32_t kNew = 71, kRename = 72, kCut = 73, kCopy = 74, kPaste = 75, kErase = 76, k2DModel = 80;
} // namespace TextId

void PlaceAtPointer(IWindow* popup, IWindow* near)
{
    if (Zorbel::Windows::RootWindow* root = near->GetRoot())
        IWindow::SetPosition(popup, root->pointer);
}

void AddItem(PopupList* popup, int32_t text, uint32_t key)
{
    popup->AddRow(Ostrel::Localization::GetUiText(text).AsConstString(), BindKey(key));
}

} // namespace

void TimelineWindow::LayerList::OnButtonPressed(uint32_t button)
{
    Tree::OnButtonPressed(button);
    if (button == 1)
        ShowListPopup();
}

PopupListPtr TimelineWindow::LayerList::BuildNewMenu(TreeElement* row)
{
    PopupListPtr menu = Qel::MakeCounted<PopupList>(0u);
    if (!menu)
        return menu;
    if (row)
        menu->bindKey.SetValue(AnyValue::_RawPtr<IWindow>(row));
    AddItem(menu.Get(), TextId::k2DModel, kNew2D);
    menu->k11.Connect(this, &LayerList::AddLayer2D);
    return menu;
}

void TimelineWindow::LayerList::ShowRowPopup(TreeElement* row)
{
    if (!row)
        return;
    if (popup_)
        popup_->Close();
    popup_ = Qel::MakeCounted<PopupList>(0u);
    if (!popup_)
        return;
    // A plain pointer: the popup hangs on the row, so the row lives while an item can be chosen,
    // and a counted one would keep the row and its popup holding each other.
    popup_->bindKey.SetValue(AnyValue::_RawPtr<IWindow>(row));
    AddItem(popup_.Get(), TextId::kRename, kRename);
    popup_->AddSeparator();
    AddItem(popup_.Get(), TextId::kCut, kCut);
    AddItem(popup_.Get(), TextId::kCopy, kCopy);
    AddItem(popup_.Get(), TextId::kPaste, kPaste);
    popup_->AddSeparator();
    AddItem(popup_.Get(), TextId::kErase, kErase);
    popup_->AddSeparator();
    popup_->AddSubmenu(BuildNewMenu(row), Ostrel::Localization::GetUiText(TextId::kNew).AsConstString());
    popup_->k11.Connect(this, &LayerList::OnRowPopupItem);
    PlaceAtPointer(popup_.Get(), this);
    row->InsertChild(kAppend, WindowPtr(popup_.Get()));
}

void TimelineWindow::LayerList::ShowListPopup()
{
    if (popup_)
        popup_->Close();
    popup_ = Qel::MakeCounted<PopupList>(0u);
    if (!popup_)
        return;
    popup_->AddSubmenu(BuildNewMenu(nullptr), Ostrel::Localization::GetUiText(TextId::kNew).AsConstString());
    PlaceAtPointer(popup_.Get(), this);
    InsertChild(kAppend, WindowPtr(popup_.Get()));
}

bool TimelineWindow::LayerList::OnRowPopupItem(List& popup, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdPopup(&popup);
    // The row that opens the submenu is chosen too; the popup stays for the submenu then.
    if (!item || Zorbel::Windows::Controls::GetSubmenu(item))
        return false;
    const Zorbel::Windows::Controls::ListCell* cell = item->GetCell(0);
    const uint32_t key = cell ? cell->bindKey.key : 0;
    const AnyValue* value = popup.bindKey.Value();
    TreeElement* row = WindowCast<TreeElement>(value ? value->Get<IWindow>() : nullptr);
    switch (key) {
    case kRename:
        if (row && row->bindKey.key == kRowKey) {
            using Zorbel::Windows::Controls::Edit;
            using Zorbel::Windows::Controls::PopupEdit;
            const Qel::IntrusivePtr<Edit, Qel::Threading::UnsafePolicy> edit = Qel::MakeCounted<PopupEdit>();
            if (edit) {
                edit->bindKey = row->bindKey;
                edit->committedEvent.Connect(this, &LayerList::OnRenameCommitted);
                row->AttachLabelEditor(edit);
            }
        }
        break;
    case kCut:
        Cut();
        break;
    case kCopy:
        Copy();
        break;
    case kPaste:
        Paste();
        break;
    case kErase:
        Erase();
        break;
    default:
        break;
    }
    popup.Close();
    return false;
}

bool TimelineWindow::LayerList::AddLayer2D(List& submenu, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdMenu(&submenu);
    const Zorbel::Windows::Controls::ListCell* cell = item ? item->GetCell(0) : nullptr;
    if (!cell || cell->bindKey.key != kNew2D || !composite_)
        return false;
    const AnyValue* value = submenu.bindKey.Value();
    TreeElement* row = WindowCast<TreeElement>(value ? value->Get<IWindow>() : nullptr);
    ILayer* parent = nullptr;
    ILayer* reference = nullptr;
    if (ILayer* layer = RowLayer(row)) {
        TreeFolder* folder = WindowCast<TreeFolder>(row);
        if (folder && folder->IsExpanded())
            parent = layer;
        else {
            reference = layer;
            parent = layer->GetParent();
        }
    }
    const CompositePtr composite = composite_;
    composite->AddNew2DLayer(parent, reference, nullptr);
    submenu.Close();
    if (popup_)
        popup_->Close();
    return false;
}

bool TimelineWindow::LayerList::OnRenameCommitted(Zorbel::Windows::Controls::Edit& edit,
                                                  const Zorbel::Windows::Text& text)
{
    RenameLayer(RowLayer(&edit), text);
    return false;
}

void TimelineWindow::LayerList::RenameLayer(ILayer* layer, Qel::ConstString<char16_t> text)
{
    // Every commit is a step, also one that keeps the name.
    if (layer)
        layer->SetName(text, nullptr);
}

} // namespace Ostrel::Windows
