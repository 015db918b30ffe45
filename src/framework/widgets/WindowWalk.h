#pragma once
// The depth-first walk that the window tree's passes share. A tree may nest as deep as the
// folders of a project (base/Limits.h), and a walk that recursed once per level would run the
// main stack out, all the more under the address sanitizer's larger frames; this one keeps its
// levels on the heap and visits the windows in the order of the recursive walk it replaces:
//
//   void Visit(w) { pre(w) ...; for each child c in order: Visit(c); post(w); }
//
// Each level holds its window and walks the children with the array's live iterators, so
// handlers may insert and remove children (and drop their own references) while it runs.
// Main thread only.
#include "framework/widgets/Window.h"

#include <vector>

namespace Zorbel::Windows {

// What a walk does after a window's pre step.
enum class WalkStep {
    kChildren, // the children, then the window's post step
    kSkip,     // neither the children nor the post step
    kStop,     // ends the whole walk
};

// pre(IWindow*) -> WalkStep runs with the window held; post(IWindow*) after its children, still
// held. Returns true when a pre step stopped the walk.
template <typename Pre, typename Post>
bool WalkWindows(IWindow* top, Pre&& pre, Post&& post)
{
    struct Level {
        WindowPtr window;
        ChildArray::Iterator it, end;
    };
    std::vector<Level> levels;
    // Enters w: true when its children are to be walked (a level was pushed). A window without
    // children gets its post step at once.
    const auto enter = [&](IWindow* w, bool& stopped) {
        WindowPtr hold(w);
        const WalkStep step = pre(w);
        if (step == WalkStep::kStop) {
            stopped = true;
            return false;
        }
        if (step == WalkStep::kSkip)
            return false;
        if (w->ChildCount() == 0) {
            post(w);
            return false;
        }
        levels.emplace_back();
        Level& level = levels.back();
        level.window = static_cast<WindowPtr&&>(hold);
        w->BeginChildren(level.it);
        w->EndChildren(level.end);
        return true;
    };
    bool stopped = false;
    if (!enter(top, stopped))
        return stopped;
    while (!levels.empty()) {
        Level& level = levels.back();
        IWindow* w = level.window.Get();
        if (level.it.IsAttached() && level.it != level.end && level.it.Index() < w->ChildCount()) {
            IWindow* child = w->ChildAt(level.it.Index());
            if (enter(child, stopped))
                continue;
            if (stopped)
                return true;
            ++levels.back().it;
            continue;
        }
        post(w);
        levels.pop_back();
        // The parent's iterator moves past the child only now, as after a recursive call.
        if (!levels.empty())
            ++levels.back().it;
    }
    return false;
}

// A walk without post steps.
template <typename Pre>
bool WalkWindows(IWindow* top, Pre&& pre)
{
    return WalkWindows(top, static_cast<Pre&&>(pre), [](IWindow*) {});
}

// The same order for steps that fire no handlers and change no tree: nothing is held and the
// children are walked by index. pre(IWindow*) -> WalkStep and post(IWindow*) as above; true
// when a pre step stopped the walk.
template <typename Pre, typename Post>
bool WalkSubtree(IWindow* top, Pre&& pre, Post&& post)
{
    struct Level {
        IWindow* window;
        uint32_t next;
    };
    const WalkStep first = pre(top);
    if (first != WalkStep::kChildren)
        return first == WalkStep::kStop;
    if (top->ChildCount() == 0) {
        post(top);
        return false;
    }
    std::vector<Level> levels;
    levels.push_back({top, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.window->ChildCount()) {
            IWindow* done = level.window;
            levels.pop_back();
            post(done);
            continue;
        }
        IWindow* child = level.window->ChildAt(level.next++);
        const WalkStep step = pre(child);
        if (step == WalkStep::kStop)
            return true;
        if (step != WalkStep::kChildren)
            continue;
        if (child->ChildCount() == 0)
            post(child);
        else
            levels.push_back({child, 0});
    }
    return false;
}

template <typename Pre>
bool WalkSubtree(IWindow* top, Pre&& pre)
{
    return WalkSubtree(top, static_cast<Pre&&>(pre), [](IWindow*) {});
}

} // namespace Zorbel::Windows
