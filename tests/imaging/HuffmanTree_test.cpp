// sanitize: address
#include "imaging/HuffmanTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/InflateHarness.h"

namespace {

using namespace Qel::Imaging::Png;

struct TreeCase {
    const char* name;
    std::vector<uint32_t> counts;
    std::vector<uint32_t> lengths;
};

std::vector<uint32_t> Lengths(HuffmanTree& tree, const std::vector<uint32_t>& counts, uint32_t limit, bool& ok)
{
    std::vector<uint32_t> symbols;
    for (uint32_t s = 0; s < counts.size(); ++s)
        symbols.insert(symbols.end(), counts[s], s);
    std::vector<uint32_t> lengths(counts.size());
    ok = tree.Count(uint32_t(symbols.size()), symbols.data(), 0, nullptr, uint32_t(counts.size() - 1)) &&
         tree.BuildLimited(limit) && tree.GetCodeLengths(lengths.data());
    return lengths;
}

TEST(HuffmanTreeTest, BuildsTheDocumentedLengths)
{
    const TreeCase cases[] = {
        {"no symbol", {0, 0, 0}, {0, 0, 0}},
        {"one symbol gets one bit", {0, 9, 0}, {0, 1, 0}},
        {"two symbols", {3, 0, 1}, {1, 0, 1}},
        {"skewed", {5, 1, 1, 2}, {1, 3, 3, 2}},
        {"three symbols", {1, 1, 2}, {2, 2, 1}},
        // A merged node goes behind active nodes of equal weight, so those merge first.
        {"ties", {2, 2, 1, 1}, {1, 2, 3, 3}},
        {"flat", {4, 4, 4, 4}, {2, 2, 2, 2}},
    };
    TestSupport::CountingAllocator allocator;
    NodePool pool(allocator);
    {
        HuffmanTree tree(pool, allocator);
        for (const TreeCase& c : cases) {
            SCOPED_TRACE(c.name);
            bool ok = false;
            EXPECT_EQ(Lengths(tree, c.counts, 15, ok), c.lengths);
            EXPECT_TRUE(ok);
        }
    }
    pool.ReleaseFreeList();
    allocator.ReleaseBlocks();
    EXPECT_EQ(allocator.Live(), 0);
}

// Kraft sum of a code, scaled by 2^15; a complete code gives exactly 2^15.
uint64_t KraftSum(const std::vector<uint32_t>& lengths)
{
    uint64_t sum = 0;
    for (uint32_t l : lengths)
        if (l)
            sum += uint64_t(1) << (15 - l);
    return sum;
}

TEST(HuffmanTreeTest, AdversarialCountsStayWithinTheLimits)
{
    // Fibonacci counts give the deepest possible tree: one level per symbol.
    auto fibonacci = [](uint32_t n) {
        std::vector<uint32_t> counts(n);
        uint64_t a = 1, b = 1;
        for (uint32_t i = 0; i < n; ++i) {
            counts[i] = uint32_t(a > 0xFFFFFFF ? 0xFFFFFFF : a);
            const uint64_t next = a + b;
            a = b;
            b = next;
        }
        return counts;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        uint32_t limit;
    };
    std::vector<uint32_t> wide(286, 1);
    for (uint32_t i = 0; i < 30; ++i)
        wide[i] = 1u << (i < 27 ? i : 27);
    const Case cases[] = {
        {"literal alphabet, Fibonacci", fibonacci(40), 15},
        {"code-length alphabet, Fibonacci", fibonacci(19), 7},
        {"distance alphabet, powers of two", [] {
             std::vector<uint32_t> c(30);
             for (uint32_t i = 0; i < 30; ++i)
                 c[i] = 1u << (i < 20 ? i : 20);
             return c;
         }(),
         15},
        {"286 symbols, powers of two then ones", wide, 15},
    };
    TestSupport::CountingAllocator allocator;
    NodePool pool(allocator);
    {
        HuffmanTree tree(pool, allocator);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Counted directly: the lists would be far too long to build.
            ASSERT_TRUE(tree.Count(0, nullptr, 0, nullptr, uint32_t(c.counts.size() - 1)));
            std::memcpy(tree.Counts(), c.counts.data(), c.counts.size() * sizeof(uint32_t));
            ASSERT_TRUE(tree.Build());
            EXPECT_GT(tree.Height(), c.limit) << "the case must need limiting";
            ASSERT_TRUE(tree.BuildLimited(c.limit));
            std::vector<uint32_t> lengths(c.counts.size());
            ASSERT_TRUE(tree.GetCodeLengths(lengths.data()));
            for (uint32_t l : lengths) {
                EXPECT_GE(l, 1u);
                EXPECT_LE(l, c.limit);
            }
            EXPECT_EQ(KraftSum(lengths), uint64_t(1) << 15) << "the code must stay complete";
        }
    }
    pool.ReleaseFreeList();
    allocator.ReleaseBlocks();
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(HuffmanTreeTest, SymbolsOutsideTheAlphabetAreRefused)
{
    TestSupport::CountingAllocator allocator;
    NodePool pool(allocator);
    {
        HuffmanTree tree(pool, allocator);
        const uint32_t listA[] = {1, 2, 3};
        const uint32_t listB[] = {0, 19};
        EXPECT_TRUE(tree.Count(3, listA, 1, listB, 18));
        EXPECT_FALSE(tree.Count(3, listA, 2, listB, 18));
        EXPECT_FALSE(tree.Count(3, listA, 0, nullptr, kMaxHuffmanAlphabet));
    }
    pool.ReleaseFreeList();
    allocator.ReleaseBlocks();
    EXPECT_EQ(allocator.Live(), 0);
}

} // namespace
