// sanitize: address
// sanitize: thread
#include "imaging/PngDecoder.h"

#include "base/BuiltinMemoryStream.h"
#include "base/FileStream.h"
#include "base/Memory.h"
#include "support/LibpngImages.h"
#include "support/LongWorkTesting.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Qel::Imaging;
using TestSupport::LibpngOptions;

namespace {

using MemoryPngDecoder = PngBitmapDecoder<Qel::BuiltinMemoryStream, Qel::Allocator>;

struct Decoded {
    bool ok = false;
    uint64_t colorKey = 0;
};

Decoded DecodeBytes(const std::vector<uint8_t>& file, Bitmap<Qel::Allocator>& bitmap,
                    Png::Inflater::Decoding decoding = Png::Inflater::Decoding::Tables)
{
    Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
    MemoryPngDecoder decoder;
    decoder.SetStream(&stream);
    decoder.SetInflateDecoding(decoding);
    Decoded result;
    result.ok = decoder.Decode(bitmap);
    result.colorKey = decoder.GetColorKey();
    EXPECT_EQ(bitmap.lockCount, 0u);
    return result;
}

// Rows of random samples in file order; palette indices stay below paletteSize.
std::vector<uint8_t> RandomRows(uint32_t width, uint32_t height, int colorType, int depth, uint32_t seed)
{
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height);
    TestSupport::Random random(seed);
    // Mostly smooth with some noise, so that every filter has something to do.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = random.Below(3) == 0 ? uint8_t(random.Next()) : uint8_t(i * 7 / 5);
    if (colorType == 3 && depth == 8) {
        for (auto& b : rows)
            b %= 200; // a 200-entry palette
    }
    return rows;
}

std::vector<png_color> TestPalette(size_t count)
{
    std::vector<png_color> palette(count);
    for (size_t i = 0; i < count; ++i)
        palette[i] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 11)};
    return palette;
}

// Checks every row of bitmap against what libpng gives for file.
void ExpectSameAsLibpng(const std::vector<uint8_t>& file, const Bitmap<Qel::Allocator>& bitmap, const std::string& what)
{
    const auto reference = TestSupport::DecodeWithLibpng(file);
    ASSERT_TRUE(reference.ok) << what;
    ASSERT_EQ(bitmap.info.width, reference.width) << what;
    ASSERT_EQ(bitmap.info.height, reference.height) << what;
    ASSERT_GE(bitmap.info.pitch, reference.rowBytes) << what;
    for (uint32_t y = 0; y < reference.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        std::vector<uint8_t> ours(row, row + reference.rowBytes);
        std::vector<uint8_t> theirs(reference.pixels.begin() + y * reference.rowBytes,
                                    reference.pixels.begin() + (y + 1) * reference.rowBytes);
        // Only the pixel bits count: libpng clears the unused bits of a packed row's last byte,
        // the decoder keeps them as the file has them.
        const uint32_t usedBits = uint32_t((uint64_t(reference.width) * GetBitsPerPixel(bitmap.info.format)) % 8);
        if (usedBits != 0) {
            const uint8_t mask = uint8_t(0xFF00 >> usedBits);
            ours.back() &= mask;
            theirs.back() &= mask;
        }
        ASSERT_EQ(ours, theirs) << what << " row " << y;
    }
}

uint32_t ExpectedFormat(int colorType, int depth)
{
    switch (colorType) {
    case 0:
        return depth == 1 ? kFormatL1 : depth == 2 ? kFormatL2 : depth == 4 ? kFormatL4 : depth == 8 ? kFormatL8 : kFormatL16;
    case 2:
        return depth == 8 ? kFormatR8G8B8 : kFormatR16G16B16;
    case 3:
        return depth == 1 ? kFormatP1 : depth == 2 ? kFormatP2 : depth == 4 ? kFormatP4 : kFormatP8;
    case 4:
        return depth == 8 ? kFormatA8L8 : kFormatA16L16;
    default:
        return depth == 8 ? kFormatA8R8G8B8 : kFormatA16B16G16R16;
    }
}

