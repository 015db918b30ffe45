// sanitize: address
#include "export/TargaWriter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/BuiltinMemoryStream.h"
#include "imaging/PixelFormat.h"
#include "imaging/TargaReader.h"
#include "platform/AtomicFile.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/Utf16Text.h"

namespace {

using Qel::Imaging::Bitmap;
using Qel::Imaging::TargaWriter;
using Image = Bitmap<Qel::Allocator>;
using Bytes = std::vector<uint8_t>;

class TargaWriterTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::AtomicFileWriter::FailWriteForTesting(0); }

    // Writes the bitmap to a file and gives back the file's bytes; ok tells the writer's result.
    std::string Write(Image& image, bool rle, bool& ok, uint16_t x = 0, uint16_t y = 0)
    {
        const std::u16string path = TestSupport::Utf16(m_folder.File("t.tga"));
        Qel::CachedFileStream<2048> stream;
        EXPECT_TRUE(stream.Open(TestSupport::View(path), Qel::CachedFileStream<2048>::kWrite));
        TargaWriter::Settings settings;
        settings.stream = &stream;
        settings.rle = rle;
        settings.xOrigin = x;
        settings.yOrigin = y;
        ok = TargaWriter::Write(settings, image);
        const bool closed = stream.Close();
        ok = ok && closed;
        return TestSupport::ReadBytes(m_folder.File("t.tga"));
    }

    static Bytes Pixels(const std::string& file) { return Bytes(file.begin() + 18, file.end()); }

    TestSupport::TempFolder m_folder;
};

void Make(Image& image, uint32_t format, uint32_t width, uint32_t height, const Bytes& rows, uint32_t pitch = 0)
{
    ASSERT_TRUE(pitch ? image.Create(format, {width, height}, pitch) : image.Create(format, {width, height}));
    const uint32_t rowBytes = uint32_t(rows.size() / height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(image.info.pixels) + size_t(y) * image.info.pitch, rows.data() + size_t(y) * rowBytes,
                    rowBytes);
}

