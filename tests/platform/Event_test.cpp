// sanitize: thread
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Platform::Event;

namespace {

// Every wait that expects to be released gives up after this long, so a fault fails the test
// instead of hanging it.
constexpr uint32_t kSafetyMs = 10000;

using Clock = std::chrono::steady_clock;

// Polls until pred holds or the safety time-out passes.
template <typename Pred>
bool Eventually(Pred pred)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(kSafetyMs);
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

enum class Step { Set, Reset, WaitSucceeds, WaitTimesOut };

struct SingleThreadCase {
    const char* name;
    Event::Mode mode;
    bool initiallySet;
    std::vector<Step> steps;
};

TEST(Event, StateTransitionsOnOneThread)
{
    using M = Event::Mode;
    const SingleThreadCase cases[] = {
        {"auto starts clear", M::AutoReset, false, {Step::WaitTimesOut}},
        {"auto initially set releases once", M::AutoReset, true, {Step::WaitSucceeds, Step::WaitTimesOut}},
        {"auto set twice is one signal", M::AutoReset, false,
         {Step::Set, Step::Set, Step::WaitSucceeds, Step::WaitTimesOut}},
        {"auto reset drops the signal", M::AutoReset, false, {Step::Set, Step::Reset, Step::WaitTimesOut}},
        {"manual stays set", M::ManualReset, true, {Step::WaitSucceeds, Step::WaitSucceeds, Step::WaitSucceeds}},
        {"manual reset clears", M::ManualReset, false,
         {Step::Set, Step::WaitSucceeds, Step::Reset, Step::WaitTimesOut, Step::Set, Step::WaitSucceeds}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event event(c.mode, c.initiallySet);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            switch (c.steps[i]) {
            case Step::Set: event.Set(); break;
            case Step::Reset: event.Reset(); break;
            case Step::WaitSucceeds: EXPECT_TRUE(event.Wait(0)); break;
            case Step::WaitTimesOut: EXPECT_FALSE(event.Wait(0)); break;
            }
        }
    }
}

TEST(Event, TimedWaitReturnsAfterItsTimeOut)
{
    Event event;
    auto start = Clock::now();
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));

    Event a, b(Event::Mode::ManualReset);
    Event* both[] = {&a, &b};
    start = Clock::now();
    EXPECT_EQ(Event::WaitAny(both, 2, 30), Platform::kWaitTimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Event, TimedOutWaiterDoesNotSwallowALaterSignal)
{
    Event event;
    EXPECT_FALSE(event.Wait(1));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet)
{
    constexpr int kWaiters = 4;
    Event event;
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&] {
            if (event.Wait(kSafetyMs))
                released.fetch_add(1);
        });
    }
    for (int k = 1; k <= kWaiters; ++k) {
        // A Set made before the next waiter has queued stays pending until one takes it, so each
        // Set releases exactly one thread whatever the timing.
        event.Set();
        ASSERT_TRUE(Eventually([&] { return released.load() == k; })) << "after set " << k;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(released.load(), k) << "one Set released more than one waiter";
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(event.IsSet());
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    constexpr int kWaiters = 6;
    Event event(Event::Mode::ManualReset);
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&] {
            if (event.Wait(kSafetyMs))
                released.fetch_add(1);
        });
    }
    event.Set();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_TRUE(event.IsSet());
}

TEST(Event, WaitAnyReturnsTheEventThatWasSet)
{
    using M = Event::Mode;
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        Event e0, e1(M::ManualReset), e2, e3(M::ManualReset);
        Event* all[] = {&e0, &e1, &e2, &e3};
        std::atomic<int> result{-100};
        std::thread waiter([&] { result = Event::WaitAny(all, 4, kSafetyMs); });
        all[which]->Set();
        waiter.join();
        EXPECT_EQ(result.load(), which);
        // An auto-reset event was consumed by the wait, a manual-reset one stays set; the others
        // are untouched.
        for (int i = 0; i < 4; ++i) {
            bool manual = (i % 2) == 1;
            EXPECT_EQ(all[i]->IsSet(), i == which && manual) << i;
        }
    }
}

TEST(Event, WaitAnyConsumesOnlyTheFirstOfSeveralSetEvents)
{
    Event a, b, c;
    b.Set();
    c.Set();
    Event* all[] = {&a, &b, &c};
    EXPECT_EQ(Event::WaitAny(all, 3, 0), 1);
    EXPECT_TRUE(c.IsSet());
    EXPECT_EQ(Event::WaitAny(all, 3, 0), 2);
    EXPECT_EQ(Event::WaitAny(all, 3, 0), Platform::kWaitTimedOut);
}

TEST(Event, WaitAnyRefusesBadArguments)
{
    Event a;
    Event* withNull[] = {&a, nullptr};
    std::vector<Event*> tooMany(Event::kMaxWaitObjects + 1, &a);
    a.Set();
    EXPECT_EQ(Event::WaitAny(nullptr, 1, 0), Platform::kWaitFailed);
    EXPECT_EQ(Event::WaitAny(withNull, 0, 0), Platform::kWaitFailed);
    EXPECT_EQ(Event::WaitAny(withNull, 2, 0), Platform::kWaitFailed);
    EXPECT_EQ(Event::WaitAny(tooMany.data(), tooMany.size(), 0), Platform::kWaitFailed);
    EXPECT_TRUE(a.IsSet()) << "a refused wait must not consume a signal";
}

// Two threads bounce a token through auto-reset events many times; a lost or doubled wake-up
// either hangs (caught by the time-out) or breaks the count.
TEST(Event, PingPongLosesNoWakeUp)
{
    constexpr int kRounds = 2000;
    Event ping, pong;
    std::atomic<int> served{0};
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!ping.Wait(kSafetyMs))
                return;
            served.fetch_add(1);
            pong.Set();
        }
    });
    int answered = 0;
    for (int i = 0; i < kRounds; ++i) {
        ping.Set();
        if (!pong.Wait(kSafetyMs))
            break;
        ++answered;
    }
    other.join();
    EXPECT_EQ(answered, kRounds);
    EXPECT_EQ(served.load(), kRounds);
}

// Several threads wait on any of two auto-reset events while both are set from other threads;
// every signal releases exactly one waiter.
TEST(Event, WaitAnySignalsAreNeitherLostNorDoubled)
{
    constexpr int kWaiters = 4;
    constexpr int kSignalsPerEvent = 150;
    Event a, b;
    Event* both[] = {&a, &b};
    std::atomic<int> released{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            while (!stop.load()) {
                int r = Event::WaitAny(both, 2, 2);
                if (r == 0 || r == 1)
                    released.fetch_add(1);
            }
        });
    }
    // Each signal is handed over before the next one is given, so none can merge with another.
    auto signal = [&](Event& e, int before) {
        e.Set();
        return Eventually([&] { return released.load() == before + 1; });
    };
    int total = 0;
    for (int i = 0; i < kSignalsPerEvent; ++i) {
        ASSERT_TRUE(signal(a, total++));
        ASSERT_TRUE(signal(b, total++));
    }
    stop = true;
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), total);
}

} // namespace