// ---- hand-made files ----

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void AddChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data, bool rightCrc = true)
{
    PutBigEndian32(file, uint32_t(data.size()));
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, file.data() + start, uInt(file.size() - start)));
    PutBigEndian32(file, rightCrc ? crc : ~crc);
}

std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0)
{
    std::vector<uint8_t> data;
    PutBigEndian32(data, width);
    PutBigEndian32(data, height);
    for (uint8_t b : {depth, colorType, uint8_t(0), uint8_t(0), interlace})
        data.push_back(b);
    return data;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, int level = 6)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), level);
    out.resize(size);
    return out;
}

std::vector<uint8_t> Signature()
{
    return {137, 80, 78, 71, 13, 10, 26, 10};
}

// A file with the given IHDR and one IDAT over raw (filter bytes included).
std::vector<uint8_t> SimpleFile(const std::vector<uint8_t>& ihdr, const std::vector<uint8_t>& raw, bool iend = true)
{
    auto file = Signature();
    AddChunk(file, "IHDR", ihdr);
    AddChunk(file, "IDAT", Zlib(raw));
    if (iend)
        AddChunk(file, "IEND", {});
    return file;
}

} // namespace

// ---- every colour type and depth against libpng ----

struct FormatCase {
    int colorType;
    int depth;
};

class PngDecoderFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(PngDecoderFormats, MatchLibpng)
{
    const auto [colorType, depth] = GetParam();
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {33, 17}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    const bool interlaceRefused = depth < 8 || (colorType == 4 && depth == 16);
    uint32_t seed = 1;
    for (bool interlaced : {false, true}) {
        for (auto [width, height] : sizes) {
            for (int filter : filters) {
                for (int level : {0, 1, 9}) {
                    LibpngOptions o;
                    o.width = width;
                    o.height = height;
                    o.colorType = colorType;
                    o.bitDepth = depth;
                    o.interlaced = interlaced;
                    o.filters = filter;
                    o.level = level;
                    o.idatBytes = 23; // many small IDAT chunks
                    if (colorType == 3)
                        o.palette = TestPalette(depth == 8 ? 200 : size_t(1) << depth);
                    const auto file = TestSupport::EncodeWithLibpng(o, RandomRows(width, height, colorType, depth, seed++));
                    ASSERT_FALSE(file.empty());
                    const std::string what = "type " + std::to_string(colorType) + " depth " + std::to_string(depth) +
                                             (interlaced ? " interlaced " : " ") + std::to_string(width) + "x" +
                                             std::to_string(height) + " filter " + std::to_string(filter) +
                                             " level " + std::to_string(level);
                    Bitmap<Qel::Allocator> bitmap;
                    const auto result = DecodeBytes(file, bitmap);
                    if (interlaced && interlaceRefused) {
                        EXPECT_FALSE(result.ok) << what;
                        continue;
                    }
                    ASSERT_TRUE(result.ok) << what;
                    EXPECT_EQ(bitmap.info.format, ExpectedFormat(colorType, depth)) << what;
                    EXPECT_EQ(result.colorKey, ~uint64_t(0)) << what;
                    ExpectSameAsLibpng(file, bitmap, what);
                    if (colorType == 3) {
                        ASSERT_EQ(bitmap.info.paletteFormat, kFormatR8G8B8) << what;
                        const auto* entry = static_cast<const uint8_t*>(bitmap.info.palette);
                        EXPECT_EQ(entry[0], o.palette[0].blue);
                        EXPECT_EQ(entry[1], o.palette[0].green);
                        EXPECT_EQ(entry[2], o.palette[0].red);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, PngDecoderFormats,
    testing::Values(FormatCase{0, 1}, FormatCase{0, 2}, FormatCase{0, 4}, FormatCase{0, 8}, FormatCase{0, 16},
                    FormatCase{2, 8}, FormatCase{2, 16}, FormatCase{3, 1}, FormatCase{3, 2}, FormatCase{3, 4},
                    FormatCase{3, 8}, FormatCase{4, 8}, FormatCase{4, 16}, FormatCase{6, 8}, FormatCase{6, 16}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        return "Type" + std::to_string(info.param.colorType) + "Depth" + std::to_string(info.param.depth);
    });

TEST(PngDecoder, PhotoDecodesTheSameWithTablesAndTreeWalk)
{
    LibpngOptions o;
    o.width = 61;
    o.height = 47;
    o.colorType = PNG_COLOR_TYPE_RGBA;
    const auto file = TestSupport::EncodeWithLibpng(o, TestSupport::PhotoLikeImage(61, 47, 4, 3));
    for (auto decoding : {Png::Inflater::Decoding::Tables, Png::Inflater::Decoding::TreeWalk}) {
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(DecodeBytes(file, bitmap, decoding).ok);
        ExpectSameAsLibpng(file, bitmap, "photo");
    }
}

// A photograph's rows take seconds: work that decodes one (a rebuild pass) lets waiting work run
// between rows, every mebibyte of them (and every mebibyte of the picture cleared before them),
// and a decode whose work is given up stops there and fails. Interlaced pictures count the rows
// of their passes.
TEST(PngDecoder, LongWorkLooksForWaitingWorkBetweenRowsAndStopsWhenGivenUp)
{
    constexpr uint32_t kMiB = uint32_t(1) << 20;
    for (const bool interlaced : {false, true}) {
        LibpngOptions o;
        o.width = 1024;
        o.height = 1100; // 4 KiB a row: 4.3 MiB of rows
        o.colorType = PNG_COLOR_TYPE_RGBA;
        o.interlaced = interlaced;
        const auto file = TestSupport::EncodeWithLibpng(o, TestSupport::PhotoLikeImage(o.width, o.height, 4, 5));
        const uint32_t rowBytes = o.width * 4 * o.height;
        const std::string what = interlaced ? "interlaced" : "plain";

        TestSupport::LongWork whole;
        Bitmap<Qel::Allocator> bitmap;
        whole.Run([&] { EXPECT_TRUE(DecodeBytes(file, bitmap).ok) << what; });
        // Each look of the rows follows at least a mebibyte of them, and comes within a span of
        // the inflater's output (at most 32 KiB) and a row after it; the clearing looks once a
        // mebibyte, and once more for its last rows.
        EXPECT_LE(whole.looks, int(2 * rowBytes / kMiB + 1)) << what;
        EXPECT_GE(whole.looks, int(2 * rowBytes / (kMiB + 64 * 1024))) << what;
        ExpectSameAsLibpng(file, bitmap, what);

        TestSupport::LongWork stopped;
        stopped.giveUpAtLook = 2;
        Bitmap<Qel::Allocator> cut;
        stopped.Run([&] { EXPECT_FALSE(DecodeBytes(file, cut).ok) << what; });
        EXPECT_EQ(stopped.looks, 2) << what << ": rows went on after the work was given up";
    }
}

TEST(PngDecoder, MemoryOrderOfRgbaAnd16BitRgb)
{
    {
        LibpngOptions o;
        o.colorType = PNG_COLOR_TYPE_RGBA;
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(DecodeBytes(TestSupport::EncodeWithLibpng(o, {0x11, 0x22, 0x33, 0x44}), bitmap).ok);
        EXPECT_EQ(bitmap.info.format, kFormatA8R8G8B8);
        const auto* p = static_cast<const uint8_t*>(bitmap.info.pixels);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
    }
    {
        LibpngOptions o;
        o.bitDepth = 16;
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(DecodeBytes(TestSupport::EncodeWithLibpng(o, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), bitmap).ok);
        EXPECT_EQ(bitmap.info.format, kFormatR16G16B16);
        const auto* p = static_cast<const uint8_t*>(bitmap.info.pixels);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05}));
    }
}

// ---- transparency ----

TEST(PngDecoder, PaletteTransparencyGivesAlphaEntries)
{
    LibpngOptions o;
    o.width = 5;
    o.colorType = PNG_COLOR_TYPE_PALETTE;
    o.palette = TestPalette(5);
    o.paletteAlpha = {10, 20, 30};
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(DecodeBytes(TestSupport::EncodeWithLibpng(o, {0, 1, 2, 3, 4}), bitmap).ok);
    ASSERT_EQ(bitmap.info.paletteFormat, kFormatA8R8G8B8);
    const auto* entries = static_cast<const uint8_t*>(bitmap.info.palette);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[4 * i], o.palette[i].blue) << i;
        EXPECT_EQ(entries[4 * i + 1], o.palette[i].green) << i;
        EXPECT_EQ(entries[4 * i + 2], o.palette[i].red) << i;
        EXPECT_EQ(entries[4 * i + 3], i < 3 ? o.paletteAlpha[i] : 255) << i;
    }
    // Entries past the PLTE data are opaque black.
    for (uint32_t i = 5; i < bitmap.info.paletteCount; ++i) {
        EXPECT_EQ(entries[4 * i] | entries[4 * i + 1] | entries[4 * i + 2], 0) << i;
        EXPECT_EQ(entries[4 * i + 3], 255) << i;
    }
}

