// The root window's frame: Update (per-frame passes, hover, button and key routing), Layout (fit
// to the view, at most two relayout passes, the geometry pass, the release list) and Render (the
// interface plane in front of the camera, the tree, then the popup layer with the menu layer on
// top), plus the two global roots and Ctrl+F12 between them.
#include "framework/widgets/RootWindow.h"

#include "framework/app/Camera.h"
#include "framework/app/CameraMath.h"
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/DragDrop.h"
#include "framework/widgets/OverlayRoot.h"
#include "framework/widgets/WindowWalk.h"
#include "platform/Gl.h"

#include <bit>
#include <cmath>
#include <limits>

namespace Zorbel::Windows {

void DrawWindowTree(IWindow* window, ChildArray* popups);

namespace {

constexpr float kUnset = std::bit_cast<float>(0x7F000000u);
constexpr float kPlaneEpsilon = 1.1920929e-7f;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRoutedButtons = 5;
constexpr uint8_t kLeftControl = 162;
constexpr uint8_t kRightControl = 163;
constexpr uint8_t kF12 = 123;

// Every root alive, so that a window going away outside any tree is still forgotten by the
// roots that point at it (the owner standing in as a drag source).
Qel::Array<RootWindow*>& LiveRoots()
{
    static Qel::Array<RootWindow*> roots;
    return roots;
}

RootPtr g_applicationRoot;
RootPtr g_overlayRoot;
uint32_t g_overlayShown = 0;

float TanHalfFov()
{
    return static_cast<float>(std::tan(Display::GetSettings().fieldOfView / 2.0 * kPi / 180.0));
}

void ClearHover(IWindow* top)
{
    WalkSubtree(top, [](IWindow* w) {
        if (!w->HasState(State::kVisible))
            return WalkStep::kSkip;
        w->SetStateBits(State::kHovered | State::kHoverPath, false);
        return WalkStep::kChildren;
    });
}

template <typename Visit>
void PreOrder(IWindow* top, bool visibleOnly, Visit& visit)
{
    WalkWindows(top, [&](IWindow* w) {
        if (visibleOnly && !w->HasState(State::kVisible))
            return WalkStep::kSkip;
        visit(w);
        return WalkStep::kChildren;
    });
}

} // namespace

const TypeTag RootWindow::kTypeTag = {&IWindow::kTypeTag};

void GetUiRectangle(float rect[4])
{
    const Display::Frustum f = Display::GetViewBounds(1);
    const double nt = f.nearPlane * std::tan(Display::GetSettings().fieldOfView / 2.0 * kPi / 180.0);
    if (std::fabs(nt) <= kPlaneEpsilon) {
        rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
        return;
    }
    const float x0 = static_cast<float>(f.left / nt), x1 = static_cast<float>(f.right / nt);
    const float y0 = static_cast<float>(f.bottom / nt), y1 = static_cast<float>(f.top / nt);
    rect[0] = x0;
    rect[1] = y0;
    rect[2] = x1 - x0;
    rect[3] = y1 - y0;
}

float GetUiScale() { return TanHalfFov() * static_cast<float>(Display::GetSettings().uiPlaneDistance); }

// --- Construction -----------------------------------------------------------------------------------

RootWindow::RootWindow()
{
    root_ = this;
    spacing_[0] = spacing_[1] = kUnset;
    style_ &= ~Style::kDrawsItself;
    state_ &= ~State::kReceivesPointer;
    float rect[4];
    GetUiRectangle(rect);
    for (uint32_t a = 0; a < 2; ++a) {
        sizeUnit_[a] = Unit::kRootSize;
        sizeValue_[a] = rect[2 + a];
        positionUnit_[a] = Unit::kRootPosition;
        positionValue_[a] = rect[a];
    }
    LiveRoots().PushBack(this);
}

RootWindow::~RootWindow()
{
    Qel::Array<RootWindow*>& live = LiveRoots();
    for (uint32_t i = live.Count(); i-- > 0;)
        if (live[i] == this)
            live.Erase(i);
    // The children leave while this root's lists still exist.
    for (uint32_t i = children_.Count(); i-- > 0;) {
        IWindow* child = children_[i].Get();
        if (!child->HasState(State::kLinked))
            continue;
        child->SetStateBits(State::kLinked, false);
        child->LinkOwner(nullptr);
        child->DetachFromRoot();
        child->parent_ = nullptr;
    }
    releaseList_.RemoveAll();
    popupLayer_.RemoveAll();
    menuLayer_.RemoveAll();
}

const TypeTag* RootWindow::GetTypeId() const { return &kTypeTag; }
bool RootWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }

