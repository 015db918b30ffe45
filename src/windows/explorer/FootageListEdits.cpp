// The footage list's side that changes the model: the popups of the list, a footage row and a
// layer row; renaming in place; adding footages and layers; erase, cut, copy and paste (each one
// undo group); drag and drop (one step per moved row, two for a layer moved to another 2D
// footage: the copy's add and the source's erase); and the placement rule of pastes and drops.
// The tree moves or copies the rows first; the hooks below then tell the model, with the list as
// the sender, and the model's events come back to rebind the rows already in place.
//
// PopupEdit.h comes first: the edit's events take texts, which the label class would hide.
#include "framework/widgets/PopupEdit.h"
#include "windows/explorer/FootageList.h"

#include "framework/widgets/RootWindow.h"
#include "projects/model/FootageKinds.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::_2DFootage;
using Ostrel::Projects::FootagePtr;
using Ostrel::Projects::FootageSet;
using Ostrel::Projects::IFootage;
using Ostrel::Projects::Project;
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
using Zorbel::Windows::Controls::TreeElementPtr;
using Zorbel::Windows::Controls::TreeFolder;
using Layer = _2DFootage::Layer;
using LayerPtr = _2DFootage::LayerPtr;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

namespace TextId {
constexpr int32_t kRename = 72, kCut = 73, kCopy = 74, kPaste = 75, kErase = 76, kAddFootage = 87, kAddLayer = 88;
} // namespace TextId

uint64_t KindOf(const void* typeId) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(typeId)); }

bool IsFootageKind(uint64_t kind)
{
    using namespace Ostrel::Projects;
    return kind == KindOf(&FootageSet::kTypeTag) || kind == KindOf(&_2DFootage::kTypeTag) ||
           kind == KindOf(&_3DFootage::kTypeTag) || kind == KindOf(&MovieFootage::kTypeTag) ||
           kind == KindOf(&SoundFootage::kTypeTag);
}

void AddItem(PopupList* popup, int32_t text, uint32_t number)
{
    popup->AddRow(Ostrel::Localization::GetUiText(text).AsConstString(), BindKey(number));
}

uint32_t ItemNumber(ListRow* item)
{
    const Zorbel::Windows::Controls::ListCell* cell = item ? item->GetCell(0) : nullptr;
    return cell ? cell->bindKey.key : 0u;
}

// The tree row a row popup was opened on.
TreeElement* PopupRow(const List& popup)
{
    const AnyValue* value = popup.bindKey.Value();
    return WindowCast<TreeElement>(value ? value->Get<IWindow>() : nullptr);
}

