// sanitize: address
#include "imaging/PngEncoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/FileStream.h"
#include "base/MemoryStream.h"
#include "imaging/PngDecoder.h"
#include "platform/AtomicFile.h"
#include "support/PngReference.h"
#include "support/TempFolder.h"

namespace {

using namespace Qel::Imaging;
using Qel::MemoryStream;

// A bitmap that counts the calls of the lock protocol and can refuse a lock.
class TestBitmap : public Bitmap<Qel::Allocator> {
public:
    bool Lock(uint32_t mode) override
    {
        ++locks;
        lastMode = mode;
        return !refuseLock;
    }
    void Unlock() override { ++unlocks; }

    bool refuseLock = false;
    int locks = 0, unlocks = 0;
    uint32_t lastMode = 0;
};

using MemoryEncoder = PngBitmapEncoder<MemoryStream<>, Qel::Allocator>;

std::vector<uint8_t> EncodeToMemory(IBitmap& bitmap, bool& ok)
{
    MemoryStream<> stream;
    MemoryEncoder encoder;
    encoder.SetStream(&stream);
    ok = encoder.Encode(bitmap);
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Size());
}

// ---- reading the file back without libpng ----

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crcOk = false;
};

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The chunks in file order; a file that does not parse to its end gives no chunks.
std::vector<Chunk> ParseChunks(const std::vector<uint8_t>& file)
{
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<Chunk> chunks;
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
        return {};
    size_t at = 8;
    while (at < file.size()) {
        if (file.size() - at < 12)
            return {};
        const uint32_t length = BigEndian(&file[at]);
        if (file.size() - at - 12 < length)
            return {};
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + length);
        const uint32_t crc = uint32_t(crc32(0, &file[at + 4], length + 4));
        chunk.crcOk = crc == BigEndian(&file[at + 8 + length]);
        chunks.push_back(std::move(chunk));
        at += 12 + size_t(length);
    }
    return chunks;
}

std::string ChunkOrder(const std::vector<Chunk>& chunks)
{
    std::string order;
    for (const Chunk& c : chunks)
        order += (order.empty() ? "" : " ") + c.type;
    return order;
}

// The chunk order with each run of IDAT chunks written once: a large image's data is spread
// over one chunk per deflate block.
std::string ChunkKinds(const std::vector<Chunk>& chunks)
{
    std::string order;
    std::string last;
    for (const Chunk& c : chunks) {
        if (c.type == "IDAT" && last == "IDAT")
            continue;
        order += (order.empty() ? "" : " ") + c.type;
        last = c.type;
    }
    return order;
}

// The zlib stream of the image data: every IDAT chunk's data in file order.
std::vector<uint8_t> ImageData(const std::vector<Chunk>& chunks)
{
    std::vector<uint8_t> stream;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT")
            stream.insert(stream.end(), c.data.begin(), c.data.end());
    return stream;
}

const Chunk* FindChunk(const std::vector<Chunk>& chunks, const char* type)
{
    for (const Chunk& c : chunks)
        if (c.type == type)
            return &c;
    return nullptr;
}

std::vector<uint8_t> InflateZlib(const std::vector<uint8_t>& stream, size_t expected, bool& ok)
{
    std::vector<uint8_t> out(expected + 1);
    uLongf length = uLongf(out.size());
    ok = uncompress(out.data(), &length, stream.data(), uLong(stream.size())) == Z_OK;
    out.resize(ok ? length : 0);
    return out;
}

// ---- the encodable formats ----

struct FormatCase {
    const char* name;
    uint32_t format;
    int bitDepth;
    int colourType;
    uint32_t paletteFormat;
    // Memory bytes of one pixel in file order (whole-byte formats); empty for packed ones.
    std::vector<int> fileOrder;
};

const std::vector<FormatCase>& Formats()
{
    static const std::vector<FormatCase> formats = {
        {"grey 1", kFormatL1, 1, 0, 0, {}},
        {"grey 2", kFormatL2, 2, 0, 0, {}},
        {"grey 4", kFormatL4, 4, 0, 0, {}},
        {"grey 8", kFormatL8, 8, 0, 0, {0}},
        {"grey 16", kFormatL16, 16, 0, 0, {1, 0}},
        {"RGB 8", kFormatR8G8B8, 8, 2, 0, {2, 1, 0}},
        {"RGB 16", kFormatR16G16B16, 16, 2, 0, {1, 0, 3, 2, 5, 4}},
        {"palette 1, BGRA entries", kFormatP1, 1, 3, 21, {}},
        {"palette 2, BGR entries", kFormatP2, 2, 3, 20, {}},
        {"palette 4, BGRA entries", kFormatP4, 4, 3, 21, {}},
        {"palette 8, BGR entries", kFormatP8, 8, 3, 20, {0}},
        {"palette 8, BGRA entries", kFormatP8, 8, 3, 21, {0}},
        {"grey and alpha 8", kFormatA8L8, 8, 4, 0, {0, 1}},
        {"grey and alpha 16", kFormatA16L16, 16, 4, 0, {1, 0, 3, 2}},
        {"RGBA 8", kFormatA8R8G8B8, 8, 6, 0, {2, 1, 0, 3}},
        {"RGBA 16", kFormatA16B16G16R16, 16, 6, 0, {1, 0, 3, 2, 5, 4, 7, 6}},
    };
    return formats;
}

