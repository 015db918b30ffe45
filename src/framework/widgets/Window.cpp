// The window base: construction, the tree, state derivation, focus and activation, the default
// virtual operations and the bind-key lookup. Layout is in Layout.cpp, drawing and colour in
// WindowDrawing.cpp, the root's frame in RootWindow.cpp.
#include "framework/widgets/Window.h"

#include "framework/widgets/RootWindow.h"
#include "framework/widgets/WindowWalk.h"

#include <bit>

namespace Zorbel::Windows {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr float kUnset = std::bit_cast<float>(0x7F000000u);

bool IsTransparentGroup(const IWindow* w) { return w->HasStyle(Style::kTransparentGroup); }

// Destroying a window releases its children inside its destructor, and theirs inside theirs: a
// deep tree would recurse once per level. Below this many destructors in progress nothing
// changes; deeper down the children are handed to the outermost destructor, which releases them
// one after another.
constexpr uint32_t kNestedDestructors = 32;
uint32_t g_destructorsRunning = 0;
Qel::Array<WindowPtr> g_deferredReleases;

} // namespace

const TypeTag IWindow::kTypeTag = {nullptr};

void WindowEvents::ClearAll()
{
    draw.RemoveAll();
    geometry.RemoveAll();
    layoutDone.RemoveAll();
    layout.RemoveAll();
    postUpdate.RemoveAll();
    update.RemoveAll();
    filesDropped.RemoveAll();
    drop.RemoveAll();
    dropAlt.RemoveAll();
    acceptsFiles.RemoveAll();
    acceptsDrop.RemoveAll();
    canDrag.RemoveAll();
    focusNavigated.RemoveAll();
    activeChildChanged.RemoveAll();
    shortcut.RemoveAll();
    textInput.RemoveAll();
    keyRepeat.RemoveAll();
    keyReleased.RemoveAll();
    keyInput.RemoveAll();
    keyPressed.RemoveAll();
    keyHeld.RemoveAll();
    reservedB.RemoveAll();
    reservedA.RemoveAll();
    buttonRepeat.RemoveAll();
    doubleClick.RemoveAll();
    buttonReleased.RemoveAll();
    activate.RemoveAll();
    buttonPressed.RemoveAll();
    buttonHeld.RemoveAll();
    childRemoved.RemoveAll();
    childAdded.RemoveAll();
    detached.RemoveAll();
    subtreeAttached.RemoveAll();
    attached.RemoveAll();
}

// --- Construction and destruction ---------------------------------------------------------------

IWindow::IWindow()
{
    computedSize_[0] = computedSize_[1] = kUnset;
    computedPosition_[0] = computedPosition_[1] = kUnset;
}

IWindow::IWindow(const IWindow& source, int) : IWindow()
{
    for (int a = 0; a < 2; ++a) {
        sizeUnit_[a] = source.sizeUnit_[a];
        positionUnit_[a] = source.positionUnit_[a];
        sizeValue_[a] = source.sizeValue_[a];
        positionValue_[a] = source.positionValue_[a];
    }
    colour_ = source.colour_;
    bindKey = source.bindKey;
    shortcutKey = source.shortcutKey;
    activeChildKey = source.activeChildKey;
    focusKey = source.focusKey;
    style_ = (source.style_ & 0xFFFF0000u) | (Style::kInitial & 0xFFFFu);
    constexpr uint32_t kCopied = State::kReceivesPointer | State::kPopupLayer | State::kMenuLayer;
    state_ = (State::kInitial & ~kCopied) | (source.state_ & kCopied);
}

