// The skin's built-in images and its texture-rectangle table.
#include "framework/app/Skin.h"
#include "framework/app/StereoCursor.h"
#include "base/BuiltinMemoryStream.h"
#include "base/Memory.h"
#include "imaging/Bitmap.h"
#include "imaging/TargaReader.h"

#include "../../tools/skin-generator/SkinArtwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bitmap = Qel::Imaging::Bitmap<Qel::Allocator>;

bool Decode(const Zorbel::Skin::EmbeddedImage& image, Bitmap& bitmap)
{
    Qel::BuiltinMemoryStream stream(image.bytes, image.size);
    return Qel::Imaging::TargaDecode(stream, bitmap);
}

uint8_t AlphaAt(const Bitmap& b, uint32_t x, uint32_t y)
{
    return static_cast<const uint8_t*>(b.info.pixels)[y * b.info.pitch + x * 4 + 3];
}

} // namespace

TEST(Skin, EmbeddedImagesDecodeAndMatchTheGenerator)
{
    struct Case {
        const char* name;
        Zorbel::Skin::EmbeddedImage image;
        uint32_t size;
        std::vector<uint8_t> generated;
    };
    const Case cases[] = {
        {"skin", Zorbel::Skin::GetSkinImage(), 512, SkinArtwork::EncodeRleTarga(SkinArtwork::DrawSkin())},
        {"cursor", Zorbel::Skin::GetCursorImage(), 256, SkinArtwork::EncodeRleTarga(SkinArtwork::DrawCursor())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        ASSERT_TRUE(Decode(c.image, bitmap));
        EXPECT_EQ(bitmap.info.width, c.size);
        EXPECT_EQ(bitmap.info.height, c.size);
        EXPECT_EQ(bitmap.info.format, 21u);
        // The committed file is what the generator draws, and drawing again gives the same bytes.
        EXPECT_EQ(std::vector<uint8_t>(c.image.bytes, c.image.bytes + c.image.size), c.generated);
        EXPECT_EQ(SkinArtwork::EncodeRleTarga(c.size == 512 ? SkinArtwork::DrawSkin() : SkinArtwork::DrawCursor()),
                  c.generated);
    }
}

TEST(Skin, ElementsHoldTexelsAndGapsAreTransparent)
{
    Bitmap bitmap;
    ASSERT_TRUE(Decode(Zorbel::Skin::GetSkinImage(), bitmap));
    std::vector<bool> inside(512 * 512, false);
    for (uint32_t e = 0; e < Zorbel::Skin::kElementCount; ++e) {
        const Zorbel::Skin::UvRect& r = *Zorbel::Skin::GetUvRect(e);
        const uint32_t x0 = static_cast<uint32_t>(r.s0 * 512), x1 = static_cast<uint32_t>(r.s1 * 512);
        const uint32_t y0 = static_cast<uint32_t>(r.t1 * 512), y1 = static_cast<uint32_t>(r.t0 * 512);
        uint32_t opaque = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                inside[y * 512 + x] = true;
                opaque += AlphaAt(bitmap, x, y) != 0;
            }
        if (e != 6) { // not used by any control
            EXPECT_GT(opaque, 0u) << "element " << e;
        }
    }
    uint32_t strays = 0;
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x)
            strays += !inside[y * 512 + x] && AlphaAt(bitmap, x, y) != 0;
    EXPECT_EQ(strays, 0u);

    const Zorbel::Skin::UvRect& first = *Zorbel::Skin::GetUvRect(0);
    EXPECT_FLOAT_EQ(first.s0, 1.0f / 512);
    EXPECT_FLOAT_EQ(first.t0, 129.0f / 512);
    EXPECT_FLOAT_EQ(first.s1, 129.0f / 512);
    EXPECT_FLOAT_EQ(first.t1, 1.0f / 512);
}

TEST(Skin, CursorCellsAreEmptyOutsideTheirShapeAndCentredOnTheHotSpot)
{
    Bitmap bitmap;
    ASSERT_TRUE(Decode(Zorbel::Skin::GetCursorImage(), bitmap));
    for (uint32_t shape = 0; shape < 8; ++shape) {
        SCOPED_TRACE(shape);
        const Zorbel::StereoCursor::Cell c = Zorbel::StereoCursor::GetCell(shape);
        const uint32_t x0 = (shape % 4) * 64, y0 = (shape / 4) * 64;
        EXPECT_FLOAT_EQ(c.s0, (x0 + 1) / 256.0f);
        EXPECT_FLOAT_EQ(c.t0, (y0 + 63) / 256.0f);
        EXPECT_FLOAT_EQ(c.s1, (x0 + 63) / 256.0f);
        EXPECT_FLOAT_EQ(c.t1, (y0 + 1) / 256.0f);
        // The cell's border texels are empty, and the shape covers its centre's neighbourhood.
        for (uint32_t i = 0; i < 64; ++i) {
            EXPECT_EQ(AlphaAt(bitmap, x0 + i, y0), 0);
            EXPECT_EQ(AlphaAt(bitmap, x0, y0 + i), 0);
        }
        uint32_t nearCentre = 0;
        for (uint32_t y = 28; y < 37; ++y)
            for (uint32_t x = 28; x < 37; ++x)
                nearCentre += AlphaAt(bitmap, x0 + x, y0 + y) != 0;
        EXPECT_GT(nearCentre, 0u);
    }
}