bool CreateBitmap(Bitmap<Qel::Allocator>& bitmap, const FormatCase& f, uint32_t width, uint32_t height, uint32_t extraPitch)
{
    const uint32_t pitch = uint32_t(PackedRowBytes(f.format, width)) + extraPitch;
    return f.paletteFormat ? bitmap.Create(f.paletteFormat, f.format, {width, height}, pitch)
                           : bitmap.Create(f.format, {width, height}, pitch);
}

void FillRandom(IBitmap& bitmap, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto* pixels = static_cast<uint8_t*>(bitmap.info.pixels);
    for (size_t i = 0; i < size_t(bitmap.info.pitch) * bitmap.info.height; ++i)
        pixels[i] = uint8_t(rng());
    if (bitmap.info.palette) {
        auto* palette = static_cast<uint8_t*>(bitmap.info.palette);
        const uint32_t entryBytes = GetBitsPerPixel(bitmap.info.paletteFormat) / 8;
        for (size_t i = 0; i < size_t(bitmap.info.paletteCount) * entryBytes; ++i)
            palette[i] = uint8_t(rng());
    }
}

// Row y of the bitmap as the file must hold it.
std::vector<uint8_t> ExpectedRow(const IBitmap& bitmap, const FormatCase& f, uint32_t y)
{
    const uint32_t rowBytes = uint32_t((uint64_t(bitmap.info.width) * GetBitsPerPixel(f.format) + 7) / 8);
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
    std::vector<uint8_t> out(row, row + rowBytes);
    if (!f.fileOrder.empty()) {
        const size_t unit = f.fileOrder.size();
        for (uint32_t x = 0; x < bitmap.info.width; ++x)
            for (size_t b = 0; b < unit; ++b)
                out[x * unit + b] = row[x * unit + size_t(f.fileOrder[b])];
    }
    return out;
}

// A PNG file in memory read by our own decoder.
bool DecodeWithOurs(const std::vector<uint8_t>& file, Bitmap<Qel::Allocator>& decoded)
{
    MemoryStream<> stream;
    uint32_t written = 0;
    if (!stream.Write(file.data(), uint32_t(file.size()), &written) || !stream.Seek(0))
        return false;
    PngBitmapDecoder<MemoryStream<>, Qel::Allocator> decoder;
    decoder.SetStream(&stream);
    return decoder.Decode(decoded);
}

// The encoder's rows as inflated (each led by its filter byte: Sub for the first row, Up for the
// rest), undone and compared with the bitmap's own rows.
void ExpectRowsUnfilterToTheBitmap(const std::vector<uint8_t>& data, uint32_t rowBytes, uint32_t bpp,
                                   const IBitmap& bitmap, const FormatCase& f)
{
    const uint32_t unit = bpp >= 8 ? bpp / 8 : 1;
    std::vector<uint8_t> above(rowBytes, 0);
    for (uint32_t y = 0; y < bitmap.info.height; ++y) {
        const uint8_t* line = &data[size_t(y) * (rowBytes + 1)];
        ASSERT_EQ(line[0], y == 0 ? 1 : 2) << "filter of row " << y;
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t i = 0; i < rowBytes; ++i)
            row[i] = uint8_t(line[1 + i] + (y == 0 ? (i >= unit ? row[i - unit] : 0) : above[i]));
        ASSERT_EQ(row, ExpectedRow(bitmap, f, y)) << "row " << y;
        above = row;
    }
}

// Clears the bits past the last pixel of a packed row, which carry no pixel.
void MaskTail(std::vector<uint8_t>& row, uint32_t width, uint32_t bitsPerPixel)
{
    const uint32_t usedBits = uint32_t((uint64_t(width) * bitsPerPixel) % 8);
    if (usedBits != 0 && !row.empty())
        row.back() &= uint8_t(0xFF << (8 - usedBits));
}

