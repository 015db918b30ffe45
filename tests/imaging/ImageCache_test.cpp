// sanitize: thread
// sanitize: address
// The image cache over generated files: sharing by exact name, first-in-first-out eviction,
// crops and masks, every pixel format coming out with its true pixels, and two threads asking
// for one new file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/BuiltinMemoryStream.h"
#include "base/String.h"
#include "imaging/ImageCache.h"
#include "imaging/JpegDecoder.h"
#include "support/ImageFileBuilders.h"
#include "support/JpegReference.h"
#include "support/LongWorkTesting.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/ThreadTesting.h"

using namespace Qel::Imaging;
using namespace TestImageFiles;
using Ostrel::Projects::ImageCache;
using Ostrel::Projects::Detail::RegionMask;
using Ostrel::Projects::Detail::VertexRegion;

namespace {

Qel::String<char16_t> Name(const std::string& path)
{
    return Qel::String<char16_t>(Qel::ConstString<char>(path.c_str()));
}

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ImageCache::Clear(); }
    void TearDown() override { ImageCache::Clear(); }

    // Writes a file into the test folder and returns its name as the cache takes it.
    Qel::String<char16_t> Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_folder.File(name);
        EXPECT_TRUE(TestSupport::WriteBytes(path, AsString(bytes)));
        return Name(path);
    }

    TestSupport::TempFolder m_folder;
};

// An RGBA PNG whose pixels inside box are opaque and colourful and whose pixels outside are
// transparent (with colour left in them, which must not count).
std::vector<uint8_t> RgbaPngWithBox(uint32_t width, uint32_t height, VertexRegion box, bool anyOpaque = true)
{
    std::vector<uint8_t> rows(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[(size_t(y) * width + x) * 4];
            const bool inside = anyOpaque && int32_t(x) >= box.x && int32_t(x) < box.x + box.w &&
                                int32_t(y) >= box.y && int32_t(y) < box.y + box.h;
            p[0] = uint8_t(x * 9 + 1);
            p[1] = uint8_t(y * 7 + 2);
            p[2] = uint8_t(x + y);
            p[3] = inside ? 255 : 0;
        }
    }
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    return WritePng(layout, rows);
}

std::vector<uint8_t> SmallBmp(int seed)
{
    BmpLayout layout;
    layout.bits = 24;
    layout.width = 3;
    layout.height = 2;
    auto rows = BmpLogicalRows(layout);
    rows[0] = uint8_t(seed);
    return BuildBmp(layout, rows);
}

bool AllSet(const RegionMask& mask)
{
    for (int32_t r = 0; r < mask.region.h; ++r)
        for (int32_t c = 0; c < mask.region.w; ++c)
            if (!mask.Get(r, c))
                return false;
    return true;
}

TEST_F(ImageCacheTest, SharesByExactName)
{
    const auto bytes = SmallBmp(1);
    const auto lower = Put("pic.bmp", bytes);
    const auto upper = Put("PIC.bmp", bytes);

    auto first = ImageCache::GetDrawImage(lower);
    ASSERT_TRUE(first);
    EXPECT_EQ(ImageCache::GetDrawImage(lower), first);
    EXPECT_TRUE(first->fileName.Equals(lower.AsConstString()));

    auto other = ImageCache::GetDrawImage(upper);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first) << "a name differing only in case is another record";

    auto mask = ImageCache::GetMaskImage(lower);
    ASSERT_TRUE(mask);
    EXPECT_NE(mask, first) << "draw and mask caches are separate";
    EXPECT_EQ(ImageCache::GetMaskImage(lower), mask);
}

