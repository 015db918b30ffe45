// sanitize: thread
// Giving up work at the program's end: only work inside an abandonable scope reads the flag, the
// scope reaches the pool's workers through the batches it starts (and only those), and a batch
// of such work started once the flag is up runs no chunk.
#include "base/WorkAbandon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "base/ThreadPool.h"
#include "support/LongWorkTesting.h"

namespace {

using Qel::Threading::Range;
using Qel::Threading::ThreadPool;

class WorkAbandonTest : public ::testing::Test {
protected:
    void SetUp() override { Qel::ResumeWork(); }
    void TearDown() override { Qel::ResumeWork(); }
};

TEST_F(WorkAbandonTest, OnlyAbandonableWorkReadsTheFlagAndScopesNest)
{
    EXPECT_FALSE(Qel::IsInAbandonableWork());
    Qel::AbandonWork();
    EXPECT_TRUE(Qel::IsWorkAbandoned());
    EXPECT_FALSE(Qel::ShouldAbandonWork()) << "work outside an abandonable scope (a save) finishes";
    {
        const Qel::AbandonableWork pass;
        EXPECT_TRUE(Qel::ShouldAbandonWork());
        {
            const Qel::AbandonableWork save(false); // work a pass must finish whole
            EXPECT_FALSE(Qel::ShouldAbandonWork());
        }
        EXPECT_TRUE(Qel::ShouldAbandonWork()) << "the outer scope comes back";
    }
    EXPECT_FALSE(Qel::IsInAbandonableWork());
    Qel::ResumeWork();
    const Qel::AbandonableWork pass;
    EXPECT_FALSE(Qel::ShouldAbandonWork());
}

// A scope with its own give-up flag: the flag gives up this scope's work (and nested
// abandonable scopes, which are part of it) while the program goes on; a nested scope that must
// finish whole ignores it, and work outside the scope never sees it.
TEST_F(WorkAbandonTest, AScopesOwnGiveUpFlagGivesUpOnlyItsWork)
{
    const struct Case {
        const char* name;
        bool givenUp;
        bool programEnds;
        bool outer, nestedAbandonable, nestedWhole, after;
    } cases[] = {
        {"neither raised", false, false, false, false, false, false},
        {"given up", true, false, true, true, false, false},
        {"the program ends", false, true, true, true, false, false},
        {"both", true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> givenUp{c.givenUp};
        if (c.programEnds)
            Qel::AbandonWork();
        bool nestedAbandonable = false, nestedWhole = false, outer = false;
        {
            const Qel::AbandonableWork exportRun(givenUp);
            EXPECT_TRUE(Qel::IsInAbandonableWork());
            {
                const Qel::AbandonableWork part;
                nestedAbandonable = Qel::ShouldAbandonWork();
            }
            {
                const Qel::AbandonableWork whole(false);
                nestedWhole = Qel::ShouldAbandonWork();
            }
            outer = Qel::ShouldAbandonWork();
        }
        EXPECT_EQ(outer, c.outer);
        EXPECT_EQ(nestedAbandonable, c.nestedAbandonable);
        EXPECT_EQ(nestedWhole, c.nestedWhole);
        EXPECT_EQ(Qel::ShouldAbandonWork(), c.after);
        {
            const Qel::AbandonableWork otherWork; // another pass, without the flag
            EXPECT_EQ(Qel::ShouldAbandonWork(), c.programEnds) << "the give-up flag stayed with its scope";
        }
        Qel::ResumeWork();
    }
}

// Every element of the range, counted; and what the workers saw of the starting thread's scope.
struct Tally {
    std::atomic<uint32_t> elements{0};
    std::atomic<uint32_t> chunks{0};
    std::atomic<uint32_t> chunksInScope{0};
    void operator()(const Range<int>& range)
    {
        chunks.fetch_add(1);
        if (Qel::IsInAbandonableWork())
            chunksInScope.fetch_add(1);
        elements.fetch_add(uint32_t(range.end - range.begin));
    }
};

TEST_F(WorkAbandonTest, APoolBatchOfAbandonableWorkRunsNoChunkOnceTheFlagIsUp)
{
    constexpr int kElements = 1000;
    struct Case {
        const char* name;
        uint32_t workers;
        bool inScope;
        bool raised;
    } cases[] = {
        {"a pass, flag down", 4, true, false},
        {"a pass, flag up", 4, true, true},
        {"a pass on one worker, flag up", 1, true, true},
        {"outside a pass, flag up", 4, false, true},
        {"outside a pass, flag down", 4, false, false},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.workers);
        Tally tally;
        if (c.raised)
            Qel::AbandonWork();
        {
            const Qel::AbandonableWork scope(c.inScope);
            EXPECT_TRUE(pool.RunParallelFor(Range<int>{0, kElements}, [&tally](const Range<int>& r) { tally(r); }))
                << c.name;
        }
        if (c.inScope && c.raised) {
            EXPECT_EQ(tally.chunks.load(), 0u) << c.name;
        } else {
            EXPECT_EQ(tally.elements.load(), uint32_t(kElements)) << c.name;
            EXPECT_EQ(tally.chunksInScope.load(), c.inScope ? tally.chunks.load() : 0u) << c.name;
        }
        // The next batch, from outside any scope and with the flag still up, runs whole: the
        // workers kept nothing of the last batch's scope.
        Tally after;
        EXPECT_TRUE(pool.RunParallelFor(Range<int>{0, kElements}, [&after](const Range<int>& r) { after(r); }));
        EXPECT_EQ(after.elements.load(), uint32_t(kElements)) << c.name;
        EXPECT_EQ(after.chunksInScope.load(), 0u) << c.name;
        Qel::ResumeWork();
    }
}

// Raised while a chunk runs, from the chunk itself: its own loop, which asks between elements,
// stops at once. One worker, so the one chunk is the whole range and the count is exact.
TEST_F(WorkAbandonTest, AChunkOfAbandonableWorkSeesTheFlagRaisedWhileItRuns)
{
    constexpr int kElements = 1000, kRaiseAt = 10;
    ThreadPool pool(1);
    std::atomic<int> done{0};
    const Qel::AbandonableWork pass;
    ASSERT_TRUE(pool.RunParallelFor(Range<int>{0, kElements}, [&done](const Range<int>& r) {
        for (int i = r.begin; i < r.end && !Qel::ShouldAbandonWork(); ++i) {
            if (i == kRaiseAt)
                Qel::AbandonWork();
            done.fetch_add(1);
        }
    }));
    EXPECT_EQ(done.load(), kRaiseAt + 1);
}

} // namespace