IWindow::~IWindow()
{
    for (uint32_t i = children_.Count(); i-- > 0;) {
        IWindow* child = children_[i].Get();
        if (!child->HasState(State::kLinked))
            continue;
        child->SetStateBits(State::kLinked, false);
        child->LinkOwner(nullptr);
        child->DetachFromRoot();
        child->parent_ = nullptr;
    }
    // Nothing may keep a pointer to a window that is gone: the windows it owns forget it
    // silently, and a root whose drag it was the source of ends that drag. An owner outside
    // every tree never passes through DetachFromRoot, which forgets windows leaving a tree.
    while (firstOwned_)
        firstOwned_->LinkOwner(nullptr);
    LinkOwner(nullptr);
    RootWindow::ForgetInLiveRoots(this);
    bindKey.object.Reset();
    const bool outermost = g_destructorsRunning == 0;
    ++g_destructorsRunning;
    if (g_destructorsRunning > kNestedDestructors) {
        for (uint32_t i = 0; i < children_.Count(); ++i)
            if (!g_deferredReleases.PushBack(children_[i]))
                break; // out of memory: the rest go the recursive way
    }
    children_.RemoveAll();
    if (outermost) {
        for (uint32_t i = 0; i < g_deferredReleases.Count(); ++i) {
            // Taken out first: releasing it may append to the list and move its storage.
            WindowPtr next = static_cast<WindowPtr&&>(g_deferredReleases[i]);
            next.Reset();
        }
        g_deferredReleases.Clear();
    }
    --g_destructorsRunning;
    events.ClearAll();
    DestroyFlowCache(flowCache_);
}

// --- Type identity --------------------------------------------------------------------------------

const TypeTag* IWindow::GetTypeId() const { return &kTypeTag; }
bool IWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag; }

// --- Tree -----------------------------------------------------------------------------------------

RootWindow* IWindow::FindRoot()
{
    IWindow* top = this;
    while (top->parent_)
        top = top->parent_;
    return top->IsKindOf(&RootWindow::kTypeTag) ? static_cast<RootWindow*>(top) : nullptr;
}

void IWindow::SetRootRecursive(RootWindow* root)
{
    // The order in which menus opened decides which one is drawn on top.
    static uint32_t openings = 0;
    WalkSubtree(this, [root](IWindow* w) {
        if (w->HasState(State::kMenuLayer) && !w->root_)
            w->menuOpening_ = ++openings;
        w->root_ = root;
        return WalkStep::kChildren;
    });
}

void IWindow::RequestRelayout()
{
    if (root_)
        root_->RequestRelayout();
}

bool IWindow::InsertChild(uint32_t index, const WindowPtr& child)
{
    // A linked child sits in another child array already; storing it twice would give it two
    // parents and let one removal strand it in the other.
    if (!child || child->HasState(State::kLinked))
        return false;
    const WindowPtr* stored = index == kAppend ? children_.PushBack(child) : children_.Insert(index, child);
    if (!stored)
        return false;
    BumpLayoutGeneration();
    child->parent_ = this;
    child->SetStateBits(State::kLinked, true);
    child->AttachToRoot();
    return true;
}

bool IWindow::AddChild(uint32_t index, const WindowPtr& child)
{
    IWindow* client = GetClientWindow();
    return client ? client->InsertChild(index, child) : false;
}

namespace {

// Fires one attach list on w (its virtual when no listener took it), then on every child, depth
// first; each window is held while its handlers may drop it.
void NotifyDown(IWindow* top, Qel::CallbackList<bool(IWindow*)> WindowEvents::*list, void (IWindow::*fallback)())
{
    WalkWindows(top, [&](IWindow* w) {
        if (!(w->events.*list).Fire(w))
            (w->*fallback)();
        return WalkStep::kChildren;
    });
}

} // namespace

void IWindow::AttachToRoot()
{
    RootWindow* root = FindRoot();
    if (!root)
        return;
    SetRootRecursive(root);
    IWindow* unit = parent_;
    while (unit && unit->parent_ && IsTransparentGroup(unit))
        unit = unit->parent_;
    if (unit == root) {
        if (IsTransparentGroup(this))
            DeactivateAll();
        else
            state_ &= ~State::kOwnActive;
    }
    if (parent_)
        UpdateState();
    else
        UpdateOwnState();
    PropagateState();
    root->RequestRelayout();
    const WindowPtr hold(this);
    NotifyDown(this, &WindowEvents::attached, &IWindow::OnAttached);
    NotifyDown(this, &WindowEvents::subtreeAttached, &IWindow::OnSubtreeAttached);
}

