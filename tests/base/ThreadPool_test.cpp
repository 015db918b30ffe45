// sanitize: thread
#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/Callback.h"
#include "base/Memory.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using Qel::Threading::Range;
using Qel::Threading::ScopedLock;
using Qel::Threading::ScopedThreadStartFailure;
using Qel::Threading::ThreadPool;
using TestSupport::BoundedThread;

namespace {

// The chunks one batch was cut into, and the threads that ran them.
template <typename T>
class ChunkLog {
public:
    struct Entry {
        Range<T> chunk;
        uint32_t thread;
    };
    void Rows(const Range<T>& chunk)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({chunk, Platform::CurrentThreadId()});
    }
    std::vector<Entry> Sorted()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Entry> sorted = entries_;
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.chunk.begin < b.chunk.begin; });
        return sorted;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

template <typename T>
using LogCall = Qel::MemFnCallback1R<ChunkLog<T>, void, const Range<T>&>;

// Runs one whole batch through the caller protocol with the member callback the program uses.
template <typename T>
std::vector<typename ChunkLog<T>::Entry> RunBatch(ThreadPool& pool, Range<T> range, bool* result = nullptr)
{
    ChunkLog<T> log;
    bool ok = pool.RunParallelFor(range, LogCall<T>(&log, &ChunkLog<T>::Rows, range));
    if (result)
        *result = ok;
    return log.Sorted();
}

int LiveThreadsOfThisProcess()
{
    // Sanitizer runtimes start a helper thread of their own with the first thread the process
    // makes; make one first so that the count compared is only ours.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

// A joined thread wakes its joiner before it has fully left the process, so for a moment it may
// still be counted. Counts are compared once they have settled: a worker that was never joined
// keeps the count up for good and still fails the comparison.
constexpr std::chrono::milliseconds kThreadExitLimit{5000};

int SettledThreadCount()
{
    int count = LiveThreadsOfThisProcess();
    TestSupport::Eventually([&count] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int again = LiveThreadsOfThisProcess();
        const bool same = again == count;
        count = again;
        return same;
    }, kThreadExitLimit);
    return count;
}

bool ThreadCountSettlesAt(int expected)
{
    return TestSupport::Eventually([expected] { return LiveThreadsOfThisProcess() == expected; }, kThreadExitLimit);
}

