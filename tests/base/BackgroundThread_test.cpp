// sanitize: thread
// sanitize: address
#include "base/BackgroundThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "base/Thread.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using Qel::BackgroundThread;
using Qel::ProcedureQueue;
using TestSupport::BoundedThread;
using TestSupport::Call;
using TestSupport::Eventually;

namespace {

// The main and background queues with their background thread, all driven from a test thread
// that plays the main thread.
struct Fixture {
    ProcedureQueue mainQueue;
    ProcedureQueue backgroundQueue;
    BackgroundThread background{mainQueue, backgroundQueue};
};

// Runs body as the "main thread" on a thread of its own, so that a hang fails the test.
void AsMainThread(std::function<void()> body)
{
    BoundedThread main(std::move(body));
    ASSERT_TRUE(main.Join()) << "the main thread hung";
}

TEST(BackgroundThread, StartAdoptsBothQueuesAndStopLeavesThemOwnerless)
{
    AsMainThread([] {
        Fixture f;
        ASSERT_TRUE(f.background.Start());
        EXPECT_TRUE(f.background.IsRunning());
        EXPECT_TRUE(f.mainQueue.IsOwnerThread());
        EXPECT_TRUE(f.backgroundQueue.HasOwner()) << "adopted before Start returned";
        EXPECT_FALSE(f.backgroundQueue.IsOwnerThread());
        EXPECT_TRUE(f.background.Start()) << "starting a running thread changes nothing";

        uint32_t ranOn = 0;
        f.backgroundQueue.PostOrRun(Call{[&] { ranOn = Platform::CurrentThreadId(); }});
        EXPECT_NE(ranOn, 0u);
        EXPECT_NE(ranOn, Platform::CurrentThreadId());

        f.background.Stop();
        EXPECT_FALSE(f.background.IsRunning());
        EXPECT_FALSE(f.mainQueue.HasOwner());
        EXPECT_FALSE(f.backgroundQueue.HasOwner());
        f.background.Stop(); // a second stop does nothing
    });
}

TEST(BackgroundThread, PostsMadeBeforeTheStartRunOnTheBackgroundThread)
{
    AsMainThread([] {
        Fixture f;
        std::atomic<uint32_t> ranOn{0};
        f.backgroundQueue.PostCallback(Call{[&] { ranOn.store(Platform::CurrentThreadId()); }});
        ASSERT_TRUE(f.background.Start());
        EXPECT_TRUE(Eventually([&] { return ranOn.load() != 0; }));
        EXPECT_NE(ranOn.load(), Platform::CurrentThreadId());
        f.background.Stop();
    });
}

TEST(BackgroundThread, StopWhileTheBackgroundWaitsOnTheMainQueueCompletes)
{
    AsMainThread([] {
        Fixture f;
        ASSERT_TRUE(f.background.Start());
        const uint32_t mainId = Platform::CurrentThreadId();
        std::atomic<bool> waiting{false};
        std::atomic<uint32_t> servedOn{0};
        std::atomic<bool> finished{false};
        f.backgroundQueue.PostCallback(Call{[&] {
            waiting.store(true);
            f.mainQueue.PostOrRun(Call{[&] { servedOn.store(Platform::CurrentThreadId()); }});
            finished.store(true);
        }});
        ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
        f.background.Stop(); // the main queue is not drained by anybody else
        EXPECT_TRUE(finished.load());
        EXPECT_EQ(servedOn.load(), mainId);
    });
}

TEST(BackgroundThread, FailedStartReportsFailureAndCanBeRetried)
{
    AsMainThread([] {
        Fixture f;
        {
            Qel::Threading::ScopedThreadStartFailure failing(0);
            EXPECT_FALSE(f.background.Start());
        }
        EXPECT_FALSE(f.background.IsRunning());
        EXPECT_FALSE(f.mainQueue.HasOwner());
        ASSERT_TRUE(f.background.Start());
        f.background.Stop();
    });
}

// Work in flight at every stop: background procedures that post further background work and
// wait on the main queue. Nothing is lost, nothing runs twice, nothing hangs, nothing leaks.
TEST(BackgroundThread, RepeatedStartAndStopWithWorkInFlight)
{
    constexpr int kRounds = 200;
    AsMainThread([] {
        Fixture f;
        std::atomic<int> ran{0};
        int posted = 0;
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_TRUE(f.background.Start()) << round;
            for (int i = 0; i < 3; ++i) {
                posted += 3;
                f.backgroundQueue.PostCallback(Call{[&] {
                    ran.fetch_add(1);
                    f.backgroundQueue.PostCallback(Call{[&] { ran.fetch_add(1); }});
                    f.mainQueue.PostOrRun(Call{[&] { ran.fetch_add(1); }});
                }});
            }
            if (round % 2 == 0)
                f.mainQueue.Drain(); // a frame now and then
            f.background.Stop();
            ASSERT_EQ(ran.load(), posted) << "round " << round;
        }
    });
}

TEST(BackgroundThread, DestructorStopsARunningThread)
{
    AsMainThread([] {
        std::atomic<int> ran{0};
        {
            Fixture f;
            ASSERT_TRUE(f.background.Start());
            f.backgroundQueue.PostCallback(Call{[&] { ran.fetch_add(1); }});
        }
        EXPECT_EQ(ran.load(), 1);
    });
}

} // namespace