TEST_F(ImageCacheTest, SixtyFifthImageEvictsTheFirst)
{
    std::vector<Qel::String<char16_t>> names;
    for (int i = 0; i < 65; ++i)
        names.push_back(Put("image" + std::to_string(i) + ".bmp", SmallBmp(i)));
    std::vector<ImageCache::EntryPtr> loaded;
    for (int i = 0; i < 64; ++i) {
        loaded.push_back(ImageCache::GetDrawImage(names[i]));
        ASSERT_TRUE(loaded.back()) << i;
    }
    // Asking again does not refresh the first one's place.
    EXPECT_EQ(ImageCache::GetDrawImage(names[0]), loaded[0]);
    ImageCache::EntryPtr held = loaded[0];
    loaded.clear(); // only `held` keeps the first record beside the cache

    ASSERT_TRUE(ImageCache::GetDrawImage(names[64]));
    auto second = ImageCache::GetDrawImage(names[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->RefCount(), 2u) << "the second image is still cached";

    EXPECT_EQ(held->RefCount(), 1u) << "the cache let go of the first image";
    EXPECT_EQ(held->bitmap.info.width, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(held->bitmap.info.pixels)[0], 0) << "the evicted record stays usable";
    EXPECT_TRUE(held->fileName.Equals(names[0].AsConstString()));

    auto reloaded = ImageCache::GetDrawImage(names[0]);
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded, held) << "the next request loads a new record";
}

TEST_F(ImageCacheTest, CropsToTheContentBox)
{
    const VertexRegion box{10, 20, 5, 4};
    const auto name = Put("box.png", RgbaPngWithBox(40, 30, box));
    auto entry = ImageCache::GetDrawImage(name);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bitmap.info.format, kFormatA8R8G8B8);
    EXPECT_EQ(entry->bitmap.info.width, 5u);
    EXPECT_EQ(entry->bitmap.info.height, 4u);
    EXPECT_EQ(entry->contentX, 10u);
    EXPECT_EQ(entry->contentY, 20u);
    EXPECT_EQ(entry->sourceWidth, 40u);
    EXPECT_EQ(entry->sourceHeight, 30u);
    EXPECT_EQ(entry->pixelMask.region, box);
    EXPECT_EQ(entry->vertexMask.region, (VertexRegion{10, 20, 6, 5}));
    EXPECT_TRUE(AllSet(entry->pixelMask));
    EXPECT_TRUE(AllSet(entry->vertexMask));
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(entry->bitmap.info.pixels) + y * entry->bitmap.info.pitch + x * 4;
            const uint32_t sx = 10 + x, sy = 20 + y;
            EXPECT_EQ(p[2], uint8_t(sx * 9 + 1));
            EXPECT_EQ(p[1], uint8_t(sy * 7 + 2));
            EXPECT_EQ(p[0], uint8_t(sx + sy));
            EXPECT_EQ(p[3], 255);
        }
    }
    // Only the outline of the solid box is edge.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 5; ++c)
            EXPECT_EQ(entry->edgePixelMask.Get(r, c), r == 0 || r == 3 || c == 0 || c == 4) << r << "," << c;
}

TEST_F(ImageCacheTest, BlackFrameIsCutAndInnerBlackIsNotContent)
{
    BmpLayout layout;
    layout.bits = 24;
    layout.width = 12;
    layout.height = 10;
    std::vector<uint8_t> rows(size_t(BmpRowBytes(layout)) * 10, 0);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 10; ++x)
            if (!(x == 5 && y == 4))
                rows[size_t(y) * BmpRowBytes(layout) + x * 3 + 1] = 200;
    auto entry = ImageCache::GetDrawImage(Put("frame.bmp", BuildBmp(layout, rows)));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pixelMask.region, (VertexRegion{2, 2, 8, 6}));
    EXPECT_EQ(entry->bitmap.info.width, 8u);
    EXPECT_EQ(entry->bitmap.info.height, 6u);
    EXPECT_FALSE(entry->pixelMask.Get(2, 3)) << "the black pixel inside the box";
    EXPECT_TRUE(entry->pixelMask.Get(2, 2));
    // The hole's four neighbours are edge pixels; its corners are outline vertices.
    EXPECT_TRUE(entry->edgePixelMask.Get(1, 3));
    EXPECT_TRUE(entry->edgePixelMask.Get(3, 3));
    EXPECT_TRUE(entry->edgePixelMask.Get(2, 2));
    EXPECT_TRUE(entry->edgePixelMask.Get(2, 4));
    EXPECT_FALSE(entry->edgePixelMask.Get(2, 1));
    EXPECT_TRUE(entry->edgeVertexMask.Get(2, 3));
    EXPECT_TRUE(entry->edgeVertexMask.Get(3, 4));
}

