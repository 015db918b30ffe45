// sanitize: address
// Recognition of image files from their first bytes, the caller's word for the type, and the
// out fields (Targa origin, PNG colour key), all over memory streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/BuiltinMemoryStream.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageFile.h"
#include "support/ImageFileBuilders.h"
#include "support/JpegReference.h"
#include "support/TestImages.h"

using namespace Qel::Imaging;
using namespace TestImageFiles;

namespace {

std::vector<uint8_t> PngRgb(uint32_t width, uint32_t height, bool withKey = false)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colourKey = withKey;
    layout.key.red = 1;
    layout.key.green = 2;
    layout.key.blue = 3;
    return WritePng(layout, TestSupport::PhotoLikeImage(width, height, 3));
}

std::vector<uint8_t> Bmp24(int32_t width, int32_t height)
{
    BmpLayout layout;
    layout.bits = 24;
    layout.width = width;
    layout.height = height;
    return BuildBmp(layout, BmpLogicalRows(layout));
}

std::vector<uint8_t> Jpeg(int width, int height)
{
    TestJpeg::EncodeOptions options;
    options.width = width;
    options.height = height;
    options.lumaH = options.lumaV = 2;
    return TestJpeg::Encode(TestSupport::PhotoLikeImage(uint32_t(width), uint32_t(height), 3), options);
}

std::vector<uint8_t> Tga(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t descriptor)
{
    TgaLayout layout = TgaShape(type, depth, width, height, descriptor);
    layout.originX = 300;
    layout.originY = 65535;
    return BuildTga(layout, TgaPixels(layout));
}

struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t fileType;
    bool ok;
    uint32_t format; // when ok
    bool targa = false;
};

TEST(ReadBitmapFile, ChoosesTheReader)
{
    auto cutJpeg = Jpeg(40, 40);
    cutJpeg.resize(size_t(TestJpeg::FindMarker(cutJpeg, 0xDA)) + 40); // damaged, but a JPEG all the same
    std::vector<uint8_t> soiGarbage(64, 0x5A);
    soiGarbage[0] = 0xFF;
    soiGarbage[1] = 0xD8;
    std::vector<uint8_t> v5Bmp = Bmp24(4, 4);
    v5Bmp[14] = 124;
    auto bmpAsPng = Bmp24(4, 4);
    const auto tinyTga = Tga(3, 8, 1, 1, 0x20); // 19 bytes: too short to recognise
    std::vector<uint8_t> noise = TestSupport::RandomBytes(100, 9);
    noise[1] = 0x33; // a colour-map type no Targa has

    const std::vector<Case> cases = {
        {"PNG recognised", PngRgb(5, 3), kFileTypeRecognise, true, kFormatR8G8B8},
        {"BMP recognised", Bmp24(5, 3), kFileTypeRecognise, true, kFormatR8G8B8},
        {"JPEG recognised", Jpeg(17, 9), kFileTypeRecognise, true, kFormatR8G8B8},
        {"Targa recognised", Tga(2, 32, 5, 3, 0x00), kFileTypeRecognise, true, kFormatA8R8G8B8, true},
        {"run-length grey Targa recognised", Tga(11, 8, 9, 4, 0x20), kFileTypeRecognise, true, kFormatL8, true},
        {"damaged JPEG still handed to the decoder", cutJpeg, kFileTypeRecognise, true, kFormatR8G8B8},
        {"SOI and garbage refused by the decoder", soiGarbage, kFileTypeRecognise, false, 0},
        {"BMP with a 124-byte info header", v5Bmp, kFileTypeRecognise, false, 0},
        {"Targa with descriptor 0x10 not recognised", Tga(2, 24, 5, 3, 0x10), kFileTypeRecognise, false, 0},
        {"Targa shorter than 32 bytes not recognised", tinyTga, kFileTypeRecognise, false, 0},
        {"Targa shorter than 32 bytes by the caller's word", tinyTga, kFileTypeTarga, true, kFormatL8, true},
        {"unrecognised bytes", noise, kFileTypeRecognise, false, 0},
        {"empty", {}, kFileTypeRecognise, false, 0},
        {"BMP by the caller's word", Bmp24(2, 2), kFileTypeBmp, true, kFormatR8G8B8},
        {"JPEG by the caller's word", Jpeg(8, 8), kFileTypeJpeg, true, kFormatR8G8B8},
        {"PNG by the caller's word", PngRgb(2, 2), kFileTypePng, true, kFormatR8G8B8},
        {"JPEG read as BMP", Jpeg(8, 8), kFileTypeBmp, false, 0},
        {"BMP read as PNG", bmpAsPng, kFileTypePng, false, 0},
        {"PNG read as Targa", PngRgb(2, 2), kFileTypeTarga, false, 0},
        {"unknown file type 5", Bmp24(2, 2), 5, false, 0},
    };
    for (const Case& c : cases) {
        Qel::BuiltinMemoryStream stream(c.file.data(), uint32_t(c.file.size()));
        Bitmap<Qel::Allocator> bitmap;
        BitmapFileSource source;
        source.stream = &stream;
        source.fileType = c.fileType;
        source.originX = source.originY = 77; // reset by every read
        EXPECT_EQ(ReadBitmapFile(source, bitmap), c.ok) << c.name;
        EXPECT_EQ(bitmap.lockCount, 0u) << c.name;
        if (c.ok) {
            EXPECT_EQ(bitmap.info.format, c.format) << c.name;
        }
        EXPECT_EQ(source.originX, c.targa ? 300u : 0u) << c.name;
        EXPECT_EQ(source.originY, c.targa ? 65535u : 0u) << c.name;
    }
}

