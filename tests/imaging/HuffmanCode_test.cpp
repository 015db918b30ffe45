// sanitize: address
#include "imaging/HuffmanCode.h"

#include "support/InflateHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qel::Imaging::Png;
using TestSupport::CountingAllocator;

TEST(HuffmanCode, CanonicalCodesOfRfc1951)
{
    // The example of RFC 1951 section 3.2.2.
    const std::vector<uint32_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
    std::vector<uint32_t> codes(lengths.size(), 99);
    CountingAllocator allocator;
    ASSERT_TRUE(AssignCanonicalCodes(allocator, uint32_t(lengths.size()), lengths.data(), codes.data()));
    EXPECT_EQ(codes, (std::vector<uint32_t>{2, 3, 4, 5, 6, 0, 14, 15}));
    // Length 0 gets no code.
    const std::vector<uint32_t> sparse = {0, 1, 0, 1};
    ASSERT_TRUE(AssignCanonicalCodes(allocator, 4, sparse.data(), codes.data()));
    EXPECT_EQ(codes[1], 0u);
    EXPECT_EQ(codes[3], 1u);
    EXPECT_EQ(codes[0], 0u);
    // The work blocks went back to the cache.
    EXPECT_EQ(allocator.CachedBlockCount(), 2u);
}

TEST(HuffmanCode, CanonicalCodesFailOnlyOnMemoryOrBadLengths)
{
    CountingAllocator allocator;
    const std::vector<uint32_t> lengths = {1, 1};
    std::vector<uint32_t> codes(2);
    allocator.FailAfter(1);
    EXPECT_FALSE(AssignCanonicalCodes(allocator, 2, lengths.data(), codes.data()));
    allocator.FailAfter(-1);
    const std::vector<uint32_t> tooLong = {16, 1};
    EXPECT_FALSE(AssignCanonicalCodes(allocator, 2, tooLong.data(), codes.data()));
    allocator.ReleaseBlocks();
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(HuffmanCode, Classification)
{
    const struct {
        std::vector<uint32_t> lengths;
        CodeFill fill;
    } cases[] = {
        {{0, 0, 0}, CodeFill::Empty},
        {{1}, CodeFill::Incomplete},
        {{1, 1}, CodeFill::Complete},
        {{1, 2, 2}, CodeFill::Complete},
        {{1, 2}, CodeFill::Incomplete},
        {{1, 1, 1}, CodeFill::OverSubscribed},
        {{1, 1, 15}, CodeFill::OverSubscribed},
        {{16}, CodeFill::OverSubscribed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyCode(uint32_t(c.lengths.size()), c.lengths.data()), c.fill);
}

// Decodes one symbol from the table for bits given least significant first; -1 when invalid.
static int Lookup(const std::vector<uint32_t>& table, uint32_t primaryBits, uint32_t bits, uint32_t& length)
{
    uint32_t e = table[bits & ((1u << primaryBits) - 1)];
    if (e & kEntrySubtable)
        e = table[(e >> 16) + ((bits >> primaryBits) & ((1u << ((e >> 8) & 0xF)) - 1))];
    if (e & kEntryInvalid)
        return -1;
    length = e & kEntryLengthMask;
    return int(e >> kEntryPayloadShift);
}

TEST(HuffmanCode, TablesAgreeWithTheTree)
{
    // Codes of every length up to 15, so that primary tables of 3 and 9 bits need subtables;
    // the set is left incomplete so that some bit patterns are invalid.
    std::vector<uint32_t> lengths = {2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 0, 7};
    std::vector<uint32_t> payload(lengths.size());
    for (uint32_t i = 0; i < payload.size(); ++i)
        payload[i] = i << kEntryPayloadShift;
    CountingAllocator allocator;
    std::vector<uint32_t> codes(lengths.size());
    ASSERT_TRUE(AssignCanonicalCodes(allocator, uint32_t(lengths.size()), lengths.data(), codes.data()));
    NodePool pool(allocator);
    HuffmanNodeRef root = BuildDecodeTree(pool, uint32_t(lengths.size()), lengths.data(), codes.data());
    ASSERT_TRUE(root);
    for (uint32_t primaryBits : {3u, 9u}) {
        std::vector<uint32_t> table(DecodeTableCapacity(uint32_t(lengths.size()), primaryBits));
        ASSERT_TRUE(BuildDecodeTable(table.data(), uint32_t(table.size()), primaryBits, uint32_t(lengths.size()),
                                     lengths.data(), payload.data()));
        for (uint32_t bits = 0; bits < (1u << 15); ++bits) {
            // Walk the tree over the same bits.
            const HuffmanNode* node = root.Get();
            uint32_t used = 0;
            while (node && !node->IsLeaf() && used < 15) {
                node = (bits >> used) & 1 ? node->right.Get() : node->left.Get();
                ++used;
            }
            uint32_t length = 0;
            const int symbol = Lookup(table, primaryBits, bits, length);
            if (!node || !node->IsLeaf()) {
                ASSERT_EQ(symbol, -1) << bits;
            } else {
                ASSERT_EQ(symbol, int(node->symbol)) << bits;
                ASSERT_EQ(length, used) << bits;
            }
        }
    }
    std::vector<uint32_t> table(1u << 9);
    const std::vector<uint32_t> over = {1, 1, 1};
    EXPECT_FALSE(BuildDecodeTable(table.data(), uint32_t(table.size()), 9, 3, over.data(), payload.data()));
}

TEST(HuffmanCode, OverSubscribedTreeLetsTheLaterSymbolTakeTheNode)
{
    const std::vector<uint32_t> lengths = {1, 1, 1};
    std::vector<uint32_t> codes(3);
    CountingAllocator allocator;
    ASSERT_TRUE(AssignCanonicalCodes(allocator, 3, lengths.data(), codes.data()));
    NodePool pool(allocator);
    HuffmanNodeRef root = BuildDecodeTree(pool, 3, lengths.data(), codes.data());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->left->symbol, 2u);  // code 2 over one bit is 0, the path of symbol 0
    EXPECT_EQ(root->right->symbol, 1u);
}