// Every encodable format, also with padded rows and widths that end inside a byte: libpng (which
// checks every chunk CRC) reads back the source pixels in file order, the palette arrives as
// R, G, B, and the IDAT stream alone inflates to Sub- then Up-filtered rows of the same pixels.
TEST(PngEncoderTest, EveryFormatRoundTrips)
{
    struct Shape {
        uint32_t width, height, extraPitch;
    };
    const Shape shapes[] = {{13, 7, 0}, {1, 1, 0}, {37, 20, 5}, {64, 3, 0}};
    uint32_t seed = 1;
    for (const FormatCase& f : Formats()) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(shape.width) + "x" + std::to_string(shape.height));
            Bitmap<Qel::Allocator> bitmap;
            ASSERT_TRUE(CreateBitmap(bitmap, f, shape.width, shape.height, shape.extraPitch));
            FillRandom(bitmap, seed++);
            bool ok = false;
            const std::vector<uint8_t> file = EncodeToMemory(bitmap, ok);
            ASSERT_TRUE(ok);

            const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(file);
            ASSERT_TRUE(image.ok) << image.error;
            EXPECT_EQ(image.width, shape.width);
            EXPECT_EQ(image.height, shape.height);
            EXPECT_EQ(image.bitDepth, f.bitDepth);
            EXPECT_EQ(image.colourType, f.colourType);
            EXPECT_EQ(image.interlace, 0);
            const uint32_t bpp = GetBitsPerPixel(f.format);
            for (uint32_t y = 0; y < shape.height; ++y) {
                std::vector<uint8_t> expected = ExpectedRow(bitmap, f, y);
                std::vector<uint8_t> actual = image.rows[y];
                MaskTail(expected, shape.width, bpp);
                MaskTail(actual, shape.width, bpp);
                ASSERT_EQ(actual, expected) << "row " << y;
            }
            if (f.paletteFormat) {
                const uint32_t entryBytes = f.paletteFormat == 21 ? 4 : 3;
                const auto* palette = static_cast<const uint8_t*>(bitmap.info.palette);
                std::vector<uint8_t> rgb;
                for (uint32_t i = 0; i < bitmap.info.paletteCount; ++i)
                    rgb.insert(rgb.end(), {palette[i * entryBytes + 2], palette[i * entryBytes + 1], palette[i * entryBytes]});
                EXPECT_EQ(image.palette, rgb);
            }

            const std::vector<Chunk> chunks = ParseChunks(file);
            EXPECT_EQ(ChunkOrder(chunks), !f.paletteFormat         ? "IHDR IDAT IEND"
                                          : image.alphas.empty() ? "IHDR PLTE IDAT IEND"
                                                                 : "IHDR PLTE tRNS IDAT IEND");
            if (f.paletteFormat == 21) {
                const auto* palette = static_cast<const uint8_t*>(bitmap.info.palette);
                size_t lastTransparent = 0;
                for (uint32_t i = 0; i < bitmap.info.paletteCount; ++i)
                    if (palette[i * 4 + 3] != 0xFF)
                        lastTransparent = i + 1;
                ASSERT_EQ(image.alphas.size(), lastTransparent);
                for (size_t i = 0; i < lastTransparent; ++i)
                    EXPECT_EQ(image.alphas[i], palette[i * 4 + 3]) << "entry " << i;
            }
            const Chunk* idat = FindChunk(chunks, "IDAT");
            ASSERT_NE(idat, nullptr);
            const uint32_t rowBytes = uint32_t((uint64_t(shape.width) * bpp + 7) / 8);
            bool inflated = false;
            const std::vector<uint8_t> raw = InflateZlib(idat->data, size_t(rowBytes + 1) * shape.height, inflated);
            ASSERT_TRUE(inflated);
            ASSERT_EQ(raw.size(), size_t(rowBytes + 1) * shape.height);
            ExpectRowsUnfilterToTheBitmap(raw, rowBytes, bpp, bitmap, f);
        }
    }
}

// The writer mirrors the program's own reader: every format decodes back to the same pixel
// format and the same pixels (a palette of B, G, R, A entries comes back as such while one entry
// is not opaque).
TEST(PngEncoderTest, OwnDecoderReadsBackEveryFormat)
{
    uint32_t seed = 100;
    for (const FormatCase& f : Formats()) {
        SCOPED_TRACE(f.name);
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(CreateBitmap(bitmap, f, 29, 11, 3));
        FillRandom(bitmap, seed++);
        bool ok = false;
        const std::vector<uint8_t> file = EncodeToMemory(bitmap, ok);
        ASSERT_TRUE(ok);

        Bitmap<Qel::Allocator> decoded;
        ASSERT_TRUE(DecodeWithOurs(file, decoded));
        EXPECT_EQ(decoded.info.format, f.format);
        EXPECT_EQ(decoded.info.paletteFormat, f.paletteFormat);
        ASSERT_EQ(decoded.info.width, 29u);
        ASSERT_EQ(decoded.info.height, 11u);
        const uint32_t bpp = GetBitsPerPixel(f.format);
        const size_t rowBytes = (29 * bpp + 7) / 8;
        for (uint32_t y = 0; y < 11; ++y) {
            const auto* a = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
            const auto* b = static_cast<const uint8_t*>(decoded.info.pixels) + size_t(y) * decoded.info.pitch;
            std::vector<uint8_t> expected(a, a + rowBytes), actual(b, b + rowBytes);
            MaskTail(expected, 29, bpp);
            MaskTail(actual, 29, bpp);
            ASSERT_EQ(actual, expected) << "row " << y;
        }
        if (f.paletteFormat) {
            const size_t paletteBytes = size_t(bitmap.info.paletteCount) * GetBitsPerPixel(f.paletteFormat) / 8;
            ASSERT_EQ(decoded.info.paletteCount, bitmap.info.paletteCount);
            EXPECT_EQ(std::memcmp(decoded.info.palette, bitmap.info.palette, paletteBytes), 0);
        }
    }
}

