// The frame's choice between full rate and rest, with a clock stepped by hand and no window:
// whatever still happens for the main thread keeps every frame coming, however long it lasts,
// and once it is over the loop draws for one more second before it rests.
#include "base/BaseServices.h"
#include "framework/app/Application.h"
#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlDevice.h"
#include "framework/app/Input.h"
#include "platform/Clock.h"
#include "support/ThreadTesting.h"

#include <gtest/gtest.h>
#include <limits>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Much longer than the second of activity: a check that forgot the work would rest by then.
constexpr uint32_t kLongWorkMs = 5000;

struct ClockScope {
    Platform::ManualClock clock;
    explicit ClockScope(uint32_t start) : clock(start) { Platform::SetClock(&clock); }
    ~ClockScope() { Platform::SetClock(nullptr); }
};

// Work on the background thread that lasts until the test lets it end.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
};

struct HeldWork {
    Gate* gate;
    void Run() const
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->started = true;
        gate->changed.notify_all();
        // Bounded, so that a failed test cannot hang the background thread's shutdown.
        gate->changed.wait_for(lock, TestSupport::kSafetyTimeout, [this] { return gate->open; });
    }
};

// The frame as the loop runs it, without a window (nothing is presented); the application's
// update sets the animation flag when asked to.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        Zorbel::Application::GetCallbacks() = Zorbel::Application::Callbacks();
        Zorbel::Application::GetCallbacks().update = [] {
            ++current->updates;
            if (current->animate)
                Zorbel::GetFrameState().animating = true;
            if (current->change) {
                current->change();
                current->change = nullptr;
            }
            return true;
        };
        current = this;
        Zorbel::GetFrameState() = Zorbel::FrameState();
        Zorbel::Camera::Reset();
        Zorbel::Display::ResetSettings();
        Zorbel::Input::Start();
        Zorbel::FrameTimer::Start();
    }
    void TearDown() override
    {
        Zorbel::Input::Shutdown();
        Zorbel::Application::GetCallbacks() = Zorbel::Application::Callbacks();
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
        current = nullptr;
    }

    // A due frame at the clock's time; whether the loop rests after it.
    bool RestsAfterFrameAt(uint32_t ms)
    {
        clock_.clock.Set(ms);
        const int before = updates;
        EXPECT_TRUE(Zorbel::GlDevice::Frame()) << "the frame at " << ms << " was due";
        EXPECT_EQ(updates, before + 1) << "the update ran";
        return Zorbel::FrameTimer::IsResting();
    }

    static inline FrameFixture* current = nullptr;
    ClockScope clock_{100000};
    int updates = 0;
    bool animate = false;
    void (*change)() = nullptr; // run once by the next update
};

TEST_F(FrameFixture, NothingGoingOnLetsTheLoopRestAfterASecond)
{
    EXPECT_FALSE(RestsAfterFrameAt(100000)) << "the start counts as activity";
    EXPECT_FALSE(RestsAfterFrameAt(100000 + Zorbel::FrameTimer::kActiveMs - 100));
    EXPECT_TRUE(RestsAfterFrameAt(100000 + kLongWorkMs));
}

TEST_F(FrameFixture, AnimationKeepsTheFullRate)
{
    animate = true;
    EXPECT_FALSE(RestsAfterFrameAt(100000 + kLongWorkMs));
    animate = false;
    EXPECT_FALSE(RestsAfterFrameAt(100000 + kLongWorkMs + 100)) << "a second after the animation";
    EXPECT_TRUE(RestsAfterFrameAt(100000 + 2 * kLongWorkMs));
}

TEST_F(FrameFixture, AnUpdateThatChangesWhatTheFrameShowsIsActivity)
{
    // Nothing but the update itself changes these while the loop rests: a key held from
    // before (F11 puts the camera home), a layout, a drag that ends under a still pointer.
    struct Case {
        const char* name;
        void (*change)();
    };
    const Case cases[] = {
        {"the camera moves", [] { Zorbel::Camera::GetState().position[2] += 1.0f; }},
        {"the camera turns", [] { Zorbel::Camera::SetRotation(0.25f, 0.0f, 0.0f); }},
        {"the view moves in the window", [] { Zorbel::Display::GetSettings().rects[0].x += 10; }},
        {"the view's lens", [] { Zorbel::Display::GetSettings().views[0].offsetX = 0.125; }},
        {"the pointer's shape", [] { Zorbel::GetFrameState().requestedCursor = 3; }},
    };
    uint32_t at = 100000;
    EXPECT_FALSE(RestsAfterFrameAt(at));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at += kLongWorkMs;
        EXPECT_TRUE(RestsAfterFrameAt(at)) << "rests before the change";
        change = c.change;
        at += kLongWorkMs;
        EXPECT_FALSE(RestsAfterFrameAt(at));
        EXPECT_EQ(change, nullptr) << "the change was made";
    }
}

TEST_F(FrameFixture, ACameraThatWentNotANumberStillLetsTheLoopRest)
{
    // A NaN never equals itself: compared with ==, such a camera was a change on every frame.
    EXPECT_FALSE(RestsAfterFrameAt(100000));
    EXPECT_TRUE(RestsAfterFrameAt(100000 + kLongWorkMs));
    change = [] {
        Zorbel::Camera::GetState().position[0] = std::numeric_limits<float>::quiet_NaN();
        Zorbel::Display::GetSettings().views[0].scaleX = std::numeric_limits<double>::quiet_NaN();
    };
    EXPECT_FALSE(RestsAfterFrameAt(100000 + 2 * kLongWorkMs)) << "going NaN is a change";
    EXPECT_TRUE(RestsAfterFrameAt(100000 + 3 * kLongWorkMs));
    EXPECT_TRUE(RestsAfterFrameAt(100000 + 4 * kLongWorkMs));
}

TEST_F(FrameFixture, WorkOnTheBackgroundThreadKeepsTheFullRateUntilItEndsAndThenASecondMore)
{
    Gate gate;
    ASSERT_TRUE(Qel::GetBackgroundQueue()->PostCallback(HeldWork{&gate}));
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, TestSupport::kSafetyTimeout, [&] { return gate.started; }))
            << "the work did not start";
    }
    // Work waiting behind the running one keeps the queue busy as well.
    Gate queued;
    queued.open = true;
    ASSERT_TRUE(Qel::GetBackgroundQueue()->PostCallback(HeldWork{&queued}));

    EXPECT_FALSE(RestsAfterFrameAt(100000 + kLongWorkMs)) << "work running for seconds";
    EXPECT_FALSE(RestsAfterFrameAt(100000 + 2 * kLongWorkMs)) << "still running";

    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(TestSupport::Eventually([] { return Qel::GetBackgroundQueue()->IsIdle(); }))
        << "the work did not end";
    {
        std::lock_guard<std::mutex> lock(queued.mutex);
        EXPECT_TRUE(queued.started) << "the queued work ran too";
    }

    // What the work left is drawn in full frames; the loop rests only a second later.
    const uint32_t ended = 100000 + 2 * kLongWorkMs + 100;
    EXPECT_FALSE(RestsAfterFrameAt(ended));
    EXPECT_TRUE(RestsAfterFrameAt(ended + Zorbel::FrameTimer::kActiveMs + 100));
}

} // namespace
