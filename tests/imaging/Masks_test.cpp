// sanitize: address
// sanitize: thread
#include "imaging/Masks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <random>
#include <vector>

#include "base/BaseServices.h"
#include "support/PixelReference.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Qel::Imaging;
using TestPixels::TestImage;

// ---- Naive per-pixel versions --------------------------------------------------------------

// Whether a pixel value carries content, written out per format.
bool NaiveContent(uint32_t format, uint64_t v)
{
    switch (format) {
    case 0x80000022: case 0x80000024: case 0x80000026: case 50: return v != 0;
    case 20: return (v & 0xFF) || (v & 0xFF00) || (v & 0xFF0000);
    case 22: return v != 0;
    case 21: return v >= 0x1000000;
    case 23: case 81: return v != 0;
    case 25: return (v >> 15) & 1;
    case 26: return (v >> 12) != 0;
    case 35: return (v >> 30) != 0;
    case 36: return (v >> 48) != 0;
    case 51: return (v >> 8) != 0;
    case 52: return (v >> 4) != 0;
    case 0x80000121: return (v & 0xFFFF) || ((v >> 16) & 0xFFFF) || ((v >> 32) & 0xFFFF);
    case 0x80000137: return (v >> 16) != 0;
    default: return false;
    }
}

template <class Passes>
VertexRegion NaiveBounds(const TestImage& image, Passes passes)
{
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (uint32_t y = 0; y < image.info.height; ++y) {
        for (uint32_t x = 0; x < image.info.width; ++x) {
            if (!passes(image.Get(x, y)))
                continue;
            minX = std::min(minX, int(x));
            maxX = std::max(maxX, int(x));
            minY = std::min(minY, int(y));
            maxY = std::max(maxY, int(y));
        }
    }
    if (maxX < 0)
        return {};
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

RegionMask MaskOf(const VertexRegion& region, const std::vector<bool>& cells)
{
    RegionMask mask;
    EXPECT_TRUE(mask.Resize(region));
    for (int32_t r = 0; r < region.h; ++r)
        for (int32_t c = 0; c < region.w; ++c)
            if (cells[size_t(r) * region.w + c])
                mask.Set(r, c);
    return mask;
}

std::vector<bool> CellsOf(const RegionMask& mask)
{
    std::vector<bool> cells(size_t(mask.region.w) * mask.region.h);
    for (int32_t r = 0; r < mask.region.h; ++r)
        for (int32_t c = 0; c < mask.region.w; ++c)
            cells[size_t(r) * mask.region.w + c] = mask.Get(r, c);
    return cells;
}

// The vertex masks and the edge pixels, vertex by vertex and pixel by pixel. A vertex lies on
// the outline exactly when the four pixels around it (outside counting as clear) are not all
// alike; it is a content corner when any of them is set.
struct NaiveMasks {
    RegionMask vertices, edgePixels, edgeVertices;
};

NaiveMasks Naive(const RegionMask& pixels)
{
    const VertexRegion& p = pixels.region;
    const VertexRegion v{p.x, p.y, p.w + 1, p.h + 1};
    std::vector<bool> vertex(size_t(v.w) * v.h), edgeVertex(size_t(v.w) * v.h), edgePixel(size_t(p.w) * p.h);
    for (int32_t r = 0; r < v.h; ++r) {
        for (int32_t c = 0; c < v.w; ++c) {
            const bool around[4] = {pixels.GetOrClear(r - 1, c - 1), pixels.GetOrClear(r - 1, c),
                                    pixels.GetOrClear(r, c - 1), pixels.GetOrClear(r, c)};
            const bool any = around[0] || around[1] || around[2] || around[3];
            const bool all = around[0] && around[1] && around[2] && around[3];
            vertex[size_t(r) * v.w + c] = any;
            edgeVertex[size_t(r) * v.w + c] = any && !all;
        }
    }
    for (int32_t r = 0; r < p.h; ++r)
        for (int32_t c = 0; c < p.w; ++c)
            edgePixel[size_t(r) * p.w + c] =
                pixels.Get(r, c) && !(pixels.GetOrClear(r - 1, c) && pixels.GetOrClear(r + 1, c) &&
                                      pixels.GetOrClear(r, c - 1) && pixels.GetOrClear(r, c + 1));
    return {MaskOf(v, vertex), MaskOf(p, edgePixel), MaskOf(v, edgeVertex)};
}

void ExpectSameMask(const RegionMask& actual, const RegionMask& expected, const char* what)
{
    EXPECT_EQ(actual.region, expected.region) << what;
    ASSERT_EQ(actual.words.Count(), expected.words.Count()) << what;
    for (uint32_t i = 0; i < actual.words.Count(); ++i)
        EXPECT_EQ(actual.words[i], expected.words[i]) << what << " word " << i; // tail bits 0 too
}

const uint32_t kContentFormats[] = {0x80000022, 0x80000024, 0x80000026, 50, 20, 22, 21, 23, 81,
                                    25, 26, 35, 36, 51, 52, 0x80000121, 0x80000137};

// ---- Content test and bounds --------------------------------------------------------------

TEST(MasksTest, ContentTestPerFormat)
{
    struct Case {
        uint32_t format;
        uint64_t pixel;
        bool content;
    };
    const Case cases[] = {
        {21, 0x01000000, true},   {21, 0x00FFFFFF, false}, {22, 0xFF000000, true},  {22, 0, false},
        {20, 0x000100, true},     {20, 0, false},          {23, 0x0001, true},      {24, 0xFFFF, false},
        {25, 0x8000, true},       {25, 0x7FFF, false},     {26, 0x1000, true},      {26, 0x0FFF, false},
        {35, 0x40000000, true},   {35, 0x3FFFFFFF, false}, {36, 0x0001000000000000ull, true},
        {36, 0x0000FFFFFFFFFFFFull, false},                {50, 1, true},           {51, 0x0100, true},
        {51, 0x00FF, false},      {52, 0x10, true},        {52, 0x0F, false},       {81, 1, true},
        {0x80000121, 0x000100000000ull, true},             {0x80000121, 0, false},
        {0x80000137, 0x00010000, true},                    {0x80000137, 0x0000FFFF, false},
        {0x80000022, 1, true},    {0x80000024, 2, true},   {0x80000026, 8, true},   {0x80000026, 0, false},
        {11, 0xFF, false},        {32, 0xFFFFFFFF, false}, {0x80000110, 0xFFFFFF, false},
    };
    for (const Case& c : cases) {
        TestImage image(c.format, 1, 1);
        if (image.bytes.empty())
            continue;
        image.Set(0, 0, c.pixel);
        const VertexRegion expected = c.content ? VertexRegion{0, 0, 1, 1} : VertexRegion{};
        EXPECT_EQ(FindNonZeroBounds(image.info), expected) << std::hex << c.format << " " << c.pixel;
    }
    for (uint32_t format : {11u, 24u, 28u, 32u, 33u, 40u, 0x80000002u, 0x80000110u, 0u})
        EXPECT_FALSE(HasContentTest(format)) << std::hex << format;
    for (uint32_t format : kContentFormats)
        EXPECT_TRUE(HasContentTest(format)) << std::hex << format;
}

TEST(MasksTest, WorkedBounds)
{
    TestImage argb(21, 6, 5);
    argb.Set(5, 4, 0x00FFFFFF); // white but transparent
    argb.Set(3, 2, 0x01000000);
    EXPECT_EQ(FindNonZeroBounds(argb.info), (VertexRegion{3, 2, 1, 1}));

    TestImage black(20, 5, 4);
    EXPECT_EQ(FindNonZeroBounds(black.info), VertexRegion{});
    EXPECT_EQ(FindBoundsUnlikeKey(black.info, 0xFF000000), VertexRegion{});
    black.Set(1, 1, 0x000001);
    black.Set(3, 2, 0x800000);
    EXPECT_EQ(FindBoundsUnlikeKey(black.info, 0xFF000000), (VertexRegion{1, 1, 3, 2}));

    TestImage x1(24, 4, 4);
    x1.Set(2, 2, 0x7FFF);
    EXPECT_EQ(FindBoundsUnlikeKey(x1.info, 0xFF000000), VertexRegion{});
    EXPECT_EQ(FindNonZeroBounds(x1.info), VertexRegion{});

    // The key is compared with every bit, the X byte of 22 included.
    TestImage xrgb(22, 3, 1);
    xrgb.Set(2, 0, 0xFF000000);
    EXPECT_EQ(FindBoundsUnlikeKey(xrgb.info, 0x12000000), (VertexRegion{2, 0, 1, 1}));

    TestImage empty(21, 0, 0);
    EXPECT_EQ(FindNonZeroBounds(empty.info), VertexRegion{});
}

// Random images of every format, with empty images, single pixels, content on the borders and
// long empty margins: the bounds, the key bounds and the content mask equal the naive versions.
TEST(MasksTest, BoundsAndContentMaskMatchNaiveVersions)
{
    std::mt19937 rng(77);
    for (uint32_t format : kContentFormats) {
        for (int round = 0; round < 60; ++round) {
            const uint32_t width = round % 10 == 0 ? 1 : 1 + rng() % 100;
            const uint32_t height = round % 10 == 1 ? 1 : 1 + rng() % 12;
            TestImage image(format, width, height, rng() % 3);
            image.Randomise(rng); // padding bytes hold garbage, which no search may read as pixels
            const uint32_t density = rng() % 4; // none, one in 200, one in 8, most
            const uint64_t contentPixel = rng() | uint64_t(rng()) << 32;
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t roll = rng() % 200;
                    const bool keep = density == 3 ? roll < 150 : density == 2 ? roll < 25 : density == 1 && roll == 0;
                    if (!keep)
                        image.Set(x, y, 0);
                    else if (rng() % 2)
                        image.Set(x, y, contentPixel);
                }
            }
            if (round % 7 == 0)
                image.Set(width - 1, height - 1, contentPixel);
            EXPECT_EQ(FindNonZeroBounds(image.info),
                      NaiveBounds(image, [&](uint64_t v) { return NaiveContent(format, v); }))
                << format << " " << width << "x" << height;

            const uint32_t key = rng() % 2 ? 0 : rng();
            uint64_t keyValue = 0;
            if (ColorToPixelValue(format, key, keyValue)) {
                EXPECT_EQ(FindBoundsUnlikeKey(image.info, key), NaiveBounds(image, [&](uint64_t v) { return v != keyValue; }))
                    << format << " key " << std::hex << key;
            }

            RegionMask mask;
            ASSERT_TRUE(mask.Resize({0, 0, int32_t(width), int32_t(height)}));
            BuildNonZeroMask(image.info, mask);
            std::vector<bool> expected(size_t(width) * height);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    expected[size_t(y) * width + x] = NaiveContent(format, image.Get(x, y));
            ExpectSameMask(mask, MaskOf(mask.region, expected), "content mask");
        }
    }
}

