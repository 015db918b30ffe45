// sanitize: address
#include "imaging/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/Limits.h"
#include "base/Memory.h"
#include "support/PixelReference.h"

namespace {

using namespace Qel::Imaging;

// Records every block asked for and hands out a dummy address for large ones, so that creation
// at the cap can be checked without touching a gigabyte. Blocks above kRealLimit are never
// written by the tests that use them.
struct RecordingAllocator {
    static constexpr size_t kRealLimit = 1 << 20;
    static inline std::vector<size_t> requests;
    static inline int frees = 0;
    static inline char dummy;
    static void* Alloc(size_t bytes)
    {
        requests.push_back(bytes);
        return bytes > kRealLimit ? static_cast<void*>(&dummy) : std::malloc(bytes ? bytes : 1);
    }
    static void Free(void* p)
    {
        ++frees;
        if (p != &dummy)
            std::free(p);
    }
    static void Reset()
    {
        requests.clear();
        frees = 0;
    }
};

using HeapBitmap = Bitmap<Qel::Allocator>;

TEST(PixelFormatTest, SizeTable)
{
    struct Case {
        uint32_t format, bits, palette;
    };
    const Case cases[] = {
        {0x80000121, 48, 0}, {40, 16, 256}, {1, 0, 0}, {0x80000026, 4, 0}, {11, 8, 256},
        {20, 24, 0}, {21, 32, 0}, {36, 64, 0}, {0x80000002, 1, 2}, {0x80000004, 2, 4},
        {0x80000006, 4, 16}, {0x80000001, 1, 2}, {0x80000137, 32, 0}, {0x80000110, 24, 0},
        {0x80000302, 64, 0}, {0x80000131, 2, 0}, {0x80000038, 16, 0}, {0x80000000, 0, 0},
        {0xFFFFFFFF, 0, 0}, {81, 16, 0}, {52, 8, 0}, {28, 8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetBitsPerPixel(c.format), c.bits) << std::hex << c.format;
        EXPECT_EQ(GetPaletteSize(c.format), c.palette) << std::hex << c.format;
    }
}

TEST(BitmapTest, NewBitmapIsEmpty)
{
    HeapBitmap b;
    EXPECT_EQ(b.info.pixels, nullptr);
    EXPECT_EQ(b.info.palette, nullptr);
    EXPECT_EQ(b.info.format, 0u);
    EXPECT_EQ(b.info.width, 0u);
    EXPECT_EQ(b.lockCount, 0u);
}

TEST(BitmapTest, CreateKeepsPixelsWhenTheShapeIsUnchanged)
{
    HeapBitmap b;
    ASSERT_TRUE(b.Create(21, {4, 4}));
    EXPECT_EQ(b.info.pitch, 16u);
    std::memset(b.info.pixels, 0x5A, 64);
    void* before = b.info.pixels;

    ASSERT_TRUE(b.Create(21, {4, 4}));
    EXPECT_EQ(b.info.pixels, before);
    EXPECT_EQ(static_cast<uint8_t*>(b.info.pixels)[63], 0x5A);

    // A pitch equal to the packed row is the same shape.
    ASSERT_TRUE(b.Create(21, {4, 4}, 16));
    EXPECT_EQ(b.info.pixels, before);
    EXPECT_EQ(static_cast<uint8_t*>(b.info.pixels)[0], 0x5A);

    // A wider pitch rebuilds and zeroes the padding of every row.
    ASSERT_TRUE(b.Create(21, {4, 4}, 20));
    EXPECT_EQ(b.info.pitch, 20u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t i = 16; i < 20; ++i)
            EXPECT_EQ(static_cast<uint8_t*>(b.info.pixels)[y * 20 + i], 0) << y << " " << i;
}

TEST(BitmapTest, CreateComparesTheFieldsOfItsOverload)
{
    HeapBitmap b;
    ASSERT_TRUE(b.Create(22, 11, {3, 2}));
    void* pixels = b.info.pixels;
    // Same palette format, format and size: kept.
    ASSERT_TRUE(b.Create(22, 11, {3, 2}));
    EXPECT_EQ(b.info.pixels, pixels);
    // Another palette format: rebuilt.
    ASSERT_TRUE(b.Create(20, 11, {3, 2}));
    EXPECT_EQ(b.info.paletteFormat, 20u);
    // The overload without a palette compares format and size only, so it keeps the palette.
    ASSERT_TRUE(b.Create(11, {3, 2}));
    EXPECT_EQ(b.info.paletteFormat, 20u);
    EXPECT_NE(b.info.palette, nullptr);
    // A new shape through the plain overload drops the palette.
    ASSERT_TRUE(b.Create(21, {3, 2}));
    EXPECT_EQ(b.info.paletteFormat, 0u);
    EXPECT_EQ(b.info.palette, nullptr);
    EXPECT_EQ(b.info.paletteCount, 0u);
}

TEST(BitmapTest, TooSmallPitchFailsAndLeavesTheBitmapEmpty)
{
    HeapBitmap b;
    ASSERT_TRUE(b.Create(21, {2, 2}));
    EXPECT_FALSE(b.Create(20, {10, 1}, 29));
    EXPECT_EQ(b.info.pixels, nullptr);
    EXPECT_EQ(b.info.format, 0u);
    EXPECT_EQ(b.info.width, 0u);
    EXPECT_EQ(b.info.pitch, 0u);
    EXPECT_TRUE(b.Create(20, {10, 1}, 30));
}

TEST(BitmapTest, BlockSizes)
{
    struct Case {
        const char* name;
        uint32_t paletteFormat, format, width, height;
        bool palette;
        uint32_t pitch;
        std::vector<size_t> requests; // palette first, then pixels
    };
    const Case cases[] = {
        {"palette 256 x 32 bits", 22, 11, 3, 2, true, 3, {1024, 6}},
        {"1-bit palette of 24-bit entries", 20, 0x80000002, 9, 3, true, 2, {6, 6}},
        {"4-bit grey rounds up", 0, 0x80000026, 3, 5, false, 2, {10}},
        {"48-bit", 0, 0x80000121, 5, 2, false, 30, {60}},
        {"palette format without palette size", 21, 21, 2, 2, true, 8, {0, 16}},
        {"unknown code", 0, 7, 5, 5, false, 0, {0}},
    };
    for (const Case& c : cases) {
        RecordingAllocator::Reset();
        {
            Bitmap<RecordingAllocator> b;
            const bool ok = c.palette ? b.Create(c.paletteFormat, c.format, {c.width, c.height})
                                      : b.Create(c.format, {c.width, c.height});
            ASSERT_TRUE(ok) << c.name;
            EXPECT_EQ(b.info.pitch, c.pitch) << c.name;
            EXPECT_EQ(RecordingAllocator::requests, c.requests) << c.name;
            EXPECT_EQ(b.info.paletteCount, c.palette ? GetPaletteSize(c.format) : 0u) << c.name;
        }
        EXPECT_EQ(RecordingAllocator::frees, int(c.requests.size())) << c.name;
    }
}

TEST(BitmapTest, SizesAboveTheCapOrPast32BitsFailAndLeaveTheBitmapEmpty)
{
    struct Case {
        const char* name;
        uint32_t format, width, height, pitch; // pitch 0: packed
    };
    const Case cases[] = {
        {"one row past the cap", 21, 16384, 16385, 0},
        {"row size wraps 32 bits", 21, 0x40000000, 1, 0},
        {"48-bit row past 32 bits", 0x80000121, 0xFFFFFFFF, 1, 0},
        {"pitch x height wraps 32 bits", 21, 0x10000, 0x10000, 0},
        {"largest pitch and height", 50, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {"64-bit pixels, wide", 36, 0x20000000, 2, 0},
    };
    for (const Case& c : cases) {
        RecordingAllocator::Reset();
        Bitmap<RecordingAllocator> b;
        ASSERT_TRUE(b.Create(50, {2, 2}));
        RecordingAllocator::Reset();
        const bool ok = c.pitch ? b.Create(c.format, {c.width, c.height}, c.pitch) : b.Create(c.format, {c.width, c.height});
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(RecordingAllocator::requests.empty()) << c.name;
        EXPECT_EQ(b.info.pixels, nullptr) << c.name;
        EXPECT_EQ(b.info.width, 0u) << c.name;
        EXPECT_EQ(b.info.height, 0u) << c.name;
    }
    // Exactly at the cap is allowed.
    RecordingAllocator::Reset();
    Bitmap<RecordingAllocator> b;
    EXPECT_TRUE(b.Create(21, {16384, 16384}));
    ASSERT_EQ(RecordingAllocator::requests.size(), 1u);
    EXPECT_EQ(RecordingAllocator::requests[0], Qel::kMaxBlockBytes);
}

TEST(BitmapTest, AllocationFailureLeavesTheBitmapEmpty)
{
    for (int successes : {0, 1}) {
        HeapBitmap b;
        ASSERT_TRUE(b.Create(21, {3, 3}));
        {
            Qel::ScopedAllocationFailure failing(successes);
            // successes 0: the palette fails; 1: the pixels fail and the palette is freed again.
            EXPECT_FALSE(b.Create(21, 11, {4, 4})) << successes;
        }
        EXPECT_EQ(b.info.pixels, nullptr);
        EXPECT_EQ(b.info.palette, nullptr);
        EXPECT_EQ(b.info.format, 0u);
        EXPECT_TRUE(b.Create(21, 11, {4, 4}));
    }
}

TEST(BitmapTest, DestroyClearsTheDescriptorButNotTheLockState)
{
    HeapBitmap b;
    ASSERT_TRUE(b.Create(21, 11, {2, 2}));
    ASSERT_TRUE(LockBitmap(b, 2));
    b.Destroy();
    EXPECT_EQ(b.info.pixels, nullptr);
    EXPECT_EQ(b.info.palette, nullptr);
    EXPECT_EQ(b.info.paletteCount, 0u);
    EXPECT_EQ(b.info.pitch, 0u);
    EXPECT_EQ(b.lockCount, 1u);
    EXPECT_EQ(b.lockMode, 2u);
    UnlockBitmap(b);
}

TEST(BitmapTest, FreePixelsEmptiesAndClearZeroesEveryRow)
{
    HeapBitmap b;
    ASSERT_TRUE(b.Create(20, {3, 2}, 12));
    std::memset(b.info.pixels, 0xAB, size_t(b.info.pitch) * b.info.height);
    b.Clear();
    const uint8_t* p = static_cast<const uint8_t*>(b.info.pixels);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            EXPECT_EQ(p[y * 12 + x], 0) << x << ", " << y;
    b.FreePixels();
    EXPECT_EQ(b.info.pixels, nullptr);
    EXPECT_EQ(b.info.width, 0u);
    EXPECT_EQ(b.info.format, 0u);
    // Usable again afterwards.
    EXPECT_TRUE(b.Create(21, {1, 1}));
}

// Counts calls into the interface's Lock and Unlock and can refuse to lock.
struct CountingBitmap : HeapBitmap {
    int locks = 0, unlocks = 0;
    bool refuse = false;
    bool Lock(uint32_t mode) override
    {
        ++locks;
        return !refuse;
    }
    void Unlock() override { ++unlocks; }
};

TEST(BitmapTest, LockProtocol)
{
    struct Step {
        enum Kind { kLock, kUnlock } kind;
        uint32_t mode;
        bool expected; // for locks
        uint32_t countAfter, modeAfter;
        int unlocksAfter;
    };
    struct Case {
        const char* name;
        bool refuse;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nested 3 while 2 is held fails",
         false,
         {{Step::kLock, 2, true, 1, 2, 0}, {Step::kLock, 3, false, 1, 2, 0}, {Step::kUnlock, 0, true, 0, 0, 1}}},
        {"nested 2 while 3 is held nests",
         false,
         {{Step::kLock, 3, true, 1, 3, 0},
          {Step::kLock, 2, true, 2, 3, 0},
          {Step::kUnlock, 0, true, 1, 3, 0},
          {Step::kUnlock, 0, true, 0, 0, 1},
          {Step::kUnlock, 0, true, 0, 0, 1}}},
        {"refused first lock changes nothing", true, {{Step::kLock, 2, false, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        CountingBitmap b;
        b.refuse = c.refuse;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.kind == Step::kLock)
                EXPECT_EQ(LockBitmap(b, s.mode), s.expected) << c.name << " step " << i;
            else
                UnlockBitmap(b);
            EXPECT_EQ(b.lockCount, s.countAfter) << c.name << " step " << i;
            EXPECT_EQ(b.lockMode, s.modeAfter) << c.name << " step " << i;
            EXPECT_EQ(b.unlocks, s.unlocksAfter) << c.name << " step " << i;
        }
    }
}

TEST(BitmapTest, ScopedLockReleasesOnlyWhatItHolds)
{
    CountingBitmap b;
    {
        BitmapLock outer(b, kLockReadWrite);
        ASSERT_TRUE(outer.IsLocked());
        {
            BitmapLock refused(b, 4);
            EXPECT_FALSE(refused.IsLocked());
        }
        EXPECT_EQ(b.lockCount, 1u);
        {
            BitmapLock inner(b, kLockWrite);
            EXPECT_TRUE(inner.IsLocked());
            EXPECT_EQ(b.lockCount, 2u);
        }
        EXPECT_EQ(b.unlocks, 0);
    }
    EXPECT_EQ(b.lockCount, 0u);
    EXPECT_EQ(b.unlocks, 1);
    EXPECT_EQ(b.locks, 1);
}

TEST(BitmapTest, ClearKeepsPaddingUnlessRowsArePacked)
{
    HeapBitmap b;
    ASSERT_TRUE(b.Create(20, {3, 3}, 12)); // packed row 9, 3 bytes of padding
    auto* p = static_cast<uint8_t*>(b.info.pixels);
    std::memset(p, 0xEE, 36);
    HeapBitmap::Clear(b.info);
    for (uint32_t i = 0; i < 36; ++i)
        EXPECT_EQ(p[i], (i % 12) < 9 ? 0 : 0xEE) << i;

    HeapBitmap packed;
    ASSERT_TRUE(packed.Create(0x80000022, {12, 2})); // 2 bytes per row
    std::memset(packed.info.pixels, 0xFF, 4);
    ClearBitmap(packed.info);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(packed.info.pixels)[i], 0);
}

TEST(BitmapTest, ColourToPixelValue)
{
    struct Case {
        uint32_t format, colour;
        uint64_t value;
    };
    const Case cases[] = {
        {35, 0x00808080, 0x22088220},
        {35, 0xFFFFFFFF, 0xFFFFFFFF},
        {52, 0xFF00FF00, 0xF8},
        {20, 0x12345678, 0x345678},
        {21, 0x12345678, 0x12345678},
        {22, 0x12345678, 0x345678},
        {23, 0xFFFFFFFF, 0xFFFF},
        {23, 0x00F80400, 0xF820},
        {25, 0x80FFFFFF, 0xFFFF},
        {25, 0x7FFFFFFF, 0x7FFF},
        {26, 0xF0102030, 0xF123},
        {36, 0x80FF0001, 0x808001010000FFFFull},
        {50, 0x00FF0000, 0x4C},
        {50, 0x00808080, 0x80},
        {51, 0x7F0000FF, 0x7F1C},
        {81, 0x00010203, 0x01D1},
        {0x80000022, 0x00808080, 1},
        {0x80000022, 0x007F7F7F, 0},
        {0x80000022, 0x00FFFF00, 0},
        {0x80000024, 0x00C0C0C0, 3},
        {0x80000024, 0x00FFFF00, 2},
        {0x80000026, 0x00101010, 1},
        {0x80000121, 0xFFABCDEF, 0x0000EFEFCDCDABABull},
        {0x80000137, 0x12FFFFFF, 0x1212FFFF},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_TRUE(ColorToPixelValue(c.format, c.colour, value)) << std::hex << c.format;
        EXPECT_EQ(value, c.value) << std::hex << c.format << " " << c.colour;
    }
    for (uint32_t format : {24u, 11u, 32u, 0x80000002u, 0x80000110u, 0u}) {
        uint64_t value = 0;
        EXPECT_FALSE(ColorToPixelValue(format, 0xFFFFFFFF, value)) << std::hex << format;
    }
}

TEST(BitmapTest, ColourHelpers)
{
    EXPECT_EQ(ColorToA16B16G16R16(0x80FF0001), 0x808001010000FFFFull);
    EXPECT_EQ(ColorToGrey16Alpha16(0xFF808080), 0xFFFF8080u);
    uint64_t value = 0xFFFF000000000000ull;
    OrColorRgb48(value, 0x00010203);
    EXPECT_EQ(value, 0xFFFF030302020101ull); // the alpha word is the caller's and stays
}

TEST(BitmapTest, FillWritesEveryPixelAndLeavesPaddingAlone)
{
    const uint32_t colour = 0xC0406080;
    for (const TestPixels::FormatSpec& f : TestPixels::BlitFormats()) {
        uint64_t value = 0;
        if (!ColorToPixelValue(f.code, colour, value))
            continue;
        HeapBitmap b;
        ASSERT_TRUE(b.Create(f.code, {7, 3}, uint32_t(PackedRowBytes(f.code, 7)) + 2));
        std::memset(b.info.pixels, 0xA5, size_t(b.info.pitch) * 3);
        Fill(b.info, colour);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 7; ++x)
                EXPECT_EQ(TestPixels::ReadPixel(b.info, x, y), value) << std::hex << f.code << " " << x << "," << y;
            const auto* row = static_cast<uint8_t*>(b.info.pixels) + y * b.info.pitch;
            EXPECT_EQ(row[b.info.pitch - 1], 0xA5) << std::hex << f.code;
            EXPECT_EQ(row[b.info.pitch - 2], 0xA5) << std::hex << f.code;
        }
    }
}