TEST_F(ImageCacheTest, FullyTransparentImageIsKeptWhole)
{
    auto entry = ImageCache::GetDrawImage(Put("clear.png", RgbaPngWithBox(6, 4, {}, false)));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bitmap.info.width, 6u);
    EXPECT_EQ(entry->bitmap.info.height, 4u);
    EXPECT_EQ(entry->pixelMask.region, (VertexRegion{0, 0, 6, 4}));
    EXPECT_EQ(entry->vertexMask.region, (VertexRegion{0, 0, 7, 5}));
    EXPECT_TRUE(AllSet(entry->pixelMask));
    EXPECT_TRUE(AllSet(entry->vertexMask));
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 6; ++c)
            EXPECT_EQ(entry->edgePixelMask.Get(r, c), r == 0 || r == 3 || c == 0 || c == 5);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 7; ++c)
            EXPECT_EQ(entry->edgeVertexMask.Get(r, c), r == 0 || r == 4 || c == 0 || c == 6);
    // The bits past the last cell stay clear.
    EXPECT_EQ(entry->pixelMask.words[0], (1u << 24) - 1);
}

TEST_F(ImageCacheTest, FailuresGiveNullAndLeaveTheCacheAlone)
{
    const auto good = Put("good.bmp", SmallBmp(3));
    // A view that is not marked as zero-terminated cannot be opened.
    EXPECT_FALSE(ImageCache::GetDrawImage(Qel::ConstString<char16_t>::Units(good.CStr(), good.Length())));
    auto entry = ImageCache::GetDrawImage(good);
    ASSERT_TRUE(entry);
    const uint32_t count = entry->RefCount();

    EXPECT_FALSE(ImageCache::GetDrawImage(Qel::ConstString<char16_t>()));
    EXPECT_FALSE(ImageCache::GetDrawImage(Put("text.bmp", std::vector<uint8_t>(100, 'x'))));
    EXPECT_FALSE(ImageCache::GetDrawImage(Name(m_folder.File("missing.png"))));
    auto cut = SmallBmp(4);
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(ImageCache::GetMaskImage(Put("cut.bmp", cut)));
    EXPECT_EQ(ImageCache::GetDrawImage(good), entry);
    EXPECT_EQ(entry->RefCount(), count);
}

TEST_F(ImageCacheTest, WindowsSeparatorsOpenTheFile)
{
    const auto name = Put("sep.bmp", SmallBmp(5));
    std::u16string text(name.CStr(), name.Length());
    const size_t slash = text.rfind(u'/');
    text[slash] = u'\\';
    Qel::String<char16_t> windowsName(Qel::ConstString<char16_t>(text.c_str()));
    EXPECT_TRUE(ImageCache::GetDrawImage(windowsName));
}

// ---- Every pixel format comes out with its true pixels --------------------------------------

constexpr uint32_t kW = 13, kH = 7;
const VertexRegion kBox{3, 2, 6, 4};

// One test picture: a zero border around a content box, and the bytes each pixel must have in
// the cached bitmap's format (a single byte for formats narrower than a byte).
struct FormatCase {
    std::string name;
    std::vector<uint8_t> file;
    uint32_t format;
    std::function<std::vector<uint8_t>(uint32_t x, uint32_t y)> expected;
    VertexRegion box = kBox; // the content box the cache must find
};

bool Inside(uint32_t x, uint32_t y)
{
    return int32_t(x) >= kBox.x && int32_t(x) < kBox.x + kBox.w && int32_t(y) >= kBox.y && int32_t(y) < kBox.y + kBox.h;
}

// A non-zero sample inside the box, 0 outside; max is the largest sample value.
uint32_t Sample(uint32_t x, uint32_t y, uint32_t channel, uint32_t max)
{
    return Inside(x, y) ? 1 + (x * 31 + y * 17 + channel * 57) % max : 0;
}