TEST(PngEncoderTest, SmallRgbImageHasTheDocumentedLayout)
{
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(bitmap.Create(kFormatR8G8B8, {2, 2}));
    // Memory holds B, G, R.
    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(bitmap.info.pixels, pixels, sizeof pixels);
    bool ok = false;
    const std::vector<uint8_t> file = EncodeToMemory(bitmap, ok);
    ASSERT_TRUE(ok);
    const std::vector<Chunk> chunks = ParseChunks(file);
    EXPECT_EQ(ChunkOrder(chunks), "IHDR IDAT IEND");
    for (const Chunk& c : chunks)
        EXPECT_TRUE(c.crcOk) << c.type;
    EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
    EXPECT_TRUE(chunks.back().data.empty());
    bool inflated = false;
    // Row 0 Sub: R, G, B of the first pixel, then differences; row 1 Up: differences to row 0.
    EXPECT_EQ(InflateZlib(chunks[1].data, 14, inflated),
              (std::vector<uint8_t>{1, 3, 2, 1, 3, 3, 3, 2, 6, 6, 6, 6, 6, 6}));
    EXPECT_TRUE(inflated);
}

TEST(PngEncoderTest, PaletteTransparencyIsWrittenOnlyWhereNeeded)
{
    struct Case {
        const char* name;
        uint32_t paletteFormat;
        std::vector<int> transparentEntries; // entries given alpha 0x80, the others 0xFF
        std::string order;
        size_t trnsLength;
    };
    const Case cases[] = {
        {"all opaque BGRA palette", 21, {}, "IHDR PLTE IDAT IEND", 0},
        {"BGR palette", 20, {}, "IHDR PLTE IDAT IEND", 0},
        {"first entry transparent", 21, {0}, "IHDR PLTE tRNS IDAT IEND", 1},
        {"up to entry 9", 21, {2, 9}, "IHDR PLTE tRNS IDAT IEND", 10},
        {"last entry transparent", 21, {255}, "IHDR PLTE tRNS IDAT IEND", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(bitmap.Create(c.paletteFormat, kFormatP8, {16, 16}));
        FillRandom(bitmap, 5);
        if (c.paletteFormat == 21) {
            auto* palette = static_cast<uint8_t*>(bitmap.info.palette);
            for (uint32_t i = 0; i < 256; ++i)
                palette[i * 4 + 3] = 0xFF;
            for (int i : c.transparentEntries)
                palette[i * 4 + 3] = 0x80;
        }
        bool ok = false;
        const std::vector<uint8_t> file = EncodeToMemory(bitmap, ok);
        ASSERT_TRUE(ok);
        const std::vector<Chunk> chunks = ParseChunks(file);
        EXPECT_EQ(ChunkOrder(chunks), c.order);
        const Chunk* trns = FindChunk(chunks, "tRNS");
        if (c.trnsLength == 0) {
            EXPECT_EQ(trns, nullptr);
            continue;
        }
        ASSERT_NE(trns, nullptr);
        ASSERT_EQ(trns->data.size(), c.trnsLength);
        for (size_t i = 0; i < c.trnsLength; ++i) {
            const bool transparent =
                std::find(c.transparentEntries.begin(), c.transparentEntries.end(), int(i)) != c.transparentEntries.end();
            EXPECT_EQ(trns->data[i], transparent ? 0x80 : 0xFF) << "entry " << i;
        }
        const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(file);
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.alphas, trns->data);
    }
}

