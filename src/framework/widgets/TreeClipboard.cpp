// The tree view's clipboard and drag and drop: marking rows on copy and cut, the payload that
// names the source view, the kind and target rules that decide where rows may go, and the
// transfer that moves or clones the marked rows into a target folder or the top level.
#include "framework/widgets/Tree.h"
#include "framework/widgets/TreeClipboardData.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

// The effective bits of a row (it or an ancestor up to the Tree carries the own bit); worked
// out here so that the rules hold whether or not the state was derived yet.
bool HasOwnBitUp(const IWindow* element, uint32_t bit)
{
    for (const IWindow* w = element; w && !w->IsKindOf(&Tree::kTypeTag); w = w->GetParent())
        if (w->HasState(bit))
            return true;
    return false;
}

bool IsEffectivelySelected(const IWindow* e) { return HasOwnBitUp(e, State::kOwnSelected); }
bool IsEffectivelyCut(const IWindow* e) { return HasOwnBitUp(e, State::kOwnGhosted); }
bool IsEffectivelyCopied(const IWindow* e) { return HasOwnBitUp(e, State::kOwnHighlighted); }

bool IsMarked(const TreeElement* e) { return e->HasState(State::kOwnHighlighted) || e->HasState(State::kOwnGhosted); }

// In a drag the set is the selection and the current element of the element's own Tree.
bool IsDragged(TreeElement* e)
{
    if (e->IsSelected())
        return true;
    Tree* tree = e->GetTree();
    return tree && tree->GetCurrent() == e;
}

bool IsMember(TreeElement* e, bool dragMode) { return dragMode ? IsDragged(e) : IsMarked(e); }

// Sets one mark from the row's membership and clears the other, below a container.
void Mark(Tree* tree, IWindow* container, uint32_t setBit, uint32_t clearBit)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        TreeElement* e = WindowCast<TreeElement>(container->ChildAt(i));
        if (!e)
            continue;
        const bool member = IsEffectivelySelected(e) || tree->GetCurrent() == e;
        e->SetOwnStateBits(setBit, member);
        e->SetOwnStateBits(clearBit, false);
        if (TreeFolder* folder = WindowCast<TreeFolder>(e))
            Mark(tree, folder->GetContent(), setBit, clearBit);
    }
}

} // namespace

// --- The payload -----------------------------------------------------------------------------------

TreeClipboardData::TreeClipboardData(IWindow* source) : source_(source) {}

TreeClipboardData::~TreeClipboardData()
{
    releaseEvent.Fire(this);
    releaseEvent.RemoveAll();
    source_.Reset();
}

// --- Marks -----------------------------------------------------------------------------------------

void Tree::MarkCopied(IWindow* container) { Mark(this, container, State::kOwnHighlighted, State::kOwnGhosted); }
void Tree::MarkCut(IWindow* container) { Mark(this, container, State::kOwnGhosted, State::kOwnHighlighted); }

void Tree::ClearMarks(IWindow* container)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        TreeElement* e = WindowCast<TreeElement>(container->ChildAt(i));
        if (!e)
            continue;
        e->SetOwnStateBits(State::kOwnHighlighted | State::kOwnGhosted, false);
        if (TreeFolder* folder = WindowCast<TreeFolder>(e))
            ClearMarks(folder->GetContent());
    }
}

bool Tree::OnClipboardReleased(TreeClipboardData*)
{
    ClearMarks(content_.Get());
    return false;
}

// --- Copy and cut ----------------------------------------------------------------------------------

namespace {

void Store(Tree* tree, bool cut)
{
    const TreeClipboardDataPtr payload = Qel::MakeCounted<TreeClipboardData>(tree);
    if (!payload)
        return;
    // The old payload's release clears the marks of the view it came from, this one included.
    ClearClipboardData();
    if (cut)
        tree->MarkCut(tree->GetContent());
    else
        tree->MarkCopied(tree->GetContent());
    // The listener keeps the Tree alive as long as the payload.
    payload->releaseEvent.Connect(Qel::PMemFnCallback<Tree, bool, TreeClipboardData*>(tree, &Tree::OnClipboardReleased));
    SetClipboardData(payload.Get());
}

} // namespace

void Tree::Copy() { Store(this, false); }
void Tree::Cut() { Store(this, true); }

// --- Kinds and targets -----------------------------------------------------------------------------