TEST(PngDecoder, ColorKeys)
{
    struct Case {
        const char* name;
        int colorType;
        int depth;
        png_color_16 key;
        uint64_t expected;
    };
    const Case cases[] = {
        {"Grey8", PNG_COLOR_TYPE_GRAY, 8, {0, 0, 0, 0, 0x7B}, 0x7B},
        {"Grey16", PNG_COLOR_TYPE_GRAY, 16, {0, 0, 0, 0, 0x1234}, 0x1234},
        {"Grey2", PNG_COLOR_TYPE_GRAY, 2, {0, 0, 0, 0, 3}, 3},
        {"Rgb8", PNG_COLOR_TYPE_RGB, 8, {0, 0x12, 0x34, 0x56, 0}, 0x123456},
        {"Rgb16", PNG_COLOR_TYPE_RGB, 16, {0, 0x1122, 0x3344, 0x5566, 0}, 0x556633441122ull},
    };
    for (const Case& c : cases) {
        LibpngOptions o;
        o.width = 3;
        o.colorType = c.colorType;
        o.bitDepth = c.depth;
        o.colorKey = true;
        o.key = c.key;
        Bitmap<Qel::Allocator> bitmap;
        const auto result = DecodeBytes(TestSupport::EncodeWithLibpng(o, RandomRows(3, 1, c.colorType, c.depth, 5)), bitmap);
        ASSERT_TRUE(result.ok) << c.name;
        EXPECT_EQ(result.colorKey, c.expected) << c.name;
    }
}

// ---- hand-made files: refusals, leniencies and repairs ----

struct FileCase {
    const char* name;
    std::vector<uint8_t> file;
    bool ok;
};

