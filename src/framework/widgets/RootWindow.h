#pragma once
// The window at the top of a tree. It owns the tree's interaction state (pointer, hover,
// capture, focus, the windows that got the last press, drag state) and runs the tree once per
// frame: Update routes the frame's input into it, Layout fits the root to the view and lays the
// tree out, Render draws it on the interface plane. The program has two roots: the application
// root (made by the program's main window code) and the overlay root; Ctrl+F12 moves the input
// between them. Main thread only.
#include "framework/widgets/Window.h"

namespace Zorbel::Windows {

class RootWindow : public IWindow {
public:
    static const TypeTag kTypeTag;

    // Root flag bits.
    static constexpr uint32_t kDragArmed = 1u << 0;
    static constexpr uint32_t kDragButton0 = 1u << 1;
    static constexpr uint32_t kDragButton1 = 1u << 2;
    static constexpr uint32_t kRelayoutRequested = 1u << 3;

    RootWindow();
    ~RootWindow() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    float GetSpacing(uint32_t axis) override;
    float GetPadding(uint32_t side) override;

    // Appended after IWindow's slots.
    virtual void Update();
    virtual void Layout();
    virtual void Render();

    // The hit of a point in interface units (the popup layer first, then the tree), or null.
    IWindow* HitTest(float x, float y);

    void RequestRelayout() { flags_ |= kRelayoutRequested; }
    bool IsRelayoutRequested() const { return (flags_ & kRelayoutRequested) != 0; }
    // Relayout passes run by the last Layout (0, 1 or 2).
    uint32_t GetLastLayoutPasses() const { return lastLayoutPasses_; }

    void SetSpacing(uint32_t axis, float spacing) { spacing_[axis] = spacing; }

    float pointer[2] = {0, 0};
    float captureAnchor[2] = {0, 0};
    float dragStart[2] = {0, 0};
    uint32_t flags_ = 0;
    IWindow* capture = nullptr;
    IWindow* focus = nullptr;
    IWindow* dragSource = nullptr;
    IWindow* hover = nullptr;
    IWindow* keyPressWindow = nullptr;
    IWindow* buttonPressWindow = nullptr;

    // Windows released so far by detaching, still held until the end of the next Layout.
    uint32_t ReleaseListCount() const { return releaseList_.Count(); }

private:
    friend class IWindow;

    void UpdatePass(IWindow* window, bool post, uint32_t deltaMs);
    void ComputePointer();
    void UpdateHover();
    void RouteButtons();
    void RouteKeys();
    IWindow* HitWindow(IWindow* window, float x, float y, const float clip[4]);
    // Appends the popup-layer windows inside `window` (not those nested in them) to `into`.
    static void CollectPopups(IWindow* window, ChildArray& into);
    // Walks the popup layer from the popups listed in popupLayer_ in the order they are drawn:
    // expand(popup, list) runs on each (drawing it, or collecting) and appends the popups
    // nested in it to `list`; the menu-layer windows move to menuLayer_ and come last, in the
    // order they opened, with what they hold after them.
    template <typename Expand>
    void WalkPopupLayer(Expand expand);
    // ClearHover and CollectPopups in one walk (the hover step runs both over every window).
    void ClearHoverCollectPopups(IWindow* window, bool clear);
    // The hit test over the popups already in the popup layer, then the tree.
    IWindow* HitTestCollected(float x, float y);
    void ForgetWindow(IWindow* window);
    // ForgetWindow on every root alive (a window being destroyed).
    static void ForgetInLiveRoots(IWindow* window);

    float spacing_[2];
    uint32_t lastLayoutPasses_ = 0;
    // The popup layer in the order it is drawn (and hit in reverse): the floating windows and
    // other popup-layer windows in tree order, nested ones after those that hold them; the menu
    // layer above all of them.
    ChildArray popupLayer_;
    ChildArray menuLayer_;
    ChildArray releaseList_;
};

using RootPtr = Qel::IntrusivePtr<RootWindow, Qel::Threading::UnsafePolicy>;

// The two roots and the overlay-shown flag.
RootPtr& GetApplicationRoot();
RootPtr& GetOverlayRoot();
bool IsOverlayShown();

// The frame's steps: Ctrl+F12, then Update on the application root and the overlay root.
void UpdateRoots();
// Layout on the application root, then on the overlay root.
void LayoutRoots();
// Render of both roots, application root first (the interface pass of each view or eye).
void RenderRoots();
// GL set-up: a new overlay root, disabled, replacing the previous one.
void CreateOverlayRoot();
// GL teardown: both roots released, the overlay-shown flag cleared.
void ReleaseRoots();
void ToggleOverlay();

// The interface rectangle of view 1 {x, y, width, height}, in interface units.
void GetUiRectangle(float rect[4]);
// tan(field of view / 2) × the interface-plane distance: one interface unit in eye units.
float GetUiScale();
// The stereo cursor's point in interface units, as the roots' hover reads it.
void GetCursorPointer(float pointer[2]);

} // namespace Zorbel::Windows