// A refused bitmap gets false and not one byte in the stream.
TEST(PngEncoderTest, RefusedBitmapsWriteNothing)
{
    struct Case {
        const char* name;
        uint32_t paletteFormat, format;
        uint32_t width, height;
        bool dropPalette;
    };
    const Case cases[] = {
        {"format 35 has no PNG form", 0, 35, 4, 4, false},
        {"format 22 has no PNG form", 0, 22, 4, 4, false},
        {"zero width", 0, kFormatR8G8B8, 0, 4, false},
        {"zero height", 0, kFormatA8R8G8B8, 4, 0, false},
        {"palette image without palette", 0, kFormatP8, 4, 4, false},
        {"palette entries of format 22", 22, kFormatP8, 4, 4, false},
        {"palette block missing", 21, kFormatP4, 4, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(c.paletteFormat ? bitmap.Create(c.paletteFormat, c.format, {c.width, c.height})
                                    : bitmap.Create(c.format, {c.width, c.height}));
        void* palette = bitmap.info.palette;
        if (c.dropPalette)
            bitmap.info.palette = nullptr;
        bool ok = true;
        EXPECT_TRUE(EncodeToMemory(bitmap, ok).empty());
        EXPECT_FALSE(ok);
        bitmap.info.palette = palette;
        EXPECT_EQ(bitmap.lockCount, 0u);
    }
}

TEST(PngEncoderTest, BitmapIsLockedForReadingOnlyDuringTheEncode)
{
    struct Case {
        const char* name;
        uint32_t heldMode; // 0: not locked before
        bool refuse;
        bool encodes;
        int locksAsked;
    };
    const Case cases[] = {
        {"not locked", 0, false, true, 1},
        {"lock refused", 0, true, false, 1},
        {"held for reading and writing", 3, false, true, 1},
        {"held for writing only", 2, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBitmap bitmap;
        ASSERT_TRUE(bitmap.Create(kFormatL8, {8, 8}));
        if (c.heldMode) {
            ASSERT_TRUE(LockBitmap(bitmap, c.heldMode));
        }
        bitmap.refuseLock = c.refuse;
        bool ok = false;
        const std::vector<uint8_t> file = EncodeToMemory(bitmap, ok);
        EXPECT_EQ(ok, c.encodes);
        EXPECT_EQ(file.empty(), !c.encodes);
        EXPECT_EQ(bitmap.locks, c.locksAsked);
        if (!c.heldMode && !c.refuse) {
            EXPECT_EQ(bitmap.lastMode, 1u);
        }
        // The encoder gives back exactly what it took.
        EXPECT_EQ(bitmap.lockCount, c.heldMode ? 1u : 0u);
        EXPECT_EQ(bitmap.lockMode, c.heldMode);
        EXPECT_EQ(bitmap.unlocks, c.heldMode || c.refuse ? 0 : 1);
    }
}

// Raw memory for the encoder that refuses any single allocation above a set size, as a nearly
// exhausted address space would.
struct LimitedAllocator {
    static inline size_t largest = SIZE_MAX;
    static void* Alloc(size_t bytes) { return bytes > largest ? nullptr : Qel::MemAlloc(bytes); }
    static void Free(void* block) { Qel::MemFree(block); }
};

// Walks the stored blocks of a zlib stream; false when another block type shows up.
bool StoredBlockLengths(const std::vector<uint8_t>& z, std::vector<uint32_t>& lengths)
{
    size_t at = 2;
    bool final = false;
    while (!final) {
        if (at + 5 > z.size() || (z[at] >> 1 & 3) != 0)
            return false;
        final = z[at] & 1;
        const uint32_t length = z[at + 1] | z[at + 2] << 8;
        if ((length ^ 0xFFFF) != uint32_t(z[at + 3] | z[at + 4] << 8))
            return false;
        lengths.push_back(length);
        at += 5 + length;
    }
    return at + 4 == z.size(); // only the checksum follows
}

// Image data that a dynamic block cannot shrink (random pixels of a small image, where the code
// tables outweigh what they save) or cannot hold (symbol lists that memory refuses) goes out as
// stored blocks of 32768 bytes, the last one with the rest, and still reads back.
TEST(PngEncoderTest, ImageDataFallsBackToStoredBlocks)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        size_t largestAllocation;
    };
    const Case cases[] = {
        {"random pixels, small image", 8, 8, SIZE_MAX},
        {"symbol lists cannot be had", 300, 250, 3 * 512 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(bitmap.Create(kFormatA8R8G8B8, {c.width, c.height}));
        FillRandom(bitmap, 77);
        MemoryStream<> stream;
        PngBitmapEncoder<MemoryStream<>, LimitedAllocator> encoder;
        encoder.SetStream(&stream);
        LimitedAllocator::largest = c.largestAllocation;
        const bool ok = encoder.Encode(bitmap);
        LimitedAllocator::largest = SIZE_MAX;
        ASSERT_TRUE(ok);
        const std::vector<uint8_t> file(stream.Data(), stream.Data() + stream.Size());
        const std::vector<Chunk> chunks = ParseChunks(file);
        ASSERT_EQ(ChunkOrder(chunks), "IHDR IDAT IEND");
        std::vector<uint32_t> lengths;
        ASSERT_TRUE(StoredBlockLengths(chunks[1].data, lengths));
        const size_t raw = size_t(c.width * 4 + 1) * c.height;
        size_t total = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            if (i + 1 < lengths.size()) {
                EXPECT_EQ(lengths[i], 32768u) << "block " << i;
            }
            total += lengths[i];
        }
        EXPECT_EQ(total, raw);
        EXPECT_EQ(lengths.size(), (raw + 32767) / 32768);
        const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(file);
        ASSERT_TRUE(image.ok) << image.error;
        for (uint32_t y = 0; y < c.height; ++y)
            ASSERT_EQ(image.rows[y], ExpectedRow(bitmap, Formats()[14], y)) << "row " << y;
    }
}

// Test hooks of the encoder set for one scope: a small block size, and a count of the blocks.
class SmallBlocks {
public:
    explicit SmallBlocks(uint32_t bytes)
    {
        blocks = 0;
        Png::SetBlockBytesForTesting(bytes);
        Png::WatchBlocksForTesting([](uint32_t written) { blocks = written; });
    }
    ~SmallBlocks()
    {
        Png::SetBlockBytesForTesting(0);
        Png::WatchBlocksForTesting(nullptr);
    }
    SmallBlocks(const SmallBlocks&) = delete;
    SmallBlocks& operator=(const SmallBlocks&) = delete;

    static inline uint32_t blocks = 0;
};

