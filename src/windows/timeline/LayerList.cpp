#include "windows/timeline/LayerList.h"

#include "base/Clipboard.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/TreeClipboardData.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/MediaLayers.h"
#include "projects/model/_2DLayer.h"
#include "windows/timeline/FrameList.h"
#include "windows/timeline/PropertyList.h"

// Contents:
//   1. Rows
//   2. Construction and binding
//   3. Following the composite
//   4. Tree slots: clipboard, insertion marks, selection, clicks, placement
//   5. Hover, alignment and scrolling with the frame list
// The popups, new layers and renaming are in LayerListPopups.cpp.

namespace Ostrel::Windows {

using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::FootagePtr;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::LayerPtr;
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
using Zorbel::Windows::Controls::PopupListPtr;
using Zorbel::Windows::Controls::ScrollBar;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Multi-selection, dragging out and in, the paste, cut, copy and delete keys, shallow copies
// (child rows follow their layers' copies) and scrolling by offset without bars.
constexpr uint32_t kTreeFlags = 0x27F4;

} // namespace

// ---------------------------------------------------------------------------------------------
// 1. Rows
// ---------------------------------------------------------------------------------------------

ILayer* TimelineWindow::LayerList::RowLayer(const IWindow* row)
{
    const AnyValue* value = row ? row->bindKey.Value() : nullptr;
    return value ? value->Get<ILayer>() : nullptr;
}

BindKey TimelineWindow::LayerList::RowKey(const ILayer* layer)
{
    BindKey key(kRowKey);
    key.SetValue(AnyValue::_RawPtr<ILayer>(const_cast<ILayer*>(layer)));
    return key;
}

uint64_t TimelineWindow::LayerList::KindOf(const void* typeId)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(typeId));
}

bool TimelineWindow::LayerList::IsLayerKind(uint64_t kind)
{
    using namespace Ostrel::Projects;
    return kind == KindOf(&_2DLayer::kTypeTag) || kind == KindOf(&_3DLayer::kTypeTag) ||
           kind == KindOf(&MovieLayer::kTypeTag) || kind == KindOf(&SoundLayer::kTypeTag) ||
           kind == KindOf(&CompositeLayer::kTypeTag);
}

bool TimelineWindow::LayerList::IsFootageKind(uint64_t kind)
{
    using namespace Ostrel::Projects;
    return kind == KindOf(&_2DFootage::kTypeTag) || kind == KindOf(&_3DFootage::kTypeTag) ||
           kind == KindOf(&MovieFootage::kTypeTag) || kind == KindOf(&SoundFootage::kTypeTag);
}


const TypeTag TimelineWindow::LayerListRow::kTypeTag = {&TreeFolder::kTypeTag};

TimelineWindow::LayerListRow::LayerListRow() : TreeFolder(0)
{
    // The label alone: nesting shows by the indent.
    SetExpander(WindowPtr());
    SetIcon(WindowPtr());
}

TimelineWindow::LayerListRow::LayerListRow(const LayerListRow& source, int) : TreeFolder(source, false) {}

TimelineWindow::LayerListRow::~LayerListRow() { Unbind(false); }

const TypeTag* TimelineWindow::LayerListRow::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::LayerListRow::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || TreeFolder::IsKindOf(tag);
}

WindowPtr TimelineWindow::LayerListRow::CloneSelf()
{
    return WindowPtr(Qel::New<LayerListRow, CountAllocator>(*this, 0));
}

// Child rows follow their layers' copies, so a deep copy is a shallow one here.
WindowPtr TimelineWindow::LayerListRow::CloneTree() { return CloneSelf(); }

