// sanitize: address
#include "imaging/Blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/WorkAbandon.h"
#include "support/PixelReference.h"

namespace {

using namespace Qel::Imaging;
using TestPixels::TestImage;

uint64_t ConvertOne(uint32_t dstFormat, uint32_t srcFormat, uint64_t sourcePixel)
{
    TestImage src(srcFormat, 1, 1);
    TestImage dst(dstFormat, 1, 1);
    src.Set(0, 0, sourcePixel);
    Blit(dst.info, {0, 0}, {1, 1}, src.info, {0, 0});
    return dst.Get(0, 0);
}

// Pixel values as in the layout table: 20 as R << 16 | G << 8 | B; 36 and 48-bit as words
// R, G, B, A from the lowest address up, R in the lowest 16 bits.
TEST(BlitTest, WorkedConversions)
{
    struct Case {
        uint32_t dst, src;
        uint64_t in, out;
    };
    const Case cases[] = {
        {21, 23, 0xFFFF, 0xFFFBFFFB},
        {21, 23, 0x8410, 0xFF828882},
        {21, 24, 0x7FFF, 0xFFFBFBFB},
        {21, 24, 0xFFFF, 0xFFFBFBFB},
        {50, 21, 0x00FF0000, 0x4C},
        {50, 21, 0x0000FF00, 0x95},
        {50, 21, 0x000000FF, 0x1C},
        {50, 21, 0x00808080, 0x80},
        {0x80000022, 20, 0xFFFFFF, 1},
        {0x80000022, 20, 0xFFFF00, 0},
        {0x80000022, 20, 0x808080, 1},
        {0x80000022, 20, 0x7F7F7F, 0},
        {0x80000024, 20, 0xC0C0C0, 3},
        {0x80000024, 20, 0xFFFF00, 2},
        {0x80000026, 20, 0x101010, 1},
        {25, 21, 0x80000000, 0x8000},
        {25, 21, 0x7F000000, 0x0000},
        {35, 21, 0x80808080, 0xA2088220},
        {35, 23, 0xFFFF, 0xFFFFCFFF},
        {35, 26, 0xF800, 0xE2200000},
        {21, 35, 0x7FF00000, 0x55FF0000},
        {36, 20, 0xABCDEF, 0xFFFFEFEFCDCDABABull},
        {36, 24, 0x7FFF, 0xFFFFFFFFFFFFFFFFull},
        {0x80000121, 23, 0x0841, 0x084208200842ull},
        {0x80000121, 35, 0x3FF00000, 0xFFCFull},
        {0x80000137, 50, 0x12, 0xFFFF1212},
        {0x80000137, 23, 0x8410, 0xFFFF82E6},
        {0x80000137, 25, 0x7FFF, 0x0000FFFF},
        {21, 0x80000137, 0x8000FF00, 0x80FFFFFF},
        {20, 0x80000024, 0, 0x000000},
        {20, 0x80000024, 1, 0x555555},
        {20, 0x80000024, 2, 0xAAAAAA},
        {20, 0x80000024, 3, 0xFFFFFF},
        {26, 20, 0xF0F0F0, 0xFFFF},
        {51, 25, 0x8000, 0xFF00},
        {51, 25, 0x7FFF, 0x00FB},
        {52, 20, 0xFFFFFF, 0xFF},
        {52, 20, 0x101010, 0xF1},
        {81, 20, 0x010203, 0x01D1},
        {22, 21, 0xDEADBEEF, 0x00ADBEEF},
        {22, 22, 0xDEADBEEF, 0xDEADBEEF},
        {21, 22, 0xDEADBEEF, 0xFFADBEEF},
        {24, 21, 0xFFFFFFFF, 0x7FFF},
        {20, 21, 0xDEADBEEF, 0xADBEEF},
        {0x80000121, 0x80000121, 0x123456789ABCull, 0x123456789ABCull},
        {36, 36, 0x0123456789ABCDEFull, 0x0123456789ABCDEFull},
        {52, 52, 0x5A, 0x5A},
        {51, 51, 0x1234, 0x1234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOne(c.dst, c.src, c.in), c.out)
            << std::hex << c.dst << " from " << c.src << " pixel " << c.in;
}

TEST(BlitTest, ClipsAtTheRightAndBottom)
{
    TestImage dst(21, 4, 3);
    TestImage src(21, 5, 5);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            src.Set(x, y, 0xFF000000u | (y << 8) | x);
    const Size size{10, 10};
    Blit(dst.info, {2, 1}, size, src.info, {1, 1});
    EXPECT_EQ(size.width, 10u);
    EXPECT_EQ(size.height, 10u);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const bool written = x >= 2 && y >= 1;
            EXPECT_EQ(dst.Get(x, y), written ? (0xFF000000u | (y << 8) | (x - 1)) : 0u) << x << "," << y;
        }
    }
}

