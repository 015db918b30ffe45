// Camera navigation: the keys and the mouse of one sampled frame against the camera they leave
// behind, the head tracker double taking over the rotation, full screen, picking rays, and a
// whole frame whose scene moves on screen after a Shift move.
// sanitize: serial
#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/HeadMountedDrivers.h"
#include "framework/app/Input.h"
#include "platform/DynamicLibrary.h"
#include "support/PixelReader.h"
#include "support/TestApplication.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/InputInjector.h"

namespace {

namespace fs = std::filesystem;
namespace K = Zorbel::Keys;
using Zorbel::Camera::GetState;

constexpr float kPi = 3.14159265f;
constexpr float kTrackerUnit = 9.58738e-5f;

Zorbel::InputSample& Sample() { return Zorbel::GetFrameState().input; }

// One sampled frame: the keys held now and in the previous frame, the motion and the wheel.
void SetFrame(const std::vector<uint8_t>& held, int32_t dx, int32_t dy, int32_t wheel)
{
    Zorbel::InputSample& s = Sample();
    for (auto& table : s.keys)
        std::fill(std::begin(table), std::end(table), uint8_t(0));
    for (uint8_t k : held) {
        s.keys[0][k] = Zorbel::InputSample::kDown;
        s.keys[1][k] = Zorbel::InputSample::kDown;
    }
    s.dx = dx;
    s.dy = dy;
    s.wheel = wheel;
}

// The mouse captured without a window (no device: nothing polls it here), the camera at home with
// the navigation scale of a 1920-pixel-wide view.
class Navigation : public testing::Test {
protected:
    void SetUp() override
    {
        Zorbel::GetFrameState() = Zorbel::FrameState();
        Zorbel::Input::Start();
        Zorbel::Input::Capture();
        Zorbel::Camera::Reset();
        GetState().navigationScale = 960.0f;
    }
    void TearDown() override
    {
        Zorbel::Input::Shutdown();
        GetState().navigationScale = 1.0f;
        Zorbel::Camera::Reset();
        Zorbel::GetFrameState() = Zorbel::FrameState();
    }
};

void ExpectPosition(float x, float y, float z)
{
    const float* p = GetState().position;
    EXPECT_NEAR(p[0], x, 1e-2f);
    EXPECT_NEAR(p[1], y, 1e-2f);
    EXPECT_NEAR(p[2], z, 1e-2f);
}

void ExpectAngles(float pitch, float yaw, float roll)
{
    EXPECT_NEAR(GetState().pitch, pitch, 1e-4f);
    EXPECT_NEAR(GetState().yaw, yaw, 1e-4f);
    EXPECT_NEAR(GetState().roll, roll, 1e-4f);
}

} // namespace

