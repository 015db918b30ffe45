// The display: frustum and conversions as numbers, then whole frames under the X server, read
// back from the back buffer at points computed with the display's own projection.
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlDevice.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "framework/app/HeadMountedDrivers.h"
#include "framework/app/SceneCoarsening.h"
#include "framework/app/SceneSnapshot.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "support/PixelReader.h"
#include "support/TestApplication.h"
#include "support/PrivateXServer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

namespace D = Zorbel::Display;
using TestSupport::TestApp;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBackground = 0x333333; // what the test application clears to

// ---- the math, without a window ----

struct FrustumCase {
    const char* name;
    uint32_t fit;
    double offsetX, offsetY;
    uint32_t eye;
    double screenWidth, nearPlane, uiPlane;
    double left, right, bottom, top, shiftX;
};

} // namespace

TEST(DisplayMath, FrustumTable)
{
    const double t = 0.41421356; // tan(22.5 degrees)
    const double shift = 2 * t * 0.062 / 1.25984 / 2;
    const FrustumCase cases[] = {
        {"mono, width spans the view", 0, 0, 0, 1, 0.887, 1, 6, -t, t, -t * 900 / 1600, t * 900 / 1600, 0},
        {"mono, height spans the view", 1, 0, 0, 1, 0.887, 1, 6, -t * 1600 / 900, t * 1600 / 900, -t, t, 0},
        {"offsets move both edges", 0, 0.25, -0.5, 1, 0.887, 1, 6, -t + 0.5 * t, t + 0.5 * t,
         -t * 900 / 1600 - t * 900 / 1600, t * 900 / 1600 - t * 900 / 1600, 0},
        {"first eye", 0, 0, 0, 2, 1.25984, 1, 6, -t, t, -t * 900 / 1600, t * 900 / 1600, shift},
        {"second eye", 0, 0, 0, 3, 1.25984, 1, 6, -t, t, -t * 900 / 1600, t * 900 / 1600, -shift},
        {"zero screen width", 0, 0, 0, 2, 0, 1, 6, -t, t, -t * 900 / 1600, t * 900 / 1600, 0},
        {"zero UI-plane distance", 0, 0, 0, 2, 1.25984, 1, 0, -t, t, -t * 900 / 1600, t * 900 / 1600, 0},
        {"zero near plane", 0, 0, 0, 2, 1.25984, 0, 6, 0, 0, 0, 0, 0},
    };
    for (const FrustumCase& c : cases) {
        SCOPED_TRACE(c.name);
        D::ResetSettings();
        D::Settings& s = D::GetSettings();
        s.views[0].fit = c.fit;
        s.views[0].offsetX = c.offsetX;
        s.views[0].offsetY = c.offsetY;
        s.screenWidth = c.screenWidth;
        s.nearPlane = c.nearPlane;
        s.uiPlaneDistance = c.uiPlane;
        const D::Frustum f = D::ComputeFrustum(0, c.eye, {0, 0, 1600, 900});
        EXPECT_NEAR(f.left, c.left, 1e-5);
        EXPECT_NEAR(f.right, c.right, 1e-5);
        EXPECT_NEAR(f.bottom, c.bottom, 1e-5);
        EXPECT_NEAR(f.top, c.top, 1e-5);
        EXPECT_NEAR(f.eyeShiftX, c.shiftX, 1e-6);
        EXPECT_EQ(f.eyeShiftY, 0.0);
        EXPECT_EQ(f.nearPlane, c.nearPlane);
        EXPECT_EQ(f.farPlane, 256.0);
        EXPECT_EQ(f.eyeDistance, c.eye == 1 ? 0.0 : c.uiPlane);
    }
    D::ResetSettings();
}

// A layout that squeezes the 3D view to nothing (or past it, to a negative size) leaves no
// rectangle of its own: the view takes the client area rather than an invalid viewport.
TEST(DisplayMath, ZeroSizedRectangleFallsBackToTheClientArea)
{
    const D::ViewRect cases[] = {{10, 20, 0, 300}, {10, 20, 300, 0}, {10, 20, -5, 300}, {10, 20, 300, -1}};
    for (const D::ViewRect& given : cases) {
        SCOPED_TRACE(std::to_string(given.width) + " x " + std::to_string(given.height));
        D::ResetSettings();
        D::GetSettings().rects[0] = given;
        const D::ViewRect rect = D::GetViewRect(0);
        const D::ViewRect client = D::GetClientSize();
        EXPECT_EQ(rect.x, 0);
        EXPECT_EQ(rect.y, 0);
        EXPECT_EQ(rect.width, client.width);
        EXPECT_EQ(rect.height, client.height);
        EXPECT_GE(client.width, 1);
        EXPECT_GE(client.height, 1);
        const D::Frustum f = D::GetViewBounds(0);
        EXPECT_LT(f.left, f.right);
        EXPECT_LT(f.bottom, f.top);
    }
    D::ResetSettings();
}