void TimelineWindow::LayerListRow::SetLayer(const LayerPtr& layer)
{
    Unbind(false);
    if (!layer)
        return;
    layer_ = layer;
    bindKey = BindKey(LayerList::kRowKey);
    bindKey.SetValue(AnyValue::_IntPtr<ILayer>(layer.Get()));
    kind = LayerList::KindOf(layer->GetTypeId());
    layer->SetViewLink(this);
    Relabel();
    if (const CompositePtr composite = layer->GetOwner())
        project_ = composite->GetOwner();
    if (project_) {
        project_->OnLayerChanged.Connect(this, &LayerListRow::OnLayerChanged);
        project_->OnFootageChanged.Connect(this, &LayerListRow::OnFootageChanged);
    }
}

void TimelineWindow::LayerListRow::Unbind(bool detach)
{
    if (project_) {
        project_->OnLayerChanged.DisconnectObject(this);
        project_->OnFootageChanged.DisconnectObject(this);
        project_.Reset();
    }
    if (!layer_)
        return;
    if (layer_->GetViewLink() == this)
        layer_->SetViewLink(nullptr);
    layer_.Reset();
    ClearBindKey();
    kind = 0;
    if (detach)
        RemoveFromParent();
}

void TimelineWindow::LayerListRow::Relabel()
{
    if (layer_)
        SetLabel(layer_->GetDisplayName().AsConstString());
}

void TimelineWindow::LayerListRow::OnLayerChanged(Project&, const LayerPtr& layer, const void* sender)
{
    if (sender != this && layer.Get() == layer_.Get())
        Relabel();
}

void TimelineWindow::LayerListRow::OnFootageChanged(Project&, const FootagePtr& footage, const void* sender)
{
    if (sender == this || !layer_ || !footage)
        return;
    if (layer_->GetBindFootage().Get() == footage.Get())
        Relabel();
}

// ---------------------------------------------------------------------------------------------
// 2. Construction and binding
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::LayerList::kTypeTag = {&Tree::kTypeTag};

TimelineWindow::LayerList::LayerList(TimelineWindow* owner, const Qel::IntrusivePtr<Project>& project)
    : Tree(kTreeFlags), owner_(owner)
{
    SetLookFlags(GetLookFlags() & ~kBackground);
    SetProject(project);
}

TimelineWindow::LayerList::~LayerList()
{
    if (popup_)
        popup_->Close();
    popup_.Reset();
    SetProject(Qel::IntrusivePtr<Project>());
}

const TypeTag* TimelineWindow::LayerList::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::LayerList::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Tree::IsKindOf(tag); }

void TimelineWindow::LayerList::SetProject(const Qel::IntrusivePtr<Project>& project)
{
    ForgetMarkedRows();
    Clear();
    if (project_)
        project_->OnCurrentCompositeChanged.DisconnectObject(this);
    project_ = project;
    if (!project_)
        return;
    project_->OnCurrentCompositeChanged.Connect(this, &LayerList::OnCurrentCompositeChanged);
    SetComposite(project_->GetActiveComposite());
}

void TimelineWindow::LayerList::UnbindRows(IWindow* container)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        IWindow* child = container->ChildAt(i);
        if (TreeFolder* folder = WindowCast<TreeFolder>(child))
            UnbindRows(folder->GetContent());
        if (LayerListRow* row = WindowCast<LayerListRow>(child))
            row->Unbind(false);
    }
}

void TimelineWindow::LayerList::Clear()
{
    UnbindRows(GetContent());
    if (Zorbel::Windows::Controls::Div* content = GetContent())
        content->RemoveAllChildren(0);
    if (composite_) {
        composite_->OnLayerAdded.DisconnectObject(this);
        composite_->OnLayerRemoved.DisconnectObject(this);
        composite_->OnLayerMoved.DisconnectObject(this);
        composite_.Reset();
    }
}

