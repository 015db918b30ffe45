// sanitize: address
// BMP files built byte by byte for every accepted header, and damaged or unsupported ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/BuiltinMemoryStream.h"
#include "base/Memory.h"
#include "imaging/Bitmap.h"
#include "imaging/BmpReader.h"
#include "support/ImageFileBuilders.h"

using namespace Qel::Imaging;
using namespace TestImageFiles;

namespace {

bool Read(const std::vector<uint8_t>& file, Bitmap<Qel::Allocator>& bitmap)
{
    Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
    const bool ok = BmpReader(stream, bitmap);
    EXPECT_EQ(bitmap.lockCount, 0u);
    return ok;
}

struct AcceptedCase {
    const char* name;
    BmpLayout layout;
    uint32_t format;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class BmpAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(BmpAccepted, GivesTheRowsTopDown)
{
    const AcceptedCase& c = GetParam();
    const auto rows = BmpLogicalRows(c.layout);
    const auto file = BuildBmp(c.layout, rows);
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(Read(file, bitmap));
    EXPECT_EQ(bitmap.info.format, c.format);
    EXPECT_EQ(bitmap.info.width, uint32_t(c.layout.width));
    EXPECT_EQ(bitmap.info.height, BmpRowCount(c.layout));
    ASSERT_EQ(bitmap.info.pitch, BmpRowBytes(c.layout));
    EXPECT_EQ(0, std::memcmp(bitmap.info.pixels, rows.data(), rows.size()));
    if (c.layout.paletteEntries) {
        EXPECT_EQ(bitmap.info.paletteFormat, kFormatX8R8G8B8);
        EXPECT_EQ(bitmap.info.paletteCount, c.layout.paletteEntries);
        const auto palette = BmpPalette(c.layout.paletteEntries);
        EXPECT_EQ(0, std::memcmp(bitmap.info.palette, palette.data(), palette.size()));
    } else {
        EXPECT_EQ(bitmap.info.palette, nullptr);
    }
}

BmpLayout Shape(uint16_t bits, int32_t width, int32_t height, uint32_t palette = 0)
{
    BmpLayout layout;
    layout.bits = bits;
    layout.width = width;
    layout.height = height;
    layout.paletteEntries = palette;
    return layout;
}

BmpLayout WithMasks(BmpLayout layout, std::vector<uint32_t> masks)
{
    layout.compression = 3;
    layout.masks = std::move(masks);
    return layout;
}

BmpLayout WithGap(BmpLayout layout, uint32_t gap)
{
    layout.gap = gap;
    return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BmpAccepted,
    ::testing::Values(AcceptedCase{"b1_bottom_up", Shape(1, 10, 3, 2), kFormatP1},
                      AcceptedCase{"b1_top_down_width_33", Shape(1, 33, -2, 2), kFormatP1},
                      AcceptedCase{"b4_bottom_up", Shape(4, 5, 4, 16), kFormatP4},
                      AcceptedCase{"b4_top_down", Shape(4, 7, -2, 16), kFormatP4},
                      AcceptedCase{"b8_bottom_up_gap", WithGap(Shape(8, 3, 2, 256), 9), kFormatP8},
                      AcceptedCase{"b8_top_down", Shape(8, 6, -3, 256), kFormatP8},
                      AcceptedCase{"b16_plain", Shape(16, 3, 3), kFormatX1R5G5B5},
                      AcceptedCase{"b16_masks_555", WithMasks(Shape(16, 5, 2), {0x7C00, 0x3E0, 0x1F}), kFormatX1R5G5B5},
                      AcceptedCase{"b16_masks_565_top_down", WithMasks(Shape(16, 5, -2), {0xF800, 0x7E0, 0x1F}),
                                   kFormatR5G6B5},
                      AcceptedCase{"b24_padded_rows", Shape(24, 5, 3), kFormatR8G8B8},
                      AcceptedCase{"b24_top_down", Shape(24, 4, -2), kFormatR8G8B8},
                      AcceptedCase{"b24_one_row", Shape(24, 1, 1), kFormatR8G8B8},
                      AcceptedCase{"b32_plain", Shape(32, 3, 2), kFormatX8R8G8B8},
                      AcceptedCase{"b32_standard_masks", WithMasks(Shape(32, 3, -2), {0xFF0000, 0xFF00, 0xFF}),
                                   kFormatX8R8G8B8}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

TEST(BmpRefused, BadHeadersAndData)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    auto build = [](BmpLayout layout) { return BuildBmp(layout, BmpLogicalRows(layout)); };
    {
        BmpLayout layout = Shape(24, 4, 2);
        layout.infoSize = 124;
        cases.push_back({"V5 info header", build(layout)});
    }
    cases.push_back({"width 0", build(Shape(24, 0, 2))});
    {
        auto file = build(Shape(24, 4, 2));
        Put32(file, 18, uint32_t(-3));
        cases.push_back({"negative width", file});
    }
    cases.push_back({"height 0", build(Shape(24, 4, 0))});
    {
        auto file = build(Shape(24, 4, 2));
        Put32(file, 22, 0x80000000u);
        cases.push_back({"height -2^31", file});
    }
    cases.push_back({"2 bits per pixel", build(Shape(2, 4, 2))});
    cases.push_back({"48 bits per pixel", build(Shape(48, 4, 2))});
    {
        BmpLayout layout = Shape(8, 4, 2, 256);
        layout.compression = 1;
        cases.push_back({"8-bit run-length", build(layout)});
    }
    {
        BmpLayout layout = Shape(4, 4, 2, 16);
        layout.compression = 2;
        cases.push_back({"4-bit run-length", build(layout)});
    }
    {
        BmpLayout layout = Shape(24, 4, 2);
        layout.compression = 4;
        cases.push_back({"embedded JPEG", build(layout)});
    }
    {
        BmpLayout layout = Shape(16, 4, 2);
        layout.compression = 2;
        cases.push_back({"16-bit compression 2", build(layout)});
    }
    cases.push_back({"32-bit unusual masks", build(WithMasks(Shape(32, 4, 2), {0xFF, 0xFF00, 0xFF0000}))});
    {
        // A 128-entry palette before the pixels: the whole 1024-byte palette must fit.
        BmpLayout layout = Shape(8, 4, 2, 128);
        cases.push_back({"8-bit short palette", build(layout)});
    }
    {
        BmpLayout layout = Shape(16, 4, 2);
        layout.compression = 3; // masks announced but the pixels start right after the header
        cases.push_back({"bit fields without room for masks", build(layout)});
    }
    {
        auto file = build(Shape(24, 4, 2));
        Put32(file, 10, 40);
        cases.push_back({"pixel offset inside the header", file});
    }
    {
        auto file = build(Shape(24, 4, 3));
        file.resize(file.size() - 1);
        cases.push_back({"truncated pixels", file});
    }
    {
        auto file = build(Shape(24, 4, 3));
        file.resize(40);
        cases.push_back({"truncated header", file});
    }
    {
        auto file = build(Shape(24, 4, 3));
        file[0] = 'X';
        cases.push_back({"no signature", file});
    }
    {
        auto file = build(Shape(24, 4, 3));
        Put32(file, 18, 70000);
        Put32(file, 22, 70000);
        cases.push_back({"70000 x 70000 over the block cap", file});
    }
    {
        auto file = build(Shape(32, 4, 3));
        Put32(file, 18, 0x7FFFFFFF);
        cases.push_back({"row size past 32 bits", file});
    }
    for (const Case& c : cases) {
        Bitmap<Qel::Allocator> bitmap;
        EXPECT_FALSE(Read(c.file, bitmap)) << c.name;
    }
}

TEST(BmpMemory, AllocationFailureFailsCleanly)
{
    const BmpLayout layout = Shape(8, 6, 4, 256);
    const auto file = BuildBmp(layout, BmpLogicalRows(layout));
    for (int successes = 0; successes < 2; ++successes) {
        Qel::ScopedAllocationFailure failure(successes);
        Bitmap<Qel::Allocator> bitmap;
        EXPECT_FALSE(Read(file, bitmap));
    }
}

} // namespace
