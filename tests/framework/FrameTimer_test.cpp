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

TEST(FrameTimer, RestsASecondAfterTheLastActivity)
{
    using Zorbel::FrameTimer;
    ClockScope scope(90000);
    FrameTimer::Start();
    EXPECT_FALSE(FrameTimer::IsResting()) << "the start counts as activity";
    scope.clock.Set(90999);
    EXPECT_FALSE(FrameTimer::IsResting());
    scope.clock.Set(91000);
    EXPECT_TRUE(FrameTimer::IsResting());
    // Due frames alone are no activity: a loop that rests keeps resting through its beats.
    EXPECT_TRUE(FrameTimer::Poll());
    EXPECT_TRUE(FrameTimer::IsResting());
    FrameTimer::NoteActivity();
    EXPECT_FALSE(FrameTimer::IsResting());
    scope.clock.Set(91999);
    FrameTimer::NoteActivity();
    scope.clock.Set(92998);
    EXPECT_FALSE(FrameTimer::IsResting()) << "each activity starts the second again";
    scope.clock.Set(92999);
    EXPECT_TRUE(FrameTimer::IsResting());
}

TEST(FrameTimer, TheFirstFrameAfterARestStepsOneSlot)
{
    // A hover fade or anything else that steps with the frame delta must start from its
    // beginning when the user comes back, not jump by the time the program rested. The beats
    // of the rest itself keep the true delta, so timed closes still end on time.
    using Zorbel::FrameTimer;
    ClockScope scope(100000);
    FrameTimer::Start();
    ASSERT_TRUE(FrameTimer::Poll());
    scope.clock.Set(102048);
    ASSERT_TRUE(FrameTimer::IsResting());
    ASSERT_TRUE(FrameTimer::Poll()) << "a beat";
    EXPECT_EQ(FrameTimer::GetFrameDelta(), 2048u);
    scope.clock.Set(102500);
    FrameTimer::NoteActivity(); // the pointer moves
    ASSERT_TRUE(FrameTimer::Poll());
    EXPECT_EQ(FrameTimer::GetFrameDelta(), FrameTimer::kSlotMs);
    EXPECT_EQ(FrameTimer::GetFrameClock(), 102500u) << "the clock itself tells the true time";
    scope.clock.Set(102540);
    FrameTimer::NoteActivity();
    ASSERT_TRUE(FrameTimer::Poll());
    EXPECT_EQ(FrameTimer::GetFrameDelta(), 40u) << "activity without a rest changes no delta";

    // The activity that ends a rest may come while the last frame's slot still lasts: the cap
    // waits for the next due frame.
    scope.clock.Set(104000);
    ASSERT_TRUE(FrameTimer::Poll());
    scope.clock.Set(105001);
    ASSERT_TRUE(FrameTimer::Poll());
    scope.clock.Set(105005);
    FrameTimer::NoteActivity();
    EXPECT_FALSE(FrameTimer::Poll());
    scope.clock.Set(105030);
    ASSERT_TRUE(FrameTimer::Poll());
    EXPECT_EQ(FrameTimer::GetFrameDelta(), FrameTimer::kSlotMs);
}

TEST(FrameTimer, RestEndsAtTheBeatOrTheEarliestWantedFrame)
{
    using Zorbel::FrameTimer;
    struct Case {
        const char* name;
        uint32_t now;
        std::vector<uint32_t> wanted;
        uint32_t wait;
    };
    // The last due frame is at 200000 (slot 0 of its second, due again from 200016); the beat
    // grid has points at 198656 and 200704.
    const Case cases[] = {
        {"nothing wanted: the next beat", 200100, {}, 604},
        {"on a beat point: a whole beat", 200704, {}, FrameTimer::kBeatMs},
        {"a caret turning before the beat", 200100, {200512}, 412},
        {"the earliest of several", 200100, {200600, 200300, 200512}, 200},
        {"wanted after the beat: the beat", 200100, {201000}, 604},
        {"wanted now, the slot over: at once", 200020, {200020}, 0},
        {"wanted in the past, the slot over: at once", 200100, {199000}, 0},
        {"wanted while the due frame's slot lasts: its end", 200005, {200005}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockScope scope(200000);
        FrameTimer::Start();
        ASSERT_TRUE(FrameTimer::Poll());
        scope.clock.Set(c.now);
        for (uint32_t at : c.wanted)
            FrameTimer::WantFrameAt(at);
        EXPECT_EQ(FrameTimer::MsToNextBeat(), c.wait);
    }
    // Each pass asks afresh: a poll, due or not, forgets what the pass before wanted.
    ClockScope scope(300000);
    FrameTimer::Start();
    ASSERT_TRUE(FrameTimer::Poll());
    scope.clock.Set(300005);
    FrameTimer::WantFrameAt(300100);
    EXPECT_EQ(FrameTimer::MsToNextBeat(), 95u);
    EXPECT_FALSE(FrameTimer::Poll());
    EXPECT_EQ(FrameTimer::MsToNextBeat(), FrameTimer::kBeatMs - 300005 % FrameTimer::kBeatMs);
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