TEST(ReadBitmapFile, RecognitionOrder)
{
    std::vector<uint8_t> bytes(32, 0);
    EXPECT_EQ(RecogniseBitmapFile(bytes.data(), 31), kFileTypeRecognise) << "fewer than 32 bytes";
    // Zeros are no Targa either: image type 0.
    EXPECT_EQ(RecogniseBitmapFile(bytes.data(), 32), kFileTypeRecognise);

    const uint8_t png[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::memcpy(bytes.data(), png, 8);
    EXPECT_EQ(RecogniseBitmapFile(bytes.data(), 32), kFileTypePng);
    bytes[0] = 'B';
    bytes[1] = 'M';
    EXPECT_EQ(RecogniseBitmapFile(bytes.data(), 32), kFileTypeBmp);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    EXPECT_EQ(RecogniseBitmapFile(bytes.data(), 32), kFileTypeJpeg);

    // A plausible Targa header: colour-map type 0, type and depth that fit, bits 4-5 0 or 2.
    struct TargaCase {
        uint8_t type, depth, descriptor;
        bool recognised;
    };
    const TargaCase targa[] = {{2, 16, 0x00, true},  {2, 24, 0x20, true},  {10, 32, 0x28, true},
                               {3, 8, 0x00, true},   {11, 8, 0x20, true},  {3, 16, 0x00, false},
                               {2, 8, 0x00, false},  {2, 24, 0x10, false}, {2, 24, 0x30, false},
                               {1, 8, 0x00, false},  {9, 8, 0x00, false}};
    for (const TargaCase& t : targa) {
        std::vector<uint8_t> header(32, 0);
        header[2] = t.type;
        header[16] = t.depth;
        header[17] = t.descriptor;
        EXPECT_EQ(RecogniseBitmapFile(header.data(), 32) == kFileTypeTarga, t.recognised)
            << int(t.type) << "/" << int(t.depth) << "/" << int(t.descriptor);
        header[1] = 1; // colour-mapped
        EXPECT_NE(RecogniseBitmapFile(header.data(), 32), kFileTypeTarga);
    }
}

TEST(ReadBitmapFile, OutFields)
{
    {
        const auto file = Tga(2, 24, 3, 2, 0x20);
        Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
        Bitmap<Qel::Allocator> bitmap;
        BitmapFileSource source;
        source.stream = &stream;
        source.colorKey = 5;
        ASSERT_TRUE(ReadBitmapFile(source, bitmap));
        EXPECT_EQ(source.originX, 300u);
        EXPECT_EQ(source.originY, 65535u);
        EXPECT_EQ(source.colorKey, ~uint64_t(0));
    }
    {
        const auto file = PngRgb(3, 2, true);
        Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
        Bitmap<Qel::Allocator> bitmap;
        BitmapFileSource source;
        source.stream = &stream;
        ASSERT_TRUE(ReadBitmapFile(source, bitmap));
        EXPECT_EQ(source.colorKey, 0x010203u);
    }
    {
        Bitmap<Qel::Allocator> bitmap;
        BitmapFileSource source;
        EXPECT_FALSE(ReadBitmapFile(source, bitmap)) << "no stream";
    }
}

TEST(ReadBitmapFile, StartsAtTheStreamPosition)
{
    for (const auto& image : {Bmp24(3, 3), Jpeg(9, 9), PngRgb(3, 3), Tga(10, 24, 4, 4, 0x00)}) {
        std::vector<uint8_t> file(13, 0xEE);
        file.insert(file.end(), image.begin(), image.end());
        Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
        ASSERT_TRUE(stream.Seek(13));
        Bitmap<Qel::Allocator> bitmap;
        BitmapFileSource source;
        source.stream = &stream;
        EXPECT_TRUE(ReadBitmapFile(source, bitmap));
    }
}

} // namespace
