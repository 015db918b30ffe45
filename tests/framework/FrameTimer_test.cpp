#include "framework/app/FrameTimer.h"
#include "framework/app/StatusCounters.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ClockScope {
    Platform::ManualClock clock;
    explicit ClockScope(uint32_t start) : clock(start) { Platform::SetClock(&clock); }
    ~ClockScope() { Platform::SetClock(nullptr); }
};

struct Poll {
    uint32_t at;    // clock value of the poll
    bool due;       // expected result
    uint32_t delta; // expected delta when due
};

struct TimerCase {
    const char* name;
    uint32_t start;
    std::vector<Poll> polls;
};

} // namespace

TEST(FrameTimer, SlotsDecideWhenTheUpdateIsDue)
{
    const TimerCase cases[] = {
        {"first poll after start is due, with the time since the start", 5000, {{5003, true, 3}}},
        {"5 ms apart in one slot", 10000, {{10000, true, 0}, {10005, false, 0}}},
        {"1 ms apart across a slot edge", 20000, {{20015, true, 15}, {20016, true, 1}}},
        {"999 and 1000 of consecutive seconds", 30000, {{30999, true, 999}, {31000, true, 1}}},
        {"the 992-999 slot is one slot", 40000, {{40992, true, 992}, {40999, false, 0}, {41000, true, 8}}},
        {"same slot number in the next second", 50000, {{50003, true, 3}, {51003, true, 1000}}},
        {"clock wrapping past 2^32", 0xFFFFFFF0u, {{0xFFFFFFF0u, true, 0}, {0x00000010u, true, 0x20}}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClockScope scope(c.start);
        Zorbel::FrameTimer::Start();
        EXPECT_EQ(Zorbel::FrameTimer::GetFrameDelta(), 0u);
        uint32_t lastDue = c.start;
        for (const Poll& poll : c.polls) {
            scope.clock.Set(poll.at);
            const bool due = Zorbel::FrameTimer::Poll();
            EXPECT_EQ(due, poll.due) << "poll at " << poll.at;
            if (due) {
                EXPECT_EQ(Zorbel::FrameTimer::GetFrameDelta(), poll.delta) << "poll at " << poll.at;
                EXPECT_EQ(Zorbel::FrameTimer::GetFrameClock(), poll.at);
                lastDue = poll.at;
            } else {
                EXPECT_EQ(Zorbel::FrameTimer::GetFrameClock(), lastDue);
            }
        }
    }
}

TEST(FrameTimer, NeverMoreThanSixtyThreeUpdatesASecond)
{
    ClockScope scope(7000);
    Zorbel::FrameTimer::Start();
    int due = 0;
    for (uint32_t ms = 7000; ms < 8000; ++ms) {
        scope.clock.Set(ms);
        due += Zorbel::FrameTimer::Poll() ? 1 : 0;
    }
    EXPECT_EQ(due, 63);
}

TEST(FrameTimer, WaitEndsExactlyWhenTheNextUpdateIsDue)
{
    // A loop that sleeps MsToNextDue after each look must wake neither before the update half is
    // due (a wasted pass) nor after (a late update). Every millisecond of two seconds after a due
    // frame, including the short last slot of a second.
    ClockScope scope(60000);
    Zorbel::FrameTimer::Start();
    EXPECT_EQ(Zorbel::FrameTimer::MsToNextDue(), 0u) << "the first poll is due at once";
    for (uint32_t ms = 60000; ms < 62000; ++ms) {
        scope.clock.Set(ms);
        const uint32_t wait = Zorbel::FrameTimer::MsToNextDue();
        ASSERT_LE(wait, 16u) << ms;
        const uint32_t deltaBefore = Zorbel::FrameTimer::GetFrameDelta();
        if (wait > 0) {
            scope.clock.Set(ms + wait - 1);
            EXPECT_NE(Zorbel::FrameTimer::MsToNextDue(), 0u) << "woken early at " << ms;
            scope.clock.Set(ms + wait);
            EXPECT_EQ(Zorbel::FrameTimer::MsToNextDue(), 0u) << "woken late at " << ms;
            scope.clock.Set(ms);
            EXPECT_FALSE(Zorbel::FrameTimer::Poll()) << ms;
            EXPECT_EQ(Zorbel::FrameTimer::GetFrameDelta(), deltaBefore) << "asking changed nothing";
        } else {
            EXPECT_TRUE(Zorbel::FrameTimer::Poll()) << ms;
        }
    }
    struct Case { uint32_t lastDue, now, wait; };
    const Case cases[] = {{70000, 70000, 16}, {70000, 70015, 1}, {70000, 70016, 0},
                          {70992, 70995, 5}, {70992, 70999, 1}, {70992, 71000, 0}};
    for (const Case& c : cases) {
        scope.clock.Set(c.lastDue);
        Zorbel::FrameTimer::Start();
        ASSERT_TRUE(Zorbel::FrameTimer::Poll());
        scope.clock.Set(c.now);
        EXPECT_EQ(Zorbel::FrameTimer::MsToNextDue(), c.wait) << c.lastDue << " then " << c.now;
    }
}

TEST(StatusCounters, RateFollowsPassesAndCatchesUpAfterAStall)
{
    Zorbel::StatusCounters counters;
    counters.windowStart = 0;
    // Steady 60 passes a second for three seconds: the frame clock moves in 1000/60 ms steps.
    uint32_t clock = 0;
    std::vector<uint32_t> shownAtSecond;
    for (int pass = 1; pass <= 180; ++pass) {
        clock = static_cast<uint32_t>(pass * 1000 / 60);
        const uint32_t before = counters.windowStart;
        counters.CountPass(clock);
        if (counters.windowStart != before)
            shownAtSecond.push_back(counters.shownRate);
    }
    ASSERT_EQ(shownAtSecond.size(), 3u);
    for (uint32_t rate : shownAtSecond)
        EXPECT_EQ(rate, 60u);
    EXPECT_TRUE(counters.flags & Zorbel::StatusCounters::kRefreshFlag);

    // A 3-second stall: each following pass closes one missed window with a small count.
    clock += 3000;
    std::vector<uint32_t> rates;
    for (int pass = 0; pass < 4; ++pass) {
        const uint32_t before = counters.windowStart;
        counters.CountPass(clock);
        if (counters.windowStart != before)
            rates.push_back(counters.shownRate);
        clock += 16;
    }
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[1], 1u);
    EXPECT_EQ(rates[2], 1u);
    EXPECT_EQ(counters.windowStart, 6000u);
}
