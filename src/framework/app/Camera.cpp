#include "framework/app/Camera.h"

#include "framework/app/CameraMath.h"
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "framework/app/HeadMountedDrivers.h"
#include "framework/app/Input.h"
#include "framework/app/StereoCursor.h"
#include "platform/AppWindow.h"

#include <cmath>
#include <cstring>

namespace Zorbel::Camera {

namespace {

// Pointer motion to camera units: 3 / 1200 of the navigation scale per pixel (the system's
// pointer moves about a pixel per count of a mouse moved slowly, so a hand's motion moves and
// turns the camera as far as the counts of a mouse read directly did); one wheel unit
// moves 0.00125 of it; PageUp / PageDown stand for 150 wheel units (300 when rolling); a wheel
// notch of roll (120 / 18) turns by pi / 300 per unit.
constexpr float kMoveFactor = 3.0f / 1200.0f;
constexpr float kDepthFactor = 0.00125f;
constexpr int32_t kKeyDepth = 150;
constexpr int32_t kKeyRoll = 300;
constexpr float kTurnFactor = 0.001f;
constexpr float kRollStep = 0.010471975f; // pi / 300

State g_camera;
bool g_fullScreen = false;

void Multiply(float out[16], const float a[16], const float b[16])
{
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

void RotationX(float m[16], float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    const float v[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    std::memcpy(m, v, sizeof v);
}

void RotationZ(float m[16], float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    const float v[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, v, sizeof v);
}

void RotationY(float m[16], float angle) { Qel::MakeRotationYMatrix4(m, {std::sin(angle), std::cos(angle)}); }

// W applied to a direction.
void Turn(const float w[16], const float in[3], float out[3])
{
    float v[4] = {in[0], in[1], in[2], 1.0f};
    Qel::MultiplyVector4Matrix4(v, w);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

bool Held(const InputSample& s, uint8_t a, uint8_t b) { return s.IsKeyDown(a) || s.IsKeyDown(b); }

// The depth or roll input: the wheel, or a fixed amount while PageUp / PageDown or a bracket key
// is held (PageDown wins when both are).
int32_t KeyedAmount(const InputSample& s, int32_t amount)
{
    int32_t z = s.wheel;
    if (Held(s, Keys::kPageUp, Keys::kOpenBracket))
        z = -amount;
    if (Held(s, Keys::kPageDown, Keys::kCloseBracket))
        z = amount;
    return z;
}

void ToggleFullScreen()
{
    Platform::AppWindow* window = GlDevice::GetWindow();
    if (!window)
        return;
    if (!g_fullScreen) {
        if (window->SetDesktopFullscreen(true))
            g_fullScreen = true;
    } else {
        window->SetDesktopFullscreen(false);
        g_fullScreen = false;
    }
}

// F11: the camera goes home while the cursor keeps its place on the screen.
void ResetKeepingCursor()
{
    float* cursor = StereoCursor::GetState().position;
    const float relative[3] = {cursor[0] - g_camera.position[0], cursor[1] - g_camera.position[1],
                               cursor[2] - g_camera.position[2]};
    float eye[3];
    Turn(g_camera.view, relative, eye);
    const Qel::Vector3<float> window = Display::ProjectToWindow({eye[0], eye[1], eye[2]});
    Reset();
    const Qel::Vector3<float> back = Display::UnprojectFromWindow(window.x, window.y, window.z);
    const float p[3] = {back.x, back.y, back.z};
    float world[3];
    Turn(g_camera.world, p, world);
    for (int i = 0; i < 3; ++i)
        cursor[i] = g_camera.position[i] + world[i];
}

} // namespace

State& GetState() { return g_camera; }

void SetRotation(float pitch, float yaw, float roll)
{
    g_camera.pitch = pitch;
    g_camera.yaw = yaw;
    g_camera.roll = roll;
    float rx[16], ry[16], rz[16];
    RotationZ(rz, -roll);
    RotationX(rx, -pitch);
    RotationY(ry, -yaw);
    Multiply(g_camera.view, rz, rx);
    Multiply(g_camera.view, g_camera.view, ry);
    RotationY(ry, yaw);
    RotationX(rx, pitch);
    RotationZ(rz, roll);
    Multiply(g_camera.world, ry, rx);
    Multiply(g_camera.world, g_camera.world, rz);
    float v[4] = {0, 0, -1, 1};
    Qel::MultiplyVector4Matrix4(v, g_camera.world);
    g_camera.forward[0] = v[0];
    g_camera.forward[1] = v[1];
    g_camera.forward[2] = v[2];
}

void Reset()
{
    const float scale = g_camera.navigationScale;
    g_camera = State();
    g_camera.navigationScale = scale;
}

void Navigate()
{
    InputSample& s = GetFrameState().input;
    g_camera.navigating = false;
    const bool captured = Input::IsCaptured();
    HeadMountedDrivers& drivers = GetHeadMountedDrivers();
    const bool tracker = drivers.trackerOpen;
    if (tracker) {
        if (s.IsKeyDown(Keys::kF12) && drivers.IWRZeroSet)
            drivers.IWRZeroSet();
        float yaw = 0, pitch = 0, roll = 0;
        if (GetHeadTracking(yaw, pitch, roll))
            SetRotation(pitch, yaw, -roll);
    }
    if (captured && s.IsKeyPressed(Keys::kF10))
        ToggleFullScreen();
    if (captured && s.IsKeyDown(Keys::kF11))
        ResetKeepingCursor();

    const float scale = g_camera.navigationScale;
    if (captured && Held(s, Keys::kLeftShift, Keys::kRightShift)) {
        g_camera.navigating = true;
        const int32_t z = KeyedAmount(s, kKeyDepth);
        const float move[3] = {static_cast<float>(s.dx) * kMoveFactor * scale,
                               -static_cast<float>(s.dy) * kMoveFactor * scale,
                               -static_cast<float>(z) * kDepthFactor * scale};
        float world[3];
        Turn(g_camera.world, move, world);
        for (int i = 0; i < 3; ++i)
            g_camera.position[i] += world[i];
        s.wheel = 0;
    } else if (!tracker && captured && Held(s, Keys::kLeftControl, Keys::kRightControl)) {
        g_camera.navigating = true;
        const int32_t r = KeyedAmount(s, kKeyRoll);
        if (s.dx != 0 || s.dy != 0 || r != 0) {
            static const float kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};
            float x[3], y[3], zAxis[3];
            Turn(g_camera.world, kX, x);
            Turn(g_camera.world, kY, y);
            Turn(g_camera.world, kZ, zAxis);
            float d[4];
            for (int i = 0; i < 3; ++i)
                d[i] = zAxis[i] - kTurnFactor * static_cast<float>(s.dx) * x[i] +
                       kTurnFactor * static_cast<float>(s.dy) * y[i];
            d[3] = 1.0f;
            const float yaw = std::atan2(d[0], d[2]);
            float m[16];
            Qel::MakeRotationYMatrix4(m, {std::sin(-yaw), std::cos(-yaw)});
            Qel::MultiplyVector4Matrix4(d, m);
            const float pitch = std::atan2(-d[1], d[2]);
            const float roll = g_camera.roll + (static_cast<float>(r) / 18.0f) * kRollStep;
            SetRotation(pitch, yaw, roll);
        }
    }
}

Ray GetPickRay()
{
    const Display::Frustum f = Display::GetViewBounds(0);
    const float n = static_cast<float>(f.nearPlane);
    const InputSample& s = GetFrameState().input;
    const Display::ViewRect client = Display::GetClientSize();
    const Qel::Vector2<float> p =
        Display::WindowToViewPlane(static_cast<float>(s.x), static_cast<float>(client.height - s.y), n);
    const float local[3] = {p.x, p.y, -n};
    float world[3];
    Turn(g_camera.world, local, world);
    Ray ray;
    for (int i = 0; i < 3; ++i) {
        ray.origin[i] = g_camera.position[i];
        ray.through[i] = static_cast<double>(g_camera.position[i]) + world[i];
    }
    return ray;
}

bool IsFramed() { return !g_fullScreen; }

} // namespace Zorbel::Camera