// Packs samples of bits each (big-endian for 16) into PNG raw rows.
std::vector<uint8_t> PngRows(uint32_t channels, uint32_t bits, const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& value)
{
    std::vector<uint8_t> rows;
    const size_t rowBytes = (size_t(kW) * channels * bits + 7) / 8;
    rows.resize(rowBytes * kH);
    for (uint32_t y = 0; y < kH; ++y) {
        uint8_t* row = &rows[y * rowBytes];
        for (uint32_t x = 0; x < kW; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                const uint32_t v = value(x, y, c);
                const size_t index = size_t(x) * channels + c;
                if (bits == 16) {
                    row[index * 2] = uint8_t(v >> 8);
                    row[index * 2 + 1] = uint8_t(v);
                } else if (bits == 8) {
                    row[index] = uint8_t(v);
                } else {
                    const size_t bit = index * bits;
                    row[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
                }
            }
        }
    }
    return rows;
}

std::vector<uint8_t> Png(int colorType, int bits, uint32_t channels, const std::vector<uint8_t>& palette = {},
                         const std::vector<uint8_t>& alphas = {})
{
    PngLayout layout;
    layout.width = kW;
    layout.height = kH;
    layout.bitDepth = bits;
    layout.colorType = colorType;
    layout.palette = palette;
    layout.alphas = alphas;
    const uint32_t max = colorType == PNG_COLOR_TYPE_PALETTE ? uint32_t(palette.size() / 3 - 1) : (1u << bits) - 1;
    return WritePng(layout, PngRows(channels, uint32_t(bits), [&](uint32_t x, uint32_t y, uint32_t c) {
        return Sample(x, y, c, max);
    }));
}

std::vector<uint8_t> Le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> TestPalette(uint32_t entries)
{
    std::vector<uint8_t> palette(size_t(entries) * 3, 0); // entry 0 is black
    for (uint32_t i = 1; i < entries; ++i) {
        palette[i * 3] = uint8_t(i * 40 + 5);
        palette[i * 3 + 1] = uint8_t(250 - i * 9);
        palette[i * 3 + 2] = uint8_t(i * 3 + 1);
    }
    return palette;
}

