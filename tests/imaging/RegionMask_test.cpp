// sanitize: address
#include "imaging/RegionMask.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/Memory.h"

namespace {

using Ostrel::Projects::Detail::RegionMask;
using Ostrel::Projects::Detail::VertexRegion;

TEST(RegionMaskTest, Resize)
{
    struct Case {
        const char* name;
        VertexRegion region;
        bool ok;
        uint32_t words;
    };
    const Case cases[] = {
        {"33 x 1 needs two words", {5, 7, 33, 1}, true, 2},
        {"exactly one word", {0, 0, 8, 4}, true, 1},
        {"one cell", {-3, -4, 1, 1}, true, 1},
        {"no width", {0, 0, 0, 4}, false, 0},
        {"no height", {0, 0, 4, 0}, false, 0},
        {"negative width", {0, 0, -2, 4}, false, 0},
        {"product past 32 bits", {0, 0, INT32_MAX, INT32_MAX}, false, 0},
        {"word block above the cap", {0, 0, INT32_MAX, 5}, false, 0},
    };
    for (const Case& c : cases) {
        RegionMask mask;
        ASSERT_TRUE(mask.Resize({0, 0, 40, 3}));
        mask.words[0] = 0xFFFFFFFF;
        mask.words[3] = 0x1234;
        EXPECT_EQ(mask.Resize(c.region), c.ok) << c.name;
        EXPECT_EQ(mask.words.Count(), c.words) << c.name;
        for (uint32_t i = 0; i < mask.words.Count(); ++i)
            EXPECT_EQ(mask.words[i], 0u) << c.name;
        EXPECT_EQ(mask.region, c.ok ? c.region : VertexRegion{}) << c.name;
        if (!c.ok) {
            EXPECT_EQ(mask.words.Capacity(), 0u) << c.name; // storage freed
        }
    }
}

TEST(RegionMaskTest, AllocationFailureLeavesAnEmptyMask)
{
    RegionMask mask;
    ASSERT_TRUE(mask.Resize({1, 1, 3, 3}));
    {
        Qel::ScopedAllocationFailure failing;
        EXPECT_FALSE(mask.Resize({0, 0, 100, 100}));
    }
    EXPECT_EQ(mask.words.Count(), 0u);
    EXPECT_EQ(mask.region, VertexRegion{});
}

TEST(RegionMaskTest, CellAddressing)
{
    RegionMask mask;
    ASSERT_TRUE(mask.Resize({10, 20, 7, 5}));
    mask.Set(4, 6); // cell 34: word 1, bit 2
    mask.Set(0, 0);
    EXPECT_EQ(mask.words[0], 1u);
    EXPECT_EQ(mask.words[1], 4u);
    EXPECT_TRUE(mask.Get(4, 6));
    EXPECT_FALSE(mask.Get(4, 5));
    EXPECT_FALSE(mask.GetOrClear(-1, 0));
    EXPECT_FALSE(mask.GetOrClear(0, 7));
    EXPECT_FALSE(mask.GetOrClear(5, 0));
    EXPECT_TRUE(mask.GetOrClear(0, 0));
}

} // namespace
