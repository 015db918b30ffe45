// The footage list's rows and their binding to the model: building the rows of the project's
// footages and of each 2D footage's layers, placing them in the model's order, following the
// footage and layer events, the layer rows' check boxes, and the left click.
#include "windows/explorer/FootageList.h"

#include "framework/widgets/Mark.h"
#include "projects/model/FootageKinds.h"

// Contents:
//   1. Layer rows
//   2. Construction and destruction
//   3. Rows: creation, binding, placement, lookup
//   4. Following the model
//   5. The left click

namespace Ostrel::Windows {

using Ostrel::Projects::_2DFootage;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::FootagePtr;
using Ostrel::Projects::FootageSet;
using Ostrel::Projects::IFootage;
using Ostrel::Projects::Project;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Check;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeElementPtr;
using Zorbel::Windows::Controls::TreeFolder;
using Zorbel::Windows::Controls::TreeFolderPtr;
using Zorbel::Windows::Controls::TreeItem;
using Zorbel::Windows::Controls::TreeItemPtr;
using LayerItem = ExplorerWindow::FootageList::_2DFootageLayerTreeItem;
using Layer = _2DFootage::Layer;
using LayerPtr = _2DFootage::LayerPtr;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Scroll bars, multi-selection, dragging out and in, the paste, cut, copy and Delete keys, and
// pasted or dropped rows cloned without their child rows (a 2D footage's copy gets its layer
// rows from the model, exactly once).
constexpr uint32_t kTreeFlags = 0x7F7;
// The 2D footage's icon: skin symbol 5 at the row's size, three quarter turns.
constexpr uint32_t kFootageMark[3] = {5, 1, 3};

uint64_t KindOf(const void* typeId) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(typeId)); }

BindKey FootageKey(const FootagePtr& footage)
{
    BindKey key(ExplorerWindow::FootageList::kFootageRow);
    key.SetValue(AnyValue::_IntPtr<IFootage>(footage));
    return key;
}

// A key to find a row with: the plain pointer finds the row keyed with the counted one.
BindKey FootageLookup(const IFootage* footage)
{
    BindKey key(ExplorerWindow::FootageList::kFootageRow);
    key.SetValue(AnyValue::_RawPtr<IFootage>(const_cast<IFootage*>(footage)));
    return key;
}

BindKey LayerLookup(const Layer* layer)
{
    BindKey key(ExplorerWindow::FootageList::kLayerRow);
    key.SetValue(AnyValue::_RawPtr<Layer>(const_cast<Layer*>(layer)));
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 1. Layer rows
// ---------------------------------------------------------------------------------------------

const TypeTag LayerItem::kTypeTag = {&TreeItem::kTypeTag};

LayerItem::_2DFootageLayerTreeItem()
{
    const Qel::IntrusivePtr<Check, Qel::Threading::UnsafePolicy> check = Qel::MakeCounted<Check>();
    if (check)
        SetIcon(WindowPtr(check.Get()));
    ConnectCheck();
}

// The tree's copy: the label and the box as they are, the key of the source's layer, no layer
// bound; the copied box comes without listeners, so the copy listens to it itself.
LayerItem::_2DFootageLayerTreeItem(const _2DFootageLayerTreeItem& source, int) : TreeItem(source, 0)
{
    ConnectCheck();
}

LayerItem::~_2DFootageLayerTreeItem()
{
    Unbind();
    if (check_)
        check_->changeEvent.DisconnectObject(this);
}

const TypeTag* LayerItem::GetTypeId() const { return &kTypeTag; }
bool LayerItem::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || TreeItem::IsKindOf(tag); }
WindowPtr LayerItem::CloneTree() { return WindowPtr(Qel::New<_2DFootageLayerTreeItem, CountAllocator>(*this, 0)); }
WindowPtr LayerItem::CloneSelf() { return CloneTree(); }

void LayerItem::ConnectCheck()
{
    check_ = WindowCast<Check>(GetIcon());
    if (check_)
        check_->changeEvent.Connect(this, &_2DFootageLayerTreeItem::OnCheckChanged);
}