float RootWindow::GetSpacing(uint32_t axis)
{
    const float s = spacing_[axis];
    return (std::bit_cast<uint32_t>(s) & 0x7F000000u) < 0x7F000000u ? s : Metrics::kGap;
}

float RootWindow::GetPadding(uint32_t) { return 0.0f; }

void RootWindow::ForgetWindow(IWindow* window)
{
    if (capture == window) {
        capture = nullptr;
        captureAnchor[0] = captureAnchor[1] = 0.0f;
    }
    if (focus == window)
        focus = nullptr;
    // The drag ends with its source: no button kind is left behind for the next one.
    if (dragSource == window) {
        dragSource = nullptr;
        flags_ &= ~(kDragButton0 | kDragButton1);
    }
    if (hover == window)
        hover = nullptr;
    // A later window at the same address must never get this one's repeats.
    if (keyPressWindow == window)
        keyPressWindow = nullptr;
    if (buttonPressWindow == window)
        buttonPressWindow = nullptr;
}

void RootWindow::ForgetInLiveRoots(IWindow* window)
{
    const Qel::Array<RootWindow*>& live = LiveRoots();
    for (uint32_t i = 0; i < live.Count(); ++i)
        if (live[i] != window)
            live[i]->ForgetWindow(window);
}

// --- Update -------------------------------------------------------------------------------------------

void RootWindow::UpdatePass(IWindow* top, bool post, uint32_t deltaMs)
{
    const auto enter = [post](IWindow* w) {
        if (!w->HasState(State::kVisible))
            return WalkStep::kSkip;
        if (post)
            w->OnPostUpdate();
        else
            w->OnUpdate();
        return WalkStep::kChildren;
    };
    // After the children: the frame's brightness step, and a closing window leaves.
    const auto leave = [post, deltaMs](IWindow* w) {
        if (!post || !w->HasState(State::kVisible))
            return;
        w->StepBrightness(deltaMs);
        w->GetAlpha();
        if (w->HasState(State::kOwnClosing) && w->parent_)
            w->parent_->DetachChild(w);
    };
    WalkWindows(top, enter, leave);
}

void RootWindow::ComputePointer() { GetCursorPointer(pointer); }

void GetCursorPointer(float pointer[2])
{
    const Camera::State& camera = Camera::GetState();
    const float* cursor = StereoCursor::GetState().position;
    float v[4] = {cursor[0] - camera.position[0], cursor[1] - camera.position[1], cursor[2] - camera.position[2], 1.0f};
    Qel::MultiplyVector4Matrix4(v, camera.view);
    const float td = GetUiScale();
    if (std::fabs(td) > kPlaneEpsilon) {
        v[0] /= td;
        v[1] /= td;
    }
    pointer[0] = v[0];
    pointer[1] = v[1];
}

void RootWindow::CollectPopups(IWindow* top, ChildArray& into)
{
    WalkSubtree(top, [&](IWindow* w) {
        if (w == top || !w->HasState(State::kPopupLayer))
            return WalkStep::kChildren;
        into.PushBack(WindowPtr(w));
        return WalkStep::kSkip;
    });
}