TEST(BitmapTest, FillSubBytePixels)
{
    struct Case {
        const char* name;
        uint32_t format, width, colour;
        uint8_t before, after;
    };
    const Case cases[] = {
        {"1-bit 0x808080 sets every bit", 0x80000022, 8, 0x00808080, 0x00, 0xFF},
        {"1-bit 0x7F7F7F clears every bit", 0x80000022, 8, 0x007F7F7F, 0xFF, 0x00},
        {"1-bit width 3 changes bits 7-5 only", 0x80000022, 3, 0x00FFFFFF, 0x00, 0xE0},
        {"1-bit width 3 clearing", 0x80000022, 3, 0x00000000, 0xFF, 0x1F},
        {"2-bit width 3", 0x80000024, 3, 0x00C0C0C0, 0x00, 0xFC},
        {"2-bit grey 2", 0x80000024, 4, 0x00FFFF00, 0x00, 0xAA},
        {"4-bit width 1", 0x80000026, 1, 0x00101010, 0xFF, 0x1F},
    };
    for (const Case& c : cases) {
        HeapBitmap b;
        ASSERT_TRUE(b.Create(c.format, {c.width, 2}));
        ASSERT_EQ(b.info.pitch, 1u) << c.name;
        std::memset(b.info.pixels, c.before, 2);
        Fill(b.info, c.colour);
        EXPECT_EQ(static_cast<uint8_t*>(b.info.pixels)[0], c.after) << c.name;
        EXPECT_EQ(static_cast<uint8_t*>(b.info.pixels)[1], c.after) << c.name;
    }
    // A row longer than one byte.
    HeapBitmap wide;
    ASSERT_TRUE(wide.Create(0x80000022, {13, 1}));
    std::memset(wide.info.pixels, 0x00, 2);
    Fill(wide.info, 0x00FFFFFF);
    EXPECT_EQ(static_cast<uint8_t*>(wide.info.pixels)[0], 0xFF);
    EXPECT_EQ(static_cast<uint8_t*>(wide.info.pixels)[1], 0xF8);
}

