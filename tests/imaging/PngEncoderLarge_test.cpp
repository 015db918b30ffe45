// ctest-label: slow
// Textures at the sizes the model export pads to: 8192 x 8192 and 16384 x 16384 RGBA, whose
// filtered data is too large to code as one deflate block. Seconds and gigabytes each, so these
// run outside the quick pass.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/MemoryStream.h"
#include "imaging/PngEncoder.h"
#include "support/TestImages.h"

namespace {

using namespace Qel::Imaging;

using MemoryEncoder = PngBitmapEncoder<Qel::MemoryStream<>, Qel::Allocator>;

// Pixels of format 21 (bytes B, G, R, A in memory).
bool MakeBitmap(Bitmap<Qel::Allocator>& bitmap, uint32_t width, uint32_t height)
{
    return bitmap.Create(kFormatA8R8G8B8, Size{width, height});
}

void FillFlat(Bitmap<Qel::Allocator>& bitmap)
{
    for (uint32_t y = 0; y < bitmap.info.height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        for (uint32_t x = 0; x < bitmap.info.width; ++x) {
            const uint8_t pixel[4] = {0x40, 0x80, 0xC0, 0xFF};
            std::memcpy(row + size_t(x) * 4, pixel, 4);
        }
    }
}

void FillFromSamples(Bitmap<Qel::Allocator>& bitmap, const std::vector<uint8_t>& rgba)
{
    const uint32_t width = bitmap.info.width;
    for (uint32_t y = 0; y < bitmap.info.height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        const uint8_t* in = rgba.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 4] = in[x * 4 + 2];
            row[x * 4 + 1] = in[x * 4 + 1];
            row[x * 4 + 2] = in[x * 4];
            row[x * 4 + 3] = in[x * 4 + 3];
        }
    }
}

// Smooth gradients with a little noise: photo-like, and cheap enough for a gigapixel.
void FillGradient(Bitmap<Qel::Allocator>& bitmap)
{
    uint32_t state = 12345;
    for (uint32_t y = 0; y < bitmap.info.height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        for (uint32_t x = 0; x < bitmap.info.width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const uint32_t noise = state & 3;
            row[x * 4] = uint8_t((x >> 6) + noise);
            row[x * 4 + 1] = uint8_t((y >> 6) + noise);
            row[x * 4 + 2] = uint8_t(((x + y) >> 7) + noise);
            row[x * 4 + 3] = uint8_t(255 - (noise & 1));
        }
    }
}

uint64_t EncodedSize(IBitmap& bitmap)
{
    Qel::MemoryStream<> stream;
    MemoryEncoder encoder;
    encoder.SetStream(&stream);
    EXPECT_TRUE(encoder.Encode(bitmap));
    return stream.Size();
}

// The four quadrants of bitmap, each as its own file.
uint64_t QuadrantsSize(const Bitmap<Qel::Allocator>& whole)
{
    const uint32_t w = whole.info.width / 2, h = whole.info.height / 2;
    uint64_t total = 0;
    for (uint32_t q = 0; q < 4; ++q) {
        Bitmap<Qel::Allocator> part;
        EXPECT_TRUE(MakeBitmap(part, w, h));
        const uint32_t x0 = (q % 2) * w, y0 = (q / 2) * h;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(part.info.pixels) + size_t(y) * part.info.pitch,
                        static_cast<const uint8_t*>(whole.info.pixels) + size_t(y0 + y) * whole.info.pitch +
                            size_t(x0) * 4,
                        size_t(w) * 4);
        total += EncodedSize(part);
    }
    return total;
}

struct ReadSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "read past the end");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void OnError(png_structp png, png_const_charp message)
{
    ADD_FAILURE() << "libpng: " << message;
    png_longjmp(png, 1);
}

struct ReadBack {
    bool finished = false;
    bool shapeMatches = false;
    uint32_t mismatchedRows = 0;
};

// Everything that must survive a longjmp lives in out or behind pointers, never in locals.
void ReadRows(png_structp png, png_infop info, const Bitmap<Qel::Allocator>& bitmap, uint8_t* row, ReadBack& out)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return;
    png_read_info(png, info);
    out.shapeMatches = png_get_image_width(png, info) == bitmap.info.width &&
                       png_get_image_height(png, info) == bitmap.info.height &&
                       png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA && png_get_bit_depth(png, info) == 8;
    if (!out.shapeMatches)
        return;
    png_set_bgr(png); // memory order of format 21
    png_read_update_info(png, info);
    const size_t rowBytes = size_t(bitmap.info.width) * 4;
    for (uint32_t y = 0; y < bitmap.info.height; ++y) {
        png_read_row(png, row, nullptr);
        if (std::memcmp(row, static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch,
                        rowBytes) != 0)
            ++out.mismatchedRows;
    }
    png_read_end(png, nullptr);
    out.finished = true;
}

// Reads the file with libpng a row at a time and compares every pixel with the bitmap.
void ExpectLibpngReadsBack(const uint8_t* file, size_t size, const Bitmap<Qel::Allocator>& bitmap)
{
    ReadSource source{file, size, 0};
    std::vector<uint8_t> row(size_t(bitmap.info.width) * 4);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, ReadFromMemory);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    ReadBack result;
    ReadRows(png, info, bitmap, row.data(), result);
    png_destroy_read_struct(&png, &info, nullptr);
    EXPECT_TRUE(result.shapeMatches);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.mismatchedRows, 0u);
}

constexpr uint32_t kLarge = 8192;
// What four 4096 x 4096 files give in total is the measure; one file may be this much larger.
constexpr double kMaxGrowth = 1.2;

TEST(PngEncoderLarge, Textures8192ComeOutNoLargerThanTheirQuadrants)
{
    const struct {
        const char* label;
        bool photo;
    } cases[] = {{"flat", false}, {"photo-like", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(MakeBitmap(bitmap, kLarge, kLarge));
        if (c.photo)
            FillFromSamples(bitmap, TestSupport::PhotoLikeImage(kLarge, kLarge, 4));
        else
            FillFlat(bitmap);

        Qel::MemoryStream<> stream;
        MemoryEncoder encoder;
        encoder.SetStream(&stream);
        ASSERT_TRUE(encoder.Encode(bitmap));
        const uint64_t whole = stream.Size();
        const uint64_t quadrants = QuadrantsSize(bitmap);
        EXPECT_LE(double(whole), double(quadrants) * kMaxGrowth) << whole << " bytes against " << quadrants;
        std::printf("%s 8192 x 8192: %llu bytes, four 4096 x 4096 files: %llu bytes\n", c.label,
                    (unsigned long long)whole, (unsigned long long)quadrants);
        ExpectLibpngReadsBack(stream.Data(), stream.Size(), bitmap);
    }
}

TEST(PngEncoderLarge, Texture16384EncodesAndReadsBackExactly)
{
    constexpr uint32_t kHuge = 16384;
    Bitmap<Qel::Allocator> bitmap;
    ASSERT_TRUE(MakeBitmap(bitmap, kHuge, kHuge));
    FillGradient(bitmap);
    Qel::MemoryStream<> stream;
    MemoryEncoder encoder;
    encoder.SetStream(&stream);
    ASSERT_TRUE(encoder.Encode(bitmap));
    std::printf("16384 x 16384: %u bytes\n", stream.Size());
    ExpectLibpngReadsBack(stream.Data(), stream.Size(), bitmap);
}

} // namespace
