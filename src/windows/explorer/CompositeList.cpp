// The explorer's composite list: rows built from the project's composite array and kept in
// step with its composite events, the left click, the double click that makes a composite
// current, and renaming through the row popup.
//
// PopupEdit.h comes first: the edit's events take texts, which the label class would hide.
#include "framework/widgets/PopupEdit.h"
#include "windows/explorer/CompositeList.h"

#include "framework/widgets/RootWindow.h"
#include "projects/model/Composite.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Composite;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::CompositeSet;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::Project;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::List;
using Zorbel::Windows::Controls::ListRow;
using Zorbel::Windows::Controls::PopupList;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeElementPtr;
using Zorbel::Windows::Controls::TreeFolder;
using Zorbel::Windows::Controls::TreeItem;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Scroll bars and multi-selection; rows are neither dragged, dropped, cut, copied, pasted nor
// erased here (0x400 only says how a pasted row would be made).
constexpr uint32_t kTreeFlags = 0x407;
constexpr int32_t kTextRename = 72;

uint64_t KindOf(const void* typeId) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(typeId)); }

BindKey CompositeKey(const CompositePtr& composite)
{
    BindKey key(ExplorerWindow::CompositeList::kCompositeRow);
    key.SetValue(AnyValue::_IntPtr<IComposite>(composite));
    return key;
}

BindKey CompositeLookup(const IComposite* composite)
{
    BindKey key(ExplorerWindow::CompositeList::kCompositeRow);
    key.SetValue(AnyValue::_RawPtr<IComposite>(const_cast<IComposite*>(composite)));
    return key;
}

} // namespace

const TypeTag ExplorerWindow::CompositeList::kTypeTag = {&Tree::kTypeTag};

ExplorerWindow::CompositeList::CompositeList(const Qel::IntrusivePtr<Project>& project)
    : Tree(kTreeFlags), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetLookFlags(GetLookFlags() & ~kBackground);
    if (!project_)
        return;
    project_->OnCompositeAdded.Connect(this, &CompositeList::OnCompositeAdded);
    project_->OnCompositeRemoved.Connect(this, &CompositeList::OnCompositeRemoved);
    project_->OnCompositeMoved.Connect(this, &CompositeList::OnCompositeMoved);
    // No handler's hold on the list here: its count is still zero, and a hold's release would
    // destroy it.
    const Project::CompositeArray::Items composites = project_->GetComposites().Snapshot();
    for (const CompositePtr& composite : composites)
        AddRow(composite);
}

ExplorerWindow::CompositeList::~CompositeList()
{
    if (popup_)
        popup_->Close();
    popup_.Reset();
    // Composites outlive the list after a load: none may relabel a freed row.
    UnlinkRows(GetContent());
    if (project_) {
        project_->OnCompositeAdded.DisconnectObject(this);
        project_->OnCompositeRemoved.DisconnectObject(this);
        project_->OnCompositeMoved.DisconnectObject(this);
    }
    project_.Reset();
}

const TypeTag* ExplorerWindow::CompositeList::GetTypeId() const { return &kTypeTag; }

bool ExplorerWindow::CompositeList::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Tree::IsKindOf(tag); }

IComposite* ExplorerWindow::CompositeList::KeyComposite(const IWindow* row)
{
    const AnyValue* value = row ? row->bindKey.Value() : nullptr;
    return value ? value->Get<IComposite>() : nullptr;
}

bool ExplorerWindow::CompositeList::Holds(const IWindow* window) const { return window && window->IsWithin(this); }

void ExplorerWindow::CompositeList::UnlinkRows(IWindow* container)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        IWindow* child = container->ChildAt(i);
        if (IComposite* composite = KeyComposite(child); composite && composite->GetTreeNode() == child)
            composite->SetTreeNode(nullptr);
        if (TreeFolder* folder = WindowCast<TreeFolder>(child))
            UnlinkRows(folder->GetContent());
    }
}

