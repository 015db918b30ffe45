// The PNG writer's own memory on textures of a photograph's size: every block of the codec
// passes through the encoder's allocator, which counts it here. The image data is coded in
// blocks of bounded size, so what the encoder holds beside the image stays the same whatever
// the image's size, and the file it writes still reads back exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/MemoryStream.h"
#include "imaging/PngDecoder.h"
#include "imaging/PngEncoder.h"
#include "support/PngReference.h"

namespace {

using namespace Qel::Imaging;

// Raw memory for the encoder that keeps the bytes it has handed out and their highest total.
struct CountingAllocator {
    static inline std::atomic<uint64_t> live{0};
    static inline std::atomic<uint64_t> peak{0};
    // Each block carries its size in front, aligned as malloc aligns.
    static constexpr size_t kHeader = 16;

    static void* Alloc(size_t bytes)
    {
        auto* block = static_cast<uint8_t*>(std::malloc(bytes + kHeader));
        if (!block)
            return nullptr;
        std::memcpy(block, &bytes, sizeof bytes);
        const uint64_t now = live += bytes;
        uint64_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        return block + kHeader;
    }
    static void Free(void* pointer)
    {
        if (!pointer)
            return;
        auto* block = static_cast<uint8_t*>(pointer) - kHeader;
        size_t bytes = 0;
        std::memcpy(&bytes, block, sizeof bytes);
        live -= bytes;
        std::free(block);
    }
};

// Smooth ramps with a little grain in every channel, alpha mostly opaque: a photograph's
// texture as far as the match search is concerned, and cheap to make at this size.
void FillPhotoTexture(Bitmap<Qel::Allocator>& bitmap)
{
    uint32_t noise = 777;
    for (uint32_t y = 0; y < bitmap.info.height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        for (uint32_t x = 0; x < bitmap.info.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t grain = noise >> 30;
            row[x * 4] = uint8_t((x >> 4) + grain);
            row[x * 4 + 1] = uint8_t((y >> 4) + (x >> 5) + grain);
            row[x * 4 + 2] = uint8_t(((x + 2 * y) >> 5) + grain);
            row[x * 4 + 3] = uint8_t(x % 997 == 0 ? 128 : 255);
        }
    }
}

struct Encoded {
    bool ok = false;
    uint64_t peak = 0;
    uint64_t leftOver = 0;
    std::vector<uint8_t> file;
};

Encoded EncodeCounted(IBitmap& bitmap)
{
    Encoded out;
    Qel::MemoryStream<> stream; // its memory is the file's, not the encoder's
    {
        CountingAllocator::peak = CountingAllocator::live.load();
        const uint64_t before = CountingAllocator::live;
        PngBitmapEncoder<Qel::MemoryStream<>, CountingAllocator> encoder;
        encoder.SetStream(&stream);
        out.ok = encoder.Encode(bitmap);
        out.peak = CountingAllocator::peak - before;
        out.leftOver = CountingAllocator::live - before;
    }
    out.file.assign(stream.Data(), stream.Data() + stream.Size());
    return out;
}

// What the encoder may hold beside the image: the block of filtered bytes, its symbol lists,
// the coded output and its chunk (about 12 MiB), with room to spare; a texture of 4000 x 3000
// coded as one block took some 600 MiB.
constexpr uint64_t kEncoderBound = uint64_t(24) << 20;

TEST(PngEncoderMemoryTest, TheEncodersMemoryIsBoundedWhateverTheImageSize)
{
    // The smaller image, a dozen blocks already, is read back whole; the larger one's pixels
    // would only add seconds (the slow pass reads back far larger ones).
    const struct {
        uint32_t width, height;
        bool readBack;
    } sizes[] = {{2000, 1500, true}, {4000, 3000, false}};
    uint64_t peaks[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        const uint32_t width = sizes[i].width, height = sizes[i].height;
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(bitmap.Create(kFormatA8R8G8B8, {width, height}));
        FillPhotoTexture(bitmap);
        const Encoded encoded = EncodeCounted(bitmap);
        ASSERT_TRUE(encoded.ok);
        peaks[i] = encoded.peak;
        EXPECT_LE(encoded.peak, kEncoderBound) << encoded.peak / 1024 << " KiB";
        EXPECT_EQ(encoded.leftOver, 0u) << "the encoder hands back everything it took";
        if (!sizes[i].readBack)
            continue;

        // libpng reads every pixel back (rows in file order: R, G, B, A).
        const TestSupport::LibpngImage image = TestSupport::ReadWithLibpng(encoded.file);
        ASSERT_TRUE(image.ok) << image.error;
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        uint32_t mismatched = 0;
        std::vector<uint8_t> expected(size_t(width) * 4);
        for (uint32_t y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
            for (uint32_t x = 0; x < width; ++x) {
                expected[x * 4] = row[x * 4 + 2];
                expected[x * 4 + 1] = row[x * 4 + 1];
                expected[x * 4 + 2] = row[x * 4];
                expected[x * 4 + 3] = row[x * 4 + 3];
            }
            mismatched += image.rows[y] != expected;
        }
        EXPECT_EQ(mismatched, 0u) << "rows libpng read differently";

        // And so does our own decoder, into the same pixel format.
        Qel::MemoryStream<> stream;
        uint32_t written = 0;
        ASSERT_TRUE(stream.Write(encoded.file.data(), uint32_t(encoded.file.size()), &written));
        ASSERT_TRUE(stream.Seek(0));
        PngBitmapDecoder<Qel::MemoryStream<>, Qel::Allocator> decoder;
        decoder.SetStream(&stream);
        Bitmap<Qel::Allocator> decoded;
        ASSERT_TRUE(decoder.Decode(decoded));
        ASSERT_EQ(decoded.info.format, kFormatA8R8G8B8);
        mismatched = 0;
        for (uint32_t y = 0; y < height; ++y)
            mismatched += std::memcmp(static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch,
                                      static_cast<const uint8_t*>(decoded.info.pixels) + size_t(y) * decoded.info.pitch,
                                      size_t(width) * 4) != 0;
        EXPECT_EQ(mismatched, 0u) << "rows our decoder read differently";
    }
    std::printf("encoder's peak: %llu KiB at 2000 x 1500, %llu KiB at 4000 x 3000\n",
                (unsigned long long)(peaks[0] / 1024), (unsigned long long)(peaks[1] / 1024));
    // Four times the pixels, the same blocks: the encoder's memory does not follow the image.
    EXPECT_LE(peaks[1], peaks[0] + (uint64_t(1) << 20)) << peaks[0] / 1024 << " KiB, then " << peaks[1] / 1024 << " KiB";
}

} // namespace