int32_t Tree::GetCommonKind(uint64_t& kind, IWindow* container, bool dragMode)
{
    kind = 0;
    bool contributed = false;
    if (!container)
        return 0;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        TreeElement* e = WindowCast<TreeElement>(container->ChildAt(i));
        if (!e)
            continue;
        uint64_t found = 0;
        if (IsMember(e, dragMode)) {
            found = e->kind;
        } else if (TreeFolder* folder = WindowCast<TreeFolder>(e)) {
            const int32_t inner = GetCommonKind(found, folder->GetContent(), dragMode);
            if (inner < 0)
                return -1;
            if (inner == 0)
                continue;
        } else {
            continue;
        }
        if (!contributed) {
            kind = found;
            contributed = true;
        } else if (found != kind) {
            return -1;
        }
    }
    return contributed ? 1 : 0;
}

bool Tree::QueryAcceptsKind(uint64_t folderKind, uint64_t kind)
{
    bool answer = false;
    if (acceptsKindEvent.Fire(*this, folderKind, kind, &answer))
        return answer;
    return AcceptsKind(folderKind, kind);
}

bool Tree::QueryAcceptsElement(TreeFolder* target, TreeElement* element)
{
    bool answer = false;
    if (acceptsElementEvent.Fire(*this, target, element, &answer))
        return answer;
    return AcceptsElement(target, element);
}

bool Tree::FindDropTarget(TreeFolder*& target, uint64_t kind, bool dragMode)
{
    target = nullptr;
    if (dragMode)
        UpdateHoveredElement();
    TreeElement* reference = dragMode ? hovered_ : current_;
    if (!reference)
        return QueryAcceptsKind(0, kind);
    TreeFolder* collapsed = nullptr;
    TreeFolder* folder = WindowCast<TreeFolder>(reference);
    if (folder && QueryAcceptsKind(folder->kind, kind)) {
        if (dragMode || folder->IsExpanded()) {
            target = folder;
            return true;
        }
        collapsed = folder;
    }
    if (TreeFolder* parent = reference->GetParentFolder()) {
        if (QueryAcceptsKind(parent->kind, kind)) {
            target = parent;
            return true;
        }
    } else if (QueryAcceptsKind(0, kind)) {
        return true;
    }
    if (!dragMode && collapsed) {
        target = collapsed;
        return true;
    }
    return false;
}

namespace {

bool AskEveryMember(Tree* tree, IWindow* container, TreeFolder* target, bool dragMode)
{
    if (!container)
        return true;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        TreeElement* e = WindowCast<TreeElement>(container->ChildAt(i));
        if (!e)
            continue;
        if (IsMember(e, dragMode)) {
            if (!tree->QueryAcceptsElement(target, e))
                return false;
        } else if (TreeFolder* folder = WindowCast<TreeFolder>(e)) {
            if (!AskEveryMember(tree, folder->GetContent(), target, dragMode))
                return false;
        }
    }
    return true;
}

} // namespace

bool Tree::CanPasteFrom(IWindow* container, TreeFolder* target) { return AskEveryMember(this, container, target, false); }
bool Tree::CanDropFrom(IWindow* container, TreeFolder* target) { return AskEveryMember(this, container, target, true); }

// --- Paste -----------------------------------------------------------------------------------------

bool Tree::Paste()
{
    const Qel::IntrusivePtr<IClipboardData> data = GetClipboardData();
    if (!data || !data->IsKindOf(&TreeClipboardData::kTypeTag))
        return false;
    const TreeClipboardDataPtr payload(static_cast<TreeClipboardData*>(data.Get()));
    return PasteFrom(WindowCast<Tree>(payload->GetSource()));
}

bool Tree::PasteFrom(Tree* sourceTree)
{
    const TreePtr source(sourceTree);
    if (!source || !source->GetContent())
        return false;
    const WindowPtr hold(this);
    uint64_t kind = 0;
    if (GetCommonKind(kind, source->GetContent(), false) != 1)
        return false;
    TreeFolder* target = nullptr;
    if (!FindDropTarget(target, kind, false))
        return false;
    if (source.Get() == this) {
        // A cut row cannot be pasted onto itself or into its own subtree, and no folder takes
        // rows into a subtree that is itself being moved or copied.
        if (current_ && current_->GetTree() == this && IsEffectivelyCut(current_))
            return false;
        if (target && (IsEffectivelyCopied(target) || IsEffectivelyCut(target)))
            return false;
    }
    if (!CanPasteFrom(source->GetContent(), target))
        return false;
    TransferFrom(source.Get(), false);
    ClearClipboardData();
    return true;
}

// --- Drag and drop ---------------------------------------------------------------------------------

bool Tree::CanDrag() { return (flags_ & kDragOut) && (flags_ & (kCutKey | kCopyKey)) && current_; }