void TimelineWindow::LayerList::SetComposite(const CompositePtr& composite)
{
    Clear();
    composite_ = composite;
    if (!composite_)
        return;
    composite_->OnLayerAdded.Connect(this, &LayerList::OnLayerAdded);
    composite_->OnLayerRemoved.Connect(this, &LayerList::OnLayerRemoved);
    composite_->OnLayerMoved.Connect(this, &LayerList::OnLayerMoved);
    CreateRowsParentsFirst(
        *composite_, [this](const ILayer* parent) { return FindRow(parent) != nullptr; },
        [this](const LayerPtr& layer) { return CreateRow(layer) != nullptr; });
    RestoreMarks();
}

namespace {

using Zorbel::Windows::Controls::TreeClipboardData;
namespace State = Zorbel::Windows::State;

// The marked rows below container that no marked row encloses (a marked row takes its subtree
// along), depth-first.
void CollectMarkedRows(IWindow* container, Qel::Array<TreeElement*>& out)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        TreeElement* e = WindowCast<TreeElement>(container->ChildAt(i));
        if (!e)
            continue;
        if (e->HasState(State::kOwnHighlighted) || e->HasState(State::kOwnGhosted))
            out.PushBack(e);
        else if (TreeFolder* folder = WindowCast<TreeFolder>(e))
            CollectMarkedRows(folder->GetContent(), out);
    }
}

// The clipboard's payload when it names list as its source.
TreeClipboardData* PayloadOf(const IWindow* list)
{
    const Qel::IntrusivePtr<Zorbel::IClipboardData> data = Zorbel::GetClipboardData();
    if (!data || !data->IsKindOf(&TreeClipboardData::kTypeTag))
        return nullptr;
    auto* payload = static_cast<TreeClipboardData*>(data.Get());
    return payload->GetSource() == list ? payload : nullptr;
}

} // namespace

void TimelineWindow::LayerList::NoteMarkedRows()
{
    ForgetMarkedRows();
    TreeClipboardData* payload = composite_ ? PayloadOf(this) : nullptr;
    if (!payload)
        return;
    Qel::Array<TreeElement*> marked;
    CollectMarkedRows(GetContent(), marked);
    for (TreeElement* e : marked)
        if (ILayer* layer = RowLayer(e))
            heldRows_.push_back({LayerPtr(layer), e->HasState(State::kOwnGhosted)});
    if (heldRows_.empty())
        return;
    heldComposite_ = composite_;
    heldPayload_ = payload;
    if (watchedPayload_ != payload) {
        watchedPayload_ = payload;
        payload->releaseEvent.Connect(
            Qel::PMemFnCallback<LayerList, bool, TreeClipboardData*>(this, &LayerList::OnHeldPayloadReleased));
    }
}

void TimelineWindow::LayerList::RestoreMarks()
{
    if (heldRows_.empty() || heldComposite_.Get() != composite_.Get() || PayloadOf(this) != heldPayload_)
        return;
    for (const HeldRow& held : heldRows_)
        if (LayerListRow* row = FindRow(held.layer.Get()))
            row->SetOwnStateBits(held.cut ? State::kOwnGhosted : State::kOwnHighlighted, true);
}

void TimelineWindow::LayerList::ForgetMarkedRows()
{
    heldRows_.clear();
    heldComposite_.Reset();
    heldPayload_ = nullptr;
}

bool TimelineWindow::LayerList::PasteHeldRows()
{
    // Rows of their own, bound and marked as they were, stand in for the rows that went.
    const Zorbel::Windows::Controls::TreePtr source = Qel::MakeCounted<Tree>(0u);
    if (!source || !source->GetContent())
        return false;
    for (const HeldRow& held : heldRows_) {
        const Qel::IntrusivePtr<LayerListRow, Qel::Threading::UnsafePolicy> row = Qel::MakeCounted<LayerListRow>();
        if (!row)
            return false;
        row->SetLayer(held.layer);
        if (!source->GetContent()->InsertChild(kAppend, WindowPtr(row.Get())))
            return false;
        row->SetOwnStateBits(held.cut ? State::kOwnGhosted : State::kOwnHighlighted, true);
    }
    const bool pasted = PasteFrom(source.Get());
    // The copies' sources stay behind: they let their layers go.
    UnbindRows(source->GetContent());
    source->GetContent()->RemoveAllChildren(0);
    return pasted;
}