// The packet rules of the format, on 8-bit rows.
TEST_F(TargaWriterTest, RunLengthPacketsFollowTheRows)
{
    Bytes alternating;
    for (int i = 0; i < 300; ++i)
        alternating.push_back(uint8_t(i & 1));
    Bytes packetsOfAlternating = {0x7F};
    for (int i = 0; i < 128; ++i)
        packetsOfAlternating.push_back(uint8_t(i & 1));
    packetsOfAlternating.push_back(0x7F);
    for (int i = 0; i < 128; ++i)
        packetsOfAlternating.push_back(uint8_t(i & 1));
    packetsOfAlternating.push_back(43);
    for (int i = 0; i < 44; ++i)
        packetsOfAlternating.push_back(uint8_t(i & 1));
    const struct {
        const char* label;
        uint32_t width, height;
        Bytes rows, packets;
    } cases[] = {
        {"run, raw, run", 8, 1, {5, 5, 5, 7, 8, 9, 9, 9}, {0x82, 5, 0x02, 7, 8, 9, 0x81, 9}},
        {"one pixel wide", 1, 3, {4, 4, 6}, {0x00, 4, 0x00, 4, 0x00, 6}},
        {"128 equal", 128, 1, Bytes(128, 7), {0xFF, 7}},
        {"129 equal", 129, 1, Bytes(129, 7), {0xFF, 7, 0x00, 7}},
        {"packets stop at the row's end", 3, 2, {1, 1, 1, 1, 1, 1}, {0x82, 1, 0x82, 1}},
        {"alternating", 300, 1, alternating, packetsOfAlternating},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Image image;
        Make(image, Qel::Imaging::kFormatL8, c.width, c.height, c.rows);
        bool ok = false;
        const std::string file = Write(image, true, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(uint8_t(file[2]), 11) << "grey, run-length";
        EXPECT_EQ(Pixels(file), c.packets);
    }
}

TEST_F(TargaWriterTest, HeaderFieldsPerFormat)
{
    const struct {
        uint32_t format, bytesPerPixel;
        uint8_t rawType, depth, descriptor;
    } cases[] = {
        {Qel::Imaging::kFormatR8G8B8, 3, 2, 24, 0x20},
        {Qel::Imaging::kFormatA8R8G8B8, 4, 2, 32, 0x28},
        {Qel::Imaging::kFormatX1R5G5B5, 2, 2, 16, 0x20},
        {Qel::Imaging::kFormatL8, 1, 3, 8, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        for (bool rle : {false, true}) {
            Image image;
            Make(image, c.format, 300, 2, TestSupport::RandomBytes(size_t(300) * 2 * c.bytesPerPixel, 5));
            bool ok = false;
            const std::string file = Write(image, rle, ok, 0x1234, 7);
            ASSERT_TRUE(ok);
            const Bytes header(file.begin(), file.begin() + 18);
            const Bytes expected = {0, 0, uint8_t(c.rawType + (rle ? 8 : 0)), 0, 0, 0, 0, 0, 0x34, 0x12, 7, 0,
                                    0x2C, 0x01, 2, 0, c.depth, c.descriptor};
            EXPECT_EQ(header, expected);
        }
    }
}

// Rows whose pitch is larger than their pixels go out one by one without the padding; a
// packed image goes out whole.
TEST_F(TargaWriterTest, RawRowsSkipThePadding)
{
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t pitch : {6u, 8u}) {
        Image image;
        Make(image, Qel::Imaging::kFormatR8G8B8, 2, 2, rows, pitch);
        bool ok = false;
        const std::string file = Write(image, false, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(Pixels(file), rows) << pitch;
    }
}

// What our own reader and the raw path make of a photo-like image written run-length.
TEST_F(TargaWriterTest, PhotoLikeImageRoundTrips)
{
    const uint32_t w = 517, h = 93;
    for (uint32_t format : {Qel::Imaging::kFormatA8R8G8B8, Qel::Imaging::kFormatR8G8B8}) {
        const uint32_t p = format == Qel::Imaging::kFormatA8R8G8B8 ? 4 : 3;
        Image image;
        Make(image, format, w, h, TestSupport::PhotoLikeImage(w, h, p, 9));
        // Flat stretches make runs as well as raw packets.
        std::memset(image.info.pixels, 0x40, size_t(image.info.pitch) * 10);
        bool ok = false;
        const std::string rle = Write(image, true, ok);
        ASSERT_TRUE(ok);
        Qel::BuiltinMemoryStream in(rle.data(), uint32_t(rle.size()));
        Image back;
        ASSERT_TRUE(Qel::Imaging::TargaReader(in, back));
        ASSERT_EQ(back.info.format, format);
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(back.info.pixels) + size_t(y) * back.info.pitch,
                                  static_cast<uint8_t*>(image.info.pixels) + size_t(y) * image.info.pitch, size_t(w) * p),
                      0)
                << "row " << y;
        EXPECT_LT(rle.size(), 18 + size_t(w) * h * p + size_t(h) * ((w + 127) / 128));
    }
}

TEST_F(TargaWriterTest, RefusesWhatTheFormatCannotHold)
{
    const struct {
        const char* label;
        uint32_t format, width, height;
    } cases[] = {
        {"32-bit without alpha", Qel::Imaging::kFormatX8R8G8B8, 4, 4},
        {"64-bit", Qel::Imaging::kFormatA16B16G16R16, 4, 4},
        {"wider than 65535", Qel::Imaging::kFormatL8, 65536, 1},
        {"taller than 65535", Qel::Imaging::kFormatL8, 1, 65536},
    };
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(image.Create(c.format, {c.width, c.height})) << c.label;
        bool ok = true;
        Write(image, true, ok);
        EXPECT_FALSE(ok) << c.label;
        EXPECT_EQ(image.lockCount, 0u) << c.label << ": the bitmap is unlocked again";
    }
    Image empty;
    bool ok = true;
    Write(empty, false, ok);
    EXPECT_FALSE(ok) << "an empty bitmap";
    TargaWriter::Settings noStream;
    EXPECT_FALSE(TargaWriter::Write(noStream, empty));
}

// A stream that stops taking bytes fails the write, whichever write it was.
TEST_F(TargaWriterTest, AFailingStreamFailsTheWrite)
{
    Image image;
    Make(image, Qel::Imaging::kFormatA8R8G8B8, 400, 40, TestSupport::RandomBytes(size_t(400) * 40 * 4, 2));
    for (int failAt = 1; failAt <= 3; ++failAt) {
        Platform::AtomicFileWriter::FailWriteForTesting(failAt);
        bool ok = true;
        Write(image, true, ok);
        EXPECT_FALSE(ok) << failAt;
        EXPECT_EQ(image.lockCount, 0u);
    }
}

} // namespace