template <typename Expand>
void RootWindow::WalkPopupLayer(Expand expand)
{
    menuLayer_.RemoveAll();
    for (uint32_t i = 0; i < popupLayer_.Count(); ++i) {
        const WindowPtr popup = popupLayer_[i];
        if (popup->HasState(State::kMenuLayer))
            menuLayer_.PushBack(popup);
        else
            expand(popup.Get(), popupLayer_);
    }
    // Floating windows are raised by reordering the tree, so a menu of the main menu bar (early
    // in the tree) would fall under every one of them: menus go on top, in the order they
    // opened. The list holds a handful of windows; an insertion sort keeps tree order among
    // equal openings and allocates nothing.
    for (uint32_t i = 1; i < menuLayer_.Count(); ++i) {
        const WindowPtr moving = menuLayer_[i];
        uint32_t j = i;
        for (; j > 0 && menuLayer_[j - 1]->GetMenuOpening() > moving->GetMenuOpening(); --j)
            menuLayer_[j] = menuLayer_[j - 1];
        menuLayer_[j] = moving;
    }
    for (uint32_t i = 0; i < menuLayer_.Count(); ++i) {
        const WindowPtr menu = menuLayer_[i];
        expand(menu.Get(), menuLayer_);
    }
}

// The last child first, the window itself after its children; the first hit ends the search.
// The levels are kept on the heap, since a tree may be deep.
IWindow* RootWindow::HitWindow(IWindow* top, float x, float y, const float clip[4])
{
    struct Level {
        IWindow* window;
        float inner[4];
        bool receives;
        uint32_t next; // children at indices below this one are still to be tried
    };
    std::vector<Level> levels;
    // Pushes w's level when the point lies inside it (clipped by its parent's rectangle).
    const auto enter = [&](IWindow* w, const float outer[4]) {
        if (w->HasState(State::kOwnClosing) || !w->HasStyle(Style::kHitTestable) || !w->HasStyle(Style::kVisible) ||
            !w->HasState(State::kInteractive))
            return;
        if (!w->HasVisibleArea())
            return;
        Level level;
        level.window = w;
        const float p[2] = {x, y};
        for (uint32_t a = 0; a < 2; ++a) {
            const float lo = w->GetPosition(a);
            const float hi = lo + w->GetSize(a);
            level.inner[a] = std::max(lo, outer[a]);
            level.inner[2 + a] = std::min(hi, outer[2 + a]);
            if (level.inner[2 + a] < level.inner[a] || p[a] < level.inner[a] || p[a] > level.inner[2 + a])
                return;
        }
        level.receives = w->HasState(State::kReceivesPointer);
        if (level.receives)
            w->SetStateBits(State::kHoverPath, true);
        level.next = w->ChildCount();
        levels.push_back(level);
    };
    enter(top, clip);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next > 0) {
            IWindow* c = level.window->ChildAt(--level.next);
            if (c->HasState(State::kPopupLayer))
                continue;
            // A copy: entering the child may move the levels.
            float outer[4];
            for (uint32_t k = 0; k < 4; ++k)
                outer[k] = level.inner[k];
            enter(c, outer);
            continue;
        }
        const Level done = level;
        levels.pop_back();
        if (done.receives) {
            done.window->SetStateBits(State::kHovered, true);
            return done.window;
        }
    }
    return nullptr;
}

void RootWindow::ClearHoverCollectPopups(IWindow* top, bool clear)
{
    // Per window whose children are being walked: whether its hover bits were cleared.
    std::vector<bool> clearing;
    const auto pre = [&](IWindow* w) {
        if (w == top) {
            clearing.push_back(clear);
            return WalkStep::kChildren;
        }
        const bool clearChild = clearing.back() && w->HasState(State::kVisible);
        if (w->HasState(State::kPopupLayer)) {
            popupLayer_.PushBack(WindowPtr(w));
            if (clearChild)
                ClearHover(w);
            return WalkStep::kSkip;
        }
        if (clearChild)
            w->SetStateBits(State::kHovered | State::kHoverPath, false);
        clearing.push_back(clearChild);
        return WalkStep::kChildren;
    };
    WalkSubtree(top, pre, [&](IWindow*) { clearing.pop_back(); });
}

