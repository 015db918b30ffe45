// sanitize: address
#include "base/Memory.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ResidentMemory.h"

namespace {

TEST(Memory, FailureCountdownLetsTheGivenNumberSucceed)
{
    {
        Qel::ScopedAllocationFailure failing(2);
        void* first = Qel::MemAlloc(8);
        void* second = Qel::MemRealloc(first, 16);
        EXPECT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Qel::MemAlloc(8), nullptr);
        EXPECT_EQ(Qel::MemRealloc(second, 32), nullptr); // the old block stays valid
        Qel::MemFree(second);
    }
    void* block = Qel::MemAlloc(0); // zero bytes still give a block to free
    EXPECT_NE(block, nullptr);
    Qel::MemFree(block);
}

// The largest block is PTRDIFF_MAX bytes: 2^63 - 1 on 64-bit targets, 2^31 - 1 on 32-bit ones.
TEST(Memory, CheckedBytesRefusesOverflowingSizes)
{
    const uint64_t largest = uint64_t(PTRDIFF_MAX);
    const bool wide = sizeof(size_t) == 8;
    struct Case {
        uint64_t count;
        uint64_t elementSize;
        uint64_t bytes;
    };
    const Case cases[] = {
        {largest, 1, largest},
        {largest / 16, 16, largest / 16 * 16},
        {largest / 16 + 1, 16, 0},
        {0xFFFFFFFFull, 48, wide ? 0xFFFFFFFFull * 48 : 0},
        {uint64_t(1) << 31, 1, wide ? uint64_t(1) << 31 : 0},
        {~0ull, 2, 0},
        {~0ull / 8, 16, 0},
        {~0ull, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qel::CheckedBytes(c.count, c.elementSize), c.bytes) << c.count << " x " << c.elementSize;
}

struct Built {
    explicit Built(int* destroyed) : destroyed(destroyed) {}
    ~Built() { ++*destroyed; }
    int* destroyed;
};

TEST(Memory, NewAndDelete)
{
    int destroyed = 0;
    Built* b = Qel::New<Built>(&destroyed);
    ASSERT_NE(b, nullptr);
    Qel::Delete(b);
    EXPECT_EQ(destroyed, 1);
    Qel::Delete<Built>(nullptr);
    Qel::ScopedAllocationFailure failing;
    EXPECT_EQ(Qel::New<Built>(&destroyed), nullptr);
}

#if defined(OSTREL_TEST_READS_RESIDENT_MEMORY)
// A worker's blocks freed here, below one it still holds, as a photograph's tiles are freed
// once uploaded while later ones wait: their pages stay resident until handed back.
TEST(Memory, FreedPagesGoBackToTheSystem)
{
    TestSupport::WorkerBlocks blocks;
    ASSERT_TRUE(blocks.Ok());
    const uint64_t held = TestSupport::ResidentBytes();
    ASSERT_NE(held, 0u);
    blocks.FreeAllButLast();
    Qel::ReturnFreedPages();
    const uint64_t after = TestSupport::ResidentBytes();
    EXPECT_LT(after + (48u << 20), held) << "held " << (held >> 20) << " MiB, after " << (after >> 20) << " MiB";
}
#endif

} // namespace
