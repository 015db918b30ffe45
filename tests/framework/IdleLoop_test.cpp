// The real loop left alone rests instead of drawing: few frames while nothing happens, a frame
// at once when another thread wakes it or posts to the main thread, full rate while input is
// held. Each test has an X server of its own, so that windows of tests running beside it cannot
// send it events (an expose or a focus change is activity).
#include "support/Emulation.h"
#include "support/PrivateXServer.h"
#include "support/TestApplication.h"
#include "support/ThreadTesting.h"
#include "base/BaseServices.h"
#include "framework/app/Application.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/widgets/OverlayRoot.h"
#include "platform/AppWindow.h"
// Last: the X11 headers it brings define words such as RootWindow as macros.
#include "support/InputInjector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TestSupport::TestApp;

using TestSupport::OwnDisplay;

// Counts the loop's due frames (updates) for a thread that watches from outside.
class FrameWatch {
public:
    // In the update: one more frame, and whether the loop rests now.
    void Count()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++frames_;
            times_.push_back(Clock::now());
            resting_ = Zorbel::FrameTimer::IsResting();
        }
        moved_.notify_all();
    }
    // Whether a frame found the loop resting within the limit. Text shown for the first time
    // (the status window's rate) keeps it busy until its glyphs are drawn, for a second or two.
    bool WaitForRest(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return moved_.wait_for(lock, limit, [&] { return resting_; });
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    // Whether a frame after the first `seen` came within the limit.
    bool WaitPast(int seen, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return moved_.wait_for(lock, limit, [&] { return frames_ > seen; });
    }
    // Frames during the given time from now.
    int FramesOver(std::chrono::milliseconds span)
    {
        const int before = Frames();
        std::this_thread::sleep_for(span);
        return Frames() - before;
    }
    // The gaps between the frames that came in [from, to), in their order. A loop at full rate
    // starts each frame as the last one ends, so on a busy machine the gaps grow with the frames'
    // own cost and their count over a fixed time falls; a resting loop waits a second between
    // frames whatever the machine does.
    std::vector<std::chrono::milliseconds> GapsBetween(Clock::time_point from, Clock::time_point to)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::chrono::milliseconds> gaps;
        for (size_t i = 1; i < times_.size(); ++i) {
            if (times_[i - 1] >= from && times_[i] < to)
                gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(times_[i] - times_[i - 1]));
        }
        return gaps;
    }
    // When the first frame came (the watching thread may get to run much later).
    Clock::time_point FirstFrameTime()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.empty() ? Clock::now() : times_.front();
    }
    // Waits for a frame and then a little: the next beat is then far off, so a frame that comes
    // soon after is not one.
    void JustAfterAFrame()
    {
        WaitPast(Frames(), 3s);
        std::this_thread::sleep_for(200ms);
    }

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    int frames_ = 0;
    std::vector<Clock::time_point> times_;
    bool resting_ = false;
};

