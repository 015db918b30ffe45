#include "framework/app/Display.h"

#include "framework/app/Application.h"
#include "framework/app/Camera.h"
#include "framework/app/Draw.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "framework/app/HeadMountedDrivers.h"
#include "framework/app/SceneCoarsening.h"
#include "framework/app/SceneSnapshot.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <chrono>
#include <cmath>

namespace Zorbel::Display {

namespace {

constexpr double kPi = 3.14159265358979323846;

Settings g_settings;
uint64_t g_swaps = 0;
uint32_t g_eyeSamples[2] = {0, 0};
bool (*g_modeSwitch)(Platform::AppWindow&, int, int) = nullptr;
bool g_sceneUnchanged = false; // this pass may show view 0 as kept (Present's argument)
bool g_sceneJudged = false;    // the scene's cost was measured since the rest began
SceneCoarsening g_coarsening;  // how much coarser busy passes draw the scene
bool g_drewCoarser = false;    // the last pass drew the scene coarser than its full detail
// Copying a kept picture back costs a software renderer about as much as drawing a simple
// scene (an empty project, a small picture): a scene drawn faster than this is drawn again.
constexpr std::chrono::milliseconds kSceneWorthKeeping{8};

bool IsHeadMounted() { return GlDevice::GetDisplayMode() == kHeadMountedMode; }

void Swap(Platform::AppWindow& window)
{
    window.SwapBuffers();
    ++g_swaps;
}

// The samples-passed query of an eye pass, when GL set-up made the two query names.
bool EyeQueryUsable()
{
    const HeadMountedDrivers& d = GetHeadMountedDrivers();
    return IsHeadMounted() && d.queriesAvailable && GetOcclusionQueryTable().glBeginQueryARB;
}

uint32_t EyeIndex(uint32_t eye) { return eye == kSecondEye ? 1 : 0; }

} // namespace

Settings& GetSettings() { return g_settings; }

void ResetSettings()
{
    g_settings = Settings();
    StencilClip::Reset();
    g_coarsening.Reset();
    g_drewCoarser = false;
}

ViewRect GetClientSize()
{
    ViewRect rect;
    int width = 1, height = 1;
    if (Platform::AppWindow* window = GlDevice::GetWindow())
        window->GetDrawableSize(width, height);
    rect.width = width < 1 ? 1 : width;
    rect.height = height < 1 ? 1 : height;
    return rect;
}

ViewRect GetViewRect(uint32_t view)
{
    const ViewRect& rect = g_settings.rects[view > 1 ? 1 : view];
    // A layout squeezed past nothing gives a negative size, which no viewport takes.
    if (rect.width <= 0 || rect.height <= 0)
        return GetClientSize();
    return rect;
}

Frustum ComputeFrustum(uint32_t view, uint32_t eye, const ViewRect& rect)
{
    const Settings& s = g_settings;
    const ViewSettings& v = s.views[view > 1 ? 1 : view];
    Frustum f;
    const float t = static_cast<float>(std::tan(s.fieldOfView / 2 * kPi / 180.0) * s.nearPlane);
    const float w = static_cast<float>(rect.width);
    const float h = static_cast<float>(rect.height);
    if (v.fit == 0) {
        f.left = -t;
        f.right = t;
        f.bottom = -(h / w * t);
        f.top = -f.bottom;
    } else {
        f.bottom = -t;
        f.top = t;
        f.left = -(w / h * t);
        f.right = -f.left;
    }
    f.nearPlane = s.nearPlane;
    f.farPlane = s.farPlane;
    if (v.offsetX != 0.0) {
        const double shift = (f.right - f.left) * v.offsetX;
        f.left += shift;
        f.right += shift;
    }
    if (v.offsetY != 0.0) {
        const double shift = (f.top - f.bottom) * v.offsetY;
        f.bottom += shift;
        f.top += shift;
    }
    if (eye == kFirstEye || eye == kSecondEye) {
        const float d = static_cast<float>(s.uiPlaneDistance);
        const float n = static_cast<float>(s.nearPlane);
        const float screen = static_cast<float>(s.screenWidth);
        const float separation = static_cast<float>(s.eyeSeparation);
        float shift = n != 0.0f ? static_cast<float>(f.right - f.left) * d / n : 0.0f;
        shift = screen != 0.0f ? shift * separation / screen : 0.0f;
        shift = d != 0.0f ? shift * n / d : 0.0f;
        const float half = shift * 0.5f;
        f.eyeShiftX = eye == kFirstEye ? half : -half;
        f.eyeShiftY = 0.0;
        f.eyeDistance = d;
    }
    return f;
}

Frustum GetViewBounds(uint32_t view) { return ComputeFrustum(view, kMonoEye, GetViewRect(view)); }

void SetViewport(uint32_t view, uint32_t eye)
{
    const ViewRect rect = GetViewRect(view);
    glViewport(rect.x, rect.y, rect.width, rect.height);
    const Frustum f = ComputeFrustum(view, eye, rect);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
}

void SetViewCamera(uint32_t view, uint32_t eye)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (eye == kFirstEye || eye == kSecondEye) {
        const Frustum f = ComputeFrustum(view, eye, GetViewRect(view));
        const double n = f.nearPlane;
        const float x = n != 0.0 ? static_cast<float>(f.eyeShiftX * f.eyeDistance / n) : 0.0f;
        const float y = n != 0.0 ? static_cast<float>(f.eyeShiftY * f.eyeDistance / n) : 0.0f;
        glTranslatef(x, y, static_cast<float>(f.eyeDistance - g_settings.uiPlaneDistance));
    }
    const Camera::State& camera = Camera::GetState();
    glMultMatrixf(camera.view);
    glTranslatef(-camera.position[0], -camera.position[1], -camera.position[2]);
}

