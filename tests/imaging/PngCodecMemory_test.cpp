// sanitize: address
#include "imaging/PngCodecMemory.h"

#include "support/InflateHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Qel::Imaging::Png;
using TestSupport::CountingAllocator;

namespace {

bool AllZero(const void* p, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(p);
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(PngBlockCache, SizeClasses)
{
    const struct {
        uint64_t request;
        uint64_t usable;
    } cases[] = {
        {0, 104}, {1, 104}, {104, 104}, {105, 232}, {232, 232}, {1000, 1000}, {1001, 2024},
        {(uint64_t(1) << 30) - 24, (uint64_t(1) << 30) - 24},
        {(uint64_t(1) << 30), 0},        // above the block cap
        {(uint64_t(1) << 31) + 5, 0},
        {uint64_t(UINT32_MAX), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IAllocator::BlockSizeClass(c.request), c.usable) << c.request;
}

TEST(PngBlockCache, ReusesBlocksFirstFitAndZeroed)
{
    CountingAllocator allocator;
    void* block = allocator.AllocBlock(104);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(IAllocator::BlockSize(block), 104u);
    EXPECT_TRUE(AllZero(block, 104));
    std::memset(block, 0xAB, 104);
    allocator.FreeBlock(block);
    void* again = allocator.AllocBlock(50);
    EXPECT_EQ(again, block);
    EXPECT_TRUE(AllZero(again, 104));
    // A larger request does not fit the cached block.
    allocator.FreeBlock(again);
    void* larger = allocator.AllocBlock(105);
    EXPECT_NE(larger, block);
    EXPECT_EQ(IAllocator::BlockSize(larger), 232u);
    EXPECT_EQ(allocator.CachedBlockCount(), 1u);
    allocator.FreeBlock(larger);
    allocator.FreeBlock(nullptr);
    EXPECT_EQ(allocator.CachedBlockCount(), 2u);
    EXPECT_EQ(allocator.Live(), 2);
    allocator.ReleaseBlocks();
    EXPECT_EQ(allocator.Live(), 0);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
}

TEST(PngBlockCache, FirstFitFollowsTheCacheOrder)
{
    // A freed block goes right after the first cached block that is not larger than it, else
    // at the end: freeing 232, 104, then 2024 gives [232, 2024, 104], and first fit follows it.
    CountingAllocator allocator;
    void* small = allocator.AllocBlock(100);
    void* medium = allocator.AllocBlock(200);
    void* large = allocator.AllocBlock(2000);
    allocator.FreeBlock(medium);
    allocator.FreeBlock(small);
    allocator.FreeBlock(large);
    EXPECT_EQ(allocator.AllocBlock(100), medium);
    EXPECT_EQ(allocator.AllocBlock(100), large);
    EXPECT_EQ(allocator.AllocBlock(100), small);
    allocator.FreeBlock(small);
    allocator.FreeBlock(medium);
    allocator.FreeBlock(large);
}

TEST(PngBlockCache, RefusesSizesAboveTheCapAndFailedMemory)
{
    CountingAllocator allocator;
    EXPECT_EQ(allocator.AllocBlock(UINT32_MAX), nullptr);
    EXPECT_EQ(allocator.AllocBlock(uint32_t(1) << 31), nullptr);
    allocator.FailAfter(0);
    EXPECT_EQ(allocator.AllocBlock(10), nullptr);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(PngNodePool, RecyclesNodesAndReleasesChildren)
{
    CountingAllocator allocator;
    {
        NodePool pool(allocator);
        HuffmanNode* first = nullptr;
        {
            HuffmanNodeRef root = pool.NewNode();
            ASSERT_TRUE(root);
            EXPECT_EQ(root->refCount, 1u);
            EXPECT_EQ(root->symbol, kNoSymbol);
            EXPECT_EQ(root->height, 1u);
            root->left = pool.NewNode();
            root->right = pool.NewNode();
            root->left->next = pool.NewNode();
            root->left->symbol = 5;
            first = root.Get();
            EXPECT_EQ(pool.LiveCount(), 4u);
            HuffmanNodeRef copy = root;
            EXPECT_EQ(root->refCount, 2u);
        }
        // The last reference recycled the whole tree, not to the allocator.
        EXPECT_EQ(pool.LiveCount(), 0u);
        EXPECT_EQ(pool.FreeCount(), 4u);
        EXPECT_EQ(allocator.Live(), 4);
        HuffmanNodeRef reused = pool.NewNode();
        EXPECT_EQ(pool.FreeCount(), 3u);
        EXPECT_EQ(reused->symbol, kNoSymbol); // a recycled node starts fresh
        EXPECT_FALSE(reused->left);
        EXPECT_FALSE(reused->next);
        (void)first;
        reused.Reset();
        pool.ReleaseFreeList();
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST(PngNodePool, FailedAllocationGivesAnEmptyReference)
{
    CountingAllocator allocator;
    NodePool pool(allocator);
    allocator.FailAfter(0);
    EXPECT_FALSE(pool.NewNode());
    EXPECT_EQ(pool.LiveCount(), 0u);
}