// The middle gap: a few slow frames on a busy machine do not move it, a resting loop's beats do.
std::chrono::milliseconds MedianGap(std::vector<std::chrono::milliseconds> gaps)
{
    if (gaps.empty())
        return std::chrono::milliseconds::max();
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

// Well under a resting loop's second between frames, well over a software frame's cost on a
// machine whose every core is busy.
constexpr std::chrono::milliseconds kFullRateGap{300};
// How long the program's window may take to show its first frame: a wait, not a limit (it ends
// at the first frame); a machine with several builds beside the tests took over 20 s.
constexpr std::chrono::seconds kFirstFrameWait{90};

// The time until the next frame after act; nullopt when none came within a second and a half.
template <typename Act>
std::optional<std::chrono::milliseconds> TimeToNextFrame(FrameWatch& watch, Act act)
{
    const int seen = watch.Frames();
    const auto start = Clock::now();
    act();
    if (!watch.WaitPast(seen, 1500ms))
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

struct MainThreadProbe {
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    std::thread::id thread;
};

// A procedure for the main queue: notes where it ran.
struct ProbeCall {
    MainThreadProbe* probe;
    void Run() const
    {
        {
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->done = true;
            probe->thread = std::this_thread::get_id();
        }
        probe->ran.notify_all();
    }
};

// The tests' update: TestApp's own ends a run after 200 updates, which a second or two at full
// rate reaches; here a watching thread always ends the run. The overlay's status window is
// hidden: its rate text changes with the rate, and text shown for the first time keeps the loop
// busy until its glyphs are drawn.
std::function<void(int)>* g_update = nullptr;

void UseOwnUpdate(std::function<void(int)>& update)
{
    g_update = &update;
    Zorbel::Application::GetCallbacks().update = [] {
        static int n = 0;
        if (!TestApp::current->updates++) {
            n = 0;
            Zorbel::Windows::OverlayRoot::HideStatus();
        }
        (*g_update)(++n);
        return true;
    };
}

// The scene of the background-work test: blue until the work has ended, then red.
std::atomic<bool> g_workEnded{false};
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;

bool DrawWorkScene()
{
    // As costly as a scene of large pictures in software, which the resting loop keeps.
    std::this_thread::sleep_for(20ms);
    const bool ended = g_workEnded;
    glClearColor(ended ? 1.0f : 0.0f, 0.0f, ended ? 0.0f : 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

// Long work, as loading or a rebuild: it outlasts the second of activity that its start brings.
struct LongWork {
    void Run() const
    {
        std::this_thread::sleep_for(4500ms);
        g_workEnded = true;
    }
};

// What the main thread does with a user's command: it hands the work to the background thread.
struct StartLongWork {
    void Run() const { Qel::GetBackgroundQueue()->PostCallback(LongWork{}); }
};

// The colour of the window's middle pixel as the X server shows it (0xRRGGBB).
uint32_t MiddlePixel(Display* x, unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes))
        return 0;
    XImage* image = XGetImage(x, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    // Xutil's XGetPixel and XDestroyImage are macros for these.
    const uint32_t pixel = static_cast<uint32_t>(image->f.get_pixel(image, 0, 0)) & 0xFFFFFFu;
    image->f.destroy_image(image);
    return pixel;
}

} // namespace

TEST(IdleLoop, RestsWhileNothingHappensAndWakesAtOnceForAnotherThread)
{
    if (const char* why = TestSupport::WhyNoRealTimeLimits())
        GTEST_SKIP() << why;
    OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    FrameWatch watch;
    std::function<void(int)> update = [&](int) { watch.Count(); };
    UseOwnUpdate(update);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::chrono::milliseconds> busyGaps;
    int idleFrames = -1, idleAgainFrames = -1;
    bool rested = false;
    std::optional<std::chrono::milliseconds> wake, post;
    MainThreadProbe probe;
    std::thread driver([&] {
        if (watch.WaitPast(0, kFirstFrameWait)) {
            // The window's own start (shown, exposed, focus) is activity: full rate for a while.
            const auto busyFrom = watch.FirstFrameTime();
            rested = watch.WaitForRest(15s);
            busyGaps = watch.GapsBetween(busyFrom, Clock::now());
            idleFrames = watch.FramesOver(1500ms);

            watch.JustAfterAFrame();
            wake = TimeToNextFrame(watch, [] { Platform::WakeEventLoop(); });

            // What a worker does with a result: it posts it to the main thread.
            // The wake is activity too; once it is over the loop rests again.
            std::this_thread::sleep_for(1100ms);
            idleAgainFrames = watch.FramesOver(1000ms);
            watch.JustAfterAFrame();
            const auto start = Clock::now();
            Qel::GetMainQueue()->PostCallback(ProbeCall{&probe});
            std::unique_lock<std::mutex> lock(probe.mutex);
            if (probe.ran.wait_for(lock, 1500ms, [&] { return probe.done; }))
                post = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        }
        Zorbel::Application::PostQuitRequest();
    });
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    driver.join();

    // At least a second of activity: a few frames however slow the machine, and at full rate.
    EXPECT_GE(busyGaps.size(), 3u) << "frames at the start";
    EXPECT_LT(MedianGap(busyGaps), kFullRateGap) << "full rate at the start";
    ASSERT_TRUE(rested) << "the loop never came to rest";
    EXPECT_LE(idleFrames, 3) << "frames in 1.5 s with nothing happening";
    EXPECT_LE(idleAgainFrames, 2) << "frames in 1 s with nothing happening";
    ASSERT_TRUE(wake) << "no frame after a wake";
    EXPECT_LT(wake->count(), 500);
    ASSERT_TRUE(post) << "the posted procedure did not run";
    EXPECT_LT(post->count(), 500);
    EXPECT_EQ(probe.thread, mainThread);
}

TEST(IdleLoop, AWindowResizedAfterARestIsDrawnAtOnceAtItsNewSize)
{
    if (const char* why = TestSupport::WhyNoRealTimeLimits())
        GTEST_SKIP() << why;
    // Another program (the window manager, a user dragging the border) changes the window: the
    // window system's notices are the only thing that tells the resting loop to draw again.
    OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    FrameWatch watch;
    std::atomic<int> width{0};
    std::atomic<unsigned long> windowId{0};
    std::function<void(int)> update = [&](int) {
        if (Platform::AppWindow* window = Zorbel::Application::GetWindow()) {
            int w = 0, h = 0;
            window->GetSize(w, h);
            width = w;
            windowId = window->X11WindowId();
        }
        watch.Count();
    };
    UseOwnUpdate(update);
    int before = 0, wanted = 0, after = 0;
    bool rested = false;
    std::optional<std::chrono::milliseconds> redrawn;
    std::thread driver([&] {
        Display* x = XOpenDisplay(nullptr);
        if (x && watch.WaitPast(0, kFirstFrameWait) && windowId != 0) {
            rested = watch.WaitForRest(15s);
            watch.JustAfterAFrame();
            before = width;
            wanted = before + 64;
            const auto start = Clock::now();
            XResizeWindow(x, windowId, unsigned(wanted), 300);
            XFlush(x);
            for (int seen = watch.Frames(); watch.WaitPast(seen, 1500ms); seen = watch.Frames()) {
                if (width == wanted) {
                    redrawn = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                    break;
                }
            }
            after = width;
        }
        if (x)
            XCloseDisplay(x);
        Zorbel::Application::PostQuitRequest();
    });
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    driver.join();

    ASSERT_TRUE(rested) << "the loop never came to rest";
    ASSERT_GT(before, 0);
    ASSERT_TRUE(redrawn) << "no frame at the new width " << wanted << " (last seen " << after << ")";
    EXPECT_LT(redrawn->count(), 500);
}

TEST(IdleLoop, HeldInputKeepsTheFullRateAndItsReleaseLetsTheLoopRest)
{
    if (const char* why = TestSupport::WhyNoRealTimeLimits())
        GTEST_SKIP() << why;
    OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    namespace K = Zorbel::Keys;
    TestApp app;
    TestSupport::InputInjector in(TestSupport::InjectMode::Sdl);
    FrameWatch watch;
    std::atomic<bool> release{false};
    std::atomic<bool> heldSeen{false}, releaseSeen{false};
    std::function<void(int)> update = [&](int n) {
        watch.Count();
        if (n == 2)
            in.MoveTo(100, 100); // the pointer over the window: input captured, keyboard on
        if (n == 4)
            in.KeyDown(K::kLeftShift);
        const bool down = Zorbel::GetFrameState().input.IsKeyDown(K::kLeftShift);
        if (down && !release)
            heldSeen = true;
        if (release && !releaseSeen) {
            in.KeyUp(K::kLeftShift);
            releaseSeen = true;
        }
    };
    UseOwnUpdate(update);
    std::vector<std::chrono::milliseconds> heldGaps;
    int afterFrames = -1;
    bool rested = false;
    std::thread driver([&] {
        if (watch.WaitPast(4, kFirstFrameWait)) {
            std::this_thread::sleep_for(1300ms); // longer than the activity of the key's press
            const auto heldFrom = Clock::now();
            std::this_thread::sleep_for(1000ms);
            heldGaps = watch.GapsBetween(heldFrom, Clock::now());
            release = true;
            rested = watch.WaitForRest(15s);
            afterFrames = watch.FramesOver(1500ms);
        }
        Zorbel::Application::PostQuitRequest();
    });
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    driver.join();

    EXPECT_TRUE(heldSeen) << "the key arrived as held";
    EXPECT_TRUE(releaseSeen);
    // Full rate is about 60 frames a second (fewer on a busy machine); a resting loop gives one
    // or two, a second apart.
    ASSERT_GE(heldGaps.size(), 1u) << "frames while the key was held";
    EXPECT_LT(MedianGap(heldGaps), kFullRateGap);
    EXPECT_TRUE(rested) << "the loop never came to rest after the release";
    EXPECT_LE(afterFrames, 3);
}

TEST(IdleLoop, WorkFinishedOnTheBackgroundThreadIsShownWithoutInput)
{
    if (const char* why = TestSupport::WhyNoRealTimeLimits())
        GTEST_SKIP() << why;
    // While the loop rests, the scene it shows may be one it kept; work that ends in the
    // meantime must still reach the screen, with nobody touching the program.
    OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    FrameWatch watch;
    g_workEnded = false;
    Zorbel::Application::GetCallbacks().renderView0 = &DrawWorkScene;
    std::atomic<unsigned long> windowId{0};
    std::function<void(int)> update = [&](int) {
        if (Platform::AppWindow* window = Zorbel::Application::GetWindow())
            windowId = window->X11WindowId();
        watch.Count();
    };
    UseOwnUpdate(update);
    bool rested = false, ended = false;
    uint32_t before = 0, after = 0;
    std::thread driver([&] {
        Display* x = XOpenDisplay(nullptr);
        if (x && watch.WaitPast(0, kFirstFrameWait) && windowId != 0) {
            rested = watch.WaitForRest(15s);
            watch.JustAfterAFrame();
            before = MiddlePixel(x, windowId);
            Qel::GetMainQueue()->PostCallback(StartLongWork{});
            ended = TestSupport::Eventually([] { return g_workEnded.load(); }, 20s);
            // Polled: the frames after the work draw it at once, a resting loop at its next beat.
            TestSupport::Eventually([&] { return (after = MiddlePixel(x, windowId)) == kRed; }, 5s);
        }
        if (x)
            XCloseDisplay(x);
        Zorbel::Application::PostQuitRequest();
    });
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    driver.join();

    ASSERT_TRUE(rested) << "the loop never came to rest";
    EXPECT_EQ(before, kBlue) << "the scene before the work";
    ASSERT_TRUE(ended) << "the work did not end";
    EXPECT_EQ(after, kRed) << "the scene after the work, without input";
}