TEST(DisplayMath, ProjectThenUnprojectComesBackAndPixelsOnTheUiPlanePointDown)
{
    D::ResetSettings();
    D::GetSettings().rects[1] = {40, 30, 1600, 900};
    for (float z : {-1.5f, -6.0f, -20.0f, -60.0f})
        for (float y = -1.0f; y <= 1.0f; y += 0.5f)
            for (float x = -2.0f; x <= 2.0f; x += 0.5f) {
                const Qel::Vector3<float> w = D::ProjectToWindow({x, y, z});
                EXPECT_GT(w.z, 0.0f);
                EXPECT_LT(w.z, 1.0f);
                const Qel::Vector3<float> back = D::UnprojectFromWindow(w.x, w.y, w.z);
                const float tolerance = 2e-5f * std::fabs(z) * std::fabs(z) + 1e-5f;
                EXPECT_NEAR(back.x, x, tolerance) << x << " " << y << " " << z;
                EXPECT_NEAR(back.y, y, tolerance) << x << " " << y << " " << z;
                EXPECT_NEAR(back.z, z, tolerance) << x << " " << y << " " << z;
            }
    // The view's centre on the axis.
    const Qel::Vector3<float> centre = D::ProjectToWindow({0, 0, -6});
    EXPECT_FLOAT_EQ(centre.x, 40 + 800);
    EXPECT_FLOAT_EQ(centre.y, 30 + 450);

    // One pixel of the client area as a size on the interface plane.
    D::GetSettings().rects[1] = {0, 0, 1600, 900};
    const Qel::Vector2<float> pixel = D::WindowToUiPlane(1, 1, 6);
    EXPECT_GT(pixel.x, 0.0f);
    EXPECT_LT(pixel.y, 0.0f);
    EXPECT_NEAR(pixel.x, 2 * 0.41421356 / 1600 * 6, 1e-6);
    EXPECT_NEAR(pixel.y, -2 * 0.41421356 * 900 / 1600 / 900 * 6, 1e-6);
    D::ResetSettings();
}

// ---- whole frames ----

namespace {

// A red square in view 0, half-size 0.3, centred at (0.5, 0.25) five units in front.
constexpr float kQuadX = 0.5f, kQuadY = 0.25f, kQuadZ = -5.0f, kQuadHalf = 0.3f;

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

struct FrameProbe {
    static inline TestSupport::PixelReader pixels;
    static inline bool capture = false;
    static inline int captures = 0;
    static inline std::string name;
    static inline uint32_t eye = 0;
    static inline int rootDraws = 0, cursorDraws = 0;

    static bool AfterViews()
    {
        if (!capture)
            return true;
        capture = false;
        const D::ViewRect client = D::GetClientSize();
        pixels.Capture(name, client.width, client.height);
        ++captures;
        return true;
    }
};

// Where the quad's centre and a point well beside it land with the current settings.
Qel::Vector2<float> QuadCentre() { return TestSupport::ProjectInView(0, kQuadX, kQuadY, kQuadZ); }
Qel::Vector2<float> BesideQuad() { return TestSupport::ProjectInView(0, kQuadX + 3 * kQuadHalf, kQuadY, kQuadZ); }

} // namespace