bool TimelineWindow::LayerList::OnHeldPayloadReleased(TreeClipboardData* payload)
{
    if (payload == watchedPayload_)
        watchedPayload_ = nullptr;
    if (payload == heldPayload_)
        ForgetMarkedRows();
    return false;
}

void TimelineWindow::LayerList::CreateRowsParentsFirst(const IComposite& composite,
                                                      const std::function<bool(const ILayer*)>& hasRow,
                                                      const std::function<bool(const LayerPtr&)>& createRow)
{
    IComposite::Layers pending = composite.GetLayers().Snapshot();
    for (bool progress = true; progress && !pending.IsEmpty();) {
        progress = false;
        IComposite::Layers waiting;
        for (const LayerPtr& layer : pending) {
            ILayer* parent = layer->GetParent();
            if (parent && !hasRow(parent)) {
                waiting.PushBack(layer);
                continue;
            }
            if (!createRow(layer))
                return;
            progress = true;
        }
        pending = waiting;
    }
}

uint32_t TimelineWindow::LayerList::RowPlace(const IComposite& composite, const IWindow& container, const IWindow* row,
                                             const ILayer* layer)
{
    const IComposite::Layers layers = composite.GetLayers().Snapshot();
    const auto indexIn = [&](const ILayer* l) {
        for (uint32_t i = 0; i < layers.Count(); ++i)
            if (layers[i].Get() == l)
                return i;
        return kAppend;
    };
    const uint32_t own = indexIn(layer);
    if (own == kAppend)
        return kAppend;
    for (uint32_t i = 0; i < container.ChildCount(); ++i) {
        const IWindow* child = container.ChildAt(i);
        const ILayer* other = child == row ? nullptr : RowLayer(child);
        if (other && indexIn(other) > own)
            return i;
    }
    return kAppend;
}

TimelineWindow::LayerListRow* TimelineWindow::LayerList::FindRow(const ILayer* layer)
{
    if (!layer)
        return nullptr;
    LayerListRow* row = WindowCast<LayerListRow>(layer->GetViewLink());
    if (row && row->GetLayer() == layer && row->GetTree() == this)
        return row;
    return WindowCast<LayerListRow>(FindElementByKey(RowKey(layer)));
}

TimelineWindow::LayerListRow* TimelineWindow::LayerList::CreateRow(const LayerPtr& layer)
{
    const Qel::IntrusivePtr<LayerListRow, Qel::Threading::UnsafePolicy> row = Qel::MakeCounted<LayerListRow>();
    if (!row)
        return nullptr;
    row->SetLayer(layer);
    if (!PlaceRow(row.Get(), layer.Get())) {
        row->Unbind(false);
        return nullptr;
    }
    return row.Get();
}

bool TimelineWindow::LayerList::PlaceRow(LayerListRow* row, ILayer* layer)
{
    IWindow* container = GetContent();
    if (ILayer* parent = layer->GetParent()) {
        LayerListRow* parentRow = FindRow(parent);
        container = parentRow ? parentRow->GetContent() : nullptr;
    }
    if (!container || !composite_)
        return false;
    return container->InsertChild(RowPlace(*composite_, *container, row, layer), WindowPtr(row));
}

void TimelineWindow::LayerList::SelectRowForLayer(ILayer* layer)
{
    TreeElement* row = FindElementByKey(RowKey(layer));
    if (!row)
        return;
    SetCurrent(row, true);
    SelectOnly(GetContent(), row, true);
}

// ---------------------------------------------------------------------------------------------
// 3. Following the composite
// ---------------------------------------------------------------------------------------------

void TimelineWindow::LayerList::OnCurrentCompositeChanged(Project&, const CompositePtr& composite, const void*)
{
    SetComposite(composite);
}