std::vector<FileCase> FileCases()
{
    std::vector<FileCase> cases;
    const std::vector<uint8_t> grey2x2 = {0, 10, 20, 0, 30, 40};
    cases.push_back({"Plain", SimpleFile(Ihdr(2, 2, 8, 0), grey2x2), true});
    cases.push_back({"NoIend", SimpleFile(Ihdr(2, 2, 8, 0), grey2x2, false), true});
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(2, 2, 8, 0), false);
        auto zlib = Zlib(grey2x2);
        zlib[1] ^= 0x1F;      // header check bits
        zlib.back() ^= 0xFF;  // Adler-32
        AddChunk(file, "IDAT", zlib, false);
        AddChunk(file, "IEND", {}, false);
        cases.push_back({"WrongCrcCheckBitsAndAdler", file, true});
    }
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(2, 2, 8, 6));
        AddChunk(file, "tRNS", {0, 1, 0, 2, 0, 3});
        AddChunk(file, "IDAT", Zlib(std::vector<uint8_t>(18, 0)));
        cases.push_back({"TransparencyInRgba", file, false});
    }
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(2, 2, 8, 2));
        AddChunk(file, "tRNS", {0, 1, 0, 2});
        AddChunk(file, "IDAT", Zlib(std::vector<uint8_t>(14, 0)));
        cases.push_back({"ShortRgbTransparency", file, false});
    }
    cases.push_back({"SurplusData", SimpleFile(Ihdr(2, 2, 8, 0), {0, 1, 2, 0, 3, 4, 0}), false});
    cases.push_back({"ShortData", SimpleFile(Ihdr(2, 2, 8, 0), {0, 1, 2, 0}), true});
    // A 1x1 Adam7 image holds one row of one pixel in pass 1; one more byte is tolerated.
    cases.push_back({"InterlacedOneExtraByte", SimpleFile(Ihdr(1, 1, 8, 0, 1), {0, 9, 0}), true});
    cases.push_back({"InterlacedTwoExtraBytes", SimpleFile(Ihdr(1, 1, 8, 0, 1), {0, 9, 0, 0}), false});
    cases.push_back({"InterlacedFourBitPalette", SimpleFile(Ihdr(1, 1, 4, 3, 1), {0, 0}), false});
    cases.push_back({"InterlacedSixteenBitGreyAlpha", SimpleFile(Ihdr(1, 1, 16, 4, 1), {0, 0, 0, 0, 0}), false});
    cases.push_back({"InterlaceMethod2", SimpleFile(Ihdr(1, 1, 8, 0, 2), {0, 0}), false});
    cases.push_back({"UnknownColorType", SimpleFile(Ihdr(1, 1, 8, 5), {0, 0}), false});
    cases.push_back({"ThreeBitGrey", SimpleFile(Ihdr(1, 1, 3, 0), {0, 0}), false});
    cases.push_back({"ZeroWidth", SimpleFile(Ihdr(0, 1, 8, 0), {0}), false});
    cases.push_back({"AboveTheBlockCap", SimpleFile(Ihdr(100000, 100000, 8, 6), {0}), false});
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(1, 1, 8, 0));
        AddChunk(file, "IEND", {});
        cases.push_back({"NoImageData", file, false});
    }
    {
        auto file = SimpleFile(Ihdr(1, 1, 8, 0), {0, 0});
        file[1] = 'Q';
        cases.push_back({"WrongSignature", file, false});
    }
    {
        auto file = Signature();
        AddChunk(file, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0});
        cases.push_back({"ShortIhdr", file, false});
    }
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(1, 1, 8, 0));
        AddChunk(file, "gAMA", {0, 1});
        cases.push_back({"ShortGamma", file, false});
    }
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(1, 1, 8, 0));
        PutBigEndian32(file, 0x80000000u); // chunk length above 2^31 - 1
        file.insert(file.end(), {'t', 'E', 'X', 't', 0, 0, 0, 0});
        cases.push_back({"HugeChunkLength", file, false});
    }
    {
        // The zlib stream continues across an empty IDAT and one of another type.
        const auto zlib = Zlib(grey2x2);
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(2, 2, 8, 0));
        AddChunk(file, "IDAT", std::vector<uint8_t>(zlib.begin(), zlib.begin() + 3));
        AddChunk(file, "IDAT", {});
        AddChunk(file, "zzZz", std::vector<uint8_t>(zlib.begin() + 3, zlib.end()));
        AddChunk(file, "IEND", {});
        cases.push_back({"DataSpreadOverChunks", file, true});
    }
    {
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(2, 2, 8, 0));
        AddChunk(file, "IDAT", std::vector<uint8_t>{0x78, 0x01, 0xFF}); // block type 3
        AddChunk(file, "IEND", {});
        cases.push_back({"DamagedData", file, false});
    }
    {
        // Image data that reaches IEND before its final block.
        const auto zlib = Zlib(TestSupport::RandomBytes(300, 1));
        auto file = Signature();
        AddChunk(file, "IHDR", Ihdr(10, 10, 8, 2));
        AddChunk(file, "IDAT", std::vector<uint8_t>(zlib.begin(), zlib.begin() + 100));
        AddChunk(file, "IEND", {});
        cases.push_back({"DataCutByIend", file, false});
    }
    return cases;
}