TEST(DisplayFrame, ViewZeroQuadLandsWhereTheProjectionSays)
{
    // The pixels are read back from the window: on a server of the test's own, no other window
    // covers it or takes its place.
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::Application::GetCallbacks().renderView0 = DrawQuad;
    Zorbel::Application::GetCallbacks().afterViews = FrameProbe::AfterViews;
    FrameProbe::captures = 0;
    std::vector<Qel::Vector2<float>> centres, besides;
    std::vector<bool> centreRed, besideBackground;
    app.onUpdate = [&](int n) {
        // Each step looks at what the pass after the previous update drew.
        if (n == 5 || n == 7) {
            FrameProbe::name = n == 5 ? "ViewZero-default" : "ViewZero-moved";
            FrameProbe::capture = true;
        } else if (n == 6 || n == 8) {
            centres.push_back(QuadCentre());
            besides.push_back(BesideQuad());
            centreRed.push_back(FrameProbe::pixels.Is(centres.back().x, centres.back().y, kRed));
            besideBackground.push_back(FrameProbe::pixels.Is(besides.back().x, besides.back().y, kBackground));
            if (n == 6) {
                // The application lays its 3D view out elsewhere, with the height spanning it.
                D::Settings& s = D::GetSettings();
                s.rects[0] = {100, 60, 400, 300};
                s.views[0].fit = 1;
                s.views[0].offsetX = 0.1;
            } else {
                Zorbel::Application::PostQuitRequest();
            }
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_EQ(FrameProbe::captures, 2);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(centreRed[i]) << centres[i].x << ", " << centres[i].y;
        EXPECT_TRUE(besideBackground[i]) << besides[i].x << ", " << besides[i].y;
    }
    // It moved, and it is no longer at its old place.
    EXPECT_GT(std::fabs(centres[0].x - centres[1].x) + std::fabs(centres[0].y - centres[1].y), 20.0f);
    EXPECT_FALSE(FrameProbe::pixels.Is(centres[0].x, centres[0].y, kRed));
}

TEST(DisplayFrame, RootsAndCursorAreDrawnOnlyWithViewOneEnabled)
{
    // The pixels are read back from the window: on a server of the test's own, no other window
    // covers it or takes its place.
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::FrameSeams& seams = Zorbel::GetFrameSeams();
    seams.drawRoots = [] { ++FrameProbe::rootDraws; };
    seams.drawStereoCursor = [] { ++FrameProbe::cursorDraws; };
    FrameProbe::rootDraws = FrameProbe::cursorDraws = 0;
    int rootsWithViewOne = 0, cursorsWithViewOne = 0;
    app.onUpdate = [&](int n) {
        if (n == 3) {
            rootsWithViewOne = FrameProbe::rootDraws;
            cursorsWithViewOne = FrameProbe::cursorDraws;
            D::GetSettings().viewMask = 1;
            FrameProbe::rootDraws = FrameProbe::cursorDraws = 0;
        } else if (n == 6) {
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    seams.drawRoots = nullptr;
    seams.drawStereoCursor = nullptr;
    EXPECT_GT(rootsWithViewOne, 0);
    EXPECT_EQ(rootsWithViewOne, cursorsWithViewOne);
    EXPECT_EQ(FrameProbe::rootDraws, 0);
    EXPECT_EQ(FrameProbe::cursorDraws, 0);
}

// ---- the picture a resting view keeps ----

namespace {

// The scene of the kept-picture tests: one colour over the whole view, as costly to draw as a
// scene of large pictures in a software renderer (the resting loop keeps only those). A scene
// whose pieces are not all there yet says so, as a mesh with tiles still to upload does, and
// shows what a frame then shows: the clear colour where the tiles will be.
struct KeptScene {
    static inline uint32_t colour = 0;
    static inline bool whole = true;
    static inline int draws = 0;

    static bool Draw()
    {
        ++draws;
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        const uint32_t shown = whole ? colour : 0x000000;
        glClearColor(float(shown >> 16) / 255.0f, float((shown >> 8) & 0xFF) / 255.0f, float(shown & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!whole)
            Ostrel::Projects::Detail::NoteIncompleteDraw();
        return true;
    }
};

// One pass of the loop's drawing, as the loop makes it: resting or after something happened;
// the middle of the window as that pass left it.
uint32_t PresentAndLook(bool resting)
{
    FrameProbe::name = resting ? "KeptScene-resting" : "KeptScene-active";
    FrameProbe::capture = true;
    D::Present(resting);
    const D::ViewRect client = D::GetClientSize();
    uint32_t colour = 0xFFFFFFFF;
    FrameProbe::pixels.At(client.width / 2.0f, client.height / 2.0f, colour);
    return colour & 0xFFFFFF;
}

constexpr uint32_t kSceneA = 0xC02040, kSceneB = 0x20A0E0;

std::string HexColour(uint32_t colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

// Within a few levels per channel: a window of fewer colour bits rounds them.
testing::AssertionResult Shows(uint32_t shown, uint32_t expected)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((shown >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 8)
            return testing::AssertionFailure() << "shows " << HexColour(shown) << ", not " << HexColour(expected);
    return testing::AssertionSuccess();
}

} // namespace

// A change of the scene (an edit, a camera turn, a picture loaded) is drawn afresh; once the loop
// rests again the view shows the changed scene, never the picture kept before the change.
TEST(DisplayFrame, AViewAtRestShowsTheSceneAsItIsNowAfterAChange)
{
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::Application::GetCallbacks().renderView0 = KeptScene::Draw;
    Zorbel::Application::GetCallbacks().afterViews = FrameProbe::AfterViews;
    KeptScene::whole = true;
    std::vector<uint32_t> shown;
    int drawsAtRest = -1, drawsAfterChange = -1;
    app.onUpdate = [&](int n) {
        if (n != 3)
            return;
        KeptScene::colour = kSceneA;
        KeptScene::draws = 0;
        shown.push_back(PresentAndLook(false));
        shown.push_back(PresentAndLook(true)); // the first resting pass draws it and keeps it
        shown.push_back(PresentAndLook(true));
        drawsAtRest = KeptScene::draws;
        KeptScene::colour = kSceneB;
        shown.push_back(PresentAndLook(false));
        shown.push_back(PresentAndLook(true));
        shown.push_back(PresentAndLook(true));
        shown.push_back(PresentAndLook(true));
        drawsAfterChange = KeptScene::draws - drawsAtRest;
        Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(shown.size(), 7u);
    // The kept picture is in play: the last resting pass before the change drew nothing.
    ASSERT_EQ(drawsAtRest, 2) << "the resting view did not show a kept picture";
    EXPECT_TRUE(Shows(shown[0], kSceneA));
    EXPECT_TRUE(Shows(shown[2], kSceneA)) << "the kept picture of the scene";
    EXPECT_TRUE(Shows(shown[3], kSceneB)) << "the change, drawn afresh";
    for (size_t i = 4; i < shown.size(); ++i)
        EXPECT_TRUE(Shows(shown[i], kSceneB)) << "resting pass " << i - 3 << " after the change showed an old picture";
    EXPECT_EQ(drawsAfterChange, 2) << "the changed scene is drawn once more at rest and then kept";
}

// A scene not drawn whole (tiles of a picture still to come) is never kept: the view at rest
// would stay half built until the next edit. The resting passes draw it until it is whole, and
// keep that.
TEST(DisplayFrame, AViewAtRestIsNeverAPictureOfAHalfDrawnScene)
{
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::Application::GetCallbacks().renderView0 = KeptScene::Draw;
    Zorbel::Application::GetCallbacks().afterViews = FrameProbe::AfterViews;
    std::vector<uint32_t> shown;
    std::vector<bool> kept;
    int drawsWhileHalf = -1, drawsOnceWhole = -1;
    app.onUpdate = [&](int n) {
        if (n != 3)
            return;
        KeptScene::colour = kSceneA;
        KeptScene::whole = false;
        KeptScene::draws = 0;
        shown.push_back(PresentAndLook(false));
        for (int i = 0; i < 2; ++i) {
            shown.push_back(PresentAndLook(true));
            kept.push_back(Zorbel::SceneSnapshot::IsKept());
        }
        drawsWhileHalf = KeptScene::draws;
        // The last tiles come while the loop rests (a resting pass uploads them and draws them).
        KeptScene::whole = true;
        for (int i = 0; i < 3; ++i) {
            shown.push_back(PresentAndLook(true));
            kept.push_back(Zorbel::SceneSnapshot::IsKept());
        }
        drawsOnceWhole = KeptScene::draws - drawsWhileHalf;
        Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    KeptScene::whole = true;
    ASSERT_EQ(shown.size(), 6u);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_TRUE(Shows(shown[0], 0x000000)) << "the half-built scene as drawn";
    EXPECT_EQ(drawsWhileHalf, 3) << "every resting pass draws a scene that is not whole";
    EXPECT_FALSE(kept[0]) << "a picture of the half-built scene was kept";
    EXPECT_FALSE(kept[1]) << "a picture of the half-built scene was kept";
    for (size_t i = 3; i < shown.size(); ++i)
        EXPECT_TRUE(Shows(shown[i], kSceneA)) << "resting pass " << i << " once the scene was whole";
    EXPECT_TRUE(kept[4]) << "the whole scene is kept";
    EXPECT_EQ(drawsOnceWhole, 1) << "the whole scene is drawn once and then shown as kept";
}

// ---- busy passes draw the scene coarser while it is slow ----

namespace {

// A scene as slow as large pictures in a software renderer on a busy machine (over the mark at
// any level, so every busy pass asks for one more). Drawn coarser, it shows another colour and
// says that it left detail out, as a mesh drawn coarser does.
constexpr uint32_t kFullScene = kSceneA, kCoarseScene = kSceneB;

struct SlowScene {
    static inline std::vector<uint32_t> levels;    // what each drawing was asked for
    static inline std::vector<uint32_t> startedMs; // and the clock when it began
    static inline bool quiet = false;              // the machine has gone quiet: drawn at once
    static bool Draw()
    {
        const uint32_t coarser = Zorbel::SceneCoarsening::InEffect();
        levels.push_back(coarser);
        startedMs.push_back(Platform::GetClock().NowMs());
        if (!quiet)
            std::this_thread::sleep_for(Zorbel::SceneCoarsening::kSlowScene + std::chrono::milliseconds(20));
        const uint32_t shown = coarser == 0 ? kFullScene : kCoarseScene;
        glClearColor(float(shown >> 16) / 255.0f, float((shown >> 8) & 0xFF) / 255.0f, float(shown & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (coarser != 0)
            Ostrel::Projects::Detail::NoteIncompleteDraw();
        return true;
    }
};

} // namespace

// The busy passes draw the slow scene a level coarser each, up to the cap; a resting pass draws
// it whole and keeps that, never a coarse picture; the whole scene's cost sets the level the
// next busy passes start from.
TEST(DisplayFrame, SlowBusyPassesDrawCoarserAndTheViewAtRestKeepsTheFullScene)
{
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::Application::GetCallbacks().afterViews = FrameProbe::AfterViews;
    std::vector<uint32_t> shown, levels;
    std::vector<bool> coarser, kept;
    app.onUpdate = [&](int n) {
        if (n != 3)
            return;
        // From here on: the passes before drew no scene, quickly.
        Zorbel::Application::GetCallbacks().renderView0 = SlowScene::Draw;
        SlowScene::levels.clear();
        const bool passes[] = {false, false, false, false, false, true, true, false};
        for (const bool resting : passes) {
            shown.push_back(PresentAndLook(resting));
            coarser.push_back(D::DrewSceneCoarser());
            kept.push_back(Zorbel::SceneSnapshot::IsKept());
        }
        levels = SlowScene::levels;
        Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(shown.size(), 8u);
    // The second resting pass shows the kept picture and draws nothing.
    // A level up at least for each slow pass (more at once when a pass took over four times the
    // mark, as a busy machine can make it), the full detail at rest, and after it as many levels
    // as the whole scene's cost needs.
    ASSERT_EQ(levels.size(), 7u);
    EXPECT_EQ(levels[0], 0u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GE(levels[i], std::min<uint32_t>(uint32_t(i), 3u)) << "busy pass " << i;
    EXPECT_EQ(levels[3], 3u);
    EXPECT_EQ(levels[4], 3u);
    EXPECT_EQ(levels[5], 0u) << "the resting pass";
    EXPECT_GE(levels[6], 1u) << "busy again after a slow whole scene";
    EXPECT_EQ(coarser, (std::vector<bool>{false, true, true, true, true, false, false, true}));
    EXPECT_EQ(kept, (std::vector<bool>{false, false, false, false, false, true, true, false}));
    EXPECT_TRUE(Shows(shown[0], kFullScene));
    for (size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(Shows(shown[i], kCoarseScene)) << "busy pass " << i;
    EXPECT_TRUE(Shows(shown[5], kFullScene)) << "the first resting pass";
    EXPECT_TRUE(Shows(shown[6], kFullScene)) << "the kept picture";
    EXPECT_TRUE(Shows(shown[7], kCoarseScene)) << "busy again";
}

// Once the machine has gone quiet, the whole scene a resting pass draws is quick, and the next
// busy pass (the next drag) draws the full detail again, not the coarse levels of the slow passes
// before the rest.
TEST(DisplayFrame, AQuickWholeSceneAtRestLetsTheNextBusyPassDrawTheFullDetail)
{
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    bool quick = false, restDrewWhole = false;
    uint32_t slowLevel = 0, nextLevel = 0;
    app.onUpdate = [&](int n) {
        if (n != 3)
            return;
        Zorbel::Application::GetCallbacks().renderView0 = SlowScene::Draw;
        SlowScene::levels.clear();
        // A busy machine can hold up even a quick scene past the slow mark: the slow passes and
        // the rest are tried again until a resting pass (its swap and all) came in under it.
        for (int attempt = 0; attempt < 20 && !quick; ++attempt) {
            SlowScene::quiet = false;
            D::Present(false);
            D::Present(false);
            slowLevel = SlowScene::levels.back();
            SlowScene::quiet = true;
            const size_t drawings = SlowScene::levels.size();
            const auto start = std::chrono::steady_clock::now();
            D::Present(true);
            quick = std::chrono::steady_clock::now() - start < Zorbel::SceneCoarsening::kSlowScene;
            restDrewWhole = SlowScene::levels.size() == drawings + 1 && SlowScene::levels.back() == 0;
            D::Present(false);
            nextLevel = SlowScene::levels.back();
        }
        SlowScene::quiet = false;
        Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_TRUE(quick) << "no resting pass came in under the slow mark";
    EXPECT_GE(slowLevel, 1u) << "the slow busy passes drew coarser";
    EXPECT_TRUE(restDrewWhole) << "the resting pass drew the whole scene";
    EXPECT_EQ(nextLevel, 0u) << "the busy pass after a quick whole scene still drew coarser";
}

namespace {

// What each pass of the real loop showed in the middle of the window, and how many drawings of
// the scene there had been by then.
struct LoopPass {
    size_t drawings = 0;
    uint32_t colour = 0;
};

std::vector<LoopPass> g_loopPasses;
bool g_endOnKeptPicture = false; // the next pass that shows the kept picture ends the loop
bool g_endedOnKeptPicture = false;

// Whether the loop rests on a kept picture is judged here, once the pass has drawn, not in the
// update half: work that comes in later in the same pass (glyphs done on their own thread, say)
// still makes it a busy pass, which forgets the picture and draws the scene coarser.
bool NoteLoopPass()
{
    const D::ViewRect client = D::GetClientSize();
    uint8_t rgb[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(client.width / 2, client.height / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const size_t drawings = SlowScene::levels.size();
    // A pass that did not draw the scene showed the picture kept of it.
    const bool showedKept =
        !g_loopPasses.empty() && g_loopPasses.back().drawings == drawings && Zorbel::SceneSnapshot::IsKept();
    g_loopPasses.push_back({drawings, (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2]});
    if (g_endOnKeptPicture && showedKept && !g_endedOnKeptPicture) {
        g_endedOnKeptPicture = true;
        Zorbel::Application::PostQuitRequest();
    }
    return true;
}

} // namespace

// The real loop: while something happens the slow scene is drawn coarser; once nothing has
// happened for a while the loop comes to rest on its own and shows the scene whole at once, not
// at the next beat. Something that happens again just as the update half finds the loop at rest
// (as work finished on another thread does) makes that pass busy and coarse again, and the loop
// comes back to rest on the whole scene.
TEST(DisplayFrame, TheLoopComesToRestOnTheFullSceneAfterCoarserBusyPasses)
{
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::Application::GetCallbacks().renderView0 = SlowScene::Draw;
    Zorbel::Application::GetCallbacks().afterViews = NoteLoopPass;
    SlowScene::levels.clear();
    SlowScene::startedMs.clear();
    g_loopPasses.clear();
    g_endOnKeptPicture = g_endedOnKeptPicture = false;
    bool stopped = false;
    size_t drawingsAtFirstRest = 0;
    using Zorbel::FrameTimer;
    app.onUpdate = [&](int n) {
        // Something animates for the first updates, then nothing happens: from a time at which
        // the rest begins just after a beat, so that waiting for the next one would show.
        const uint32_t restBeginsInBeat = (Platform::GetClock().NowMs() + FrameTimer::kActiveMs) % FrameTimer::kBeatMs;
        stopped = stopped || (n > 6 && restBeginsInBeat >= 100 && restBeginsInBeat <= 500);
        if (!stopped) {
            Zorbel::GetFrameState().animating = true;
        } else if (!g_endOnKeptPicture && FrameTimer::IsResting() && Zorbel::SceneSnapshot::IsKept()) {
            drawingsAtFirstRest = SlowScene::levels.size();
            Zorbel::GetFrameState().animating = true;
            g_endOnKeptPicture = true;
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_TRUE(g_endOnKeptPicture) << "the loop never rested on a kept picture";
    ASSERT_TRUE(g_endedOnKeptPicture) << "the loop did not come back to rest on a kept picture";
    const std::vector<uint32_t>& levels = SlowScene::levels;
    ASSERT_GT(levels.size(), drawingsAtFirstRest);
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 1u) << "the busy passes drew coarser";
    EXPECT_NE(levels[drawingsAtFirstRest], 0u) << "the pass that found something happening again drew coarser";
    EXPECT_EQ(levels.back(), 0u) << "the last drawing was whole";
    // Each whole drawing came right after the last coarse one (the slot after it), not at the
    // beat up to two seconds later.
    size_t rests = 0;
    for (size_t k = 0; k + 1 < levels.size(); ++k) {
        if (levels[k] != 0 && levels[k + 1] == 0) {
            ++rests;
            EXPECT_LT(SlowScene::startedMs[k + 1] - SlowScene::startedMs[k], FrameTimer::kBeatMs / 2)
                << "the whole scene (drawing " << k + 1 << ") waited for the beat";
        }
    }
    EXPECT_GE(rests, 2u) << "the loop came to rest after coarse passes twice";
    ASSERT_FALSE(g_loopPasses.empty());
    EXPECT_TRUE(Shows(g_loopPasses.back().colour, kFullScene)) << "the view at the end";
    // The passes after the last whole drawing show it, drawn or kept.
    for (size_t i = 0; i < g_loopPasses.size(); ++i) {
        if (g_loopPasses[i].drawings == levels.size()) {
            EXPECT_TRUE(Shows(g_loopPasses[i].colour, kFullScene)) << "pass " << i;
        }
    }
}

// ---- head-mounted page flip with the stereo-shutter double ----

namespace {

std::vector<std::string> g_stereoLog;
void LogStereo(const char* call) { g_stereoLog.push_back(std::string(call) + " @" + std::to_string(D::GetSwapCount())); }

bool LogEye(uint32_t eye)
{
    FrameProbe::eye = eye;
    g_stereoLog.push_back("begin " + std::to_string(eye) + " @" + std::to_string(D::GetSwapCount()));
    glClearColor(0.2f, 0.2f, 0.2f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

// A tall red bar at two units' distance: its left edge shows the eye shift.
bool DrawBar()
{
    Zorbel::GetGlStateStack().SetTexture2D(false);
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex3f(-0.2f, -0.5f, -2.0f);
    glVertex3f(0.2f, -0.5f, -2.0f);
    glVertex3f(0.2f, 0.5f, -2.0f);
    glVertex3f(-0.2f, 0.5f, -2.0f);
    glEnd();
    return true;
}

// The left edge of the red bar on the middle row of each eye's last capture.
int g_leftEdge[4] = {-1, -1, -1, -1};
bool CaptureEye()
{
    if (FrameProbe::capture) {
        const D::ViewRect client = D::GetClientSize();
        FrameProbe::pixels.Capture("Eye-" + std::to_string(FrameProbe::eye), client.width, client.height);
        for (int x = 0; x < client.width; ++x)
            if (FrameProbe::pixels.Is(static_cast<float>(x), client.height / 2.0f, kRed)) {
                g_leftEdge[FrameProbe::eye] = x;
                break;
            }
        if (FrameProbe::eye == 3)
            FrameProbe::capture = false;
    }
    return true;
}

bool AcceptSwitch(Platform::AppWindow&, int, int) { return true; }
bool RefuseSwitch(Platform::AppWindow&, int, int) { return false; }

class HeadMounted : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("ostrel-display-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path library = fs::canonical("/proc/self/exe").parent_path().parent_path() / "libs" /
                                 Zorbel::kStereoLibrary;
        fs::copy_file(library, folder_ / Zorbel::kStereoLibrary);
        control_ = dlopen((folder_ / Zorbel::kStereoLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(control_, nullptr) << dlerror();
        auto configure = reinterpret_cast<void (*)(int32_t, void (*)(const char*))>(dlsym(control_, "TestStereoConfigure"));
        ASSERT_NE(configure, nullptr);
        configure(1, &LogStereo);
        Platform::SetDriverFolder(folder_.string());
        g_stereoLog.clear();
    }
    void TearDown() override
    {
        D::SetDisplayModeSwitch(nullptr);
        Platform::SetDriverFolder(fs::canonical("/proc/self/exe").parent_path().string());
        if (control_)
            dlclose(control_);
        fs::remove_all(folder_);
    }
    fs::path folder_;
    void* control_ = nullptr;
};

} // namespace

TEST_F(HeadMounted, EachPresentRendersBothEyesWithTheShutterCallsBetweenTheSwaps)
{
    // The pixels are read back from the window: on a server of the test's own, no other window
    // covers it or takes its place.
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    Zorbel::Application::Callbacks& c = Zorbel::Application::GetCallbacks();
    c.renderBegin = LogEye;
    c.renderView0 = DrawBar;
    c.afterViews = CaptureEye;
    uint32_t mode = 0;
    bool borderless = false;
    int width = 0, height = 0;
    D::Frustum eyeFrustum;
    app.onUpdate = [&](int n) {
        if (n == 4) {
            mode = Zorbel::GlDevice::GetDisplayMode();
            borderless = Zorbel::GlDevice::GetWindow()->IsBorderless();
            Zorbel::GlDevice::GetWindow()->GetDrawableSize(width, height);
            eyeFrustum = D::ComputeFrustum(0, D::kFirstEye, D::GetViewRect(0));
            FrameProbe::capture = true;
        } else if (n == 6) {
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_EQ(mode, D::kHeadMountedMode);
    EXPECT_TRUE(borderless);
    EXPECT_EQ(width, D::kHeadMountedWidth);
    EXPECT_EQ(height, D::kHeadMountedHeight);

    // One Present: eye 2, its acknowledgement, a swap, the shutter to the left image; then eye 3.
    auto first = std::find_if(g_stereoLog.begin(), g_stereoLog.end(), [](const std::string& s) { return s.rfind("begin 2", 0) == 0; });
    ASSERT_GE(g_stereoLog.end() - first, 6);
    const uint64_t k = std::stoull(first->substr(first->find('@') + 1));
    auto at = [](uint64_t swaps) { return " @" + std::to_string(swaps); };
    const std::vector<std::string> expected = {
        "begin 2" + at(k), "IWRSTEREO_WaitForAck 42 0" + at(k), "IWRSTEREO_SetLR 42 0" + at(k + 1),
        "begin 3" + at(k + 1), "IWRSTEREO_WaitForAck 42 1" + at(k + 1), "IWRSTEREO_SetLR 42 1" + at(k + 2)};
    EXPECT_EQ(std::vector<std::string>(first, first + 6), expected);

    // The eyes see the bar shifted by the computed eye shift, in opposite directions.
    ASSERT_GE(g_leftEdge[2], 0);
    ASSERT_GE(g_leftEdge[3], 0);
    const double translate = eyeFrustum.eyeShiftX * eyeFrustum.eyeDistance / eyeFrustum.nearPlane;
    const double pixels = translate * 2 * eyeFrustum.nearPlane / ((eyeFrustum.right - eyeFrustum.left) * 2.0) * 0.5 *
                          D::kHeadMountedWidth;
    EXPECT_GT(pixels, 10.0);
    EXPECT_NEAR(g_leftEdge[2] - g_leftEdge[3], 2 * pixels, 2.0);
    // The samples-passed query saw each eye's drawing.
    EXPECT_GT(D::GetEyeSamples(0), 0u);
    EXPECT_GT(D::GetEyeSamples(1), 0u);
}

// Whether or not the display takes the 640 x 480 mode, the program keeps rendering in a borderless
// 640 x 480 window.
TEST_F(HeadMounted, RefusedOrAcceptedModeSwitchLeavesABorderless640x480Window)
{
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        D::SetDisplayModeSwitch(accept ? AcceptSwitch : RefuseSwitch);
        TestApp app;
        Zorbel::Application::GetCallbacks().renderBegin = LogEye;
        bool borderless = false;
        int width = 0, height = 0;
        uint32_t mode = 0;
        app.onUpdate = [&](int n) {
            if (n == 3) {
                mode = Zorbel::GlDevice::GetDisplayMode();
                borderless = Zorbel::GlDevice::GetWindow()->IsBorderless();
                Zorbel::GlDevice::GetWindow()->GetSize(width, height);
                Zorbel::Application::PostQuitRequest();
            }
        };
        g_stereoLog.clear();
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        EXPECT_EQ(mode, D::kHeadMountedMode);
        EXPECT_TRUE(borderless);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_NE(std::find_if(g_stereoLog.begin(), g_stereoLog.end(), [](const std::string& s) { return s.rfind("begin 3", 0) == 0; }),
                  g_stereoLog.end());
    }
}