std::vector<FormatCase> FormatCases()
{
    std::vector<FormatCase> cases;
    cases.push_back({"png grey 8", Png(PNG_COLOR_TYPE_GRAY, 8, 1), kFormatL8,
                     [](uint32_t x, uint32_t y) { return std::vector<uint8_t>{uint8_t(Sample(x, y, 0, 255))}; }});
    cases.push_back({"png grey 16", Png(PNG_COLOR_TYPE_GRAY, 16, 1), kFormatL16,
                     [](uint32_t x, uint32_t y) { return Le16(Sample(x, y, 0, 65535)); }});
    cases.push_back({"png grey 1", Png(PNG_COLOR_TYPE_GRAY, 1, 1), kFormatL1,
                     [](uint32_t x, uint32_t y) { return std::vector<uint8_t>{uint8_t(Sample(x, y, 0, 1))}; }});
    cases.push_back({"png grey 2", Png(PNG_COLOR_TYPE_GRAY, 2, 1), kFormatL2,
                     [](uint32_t x, uint32_t y) { return std::vector<uint8_t>{uint8_t(Sample(x, y, 0, 3))}; }});
    cases.push_back({"png grey 4", Png(PNG_COLOR_TYPE_GRAY, 4, 1), kFormatL4,
                     [](uint32_t x, uint32_t y) { return std::vector<uint8_t>{uint8_t(Sample(x, y, 0, 15))}; }});
    cases.push_back({"png grey alpha 8", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2), kFormatA8L8, [](uint32_t x, uint32_t y) {
                         return std::vector<uint8_t>{uint8_t(Sample(x, y, 0, 255)), uint8_t(Sample(x, y, 1, 255))};
                     }});
    cases.push_back({"png rgb 16", Png(PNG_COLOR_TYPE_RGB, 16, 3), kFormatR16G16B16, [](uint32_t x, uint32_t y) {
                         return Concat({Le16(Sample(x, y, 0, 65535)), Le16(Sample(x, y, 1, 65535)), Le16(Sample(x, y, 2, 65535))});
                     }});
    cases.push_back({"png rgba 16", Png(PNG_COLOR_TYPE_RGB_ALPHA, 16, 4), kFormatA16B16G16R16, [](uint32_t x, uint32_t y) {
                         return Concat({Le16(Sample(x, y, 0, 65535)), Le16(Sample(x, y, 1, 65535)),
                                        Le16(Sample(x, y, 2, 65535)), Le16(Sample(x, y, 3, 65535))});
                     }});
    for (int bits : {1, 2, 4, 8}) {
        const uint32_t entries = 1u << bits;
        const auto palette = TestPalette(entries);
        cases.push_back({"png palette " + std::to_string(bits), Png(PNG_COLOR_TYPE_PALETTE, bits, 1, palette), kFormatR8G8B8,
                         [palette, entries](uint32_t x, uint32_t y) {
                             const uint32_t i = Sample(x, y, 0, entries - 1);
                             return std::vector<uint8_t>{palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3]};
                         }});
    }
    {
        const auto palette = TestPalette(16);
        std::vector<uint8_t> alphas(16);
        for (uint32_t i = 0; i < 16; ++i)
            alphas[i] = uint8_t(i * 16 + 15);
        alphas[0] = 0;
        cases.push_back({"png palette 4 with transparency", Png(PNG_COLOR_TYPE_PALETTE, 4, 1, palette, alphas),
                         kFormatA8R8G8B8, [palette, alphas](uint32_t x, uint32_t y) {
                             const uint32_t i = Sample(x, y, 0, 15);
                             return std::vector<uint8_t>{palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], alphas[i]};
                         }});
    }
    for (uint16_t bits : {uint16_t(4), uint16_t(8)}) {
        BmpLayout layout;
        layout.bits = bits;
        layout.width = int32_t(kW);
        layout.height = int32_t(kH);
        layout.paletteEntries = 1u << bits;
        const uint32_t rowBytes = BmpRowBytes(layout);
        std::vector<uint8_t> rows(size_t(rowBytes) * kH, 0);
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const uint32_t i = Sample(x, y, 0, layout.paletteEntries - 1);
                if (bits == 8)
                    rows[y * rowBytes + x] = uint8_t(i);
                else
                    rows[y * rowBytes + x / 2] |= uint8_t(i << (x % 2 ? 0 : 4));
            }
        auto file = BuildBmp(layout, rows);
        // The builder's palette is 255, 254, ...; make entry 0 black so the border is empty.
        const size_t paletteAt = 54;
        file[paletteAt] = file[paletteAt + 1] = file[paletteAt + 2] = 0;
        const std::vector<uint8_t> bmpPalette(file.begin() + paletteAt, file.begin() + long(paletteAt + layout.paletteEntries * 4));
        const uint32_t entries = layout.paletteEntries;
        cases.push_back({"bmp palette " + std::to_string(bits), file, kFormatR8G8B8, [bmpPalette, entries](uint32_t x, uint32_t y) {
                             const uint32_t i = Sample(x, y, 0, entries - 1);
                             return std::vector<uint8_t>{bmpPalette[i * 4], bmpPalette[i * 4 + 1], bmpPalette[i * 4 + 2]};
                         }});
    }
    {
        BmpLayout layout;
        layout.bits = 16;
        layout.width = int32_t(kW);
        layout.height = -int32_t(kH);
        layout.compression = 3;
        layout.masks = {0xF800, 0x7E0, 0x1F};
        const uint32_t rowBytes = BmpRowBytes(layout);
        std::vector<uint8_t> rows(size_t(rowBytes) * kH, 0);
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const uint32_t v = Sample(x, y, 0, 65535);
                rows[y * rowBytes + x * 2] = uint8_t(v);
                rows[y * rowBytes + x * 2 + 1] = uint8_t(v >> 8);
            }
        cases.push_back({"bmp 565", BuildBmp(layout, rows), kFormatR5G6B5,
                         [](uint32_t x, uint32_t y) { return Le16(Sample(x, y, 0, 65535)); }});
    }
    {
        TgaLayout layout;
        layout.type = 10;
        layout.depth = 16;
        layout.width = kW;
        layout.height = kH;
        layout.descriptor = 0;
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const auto v = Le16(Sample(x, y, 0, 0x7FFF));
                pixels.insert(pixels.end(), v.begin(), v.end());
            }
        // Format 24 has no content test: the picture is kept whole.
        cases.push_back({"targa 16 run-length", BuildTga(layout, pixels), kFormatX1R5G5B5,
                         [](uint32_t x, uint32_t y) { return Le16(Sample(x, y, 0, 0x7FFF)); },
                         VertexRegion{0, 0, int32_t(kW), int32_t(kH)}});
    }
    return cases;
}