void TimelineWindow::LayerList::OnLayerAdded(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (!layer)
        return;
    if (sender == this) {
        // The tree inserted the row already and the copy was made with it as its view link.
        if (LayerListRow* row = WindowCast<LayerListRow>(layer->GetViewLink()); row && row->GetTree() == this) {
            row->SetLayer(layer);
            return;
        }
    }
    CreateRow(layer);
}

void TimelineWindow::LayerList::OnLayerRemoved(IComposite&, const LayerPtr& layer, const void*)
{
    if (!layer)
        return;
    if (LayerListRow* row = WindowCast<LayerListRow>(layer->GetViewLink()); row && row->GetLayer() == layer.Get()) {
        const WindowPtr hold(row);
        row->Unbind(true);
    }
}

void TimelineWindow::LayerList::OnLayerMoved(IComposite&, const LayerPtr& layer, const void* sender)
{
    LayerListRow* row = layer ? FindRow(layer.Get()) : nullptr;
    if (!row)
        return;
    const WindowPtr hold(row);
    if (sender == this) {
        // The tree placed the row already.
        row->bindKey.key = kRowKey;
        return;
    }
    row->bindKey.key = kRowKey | kListMoveMark;
    row->RemoveFromParent();
    if (!PlaceRow(row, layer.Get())) {
        // The parent layer has no row here: the layer cannot be shown.
        row->bindKey.key = kRowKey;
        row->Unbind(false);
        return;
    }
    row->bindKey.key = kRowKey;
}

// ---------------------------------------------------------------------------------------------
// 4. Tree slots
// ---------------------------------------------------------------------------------------------

bool TimelineWindow::LayerList::AcceptsDrop(IWindow* source)
{
    // Rows of other lists (the frame list's, the explorer's) carry no layer that this list could
    // place.
    return source == this && Tree::AcceptsDrop(source);
}

void TimelineWindow::LayerList::RunGrouped(Operation operation)
{
    if (!project_)
        return;
    const WindowPtr hold(this);
    const Qel::IntrusivePtr<Project> project = project_;
    project->GetCommandHistory().BeginGroup();
    switch (operation) {
    case Operation::kErase:
        Tree::Erase();
        break;
    case Operation::kCopy:
        Tree::Copy();
        break;
    case Operation::kCut:
        Tree::Cut();
        break;
    }
    project->GetCommandHistory().EndGroup();
}

void TimelineWindow::LayerList::Erase() { RunGrouped(Operation::kErase); }
void TimelineWindow::LayerList::Copy()
{
    RunGrouped(Operation::kCopy);
    NoteMarkedRows();
}

void TimelineWindow::LayerList::Cut()
{
    RunGrouped(Operation::kCut);
    NoteMarkedRows();
}

bool TimelineWindow::LayerList::Paste()
{
    if (!project_)
        return false;
    // Only this list's own rows stand for layers; rows copied from another list would come in
    // as rows that show nothing.
    const Qel::IntrusivePtr<Zorbel::IClipboardData> data = Zorbel::GetClipboardData();
    if (data && data->IsKindOf(&Zorbel::Windows::Controls::TreeClipboardData::kTypeTag) &&
        static_cast<Zorbel::Windows::Controls::TreeClipboardData*>(data.Get())->GetSource() != this)
        return false;
    const WindowPtr hold(this);
    const Qel::IntrusivePtr<Project> project = project_;
    // Rows cut or copied while another composite was shown went with that composite's rows.
    const bool held = heldPayload_ && data.Get() == heldPayload_ && heldComposite_.Get() != composite_.Get();
    project->GetCommandHistory().BeginGroup();
    const bool pasted = held ? PasteHeldRows() : Tree::Paste();
    project->GetCommandHistory().EndGroup();
    DropOrphans();
    return pasted;
}