void LayerItem::SetLayer(const LayerPtr& layer)
{
    const WindowPtr hold(this);
    Unbind();
    if (!layer)
        return;
    layer_ = layer;
    SetLabel(layer->GetDisplayName().AsConstString());
    bindKey = BindKey(FootageList::kLayerRow);
    bindKey.SetValue(AnyValue::_IntPtr<Layer>(layer));
    kind = FootageList::LayerKind();
    layer->SetTreeItem(this);
    layer->PropertyChanged.Connect(this, &_2DFootageLayerTreeItem::OnLayerChanged);
    if (check_)
        check_->SetChecked(layer->GetProperty().isEnable);
}

void LayerItem::Unbind()
{
    // A row the tree moved to another footage still names its old layer in the key: that layer
    // gives the row up here, so its erasure leaves the row to the copy.
    Layer* named = FootageList::KeyLayer(this);
    if (named && named != layer_.Get() && named->GetTreeItem() == this)
        named->SetTreeItem(nullptr);
    if (layer_) {
        layer_->PropertyChanged.DisconnectObject(this);
        if (layer_->GetTreeItem() == this)
            layer_->SetTreeItem(nullptr);
        layer_.Reset();
    }
    // Also an unbound copy's key, which still names its source: the row erases nothing then.
    ClearBindKey();
    kind = 0;
}

bool LayerItem::OnCheckChanged(Check&, bool checked)
{
    Layer* layer = bindKey.key == FootageList::kLayerRow ? FootageList::KeyLayer(this) : nullptr;
    if (!layer)
        return false;
    const LayerPtr hold(layer);
    Layer::PropertyRecord record = layer->GetProperty();
    record.isEnable = checked;
    layer->SetProperty(record, this);
    return false;
}

void LayerItem::OnLayerChanged(Layer& layer, const void* sender)
{
    if (sender != this && check_ && &layer == layer_.Get())
        check_->SetChecked(layer.GetProperty().isEnable);
}

// ---------------------------------------------------------------------------------------------
// 2. Construction and destruction
// ---------------------------------------------------------------------------------------------

const TypeTag ExplorerWindow::FootageList::kTypeTag = {&Tree::kTypeTag};

ExplorerWindow::FootageList::FootageList(const Qel::IntrusivePtr<Project>& project)
    : Tree(kTreeFlags), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetLookFlags(GetLookFlags() & ~kBackground);
    if (!project_)
        return;
    project_->OnFootageAdded.Connect(this, &FootageList::OnFootageAdded);
    project_->OnFootageRemoved.Connect(this, &FootageList::OnFootageRemoved);
    project_->OnFootageMoved.Connect(this, &FootageList::OnFootageMoved);
    // No handler's hold on the list here: its count is still zero, and a hold's release would
    // destroy it.
    const Project::FootageArray::Items footages = project_->GetFootages().Snapshot();
    for (const FootagePtr& footage : footages)
        AddFootageRow(footage);
}

ExplorerWindow::FootageList::~FootageList() { LeaveProject(); }

void ExplorerWindow::FootageList::LeaveProject()
{
    if (popup_)
        popup_->Close();
    popup_.Reset();
    // Footages outlive the list after a load (the clipboard, a history step): none may call it
    // or reach its rows afterwards.
    while (!listened_.IsEmpty())
        StopListening(listened_[listened_.Count() - 1].Get());
    UnlinkRows(GetContent());
    orphans_.RemoveAll();
    if (project_) {
        project_->OnFootageAdded.DisconnectObject(this);
        project_->OnFootageRemoved.DisconnectObject(this);
        project_->OnFootageMoved.DisconnectObject(this);
    }
    project_.Reset();
}

const TypeTag* ExplorerWindow::FootageList::GetTypeId() const { return &kTypeTag; }

bool ExplorerWindow::FootageList::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Tree::IsKindOf(tag); }