std::vector<uint8_t> PixelAt(const BitmapInfo& info, uint32_t x, uint32_t y)
{
    const uint32_t bits = GetBitsPerPixel(info.format);
    const uint8_t* row = static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch;
    if (bits < 8) {
        const uint32_t bit = x * bits;
        return {uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1))};
    }
    return std::vector<uint8_t>(row + size_t(x) * (bits / 8), row + size_t(x + 1) * (bits / 8));
}

TEST_F(ImageCacheTest, EveryFormatKeepsItsTruePixels)
{
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        auto entry = ImageCache::GetDrawImage(Put(c.name + ".img", c.file));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->bitmap.info.format, c.format);
        const VertexRegion box = c.box;
        EXPECT_EQ(entry->pixelMask.region, box);
        EXPECT_EQ(entry->bitmap.info.width, uint32_t(box.w));
        EXPECT_EQ(entry->bitmap.info.height, uint32_t(box.h));
        EXPECT_EQ(entry->sourceWidth, kW);
        for (uint32_t y = 0; y < entry->bitmap.info.height; ++y)
            for (uint32_t x = 0; x < entry->bitmap.info.width; ++x)
                ASSERT_EQ(PixelAt(entry->bitmap.info, x, y), c.expected(entry->contentX + x, entry->contentY + y))
                    << x << "," << y;
    }
}

TEST_F(ImageCacheTest, JpegLoadsWhole)
{
    TestJpeg::EncodeOptions options;
    options.width = 33;
    options.height = 17;
    const auto jpeg = TestJpeg::Encode(TestSupport::PhotoLikeImage(33, 17, 3), options);
    auto entry = ImageCache::GetDrawImage(Put("photo.jpg", jpeg));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bitmap.info.format, kFormatR8G8B8);
    EXPECT_EQ(entry->sourceWidth, 33u);
    EXPECT_EQ(entry->sourceHeight, 17u);
    // A picture whose content fills it keeps the decoded pixels: the rows of a decode of its own.
    Qel::Imaging::Bitmap<Qel::Allocator> decoded;
    Qel::BuiltinMemoryStream stream(jpeg.data(), uint32_t(jpeg.size()));
    Qel::Imaging::JpegBitmapDecoder<Qel::BuiltinMemoryStream> decoder(&stream, &decoded);
    ASSERT_TRUE(decoder.Decode());
    if (decoder.IsBitmapLocked())
        Qel::Imaging::UnlockBitmap(decoded);
    const BitmapInfo& kept = entry->bitmap.info;
    ASSERT_EQ(kept.width, decoded.info.width);
    ASSERT_EQ(kept.height, decoded.info.height);
    EXPECT_EQ(kept.pitch, decoded.info.pitch);
    EXPECT_EQ(entry->contentX, 0u);
    EXPECT_EQ(entry->contentY, 0u);
    for (uint32_t y = 0; y < kept.height; ++y)
        EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(kept.pixels) + size_t(y) * kept.pitch,
                              static_cast<const uint8_t*>(decoded.info.pixels) + size_t(y) * decoded.info.pitch, kept.width * 3),
                  0)
            << "row " << y;
}

// ---- Threads --------------------------------------------------------------------------------

TEST_F(ImageCacheTest, TwoThreadsAskingForOneNewFileShareOneLoad)
{
    const auto name = Put("shared.png", RgbaPngWithBox(256, 256, {1, 1, 250, 250}));
    for (int round = 0; round < 3; ++round) {
        ImageCache::Clear();
        std::atomic<int> ready{0};
        ImageCache::EntryPtr a, b;
        auto ask = [&](ImageCache::EntryPtr& out) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            out = ImageCache::GetMaskImage(name);
        };
        TestSupport::BoundedThread first([&] { ask(a); });
        TestSupport::BoundedThread second([&] { ask(b); });
        ASSERT_TRUE(first.Join());
        ASSERT_TRUE(second.Join());
        ASSERT_TRUE(a);
        EXPECT_EQ(a, b) << "one record for both threads";
        EXPECT_EQ(a->bitmap.info.width, 250u);
    }
}