// Bands of rows for large copies: every row once, in order, no band above 8 MiB unless one row
// is; a checkpoint after each band, and a give-up there runs no later band.
TEST_F(WorkAbandonTest, RowBandsCoverEveryRowOnceWithACheckpointAfterEach)
{
    constexpr uint64_t kBand = uint64_t(8) << 20;
    const struct Case {
        const char* name;
        uint32_t rows;
        uint64_t rowBytes;
        uint32_t bands;
    } cases[] = {
        {"no rows", 0, 4096, 0},
        {"all in one band", 100, 4096, 1},
        {"a photograph's texture", 9000, 48000, 52},
        {"rows wider than a band", 3, kBand * 2, 3},
        {"rows of no bytes", 10, 0, 1},
    };
    for (const Case& c : cases) {
        for (const int giveUpAt : {0, 1, 2}) {
            TestSupport::LongWork work;
            work.giveUpAtLook = giveUpAt;
            uint32_t next = 0, bands = 0;
            bool whole = false;
            work.Run([&] {
                whole = Qel::InRowBandsWithCheckpoints(c.rows, c.rowBytes, [&](uint32_t first, uint32_t count) {
                    EXPECT_EQ(first, next) << c.name;
                    EXPECT_GT(count, 0u) << c.name;
                    EXPECT_TRUE(count == 1 || uint64_t(count) * c.rowBytes <= kBand) << c.name;
                    next = first + count;
                    ++bands;
                });
            });
            const bool givenUp = giveUpAt != 0 && uint32_t(giveUpAt) <= c.bands;
            EXPECT_EQ(whole, !givenUp) << c.name << " " << giveUpAt;
            EXPECT_EQ(bands, givenUp ? uint32_t(giveUpAt) : c.bands) << c.name << " " << giveUpAt;
            EXPECT_EQ(work.looks, int(bands)) << c.name << " " << giveUpAt;
            if (!givenUp) {
                EXPECT_EQ(next, c.rows) << c.name;
            }
        }
    }
}