TEST(MasksTest, ContentMaskStaysInsideTheMaskRegion)
{
    TestImage image(21, 9, 7);
    for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            image.Set(x, y, 0xFF000000);
    struct Case {
        VertexRegion region;
    };
    const Case cases[] = {{{0, 0, 4, 3}}, {{2, 2, 1, 1}}, {{0, 0, 12, 9}}, {{0, 0, 9, 2}}};
    for (const Case& c : cases) {
        RegionMask mask;
        ASSERT_TRUE(mask.Resize(c.region));
        BuildNonZeroMask(image.info, mask);
        std::vector<bool> expected(size_t(c.region.w) * c.region.h);
        for (int32_t r = 0; r < c.region.h; ++r)
            for (int32_t col = 0; col < c.region.w; ++col)
                expected[size_t(r) * c.region.w + col] = r < 7 && col < 9;
        ExpectSameMask(mask, MaskOf(c.region, expected), "bounded content mask");
    }
    // Bits already set stay set; an empty mask receives nothing.
    RegionMask preset;
    ASSERT_TRUE(preset.Resize({0, 0, 2, 1}));
    preset.Set(0, 1);
    TestImage clear(21, 2, 1);
    BuildNonZeroMask(clear.info, preset);
    EXPECT_TRUE(preset.Get(0, 1));
    RegionMask none;
    BuildNonZeroMask(image.info, none);
    EXPECT_EQ(none.words.Count(), 0u);
}

