// Drag and drop, dropped files, shortcuts and keyboard navigation: the steps that the root's
// Update runs between hover and the post-order pass.
//
// Contents:
//   1. Resolving sources and targets
//   2. Dragging (update, drop, arming)
//   3. Dropped files
//   4. Shortcut pass and key codes
//   5. Navigation among a container's units
#include "framework/widgets/DragDrop.h"

#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/WindowWalk.h"

namespace Zorbel::Windows {

namespace {

// Beyond this distance from the press (in interface units) an armed drag starts.
constexpr float kDragThreshold = 0.02f;

constexpr uint8_t kTabKey = 9;
constexpr uint8_t kLeftKey = 37;
constexpr uint8_t kUpKey = 38;
constexpr uint8_t kRightKey = 39;
constexpr uint8_t kDownKey = 40;
constexpr uint8_t kF1Key = 112;
constexpr uint8_t kFunctionKeys = 12;
constexpr uint8_t kLeftShift = 160;
constexpr uint8_t kRightShift = 161;
constexpr uint8_t kLeftControl = 162;
constexpr uint8_t kRightControl = 163;

bool IsDisabledRoot(const RootWindow& root) { return root.HasState(State::kDisabled); }

bool IsControlDown(const InputSample& in) { return in.IsKeyDown(kLeftControl) || in.IsKeyDown(kRightControl); }

// Went down this frame, or repeats while held.
bool IsPressedOrRepeated(const InputSample& in, uint8_t key) { return in.IsKeyPressed(key) || in.IsKeyRepeat(key); }

void EndDrag(RootWindow& root)
{
    root.dragSource = nullptr;
    root.flags_ &= ~(RootWindow::kDragButton0 | RootWindow::kDragButton1);
}

void Disarm(RootWindow& root)
{
    root.flags_ &= ~(RootWindow::kDragArmed | RootWindow::kDragButton0 | RootWindow::kDragButton1);
    root.dragStart[0] = root.dragStart[1] = 0.0f;
}

void DropWith(RootWindow& root, uint32_t button)
{
    const WindowPtr target(FindAcceptingTarget(root));
    const WindowPtr source(root.dragSource);
    if (target) {
        if (button == 0) {
            target->Drop(source.Get(), 0);
        } else if (!target->events.dropAlt.Fire(target.Get(), source)) {
            target->OnDropAlt(source);
        }
    }
    EndDrag(root);
}

// The units of a container in order: children, with transparent groups replaced by their own
// units.
void CollectUnits(IWindow* container, Qel::Array<IWindow*>& units)
{
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        IWindow* child = container->ChildAt(i);
        if (child->HasStyle(Style::kTransparentGroup))
            CollectUnits(child, units);
        else
            units.PushBack(child);
    }
}

// The candidate after (forward) or before (backward) `current`, wrapping round to the first or
// the last; with no current unit the first or the last. Null without candidates.
IWindow* PickTarget(const Qel::Array<IWindow*>& units, const Qel::Array<bool>& candidate, int32_t current,
                    int direction)
{
    const int32_t n = static_cast<int32_t>(units.Count());
    IWindow* wrap = nullptr;
    if (direction > 0) {
        for (int32_t i = 0; i < n; ++i) {
            if (!candidate[static_cast<uint32_t>(i)])
                continue;
            if (i > current && current >= 0)
                return units[static_cast<uint32_t>(i)];
            if (!wrap)
                wrap = units[static_cast<uint32_t>(i)];
        }
        return wrap;
    }
    for (int32_t i = n; i-- > 0;) {
        if (!candidate[static_cast<uint32_t>(i)])
            continue;
        if (i < current && current >= 0)
            return units[static_cast<uint32_t>(i)];
        if (!wrap)
            wrap = units[static_cast<uint32_t>(i)];
    }
    return wrap;
}

// True when a window handled a key, which ends the walk.
bool ShortcutWalk(IWindow* top)
{
    return WalkWindows(top, [](IWindow* w) {
        if (w->HasState(State::kClosing) || !w->HasState(State::kVisible))
            return WalkStep::kSkip;
        if (!w->HasStyle(Style::kTransparentGroup) && w->HasState(State::kActive)) {
            if (w->GetParent() && IsShortcutMet(w->shortcutKey)) {
                if (!w->HasStyle(Style::kDisabled) && w->GetRoot())
                    w->GetRoot()->focus = w;
                if (!w->events.shortcut.Fire(w))
                    w->OnShortcut();
                return WalkStep::kStop;
            }
            if (const int d = NavigationDirection(w->activeChildKey)) {
                NavigateActiveChild(w, d);
                return WalkStep::kStop;
            }
            if (const int d = NavigationDirection(w->focusKey)) {
                NavigateFocus(w, d);
                return WalkStep::kStop;
            }
        }
        // A window is active only under an active parent (the state rules), so nothing below an
        // inactive window can act: skipping it keeps the walk to the active path and its units.
        return w->HasState(State::kActive) ? WalkStep::kChildren : WalkStep::kSkip;
    });
}

} // namespace

// --- 1. Resolving sources and targets -----------------------------------------------------------------

