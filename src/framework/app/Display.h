#pragma once
// The display of the main window: the display settings and view rectangles, the perspective
// frustum of each view (with the eye shift of the head-mounted page-flip mode), one rendering pass
// of view 0 (the scene, drawn by the application) and view 1 (the interface plane with the root
// windows and the stereo cursor), the buffer swaps per mode, the conversions between window
// pixels and view coordinates, and nested stencil clipping.
//
// Window coordinates follow OpenGL: origin at the lower left of the client area, in pixels.
#include "base/Geometry.h"

#include <cstdint>

namespace Platform {
class AppWindow;
}

namespace Zorbel::Display {

inline constexpr uint32_t kMonoMode = 0;
inline constexpr uint32_t kHeadMountedMode = 4;

// Eyes of a pass: 1 mono, 2 the first, 3 the second.
inline constexpr uint32_t kMonoEye = 1;
inline constexpr uint32_t kFirstEye = 2;
inline constexpr uint32_t kSecondEye = 3;

// The virtual screen of the head-mounted display is 1.25984 m wide; a desktop screen is taken
// as 0.887 m. The eyes are 0.062 m apart.
inline constexpr double kDesktopScreenWidth = 0.887;
inline constexpr double kHeadMountedScreenWidth = 1.25984;
inline constexpr double kEyeSeparation = 0.062;

// The head-mounted display's own resolution.
inline constexpr int kHeadMountedWidth = 640;
inline constexpr int kHeadMountedHeight = 480;

// {x, y, width, height} in window pixels; zero (or negative) width or height means the whole
// client area.
struct ViewRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct ViewSettings {
    uint32_t fit = 0;      // 0: the field of view spans the width; otherwise the height
    double offsetX = 0.0;  // frustum offset as fractions of its width and height
    double offsetY = 0.0;
    // Set by the application's layout beside the others, for the view's own use: half the
    // extent of the picture the view shows along its fit axis (in the picture's pixels), and a
    // scale of the lens on each axis.
    double halfExtent = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

struct Settings {
    double fieldOfView = 45.0; // degrees
    double uiPlaneDistance = 6.0;
    double nearPlane = 1.0;
    double farPlane = 256.0;
    ViewSettings views[2];
    double eyeSeparation = kEyeSeparation;
    double screenWidth = kDesktopScreenWidth;
    ViewRect rects[2];
    uint32_t viewMask = 3; // bit 0 view 0, bit 1 view 1
};

// The glFrustum arguments, then the eye shift and the eye distance (0 for a mono pass).
struct Frustum {
    double left = 0, right = 0, bottom = 0, top = 0, nearPlane = 0, farPlane = 0;
    double eyeShiftX = 0, eyeShiftY = 0, eyeDistance = 0;
};

// Rewritten by the application at every layout; read at the start of each pass.
Settings& GetSettings();
// Context creation: default settings, both views enabled, no stencil clipping, the scene at its
// full detail.
void ResetSettings();

// Render and swap; the last step of every frame pass. sceneUnchanged: nothing happened since the
// last pass that could change view 0 (the frame loop rests), so the scene drawn in the first such
// pass is kept and later ones show it again instead of drawing it.
void Present(bool sceneUnchanged = false);
// One rendering pass for an eye.
void RenderViews(uint32_t eye);
// Viewport and projection, then the model-view matrix, of a view.
void SetViewport(uint32_t view, uint32_t eye);
void SetViewCamera(uint32_t view, uint32_t eye);

Frustum ComputeFrustum(uint32_t view, uint32_t eye, const ViewRect& rect);
// The frustum of a mono pass over the view's rectangle.
Frustum GetViewBounds(uint32_t view);
// {0, 0, width, height} of the client area, each at least 1.
ViewRect GetClientSize();
// The view's rectangle, or the client area where it has no size.
ViewRect GetViewRect(uint32_t view);

// View-1 eye coordinates to window x, y and depth (0..1), and back. A zero-sized rectangle
// gives (0, 0, 0) back.
Qel::Vector3<float> ProjectToWindow(const Qel::Vector3<float>& point);
Qel::Vector3<float> UnprojectFromWindow(float x, float y, float depth);
// A size in pixels as a size on the interface plane at distance d (y is negative: window rows
// count downwards).
Qel::Vector2<float> WindowToUiPlane(float x, float y, float distance);
// A window position as a position on view 0's plane at distance d.
Qel::Vector2<float> WindowToViewPlane(float x, float y, float distance);

// The last display step of GL set-up: page-flip mode when the stereo shutter is on.
void Setup();
// A borderless 640 x 480 window at the top left, then the display switched to 640 x 480; false
// when the switch is refused (the window keeps its new shape).
bool EnterHeadMountedMode(Platform::AppWindow& window);
// Test hook: replaces the display-mode switch of EnterHeadMountedMode (null: the window's own).
void SetDisplayModeSwitch(bool (*change)(Platform::AppWindow& window, int width, int height));

// Buffer swaps since start (tests see where a swap came among other calls).
uint64_t GetSwapCount();
// Whether the last pass drew view 0 coarser than its full detail, as a busy pass does while
// drawing the scene is slow: the loop then draws it whole at once when it comes to rest.
bool DrewSceneCoarser();
// Samples that passed in the last head-mounted pass of each eye (0 first, 1 second).
uint32_t GetEyeSamples(uint32_t index);

// A quad over the whole viewport in opaque white, with identity matrices.
void DrawFullWindowQuad();

// Nested clipping through the stencil buffer: each level owns one stencil bit, and a pixel is
// inside level n when its lowest n bits are set. A window writes its clip shape between
// BeginMask and EndMask, enters a level with Push, draws its children and leaves with Pop.
namespace StencilClip {
void BeginMask(bool includeNextLevel);
void EndMask();
void Push();
void Pop();
// Nesting depth (levels beyond the stencil bits count here, but add no bit).
uint32_t GetLevel();
// Context creation: level 0 and the stencil bits of the current context.
void Reset();
// Stencil bits in use (at most 31); tests lower it.
uint32_t GetAvailableBits();
void SetAvailableBits(uint32_t bits);
} // namespace StencilClip

} // namespace Zorbel::Display