// Images coded in many small blocks, whose edges fall inside rows, inside pixels and inside
// 16-bit samples, in every format, one pixel wide or one row high: each block's rows filtered
// on their own still make the Sub- then Up-filtered rows of the whole image in one zlib stream
// over several IDAT chunks, which zlib, libpng and our own decoder all read to the same pixels.
TEST(PngEncoderTest, ImagesInManyBlocksRoundTrip)
{
    struct Shape {
        uint32_t width, height, extraPitch;
    };
    const Shape shapes[] = {{1, 300, 0}, {300, 1, 0}, {37, 41, 3}, {129, 17, 0}};
    const uint32_t blockSizes[] = {16, 37, 1001};
    uint32_t seed = 500;
    for (const FormatCase& f : Formats()) {
        for (const Shape& shape : shapes) {
            Bitmap<Qel::Allocator> bitmap;
            ASSERT_TRUE(CreateBitmap(bitmap, f, shape.width, shape.height, shape.extraPitch));
            FillRandom(bitmap, seed++);
            // Half the rows repeat the row above: Up filters them to zeros that blocks match.
            for (uint32_t y = 1; y < shape.height; y += 2)
                std::memcpy(static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch,
                            static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y - 1) * bitmap.info.pitch,
                            bitmap.info.pitch);
            const uint32_t bpp = GetBitsPerPixel(f.format);
            const uint32_t rowBytes = uint32_t((uint64_t(shape.width) * bpp + 7) / 8);
            const size_t raw = size_t(rowBytes + 1) * shape.height;
            for (uint32_t blockBytes : blockSizes) {
                SCOPED_TRACE(std::string(f.name) + " " + std::to_string(shape.width) + "x" +
                             std::to_string(shape.height) + " in blocks of " + std::to_string(blockBytes));
                bool ok = false;
                std::vector<uint8_t> file;
                uint32_t blocks = 0;
                {
                    const SmallBlocks small(blockBytes);
                    file = EncodeToMemory(bitmap, ok);
                    blocks = SmallBlocks::blocks;
                }
                ASSERT_TRUE(ok);
                EXPECT_GE(blocks, (raw + blockBytes - 1) / blockBytes);

                const std::vector<Chunk> chunks = ParseChunks(file);
                for (const Chunk& c : chunks)
                    EXPECT_TRUE(c.crcOk) << c.type;
                EXPECT_EQ(ChunkKinds(chunks), !f.paletteFormat ? "IHDR IDAT IEND"
                                              : FindChunk(chunks, "tRNS") ? "IHDR PLTE tRNS IDAT IEND"
                                                                          : "IHDR PLTE IDAT IEND");
                bool inflated = false;
                const std::vector<uint8_t> data = InflateZlib(ImageData(chunks), raw, inflated);
                ASSERT_TRUE(inflated);
                ASSERT_EQ(data.size(), raw);
                ExpectRowsUnfilterToTheBitmap(data, rowBytes, bpp, bitmap, f);

                const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(file);
                ASSERT_TRUE(image.ok) << image.error;
                for (uint32_t y = 0; y < shape.height; ++y) {
                    std::vector<uint8_t> expected = ExpectedRow(bitmap, f, y);
                    std::vector<uint8_t> actual = image.rows[y];
                    MaskTail(expected, shape.width, bpp);
                    MaskTail(actual, shape.width, bpp);
                    ASSERT_EQ(actual, expected) << "libpng, row " << y;
                }

                Bitmap<Qel::Allocator> decoded;
                ASSERT_TRUE(DecodeWithOurs(file, decoded));
                ASSERT_EQ(decoded.info.format, f.format);
                for (uint32_t y = 0; y < shape.height; ++y) {
                    const auto* a = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
                    const auto* b = static_cast<const uint8_t*>(decoded.info.pixels) + size_t(y) * decoded.info.pitch;
                    std::vector<uint8_t> expected(a, a + rowBytes), actual(b, b + rowBytes);
                    MaskTail(expected, shape.width, bpp);
                    MaskTail(actual, shape.width, bpp);
                    ASSERT_EQ(actual, expected) << "own decoder, row " << y;
                }
            }
        }
    }
}

// A block's matches reach back into the blocks before it, as far as the window goes: one long
// row that repeats 64 random pixels costs little more in small blocks than as one block.
TEST(PngEncoderTest, MatchesReachBackAcrossBlocks)
{
    constexpr uint32_t kWidth = 16000, kPeriod = 64;
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(bitmap.Create(kFormatA8R8G8B8, {kWidth, 1}));
    FillRandom(bitmap, 31);
    auto* pixels = static_cast<uint8_t*>(bitmap.info.pixels);
    for (uint32_t i = kPeriod * 4; i < kWidth * 4; ++i)
        pixels[i] = pixels[i - kPeriod * 4];
    bool ok = false;
    const size_t whole = EncodeToMemory(bitmap, ok).size();
    ASSERT_TRUE(ok);
    std::vector<uint8_t> file;
    {
        const SmallBlocks small(4096);
        file = EncodeToMemory(bitmap, ok);
    }
    ASSERT_TRUE(ok);
    // 16 blocks of a few dozen bytes of code tables each (about 1.6 KB in all); a block that
    // could not reach back would send its first 256 bytes as literals again (about 5.7 KB).
    EXPECT_LT(file.size(), whole + 16 * 100) << "one block: " << whole << " bytes";
    const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(file);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.rows[0], ExpectedRow(bitmap, Formats()[14], 0));
}