void TimelineWindow::LayerList::DropOrphans()
{
    while (!orphans_.IsEmpty()) {
        const Zorbel::Windows::Controls::TreeElementPtr row = orphans_[orphans_.Count() - 1];
        orphans_.Erase(orphans_.Count() - 1);
        if (LayerListRow* bound = WindowCast<LayerListRow>(row.Get()))
            bound->Unbind(false);
        // No longer a layer's row: its going erases nothing.
        row->ClearBindKey();
        row->kind = 0;
        row->RemoveFromParent();
    }
}

void TimelineWindow::LayerList::OnElementAdded(TreeElement* element)
{
    if (!element || !composite_)
        return;
    const uint32_t key = element->bindKey.key;
    if ((key & ~(kCopyMark | kMoveMark)) != kRowKey || !(key & (kCopyMark | kMoveMark)))
        return;
    ILayer* source = RowLayer(element);
    if (!source)
        return;
    const LayerPtr holdSource(source);
    const CompositePtr sourceComposite = source->GetOwner();
    const CompositePtr composite = composite_;
    // A layer gone from its composite since it was cut or copied (an undo took it back) has
    // nothing left to paste.
    constexpr uint32_t kNotInArray = Ostrel::Projects::Detail::Array<ILayer, IComposite>::kEnd;
    if (!sourceComposite || sourceComposite->GetLayers().IndexOf(source) == kNotInArray) {
        orphans_.PushBack(Zorbel::Windows::Controls::TreeElementPtr(element));
        return;
    }
    ILayer* parent = nullptr;
    if (TreeFolder* folder = element->GetParentFolder(); folder && folder->bindKey.key == kRowKey)
        parent = RowLayer(folder);
    ILayer* reference = nullptr;
    if (IWindow* container = element->GetParent()) {
        const int32_t index = container->IndexOfChild(element);
        const uint32_t count = container->ChildCount();
        for (uint32_t i = index < 0 ? count : uint32_t(index) + 1; i < count && !reference; ++i)
            reference = RowLayer(container->ChildAt(i));
    }
    const bool moved = (key & kMoveMark) != 0;
    if (moved && sourceComposite.Get() == composite.Get()) {
        composite->MoveLayer(source, parent, reference, this);
        return;
    }
    if (!composite->DuplicateLayer(source, element, parent, reference, this)) {
        orphans_.PushBack(Zorbel::Windows::Controls::TreeElementPtr(element));
        return;
    }
    // A cut from another composite moves the layers: the copies are in, the sources go.
    if (moved)
        sourceComposite->EraseLayerTree(source, this);
}

void TimelineWindow::LayerList::OnElementRemoved(TreeElement* element)
{
    if (!element || element->bindKey.key != kRowKey)
        return;
    ILayer* layer = RowLayer(element);
    if (!layer)
        return;
    const LayerPtr hold(layer);
    if (const CompositePtr owner = layer->GetOwner())
        owner->EraseLayerTree(layer, this);
}

void TimelineWindow::LayerList::OnElementCopying(TreeElement* copy)
{
    if (copy)
        copy->bindKey.key |= kCopyMark;
}

void TimelineWindow::LayerList::OnElementMoving(TreeElement* element)
{
    if (element)
        element->bindKey.key |= kMoveMark;
}

void TimelineWindow::LayerList::OnElementCopied(TreeElement* copy)
{
    if (copy)
        copy->bindKey.key &= ~kCopyMark;
}

void TimelineWindow::LayerList::OnElementMoved(TreeElement* element)
{
    if (element)
        element->bindKey.key &= ~kMoveMark;
}

void TimelineWindow::LayerList::OnElementSelected(TreeElement* element)
{
    if (FrameList* frames = GetFrameList())
        if (ILayer* layer = RowLayer(element))
            frames->SelectLayerRow(layer, true);
}

