#include "projects/depth/BrushFootprint.h"

#include <gtest/gtest.h>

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

// Mirror-symmetric both ways, each row filled between its outer bits, no row empty.
void ExpectSymmetricFilledDisc(uint32_t d)
{
    RegionMask mask;
    ASSERT_TRUE(RasteriseBrushCircle(mask, {-3, 7}, d)) << d;
    ASSERT_EQ(mask.region.w, int32_t(d));
    const int32_t n = int32_t(d);
    for (int32_t y = 0; y < n; ++y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < n; ++x) {
            const bool bit = mask.Get(y, x);
            if (bit != mask.Get(y, n - 1 - x) || bit != mask.Get(n - 1 - y, x)) {
                ADD_FAILURE() << "d " << d << " not symmetric at " << x << ", " << y;
                return;
            }
            if (bit) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        ASSERT_GE(first, 0) << "d " << d << " row " << y << " empty";
        for (int32_t x = first; x <= last; ++x)
            ASSERT_TRUE(mask.Get(y, x)) << "d " << d << " row " << y << " has a gap at " << x;
    }
}

TEST(BrushFootprint, LargeDiscsAreSymmetricAndFilled)
{
    for (uint32_t d = 5; d <= 300; ++d)
        ExpectSymmetricFilledDisc(d);
    // Beyond, a spread of sizes up to the largest brush the toolbox offers.
    for (uint32_t d = 301; d < 4096; d += 127)
        ExpectSymmetricFilledDisc(d);
    ExpectSymmetricFilledDisc(4095);
    ExpectSymmetricFilledDisc(4096);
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