TEST_F(Navigation, OneFrameOfKeysAndMouseTable)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> held;
        int32_t dx, dy, wheel;
        float startYaw;
        float position[3];
        float pitch, yaw, roll;
        int32_t wheelAfter;
        bool navigating;
    };
    // S = 960: one pixel of motion moves 3 / 1200 x 960 = 2.4 units, one wheel unit 1.2, PageUp / PageDown
    // 150 wheel units (180 units), and turn roll by 300 / 18 x pi / 300 = 10 degrees.
    const float tenDegrees = kPi / 18;
    const Case cases[] = {
        {"Shift and 100 right move along X", {K::kLeftShift}, 100, 0, 0, 0, {240, 0, 0}, 0, 0, 0, 0, true},
        {"right Shift and 50 down move down", {K::kRightShift}, 0, 50, 0, 0, {0, -120, 0}, 0, 0, 0, 0, true},
        {"Shift and a wheel notch move forward and take the wheel", {K::kLeftShift}, 0, 0, 120, 0, {0, 0, -144}, 0, 0, 0, 0, true},
        {"Shift moves along the camera's own X", {K::kLeftShift}, 100, 0, 0, kPi / 2, {0, 0, -240}, 0, kPi / 2, 0, 0, true},
        {"Shift and PageUp move back", {K::kLeftShift, K::kPageUp}, 0, 0, 120, 0, {0, 0, 180}, 0, 0, 0, 0, true},
        {"Shift and the left bracket move back", {K::kLeftShift, K::kOpenBracket}, 0, 0, 0, 0, {0, 0, 180}, 0, 0, 0, 0, true},
        {"Shift and PageDown move forward", {K::kLeftShift, K::kPageDown}, 0, 0, 0, 0, {0, 0, -180}, 0, 0, 0, 0, true},
        {"PageUp and PageDown together move forward", {K::kLeftShift, K::kPageUp, K::kPageDown}, 0, 0, 0, 0, {0, 0, -180}, 0,
         0, 0, 0, true},
        {"Ctrl and 100 left turn about 0.1 of yaw", {K::kLeftControl}, -100, 0, 0, 0, {0, 0, 0}, 0, std::atan2(0.1f, 1.0f), 0,
         0, true},
        {"Ctrl and 100 down pitch down", {K::kRightControl}, 0, 100, 0, 0, {0, 0, 0}, -std::atan2(0.1f, 1.0f), 0, 0, 0, true},
        {"Ctrl and PageDown roll 10 degrees", {K::kLeftControl, K::kPageDown}, 0, 0, 0, 0, {0, 0, 0}, 0, 0, tenDegrees, 0, true},
        {"Ctrl and PageUp roll back 10 degrees", {K::kLeftControl, K::kPageUp}, 0, 0, 0, 0, {0, 0, 0}, 0, 0, -tenDegrees, 0, true},
        {"Ctrl and the right bracket roll", {K::kLeftControl, K::kCloseBracket}, 0, 0, 0, 0, {0, 0, 0}, 0, 0, tenDegrees, 0, true},
        {"Ctrl rolls with the wheel and leaves it", {K::kLeftControl}, 0, 0, 120, 0, {0, 0, 0}, 0, 0, 120.0f / 18 * kPi / 300,
         120, true},
        {"Ctrl without motion only marks navigation", {K::kLeftControl}, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0, true},
        {"Shift wins over Ctrl", {K::kLeftShift, K::kLeftControl}, 100, 0, 0, 0, {240, 0, 0}, 0, 0, 0, 0, true},
        {"no modifier does nothing", {}, 100, 40, 120, 0, {0, 0, 0}, 0, 0, 0, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zorbel::Camera::Reset();
        Zorbel::Camera::SetRotation(0, c.startYaw, 0);
        Zorbel::Input::SetPointer(500, 400);
        SetFrame(c.held, c.dx, c.dy, c.wheel);
        Zorbel::Camera::Navigate();
        ExpectPosition(c.position[0], c.position[1], c.position[2]);
        ExpectAngles(c.pitch, c.yaw, c.roll);
        EXPECT_EQ(Sample().wheel, c.wheelAfter);
        EXPECT_EQ(GetState().navigating, c.navigating);
        // The pointer is the system's: moving the camera leaves it and its motion as they came.
        EXPECT_EQ(Sample().x, 500);
        EXPECT_EQ(Sample().y, 400);
        EXPECT_EQ(Sample().dx, c.dx);
        EXPECT_EQ(Sample().dy, c.dy);
    }
}

TEST_F(Navigation, HeldPageDownRollsEveryFrameAndNothingMovesWithoutCapture)
{
    for (int frame = 0; frame < 3; ++frame) {
        SetFrame({K::kLeftControl, K::kPageDown}, 0, 0, 0);
        Zorbel::Camera::Navigate();
    }
    ExpectAngles(0, 0, 3 * kPi / 18);

    Zorbel::Camera::Reset();
    Zorbel::Input::Release();
    for (uint8_t modifier : {K::kLeftShift, K::kLeftControl}) {
        SetFrame({modifier, K::kPageDown}, 100, 100, 120);
        Zorbel::Camera::Navigate();
        ExpectPosition(0, 0, 0);
        ExpectAngles(0, 0, 0);
        EXPECT_FALSE(GetState().navigating);
        EXPECT_EQ(Sample().wheel, 120);
    }
}

// ---- the head tracker double ----