TEST(PngDecoder, HandMadeFiles)
{
    for (const FileCase& c : FileCases()) {
        Bitmap<Qel::Allocator> bitmap;
        EXPECT_EQ(DecodeBytes(c.file, bitmap).ok, c.ok) << c.name;
    }
}

TEST(PngDecoder, ShortDataLeavesTheRestZero)
{
    // The bitmap held other pixels before: rows the data never reaches must still be 0.
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(bitmap.Create(kFormatL8, Size{2, 3}));
    std::memset(bitmap.info.pixels, 0xEE, 6);
    ASSERT_TRUE(DecodeBytes(SimpleFile(Ihdr(2, 3, 8, 0), {0, 1, 2, 0, 3}), bitmap).ok);
    const auto* p = static_cast<const uint8_t*>(bitmap.info.pixels);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{1, 2, 0, 0, 0, 0}));
}

TEST(PngDecoder, InterlacedShortDataKeepsTheCompletePixels)
{
    // 16x1 Adam7: pass 1 holds pixels 0 and 8, pass 2 pixels 4 and 12. The data stops after
    // pixel 4, inside the row of pass 2.
    const std::vector<uint8_t> raw = {0, 5, 6, 0, 7};
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(DecodeBytes(SimpleFile(Ihdr(16, 1, 8, 0, 1), raw), bitmap).ok);
    const auto* p = static_cast<const uint8_t*>(bitmap.info.pixels);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[8], 6);
    EXPECT_EQ(p[4], 7);
    EXPECT_EQ(p[12], 0);
    EXPECT_EQ(p[2], 0);
}

TEST(PngDecoder, FilterTypesAboveFourAreTakenUnfiltered)
{
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(DecodeBytes(SimpleFile(Ihdr(2, 2, 8, 0), {0, 5, 6, 7, 9, 8}), bitmap).ok);
    const auto* p = static_cast<const uint8_t*>(bitmap.info.pixels);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{5, 6, 9, 8}));
}

TEST(PngDecoder, SecondImageDataRunIsSkipped)
{
    auto file = Signature();
    AddChunk(file, "IHDR", Ihdr(2, 1, 8, 0));
    AddChunk(file, "IDAT", Zlib({0, 1, 2}));
    AddChunk(file, "tEXt", {'a', 0, 'b'});
    AddChunk(file, "IDAT", Zlib({0, 7, 7}));
    AddChunk(file, "IEND", {});
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(DecodeBytes(file, bitmap).ok);
    const auto* p = static_cast<const uint8_t*>(bitmap.info.pixels);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
}

TEST(PngDecoder, LongPaletteIsCutTo256Entries)
{
    std::vector<uint8_t> plte(3 * 300);
    for (size_t i = 0; i < plte.size(); ++i)
        plte[i] = uint8_t(i);
    auto file = Signature();
    AddChunk(file, "IHDR", Ihdr(1, 1, 8, 3));
    AddChunk(file, "PLTE", plte);
    AddChunk(file, "tRNS", std::vector<uint8_t>(5000, 7));
    AddChunk(file, "IDAT", Zlib({0, 255}));
    AddChunk(file, "IEND", {});
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(DecodeBytes(file, bitmap).ok);
    ASSERT_EQ(bitmap.info.paletteFormat, kFormatA8R8G8B8);
    const auto* last = static_cast<const uint8_t*>(bitmap.info.palette) + 4 * 255;
    EXPECT_EQ(last[0], uint8_t(3 * 255 + 2));
    EXPECT_EQ(last[2], uint8_t(3 * 255));
    EXPECT_EQ(last[3], 7);
}

