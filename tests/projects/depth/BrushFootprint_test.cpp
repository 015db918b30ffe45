// sanitize: address
#include "projects/depth/BrushFootprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ostrel::Projects::RasteriseBrushCircle;
using Ostrel::Projects::Detail::RegionMask;
using Ostrel::Projects::Detail::VertexRegion;

std::vector<std::string> Rows(const RegionMask& mask)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < mask.region.h; ++y) {
        std::string row;
        for (int32_t x = 0; x < mask.region.w; ++x)
            row += mask.Get(y, x) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(BrushFootprint, SmallDiametersHaveTheirShapes)
{
    struct Case {
        uint32_t d;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {1, {"#"}},
        {2, {"##", "##"}},
        {3, {".#.", "###", ".#."}},
        {4, {".##.", "####", "####", ".##."}},
        {5, {".###.", "#####", "#####", "#####", ".###."}},
        {6, {"..##..", ".####.", "######", "######", ".####.", "..##.."}},
        {7, {".#####.", "#######", "#######", "#######", "#######", "#######", ".#####."}},
        {8, {"...##...", ".######.", ".######.", "########", "########", ".######.", ".######.", "...##..."}},
    };
    for (const Case& c : cases) {
        RegionMask mask;
        ASSERT_TRUE(RasteriseBrushCircle(mask, {10, 20}, c.d)) << c.d;
        const int32_t h = int32_t(c.d / 2);
        EXPECT_EQ(mask.region, (VertexRegion{10 - h, 20 - h, int32_t(c.d), int32_t(c.d)})) << c.d;
        EXPECT_EQ(Rows(mask), c.rows) << c.d;
    }
}

// Mirror-symmetric both ways, each row filled between its outer bits, no row empty. Each bit is
// read once: rows y and n - 1 - y are taken together.
void ExpectSymmetricFilledDisc(uint32_t d)
{
    RegionMask mask;
    ASSERT_TRUE(RasteriseBrushCircle(mask, {-3, 7}, d)) << d;
    ASSERT_EQ(mask.region.w, int32_t(d));
    const int32_t n = int32_t(d);
    std::vector<char> top(static_cast<size_t>(n)), bottom(static_cast<size_t>(n));
    for (int32_t y = 0; y <= n - 1 - y; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            top[size_t(x)] = mask.Get(y, x);
            bottom[size_t(x)] = mask.Get(n - 1 - y, x);
        }
        ASSERT_EQ(top, bottom) << "d " << d << ": rows " << y << " and " << n - 1 - y << " differ";
        ASSERT_TRUE(std::equal(top.begin(), top.end(), top.rbegin())) << "d " << d << ": row " << y << " not mirrored";
        const auto first = std::find(top.begin(), top.end(), 1);
        ASSERT_NE(first, top.end()) << "d " << d << ": row " << y << " empty";
        const auto last = std::find(top.rbegin(), top.rend(), 1).base();
        ASSERT_EQ(std::find(first, last, 0), last) << "d " << d << ": row " << y << " has a gap";
    }
}

TEST(BrushFootprint, LargeDiscsAreSymmetricAndFilled)
{
    for (uint32_t d = 5; d <= 300; ++d)
        ExpectSymmetricFilledDisc(d);
    // Beyond, both parities around each power of two up to the largest brush the toolbox offers,
    // and a few others: every bit of a 4096 disc costs as much as all of the small ones together.
    for (const uint32_t d : {511u, 512u, 999u, 1023u, 1024u, 2047u, 2048u, 3001u, 4095u, 4096u})
        ExpectSymmetricFilledDisc(d);
}

TEST(BrushFootprint, RefusesDiameterZeroAndSizesPastTheCap)
{
    // A size read from a project file may be anything; the square must fit int32 and the cap.
    for (const uint32_t d : {0u, 70000u, 0x80000000u, 0xFFFFFFFFu}) {
        RegionMask mask;
        ASSERT_TRUE(mask.Resize({0, 0, 4, 4}));
        EXPECT_FALSE(RasteriseBrushCircle(mask, {0, 0}, d)) << d;
        EXPECT_TRUE(mask.words.IsEmpty()) << d;
        EXPECT_EQ(mask.region, VertexRegion{}) << d;
    }
    // A centre at the edge of int32 whose square would leave it.
    RegionMask mask;
    EXPECT_FALSE(RasteriseBrushCircle(mask, {INT32_MAX - 2, 0}, 16));
}

} // namespace