TEST(ThreadPool, CutsTheRangeIntoEqualChunksOnePerWorker)
{
    struct Case {
        int begin, end;
        uint32_t workers;
        std::vector<std::pair<int, int>> chunks;
    };
    const Case cases[] = {
        {0, 10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {0, 5, 4, {{0, 2}, {2, 4}, {4, 5}}},
        {0, 1, 8, {{0, 1}}},
        {0, 4, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {-7, 5, 3, {{-7, -3}, {-3, 1}, {1, 5}}},
        {100, 107, 1, {{100, 107}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.begin << ", " << c.end << ") on " << c.workers);
        ThreadPool pool(c.workers);
        ASSERT_EQ(pool.GetWorkerCount(), c.workers);
        bool ok = false;
        auto entries = RunBatch(pool, Range<int>{c.begin, c.end}, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(entries.size(), c.chunks.size());
        std::vector<uint32_t> threads;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].chunk.begin, c.chunks[i].first) << i;
            EXPECT_EQ(entries[i].chunk.end, c.chunks[i].second) << i;
            EXPECT_NE(entries[i].thread, Platform::CurrentThreadId()) << "chunks run on the workers";
            threads.push_back(entries[i].thread);
        }
        std::sort(threads.begin(), threads.end());
        EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << "one chunk per worker";
    }
}

TEST(ThreadPool, ChunkBoundsDoNotOverflowOnTheWidestRanges)
{
    ThreadPool pool(4);
    auto full = RunBatch(pool, Range<int>{INT_MIN, INT_MAX});
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(full.front().chunk.begin, INT_MIN);
    EXPECT_EQ(full.back().chunk.end, INT_MAX);
    for (size_t i = 1; i < full.size(); ++i)
        EXPECT_EQ(full[i].chunk.begin, full[i - 1].chunk.end);
    EXPECT_EQ(int64_t(full[0].chunk.end) - int64_t(full[0].chunk.begin), 1073741824);

    auto high = RunBatch(pool, Range<unsigned>{UINT_MAX - 10, UINT_MAX});
    ASSERT_EQ(high.size(), 4u);
    EXPECT_EQ(high.front().chunk.begin, UINT_MAX - 10);
    EXPECT_EQ(high[1].chunk.begin, UINT_MAX - 7);
    EXPECT_EQ(high.back().chunk.end, UINT_MAX);
}

TEST(ThreadPool, EveryIndexIsVisitedExactlyOnce)
{
    std::mt19937 random(20261214);
    for (uint32_t workers = 1; workers <= 16; ++workers) {
        ThreadPool pool(workers);
        for (int trial = 0; trial < 3; ++trial) {
            const int n = std::uniform_int_distribution<int>(1, 3000)(random);
            const int begin = std::uniform_int_distribution<int>(-1000, 1000)(random);
            std::vector<std::atomic<int>> visits(static_cast<size_t>(n));
            auto body = [&](const Range<int>& r) {
                for (int i = r.begin; i < r.end; ++i)
                    visits[size_t(i - begin)].fetch_add(1, std::memory_order_relaxed);
            };
            ASSERT_TRUE(pool.RunParallelFor(Range<int>{begin, begin + n}, body));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(visits[size_t(i)].load(), 1) << "index " << begin + i << " of " << n << " on " << workers;
        }
    }
}

TEST(ThreadPool, EmptyAndReversedRangesRunNothing)
{
    struct Case {
        const char* name;
        Range<int> range;
        bool result;
    };
    const Case cases[] = {
        {"empty", {5, 5}, true},
        {"reversed", {5, 4}, false},
    };
    ThreadPool pool(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls{0};
        ScopedLock lock(pool.GetMutex());
        EXPECT_EQ(pool.ParallelFor(c.range, [&](const Range<int>&) { calls.fetch_add(1); }), c.result);
        pool.WaitIdle(); // returns at once: no batch was started
        EXPECT_EQ(calls.load(), 0);
    }
}

TEST(ThreadPool, PoolWithoutWorkersRunsTheRangeOnTheCaller)
{
    struct Case {
        const char* name;
        uint32_t workers;
        int64_t startsAllowed;
    };
    const Case cases[] = {
        {"first worker refused", 4, 0},
        {"third worker refused", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int threadsBefore = SettledThreadCount();
        std::unique_ptr<ThreadPool> pool;
        {
            ScopedThreadStartFailure failing(c.startsAllowed);
            pool = std::make_unique<ThreadPool>(c.workers);
        }
        EXPECT_EQ(pool->GetWorkerCount(), 0u);
        EXPECT_TRUE(ThreadCountSettlesAt(threadsBefore)) << "the started workers were joined";
        bool ok = false;
        auto entries = RunBatch(*pool, Range<int>{0, 10}, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].chunk.begin, 0);
        EXPECT_EQ(entries[0].chunk.end, 10);
        EXPECT_EQ(entries[0].thread, Platform::CurrentThreadId());
    }
}

TEST(ThreadPool, ChunkWhoseJobCannotBeAllocatedRunsOnTheCaller)
{
    ThreadPool pool(4);
    ChunkLog<int> log;
    const Range<int> range{0, 8};
    {
        // The first job buffer can be had, the other three cannot.
        Qel::ScopedAllocationFailure failing(1);
        ScopedLock lock(pool.GetMutex());
        ASSERT_TRUE(pool.ParallelFor(range, LogCall<int>(&log, &ChunkLog<int>::Rows, range)));
        pool.WaitIdle();
    }
    auto entries = log.Sorted();
    ASSERT_EQ(entries.size(), 4u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].chunk.begin, int(2 * i));
        EXPECT_EQ(entries[i].chunk.end, int(2 * i + 2));
        EXPECT_EQ(entries[i].thread == Platform::CurrentThreadId(), i != 0) << i;
    }
    // The next batch gets its buffers and runs on the workers again.
    for (const auto& e : RunBatch(pool, range))
        EXPECT_NE(e.thread, Platform::CurrentThreadId());
}

// A thread knows while it runs a chunk, whether it is a worker or a caller making up for one,
// so that code inside a chunk does not start a batch of its own.
TEST(ThreadPool, ThreadsKnowWhileTheyRunAChunk)
{
    EXPECT_FALSE(ThreadPool::IsRunningChunk());
    ThreadPool pool(4);
    std::atomic<int> inside{0}, outside{0};
    const auto look = [&](const Range<int>&) { (ThreadPool::IsRunningChunk() ? inside : outside).fetch_add(1); };
    {
        // The first job buffer can be had, the other three cannot: three chunks run here.
        Qel::ScopedAllocationFailure failing(1);
        ScopedLock lock(pool.GetMutex());
        ASSERT_TRUE(pool.ParallelFor(Range<int>{0, 8}, look));
        pool.WaitIdle();
    }
    EXPECT_EQ(inside.load(), 4);
    EXPECT_EQ(outside.load(), 0);
    EXPECT_FALSE(ThreadPool::IsRunningChunk()) << "not after the caller's chunks ended";
    ASSERT_TRUE(pool.RunParallelFor(Range<int>{0, 8}, look));
    EXPECT_EQ(inside.load(), 8);
    EXPECT_EQ(outside.load(), 0);
}