void TimelineWindow::LayerList::OnElementDeselected(TreeElement* element)
{
    if (!element || element->bindKey.key != kRowKey)
        return;
    if (FrameList* frames = GetFrameList())
        if (ILayer* layer = RowLayer(element))
            frames->SelectLayerRow(layer, false);
}

void TimelineWindow::LayerList::OnFolderToggled(TreeFolder* folder)
{
    if (FrameList* frames = GetFrameList())
        if (ILayer* layer = RowLayer(folder))
            frames->SetLayerRowExpanded(layer, folder->IsExpanded());
}

void TimelineWindow::LayerList::OnElementPressed(TreeElement* element, uint32_t button)
{
    if (button == 0)
        MakeLayerCurrent(element);
    else if (button == 1 && element && element->bindKey.key == kRowKey)
        ShowRowPopup(element);
}

void TimelineWindow::LayerList::MakeLayerCurrent(TreeElement* row)
{
    if (!row || row->bindKey.key != kRowKey || !project_)
        return;
    ILayer* layer = RowLayer(row);
    const CompositePtr composite = project_->GetActiveComposite();
    if (layer && composite)
        composite->SetCurrentLayer(LayerPtr(layer));
}

bool TimelineWindow::LayerList::AcceptsKind(uint64_t folderKind, uint64_t kind)
{
    using Ostrel::Projects::kProjectProfileSimple;
    const uint32_t profile = project_ ? project_->GetProperty().projectProfile : kProjectProfileSimple;
    if (profile == kProjectProfileSimple)
        return folderKind == 0 && IsLayerKind(kind);
    if (folderKind != 0 && !IsLayerKind(folderKind))
        return false;
    return IsLayerKind(kind) || IsFootageKind(kind);
}

// ---------------------------------------------------------------------------------------------
// 5. Hover, alignment and scrolling with the frame list
// ---------------------------------------------------------------------------------------------

TimelineWindow::FrameList* TimelineWindow::LayerList::GetFrameList() const
{
    return owner_ ? owner_->GetFrameList() : nullptr;
}

uint32_t TimelineWindow::LayerList::GetHoveredRowIndex()
{
    const Qel::Array<TreeElement*>& rows = GetRows();
    for (uint32_t i = 0; i < rows.Count(); ++i)
        if (rows[i]->IsRowHovered())
            return i;
    return kNoRow;
}

void TimelineWindow::LayerList::OnPostUpdate()
{
    const WindowPtr hold(this);
    Tree::OnPostUpdate();
    FrameList* frames = GetFrameList();
    if (!frames)
        return;
    const uint32_t index = GetHoveredRowIndex();
    if (index != kNoRow)
        frames->SetHoverCell(FrameList::kNone, index);
}

void TimelineWindow::LayerList::OnLayout()
{
    Tree::OnLayout();
    FrameList* frames = GetFrameList();
    if (!frames || !frames->GetRoot() || frames->GetRoot() != GetRoot())
        return;
    // Rows of both lists share their vertical extent: this list covers the frame list's
    // viewport, widened by its own insets.
    IWindow* target = frames->GetViewport() ? static_cast<IWindow*>(frames->GetViewport()) : frames;
    const float top = GetPadding(3), bottom = GetPadding(2);
    const Zorbel::Windows::LayoutSpec y{Unit::kAt, target->GetPosition(1) - bottom};
    const Zorbel::Windows::LayoutSpec h{Unit::kAbsolute, target->GetSize(1) + top + bottom};
    const Zorbel::Windows::LayoutSpec oldY = GetPositionSpec(1), oldH = GetSizeSpec(1);
    if (oldY.unit != y.unit || oldY.value != y.value)
        SetPositionSpec(1, y);
    if (oldH.unit != h.unit || oldH.value != h.value)
        SetSizeSpec(1, h);
}

void TimelineWindow::LayerList::OnScrolledVertically(float offset)
{
    if (owner_)
        owner_->PassVerticalOffset(this, offset);
}

} // namespace Ostrel::Windows