IWindow* GetDragSource(IWindow* window)
{
    if (!window || !window->HasStyle(Style::kDragArea))
        return nullptr;
    for (IWindow* w = window;;) {
        if (IWindow* owner = w->GetOwner())
            return owner;
        if (w->HasStyle(Style::kDragUnit) || !w->GetParent())
            return w;
        w = w->GetParent();
        if (!w->HasStyle(Style::kDragArea))
            return nullptr;
    }
}

IWindow* GetDropTarget(IWindow* window)
{
    for (IWindow* w = window; w; w = w->GetParent()) {
        if (IWindow* owner = w->GetOwner())
            return owner;
        if (w->HasStyle(Style::kDragUnit) || !w->GetParent())
            return w;
    }
    return nullptr;
}

bool CanDragQuery(IWindow* window)
{
    bool answer = false;
    if (window->events.canDrag.Fire(window, &answer))
        return answer;
    return window->CanDrag();
}

IWindow* FindAcceptingTarget(RootWindow& root)
{
    if (!root.hover || !root.dragSource)
        return nullptr;
    IWindow* candidate = GetDropTarget(root.hover);
    if (!candidate)
        return nullptr;
    const WindowPtr hold(candidate);
    bool answer = false;
    const bool accepts = candidate->events.acceptsDrop.Fire(candidate, root.dragSource, &answer)
                             ? answer
                             : candidate->AcceptsDrop(root.dragSource);
    // A listener may have taken the candidate out of the tree.
    return accepts && candidate->GetRoot() == &root ? candidate : nullptr;
}

// --- 2. Dragging ------------------------------------------------------------------------------------------

void RunDragUpdate(RootWindow& root)
{
    FrameState& frame = GetFrameState();
    const InputSample& in = frame.input;
    const bool down0 = (in.buttons & 1u) != 0;
    const bool down1 = (in.buttons & 2u) != 0;
    if (root.dragSource) {
        if (frame.inputConsumed || IsDisabledRoot(root)) {
            EndDrag(root);
        } else if (root.flags_ & RootWindow::kDragButton0) {
            if (down1) {
                EndDrag(root);
            } else if (!down0) {
                DropWith(root, 0);
                frame.inputConsumed = true;
            }
        } else if (root.flags_ & RootWindow::kDragButton1) {
            if (down0) {
                EndDrag(root);
            } else if (!down1) {
                DropWith(root, 1);
                frame.inputConsumed = true;
            }
        }
    } else if ((root.flags_ & RootWindow::kDragArmed) && root.hover) {
        const float dx = root.pointer[0] - root.dragStart[0];
        const float dy = root.pointer[1] - root.dragStart[1];
        if (dx * dx + dy * dy > kDragThreshold * kDragThreshold) {
            // The buttons that armed the drag stay as its kind.
            root.flags_ &= ~RootWindow::kDragArmed;
            root.dragStart[0] = root.dragStart[1] = 0.0f;
            root.dragSource = GetDragSource(root.hover);
            // A drag that found no source leaves no button bits behind for the next one.
            if (!root.dragSource)
                EndDrag(root);
        }
    }
    if (root.dragSource) {
        frame.inputConsumed = true;
        frame.requestedCursor = FindAcceptingTarget(root) ? Cursor::kDropAllowed : Cursor::kDropRefused;
    }
}

void RunDragArming(RootWindow& root)
{
    if (root.dragSource)
        return;
    const FrameState& frame = GetFrameState();
    const InputSample& in = frame.input;
    const auto draggable = [&]() {
        if (frame.inputConsumed || IsDisabledRoot(root) || !root.hover)
            return false;
        IWindow* source = GetDragSource(root.hover);
        if (!source)
            return false;
        const WindowPtr hold(source);
        return CanDragQuery(source);
    };
    if (root.flags_ & RootWindow::kDragArmed) {
        if (!(in.buttons & 3u) || !draggable())
            Disarm(root);
        return;
    }
    const bool pressed0 = in.IsButtonPressed(0), pressed1 = in.IsButtonPressed(1);
    if ((pressed0 || pressed1) && draggable()) {
        root.flags_ = (root.flags_ & ~(RootWindow::kDragButton0 | RootWindow::kDragButton1)) | RootWindow::kDragArmed;
        if (pressed0)
            root.flags_ |= RootWindow::kDragButton0;
        if (pressed1)
            root.flags_ |= RootWindow::kDragButton1;
        root.dragStart[0] = root.pointer[0];
        root.dragStart[1] = root.pointer[1];
    }
}

// --- 3. Dropped files ---------------------------------------------------------------------------------------

void RunDroppedFileOffer(RootWindow& root)
{
    if (DroppedFiles::GetCount() == 0 || GetFrameState().inputConsumed || IsDisabledRoot(root) || !root.hover)
        return;
    const WindowPtr target(GetDropTarget(root.hover));
    if (target)
        target->OfferDroppedFiles();
}