TEST(BlitTest, CancelledBlitsLeaveTheDestinationAlone)
{
    const TestPixels::UntouchedCase cases[] = {
        {"zero width", 21, 21, {0, 0}, {0, 3}, {0, 0}},
        {"zero height", 21, 20, {0, 0}, {3, 0}, {0, 0}},
        {"destination x negative", 21, 21, {0xFFFFFFFF, 0}, {2, 2}, {0, 0}},
        {"destination y past the end", 21, 20, {0, 4}, {2, 2}, {0, 0}},
        {"source x past the end", 21, 20, {0, 0}, {2, 2}, {4, 0}},
        {"source y negative", 36, 20, {0, 0}, {2, 2}, {0, 0xFFFFFFFE}},
        {"grey to itself", 50, 50, {0, 0}, {2, 2}, {0, 0}},
        {"1-bit to itself", 0x80000022, 0x80000022, {0, 0}, {2, 2}, {0, 0}},
        {"16-bit colour to itself", 23, 23, {0, 0}, {2, 2}, {0, 0}},
        {"palette source", 21, 11, {0, 0}, {2, 2}, {0, 0}},
        {"palette destination", 11, 21, {0, 0}, {2, 2}, {0, 0}},
        {"grey to a colour-only destination", 23, 50, {0, 0}, {2, 2}, {0, 0}},
        {"size-only format", 21, 32, {0, 0}, {2, 2}, {0, 0}},
    };
    TestPixels::ExpectDestinationsUntouched(Blit, cases, 7);
}

// In bands of any number of rows the blit leaves exactly what one Blit leaves: clipped at the
// right and bottom, cancelled by a position outside a block (a band's position never wraps
// round to the top), sub-byte destinations included.
TEST(BlitTest, BlitInBandsEqualsOneBlit)
{
    struct Case {
        const char* name;
        uint32_t dst, src;
        Position at;
        Size size;
        Position from;
    };
    const Case cases[] = {
        {"whole", 21, 20, {0, 0}, {7, 9}, {0, 0}},
        {"clipped", 21, 21, {2, 1}, {10, 10}, {1, 3}},
        {"clipped by the source", 50, 21, {0, 0}, {7, 100}, {0, 4}},
        {"sub-byte destination", 0x80000024, 20, {1, 2}, {5, 6}, {0, 1}},
        {"destination y negative", 21, 20, {0, 0xFFFFFFFF}, {3, 12}, {0, 0}},
        {"source y negative", 36, 20, {0, 0}, {3, 12}, {0, 0xFFFFFFFE}},
        {"destination y past the end", 21, 20, {0, 9}, {3, 3}, {0, 0}},
        {"tallest size", 21, 21, {0, 3}, {7, 0xFFFFFFFF}, {0, 0}},
        {"no converter", 50, 50, {0, 0}, {7, 9}, {0, 0}},
    };
    std::mt19937 rng(41);
    for (const Case& c : cases) {
        for (uint32_t bandPixels : {1u, 7u, 15u, kBlitBandPixels}) {
            SCOPED_TRACE(std::string(c.name) + ", bands of " + std::to_string(bandPixels) + " pixels");
            TestImage src(c.src, 6, 11, 3);
            src.Randomise(rng);
            TestImage whole(c.dst, 7, 9, 2);
            whole.Randomise(rng);
            TestImage banded(whole);
            Blit(whole.info, c.at, c.size, src.info, c.from);
            EXPECT_TRUE(BlitAbandonable(banded.info, c.at, c.size, src.info, c.from, bandPixels));
            EXPECT_EQ(banded.bytes, whole.bytes);
        }
    }
}

