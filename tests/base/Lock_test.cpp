// sanitize: thread
#include "base/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using Qel::Threading::Mutex;
using Qel::Threading::ScopedLock;

TEST(Lock, OwnerMayLockAgainAndEachLockNeedsItsUnlock)
{
    Mutex mutex;
    ScopedLock outer(mutex);
    {
        ScopedLock inner(mutex); // recursive: no deadlock
        ScopedLock innermost(mutex);
    }
    // Still held once by this thread: another thread cannot take it.
    auto other = std::async(std::launch::async, [&] { return mutex.TryLock(); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(other.get());
}

TEST(Lock, GuardReleasesOnEveryPath)
{
    Mutex mutex;
    auto earlyReturn = [&](bool early) {
        ScopedLock guard(mutex);
        if (early)
            return 1;
        return 2;
    };
    earlyReturn(true);
    earlyReturn(false);
    auto other = std::async(std::launch::async, [&] {
        const bool taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
        return taken;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(Lock, GuardsSerialiseThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    Mutex mutex;
    long counter = 0; // plain on purpose: only the mutex protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                ScopedLock guard(mutex);
                ScopedLock again(mutex);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

} // namespace