TreeElement* ExplorerWindow::CompositeList::FindRow(const IComposite* composite)
{
    if (!composite)
        return nullptr;
    TreeElement* row = WindowCast<TreeElement>(composite->GetTreeNode());
    if (row && Holds(row) && KeyComposite(row) == composite)
        return row;
    BindKey key = CompositeLookup(composite);
    if (TreeElement* found = FindElementByKey(key))
        return found;
    key.key |= kListMoveMark;
    return FindElementByKey(key);
}

TreeElementPtr ExplorerWindow::CompositeList::CreateElement(const CompositePtr& composite)
{
    TreeElementPtr row;
    if (composite->IsKindOf(&CompositeSet::kTypeTag))
        row = TreeElementPtr(Qel::MakeCounted<TreeFolder>(0u).Get());
    else
        row = TreeElementPtr(Qel::MakeCounted<TreeItem>().Get());
    if (!row)
        return row;
    // The same label the model's relabelling gives the row later.
    row->SetLabel(composite->GetRowLabel().AsConstString());
    row->bindKey = CompositeKey(composite);
    row->kind = KindOf(composite->GetTypeId());
    composite->SetTreeNode(row.Get());
    return row;
}

bool ExplorerWindow::CompositeList::PlaceRow(IWindow* row, IComposite* composite, bool moved)
{
    if (!project_)
        return false;
    Project::CompositeArray& composites = project_->GetComposites();
    Qel::Threading::ScopedLock lock(composites.GetItemMutex());
    const uint32_t index = composites.IndexOf(composite);
    CompositePtr next;
    if (index != Project::CompositeArray::kEnd && index + 1 < composites.GetCount())
        next = composites.At(index + 1);
    IWindow* container = GetContent();
    if (IComposite* parent = composite->GetParent()) {
        TreeElement* parentRow = FindRow(parent);
        if (parentRow && (moved || WindowCast<TreeFolder>(parentRow)))
            container = parentRow->GetClientWindow();
        else if (!moved)
            return false;
    }
    if (!container)
        return false;
    const int32_t at = next ? container->FindChildByKey(CompositeLookup(next.Get())) : -1;
    return container->InsertChild(at < 0 ? kAppend : static_cast<uint32_t>(at), WindowPtr(row));
}

void ExplorerWindow::CompositeList::OnCompositeAdded(Project&, const CompositePtr& composite, const void* sender)
{
    if (!composite)
        return;
    const WindowPtr hold(this);
    if (sender == this) {
        if (TreeElement* row = WindowCast<TreeElement>(composite->GetTreeNode()); row && Holds(row)) {
            row->bindKey = CompositeKey(composite);
            return;
        }
    }
    AddRow(composite);
}

void ExplorerWindow::CompositeList::AddRow(const CompositePtr& composite)
{
    const TreeElementPtr row = CreateElement(composite);
    if (!row || PlaceRow(row.Get(), composite.Get(), false))
        return;
    // A parent without a folder row (a damaged file: a composite as the parent, or a parent
    // after its child in the array): the row goes with this scope, and nothing may keep it.
    if (composite->GetTreeNode() == row.Get())
        composite->SetTreeNode(nullptr);
}

void ExplorerWindow::CompositeList::OnCompositeRemoved(Project&, const CompositePtr& composite, const void*)
{
    TreeElement* row = composite ? FindRow(composite.Get()) : nullptr;
    if (!row)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdRow(row);
    // The rows inside a folder's row go with it: their composites must not keep pointers to
    // them (a load's clear removes a folder before its contents).
    if (TreeFolder* folder = WindowCast<TreeFolder>(row))
        UnlinkRows(folder->GetContent());
    row->ClearBindKey();
    row->kind = 0;
    row->RemoveFromParent();
    if (composite->GetTreeNode() == row)
        composite->SetTreeNode(nullptr);
}

void ExplorerWindow::CompositeList::OnCompositeMoved(Project&, const CompositePtr& composite, const void* sender)
{
    TreeElement* row = composite ? FindRow(composite.Get()) : nullptr;
    if (!row)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdRow(row);
    if (sender == this) {
        row->bindKey.key = kCompositeRow;
        return;
    }
    row->bindKey.key = kCompositeRow | kListMoveMark;
    row->RemoveFromParent();
    PlaceRow(row, composite.Get(), true);
    row->bindKey.key = kCompositeRow;
}