IWindow* RootWindow::HitTest(float x, float y)
{
    popupLayer_.RemoveAll();
    if (HasState(State::kPopupLayer))
        popupLayer_.PushBack(WindowPtr(this));
    else
        CollectPopups(this, popupLayer_);
    return HitTestCollected(x, y);
}

IWindow* RootWindow::HitTestCollected(float x, float y)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float open[4] = {-inf, -inf, inf, inf};
    // Hit in the reverse of the drawing order.
    WalkPopupLayer(&RootWindow::CollectPopups);
    IWindow* hit = nullptr;
    for (uint32_t i = menuLayer_.Count(); i-- > 0 && !hit;)
        hit = HitWindow(menuLayer_[i].Get(), x, y, open);
    for (uint32_t i = popupLayer_.Count(); i-- > 0 && !hit;)
        if (!popupLayer_[i]->HasState(State::kMenuLayer))
            hit = HitWindow(popupLayer_[i].Get(), x, y, open);
    if (!hit)
        hit = HitWindow(this, x, y, open);
    popupLayer_.RemoveAll();
    menuLayer_.RemoveAll();
    return hit;
}

void RootWindow::UpdateHover()
{
    ComputePointer();
    if (capture) {
        ClearHover(this);
        hover = capture;
        capture->SetStateBits(State::kHovered | State::kHoverPath, true);
        for (IWindow* a = capture->parent_; a; a = a->parent_)
            a->SetStateBits(State::kHoverPath, true);
        return;
    }
    if (HasState(State::kPopupLayer)) {
        ClearHover(this);
        hover = HitTest(pointer[0], pointer[1]);
        return;
    }
    // The hit test needs the popups: one walk over the tree finds them and clears the hover bits.
    popupLayer_.RemoveAll();
    const bool clear = HasState(State::kVisible);
    if (clear)
        SetStateBits(State::kHovered | State::kHoverPath, false);
    ClearHoverCollectPopups(this, clear);
    hover = HitTestCollected(pointer[0], pointer[1]);
}

void RootWindow::RouteButtons()
{
    const WindowPtr target(capture ? capture : hover);
    if (!target || target->HasState(State::kDisabled))
        return;
    const InputSample& in = GetFrameState().input;
    IWindow* t = target.Get();
    for (uint32_t b = 0; b < kRoutedButtons; ++b) {
        const uint32_t mask = 1u << b;
        const bool now = (in.buttons & mask) != 0;
        const bool before = (in.previousButtons & mask) != 0;
        if (now && t->root_) {
            if (!t->events.buttonHeld.Fire(t, b))
                t->OnButtonHeld(b);
        }
        if (now && !before && t->root_) {
            // Set first: a target that leaves in its handler is forgotten again.
            t->root_->buttonPressWindow = t;
            if (!t->events.buttonPressed.Fire(t, b))
                t->OnButtonPressed(b);
        }
        if (!now && before && t->root_) {
            if (!t->events.buttonReleased.Fire(t, b))
                t->OnButtonReleased(b);
        }
        if ((in.doubleClicks & mask) && t->root_) {
            if (!t->events.doubleClick.Fire(t, b))
                t->OnDoubleClick(b);
        }
        if ((in.buttonRepeats & mask) && t->root_ && t->root_->buttonPressWindow == t) {
            if (!t->events.buttonRepeat.Fire(t, b))
                t->OnButtonRepeat(b);
        }
    }
}