// The program's end gives up the banded blit of abandonable work before its next band, the
// destination left as it was; work that must finish is blitted whole.
TEST(BlitTest, BlitInBandsGivesUpAtTheProgramsEnd)
{
    std::mt19937 rng(42);
    TestImage src(20, 6, 11);
    src.Randomise(rng);
    for (const bool abandonable : {true, false}) {
        SCOPED_TRACE(abandonable ? "abandonable" : "must finish");
        TestImage dst(21, 6, 11);
        TestImage whole(dst);
        Blit(whole.info, {0, 0}, {6, 11}, src.info, {0, 0});
        bool done = false;
        Qel::AbandonWork();
        {
            const Qel::AbandonableWork work(abandonable);
            done = BlitAbandonable(dst.info, {0, 0}, {6, 11}, src.info, {0, 0}, 12);
        }
        Qel::ResumeWork();
        EXPECT_EQ(done, !abandonable);
        EXPECT_EQ(dst.bytes, abandonable ? TestImage(21, 6, 11).bytes : whole.bytes);
    }
}

TEST(BlitTest, SubByteDestinationKeepsNeighbouringBits)
{
    TestImage src(20, 4, 1);
    const uint64_t pixels[4] = {0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF};
    for (uint32_t x = 0; x < 4; ++x)
        src.Set(x, 0, pixels[x]);
    TestImage dst(0x80000022, 16, 1);
    dst.bytes[0] = 0xAA;
    dst.bytes[1] = 0x55;
    Blit(dst.info, {3, 0}, {4, 1}, src.info, {0, 0});
    EXPECT_EQ(dst.bytes[0], 0xBA);
    EXPECT_EQ(dst.bytes[1], 0x55);
}

TEST(BlitTest, Blit32CopyCopiesWordsWhateverTheFormats)
{
    TestImage src(21, 3, 2);
    TestImage dst(22, 3, 2);
    std::mt19937 rng(3);
    src.Randomise(rng);
    Blit32Copy(dst.info, {1, 0}, {5, 5}, src.info, {0, 1});
    EXPECT_EQ(dst.Get(0, 0), 0u);
    EXPECT_EQ(dst.Get(1, 0), src.Get(0, 1));
    EXPECT_EQ(dst.Get(2, 0), src.Get(1, 1));
    EXPECT_EQ(dst.Get(1, 1), 0u);
}

TEST(BlitTest, SupportedPairs)
{
    const std::vector<uint32_t> extra = {11, 28, 32, 33, 40, 0x80000002, 0x80000110, 0x80000122, 0};
    int supported = 0;
    std::vector<uint32_t> codes;
    for (const auto& f : TestPixels::BlitFormats())
        codes.push_back(f.code);
    codes.insert(codes.end(), extra.begin(), extra.end());
    for (uint32_t d : codes) {
        EXPECT_EQ(IsBlitFormat(d), TestPixels::FindFormat(d) != nullptr) << std::hex << d;
        for (uint32_t s : codes) {
            const bool expected = TestPixels::IsSupportedPair(d, s);
            EXPECT_EQ(FindBlitConverter(d, s) != nullptr, expected) << std::hex << d << " from " << s;
            supported += expected;
        }
    }
    EXPECT_EQ(supported, 216);
    for (uint32_t code : {21u, 22u, 35u, 0x80000137u})
        EXPECT_EQ(FindBlitConverter(code, code), &Blit32Copy) << std::hex << code;
}