// Large random pixels still go into one dynamic block: literal codes of about eight bits stay
// well within 105 % of the data.
TEST(PngEncoderTest, LargeRandomImageStaysOneDynamicBlock)
{
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(bitmap.Create(kFormatA8R8G8B8, {300, 250}));
    FillRandom(bitmap, 78);
    bool ok = false;
    const std::vector<uint8_t> file = EncodeToMemory(bitmap, ok);
    ASSERT_TRUE(ok);
    const std::vector<Chunk> chunks = ParseChunks(file);
    ASSERT_EQ(ChunkOrder(chunks), "IHDR IDAT IEND");
    const std::vector<uint8_t>& z = chunks[1].data;
    EXPECT_EQ(z[2] & 7, 5) << "final dynamic block";
    EXPECT_LE(z.size(), size_t(300 * 4 + 1) * 250 * 105 / 100 + 6);
    const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(file);
    ASSERT_TRUE(image.ok) << image.error;
}

// A stream that takes a byte budget and then fails, or claims success for fewer bytes.
class FailingStream {
public:
    explicit FailingStream(size_t budget, bool shortWrite) : budget_(budget), shortWrite_(shortWrite) {}
    bool Write(const void* data, uint32_t size, uint32_t* written)
    {
        const size_t take = size < budget_ ? size : budget_;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + take);
        budget_ -= take;
        *written = uint32_t(take);
        return take == size || shortWrite_;
    }
    std::vector<uint8_t> bytes;

private:
    size_t budget_;
    bool shortWrite_;
};

TEST(PngEncoderTest, FailedWritesFailTheEncode)
{
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(bitmap.Create(21, kFormatP8, {40, 30}));
    FillRandom(bitmap, 9);
    bool ok = false;
    const size_t fileSize = EncodeToMemory(bitmap, ok).size();
    ASSERT_TRUE(ok);
    // Inside the signature, IHDR, PLTE, tRNS, IDAT and IEND, and one byte short of the end.
    const size_t budgets[] = {0, 5, 8, 20, 33, 33 + 780, 33 + 780 + 100, fileSize - 12, fileSize - 1};
    for (bool shortWrite : {false, true}) {
        for (size_t budget : budgets) {
            SCOPED_TRACE(std::to_string(budget) + (shortWrite ? " short write" : " failed write"));
            FailingStream stream(budget, shortWrite);
            PngBitmapEncoder<FailingStream, Qel::Allocator> encoder;
            encoder.SetStream(&stream);
            EXPECT_FALSE(encoder.Encode(bitmap));
            EXPECT_LE(stream.bytes.size(), budget);
            EXPECT_EQ(bitmap.lockCount, 0u);
        }
    }
    PngBitmapEncoder<FailingStream, Qel::Allocator> withoutStream;
    EXPECT_FALSE(withoutStream.Encode(bitmap));
}