void RootWindow::RouteKeys()
{
    const WindowPtr target(capture ? capture : focus);
    if (!target || target->HasState(State::kDisabled))
        return;
    const InputSample& in = GetFrameState().input;
    IWindow* t = target.Get();
    const uint8_t* now = in.Keys();
    const uint8_t* before = in.PreviousKeys();
    for (uint32_t k = 0; k < InputSample::kKeyCount; ++k) {
        const bool down = (now[k] & InputSample::kDown) != 0;
        const bool wasDown = (before[k] & InputSample::kDown) != 0;
        if (down && t->root_) {
            if (!t->events.keyHeld.Fire(t, k))
                t->OnKeyHeld(k);
        }
        if (down && !wasDown && t->root_) {
            t->root_->keyPressWindow = t;
            if (!t->events.keyPressed.Fire(t, k))
                t->OnKeyPressed(k);
        }
        if (!down && wasDown && t->root_) {
            if (!t->events.keyReleased.Fire(t, k))
                t->OnKeyReleased(k);
        }
        if (in.repeatFired[k] && t->root_ && t->root_->keyPressWindow == t) {
            if (!t->events.keyRepeat.Fire(t, k))
                t->OnKeyRepeat(k);
        }
    }
    if (in.textLength > 0 && t->root_) {
        const Text text = in.Text();
        if (!t->events.textInput.Fire(t, text))
            t->OnTextInput(text);
    }
}

void RootWindow::Update()
{
    const WindowPtr hold(this);
    FrameState& frame = GetFrameState();
    const uint32_t delta = FrameTimer::GetFrameDelta();
    // 1. Pre-order update.
    UpdatePass(this, false, delta);
    // 2. Hover.
    UpdateHover();
    // 3. A running drag follows the buttons.
    RunDragUpdate(*this);
    // 4. Shortcuts and navigation keys.
    if (!frame.inputConsumed && !HasState(State::kDisabled) && RunShortcutPass(*this))
        frame.inputConsumed = true;
    if (!frame.inputConsumed && !HasState(State::kDisabled))
        RouteButtons();
    if (!frame.inputConsumed && !HasState(State::kDisabled))
        RouteKeys();
    // 7. A press on a draggable window arms a drag.
    RunDragArming(*this);
    // 8. Files dropped on the program's window.
    RunDroppedFileOffer(*this);
    // 9. Post-order update with the frame step.
    UpdatePass(this, true, delta);
}

// --- Layout -------------------------------------------------------------------------------------------

void RootWindow::Layout()
{
    const WindowPtr hold(this);
    float rect[4];
    GetUiRectangle(rect);
    for (uint32_t a = 0; a < 2; ++a) {
        if (computedSize_[a] != rect[2 + a] || computedPosition_[a] != rect[a]) {
            RequestRelayout();
            SetSizeSpec(a, {Unit::kRootSize, rect[2 + a]});
            SetPositionSpec(a, {Unit::kRootPosition, rect[a]});
        }
    }
    lastLayoutPasses_ = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (!(flags_ & kRelayoutRequested))
            break;
        flags_ &= ~kRelayoutRequested;
        ++lastLayoutPasses_;
        InvalidateGeometry();
        auto onLayout = [](IWindow* w) { w->OnLayout(); };
        PreOrder(this, false, onLayout);
    }
    auto onLayoutDone = [](IWindow* w) { w->OnLayoutDone(); };
    PreOrder(this, true, onLayoutDone);
    // Values are computed on demand; the geometry pass asks for them so that every changed one
    // has marked its window before the mark is read.
    auto onGeometry = [](IWindow* w) {
        for (uint32_t a = 0; a < 2; ++a) {
            w->GetSize(a);
            w->GetPosition(a);
        }
        if (w->HasState(State::kGeometryChanged)) {
            w->SetStateBits(State::kGeometryChanged, false);
            w->OnGeometry();
        }
    };
    PreOrder(this, false, onGeometry);
    releaseList_.RemoveAll();
}

// --- Render ---------------------------------------------------------------------------------------------