// Where the reference says the clipped rectangle lies; false when the blit is cancelled.
bool ReferenceClip(const TestImage& dst, Position dp, Size size, const TestImage& src, Position sp, Size& out)
{
    if (dp.x >= dst.info.width || dp.y >= dst.info.height || sp.x >= src.info.width || sp.y >= src.info.height)
        return false;
    out.width = std::min({size.width, dst.info.width - dp.x, src.info.width - sp.x});
    out.height = std::min({size.height, dst.info.height - dp.y, src.info.height - sp.y});
    return out.width > 0 && out.height > 0;
}

// Mostly inside the block; now and then just outside, or negative as a signed number.
uint32_t RandomCoordinate(std::mt19937& rng, uint32_t extent)
{
    switch (rng() % 16) {
    case 0: return extent + rng() % 3;
    case 1: return 0xFFFFFFFF - rng() % 4;
    case 2: case 3: return 0;
    default: return rng() % extent;
    }
}

// Mostly a length that fits; now and then 0, huge, or past the block.
uint32_t RandomLength(std::mt19937& rng, uint32_t extent)
{
    switch (rng() % 16) {
    case 0: return 0;
    case 1: return 0xFFFFFFFF - rng() % 4;
    case 2: case 3: return extent + 5;
    default: return 1 + rng() % extent;
    }
}

// Every pair, random pixels and rectangles with sub-byte offsets and padded rows: the converter
// gives exactly the bytes of the per-pixel reference, outside the rectangle nothing changes, and
// unsupported pairs change nothing at all.
TEST(BlitTest, EveryPairMatchesTheGenericConverter)
{
    std::mt19937 rng(20261214);
    std::vector<uint32_t> codes;
    for (const auto& f : TestPixels::BlitFormats())
        codes.push_back(f.code);
    codes.push_back(11);
    codes.push_back(0x80000110);
    for (uint32_t d : codes) {
        for (uint32_t s : codes) {
            int converted = 0;
            for (int round = 0; round < 40; ++round) {
                TestImage src(s, 1 + rng() % 21, 1 + rng() % 9, rng() % 3);
                TestImage dst(d, 1 + rng() % 21, 1 + rng() % 9, rng() % 3);
                src.Randomise(rng);
                dst.Randomise(rng);
                TestImage expected(dst);
                const Position dp{RandomCoordinate(rng, dst.info.width), RandomCoordinate(rng, dst.info.height)};
                const Position sp{RandomCoordinate(rng, src.info.width), RandomCoordinate(rng, src.info.height)};
                const Size size{RandomLength(rng, 21), RandomLength(rng, 9)};
                Size clipped;
                if (TestPixels::IsSupportedPair(d, s) && ReferenceClip(dst, dp, size, src, sp, clipped)) {
                    ++converted;
                    for (uint32_t y = 0; y < clipped.height; ++y)
                        for (uint32_t x = 0; x < clipped.width; ++x)
                            expected.Set(dp.x + x, dp.y + y,
                                         TestPixels::ReferenceConvert(d, s, src.Get(sp.x + x, sp.y + y)));
                }
                {
                    // Only the clipped rectangles may be touched; a cancelled blit touches nothing.
                    const bool touches = TestPixels::IsSupportedPair(d, s) && ReferenceClip(dst, dp, size, src, sp, clipped);
                    if (!touches)
                        clipped = {0, 0};
                    TestPixels::OnlyRectangleAddressable srcGuard(src, sp.x, sp.y, clipped.width, clipped.height);
                    TestPixels::OnlyRectangleAddressable dstGuard(dst, dp.x, dp.y, clipped.width, clipped.height);
                    Blit(dst.info, dp, size, src.info, sp);
                }
                ASSERT_EQ(dst.bytes, expected.bytes)
                    << std::hex << d << " from " << s << std::dec << " dst " << dst.info.width << "x"
                    << dst.info.height << " at " << dp.x << "," << dp.y << " src " << src.info.width << "x"
                    << src.info.height << " at " << sp.x << "," << sp.y << " size " << size.width << "x"
                    << size.height;
            }
            // The random rectangles must not all miss, or the comparison proves nothing.
            if (TestPixels::IsSupportedPair(d, s)) {
                EXPECT_GE(converted, 10) << std::hex << d << " from " << s;
            }
        }
    }
}

} // namespace