// Bound arguments after the range reach every chunk; the pool passes each chunk's own range.
TEST(ThreadPool, MemberCallbackWithBoundArgumentsGetsItsChunk)
{
    struct Squares {
        void Rows(const Range<int>& rows, std::vector<int>* out, int offset)
        {
            for (int r = rows.begin; r < rows.end; ++r)
                (*out)[size_t(r)] = int(r * r * scale) + offset;
        }
        int64_t scale = 1; // at least pointer-sized: g++ warns about member calls on smaller objects
    };
    Squares squares;
    std::vector<int> out(1000, -1);
    const Range<int> all{0, 1000};
    using Call = Qel::MemFnCallback3R<Squares, void, const Range<int>&, std::vector<int>*, int>;
    ThreadPool pool(3);
    ASSERT_TRUE(pool.RunParallelFor(all, Call(&squares, &Squares::Rows, all, &out, 5)));
    for (int r = 0; r < 1000; ++r)
        ASSERT_EQ(out[size_t(r)], r * r + 5) << r;
}

TEST(ThreadPool, TwoCallersSharingAPoolTakeTurns)
{
    ThreadPool pool(4);
    std::atomic<int> active[2] = {0, 0};
    std::atomic<int> overlaps{0};
    std::atomic<int> rows[2] = {0, 0};
    auto caller = [&](int me) {
        for (int batch = 0; batch < 200; ++batch) {
            auto body = [&, me](const Range<int>& r) {
                active[me].fetch_add(1);
                if (active[1 - me].load() != 0)
                    overlaps.fetch_add(1);
                rows[me].fetch_add(r.end - r.begin);
                active[me].fetch_sub(1);
            };
            ASSERT_TRUE(pool.RunParallelFor(Range<int>{0, 13}, body));
            // The caller protocol's wait: every chunk of this batch is done.
            EXPECT_EQ(active[me].load(), 0);
        }
    };
    BoundedThread a([&] { caller(0); });
    BoundedThread b([&] { caller(1); });
    ASSERT_TRUE(a.Join());
    ASSERT_TRUE(b.Join());
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(rows[0].load(), 200 * 13);
    EXPECT_EQ(rows[1].load(), 200 * 13);
}

TEST(ThreadPool, ManyConsecutiveSmallBatchesFinish)
{
    ThreadPool pool(4);
    std::atomic<int64_t> sum{0};
    BoundedThread caller([&] {
        for (int batch = 0; batch < 10000; ++batch) {
            const int n = 1 + batch % 7;
            ASSERT_TRUE(pool.RunParallelFor(Range<int>{0, n}, [&](const Range<int>& r) {
                sum.fetch_add(r.end - r.begin, std::memory_order_relaxed);
            }));
        }
    });
    ASSERT_TRUE(caller.Join()) << "a batch never finished";
    int64_t expected = 0;
    for (int batch = 0; batch < 10000; ++batch)
        expected += 1 + batch % 7;
    EXPECT_EQ(sum.load(), expected);
}

// While one worker runs the only chunk, the others must sleep, not spin: the process uses next to
// no processor time while that chunk itself just sleeps.
TEST(ThreadPool, WorkersWithoutAChunkSleep)
{
    ThreadPool pool(8);
    const std::clock_t before = std::clock();
    ASSERT_TRUE(pool.RunParallelFor(Range<int>{0, 1}, [](const Range<int>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }));
    const double cpuSeconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    // Seven spinning workers would burn at least 0.6 s here even on two cores; sleeping ones
    // burn next to nothing, so the bound leaves room for a slow, sanitised start.
    EXPECT_LT(cpuSeconds, 0.3);
}

TEST(ThreadPool, DestructorJoinsEveryWorker)
{
    const int before = SettledThreadCount();
    ASSERT_GT(before, 0);
    {
        ThreadPool pool(6);
        EXPECT_EQ(LiveThreadsOfThisProcess(), before + 6);
        RunBatch(pool, Range<int>{0, 3}); // three workers ran a chunk, three stayed asleep
    }
    EXPECT_TRUE(ThreadCountSettlesAt(before));
    {
        ThreadPool idle(3); // never used
    }
    EXPECT_TRUE(ThreadCountSettlesAt(before));
}

TEST(ThreadPool, DefaultPoolHasOneWorkerPerProcessor)
{
    ThreadPool pool;
    EXPECT_EQ(pool.GetWorkerCount(), Platform::ProcessorCount());
    EXPECT_GE(Platform::ProcessorCount(), 1u);
    ThreadPool zero(0);
    EXPECT_EQ(zero.GetWorkerCount(), 1u) << "a pool keeps at least one worker";
}

} // namespace