TEST(BitmapTest, FillLeavesFormatsWithoutAColourRuleUnchanged)
{
    for (uint32_t format : {24u, 11u, 32u, 0x80000006u}) {
        HeapBitmap b;
        ASSERT_TRUE(b.Create(format, {4, 2}));
        const size_t bytes = size_t(b.info.pitch) * 2;
        std::memset(b.info.pixels, 0x3C, bytes);
        Fill(b.info, 0xFFFFFFFF);
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(static_cast<uint8_t*>(b.info.pixels)[i], 0x3C) << format;
    }
}

TEST(BitmapTest, FlipRows)
{
    struct Case {
        uint32_t format, width, height, pitch;
    };
    // Odd and word-multiple pitches, odd and even heights, one row.
    const Case cases[] = {{21, 2, 3, 8}, {20, 3, 4, 9}, {20, 1, 5, 3}, {50, 5, 1, 5}, {36, 200, 2, 1600}, {50, 3, 2, 7}};
    for (const Case& c : cases) {
        HeapBitmap b;
        ASSERT_TRUE(b.Create(c.format, {c.width, c.height}, c.pitch));
        auto* p = static_cast<uint8_t*>(b.info.pixels);
        for (uint32_t i = 0; i < c.pitch * c.height; ++i)
            p[i] = uint8_t(i * 7 + i / c.pitch);
        std::vector<uint8_t> before(p, p + c.pitch * c.height);
        FlipRows(b.info);
        for (uint32_t y = 0; y < c.height; ++y)
            EXPECT_EQ(0, std::memcmp(p + y * c.pitch, before.data() + (c.height - 1 - y) * c.pitch, c.pitch))
                << c.format << " row " << y;
    }
}

} // namespace