void ExplorerWindow::FootageList::UnlinkRows(IWindow* container)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        IWindow* child = container->ChildAt(i);
        if (LayerItem* item = WindowCast<LayerItem>(child)) {
            item->Unbind();
            continue;
        }
        if (IFootage* footage = KeyFootage(child); footage && footage->GetViewLink() == child)
            footage->SetViewLink(nullptr);
        if (TreeFolder* folder = WindowCast<TreeFolder>(child))
            UnlinkRows(folder->GetContent());
    }
}

void ExplorerWindow::FootageList::ListenTo(_2DFootage* footage)
{
    for (const Qel::IntrusivePtr<_2DFootage>& known : listened_)
        if (known.Get() == footage)
            return;
    footage->layerAddedEvent.Connect(this, &FootageList::OnLayerAdded);
    footage->layerErasedEvent.Connect(this, &FootageList::OnLayerRemoved);
    footage->layerMovedEvent.Connect(this, &FootageList::OnLayerMoved);
    listened_.PushBack(Qel::IntrusivePtr<_2DFootage>(footage));
}

void ExplorerWindow::FootageList::StopListening(_2DFootage* footage)
{
    footage->layerAddedEvent.DisconnectObject(this);
    footage->layerErasedEvent.DisconnectObject(this);
    footage->layerMovedEvent.DisconnectObject(this);
    for (uint32_t i = 0; i < listened_.Count(); ++i) {
        if (listened_[i].Get() == footage) {
            listened_.Erase(i);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Rows
// ---------------------------------------------------------------------------------------------

IFootage* ExplorerWindow::FootageList::KeyFootage(const IWindow* row)
{
    const AnyValue* value = row ? row->bindKey.Value() : nullptr;
    return value ? value->Get<IFootage>() : nullptr;
}

Layer* ExplorerWindow::FootageList::KeyLayer(const IWindow* row)
{
    const AnyValue* value = row ? row->bindKey.Value() : nullptr;
    return value ? value->Get<Layer>() : nullptr;
}

bool ExplorerWindow::FootageList::Holds(const IWindow* window) const { return window && window->IsWithin(this); }

TreeElement* ExplorerWindow::FootageList::FindFootageRow(const IFootage* footage)
{
    if (!footage)
        return nullptr;
    IWindow* link = footage->GetViewLink();
    if (TreeElement* row = WindowCast<TreeElement>(link); row && Holds(row) && KeyFootage(row) == footage)
        return row;
    BindKey key = FootageLookup(footage);
    if (TreeElement* row = FindElementByKey(key))
        return row;
    // A row the list is putting back itself.
    key.key |= kListMoveMark;
    return FindElementByKey(key);
}

LayerItem* ExplorerWindow::FootageList::FindLayerRow(const Layer* layer)
{
    if (!layer)
        return nullptr;
    LayerItem* item = WindowCast<LayerItem>(layer->GetTreeItem());
    if (item && Holds(item) && item->GetLayer() == layer)
        return item;
    return WindowCast<LayerItem>(FindElementByKey(LayerLookup(layer)));
}

TreeElementPtr ExplorerWindow::FootageList::CreateElement(const FootagePtr& footage)
{
    TreeElementPtr row;
    if (_2DFootage* footage2D = _2DFootage::CastFrom(footage.Get()))
        return Create2DFootageElement(footage2D);
    if (footage->IsKindOf(&FootageSet::kTypeTag)) {
        const TreeFolderPtr folder = Qel::MakeCounted<TreeFolder>(0u);
        if (folder)
            folder->SetLabel(footage->GetDisplayName().AsConstString());
        row = TreeElementPtr(folder.Get());
    } else {
        // The model relabels only folder rows: this label stays as built.
        const TreeItemPtr item = Qel::MakeCounted<TreeItem>();
        if (item)
            item->SetLabel(footage->GetDisplayName().AsConstString());
        row = TreeElementPtr(item.Get());
    }
    if (!row)
        return row;
    row->bindKey = FootageKey(footage);
    row->kind = KindOf(footage->GetTypeId());
    footage->SetViewLink(row.Get());
    return row;
}

TreeElementPtr ExplorerWindow::FootageList::Create2DFootageElement(_2DFootage* footage)
{
    const TreeFolderPtr folder = Qel::MakeCounted<TreeFolder>(0u);
    if (!folder)
        return TreeElementPtr();
    const Qel::IntrusivePtr<Zorbel::Windows::Controls::Mark, Qel::Threading::UnsafePolicy> mark =
        Qel::MakeCounted<Zorbel::Windows::Controls::Mark>(kFootageMark[0], kFootageMark[1], kFootageMark[2]);
    if (mark)
        folder->SetIcon(WindowPtr(mark.Get()));
    folder->SetLabel(footage->GetDisplayName().AsConstString());
    folder->bindKey = FootageKey(FootagePtr(footage));
    folder->kind = KindOf(footage->GetTypeId());
    ListenTo(footage);
    footage->SetViewLink(folder.Get());
    AddLayerRows(folder.Get(), footage);
    return TreeElementPtr(folder.Get());
}

void ExplorerWindow::FootageList::AddLayerRows(TreeFolder* row, _2DFootage* footage)
{
    IWindow* container = row->GetClientWindow();
    for (const LayerPtr& layer : footage->GetLayers().Snapshot()) {
        const Qel::IntrusivePtr<LayerItem, Qel::Threading::UnsafePolicy> item = Qel::MakeCounted<LayerItem>();
        if (!item)
            return;
        item->SetLayer(layer);
        container->InsertChild(kAppend, WindowPtr(item.Get()));
    }
}

void ExplorerWindow::FootageList::BindElement(const FootagePtr& footage)
{
    TreeElement* row = WindowCast<TreeElement>(footage->GetViewLink());
    if (!row || !Holds(row)) {
        // Not a row this list placed (a folder's inner copies come without one).
        AddFootageRow(footage);
        return;
    }
    const WindowPtr hold(row);
    row->bindKey = FootageKey(footage);
    row->kind = KindOf(footage->GetTypeId());
    _2DFootage* footage2D = _2DFootage::CastFrom(footage.Get());
    TreeFolder* folder = WindowCast<TreeFolder>(row);
    if (!footage2D || !folder)
        return;
    ListenTo(footage2D);
    // A pasted row has no layer rows (shallow copies); a row moved in from another project's
    // list still carries those of the source's layers. The copy's layers get theirs here,
    // exactly once.
    IWindow* content = folder->GetClientWindow();
    for (uint32_t i = content->ChildCount(); i-- > 0;) {
        if (i >= content->ChildCount())
            continue;
        if (LayerItem* item = WindowCast<LayerItem>(content->ChildAt(i))) {
            const WindowPtr holdItem(item);
            item->Unbind();
            item->RemoveFromParent();
        }
    }
    AddLayerRows(folder, footage2D);
}

void ExplorerWindow::FootageList::AddFootageRow(const FootagePtr& footage)
{
    const TreeElementPtr row = CreateElement(footage);
    if (!row || PlaceFootageRow(row.Get(), footage.Get(), false))
        return;
    // A parent without a folder row (a damaged file: a 3D footage as the parent, or a parent
    // after its child in the array): the row goes with this scope, and nothing may keep it.
    if (TreeFolder* folder = WindowCast<TreeFolder>(row.Get()))
        UnlinkRows(folder->GetContent());
    if (footage->GetViewLink() == row.Get())
        footage->SetViewLink(nullptr);
}

bool ExplorerWindow::FootageList::PlaceFootageRow(IWindow* row, IFootage* footage, bool moved)
{
    if (!project_)
        return false;
    Project::FootageArray& footages = project_->GetFootages();
    Qel::Threading::ScopedLock lock(footages.GetItemMutex());
    const uint32_t index = footages.IndexOf(footage);
    FootagePtr next;
    if (index != Project::FootageArray::kEnd && index + 1 < footages.GetCount())
        next = footages.At(index + 1);
    IFootage* parent = footage->GetParent();
    IWindow* container = GetContent();
    if (parent) {
        TreeElement* parentRow = FindFootageRow(parent);
        if (parentRow && WindowCast<TreeFolder>(parentRow))
            container = parentRow->GetClientWindow();
        else if (!moved)
            return false;
    }
    if (!container)
        return false;
    const int32_t at = next ? container->FindChildByKey(FootageLookup(next.Get())) : -1;
    return container->InsertChild(at < 0 ? kAppend : static_cast<uint32_t>(at), WindowPtr(row));
}

bool ExplorerWindow::FootageList::PlaceLayerRow(IWindow* row, _2DFootage* footage, Layer* layer)
{
    TreeFolder* footageRow = WindowCast<TreeFolder>(FindFootageRow(footage));
    if (!footageRow)
        return false;
    _2DFootage::LayerArray& layers = footage->GetLayers();
    Qel::Threading::ScopedLock lock(layers.GetItemMutex());
    const uint32_t index = layers.IndexOf(layer);
    LayerPtr next;
    if (index != _2DFootage::LayerArray::kEnd && index + 1 < layers.GetCount())
        next = layers.At(index + 1);
    IWindow* container = footageRow->GetClientWindow();
    const int32_t at = next ? container->FindChildByKey(LayerLookup(next.Get())) : -1;
    return container->InsertChild(at < 0 ? kAppend : static_cast<uint32_t>(at), WindowPtr(row));
}

// ---------------------------------------------------------------------------------------------
// 4. Following the model
// ---------------------------------------------------------------------------------------------

void ExplorerWindow::FootageList::OnFootageAdded(Project&, const FootagePtr& footage, const void* sender)
{
    if (!footage)
        return;
    const WindowPtr hold(this);
    if (sender == this) {
        // The tree inserted the row and the model made the footage with it.
        BindElement(footage);
        return;
    }
    AddFootageRow(footage);
}

void ExplorerWindow::FootageList::DropFootageRow(TreeElement* row, IFootage* footage)
{
    const WindowPtr hold(row);
    if (TreeFolder* folder = WindowCast<TreeFolder>(row)) {
        IWindow* content = folder->GetClientWindow();
        for (uint32_t i = content->ChildCount(); i-- > 0;) {
            if (i >= content->ChildCount())
                continue;
            if (LayerItem* item = WindowCast<LayerItem>(content->ChildAt(i))) {
                const WindowPtr holdItem(item);
                item->Unbind();
                item->RemoveFromParent();
            }
        }
        // The rows still inside go with this one: their footages must not keep pointers to them
        // (a load's clear removes a folder before its contents).
        UnlinkRows(content);
    }
    // Keys go before the rows leave, so the removal hook erases nothing again.
    row->ClearBindKey();
    row->kind = 0;
    row->RemoveFromParent();
    if (footage->GetViewLink() == row)
        footage->SetViewLink(nullptr);
}

void ExplorerWindow::FootageList::OnFootageRemoved(Project&, const FootagePtr& footage, const void*)
{
    if (!footage)
        return;
    const WindowPtr hold(this);
    if (_2DFootage* footage2D = _2DFootage::CastFrom(footage.Get()))
        StopListening(footage2D);
    if (TreeElement* row = FindFootageRow(footage.Get()))
        DropFootageRow(row, footage.Get());
}

void ExplorerWindow::FootageList::OnFootageMoved(Project&, const FootagePtr& footage, const void* sender)
{
    TreeElement* row = footage ? FindFootageRow(footage.Get()) : nullptr;
    if (!row)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdRow(row);
    if (sender == this) {
        // The tree has put the row in place already.
        row->bindKey.key = kFootageRow;
        return;
    }
    row->bindKey.key = kFootageRow | kListMoveMark;
    row->RemoveFromParent();
    PlaceFootageRow(row, footage.Get(), true);
    row->bindKey.key = kFootageRow;
}

void ExplorerWindow::FootageList::OnLayerAdded(_2DFootage& footage, const LayerPtr& layer, const void* sender)
{
    if (!layer)
        return;
    const WindowPtr hold(this);
    if (sender == this) {
        // A pasted or dropped row: the model made the layer with it. It is bound as a built row
        // is, so that its box follows the layer from now on.
        if (LayerItem* item = WindowCast<LayerItem>(layer->GetTreeItem()); item && Holds(item)) {
            item->SetLayer(layer);
            return;
        }
    }
    const Qel::IntrusivePtr<LayerItem, Qel::Threading::UnsafePolicy> item = Qel::MakeCounted<LayerItem>();
    if (!item)
        return;
    item->SetLayer(layer);
    if (!PlaceLayerRow(item.Get(), &footage, layer.Get()))
        item->Unbind();
}

void ExplorerWindow::FootageList::OnLayerRemoved(_2DFootage&, const LayerPtr& layer, const void*)
{
    LayerItem* item = layer ? FindLayerRow(layer.Get()) : nullptr;
    if (!item)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdItem(item);
    item->Unbind();
    item->RemoveFromParent();
}

void ExplorerWindow::FootageList::OnLayerMoved(_2DFootage& footage, const LayerPtr& layer, const void* sender)
{
    LayerItem* item = layer ? FindLayerRow(layer.Get()) : nullptr;
    if (!item)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdItem(item);
    if (sender == this) {
        item->bindKey.key = kLayerRow;
        return;
    }
    item->bindKey.key = kLayerRow | kListMoveMark;
    item->RemoveFromParent();
    const bool placed = PlaceLayerRow(item, &footage, layer.Get());
    item->bindKey.key = kLayerRow;
    if (!placed)
        item->Unbind();
}

// ---------------------------------------------------------------------------------------------
// 5. The left click
// ---------------------------------------------------------------------------------------------

void ExplorerWindow::FootageList::SelectLayer(TreeElement* row)
{
    if (!row)
        return;
    if (row->bindKey.key == kFootageRow) {
        IFootage* footage = KeyFootage(row);
        const Qel::IntrusivePtr<Project> project = footage ? footage->GetOwner() : Qel::IntrusivePtr<Project>();
        const CompositePtr composite = project ? project->GetActiveComposite() : CompositePtr();
        if (composite)
            composite->SelectLayerOfFootage(footage);
        return;
    }
    if (row->bindKey.key != kLayerRow)
        return;
    Layer* layer = KeyLayer(row);
    const Qel::IntrusivePtr<_2DFootage> footage = layer ? layer->GetOwner() : Qel::IntrusivePtr<_2DFootage>();
    if (!footage)
        return;
    const LayerPtr hold(layer);
    const Qel::IntrusivePtr<Project> project = footage->GetOwner();
    if (const CompositePtr composite = project ? project->GetActiveComposite() : CompositePtr())
        composite->SelectLayerOfFootage(footage.Get());
    // Told also when it was current already: the views that follow the current layer refresh.
    footage->SetCurrentLayer(LayerPtr(layer), nullptr);
}

ExplorerWindow* ExplorerWindow::FootageList::FindExplorer() const
{
    for (IWindow* w = GetParent(); w; w = w->GetParent())
        if (w->IsKindOf(&ExplorerWindow::kTypeTag))
            return static_cast<ExplorerWindow*>(w);
    return nullptr;
}

void ExplorerWindow::FootageList::ShowProperty(TreeElement* row)
{
    ExplorerWindow* explorer = FindExplorer();
    if (!row || !explorer)
        return;
    const WindowPtr hold(explorer);
    if (row->bindKey.key == kFootageRow)
        explorer->ShowFootageProperty(FootagePtr(KeyFootage(row)));
    else if (row->bindKey.key == kLayerRow)
        explorer->ShowLayerProperty(LayerPtr(KeyLayer(row)));
}

} // namespace Ostrel::Windows