void ExplorerWindow::CompositeList::OnElementPressed(TreeElement* element, uint32_t button)
{
    if (!element)
        return;
    const WindowPtr hold(this);
    const TreeElementPtr holdRow(element);
    if (button == 0) {
        ShowProperty(element);
    } else if (button == 1 && element->bindKey.key == kCompositeRow) {
        ShowElementPopup(element);
        if (popup_)
            element->InsertChild(kAppend, WindowPtr(popup_.Get()));
    }
}

void ExplorerWindow::CompositeList::OnElementDoubleClicked(TreeElement* element, uint32_t button)
{
    // A folder only opens or closes (the tree's part); a composite becomes current, which is a
    // selection and records nothing.
    if (button != 0 || !element || element->bindKey.key != kCompositeRow || !project_)
        return;
    IComposite* composite = KeyComposite(element);
    if (!Composite::Cast(composite))
        return;
    const Qel::IntrusivePtr<Project> project = project_;
    project->SetCurrentComposite(CompositePtr(composite), this);
}

void ExplorerWindow::CompositeList::ShowProperty(TreeElement* row)
{
    if (!row || row->bindKey.key != kCompositeRow)
        return;
    for (IWindow* w = GetParent(); w; w = w->GetParent()) {
        if (w->IsKindOf(&ExplorerWindow::kTypeTag)) {
            const WindowPtr hold(w);
            static_cast<ExplorerWindow*>(w)->ShowCompositeProperty(CompositePtr(KeyComposite(row)));
            return;
        }
    }
}

void ExplorerWindow::CompositeList::ShowElementPopup(TreeElement* row)
{
    if (popup_)
        popup_->Close();
    popup_ = Qel::MakeCounted<PopupList>(0u);
    if (!popup_)
        return;
    popup_->AddRow(Ostrel::Localization::GetUiText(kTextRename).AsConstString(), BindKey(kRename));
    popup_->bindKey.SetValue(AnyValue::_IntPtr<IWindow>(row));
    popup_->k11.Connect(this, &CompositeList::OnPopupItem);
    if (Zorbel::Windows::RootWindow* root = GetRoot())
        IWindow::SetPosition(popup_.Get(), root->pointer);
}

bool ExplorerWindow::CompositeList::OnPopupItem(List& popup, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdPopup(&popup);
    const Zorbel::Windows::Controls::ListCell* cell = item ? item->GetCell(0) : nullptr;
    const AnyValue* value = popup.bindKey.Value();
    TreeElement* row = WindowCast<TreeElement>(value ? value->Get<IWindow>() : nullptr);
    if (cell && cell->bindKey.key == kRename && row && row->bindKey.key == kCompositeRow) {
        const Zorbel::Windows::Controls::PopupEditPtr edit = Qel::MakeCounted<Zorbel::Windows::Controls::PopupEdit>();
        if (edit) {
            // The editor carries the row's key, so the commit knows the composite.
            edit->bindKey = row->bindKey;
            edit->committedEvent.Connect(this, &CompositeList::OnRenameCommitted);
            row->AttachLabelEditor(Qel::IntrusivePtr<Zorbel::Windows::Controls::Edit, Qel::Threading::UnsafePolicy>(edit.Get()));
        }
    }
    popup.Close();
    return false;
}

bool ExplorerWindow::CompositeList::OnRenameCommitted(Zorbel::Windows::Controls::Edit& edit,
                                                      const Zorbel::Windows::Text& text)
{
    // Every commit is a step, also one that keeps the name; the model relabels the row.
    if (IComposite* composite = edit.bindKey.key == kCompositeRow ? KeyComposite(&edit) : nullptr) {
        const CompositePtr hold(composite);
        composite->SetName(text, nullptr);
    }
    return false;
}

} // namespace Ostrel::Windows