void RootWindow::Render()
{
    const WindowPtr hold(this);
    GlStateStack& stack = GetGlStateStack();
    const bool pushed = !stack.IsEmpty() && stack.Push(stack.Top());
    stack.SetDefaults();
    stack.SetDepthTest(false);
    stack.SetAlphaTest(false);
    stack.SetBlend(true);
    stack.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const Camera::State& camera = Camera::GetState();
    const float d = static_cast<float>(Display::GetSettings().uiPlaneDistance);
    glPushMatrix();
    glTranslatef(camera.position[0] + d * camera.forward[0], camera.position[1] + d * camera.forward[1],
                 camera.position[2] + d * camera.forward[2]);
    const float back[3] = {-camera.forward[0], -camera.forward[1], -camera.forward[2]};
    const Qel::PitchYaw angles = Qel::ComputeYawPitch(back);
    constexpr float kDegrees = static_cast<float>(180.0 / kPi);
    glRotatef(angles.yaw * kDegrees, 0.0f, 1.0f, 0.0f);
    glRotatef(angles.pitch * kDegrees, 1.0f, 0.0f, 0.0f);
    glRotatef(camera.roll * kDegrees, 0.0f, 0.0f, 1.0f);
    const float scale = GetUiScale();
    glScalef(scale, scale, scale);

    popupLayer_.RemoveAll();
    if (HasState(State::kPopupLayer))
        popupLayer_.PushBack(WindowPtr(this));
    else
        DrawWindowTree(this, &popupLayer_);
    WalkPopupLayer([](IWindow* popup, ChildArray& nested) { DrawWindowTree(popup, &nested); });
    popupLayer_.RemoveAll();
    menuLayer_.RemoveAll();

    glPopMatrix();
    if (pushed)
        stack.Pop();
}

// --- The two roots ---------------------------------------------------------------------------------------

RootPtr& GetApplicationRoot() { return g_applicationRoot; }
RootPtr& GetOverlayRoot() { return g_overlayRoot; }
bool IsOverlayShown() { return (g_overlayShown & 1u) != 0; }

void ToggleOverlay()
{
    if (IsOverlayShown()) {
        g_overlayShown &= ~1u;
        if (g_overlayRoot)
            g_overlayRoot->SetDisabled(true);
        if (g_applicationRoot)
            g_applicationRoot->SetDisabled(false);
    } else {
        g_overlayShown |= 1u;
        if (g_overlayRoot)
            g_overlayRoot->SetDisabled(false);
        if (g_applicationRoot)
            g_applicationRoot->SetDisabled(true);
    }
}

void UpdateRoots()
{
    FrameState& frame = GetFrameState();
    const InputSample& in = frame.input;
    if (!frame.inputConsumed && (in.IsKeyDown(kLeftControl) || in.IsKeyDown(kRightControl)) && in.IsKeyPressed(kF12)) {
        frame.inputConsumed = true;
        ToggleOverlay();
    }
    if (const RootPtr root = g_applicationRoot)
        root->Update();
    if (const RootPtr root = g_overlayRoot)
        root->Update();
}

void LayoutRoots()
{
    if (const RootPtr root = g_applicationRoot)
        root->Layout();
    if (const RootPtr root = g_overlayRoot)
        root->Layout();
}

void RenderRoots()
{
    if (const RootPtr root = g_applicationRoot)
        root->Render();
    if (const RootPtr root = g_overlayRoot)
        root->Render();
}

void CreateOverlayRoot()
{
    // The status, log and console windows come with the overlay root.
    RootPtr root(Qel::MakeCounted<OverlayRoot>().Get());
    g_overlayRoot = root;
    if (root)
        root->SetDisabled(true);
}

void ReleaseRoots()
{
    g_overlayShown &= ~1u;
    g_overlayRoot.Reset();
    g_applicationRoot.Reset();
}

} // namespace Zorbel::Windows