void IWindow::OfferDroppedFiles()
{
    const WindowPtr hold(this);
    for (uint32_t i = 0; i < DroppedFiles::GetCount();) {
        // A copy: a listener may add to or erase from the list.
        const Qel::String<char16_t> path(DroppedFiles::GetPath(i));
        const Text view = path.AsConstString();
        bool answer = false;
        const bool accepted = events.acceptsFiles.Fire(this, view, &answer) ? answer : AcceptsFiles(view);
        if (!accepted) {
            ++i;
            continue;
        }
        if (!events.filesDropped.Fire(this, view))
            OnFilesDropped(view);
        // Erased by position, unless a listener already changed what lies there.
        if (i < DroppedFiles::GetCount() && DroppedFiles::GetPath(i) == view)
            DroppedFiles::Erase(i, 1);
    }
}

// --- 4. Shortcut pass and key codes ------------------------------------------------------------------------

bool IsShortcutMet(uint8_t code)
{
    const InputSample& in = GetFrameState().input;
    if (code >= Shortcut::kF1 && code < Shortcut::kF1 + kFunctionKeys)
        return in.IsKeyPressed(static_cast<uint8_t>(kF1Key + code - Shortcut::kF1));
    if (code >= Shortcut::kCtrlF1 && code < Shortcut::kCtrlF1 + kFunctionKeys)
        return IsControlDown(in) && in.IsKeyPressed(static_cast<uint8_t>(kF1Key + code - Shortcut::kCtrlF1));
    return false;
}

int NavigationDirection(uint8_t code)
{
    const InputSample& in = GetFrameState().input;
    switch (code) {
    case Navigation::kCtrlTab:
        if (!IsControlDown(in))
            return 0;
        [[fallthrough]];
    case Navigation::kTab:
        if (!IsPressedOrRepeated(in, kTabKey))
            return 0;
        return in.IsKeyDown(kLeftShift) || in.IsKeyDown(kRightShift) ? -1 : 1;
    case Navigation::kCtrlUpDown:
        if (!IsControlDown(in))
            return 0;
        return IsPressedOrRepeated(in, kUpKey) ? -1 : (IsPressedOrRepeated(in, kDownKey) ? 1 : 0);
    case Navigation::kCtrlLeftRight:
        if (!IsControlDown(in))
            return 0;
        return IsPressedOrRepeated(in, kLeftKey) ? -1 : (IsPressedOrRepeated(in, kRightKey) ? 1 : 0);
    default:
        return 0;
    }
}

bool RunShortcutPass(RootWindow& root) { return ShortcutWalk(&root); }

// --- 5. Navigation among a container's units ---------------------------------------------------------------

void NavigateActiveChild(IWindow* container, int direction)
{
    const WindowPtr hold(container);
    Qel::Array<IWindow*> units;
    CollectUnits(container, units);
    Qel::Array<bool> candidate;
    candidate.Resize(units.Count(), false);
    int32_t current = -1;
    for (uint32_t i = 0; i < units.Count(); ++i) {
        IWindow* u = units[i];
        if (u->HasState(State::kClosing) || !u->HasState(State::kVisible))
            continue;
        if (u->HasState(State::kActive)) {
            if (current >= 0)
                return;
            current = static_cast<int32_t>(i);
        } else {
            candidate[i] = true;
        }
    }
    IWindow* target = PickTarget(units, candidate, current, direction);
    const WindowPtr holdTarget(target);
    if (current >= 0) {
        IWindow* left = units[static_cast<uint32_t>(current)];
        if (left->HasState(State::kOwnActive)) {
            const WindowPtr holdLeft(left);
            left->SetOwnStateBits(State::kOwnActive, false);
            left->ReleaseFocus();
        }
    }
    if (!target)
        return;
    if (!target->HasState(State::kOwnActive))
        target->SetOwnStateBits(State::kOwnActive, true);
    target->ApplyPendingFocus();
    if (!container->events.activeChildChanged.Fire(container, target))
        container->OnActiveChildChanged(target);
}

void NavigateFocus(IWindow* container, int direction)
{
    const WindowPtr hold(container);
    RootWindow* root = container->GetRoot();
    if (!root)
        return;
    Qel::Array<IWindow*> units;
    CollectUnits(container, units);
    Qel::Array<bool> candidate;
    candidate.Resize(units.Count(), false);
    int32_t current = -1;
    for (uint32_t i = 0; i < units.Count(); ++i) {
        IWindow* u = units[i];
        if (u->HasState(State::kClosing) || !u->HasState(State::kActive) || u->HasState(State::kDisabled))
            continue;
        if (u == root->focus) {
            if (current >= 0)
                return;
            current = static_cast<int32_t>(i);
        } else if (u->HasStyle(Style::kFocusable) && !u->HasStyle(Style::kTransparentGroup) &&
                   u->HasState(State::kVisible)) {
            candidate[i] = true;
        }
    }
    if (current < 0)
        return;
    IWindow* target = PickTarget(units, candidate, current, direction);
    if (!target)
        return;
    const WindowPtr holdTarget(target);
    if (!target->HasStyle(Style::kDisabled))
        root->focus = target;
    if (!container->events.focusNavigated.Fire(container, target))
        container->OnFocusNavigated(target);
}

} // namespace Zorbel::Windows
