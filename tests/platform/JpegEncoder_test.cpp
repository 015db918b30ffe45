// Motion-JPEG frames through libjpeg-turbo: decodable, the right way up, reusable across
// frames of any size, and refusing what it cannot encode.
#include "platform/JpegEncoder.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/JpegReference.h"

namespace {

// A bottom-up BGR picture: top half dark, bottom half light, blue growing to the right.
std::vector<uint8_t> TwoBands(uint32_t width, uint32_t height, uint32_t stride)
{
    std::vector<uint8_t> dib(size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y) { // y counts from the bottom row
        uint8_t* row = dib.data() + size_t(y) * stride;
        bool top = y >= height / 2;
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3 + 0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            row[x * 3 + 1] = top ? 20 : 230;
            row[x * 3 + 2] = top ? 20 : 230;
        }
    }
    return dib;
}

TEST(JpegEncoder, BottomUpFramesComeOutTopRowFirst)
{
    Platform::JpegEncoder encoder;
    struct Size {
        uint32_t width, height, stride;
    };
    for (Size s : {Size{64, 48, 192}, Size{3, 2, 12}, Size{17, 9, 60}, Size{64, 48, 192}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        auto dib = TwoBands(s.width, s.height, s.stride);
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(encoder.Compress(dib.data() + size_t(s.height - 1) * s.stride, -ptrdiff_t(s.stride),
                                     s.width, s.height, 95, &data, &size));
        std::vector<uint8_t> file(data, data + size);
        int width = 0, height = 0;
        std::vector<uint8_t> pixels = TestJpeg::DecodeBgr(file, &width, &height);
        ASSERT_EQ(width, int(s.width));
        ASSERT_EQ(height, int(s.height));
        // Top-left is dark, bottom-left light, after decoding in top-down order.
        const uint8_t* topLeft = pixels.data();
        const uint8_t* bottomLeft = pixels.data() + size_t(s.height - 1) * s.width * 3;
        EXPECT_LT(topLeft[1], 90);
        EXPECT_GT(bottomLeft[1], 160);
    }
}

TEST(JpegEncoder, RefusesWhatItCannotEncode)
{
    Platform::JpegEncoder encoder;
    std::vector<uint8_t> pixels(300, 0);
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_FALSE(encoder.Compress(pixels.data(), 30, 10, 10, 0, &data, &size));
    EXPECT_FALSE(encoder.Compress(pixels.data(), 30, 10, 10, 101, &data, &size));
    EXPECT_FALSE(encoder.Compress(pixels.data(), 30, 0, 10, 85, &data, &size));
    EXPECT_FALSE(encoder.Compress(pixels.data(), 30, 10, 0, 85, &data, &size));
    EXPECT_FALSE(encoder.Compress(nullptr, 30, 10, 10, 85, &data, &size));
    EXPECT_FALSE(encoder.Compress(pixels.data(), 30, 70000, 1, 85, &data, &size));
    // Still usable afterwards.
    EXPECT_TRUE(encoder.Compress(pixels.data(), 30, 10, 10, 85, &data, &size));
    EXPECT_GT(size, 100u);
}

TEST(JpegEncoder, OutputGrowsPastTheFirstBuffer)
{
    // Noise at quality 100 compresses poorly: well past the first output buffer.
    const uint32_t width = 512, height = 512;
    std::vector<uint8_t> noise(size_t(width) * 3 * height);
    uint32_t state = 12345;
    for (uint8_t& b : noise) {
        state = state * 1103515245 + 12345;
        b = uint8_t(state >> 16);
    }
    Platform::JpegEncoder encoder;
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(encoder.Compress(noise.data(), width * 3, width, height, 100, &data, &size));
    EXPECT_GT(size, 256u * 1024); // the first output buffer
    std::vector<uint8_t> file(data, data + size);
    int w = 0, h = 0;
    EXPECT_EQ(TestJpeg::DecodeBgr(file, &w, &h).size(), size_t(width) * 3 * height);
}

} // namespace
