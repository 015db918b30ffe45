// sanitize: address
// Targa files built byte by byte: every accepted type and depth, both row orders, image IDs,
// run-length packets that cross rows, cut-off files and refused headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/BuiltinMemoryStream.h"
#include "imaging/Bitmap.h"
#include "imaging/TargaReader.h"
#include "support/ImageFileBuilders.h"

using namespace Qel::Imaging;
using namespace TestImageFiles;

namespace {

bool Read(const std::vector<uint8_t>& file, Bitmap<Qel::Allocator>& bitmap, TargaOrigin* origin = nullptr)
{
    Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
    const bool ok = TargaReader(stream, bitmap, origin);
    EXPECT_EQ(bitmap.lockCount, 0u);
    return ok;
}

std::vector<uint8_t> Rows(const BitmapInfo& info)
{
    const size_t rowBytes = size_t(info.width) * (GetBitsPerPixel(info.format) / 8);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < info.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

struct AcceptedCase {
    const char* name;
    TgaLayout layout;
    uint32_t format;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class TargaAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(TargaAccepted, GivesThePixelsTopDown)
{
    const AcceptedCase& c = GetParam();
    const auto pixels = TgaPixels(c.layout);
    const auto file = BuildTga(c.layout, pixels);
    Bitmap<Qel::Allocator> bitmap;
    TargaOrigin origin;
    ASSERT_TRUE(Read(file, bitmap, &origin));
    EXPECT_EQ(bitmap.info.format, c.format);
    EXPECT_EQ(bitmap.info.width, c.layout.width);
    EXPECT_EQ(bitmap.info.height, c.layout.height);
    EXPECT_EQ(Rows(bitmap.info), pixels);
    EXPECT_EQ(origin.x, c.layout.originX);
    EXPECT_EQ(origin.y, c.layout.originY);
}

TgaLayout WithId(TgaLayout layout, uint8_t idLength)
{
    layout.idLength = idLength;
    layout.originX = 0x1234;
    layout.originY = 0xFEDC;
    return layout;
}

std::vector<AcceptedCase> AcceptedCases()
{
    std::vector<AcceptedCase> cases;
    struct TypeDepth {
        uint8_t type, depth;
        uint32_t format;
        const char* name;
    };
    const TypeDepth kinds[] = {{2, 16, kFormatX1R5G5B5, "raw16"}, {2, 24, kFormatR8G8B8, "raw24"},
                               {2, 32, kFormatA8R8G8B8, "raw32"}, {3, 8, kFormatL8, "grey8"},
                               {10, 16, kFormatX1R5G5B5, "rle16"}, {10, 24, kFormatR8G8B8, "rle24"},
                               {10, 32, kFormatA8R8G8B8, "rle32"}, {11, 8, kFormatL8, "rlegrey8"}};
    static std::vector<std::string> names;
    names.reserve(64);
    for (const TypeDepth& kind : kinds) {
        for (uint8_t descriptor : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x28)}) {
            names.push_back(std::string(kind.name) + (descriptor & 0x20 ? "_top_down" : "_bottom_up") +
                            (descriptor & 0x0F ? "_alpha_bits" : ""));
            cases.push_back({names.back().c_str(), TgaShape(kind.type, kind.depth, 7, 5, descriptor), kind.format});
        }
    }
    cases.push_back({"raw24_image_id", WithId(TgaShape(2, 24, 4, 3, 0x20), 3), kFormatR8G8B8});
    cases.push_back({"rle32_image_id_bottom_up", WithId(TgaShape(10, 32, 9, 4, 0x00), 255), kFormatA8R8G8B8});
    cases.push_back({"rle24_wide_buffer_refills", TgaShape(10, 24, 700, 6, 0x20), kFormatR8G8B8});
    cases.push_back({"rlegrey_one_pixel", TgaShape(11, 8, 1, 1, 0x00), kFormatL8});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Headers, TargaAccepted, ::testing::ValuesIn(AcceptedCases()),
                         [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

TEST(TargaRunLength, RunCrossesIntoTheNextRow)
{
    // 4 x 2 grey, top-down: a raw packet of 2, a run of 5 starting 2 pixels before the row end,
    // then a raw packet of 1.
    TgaLayout layout = TgaShape(11, 8, 4, 2, 0x20);
    auto file = TgaHeader(layout);
    const uint8_t body[] = {0x01, 10, 11, 0x84, 77, 0x00, 99};
    file.insert(file.end(), body, body + sizeof body);
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(Read(file, bitmap));
    EXPECT_EQ(Rows(bitmap.info), (std::vector<uint8_t>{10, 11, 77, 77, 77, 77, 77, 99}));
}

TEST(TargaRunLength, PacketsPastTheEndAreDropped)
{
    TgaLayout layout = TgaShape(11, 8, 2, 1, 0x20);
    auto file = TgaHeader(layout);
    const uint8_t body[] = {0x85, 5, 0x03, 1, 2, 3, 4, 0x81, 9};
    file.insert(file.end(), body, body + sizeof body);
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(Read(file, bitmap));
    EXPECT_EQ(Rows(bitmap.info), (std::vector<uint8_t>{5, 5}));
}

TEST(TargaRunLength, CutOffFileReadsAndZeroesWhatItNeverReaches)
{
    const TgaLayout layout = TgaShape(10, 24, 6, 4, 0x20);
    const auto pixels = TgaPixels(layout);
    const auto full = BuildTga(layout, pixels);
    for (size_t cut : {size_t(18), size_t(19), size_t(25), full.size() / 2, full.size() - 1}) {
        const std::vector<uint8_t> file(full.begin(), full.begin() + long(cut));
        // The bitmap already has this shape and stale contents, so Create keeps its block.
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(bitmap.Create(kFormatR8G8B8, Size{6, 4}));
        std::memset(bitmap.info.pixels, 0xAB, size_t(bitmap.info.pitch) * 4);
        ASSERT_TRUE(Read(file, bitmap)) << cut;
        const auto rows = Rows(bitmap.info);
        // Whatever was decoded matches the picture; everything after it is zero.
        size_t decoded = 0;
        while (decoded < rows.size() && rows[decoded] == pixels[decoded])
            ++decoded;
        for (size_t i = decoded; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], 0) << "cut " << cut << " byte " << i;
        EXPECT_LT(decoded, rows.size()) << cut;
    }
}

TEST(TargaRefused, BadHeadersAndData)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    auto build = [](TgaLayout layout) { return BuildTga(layout, TgaPixels(layout)); };
    {
        TgaLayout layout = TgaShape(2, 24, 4, 3, 0x20);
        layout.mapType = 1;
        cases.push_back({"colour-mapped", build(layout)});
    }
    cases.push_back({"colour-mapped type 1", build(TgaShape(1, 8, 4, 3, 0x20))});
    cases.push_back({"right-to-left (0x10)", build(TgaShape(2, 24, 4, 3, 0x10))});
    cases.push_back({"descriptor 0x30", build(TgaShape(2, 24, 4, 3, 0x30))});
    cases.push_back({"grey at 16 bits", build(TgaShape(3, 16, 4, 3, 0x20))});
    cases.push_back({"true colour at 8 bits", build(TgaShape(2, 8, 4, 3, 0x20))});
    cases.push_back({"true colour at 15 bits", TgaHeader(TgaShape(2, 15, 4, 3, 0x20))});
    cases.push_back({"width 0", TgaHeader(TgaShape(2, 24, 0, 3, 0x20))});
    cases.push_back({"height 0", TgaHeader(TgaShape(10, 24, 3, 0, 0x20))});
    {
        auto file = build(TgaShape(2, 24, 4, 3, 0x20));
        file.pop_back();
        cases.push_back({"raw pixels cut off", file});
    }
    {
        auto file = build(WithId(TgaShape(2, 24, 4, 3, 0x20), 200));
        file.resize(18 + 100);
        cases.push_back({"image ID cut off", file});
    }
    {
        auto file = build(TgaShape(2, 24, 4, 3, 0x20));
        file.resize(17);
        cases.push_back({"header cut off", file});
    }
    for (const Case& c : cases) {
        Bitmap<Qel::Allocator> bitmap;
        EXPECT_FALSE(Read(c.file, bitmap)) << c.name;
    }
}

TEST(TargaDecode, ReadsBuiltInPictures)
{
    const TgaLayout layout = TgaShape(10, 32, 5, 5, 0x00);
    const auto pixels = TgaPixels(layout);
    const auto file = BuildTga(layout, pixels);
    Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(TargaDecode(stream, bitmap));
    EXPECT_EQ(Rows(bitmap.info), pixels);
}

} // namespace