namespace {

std::vector<std::string> g_trackerCalls;
void LogTrackerCall(const char* call) { g_trackerCalls.emplace_back(call); }

class Tracker : public Navigation {
protected:
    void SetUp() override
    {
        Navigation::SetUp();
        folder_ = fs::temp_directory_path() / ("ostrel-camera-tracker-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path built = fs::canonical("/proc/self/exe").parent_path().parent_path() / "libs";
        fs::copy_file(built / Zorbel::kTrackerLibrary, folder_ / Zorbel::kTrackerLibrary);
        Platform::SetDriverFolder(folder_.string());
        // The same file as the loader opens, so both handles share the double's readings.
        control_ = dlopen((folder_ / Zorbel::kTrackerLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(control_, nullptr) << dlerror();
        auto configure = reinterpret_cast<void (*)(int, void (*)(const char*))>(dlsym(control_, "TestTrackerConfigure"));
        setReading_ = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(dlsym(control_, "TestTrackerSetReading"));
        ASSERT_NE(configure, nullptr);
        ASSERT_NE(setReading_, nullptr);
        configure(0, &LogTrackerCall);
        Zorbel::LoadHeadTracker();
        ASSERT_TRUE(Zorbel::GetHeadMountedDrivers().trackerOpen);
        g_trackerCalls.clear();
    }
    void TearDown() override
    {
        Zorbel::UnloadHeadTracker();
        if (control_)
            dlclose(control_);
        Platform::SetDriverFolder(fs::canonical("/proc/self/exe").parent_path().string());
        fs::remove_all(folder_);
        Navigation::TearDown();
    }
    void SetReading(int32_t yaw, int32_t pitch, int32_t roll, int32_t result = 0) { setReading_(yaw, pitch, roll, result); }

    fs::path folder_;
    void* control_ = nullptr;
    void (*setReading_)(int32_t, int32_t, int32_t, int32_t) = nullptr;
};

} // namespace

TEST_F(Tracker, ReadingsSetTheRotationWithRollNegatedAndCtrlNeverTurns)
{
    SetReading(16384, -8192, 4096);
    SetFrame({}, 0, 0, 0);
    Zorbel::Camera::Navigate();
    ExpectAngles(-8192 * kTrackerUnit, 16384 * kTrackerUnit, -4096 * kTrackerUnit);
    // A quarter turn of yaw looks along -X.
    EXPECT_NEAR(GetState().forward[0], -std::cos(8192 * kTrackerUnit), 1e-3f);

    // Ctrl with motion and roll keys: the head alone decides, every frame.
    SetReading(-2000, 1000, -3000);
    SetFrame({K::kLeftControl, K::kPageDown}, -100, 50, 120);
    Zorbel::Camera::Navigate();
    ExpectAngles(1000 * kTrackerUnit, -2000 * kTrackerUnit, 3000 * kTrackerUnit);
    EXPECT_FALSE(GetState().navigating);
    EXPECT_EQ(Sample().wheel, 120);
    EXPECT_EQ(Sample().dx, -100) << "nothing pinned the pointer";

    // Shift still moves, along the tracked camera's own axes.
    SetReading(16384, 0, 0);
    SetFrame({K::kLeftShift}, 100, 0, 0);
    Zorbel::Camera::Navigate();
    ExpectPosition(0, 0, -240);
    EXPECT_TRUE(GetState().navigating);

    // A reading that is not valid leaves the rotation as it was.
    SetReading(0, 0, 0, 1);
    SetFrame({}, 0, 0, 0);
    Zorbel::Camera::Navigate();
    ExpectAngles(0, 16384 * kTrackerUnit, 0);
}

TEST_F(Tracker, HeldF12ZeroesTheTrackerEveryFrameBeforeReadingIt)
{
    for (int frame = 0; frame < 3; ++frame) {
        SetFrame({K::kF12}, 0, 0, 0);
        Zorbel::Camera::Navigate();
    }
    SetFrame({}, 0, 0, 0);
    Zorbel::Camera::Navigate();
    EXPECT_EQ(g_trackerCalls, (std::vector<std::string>{"IWRZeroSet", "IWRGetTracking", "IWRZeroSet", "IWRGetTracking",
                                                         "IWRZeroSet", "IWRGetTracking", "IWRGetTracking"}));
}

// ---- whole frames: full screen, picking and the scene on screen ----

namespace {

using TestSupport::InjectMode;
using TestSupport::InputInjector;
using TestSupport::TestApp;
namespace D = Zorbel::Display;

// A red square in view 0, half-size 0.1, five units ahead of the camera's home.
constexpr float kQuadX = 0.0f, kQuadY = 0.0f, kQuadZ = -5.0f, kQuadHalf = 0.1f;
constexpr uint32_t kRed = 0xFF0000;
TestSupport::PixelReader g_pixels;
bool g_capture = false;

bool DrawQuad()
{
    Zorbel::GetGlStateStack().SetTexture2D(false);
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex3f(kQuadX - kQuadHalf, kQuadY - kQuadHalf, kQuadZ);
    glVertex3f(kQuadX + kQuadHalf, kQuadY - kQuadHalf, kQuadZ);
    glVertex3f(kQuadX + kQuadHalf, kQuadY + kQuadHalf, kQuadZ);
    glVertex3f(kQuadX - kQuadHalf, kQuadY + kQuadHalf, kQuadZ);
    glEnd();
    return true;
}

bool CaptureAfterViews()
{
    if (g_capture) {
        g_capture = false;
        const D::ViewRect client = D::GetClientSize();
        g_pixels.Capture("Camera-shift-move", client.width, client.height);
    }
    return true;
}

} // namespace

TEST(CameraFrame, F10TogglesFullScreenOnlyWhileCaptured)
{
    TestApp app;
    InputInjector in(InjectMode::Sdl);
    std::vector<bool> framed, fullScreen, captured, f10Down;
    app.onUpdate = [&](int n) {
        Platform::AppWindow* window = Zorbel::Application::GetWindow();
        framed.push_back(Zorbel::Camera::IsFramed());
        fullScreen.push_back(window && window->IsFullscreen());
        captured.push_back(Zorbel::Input::IsCaptured());
        f10Down.push_back(Sample().IsKeyPressed(K::kF10));
        switch (n) {
        case 2: in.MoveTo(100, 100); break;
        case 4: in.Tap(K::kF10); break;  // polled on 5
        case 8: in.Tap(K::kF10); break;  // polled on 9
        // A mouse that cannot be read is let go on 13 and stays free; the keyboard stays on.
        case 12: Zorbel::Input::SetDeviceFailure(true); break;
        case 14: in.Tap(K::kF10); break; // polled on 15, not captured
        case 18: Zorbel::Application::PostQuitRequest(); break;
        default: break;
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::Input::SetDeviceFailure(false);
    ASSERT_GE(framed.size(), 18u);
    // Entry n - 1 is what update n saw.
    EXPECT_TRUE(captured[4 - 1]);
    EXPECT_TRUE(framed[4 - 1]);
    EXPECT_FALSE(framed[5 - 1]);
    EXPECT_TRUE(fullScreen[5 - 1]);
    EXPECT_FALSE(framed[8 - 1]);
    EXPECT_TRUE(framed[9 - 1]);
    EXPECT_FALSE(fullScreen[9 - 1]);
    EXPECT_FALSE(captured[13 - 1]);
    EXPECT_FALSE(captured[17 - 1]);
    EXPECT_TRUE(f10Down[15 - 1]) << "the keyboard stays on, so the press is seen";
    EXPECT_TRUE(framed[15 - 1]);
    EXPECT_TRUE(framed[17 - 1]);
    EXPECT_FALSE(fullScreen[17 - 1]);
}

TEST(CameraFrame, PickRayThroughViewZeroCentreRunsAlongTheView)
{
    TestApp app;
    struct Result {
        Zorbel::Camera::Ray ray;
        double expected[3];
    };
    std::vector<Result> results;
    app.onUpdate = [&](int n) {
        if (n != 3) {
            if (n > 3)
                Zorbel::Application::PostQuitRequest();
            return;
        }
        // View 0 in part of the window, its centre on a whole pixel.
        const D::ViewRect client = D::GetClientSize();
        D::GetSettings().rects[0] = {40, 20, 300, 200};
        Zorbel::Input::SetPointer(40 + 150, client.height - (20 + 100));
        Zorbel::Camera::Reset();
        results.push_back({Zorbel::Camera::GetPickRay(), {0, 0, -1}});
        // Turned a quarter to the left and moved: along -X from the camera's place.
        Zorbel::Camera::SetRotation(0, kPi / 2, 0);
        GetState().position[0] = 3;
        GetState().position[2] = -2;
        results.push_back({Zorbel::Camera::GetPickRay(), {-1, 0, 0}});
        Zorbel::Camera::Reset();
        D::ResetSettings();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(results.size(), 2u);
    const double origins[2][3] = {{0, 0, 0}, {3, 0, -2}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Zorbel::Camera::Ray& r = results[i].ray;
        double d[3], length = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(r.origin[k], origins[i][k]);
            d[k] = r.through[k] - r.origin[k];
            length += d[k] * d[k];
        }
        length = std::sqrt(length);
        ASSERT_GT(length, 0.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d[k] / length, results[i].expected[k], 1e-6) << k;
    }
}

TEST(CameraFrame, ShiftMoveShiftsTheSceneOnScreen)
{
    TestApp app;
    InputInjector in(InjectMode::Sdl);
    Zorbel::Application::GetCallbacks().renderView0 = DrawQuad;
    Zorbel::Application::GetCallbacks().afterViews = CaptureAfterViews;
    bool before = false, beforeBeside = true, after = false, afterOld = true;
    Qel::Vector2<float> oldCentre{}, newCentre{};
    float moved = 0;
    app.onUpdate = [&](int n) {
        switch (n) {
        case 2:
            // 20 counts at S = 6 move the camera 0.3 to the right; the square then lies 0.3 to the
            // left of where it was, wholly off its old centre.
            GetState().navigationScale = 6.0f;
            in.MoveTo(60, 60);
            break;
        case 4: g_capture = true; break;
        case 5:
            oldCentre = TestSupport::ProjectInView(0, kQuadX, kQuadY, kQuadZ);
            newCentre = TestSupport::ProjectInView(0, kQuadX - 0.3f, kQuadY, kQuadZ);
            before = g_pixels.Is(oldCentre.x, oldCentre.y, kRed);
            beforeBeside = g_pixels.Is(newCentre.x, newCentre.y, kRed);
            in.KeyDown(K::kLeftShift);
            in.Move(20, 0);
            break;
        case 6:
            moved = GetState().position[0];
            in.KeyUp(K::kLeftShift);
            g_capture = true;
            break;
        case 7:
            after = g_pixels.Is(newCentre.x, newCentre.y, kRed);
            afterOld = g_pixels.Is(oldCentre.x, oldCentre.y, kRed);
            Zorbel::Application::PostQuitRequest();
            break;
        default: break;
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_NEAR(moved, 0.3f, 1e-5f);
    EXPECT_TRUE(before) << oldCentre.x << ", " << oldCentre.y;
    EXPECT_FALSE(beforeBeside);
    EXPECT_TRUE(after) << newCentre.x << ", " << newCentre.y;
    EXPECT_FALSE(afterOld);
    GetState().navigationScale = 1.0f;
    Zorbel::Camera::Reset();
}

// The whole way from the X server: the system pointer driven by XTest, a known number of pixels.
// With Ctrl held, 100 pixels to the right turn the camera by atan(0.1) to the right, as 100
// counts of a mouse did; without a key, the program's arrow goes where the system pointer goes.
TEST(CameraFrame, KnownMotionOfTheSystemPointerTurnsTheCameraAndMovesTheArrowAsFar)
{
    TestApp app;
    InputInjector in(InjectMode::XTest);
    int32_t cx = 0, cy = 0;
    bool capturedBefore = false, navigated = false;
    float yaw = 0, pitch = 0;
    int32_t arrowBefore = 0, arrowAfter = 0, systemBefore = 0, systemAfter = 0;
    const auto systemX = [] {
        int x = 0, y = 0, left = 0, top = 0;
        SDL_GetGlobalMouseState(&x, &y);
        if (Platform::AppWindow* window = Zorbel::Application::GetWindow())
            SDL_GetWindowPosition(SDL_GetWindowFromID(window->Id()), &left, &top);
        return static_cast<int32_t>(x - left);
    };
    app.onUpdate = [&](int n) {
        const Zorbel::InputSample& s = Sample();
        if (n == 2) {
            const D::ViewRect client = D::GetClientSize();
            cx = client.width / 2 - 60;
            cy = client.height / 2;
            in.FocusGained();
            in.MoveTo(cx, cy);
        } else if (n == 6) {
            capturedBefore = Zorbel::Input::IsCaptured();
            in.KeyDown(K::kLeftControl);
        } else if (n >= 8 && n < 18) {
            navigated = navigated || GetState().navigating;
            in.Move(10, 0); // ten frames of ten pixels
        } else if (n == 22) {
            yaw = GetState().yaw;
            pitch = GetState().pitch;
            in.KeyUp(K::kLeftControl);
        } else if (n == 26) {
            arrowBefore = s.x;
            systemBefore = systemX();
            in.Move(25, 0);
        } else if (n == 30) {
            arrowAfter = s.x;
            systemAfter = systemX();
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::Camera::Reset();
    ASSERT_TRUE(capturedBefore);
    EXPECT_TRUE(navigated);
    std::printf("pointer measure: 100 px with Ctrl: yaw %.5f pitch %.5f; 25 px free: arrow %d -> %d, system %d -> %d\n",
                yaw, pitch, arrowBefore, arrowAfter, systemBefore, systemAfter);
    EXPECT_NEAR(yaw, -std::atan(0.1f), 1e-3f);
    EXPECT_NEAR(pitch, 0.0f, 1e-4f);
    EXPECT_EQ(systemAfter - systemBefore, 25);
    EXPECT_EQ(arrowAfter - arrowBefore, 25);
    EXPECT_EQ(arrowAfter, systemAfter) << "the arrow stands where the system pointer stands";
}