void IWindow::DetachFromRoot()
{
    // Children before their parent, the last child first, as
    //   Detach(w) { for i from the last child down: if i is still a child's index, Detach(it); w's own step }
    // with the levels on the heap (a tree may be deep). Windows below this one are held while
    // their handlers run.
    const auto detachOne = [](IWindow* w) {
        RootWindow* root = w->root_;
        if (!root)
            return;
        if (!w->events.detached.Fire(w))
            w->OnDetached();
        root = w->root_;
        if (root) {
            root->ForgetWindow(w);
            if (root != w)
                root->releaseList_.PushBack(WindowPtr(w));
        }
        w->style_ = (w->style_ & 0xFFFF0000u) | 0x8080u;
        w->state_ |= 0x3FCu | State::kGeometryChanged;
        w->state_ &= ~(State::kClosing | State::kPendingFocus | State::kOwnClosing);
        w->state_ |= State::kOwnActive | State::kActive;
        w->state_ &= ~(State::kHovered | State::kHoverPath | State::kGhosted | State::kOwnSelected |
                       State::kOwnHighlighted | State::kOwnGhosted);
        w->root_ = nullptr;
    };
    if (children_.Count() == 0) {
        detachOne(this);
        return;
    }
    struct Level {
        IWindow* window;
        WindowPtr hold; // null for this window itself
        uint32_t next;  // children at indices below this one are still to come
    };
    std::vector<Level> levels;
    levels.push_back({this, WindowPtr(), children_.Count()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next > 0) {
            const uint32_t i = --level.next;
            if (i < level.window->children_.Count()) {
                IWindow* child = level.window->children_[i].Get();
                levels.push_back({child, WindowPtr(child), child->children_.Count()});
            }
            continue;
        }
        const Level done = static_cast<Level&&>(level);
        levels.pop_back();
        detachOne(done.window);
    }
}

void IWindow::UnlinkChild(IWindow* child)
{
    child->SetStateBits(State::kLinked, false);
    if (IWindow* owner = child->owner_) {
        const WindowPtr holdOwner(owner);
        if (!owner->events.childRemoved.Fire(owner, child))
            owner->OnChildRemoved(child);
    }
    child->LinkOwner(nullptr);
    child->DetachFromRoot();
    child->parent_ = nullptr;
}

WindowPtr IWindow::RemoveChildAt(uint32_t index)
{
    if (index >= children_.Count())
        return WindowPtr();
    WindowPtr child = children_[index];
    if (!child->HasState(State::kLinked))
        return WindowPtr();
    UnlinkChild(child.Get());
    // Handlers may have moved things around; erase the entry where it is now.
    const int32_t now = IndexOfChild(child.Get());
    if (now >= 0)
        children_.Erase(static_cast<uint32_t>(now));
    BumpLayoutGeneration();
    RequestRelayout();
    return child;
}

int32_t IWindow::IndexOfChild(const IWindow* child) const
{
    for (uint32_t i = 0; i < children_.Count(); ++i)
        if (children_[i].Get() == child)
            return static_cast<int32_t>(i);
    return -1;
}

WindowPtr IWindow::DetachChild(IWindow* child)
{
    const int32_t index = IndexOfChild(child);
    return index < 0 ? WindowPtr() : RemoveChildAt(static_cast<uint32_t>(index));
}

WindowPtr IWindow::RemoveChild(const WindowPtr& child) { return child ? DetachChild(child.Get()) : WindowPtr(); }

void IWindow::RemoveFromParent()
{
    if (parent_)
        parent_->DetachChild(this);
}

void IWindow::RemoveAllChildren(uint32_t depth)
{
    for (uint32_t i = children_.Count(); i-- > 0;) {
        if (i >= children_.Count())
            continue;
        WindowPtr child = children_[i];
        if (depth > 0)
            child->RemoveAllChildren(depth - 1);
        if (child->HasState(State::kLinked))
            UnlinkChild(child.Get());
        const int32_t now = IndexOfChild(child.Get());
        if (now >= 0)
            children_.Erase(static_cast<uint32_t>(now));
        // The next child's handlers may ask for layout values: the flow aggregates kept for
        // the old child array must not answer them.
        BumpLayoutGeneration();
    }
    children_.RemoveAll();
    BumpLayoutGeneration();
    RequestRelayout();
}