TEST(PngDecoder, EveryCutOfAFileFailsOrDecodesCleanly)
{
    LibpngOptions o;
    o.width = 20;
    o.height = 9;
    o.colorType = PNG_COLOR_TYPE_RGB;
    o.interlaced = true;
    o.idatBytes = 50;
    const auto file = TestSupport::EncodeWithLibpng(o, TestSupport::PhotoLikeImage(20, 9, 3));
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        const std::vector<uint8_t> part(file.begin(), file.begin() + cut);
        Bitmap<Qel::Allocator> bitmap;
        const bool ok = DecodeBytes(part, bitmap).ok;
        if (cut == file.size()) {
            EXPECT_TRUE(ok);
        }
    }
}

// ---- streams ----

TEST(PngDecoder, BuiltinPictureSkipPastTheEndFails)
{
    // A tEXt chunk whose CRC is missing at the end of the data: the built-in stream cannot skip it.
    auto file = SimpleFile(Ihdr(2, 2, 8, 0), {0, 1, 2, 0, 3, 4}, false);
    AddChunk(file, "tEXt", {'k', 0, 'v'});
    Bitmap<Qel::Allocator> whole;
    EXPECT_TRUE(DecodeBytes(file, whole).ok);
    file.resize(file.size() - 4);
    Bitmap<Qel::Allocator> cut;
    EXPECT_FALSE(DecodeBytes(file, cut).ok);
}

TEST(PngDecoder, FileStream)
{
    LibpngOptions o;
    o.width = 33;
    o.height = 17;
    o.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    const auto bytes = TestSupport::EncodeWithLibpng(o, TestSupport::PhotoLikeImage(33, 17, 2));
    char path[] = "/tmp/ostrel-png-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    Qel::FileStream stream;
    ASSERT_TRUE(stream.Open(path, Qel::FileStream::kRead));
    PngBitmapDecoder<Qel::FileStream, Qel::Allocator> decoder;
    decoder.SetStream(&stream);
    Bitmap<Qel::Allocator> bitmap;
    EXPECT_TRUE(decoder.Decode(bitmap));
    stream.Close();
    std::remove(path);
    ExpectSameAsLibpng(bytes, bitmap, "file");
}

TEST(PngDecoder, FailedAllocationsFailCleanly)
{
    LibpngOptions o;
    o.width = 9;
    o.height = 9;
    o.colorType = PNG_COLOR_TYPE_PALETTE;
    o.palette = TestPalette(200);
    const auto file = TestSupport::EncodeWithLibpng(o, RandomRows(9, 9, 3, 8, 2));
    for (int allowed = 0; allowed < 10; ++allowed) {
        Bitmap<Qel::Allocator> bitmap;
        bool ok;
        {
            Qel::ScopedAllocationFailure failure(allowed);
            ok = DecodeBytes(file, bitmap).ok;
        }
        if (ok) {
            ExpectSameAsLibpng(file, bitmap, "allocation " + std::to_string(allowed));
        }
    }
}

TEST(PngDecoder, DecodersOnSeveralThreadsShareNothing)
{
    LibpngOptions o;
    o.width = 64;
    o.height = 40;
    o.colorType = PNG_COLOR_TYPE_RGB;
    const auto file = TestSupport::EncodeWithLibpng(o, TestSupport::PhotoLikeImage(64, 40, 3, 8));
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::async(std::launch::async, [&file] {
            bool same = true;
            for (int round = 0; round < 5 && same; ++round) {
                Bitmap<Qel::Allocator> bitmap;
                Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
                MemoryPngDecoder decoder;
                decoder.SetStream(&stream);
                same = decoder.Decode(bitmap) && TestSupport::DecodeWithLibpng(file).pixels ==
                           std::vector<uint8_t>(static_cast<uint8_t*>(bitmap.info.pixels),
                                                static_cast<uint8_t*>(bitmap.info.pixels) + 64 * 40 * 3);
            }
            return same;
        }));
    }
    for (auto& run : runs) {
        ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(run.get());
    }
}