// A whole picture's content mask, built on the pass's thread, is shared out over the worker pool
// by mask words: the parts meet inside rows and a row's bits straddle words, and the mask is
// wider than the picture (its extra columns stay clear).
TEST(MasksTest, PictureSizedContentMaskOnThePassThread)
{
    constexpr uint32_t kWidth = 1301, kHeight = 1100;
    TestImage image(20, kWidth, kHeight, 2);
    std::mt19937 rng(5);
    image.Randomise(rng);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (rng() % 3 == 0)
                image.Set(x, y, 0);
    const VertexRegion region{0, 0, int32_t(kWidth) + 9, int32_t(kHeight)};
    RegionMask mask;
    ASSERT_TRUE(mask.Resize(region));
    TestSupport::BoundedThread main([&] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        std::atomic<bool> done{false};
        Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
            BuildNonZeroMask(image.info, mask);
            done.store(true);
        }});
        while (!done.load())
            Qel::RunFrameServices();
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
    });
    ASSERT_TRUE(main.Join()) << "hung";
    std::vector<bool> expected(size_t(region.w) * region.h);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            expected[size_t(y) * region.w + x] = NaiveContent(20, image.Get(x, y));
    ExpectSameMask(mask, MaskOf(region, expected), "content mask");
}

// ---- Mask builders ------------------------------------------------------------------------

TEST(MasksTest, SinglePixel)
{
    const RegionMask pixels = MaskOf({4, 5, 1, 1}, {true});
    RegionMask vertices, edgePixels, edgeVertices;
    ASSERT_TRUE(BuildVertexMask(vertices, pixels));
    EXPECT_EQ(vertices.region, (VertexRegion{4, 5, 2, 2}));
    EXPECT_EQ(CellsOf(vertices), std::vector<bool>(4, true));
    ASSERT_TRUE(BuildEdgeMasks(edgePixels, edgeVertices, pixels));
    EXPECT_EQ(CellsOf(edgePixels), std::vector<bool>{true});
    EXPECT_EQ(CellsOf(edgeVertices), std::vector<bool>(4, true));
}