void IWindow::SetOwner(IWindow* owner)
{
    if (owner == owner_)
        return;
    const WindowPtr hold(this);
    if (IWindow* old = owner_) {
        const WindowPtr holdOld(old);
        if (!old->events.childRemoved.Fire(old, this))
            old->OnChildRemoved(this);
    }
    LinkOwner(owner);
    if (owner) {
        const WindowPtr holdNew(owner);
        if (!owner->events.childAdded.Fire(owner, this))
            owner->OnChildAdded(this);
    }
}

void IWindow::LinkOwner(IWindow* owner)
{
    if (owner == owner_)
        return;
    if (owner_) {
        if (prevOwned_)
            prevOwned_->nextOwned_ = nextOwned_;
        else
            owner_->firstOwned_ = nextOwned_;
        if (nextOwned_)
            nextOwned_->prevOwned_ = prevOwned_;
        prevOwned_ = nextOwned_ = nullptr;
    }
    owner_ = owner;
    if (owner) {
        nextOwned_ = owner->firstOwned_;
        if (nextOwned_)
            nextOwned_->prevOwned_ = this;
        owner->firstOwned_ = this;
    }
}

void IWindow::BringToFront()
{
    IWindow* w = this;
    while (w && !w->HasStyle(Style::kRaiseOnClick))
        w = w->parent_;
    if (!w || !w->parent_)
        return;
    IWindow* parent = w->parent_;
    const int32_t index = parent->IndexOfChild(w);
    if (index < 0 || static_cast<uint32_t>(index) + 1 == parent->children_.Count())
        return;
    const WindowPtr hold(w);
    parent->children_.Erase(static_cast<uint32_t>(index));
    parent->children_.PushBack(hold);
    BumpLayoutGeneration();
}

void IWindow::SetVisible(bool visible)
{
    if (HasStyle(Style::kVisible) == visible)
        return;
    SetStyleBits(Style::kVisible, visible);
    RequestRelayout();
    if (!root_)
        return;
    if (parent_)
        UpdateState();
    else
        UpdateOwnState();
    PropagateState();
    InvalidateBrightness();
    if (visible)
        ApplyPendingFocus();
    else
        ReleaseFocus();
}

void IWindow::SetDisabled(bool disabled)
{
    if (HasStyle(Style::kDisabled) == disabled)
        return;
    SetStyleBits(Style::kDisabled, disabled);
    if (!root_)
        return;
    if (parent_)
        UpdateState();
    else
        UpdateOwnState();
    PropagateState();
    if (disabled && root_ && root_->focus == this)
        root_->focus = nullptr;
}

void IWindow::Close()
{
    if (HasState(State::kOwnClosing))
        return;
    state_ |= State::kOwnClosing;
    if (!root_)
        return;
    if (parent_)
        UpdateState();
    else
        UpdateOwnState();
    PropagateState();
}

void IWindow::SetOwnStateBits(uint32_t bits, bool on)
{
    SetStateBits(bits, on);
    if (!root_)
        return;
    if (parent_)
        UpdateState();
    else
        UpdateOwnState();
    PropagateState();
}

// --- State ------------------------------------------------------------------------------------------

void IWindow::UpdateState()
{
    if (!parent_) {
        UpdateOwnState();
        return;
    }
    const uint32_t p = parent_->state_;
    uint32_t s = state_ & ~(State::kVisible | State::kDisabled | State::kClosing | State::kSelected |
                            State::kHighlighted | State::kGhosted | State::kInteractive | State::kActive);
    const bool visible = HasStyle(Style::kVisible) && (p & State::kVisible);
    const bool disabled = HasStyle(Style::kDisabled) || (p & State::kDisabled);
    const bool closing = (state_ & State::kOwnClosing) || (p & State::kClosing);
    if (visible)
        s |= State::kVisible;
    if (disabled)
        s |= State::kDisabled;
    if (closing)
        s |= State::kClosing;
    if ((state_ & State::kOwnSelected) || (p & State::kSelected))
        s |= State::kSelected;
    if ((state_ & State::kOwnHighlighted) || (p & State::kHighlighted))
        s |= State::kHighlighted;
    if ((state_ & State::kOwnGhosted) || (p & State::kGhosted))
        s |= State::kGhosted;
    if (HasStyle(Style::kHitTestable) && visible && !disabled && !closing && (p & State::kInteractive))
        s |= State::kInteractive;
    if ((state_ & State::kOwnActive) && visible && (p & State::kActive))
        s |= State::kActive;
    if (!visible)
        s &= ~(State::kHovered | State::kHoverPath);
    state_ = s;
}

