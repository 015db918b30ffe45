// sanitize: address
#include "imaging/HalfSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/PixelReference.h"

namespace {

using namespace Qel::Imaging;
using TestPixels::TestImage;

const uint32_t kHalvedFormats[] = {20, 21, 22, 35, 36, 0x80000121};

// Per-channel average of four pixels, from the channel table of the test reference. Channels
// a format lacks (the X byte of 22) come out 0.
uint64_t AverageOracle(uint32_t format, const uint64_t (&p)[4])
{
    const TestPixels::FormatSpec& f = *TestPixels::FindFormat(format);
    uint64_t out = 0;
    for (const TestPixels::Channel* c : {&f.r, &f.g, &f.b, &f.a}) {
        if (!c->width)
            continue;
        uint64_t sum = 0;
        for (uint64_t v : p)
            sum += TestPixels::Field(v, *c);
        out |= TestPixels::Place(uint32_t(sum >> 2), *c);
    }
    return out;
}

TEST(HalfSizeTest, FiveByThreeIntoThreeByTwo)
{
    for (uint32_t format : kHalvedFormats) {
        TestImage src(format, 5, 3);
        TestImage dst(format, 3, 2);
        std::mt19937 rng(format);
        src.Randomise(rng);
        dst.Randomise(rng);
        TestImage before(dst);
        HalfSize(dst.info, {0, 0}, {5, 3}, src.info, {0, 0});
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 3; ++x) {
                if (y == 0 && x < 2) {
                    const uint64_t square[4] = {src.Get(2 * x, 0), src.Get(2 * x + 1, 0), src.Get(2 * x, 1),
                                                src.Get(2 * x + 1, 1)};
                    EXPECT_EQ(dst.Get(x, y), AverageOracle(format, square)) << format;
                } else {
                    EXPECT_EQ(dst.Get(x, y), before.Get(x, y)) << format << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(HalfSizeTest, WorkedValues)
{
    struct Case {
        const char* name;
        uint32_t format;
        uint64_t pixels[4];
        uint64_t expected;
    };
    const Case cases[] = {
        {"truncating", 21, {0x00000003, 0, 0, 0}, 0x00000000},
        {"all ones", 21, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFF},
        {"channels apart", 21, {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10}, 0x0708090A},
        {"X byte cleared", 22, {0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030}, 0x00102030},
        {"24-bit", 20, {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000001}, 0x7F7F7F},
        {"2-bit alpha", 35, {0xC0000000 | 1023, 0x40000000, 0xC0000000, 0x80000000 | 1}, 0x80000000 | 256},
        {"16-bit words", 36, {0xFFFF000100020003ull, 0xFFFF000100020003ull, 0xFFFF000100020003ull, 0xFFFF0001000200FFull},
         0xFFFF000100020042ull},
        {"48-bit", 0x80000121, {0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFull},
         0xFFFFFFFFFFFFull},
    };
    for (const Case& c : cases) {
        TestImage src(c.format, 2, 2);
        TestImage dst(c.format, 1, 1);
        src.Set(0, 0, c.pixels[0]);
        src.Set(1, 0, c.pixels[1]);
        src.Set(0, 1, c.pixels[2]);
        src.Set(1, 1, c.pixels[3]);
        HalfSize(dst.info, {0, 0}, {2, 2}, src.info, {0, 0});
        EXPECT_EQ(dst.Get(0, 0), c.expected) << c.name;
    }
}

TEST(HalfSizeTest, NothingChanges)
{
    const TestPixels::UntouchedCase cases[] = {
        {"grey", 50, 50, {0, 0}, {4, 4}, {0, 0}},
        {"16-bit colour", 23, 23, {0, 0}, {4, 4}, {0, 0}},
        {"grey and alpha 16", 0x80000137, 0x80000137, {0, 0}, {4, 4}, {0, 0}},
        {"different formats", 20, 21, {0, 0}, {4, 4}, {0, 0}},
        {"one column", 21, 21, {0, 0}, {1, 4}, {0, 0}},
        {"one row", 21, 21, {0, 0}, {4, 1}, {0, 0}},
        {"clipped to one column", 21, 21, {0, 0}, {4, 4}, {3, 0}},
        {"source outside", 21, 21, {0, 0}, {4, 4}, {4, 0}},
        {"source negative", 20, 20, {0, 0}, {4, 4}, {0, 0xFFFFFFFF}},
        {"destination outside", 36, 36, {4, 0}, {4, 4}, {0, 0}},
        {"destination negative", 35, 35, {0, 0xFFFFFFFE}, {4, 4}, {0, 0}},
        {"empty size", 22, 22, {0, 0}, {0, 0}, {0, 0}},
    };
    TestPixels::ExpectDestinationsUntouched(HalfSize, cases, 5);
}

TEST(HalfSizeTest, SourceClippedToTwoColumns)
{
    TestImage src(21, 5, 4);
    TestImage dst(21, 4, 4);
    std::mt19937 rng(9);
    src.Randomise(rng);
    TestImage before(dst);
    HalfSize(dst.info, {0, 0}, {4, 4}, src.info, {3, 0});
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            if (x == 0 && y < 2) {
                const uint64_t square[4] = {src.Get(3, 2 * y), src.Get(4, 2 * y), src.Get(3, 2 * y + 1),
                                            src.Get(4, 2 * y + 1)};
                EXPECT_EQ(dst.Get(x, y), AverageOracle(21, square));
            } else {
                EXPECT_EQ(dst.Get(x, y), before.Get(x, y)) << x << "," << y;
            }
        }
    }
}

uint32_t RandomCoordinate(std::mt19937& rng, uint32_t extent)
{
    switch (rng() % 12) {
    case 0: return extent + rng() % 2;
    case 1: return 0xFFFFFFFF;
    default: return rng() % extent;
    }
}

// Random sizes and positions, rows packed or padded: the result equals the per-channel oracle
// and nothing outside the halved rectangle changes. Source rectangles reaching the last row of
// an exactly sized block let AddressSanitizer catch any read past the clipped source.
TEST(HalfSizeTest, MatchesThePerChannelOracle)
{
    std::mt19937 rng(1214);
    for (uint32_t format : kHalvedFormats) {
        int halved = 0;
        for (int round = 0; round < 400; ++round) {
            TestImage src(format, 1 + rng() % 19, 1 + rng() % 11, rng() % 2 ? 0 : rng() % 5);
            TestImage dst(format, 1 + rng() % 11, 1 + rng() % 7, rng() % 2 ? 0 : rng() % 5);
            src.Randomise(rng);
            dst.Randomise(rng);
            TestImage expected(dst);
            const Position sp{RandomCoordinate(rng, src.info.width), RandomCoordinate(rng, src.info.height)};
            const Position dp{RandomCoordinate(rng, dst.info.width), RandomCoordinate(rng, dst.info.height)};
            const Size size{uint32_t(rng() % 8 ? 1 + rng() % 22 : 0xFFFFFFFF),
                            uint32_t(rng() % 8 ? 1 + rng() % 14 : 0xFFFFFFFF)};
            uint32_t dw = 0, dh = 0;
            if (sp.x < src.info.width && sp.y < src.info.height && dp.x < dst.info.width && dp.y < dst.info.height) {
                const uint32_t w = std::min(size.width, src.info.width - sp.x);
                const uint32_t h = std::min(size.height, src.info.height - sp.y);
                dw = std::min(w / 2, dst.info.width - dp.x);
                dh = std::min(h / 2, dst.info.height - dp.y);
                halved += dw > 0 && dh > 0;
                for (uint32_t r = 0; r < dh; ++r) {
                    for (uint32_t c = 0; c < dw; ++c) {
                        const uint32_t x = sp.x + 2 * c, y = sp.y + 2 * r;
                        const uint64_t square[4] = {src.Get(x, y), src.Get(x + 1, y), src.Get(x, y + 1),
                                                    src.Get(x + 1, y + 1)};
                        expected.Set(dp.x + c, dp.y + r, AverageOracle(format, square));
                    }
                }
            }
            const Size asked = size;
            if (dw == 0 || dh == 0)
                dw = dh = 0;
            {
                // Only the source pairs that are averaged and the pixels written may be touched.
                TestPixels::OnlyRectangleAddressable srcGuard(src, sp.x, sp.y, 2 * dw, 2 * dh);
                TestPixels::OnlyRectangleAddressable dstGuard(dst, dp.x, dp.y, dw, dh);
                HalfSize(dst.info, dp, size, src.info, sp);
            }
            EXPECT_EQ(size.width, asked.width);
            ASSERT_EQ(dst.bytes, expected.bytes)
                << format << " src " << src.info.width << "x" << src.info.height << " at " << sp.x << "," << sp.y
                << " dst " << dst.info.width << "x" << dst.info.height << " at " << dp.x << "," << dp.y << " size "
                << size.width << "x" << size.height;
        }
        EXPECT_GE(halved, 60) << format;
    }
}

} // namespace
