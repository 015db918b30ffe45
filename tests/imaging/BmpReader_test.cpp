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
    BmpSpec spec;
    uint32_t format;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class BmpAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(BmpAccepted, GivesTheRowsTopDown)
{
    const AcceptedCase& c = GetParam();
    const auto rows = BmpLogicalRows(c.spec);
    const auto file = BuildBmp(c.spec, rows);
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(Read(file, bitmap));
    EXPECT_EQ(bitmap.info.format, c.format);
    EXPECT_EQ(bitmap.info.width, uint32_t(c.spec.width));
    EXPECT_EQ(bitmap.info.height, BmpRowCount(c.spec));
    ASSERT_EQ(bitmap.info.pitch, BmpRowBytes(c.spec));
    EXPECT_EQ(0, std::memcmp(bitmap.info.pixels, rows.data(), rows.size()));
    if (c.spec.paletteEntries) {
        EXPECT_EQ(bitmap.info.paletteFormat, kFormatX8R8G8B8);
        EXPECT_EQ(bitmap.info.paletteCount, c.spec.paletteEntries);
        const auto palette = BmpPalette(c.spec.paletteEntries);
        EXPECT_EQ(0, std::memcmp(bitmap.info.palette, palette.data(), palette.size()));
    } else {
        EXPECT_EQ(bitmap.info.palette, nullptr);
    }
}

BmpSpec Spec(uint16_t bits, int32_t width, int32_t height, uint32_t palette = 0)
{
    BmpSpec spec;
    spec.bits = bits;
    spec.width = width;
    spec.height = height;
    spec.paletteEntries = palette;
    return spec;
}

BmpSpec WithMasks(BmpSpec spec, std::vector<uint32_t> masks)
{
    spec.compression = 3;
    spec.masks = std::move(masks);
    return spec;
}

BmpSpec WithGap(BmpSpec spec, uint32_t gap)
{
    spec.gap = gap;
    return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BmpAccepted,
    ::testing::Values(AcceptedCase{"b1_bottom_up", Spec(1, 10, 3, 2), kFormatP1},
                      AcceptedCase{"b1_top_down_width_33", Spec(1, 33, -2, 2), kFormatP1},
                      AcceptedCase{"b4_bottom_up", Spec(4, 5, 4, 16), kFormatP4},
                      AcceptedCase{"b4_top_down", Spec(4, 7, -2, 16), kFormatP4},
                      AcceptedCase{"b8_bottom_up_gap", WithGap(Spec(8, 3, 2, 256), 9), kFormatP8},
                      AcceptedCase{"b8_top_down", Spec(8, 6, -3, 256), kFormatP8},
                      AcceptedCase{"b16_plain", Spec(16, 3, 3), kFormatX1R5G5B5},
                      AcceptedCase{"b16_masks_555", WithMasks(Spec(16, 5, 2), {0x7C00, 0x3E0, 0x1F}), kFormatX1R5G5B5},
                      AcceptedCase{"b16_masks_565_top_down", WithMasks(Spec(16, 5, -2), {0xF800, 0x7E0, 0x1F}),
                                   kFormatR5G6B5},
                      AcceptedCase{"b24_padded_rows", Spec(24, 5, 3), kFormatR8G8B8},
                      AcceptedCase{"b24_top_down", Spec(24, 4, -2), kFormatR8G8B8},
                      AcceptedCase{"b24_one_row", Spec(24, 1, 1), kFormatR8G8B8},
                      AcceptedCase{"b32_plain", Spec(32, 3, 2), kFormatX8R8G8B8},
                      AcceptedCase{"b32_standard_masks", WithMasks(Spec(32, 3, -2), {0xFF0000, 0xFF00, 0xFF}),
                                   kFormatX8R8G8B8}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

TEST(BmpRefused, BadHeadersAndData)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    auto build = [](BmpSpec spec) { return BuildBmp(spec, BmpLogicalRows(spec)); };
    {
        BmpSpec spec = Spec(24, 4, 2);
        spec.infoSize = 124;
        cases.push_back({"V5 info header", build(spec)});
    }
    cases.push_back({"width 0", build(Spec(24, 0, 2))});
    {
        auto file = build(Spec(24, 4, 2));
        Put32(file, 18, uint32_t(-3));
        cases.push_back({"negative width", file});
    }
    cases.push_back({"height 0", build(Spec(24, 4, 0))});
    {
        auto file = build(Spec(24, 4, 2));
        Put32(file, 22, 0x80000000u);
        cases.push_back({"height -2^31", file});
    }
    cases.push_back({"2 bits per pixel", build(Spec(2, 4, 2))});
    cases.push_back({"48 bits per pixel", build(Spec(48, 4, 2))});
    {
        BmpSpec spec = Spec(8, 4, 2, 256);
        spec.compression = 1;
        cases.push_back({"8-bit run-length", build(spec)});
    }
    {
        BmpSpec spec = Spec(4, 4, 2, 16);
        spec.compression = 2;
        cases.push_back({"4-bit run-length", build(spec)});
    }
    {
        BmpSpec spec = Spec(24, 4, 2);
        spec.compression = 4;
        cases.push_back({"embedded JPEG", build(spec)});
    }
    {
        BmpSpec spec = Spec(16, 4, 2);
        spec.compression = 2;
        cases.push_back({"16-bit compression 2", build(spec)});
    }
    cases.push_back({"32-bit unusual masks", build(WithMasks(Spec(32, 4, 2), {0xFF, 0xFF00, 0xFF0000}))});
    {
        // A 128-entry palette before the pixels: the whole 1024-byte palette must fit.
        BmpSpec spec = Spec(8, 4, 2, 128);
        cases.push_back({"8-bit short palette", build(spec)});
    }
    {
        BmpSpec spec = Spec(16, 4, 2);
        spec.compression = 3; // masks announced but the pixels start right after the header
        cases.push_back({"bit fields without room for masks", build(spec)});
    }
    {
        auto file = build(Spec(24, 4, 2));
        Put32(file, 10, 40);
        cases.push_back({"pixel offset inside the header", file});
    }
    {
        auto file = build(Spec(24, 4, 3));
        file.resize(file.size() - 1);
        cases.push_back({"truncated pixels", file});
    }
    {
        auto file = build(Spec(24, 4, 3));
        file.resize(40);
        cases.push_back({"truncated header", file});
    }
    {
        auto file = build(Spec(24, 4, 3));
        file[0] = 'X';
        cases.push_back({"no signature", file});
    }
    {
        auto file = build(Spec(24, 4, 3));
        Put32(file, 18, 70000);
        Put32(file, 22, 70000);
        cases.push_back({"70000 x 70000 over the block cap", file});
    }
    {
        auto file = build(Spec(32, 4, 3));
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
    const BmpSpec spec = Spec(8, 6, 4, 256);
    const auto file = BuildBmp(spec, BmpLogicalRows(spec));
    for (int successes = 0; successes < 2; ++successes) {
        Qel::ScopedAllocationFailure failure(successes);
        Bitmap<Qel::Allocator> bitmap;
        EXPECT_FALSE(Read(file, bitmap));
    }
}

} // namespace