void IWindow::UpdateOwnState()
{
    uint32_t s = state_ & ~(State::kVisible | State::kDisabled | State::kClosing | State::kSelected |
                            State::kHighlighted | State::kGhosted | State::kInteractive | State::kActive);
    const bool visible = HasStyle(Style::kVisible);
    const bool disabled = HasStyle(Style::kDisabled);
    const bool closing = (state_ & State::kOwnClosing) != 0;
    if (visible)
        s |= State::kVisible;
    if (disabled)
        s |= State::kDisabled;
    if (closing)
        s |= State::kClosing;
    if (state_ & State::kOwnSelected)
        s |= State::kSelected;
    if (state_ & State::kOwnHighlighted)
        s |= State::kHighlighted;
    if (state_ & State::kOwnGhosted)
        s |= State::kGhosted;
    if (HasStyle(Style::kHitTestable) && visible && !disabled && !closing)
        s |= State::kInteractive;
    if ((state_ & State::kOwnActive) && visible)
        s |= State::kActive;
    if (!visible)
        s &= ~(State::kHovered | State::kHoverPath);
    state_ = s;
}

void IWindow::PropagateState()
{
    WalkSubtree(this, [this](IWindow* w) {
        if (w != this)
            w->UpdateState();
        return WalkStep::kChildren;
    });
}

void IWindow::InvalidateAlpha()
{
    WalkSubtree(this, [](IWindow* w) {
        w->state_ |= State::kAlphaDirty;
        return WalkStep::kChildren;
    });
}

void IWindow::InvalidateBrightness()
{
    WalkSubtree(this, [](IWindow* w) {
        w->state_ |= State::kBrightnessDirty;
        return WalkStep::kChildren;
    });
}

void IWindow::DeactivateAll()
{
    for (uint32_t i = 0; i < children_.Count(); ++i) {
        IWindow* child = children_[i].Get();
        if (IsTransparentGroup(child))
            child->DeactivateAll();
        else
            child->state_ &= ~State::kOwnActive;
    }
}

void IWindow::ActivatePath()
{
    state_ |= State::kOwnActive;
    for (IWindow* w = parent_; w && w->parent_; w = w->parent_)
        if (!IsTransparentGroup(w))
            w->state_ |= State::kOwnActive;
}

bool IWindow::IsFocusWithin() const
{
    if (!root_)
        return false;
    for (const IWindow* w = root_->focus; w; w = w->parent_)
        if (w == this)
            return true;
    return false;
}

bool IWindow::ReleaseFocus()
{
    return WalkSubtree(this, [](IWindow* w) {
        if (w->root_ && w->root_->focus == w) {
            w->state_ |= State::kPendingFocus;
            w->root_->focus = nullptr;
            return WalkStep::kStop;
        }
        return WalkStep::kChildren;
    });
}

void IWindow::ApplyPendingFocus()
{
    WalkSubtree(this, [](IWindow* w) {
        const bool visible = w->HasState(State::kVisible);
        if (visible && w->HasStyle(Style::kDrawsItself) && w->HasState(State::kPendingFocus)) {
            w->state_ &= ~State::kPendingFocus;
            if (w->root_)
                w->root_->focus = w;
        }
        return visible ? WalkStep::kChildren : WalkStep::kSkip;
    });
}

// --- Default virtual operations -----------------------------------------------------------------

bool IWindow::ClipsSelf() { return false; }
uint32_t IWindow::GetChildAlign(uint32_t axis) { return axis == 0 ? 1 : 3; }
uint32_t IWindow::GetRowAlign() { return 2; }
float IWindow::GetSpacing(uint32_t) { return Metrics::kGap; }
float IWindow::GetPadding(uint32_t) { return Metrics::kGap; }
float IWindow::GetClientPadding(uint32_t side) { return GetPadding(side); }

