// sanitize: thread
#include "base/BulkWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <mutex>
#include <vector>

#include "base/Array.h"
#include "base/BaseServices.h"
#include "base/Lock.h"
#include "base/ThreadPool.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using TestSupport::BoundedThread;
using TestSupport::Call;

namespace {

// Items of this size make a loop of n items n megabytes long.
constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kBigCount = 64; // 64 MB: well above the bulk threshold

// What one loop did: how often each item ran, and on which threads.
struct LoopLog {
    explicit LoopLog(size_t count) : visits(count) {}
    std::vector<std::atomic<uint32_t>> visits;
    std::mutex mutex;
    std::set<uint32_t> threads;

    void Part(size_t first, size_t last)
    {
        for (size_t i = first; i < last; ++i)
            visits[i].fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(Platform::CurrentThreadId());
    }
    bool EachOnce() const
    {
        for (const auto& v : visits)
            if (v.load() != 1)
                return false;
        return true;
    }
    bool NoneRan() const
    {
        for (const auto& v : visits)
            if (v.load() != 0)
                return false;
        return true;
    }
};

// Plays the program: this thread is the main thread, and body runs on the background thread,
// which is where passes run.
void OnBackgroundThread(std::function<void()> body)
{
    BoundedThread main([&] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        std::atomic<bool> done{false};
        Qel::GetBackgroundQueue()->PostCallback(Call{[&] {
            body();
            done.store(true);
        }});
        while (!done.load())
            Qel::RunFrameServices();
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
    });
    ASSERT_TRUE(main.Join()) << "hung";
}

bool PoolCanShare()
{
    return Qel::GetSecondWorkerPool() && Qel::GetSecondWorkerPool()->GetWorkerCount() >= 2;
}

TEST(BulkWork, TheBackgroundThreadSharesALargeLoopOut)
{
    OnBackgroundThread([] {
        LoopLog log(kBigCount);
        const uint32_t self = Platform::CurrentThreadId();
        const bool shared = Qel::RunBulkWork(kBigCount, kMegabyte, [&](size_t a, size_t b) { log.Part(a, b); });
        if (!PoolCanShare()) {
            EXPECT_FALSE(shared) << "a pool of one worker gains nothing";
            EXPECT_TRUE(log.NoneRan());
            return;
        }
        ASSERT_TRUE(shared);
        EXPECT_TRUE(log.EachOnce()) << "every item exactly once before the call returns";
        EXPECT_GE(log.threads.size(), 2u);
        EXPECT_EQ(log.threads.count(self), 0u) << "the parts ran on the pool's workers";
    });
}

// Each case answers false and runs nothing, so that the caller runs the loop itself.
TEST(BulkWork, LoopsThatStayOnTheCaller)
{
    OnBackgroundThread([] {
        {
            SCOPED_TRACE("a loop below the threshold");
            LoopLog log(4);
            EXPECT_FALSE(Qel::RunBulkWork(4, 1024, [&](size_t a, size_t b) { log.Part(a, b); }));
            EXPECT_TRUE(log.NoneRan());
        }
        {
            SCOPED_TRACE("zero-sized items");
            LoopLog log(kBigCount);
            EXPECT_FALSE(Qel::RunBulkWork(kBigCount, 0, [&](size_t a, size_t b) { log.Part(a, b); }));
            EXPECT_TRUE(log.NoneRan());
        }
        {
            SCOPED_TRACE("the pool held by another thread");
            std::atomic<bool> held{false}, release{false};
            BoundedThread holder([&] {
                Qel::Threading::ScopedLock lock(Qel::GetSecondWorkerPool()->GetMutex());
                held.store(true);
                TestSupport::Eventually([&] { return release.load(); });
            });
            ASSERT_TRUE(TestSupport::Eventually([&] { return held.load(); }));
            LoopLog log(kBigCount);
            EXPECT_FALSE(Qel::RunBulkWork(kBigCount, kMegabyte, [&](size_t a, size_t b) { log.Part(a, b); }))
                << "it does not wait for another thread's batch";
            EXPECT_TRUE(log.NoneRan());
            release.store(true);
            EXPECT_TRUE(holder.Join());
        }
        {
            SCOPED_TRACE("inside a chunk that this thread runs for a pool");
            std::unique_ptr<Qel::Threading::ThreadPool> workerless;
            {
                Qel::Threading::ScopedThreadStartFailure failing(0);
                workerless = std::make_unique<Qel::Threading::ThreadPool>(2u);
            }
            ASSERT_EQ(workerless->GetWorkerCount(), 0u) << "its chunks run on the caller";
            LoopLog log(kBigCount);
            bool shared = true;
            workerless->RunParallelFor(Qel::Threading::Range<int>{0, 1}, [&](const Qel::Threading::Range<int>&) {
                shared = Qel::RunBulkWork(kBigCount, kMegabyte, [&](size_t a, size_t b) { log.Part(a, b); });
            });
            EXPECT_FALSE(shared);
            EXPECT_TRUE(log.NoneRan());
        }
    });
}

TEST(BulkWork, OtherThreadsKeepTheirLoops)
{
    BoundedThread main([] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        LoopLog log(kBigCount);
        EXPECT_FALSE(Qel::RunBulkWork(kBigCount, kMegabyte, [&](size_t a, size_t b) { log.Part(a, b); }))
            << "the main thread";
        EXPECT_TRUE(log.NoneRan());
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
    });
    ASSERT_TRUE(main.Join()) << "hung";
    LoopLog log(kBigCount);
    EXPECT_FALSE(Qel::RunBulkWork(kBigCount, kMegabyte, [&](size_t a, size_t b) { log.Part(a, b); }))
        << "no services";
    EXPECT_TRUE(log.NoneRan());
}

// The arrays of whole-picture grids fill and copy through the pool: the values must be those a
// loop on one thread writes, up to the last element.
TEST(BulkWork, LargeArraysFillAndCopyWhole)
{
    OnBackgroundThread([] {
        struct Point {
            double x, y, z;
        };
        constexpr uint32_t kCount = 3'000'001; // 72 MB, an odd count
        Qel::Array<Point> filled;
        const Point fill{1.5, -2.0, 8.98846567431158e307};
        ASSERT_NE(filled.Resize(kCount, fill), nullptr);
        uint32_t wrong = 0;
        for (const Point& p : filled)
            wrong += p.x != fill.x || p.y != fill.y || p.z != fill.z;
        EXPECT_EQ(wrong, 0u);

        Qel::Array<Point> grown;
        ASSERT_NE(grown.Resize(5, Point{7, 7, 7}), nullptr);
        ASSERT_NE(grown.Resize(kCount, fill), nullptr) << "growing keeps the first elements";
        EXPECT_EQ(grown[4].x, 7.0);
        EXPECT_EQ(grown[5].x, fill.x);
        EXPECT_EQ(grown[kCount - 1].z, fill.z);

        for (uint32_t i = 0; i < kCount; ++i)
            filled[i] = Point{double(i), double(i) * 0.5, -double(i)};
        Qel::Array<Point> copy;
        ASSERT_TRUE(copy.Assign(filled));
        ASSERT_EQ(copy.Count(), kCount);
        wrong = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            wrong += copy[i].x != double(i) || copy[i].y != double(i) * 0.5 || copy[i].z != -double(i);
        EXPECT_EQ(wrong, 0u);
    });
}

} // namespace