// Our files against libpng's at its defaults on the kinds of picture the model export writes.
// Photo-like and smooth pictures stay within a fifth over libpng. A flat graphic cannot: the
// match rule sends every long run of equal filtered bytes to the far end of the 512-byte window
// (of equal matches the oldest wins), paying 8 extra distance bits per 258 bytes where zlib
// pays none, and the small window misses repeats a row or more back; about 2.2 times is what
// that rule gives, so the bound there only guards against getting worse.
TEST(PngEncoderTest, FileSizesAgainstLibpng)
{
    using namespace TestSupport;
    struct Case {
        const char* name;
        std::vector<uint8_t> rgb;
        double bound;
    };
    const Case cases[] = {
        {"photo-like", PhotoLikeRgb(kMeasureWidth, kMeasureHeight), 1.2},
        {"smooth", SmoothImage(kMeasureWidth, kMeasureHeight), 1.2},
        {"flat graphic", FlatGraphicImage(kMeasureWidth, kMeasureHeight), 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(bitmap.Create(kFormatR8G8B8, {kMeasureWidth, kMeasureHeight}));
        auto* pixels = static_cast<uint8_t*>(bitmap.info.pixels);
        for (size_t i = 0; i < c.rgb.size(); i += 3) {
            pixels[i] = c.rgb[i + 2];
            pixels[i + 1] = c.rgb[i + 1];
            pixels[i + 2] = c.rgb[i];
        }
        bool ok = false;
        const std::vector<uint8_t> ours = EncodeToMemory(bitmap, ok);
        ASSERT_TRUE(ok);
        const std::vector<uint8_t> theirs = WriteWithLibpng(c.rgb, kMeasureWidth, kMeasureHeight);
        ASSERT_FALSE(theirs.empty());
        EXPECT_LE(double(ours.size()), c.bound * double(theirs.size())) << ours.size() << " vs " << theirs.size();
        EXPECT_EQ(ChunkKinds(ParseChunks(ours)), "IHDR IDAT IEND");
        const LibpngImage image = ReadWithLibpng(ours);
        ASSERT_TRUE(image.ok) << image.error;
        for (uint32_t y = 0; y < kMeasureHeight; y += 97)
            ASSERT_TRUE(std::equal(image.rows[y].begin(), image.rows[y].end(), c.rgb.begin() + long(y) * kMeasureWidth * 3))
                << "row " << y;
    }
}

// A descriptor far beyond the block cap: its sizes are worked out in 64 bits and refused before
// a single pixel is read (in 32 bits they would wrap to a small block and read past the pixels).
TEST(PngEncoderTest, ImageBeyondTheBlockCapFailsWithoutReadingPixels)
{
    struct Case {
        const char* name;
        uint32_t format, width, height;
    };
    const Case cases[] = {
        {"raw data wraps 32 bits", kFormatA8R8G8B8, 70000, 70000},
        {"raw data just over the cap", kFormatL8, 32768, 32769},
        {"row wraps 32 bits", kFormatA16B16G16R16, 0x20000001, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBitmap bitmap;
        uint8_t pixels[16] = {};
        bitmap.info.format = c.format;
        bitmap.info.width = c.width;
        bitmap.info.height = c.height;
        bitmap.info.pitch = uint32_t(std::min<uint64_t>(PackedRowBytes(c.format, c.width), UINT32_MAX));
        bitmap.info.pixels = pixels;
        bool ok = true;
        EncodeToMemory(bitmap, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(bitmap.lockCount, 0u);
        bitmap.info = BitmapInfo{};
    }
}

TEST(PngEncoderTest, RowSizesFollowDepthAndColourType)
{
    struct Case {
        uint32_t width, bitDepth, colourType, rowBytes;
    };
    const Case cases[] = {
        {13, 1, 0, 2},   {13, 2, 0, 4},   {13, 4, 3, 7},   {13, 8, 3, 13},  {13, 16, 0, 26}, {13, 8, 2, 39},
        {13, 16, 2, 78}, {13, 8, 4, 26},  {13, 16, 4, 52}, {13, 8, 6, 52},  {13, 16, 6, 104},
        // Pairs that PNG does not define.
        {13, 16, 3, 0},  {13, 4, 2, 0},   {13, 3, 0, 0},   {13, 8, 1, 0},   {13, 8, 7, 0},
        // A row that would not fit in 32 bits.
        {0xFFFFFFFF, 16, 6, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Png::GetRowBytes(c.width, c.bitDepth, c.colourType), c.rowBytes)
            << c.width << " " << c.bitDepth << " " << c.colourType;
}

// ---- files ----

bool MakeRgba(Bitmap<Qel::Allocator>& bitmap, uint32_t seed)
{
    if (!bitmap.Create(kFormatA8R8G8B8, {64, 48}))
        return false;
    FillRandom(bitmap, seed);
    return true;
}

TEST(PngEncoderTest, EncodesOverAFileStream)
{
    TestSupport::TempFolder folder;
    const std::string path = folder.File("texture.png");
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(MakeRgba(bitmap, 3));
    {
        Qel::FileStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), Qel::FileStream::kWrite));
        PngBitmapEncoder<Qel::FileStream, Qel::Allocator> encoder;
        encoder.SetStream(&stream);
        ASSERT_TRUE(encoder.Encode(bitmap));
    }
    const std::string bytes = TestSupport::ReadBytes(path);
    const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng({bytes.begin(), bytes.end()});
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.rows[47], ExpectedRow(bitmap, Formats()[14], 47));
}

TEST(PngEncoderTest, SavedFileReplacesTheTargetOnlyWhenComplete)
{
    TestSupport::TempFolder folder;
    const std::string path = folder.File("texture.png");
    const std::string previous = "previous contents";
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(MakeRgba(bitmap, 4));
    Bitmap<Qel::Allocator> refused;
    ASSERT_TRUE(refused.Create(35, {4, 4}));

    struct Case {
        const char* name;
        IBitmap* bitmap;
        int failWrite;
        bool failCommit;
        bool saves;
    };
    const Case cases[] = {
        {"refused format", &refused, 0, false, false},
        {"write fails in the image data", &bitmap, 3, false, false},
        {"write fails at the first byte", &bitmap, 1, false, false},
        {"rename fails", &bitmap, 0, true, false},
        {"saved", &bitmap, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::WriteBytes(path, previous));
        Platform::AtomicFileWriter::FailWriteForTesting(c.failWrite);
        Platform::AtomicFileWriter::FailCommitForTesting(c.failCommit);
        const bool saved = SavePngFile(path.c_str(), *c.bitmap);
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        Platform::AtomicFileWriter::FailCommitForTesting(false);
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u) << "a temporary file was left behind";
        const std::string bytes = TestSupport::ReadBytes(path);
        if (!c.saves) {
            EXPECT_EQ(bytes, previous);
            continue;
        }
        const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng({bytes.begin(), bytes.end()});
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.rows[0], ExpectedRow(bitmap, Formats()[14], 0));
    }
    EXPECT_FALSE(SavePngFile(folder.File("missing/texture.png").c_str(), bitmap));
}

} // namespace
