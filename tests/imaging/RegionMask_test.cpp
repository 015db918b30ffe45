// sanitize: address
#include "imaging/RegionMask.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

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

TEST(VertexRegionTest, FromPixelRect)
{
    EXPECT_EQ(VertexRegion::FromPixelRect({0, 0, 100, 50}), (VertexRegion{0, 0, 101, 51}));
    EXPECT_EQ(VertexRegion::FromPixelRect({-4, 7, 1, 1}), (VertexRegion{-4, 7, 2, 2}));
    EXPECT_EQ(VertexRegion::FromPixelRect({3, 3, 0, 9}), VertexRegion{});
    EXPECT_EQ(VertexRegion::FromPixelRect({3, 3, 9, 0}), VertexRegion{});
    // w + 1 or the far edge past int32: empty, never wrapped.
    EXPECT_EQ(VertexRegion::FromPixelRect({0, 0, uint32_t(INT32_MAX), 1}), VertexRegion{});
    EXPECT_EQ(VertexRegion::FromPixelRect({INT32_MAX - 5, 0, 10, 1}), VertexRegion{});
    EXPECT_EQ(VertexRegion::FromPixelRect({0, 0, UINT32_MAX, UINT32_MAX}), VertexRegion{});
}

TEST(VertexRegionTest, Unite)
{
    struct Case {
        VertexRegion a, b, expected;
    };
    const Case cases[] = {
        {{}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{2, 3, 4, 5}, {7, 7, 0, 3}, {2, 3, 4, 5}},
        {{0, 0, 2, 2}, {5, 5, 1, 1}, {0, 0, 6, 6}},
        {{4, 4, -2, -2}, {0, 0, 1, 1}, {0, 0, 4, 4}},
        {{-10, 2, 3, 3}, {1, -6, 2, 2}, {-10, -6, 13, 11}},
        // A union wider than int32 is empty rather than wrapped.
        {{INT32_MIN, 0, 1, 1}, {INT32_MAX - 1, 0, 1, 1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexRegion::Unite(c.a, c.b), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x;
}

TEST(VertexRegionTest, Intersect)
{
    EXPECT_EQ(VertexRegion::Intersect({0, 0, 10, 10}, {5, -3, 10, 5}), (VertexRegion{5, 0, 5, 2}));
    EXPECT_TRUE(VertexRegion::Intersect({0, 0, 10, 10}, {10, 0, 3, 3}).IsEmpty());
    EXPECT_TRUE(VertexRegion::Intersect({0, 0, -10, 10}, {-5, 0, 3, 3}).IsEmpty());
    EXPECT_EQ(VertexRegion::Intersect({INT32_MAX - 1, 0, 1, 1}, {0, 0, INT32_MAX, 1}),
              (VertexRegion{INT32_MAX - 1, 0, 1, 1}));
}

TEST(VertexRegionTest, LatticeCover)
{
    struct Case {
        const char* name;
        int32_t r, offX, offY;
        VertexRegion region, vertices, nodes;
    };
    const VertexRegion image{0, 0, 101, 51};
    const Case cases[] = {
        {"offset 0", 16, 0, 0, image, {-16, -16, 145, 97}, {-1, -1, 10, 7}},
        {"offset (5, 3)", 16, 5, 3, image, {-27, -29, 145, 97}, {-2, -2, 10, 7}},
        {"offset -r is r", 16, -16, 0, image, {-16, -16, 145, 97}, {-2, -1, 10, 7}},
        {"offset -2r is r", 16, -32, -16, image, {-16, -16, 145, 97}, {-2, -2, 10, 7}},
        {"offset -3", 16, -3, 0, image, {-19, -16, 145, 97}, {-2, -1, 10, 7}},
        {"offset above r", 16, 21, 0, image, {-27, -16, 145, 97}, {-2, -1, 10, 7}},
        {"r = 1 keeps the region", 1, 5, 3, image, image, image},
        {"r = 0 keeps the region", 0, 0, 0, image, image, image},
        {"negative r keeps the region", -4, 0, 0, image, image, image},
        {"one vertex on a node", 4, 0, 0, {8, 8, 1, 1}, {4, 4, 9, 9}, {1, 1, 3, 3}},
        {"negative origin", 4, 0, 0, {-9, -1, 3, 2}, {-16, -8, 17, 13}, {-4, -2, 5, 4}},
        {"empty", 16, 0, 0, {4, 4, 0, 7}, {}, {}},
        {"negative extent", 16, 0, 0, {4, 4, 7, -1}, {}, {}},
        {"r = 2^31 - 1", INT32_MAX, 0, 0, image, {}, {}},
        {"offset INT32_MIN", 16, INT32_MIN, INT32_MIN, image, {-16, -16, 145, 97}, {-2, -2, 10, 7}},
        {"offset INT32_MAX", 16, INT32_MAX, INT32_MAX, image, {-17, -17, 145, 97}, {-2, -2, 10, 7}},
        {"origin near INT32_MAX", 16, 0, 0, {INT32_MAX - 10, 0, 5, 5}, {}, {}},
        {"origin near INT32_MIN", 16, 0, 0, {INT32_MIN, 0, 5, 5}, {}, {}},
        {"region wider than the cap", 2, 0, 0, {0, 0, 1 << 20, 1 << 20}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VertexRegion::ToLattice(c.r, c.offX, c.offY, c.region), c.vertices) << c.name;
        EXPECT_EQ(VertexRegion::ToLatticeNodes(c.r, c.offX, c.offY, c.region), c.nodes) << c.name;
        const VertexRegion v = c.vertices;
        if (c.r >= 2 && !v.IsEmpty()) {
            // The first and last vertex columns are node columns.
            EXPECT_EQ(v.w, (c.nodes.w - 1) * c.r + 1) << c.name;
            EXPECT_EQ(v.x, c.nodes.x * c.r + Ostrel::Projects::Detail::NormalizeLatticeOffset(c.offX, c.r)) << c.name;
        }
    }
}

TEST(VertexRegionTest, NormalizeLatticeOffset)
{
    using Ostrel::Projects::Detail::NormalizeLatticeOffset;
    struct Case {
        int32_t offset, r, expected;
    };
    const Case cases[] = {{0, 16, 0},     {5, 16, 5},         {16, 16, 0},   {21, 16, 5},
                          {-16, 16, 16},  {-48, 16, 16},      {-1, 16, 15},  {-17, 16, 15},
                          {INT32_MIN, 2, 2}, {INT32_MIN, INT32_MAX, INT32_MAX - 1}, {INT32_MAX, INT32_MAX, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeLatticeOffset(c.offset, c.r), c.expected) << c.offset << " rem " << c.r;
}

TEST(RegionMaskTest, CopyAndClear)
{
    RegionMask source;
    ASSERT_TRUE(source.Resize({0, 0, 40, 3}));
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 40; ++column)
            if ((row + column) % 3 == 0)
                source.Set(row, column);

    RegionMask target;
    ASSERT_TRUE(target.Resize({30, 1, 20, 4}));
    target.Set(3, 19); // outside the overlap: kept
    target.Set(0, 0);  // inside the overlap where the source is clear: cleared
    target.CopyFrom(source);
    for (int32_t y = 1; y < 5; ++y)
        for (int32_t x = 30; x < 50; ++x) {
            const bool inside = x < 40 && y < 3;
            const bool expected = inside ? source.IsSetAt(x, y) : (x == 49 && y == 4);
            EXPECT_EQ(target.IsSetAt(x, y), expected) << x << "," << y;
        }

    RegionMask clipped;
    ASSERT_TRUE(clipped.Resize({0, 0, 40, 3}));
    clipped.CopyFromInRect(source, {35, 1, 100, 1});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 40; ++x)
            EXPECT_EQ(clipped.IsSetAt(x, y), x >= 35 && y == 1 && source.IsSetAt(x, y)) << x << "," << y;

    RegionMask copy;
    ASSERT_TRUE(copy.Assign(source));
    EXPECT_EQ(copy.region, source.region);
    copy.ClearRect({-5, 2, 38, 9});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 40; ++x)
            EXPECT_EQ(copy.IsSetAt(x, y), source.IsSetAt(x, y) && !(y == 2 && x < 33)) << x << "," << y;
    // Bits past the last cell stay clear.
    EXPECT_EQ(copy.words[3] >> 24, 0u);

    // A failed assignment leaves an empty mask.
    {
        Qel::ScopedAllocationFailure failing;
        RegionMask empty;
        EXPECT_FALSE(empty.Assign(source));
        EXPECT_EQ(empty.region, VertexRegion{});
    }
}

// The copies and clears go word by word where they can: checked against a plain grid of cells
// over random regions, offsets (same and different places in the words) and rectangles, wide
// enough to hold whole words between partial ones.
TEST(RegionMaskTest, CopyAndClearMatchCellByCell)
{
    std::mt19937 random(11);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 300; ++round) {
        const VertexRegion sourceRegion{pick(-40, 40), pick(-5, 5), pick(1, 150), pick(1, 6)};
        // Half the rounds copy between masks of one region, as the passes do.
        const VertexRegion targetRegion =
            round % 2 ? sourceRegion : VertexRegion{pick(-40, 40), pick(-5, 5), pick(1, 150), pick(1, 6)};
        RegionMask source, target;
        ASSERT_TRUE(source.Resize(sourceRegion));
        ASSERT_TRUE(target.Resize(targetRegion));
        // The model: target's cells by vertex, as they should end.
        std::vector<char> model(size_t(targetRegion.w) * size_t(targetRegion.h));
        for (int32_t r = 0; r < sourceRegion.h; ++r) {
            for (int32_t c = 0; c < sourceRegion.w; ++c) {
                if (pick(0, 2) == 0)
                    source.Set(r, c);
            }
        }
        for (int32_t r = 0; r < targetRegion.h; ++r) {
            for (int32_t c = 0; c < targetRegion.w; ++c) {
                if (pick(0, 1) == 0) {
                    target.Set(r, c);
                    model[size_t(r) * size_t(targetRegion.w) + size_t(c)] = 1;
                }
            }
        }
        const VertexRegion rect{pick(-60, 100), pick(-6, 6), pick(0, 200), pick(0, 8)};
        const bool clear = pick(0, 1) == 0;
        for (int32_t r = 0; r < targetRegion.h; ++r)
            for (int32_t c = 0; c < targetRegion.w; ++c) {
                const int32_t x = targetRegion.x + c, y = targetRegion.y + r;
                const bool inRect = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
                const bool inSource = x >= sourceRegion.x && x < sourceRegion.x + sourceRegion.w && y >= sourceRegion.y &&
                                      y < sourceRegion.y + sourceRegion.h;
                char& cell = model[size_t(r) * size_t(targetRegion.w) + size_t(c)];
                if (clear && inRect)
                    cell = 0;
                else if (!clear && inRect && inSource)
                    cell = source.IsSetAt(x, y) ? 1 : 0;
            }
        if (clear)
            target.ClearRect(rect);
        else
            target.CopyFromInRect(source, rect);
        for (int32_t r = 0; r < targetRegion.h; ++r)
            for (int32_t c = 0; c < targetRegion.w; ++c)
                ASSERT_EQ(target.Get(r, c), model[size_t(r) * size_t(targetRegion.w) + size_t(c)] != 0)
                    << "round " << round << (clear ? " clear" : " copy") << " at row " << r << ", column " << c;
        // Bits past the last cell stay clear.
        const uint64_t cells = uint64_t(targetRegion.w) * uint64_t(targetRegion.h);
        if (cells % 32) {
            EXPECT_EQ(target.words[target.words.Count() - 1] >> (cells % 32), 0u) << "round " << round;
        }
    }
}

} // namespace