bool Tree::AcceptsDropFrom(Tree* source, uint64_t& kind, TreeFolder*& target)
{
    if (GetCommonKind(kind, source->GetContent(), true) != 1)
        return false;
    if (!FindDropTarget(target, kind, true))
        return false;
    if (source == this) {
        // Nothing is dropped onto or into a dragged row.
        if (hovered_ && hovered_->GetTree() == this && (IsEffectivelySelected(hovered_) || hovered_->IsInsideCurrent()))
            return false;
        if (target && (IsEffectivelySelected(target) || target->IsInsideCurrent()))
            return false;
    }
    return CanDropFrom(source->GetContent(), target);
}

bool Tree::AcceptsDrop(IWindow* sourceWindow)
{
    Tree* source = WindowCast<Tree>(sourceWindow);
    if (!(flags_ & kAcceptsDrops) || !source || !(source->GetFlags() & (kCutKey | kCopyKey)) || !source->GetContent())
        return false;
    const WindowPtr hold(this);
    const TreePtr holdSource(source);
    uint64_t kind = 0;
    TreeFolder* target = nullptr;
    return AcceptsDropFrom(source, kind, target);
}

bool Tree::OnDrop(IWindow* sourceWindow, uint32_t mode)
{
    Tree* source = WindowCast<Tree>(sourceWindow);
    if (!source || !source->GetContent())
        return false;
    const WindowPtr hold(this);
    const TreePtr holdSource(source);
    if (mode == 0)
        mode = source == this ? 1 : 2;
    if (mode == 1 && (source->GetFlags() & kCutKey))
        source->MarkCut(source->GetContent());
    else if (mode == 2 && (source->GetFlags() & kCopyKey))
        source->MarkCopied(source->GetContent());
    else
        return false;
    uint64_t kind = 0;
    TreeFolder* target = nullptr;
    if (!AcceptsDropFrom(source, kind, target))
        return false;
    TransferFrom(source, true);
    return true;
}

// --- Transfer --------------------------------------------------------------------------------------

void Tree::TransferFrom(Tree* source, bool dragMode)
{
    if (!source || !source->GetContent())
        return;
    uint64_t kind = 0;
    TreeFolder* target = nullptr;
    if (GetCommonKind(kind, source->GetContent(), dragMode) != 1 || !FindDropTarget(target, kind, dragMode))
        return;
    TransferElements(dragMode ? hovered_ : current_, target, source->GetContent(), false);
}

void Tree::TransferElements(TreeElement* anchor, TreeFolder* target, IWindow* container, bool firstDone)
{
    if (!container)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdContainer(container);
    const TreeElementPtr holdAnchor(anchor);
    const TreeFolderPtr holdTarget(target);
    ChildArray::Iterator it, end;
    for (container->BeginChildren(it), container->EndChildren(end);
         it.IsAttached() && it != end && it.Index() < container->ChildCount(); ++it) {
        const TreeElementPtr e(WindowCast<TreeElement>(container->ChildAt(it.Index())));
        if (!e)
            continue;
        const bool copied = e->HasState(State::kOwnHighlighted);
        const bool cut = e->HasState(State::kOwnGhosted);
        if (!copied && !cut) {
            if (TreeFolder* folder = WindowCast<TreeFolder>(e.Get()))
                TransferElements(anchor, target, folder->GetContent(), firstDone);
            continue;
        }
        TreeElementPtr moving;
        if (!copied) {
            RaiseElementMoving(e.Get());
            e->RemoveFromParent();
            moving = e;
        } else {
            const WindowPtr copy = (flags_ & kShallowCopies) ? e->CloneSelf() : e->CloneTree();
            moving = TreeElementPtr(WindowCast<TreeElement>(copy.Get()));
            if (!moving)
                continue;
            RaiseElementCopying(moving.Get());
        }
        IWindow* destination = target ? target->GetClientWindow() : content_.Get();
        bool inserted = false;
        if (destination) {
            const int32_t index = anchor && anchor != target ? destination->IndexOfChild(anchor) : -1;
            inserted = destination->InsertChild(index < 0 ? kAppend : static_cast<uint32_t>(index),
                                                WindowPtr(moving.Get()));
        }
        if (copied)
            RaiseElementCopied(moving.Get());
        else
            RaiseElementMoved(moving.Get());
        if (!inserted)
            continue;
        if (!moving->IsSelected()) {
            // Selected through this Tree even before the element is bound to it (a Tree that
            // is not shown yet), so that the program always hears of the selection.
            moving->SetOwnStateBits(State::kOwnSelected, true);
            RaiseSelected(moving.Get());
        }
        if (TreeFolder* folder = WindowCast<TreeFolder>(moving.Get()))
            SetSubtreeSelected(folder->GetContent(), true, false);
        if (!firstDone) {
            firstDone = true;
            SetCurrent(moving.Get(), false);
        }
    }
}

} // namespace Zorbel::Windows::Controls