void RenderViews(uint32_t eye)
{
    Application::Callbacks& callbacks = Application::GetCallbacks();
    FrameSeams& seams = GetFrameSeams();
    if (callbacks.renderBegin)
        callbacks.renderBegin(eye);
    GetGlStateStack().Apply();
    glDisable(GL_STENCIL_TEST);

    const bool headMounted = IsHeadMounted();
    const uint32_t e = headMounted ? eye : kMonoEye;
    const bool query = EyeQueryUsable();
    const HeadMountedDrivers& drivers = GetHeadMountedDrivers();
    if (query)
        GetOcclusionQueryTable().glBeginQueryARB(GL_SAMPLES_PASSED_ARB, drivers.queryNames[EyeIndex(eye)]);

    g_drewCoarser = false;
    const uint32_t mask = g_settings.viewMask;
    if (mask & 1u) {
        SetViewport(0, e);
        SetViewCamera(0, e);
        // A resting loop shows the scene it kept; the first resting pass that draws the scene
        // whole keeps it when it was costly to draw. A scene drawn with parts still missing (tiles
        // not uploaded yet) is not kept: the picture would stand for the whole rest, while the
        // passes after it complete the scene. The next resting pass judges it again.
        const bool resting = !headMounted && g_sceneUnchanged;
        if (!(resting && SceneSnapshot::Restore(GetViewRect(0)))) {
            const bool judge = resting && !g_sceneJudged;
            // A busy pass may draw the scene coarser, as slow as the passes before it were; a
            // resting pass draws the full detail (the picture it keeps is shown for the whole
            // rest). The head-mounted display never rests, so it never would come back to it.
            const bool busy = !headMounted && !g_sceneUnchanged;
            const uint32_t levels = busy ? g_coarsening.Levels() : 0;
            const uint64_t incompleteBefore = Ostrel::Projects::Detail::GetIncompleteDraws();
            const auto uploadsBefore = Ostrel::Projects::Detail::GetFrameUploadTime();
            const auto start = std::chrono::steady_clock::now();
            {
                const SceneCoarsening::Scope coarser(levels);
                if (callbacks.renderView0)
                    callbacks.renderView0();
            }
            g_drewCoarser = levels != 0;
            // A software renderer fills the triangles on threads of its own after the calls
            // return: the scene's cost is whole once they are done. The pictures' uploads cost
            // the same at any level and have an allowance of their own.
            const auto sceneCost = [&] {
                glFinish();
                const auto uploads = Ostrel::Projects::Detail::GetFrameUploadTime() - uploadsBefore;
                return std::chrono::steady_clock::now() - start - uploads;
            };
            if (judge && Ostrel::Projects::Detail::GetIncompleteDraws() == incompleteBefore) {
                g_sceneJudged = true;
                const auto cost = sceneCost();
                if (cost >= kSceneWorthKeeping)
                    SceneSnapshot::Keep(GetViewRect(0));
                // The whole scene's cost says how much coarser the next busy passes need to
                // draw it: none once the machine has gone quiet.
                g_coarsening.NoteFullScene(cost);
            }
            if (busy)
                g_coarsening.NoteScene(sceneCost());
        }
    }
    if (mask & 2u) {
        SetViewport(1, e);
        SetViewCamera(1, e);
        if (callbacks.renderView1)
            callbacks.renderView1();
        SetViewport(1, e);
        SetViewCamera(1, e);
        if (seams.drawRoots)
            seams.drawRoots();
        if (seams.drawStereoCursor)
            seams.drawStereoCursor();
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (callbacks.afterViews)
        callbacks.afterViews();

    if (query)
        GetOcclusionQueryTable().glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    if (headMounted && drivers.stereoOn && drivers.IWRSTEREO_WaitForAck)
        drivers.IWRSTEREO_WaitForAck(drivers.stereoHandle, eye == kSecondEye ? 1 : 0);
    glFinish();
    // After glFinish the result is there, so reading it never waits.
    if (query) {
        const OcclusionQueryTable& t = GetOcclusionQueryTable();
        const GLuint name = drivers.queryNames[EyeIndex(eye)];
        GLuint available = 0, samples = 0;
        t.glGetQueryObjectuivARB(name, GL_QUERY_RESULT_AVAILABLE_ARB, &available);
        if (available)
            t.glGetQueryObjectuivARB(name, GL_QUERY_RESULT_ARB, &samples);
        g_eyeSamples[EyeIndex(eye)] = samples;
    }
}

void Present(bool sceneUnchanged)
{
    Platform::AppWindow* window = GlDevice::GetWindow();
    if (!window)
        return;
    g_sceneUnchanged = sceneUnchanged;
    if (!sceneUnchanged) {
        SceneSnapshot::Forget();
        g_sceneJudged = false;
    }
    if (!IsHeadMounted()) {
        RenderViews(kMonoEye);
        Swap(*window);
        return;
    }
    const HeadMountedDrivers& d = GetHeadMountedDrivers();
    RenderViews(kFirstEye);
    Swap(*window);
    if (d.stereoOn && d.IWRSTEREO_SetLR)
        d.IWRSTEREO_SetLR(d.stereoHandle, 0);
    RenderViews(kSecondEye);
    Swap(*window);
    if (d.stereoOn && d.IWRSTEREO_SetLR)
        d.IWRSTEREO_SetLR(d.stereoHandle, 1);
}

Qel::Vector3<float> ProjectToWindow(const Qel::Vector3<float>& p)
{
    const ViewRect rect = GetViewRect(1);
    if (rect.width == 0 || rect.height == 0 || p.z == 0.0f)
        return {};
    const Frustum fr = GetViewBounds(1);
    const float l = static_cast<float>(fr.left), r = static_cast<float>(fr.right);
    const float b = static_cast<float>(fr.bottom), t = static_cast<float>(fr.top);
    const float n = static_cast<float>(fr.nearPlane), f = static_cast<float>(fr.farPlane);
    Qel::Vector3<float> w;
    w.x = ((p.x * 2 * n / -((r - l) * p.z) - (r + l) / (r - l)) * 0.5f + 0.5f) * static_cast<float>(rect.width) +
          static_cast<float>(rect.x);
    w.y = ((p.y * 2 * n / -((t - b) * p.z) - (t + b) / (t - b)) * 0.5f + 0.5f) * static_cast<float>(rect.height) +
          static_cast<float>(rect.y);
    w.z = (((f + n) * p.z + 2 * f * n) / ((f - n) * p.z) + 1) * 0.5f;
    return w;
}

Qel::Vector3<float> UnprojectFromWindow(float x, float y, float depth)
{
    const ViewRect rect = GetViewRect(1);
    if (rect.width == 0 || rect.height == 0)
        return {};
    const Frustum fr = GetViewBounds(1);
    const float l = static_cast<float>(fr.left), r = static_cast<float>(fr.right);
    const float b = static_cast<float>(fr.bottom), t = static_cast<float>(fr.top);
    const float n = static_cast<float>(fr.nearPlane), f = static_cast<float>(fr.farPlane);
    const float nx = ((x - static_cast<float>(rect.x)) / static_cast<float>(rect.width) - 0.5f) * 2;
    const float ny = ((y - static_cast<float>(rect.y)) / static_cast<float>(rect.height) - 0.5f) * 2;
    const float nz = depth * 2 - 1;
    Qel::Vector3<float> p;
    p.z = 2 * f * n / ((f - n) * nz - (f + n));
    p.y = -(((t + b) / (t - b) + ny) * p.z * (t - b)) / (2 * n);
    p.x = -(((r + l) / (r - l) + nx) * p.z * (r - l)) / (2 * n);
    return p;
}

Qel::Vector2<float> WindowToUiPlane(float x, float y, float distance)
{
    const ViewRect rect = GetViewRect(1);
    const Frustum fr = GetViewBounds(1);
    const float l = static_cast<float>(fr.left), r = static_cast<float>(fr.right);
    const float b = static_cast<float>(fr.bottom), t = static_cast<float>(fr.top);
    const float n = static_cast<float>(fr.nearPlane);
    if (n == 0.0f)
        return {};
    Qel::Vector2<float> v;
    v.x = ((x - static_cast<float>(rect.x)) / static_cast<float>(rect.width) * 2 * (r - l) - (l + r)) * distance /
          (2 * n);
    v.y = ((y - static_cast<float>(rect.y)) / static_cast<float>(rect.height) * 2 * (b - t) - (t + b)) * distance /
          (2 * n);
    return v;
}

Qel::Vector2<float> WindowToViewPlane(float x, float y, float distance)
{
    const ViewRect rect = GetViewRect(0);
    const Frustum fr = GetViewBounds(0);
    const float l = static_cast<float>(fr.left), r = static_cast<float>(fr.right);
    const float b = static_cast<float>(fr.bottom), t = static_cast<float>(fr.top);
    const float n = static_cast<float>(fr.nearPlane);
    if (n == 0.0f)
        return {};
    Qel::Vector2<float> v;
    v.x = (((x - static_cast<float>(rect.x)) / static_cast<float>(rect.width) - 0.5f) * 2 * (r - l) - (l + r)) *
          distance / (2 * n);
    v.y = (((y - static_cast<float>(rect.y)) / static_cast<float>(rect.height) - 0.5f) * 2 * (t - b) - (t + b)) *
          distance / (2 * n);
    return v;
}

void Setup()
{
    if (GetHeadMountedDrivers().stereoOn) {
        GlDevice::SetDisplayMode(kHeadMountedMode);
        if (Platform::AppWindow* window = GlDevice::GetWindow())
            EnterHeadMountedMode(*window); // a refused switch still renders, on the unchanged display
        g_settings.screenWidth = kHeadMountedScreenWidth;
    }
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

bool EnterHeadMountedMode(Platform::AppWindow& window)
{
    window.MakeBorderless(0, 0, kHeadMountedWidth, kHeadMountedHeight);
    const bool switched = g_modeSwitch ? g_modeSwitch(window, kHeadMountedWidth, kHeadMountedHeight)
                                       : window.SwitchDisplayMode(kHeadMountedWidth, kHeadMountedHeight);
    if (!switched)
        return false;
    window.Show();
    return true;
}

void SetDisplayModeSwitch(bool (*change)(Platform::AppWindow&, int, int)) { g_modeSwitch = change; }

uint64_t GetSwapCount() { return g_swaps; }
bool DrewSceneCoarser() { return g_drewCoarser; }
uint32_t GetEyeSamples(uint32_t index) { return g_eyeSamples[index > 1 ? 1 : index]; }

} // namespace Zorbel::Display