// ---- Long work reading a picture -------------------------------------------------------------
// A rebuild pass reads its photograph as long work that lets waiting work (a save) run at its
// looks: the cache's lock is not held there, a thread asking meanwhile is not made to wait for a
// read whose looks may wait for it, and a read given up keeps nothing.

class ImageCacheLongWorkTest : public ImageCacheTest {
protected:
    Qel::String<char16_t> PutPhoto(const std::string& name)
    {
        TestJpeg::EncodeOptions options;
        options.width = 64;
        options.height = 256;
        return Put(name, TestJpeg::Encode(TestSupport::PhotoLikeImage(64, 256, 3), options));
    }
};

TEST_F(ImageCacheLongWorkTest, OtherThreadsUseTheCacheWhileAReadLetsWaitingWorkRun)
{
    const auto other = PutPhoto("other.jpg");
    const ImageCache::EntryPtr cached = ImageCache::GetDrawImage(other);
    ASSERT_TRUE(cached);
    const auto photo = PutPhoto("photo.jpg");
    TestSupport::LongWork work;
    bool served = false;
    work.onLook = [&] {
        if (work.looks != 1)
            return;
        ImageCache::EntryPtr got;
        TestSupport::BoundedThread asker([&] { got = ImageCache::GetDrawImage(other); });
        served = asker.Join(std::chrono::seconds(20)) && got == cached;
    };
    ImageCache::EntryPtr read;
    work.Run([&] { read = ImageCache::GetDrawImage(photo); });
    ASSERT_TRUE(read);
    EXPECT_GE(work.looks, 256 / 8) << "a look after each row of blocks at least";
    EXPECT_TRUE(served) << "the cache was held while the picture was read";
}

TEST_F(ImageCacheLongWorkTest, AThreadAskingForThePictureBeingReadReadsItToo)
{
    // The look stands for a save that waits for the asking thread (the main thread's notices):
    // an asker waiting for this read would never be served.
    const auto photo = PutPhoto("photo.jpg");
    TestSupport::LongWork work;
    ImageCache::EntryPtr second;
    bool served = false;
    work.onLook = [&] {
        if (work.looks != 1)
            return;
        TestSupport::BoundedThread asker([&] { second = ImageCache::GetDrawImage(photo); });
        served = asker.Join(std::chrono::seconds(20));
    };
    ImageCache::EntryPtr first;
    work.Run([&] { first = ImageCache::GetDrawImage(photo); });
    ASSERT_TRUE(served) << "the asker waited for the read that waited for it";
    ASSERT_TRUE(second);
    EXPECT_EQ(first, second) << "the record read first is the one kept and handed to both";
    EXPECT_EQ(ImageCache::GetDrawImage(photo), second);
}

TEST_F(ImageCacheLongWorkTest, AReadGivenUpKeepsNothingAndIsDoneAgainLater)
{
    for (const int look : {1, 5, 256 / 8 + 1}) { // in the decode's rows, and after them
        ImageCache::Clear();
        const auto photo = PutPhoto("photo" + std::to_string(look) + ".jpg");
        TestSupport::LongWork work;
        work.giveUpAtLook = look;
        ImageCache::EntryPtr read;
        work.Run([&] { read = ImageCache::GetDrawImage(photo); });
        EXPECT_FALSE(read) << look;
        EXPECT_EQ(work.looks, look) << "the read went on after it was given up";
        // Outside the given-up work the same name is read afresh and whole.
        const ImageCache::EntryPtr again = ImageCache::GetDrawImage(photo);
        ASSERT_TRUE(again) << look;
        EXPECT_EQ(again->sourceWidth, 64u);
        EXPECT_EQ(again->sourceHeight, 256u);
        EXPECT_EQ(again->vertexMask.region.h, 257);
    }
}

} // namespace