WindowPtr IWindow::CloneTree()
{
    WindowPtr copy = CloneSelf();
    if (!copy)
        return copy;
    for (uint32_t i = 0; i < children_.Count(); ++i)
        copy->InsertChild(kAppend, children_[i]->CloneTree());
    return copy;
}

WindowPtr IWindow::CloneSelf() { return WindowPtr(); }
IWindow* IWindow::GetClientWindow() { return this; }
bool IWindow::CanDrag() { return false; }
bool IWindow::AcceptsDrop(IWindow*) { return false; }
bool IWindow::AcceptsFiles(Text) { return false; }

bool IWindow::Drop(IWindow* source, uint32_t button)
{
    if (events.drop.Fire(this, source, button))
        return true;
    return OnDrop(source, button);
}

// OfferDroppedFiles lives with drag and drop (DragDrop.cpp).

float IWindow::LinesToHeight(uint32_t, float n)
{
    return n <= 1.0f ? n * Metrics::kTextLine : n * Metrics::kTextLine + (n - 1.0f) * Metrics::kGap;
}

void IWindow::OnUpdate() { events.update.Fire(this); }
void IWindow::OnPostUpdate() { events.postUpdate.Fire(this); }
void IWindow::OnLayout() { events.layout.Fire(this); }
void IWindow::OnLayoutDone() { events.layoutDone.Fire(this); }
void IWindow::OnGeometry() { events.geometry.Fire(this); }
void IWindow::Draw() { events.draw.Fire(this); }
void IWindow::OnAttached() {}
void IWindow::OnSubtreeAttached() {}
void IWindow::OnDetached() {}
void IWindow::OnChildAdded(IWindow*) {}
void IWindow::OnChildRemoved(IWindow*) {}
void IWindow::OnButtonHeld(uint32_t) {}
void IWindow::OnButtonPressed(uint32_t button) { PressDefault(button); }
void IWindow::OnActivate(uint32_t) {}
void IWindow::OnButtonReleased(uint32_t) {}
void IWindow::OnDoubleClick(uint32_t button) { PressDefault(button); }

void IWindow::OnButtonRepeat(uint32_t button)
{
    if (!events.activate.Fire(this, button))
        OnActivate(button);
}

void IWindow::OnReservedA() {}
void IWindow::OnReservedB() {}
void IWindow::OnKeyHeld(uint32_t) {}

void IWindow::OnKeyPressed(uint32_t key)
{
    if (!events.keyInput.Fire(this, key))
        OnKeyInput(key);
}

void IWindow::OnKeyInput(uint32_t) {}
void IWindow::OnKeyReleased(uint32_t) {}

void IWindow::OnKeyRepeat(uint32_t key)
{
    if (!events.keyInput.Fire(this, key))
        OnKeyInput(key);
}

void IWindow::OnTextInput(Text) {}
void IWindow::OnShortcut() {}
void IWindow::OnActiveChildChanged(IWindow*) {}
void IWindow::OnFocusNavigated(IWindow*) {}
void IWindow::OnDropAlt(const WindowPtr&) {}
bool IWindow::OnDrop(IWindow*, uint32_t) { return true; }
bool IWindow::OnFilesDropped(Text) { return true; }

void IWindow::PressDefault(uint32_t button)
{
    if (HasState(State::kClosing) || !parent_)
        return;
    const WindowPtr hold(this);
    if (button <= 1 && root_) {
        RootWindow* root = root_;
        if (!HasState(State::kActive)) {
            root->DeactivateAll();
            ActivatePath();
            root->PropagateState();
        }
        IWindow* w = this;
        for (; w; w = w->parent_) {
            if (!w->parent_) {
                root->focus = nullptr;
                break;
            }
            if (w == root->focus)
                break;
            if (w->HasStyle(Style::kFocusable) && !IsTransparentGroup(w) && !w->HasState(State::kDisabled) &&
                w->HasState(State::kVisible)) {
                root->focus = w;
                break;
            }
        }
        BringToFront();
    }
    if (!events.activate.Fire(this, button))
        OnActivate(button);
}

// --- Bind keys ------------------------------------------------------------------------------------

int32_t IWindow::FindChildByKey(const BindKey& key) const
{
    for (uint32_t i = 0; i < children_.Count(); ++i)
        if (children_[i]->bindKey == key)
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace Zorbel::Windows