// The row after row in its container.
IWindow* NextSibling(TreeElement* row)
{
    IWindow* container = row->GetParent();
    if (!container)
        return nullptr;
    const int32_t index = container->IndexOfChild(row);
    const uint32_t next = index < 0 ? kAppend : static_cast<uint32_t>(index) + 1;
    return next < container->ChildCount() ? container->ChildAt(next) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Erase, cut, copy, paste and drop
// ---------------------------------------------------------------------------------------------

template <typename Operation>
void ExplorerWindow::FootageList::RunGrouped(Operation operation)
{
    if (!project_)
        return;
    const WindowPtr hold(this);
    const Qel::IntrusivePtr<Project> project = project_;
    project->GetCommandHistory().BeginGroup();
    operation();
    project->GetCommandHistory().EndGroup();
}

// The tree's own operations, called without virtual dispatch (which would come back here).
void ExplorerWindow::FootageList::Erase()
{
    RunGrouped([this] { Tree::Erase(); });
}

void ExplorerWindow::FootageList::Copy()
{
    RunGrouped([this] { Tree::Copy(); });
}

void ExplorerWindow::FootageList::Cut()
{
    RunGrouped([this] { Tree::Cut(); });
}

bool ExplorerWindow::FootageList::Paste()
{
    if (!project_)
        return false;
    const WindowPtr hold(this);
    const Qel::IntrusivePtr<Project> project = project_;
    project->GetCommandHistory().BeginGroup();
    const bool pasted = Tree::Paste();
    project->GetCommandHistory().EndGroup();
    DropOrphans();
    return pasted;
}

bool ExplorerWindow::FootageList::OnDrop(IWindow* source, uint32_t mode)
{
    const WindowPtr hold(this);
    const bool dropped = Tree::OnDrop(source, mode);
    DropOrphans();
    return dropped;
}

void ExplorerWindow::FootageList::DropOrphans()
{
    // Only once the tree is done with the rows it inserted: it makes them current and selected.
    while (!orphans_.IsEmpty()) {
        const TreeElementPtr row = orphans_[orphans_.Count() - 1];
        orphans_.Erase(orphans_.Count() - 1);
        row->ClearBindKey();
        row->kind = 0;
        row->RemoveFromParent();
    }
}

// ---------------------------------------------------------------------------------------------
// Insertion marks and the hooks that tell the model
// ---------------------------------------------------------------------------------------------

void ExplorerWindow::FootageList::OnElementCopying(TreeElement* copy)
{
    if (copy)
        copy->bindKey.key |= kCopyMark;
}

void ExplorerWindow::FootageList::OnElementMoving(TreeElement* element)
{
    if (element)
        element->bindKey.key |= kMoveMark;
}

void ExplorerWindow::FootageList::OnElementCopied(TreeElement* copy)
{
    if (copy)
        copy->bindKey.key &= ~kCopyMark;
}

void ExplorerWindow::FootageList::OnElementMoved(TreeElement* element)
{
    if (element)
        element->bindKey.key &= ~kMoveMark;
}

void ExplorerWindow::FootageList::OnElementAdded(TreeElement* element)
{
    // Only rows the tree is pasting or dropping: bit 30 or 31 set.
    if (!element || element->bindKey.key <= 0x3FFFFFFFu)
        return;
    const WindowPtr hold(this);
    const TreeElementPtr holdRow(element);
    const bool moved = (element->bindKey.key & kMoveMark) != 0;
    const uint32_t number = element->bindKey.key & ~kMarks;
    if (number == kFootageRow)
        InsertMarkedFootage(element, moved);
    else if (number == kLayerRow)
        InsertMarkedLayer(element, moved);
}

void ExplorerWindow::FootageList::InsertMarkedFootage(TreeElement* row, bool moved)
{
    IFootage* footage = KeyFootage(row);
    if (!footage || !project_) {
        orphans_.PushBack(TreeElementPtr(row));
        return;
    }
    const FootagePtr holdFootage(footage);
    const Qel::IntrusivePtr<Project> source = footage->GetOwner();
    const Qel::IntrusivePtr<Project> target = project_;
    IFootage* parent = nullptr;
    if (TreeFolder* folder = row->GetParentFolder(); folder && folder->bindKey.key == kFootageRow)
        parent = KeyFootage(folder);
    IWindow* next = NextSibling(row);
    IFootage* following = next && next->bindKey.key == kFootageRow ? KeyFootage(next) : nullptr;
    if (!source) {
        // An erased footage (a payload kept from before a load): nothing to copy from.
        orphans_.PushBack(TreeElementPtr(row));
        return;
    }
    if (!moved || source.Get() != target.Get()) {
        const FootagePtr copy = target->DuplicateFootageTree(footage, row, parent, following, this);
        if (!copy || copy->GetViewLink() != row) {
            orphans_.PushBack(TreeElementPtr(row));
            return;
        }
        // A moved row now stands for the copy.
        if (footage->GetViewLink() == row)
            footage->SetViewLink(nullptr);
    } else {
        target->MoveFootage(footage, parent, following, this);
    }
    if (moved && source.Get() != target.Get())
        source->EraseFootage(footage, this);
}

void ExplorerWindow::FootageList::InsertMarkedLayer(TreeElement* row, bool moved)
{
    Layer* layer = KeyLayer(row);
    const LayerPtr holdLayer(layer);
    const Qel::IntrusivePtr<_2DFootage> source = layer ? layer->GetOwner() : Qel::IntrusivePtr<_2DFootage>();
    _2DFootage* target = nullptr;
    if (TreeFolder* folder = row->GetParentFolder(); folder && folder->bindKey.key == kFootageRow)
        target = _2DFootage::CastFrom(KeyFootage(folder));
    IWindow* next = NextSibling(row);
    Layer* following = next && next->bindKey.key == kLayerRow ? KeyLayer(next) : nullptr;
    if (!source || !target) {
        orphans_.PushBack(TreeElementPtr(row));
        return;
    }
    const Qel::IntrusivePtr<_2DFootage> holdTarget(target);
    if (!moved || source.Get() != target) {
        const LayerPtr copy = target->CopyLayer(LayerPtr(layer), row, LayerPtr(following), this);
        if (!copy || copy->GetTreeItem() != row) {
            orphans_.PushBack(TreeElementPtr(row));
            return;
        }
    } else {
        target->MoveLayer(LayerPtr(layer), LayerPtr(following), this);
    }
    // The row stays as the copy's: the source layer gave it up when the copy took it.
    if (moved && source.Get() != target)
        source->EraseLayer(LayerPtr(layer), this);
}

void ExplorerWindow::FootageList::OnElementRemoved(TreeElement* element)
{
    // Cleared and marked keys are rows the model or the tree takes out: nothing to erase. A list
    // that has let its project go erases nothing either.
    if (!element || !project_)
        return;
    const WindowPtr hold(this);
    if (element->bindKey.key == kFootageRow) {
        IFootage* footage = KeyFootage(element);
        const FootagePtr holdFootage(footage);
        if (const Qel::IntrusivePtr<Project> project = footage ? footage->GetOwner() : Qel::IntrusivePtr<Project>())
            project->EraseFootage(footage, this);
    } else if (element->bindKey.key == kLayerRow) {
        Layer* layer = KeyLayer(element);
        const LayerPtr holdLayer(layer);
        if (const Qel::IntrusivePtr<_2DFootage> footage = layer ? layer->GetOwner() : Qel::IntrusivePtr<_2DFootage>())
            footage->EraseLayer(holdLayer, this);
    }
}

bool ExplorerWindow::FootageList::AcceptsKind(uint64_t folderKind, uint64_t kind)
{
    if (folderKind == 0 || folderKind == KindOf(&FootageSet::kTypeTag))
        return IsFootageKind(kind);
    if (folderKind == KindOf(&_2DFootage::kTypeTag))
        return kind == LayerKind();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Clicks and popups
// ---------------------------------------------------------------------------------------------

void ExplorerWindow::FootageList::OnElementPressed(TreeElement* element, uint32_t button)
{
    if (!element)
        return;
    const WindowPtr hold(this);
    const TreeElementPtr holdRow(element);
    if (button == 0) {
        SelectLayer(element);
        ShowProperty(element);
    } else if (button == 1) {
        if (element->bindKey.key == kFootageRow)
            ShowFootagePopup(element);
        else if (element->bindKey.key == kLayerRow)
            ShowLayerPopup(element);
    }
}

void ExplorerWindow::FootageList::OnButtonPressed(uint32_t button)
{
    Tree::OnButtonPressed(button);
    if (button == 1)
        ShowListPopup();
}

PopupListPtr ExplorerWindow::FootageList::NewPopup(TreeElement* row)
{
    if (popup_)
        popup_->Close();
    popup_ = Qel::MakeCounted<PopupList>(0u);
    if (popup_ && row)
        popup_->bindKey.SetValue(AnyValue::_IntPtr<IWindow>(row));
    return popup_;
}

void ExplorerWindow::FootageList::OpenPopup(IWindow* host)
{
    if (Zorbel::Windows::RootWindow* root = GetRoot())
        IWindow::SetPosition(popup_.Get(), root->pointer);
    host->InsertChild(kAppend, WindowPtr(popup_.Get()));
}

void ExplorerWindow::FootageList::ShowListPopup()
{
    if (!NewPopup(nullptr))
        return;
    AddItem(popup_.Get(), TextId::kAddFootage, kAddFootage);
    popup_->k11.Connect(this, &FootageList::OnListPopupItem);
    OpenPopup(this);
}

void ExplorerWindow::FootageList::ShowFootagePopup(TreeElement* row)
{
    if (!NewPopup(row))
        return;
    PopupList* popup = popup_.Get();
    AddItem(popup, TextId::kRename, kRename);
    popup->AddSeparator();
    if (_2DFootage::CastFrom(KeyFootage(row))) {
        AddItem(popup, TextId::kAddLayer, kAddLayer);
        popup->AddSeparator();
    }
    AddItem(popup, TextId::kCut, kCut);
    AddItem(popup, TextId::kCopy, kCopy);
    AddItem(popup, TextId::kPaste, kPaste);
    popup->AddSeparator();
    AddItem(popup, TextId::kErase, kErase);
    popup->k11.Connect(this, &FootageList::OnFootagePopupItem);
    OpenPopup(row);
}

void ExplorerWindow::FootageList::ShowLayerPopup(TreeElement* row)
{
    if (!NewPopup(row))
        return;
    PopupList* popup = popup_.Get();
    AddItem(popup, TextId::kRename, kRename);
    popup->AddSeparator();
    AddItem(popup, TextId::kCut, kCut);
    AddItem(popup, TextId::kCopy, kCopy);
    AddItem(popup, TextId::kPaste, kPaste);
    popup->AddSeparator();
    AddItem(popup, TextId::kErase, kErase);
    popup->k11.Connect(this, &FootageList::OnLayerPopupItem);
    OpenPopup(row);
}

bool ExplorerWindow::FootageList::OnListPopupItem(List& popup, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdPopup(&popup);
    if (ItemNumber(item) == kAddFootage && project_) {
        // The image is chosen afterwards on the footage's page.
        const Qel::IntrusivePtr<Project> project = project_;
        project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
    }
    popup.Close();
    return false;
}

void ExplorerWindow::FootageList::StartRename(TreeElement* row, bool layer)
{
    const Zorbel::Windows::Controls::PopupEditPtr edit = Qel::MakeCounted<Zorbel::Windows::Controls::PopupEdit>();
    if (!edit)
        return;
    // The editor carries the row's key, so the commit knows what it renames.
    edit->bindKey = row->bindKey;
    if (layer)
        edit->committedEvent.Connect(this, &FootageList::OnLayerRenameCommitted);
    else
        edit->committedEvent.Connect(this, &FootageList::OnFootageRenameCommitted);
    row->AttachLabelEditor(Qel::IntrusivePtr<Zorbel::Windows::Controls::Edit, Qel::Threading::UnsafePolicy>(edit.Get()));
}

bool ExplorerWindow::FootageList::OnFootagePopupItem(List& popup, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdPopup(&popup);
    TreeElement* row = PopupRow(popup);
    IFootage* footage = row && row->bindKey.key == kFootageRow ? KeyFootage(row) : nullptr;
    if (footage && project_) {
        const FootagePtr holdFootage(footage);
        // Cut, copy, paste and erase act on the selection and the current row, which a right
        // click leaves as they were.
        switch (ItemNumber(item)) {
        case kRename:
            StartRename(row, false);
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
        case kAddLayer:
            if (_2DFootage* footage2D = _2DFootage::CastFrom(footage))
                footage2D->AddLayer();
            break;
        default:
            break;
        }
    }
    popup.Close();
    return false;
}

bool ExplorerWindow::FootageList::OnLayerPopupItem(List& popup, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdPopup(&popup);
    TreeElement* row = PopupRow(popup);
    if (row && row->bindKey.key == kLayerRow && KeyLayer(row) && project_) {
        switch (ItemNumber(item)) {
        case kRename:
            StartRename(row, true);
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
    }
    popup.Close();
    return false;
}

bool ExplorerWindow::FootageList::OnFootageRenameCommitted(Zorbel::Windows::Controls::Edit& edit,
                                                           const Zorbel::Windows::Text& text)
{
    // Every commit is a step, also one that keeps the name.
    if (IFootage* footage = edit.bindKey.key == kFootageRow ? KeyFootage(&edit) : nullptr) {
        const FootagePtr hold(footage);
        footage->SetName(text, nullptr);
    }
    return false;
}

bool ExplorerWindow::FootageList::OnLayerRenameCommitted(Zorbel::Windows::Controls::Edit& edit,
                                                         const Zorbel::Windows::Text& text)
{
    if (Layer* layer = edit.bindKey.key == kLayerRow ? KeyLayer(&edit) : nullptr) {
        const LayerPtr hold(layer);
        layer->SetName(text, nullptr);
    }
    return false;
}

} // namespace Ostrel::Windows