TEST(MasksTest, HoleInTheMiddle)
{
    std::vector<bool> ring(9, true);
    ring[4] = false;
    const RegionMask pixels = MaskOf({0, 0, 3, 3}, ring);
    RegionMask edgePixels, edgeVertices;
    ASSERT_TRUE(BuildEdgeMasks(edgePixels, edgeVertices, pixels));
    EXPECT_EQ(CellsOf(edgePixels), ring);
    // Every vertex lies on the outer or the inner outline; the hole's corners are the inner one.
    EXPECT_EQ(CellsOf(edgeVertices), std::vector<bool>(16, true));
    for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}})
        EXPECT_TRUE(edgeVertices.Get(r, c));
}

// The builders work on whole words of rows that start anywhere inside a word: rows of one to
// several words, and widths just around a word's 32 cells, where a carry between words is lost
// first.
TEST(MasksTest, BuildersMatchNaiveVersions)
{
    std::mt19937 rng(4242);
    const int32_t wordEdges[] = {31, 32, 33, 63, 64, 65, 95, 96, 97};
    for (int round = 0; round < 420; ++round) {
        const int32_t w = round % 9 == 0   ? 1
                          : round >= 300   ? (round % 3 == 0 ? wordEdges[rng() % 9] : 1 + int32_t(rng() % 140))
                                           : 1 + int32_t(rng() % 40);
        const int32_t h = round % 9 == 1 ? 1 : 1 + int32_t(rng() % 20);
        const VertexRegion region{int32_t(rng() % 50) - 25, int32_t(rng() % 50) - 25, w, h};
        const unsigned density = rng() % 5; // 0: empty ... 4: full
        std::vector<bool> cells(size_t(w) * h);
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = density == 4 || rng() % 4 < density;
        const RegionMask pixels = MaskOf(region, cells);
        const NaiveMasks expected = Naive(pixels);

        RegionMask vertices, edgePixels, edgeVertices;
        ASSERT_TRUE(BuildVertexMask(vertices, pixels));
        ExpectSameMask(vertices, expected.vertices, "vertices");
        ASSERT_TRUE(BuildEdgeMasks(edgePixels, edgeVertices, pixels));
        ExpectSameMask(edgePixels, expected.edgePixels, "edge pixels");
        ExpectSameMask(edgeVertices, expected.edgeVertices, "edge vertices");

        // The border masks are the edge masks of a full mask, whatever the pixels hold.
        const NaiveMasks full = Naive(MaskOf(region, std::vector<bool>(cells.size(), true)));
        RegionMask borderPixels, borderVertices;
        ASSERT_TRUE(BuildBorderMasks(borderPixels, borderVertices, pixels));
        ExpectSameMask(borderPixels, full.edgePixels, "border pixels");
        ExpectSameMask(borderVertices, full.edgeVertices, "border vertices");
    }
}

TEST(MasksTest, BuildersRefuseEmptyAndOverflowingRegions)
{
    struct Case {
        const char* name;
        VertexRegion region;
    };
    const Case cases[] = {
        {"empty", {0, 0, 0, 0}},
        {"no height", {3, 3, 5, 0}},
        {"w + 1 overflows", {0, 0, INT32_MAX, 1}},
        {"h + 1 overflows", {0, 0, 1, INT32_MAX}},
    };
    for (const Case& c : cases) {
        // A mask claiming the region without the words to back it: the builders must look at
        // the region before reading any bits.
        RegionMask pixels;
        pixels.region = c.region;
        RegionMask vertices, edgePixels, edgeVertices, borderPixels, borderVertices;
        ASSERT_TRUE(vertices.Resize({0, 0, 2, 2}));
        EXPECT_FALSE(BuildVertexMask(vertices, pixels)) << c.name;
        EXPECT_EQ(vertices.words.Count(), 0u) << c.name;
        EXPECT_EQ(vertices.region, VertexRegion{}) << c.name;
        if (c.region.w > 0 && c.region.h > 0)
            continue; // the pixel-sized mask of an overflowing region would be far above the cap
        EXPECT_FALSE(BuildEdgeMasks(edgePixels, edgeVertices, pixels)) << c.name;
        EXPECT_FALSE(BuildBorderMasks(borderPixels, borderVertices, pixels)) << c.name;
        EXPECT_EQ(edgePixels.words.Count(), 0u) << c.name;
    }
}

} // namespace
