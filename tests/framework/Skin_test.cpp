// The skin's built-in images, its texture-rectangle table, and what its patches draw.
#include "framework/app/Skin.h"
#include "framework/app/StereoCursor.h"
#include "support/GlCallRecorder.h"
#include "support/GlTestContext.h"
#include "base/BuiltinMemoryStream.h"
#include "base/Memory.h"
#include "imaging/Bitmap.h"
#include "imaging/TargaReader.h"

#include "../../tools/skin-generator/SkinArtwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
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

TEST(Skin, SmallGlyphsShowTheirSymbolUpright)
{
    // Read from the decoded committed image, not from the generator's shape rules: a quarter turn
    // must change the arrow (the tutorial's back and next, the scroll bar's ends), so each arrow
    // is heavier at its base than at its tip and mirror-symmetric about its axis, and the close
    // glyph is a cross (both diagonals filled, the middle of each side empty), not a disc.
    Bitmap bitmap;
    ASSERT_TRUE(Decode(Zorbel::Skin::GetSkinImage(), bitmap));
    struct Glyph {
        uint32_t top = 0, bottom = 0, asymmetric = 0;
        bool opaque[24][24] = {};
    };
    const auto read = [&](uint32_t element) {
        const Zorbel::Skin::UvRect& r = *Zorbel::Skin::GetUvRect(element);
        const uint32_t x0 = static_cast<uint32_t>(r.s0 * 512), y0 = static_cast<uint32_t>(r.t1 * 512);
        Glyph g;
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 24; ++x)
                g.opaque[y][x] = AlphaAt(bitmap, x0 + x, y0 + y) != 0;
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 24; ++x) {
                (y < 12 ? g.top : g.bottom) += g.opaque[y][x];
                g.asymmetric += g.opaque[y][x] != g.opaque[y][23 - x];
            }
        return g;
    };
    struct Arrow {
        uint32_t element;
        bool pointsUp;
    };
    // Mark style 1 (element 7, turned by the Mark), style 2 (9: list opens down), style 3 (11: up).
    const Arrow arrows[] = {{7, true}, {8, true}, {9, false}, {10, false}, {11, true}, {12, true}};
    for (const Arrow& a : arrows) {
        SCOPED_TRACE(a.element);
        const Glyph g = read(a.element);
        EXPECT_GT(a.pointsUp ? g.bottom : g.top, 2 * (a.pointsUp ? g.top : g.bottom));
        EXPECT_EQ(g.asymmetric, 0u);
    }
    for (uint32_t element : {23u, 24u}) { // Mark style 0: close
        SCOPED_TRACE(element);
        const Glyph g = read(element);
        for (uint32_t d : {6u, 9u, 14u, 17u}) {
            EXPECT_TRUE(g.opaque[d][d]);
            EXPECT_TRUE(g.opaque[d][23 - d]);
        }
        EXPECT_FALSE(g.opaque[11][5]);
        EXPECT_FALSE(g.opaque[11][18]);
        EXPECT_FALSE(g.opaque[5][11]);
        EXPECT_FALSE(g.opaque[18][11]);
    }
    // The disabled glyph (the element after each Mark style's) has the same shape.
    for (uint32_t element : {7u, 9u, 11u, 13u, 15u, 17u, 19u, 23u, 25u, 27u, 29u, 31u}) {
        SCOPED_TRACE(element);
        const Glyph g = read(element), disabled = read(element + 1);
        EXPECT_EQ(std::memcmp(g.opaque, disabled.opaque, sizeof g.opaque), 0);
    }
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

// ---- drawing ----

namespace {

constexpr int kImage = 512;

// A skin texture of our own (nearest texels, so each pixel shows one texel), in place of the
// built-in one while a test draws.
class SkinDrawing : public TestSupport::GlTestContext {
protected:
    void SetUp() override
    {
        TestSupport::GlTestContext::SetUp();
        saved_ = Zorbel::Skin::SkinTexture;
        texels_.assign(size_t(kImage) * kImage, 0);
    }
    void TearDown() override
    {
        Zorbel::Skin::SkinTexture = saved_;
        if (texture_)
            glDeleteTextures(1, &texture_);
        for (uint32_t b : buffers_)
            if (b)
                Zorbel::GetBufferObjectTable().glDeleteBuffersARB(1, &b);
        TestSupport::GlTestContext::TearDown();
    }
    // 0xAARRGGBB at texel (x, y), row 0 at the top of the image.
    void SetTexel(int x, int y, uint32_t colour) { texels_[size_t(y) * kImage + x] = colour; }
    void Upload()
    {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Bytes blue, green, red, alpha: the A8R8G8B8 values as they lie in memory.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kImage, kImage, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels_.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        Zorbel::Skin::SkinTexture = texture_;
    }
    uint32_t& NewBuffer()
    {
        buffers_.push_back(0);
        return buffers_.back();
    }
    std::vector<Zorbel::Skin::Point> ReadPositions(uint32_t buffer, uint32_t count, std::vector<float>* uv = nullptr)
    {
        std::vector<float> v(size_t(count) * 5);
        const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
        t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
        t.glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, GLsizeiptrARB(v.size() * sizeof(float)), v.data());
        t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        std::vector<Zorbel::Skin::Point> points;
        for (uint32_t i = 0; i < count; ++i) {
            points.push_back({v[5 * i + 2], v[5 * i + 3]});
            if (uv) {
                uv->push_back(v[5 * i]);
                uv->push_back(v[5 * i + 1]);
            }
        }
        return points;
    }

    GLuint texture_ = 0;
    uint32_t saved_ = 0;
    std::vector<uint32_t> texels_;
    std::deque<uint32_t> buffers_;
};

// Texel times draw colour, per channel, as the fixed-function modulate gives it.
uint32_t Modulate(uint32_t texel, uint32_t colour)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((texel >> shift) & 0xFF) * ((colour >> shift) & 0xFF) + 127) / 255) << shift;
    return out;
}

} // namespace

TEST_F(SkinDrawing, NinePatchOfElementZeroKeepsFixedCornersAndShowsTexelsTimesColour)
{
    // Element 0 covers texels 1 to 129 both ways; its border is 10 % of 128 = 12.8 texels. Each
    // of its nine cells gets its own colour: red from the column, green from the row.
    const auto zone = [](int texel) { return texel + 0.5 < 13.8 ? 0 : texel + 0.5 < 116.2 ? 1 : 2; };
    const auto cellColour = [](int row, int column) {
        return 0xFF000000u | uint32_t(40 + 80 * column) << 16 | uint32_t(40 + 80 * row) << 8 | 200u;
    };
    for (int y = 1; y < 129; ++y)
        for (int x = 1; x < 129; ++x)
            SetTexel(x, y, cellColour(zone(y), zone(x)));
    Upload();

    uint32_t& buffer = NewBuffer();
    ASSERT_TRUE(Zorbel::Skin::BuildInsetNinePatch(0, buffer, {0, 0}, {0.1f, 0.05f}, 3));
    std::vector<float> uv;
    const std::vector<Zorbel::Skin::Point> p = ReadPositions(buffer, 36, &uv);
    // The four corner quads (0, 2, 6 and 8) are 0.006 square at the rectangle's corners.
    const int corners[4] = {0, 2, 6, 8};
    const float cornerX[4] = {0, 0.094f, 0, 0.094f}, cornerY[4] = {0, 0, 0.044f, 0.044f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(corners[i]);
        const Zorbel::Skin::Point* q = &p[size_t(4 * corners[i])];
        EXPECT_NEAR(q[0].x, cornerX[i], 1e-6f);
        EXPECT_NEAR(q[0].y, cornerY[i], 1e-6f);
        EXPECT_NEAR(q[2].x - q[0].x, 0.006f, 1e-6f);
        EXPECT_NEAR(q[2].y - q[0].y, 0.006f, 1e-6f);
    }
    // The lower-left quad shows texels 1 to 13.8 of the element's lower-left corner.
    EXPECT_FLOAT_EQ(uv[0] * kImage, 1.0f);
    EXPECT_FLOAT_EQ(uv[1] * kImage, 129.0f);
    EXPECT_NEAR(uv[4] * kImage, 13.8f, 1e-4f);
    EXPECT_NEAR(uv[5] * kImage, 116.2f, 1e-4f);

    // Drawn 1500 pixels to the unit: corners of 9 pixels, the whole 150 x 75, from (20, 40).
    const uint32_t colour = 0xFFC08040;
    glPushMatrix();
    glTranslatef(20, 40, 0);
    glScalef(1500, 1500, 1);
    Zorbel::Skin::DrawNinePatch(buffer, colour);
    glPopMatrix();
    Capture("Skin-nine-patch");
    struct Probe {
        const char* name;
        float x, y;
        int row, column; // texture cell: rows from the image's top
    };
    const Probe probes[] = {
        {"lower-left corner", 20 + 4.5f, 40 + 4.5f, 2, 0}, {"upper-right corner", 170 - 4.5f, 115 - 4.5f, 0, 2},
        {"centre", 95, 77.5f, 1, 1},                       {"left edge", 20 + 4.5f, 77.5f, 1, 0},
        {"just inside the corner", 20 + 10.5f, 40 + 4.5f, 2, 1},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_TRUE(pixels.Is(probe.x, probe.y, Modulate(cellColour(probe.row, probe.column), colour), 2));
    }
}

TEST_F(SkinDrawing, RotationsPutEachCornerColourWhereExpectedAndAlphaZeroDrawsNothing)
{
    // Element 5 (texels 391 to 455 across, rows 1 to 65) in four colours by quadrant.
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
    for (int y = 1; y < 65; ++y)
        for (int x = 391; x < 455; ++x) {
            const bool top = y < 33, left = x < 423;
            SetTexel(x, y, 0xFF000000u | (top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite)));
        }
    Upload();
    struct Case {
        uint32_t rotation;
        uint32_t lowerLeft, lowerRight, upperRight, upperLeft;
    };
    // 3 keeps the element upright; 0 turns it a quarter to the left, 1 a quarter to the right,
    // 2 half a turn.
    const Case cases[] = {
        {3, kBlue, kWhite, kGreen, kRed},
        {0, kRed, kBlue, kWhite, kGreen},
        {1, kWhite, kGreen, kRed, kBlue},
        {2, kGreen, kRed, kBlue, kWhite},
    };
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rotation);
        const float x0 = 10 + 45.0f * i, y0 = 20;
        uint32_t& buffer = NewBuffer();
        ASSERT_TRUE(Zorbel::Skin::BuildQuad(5, buffer, {x0, y0}, {x0 + 40, y0 + 40}, c.rotation));
        Zorbel::Skin::DrawQuad(buffer, 0xFFFFFFFF);
        Capture("Skin-rotations");
        EXPECT_TRUE(pixels.Is(x0 + 10, y0 + 10, c.lowerLeft));
        EXPECT_TRUE(pixels.Is(x0 + 30, y0 + 10, c.lowerRight));
        EXPECT_TRUE(pixels.Is(x0 + 30, y0 + 30, c.upperRight));
        EXPECT_TRUE(pixels.Is(x0 + 10, y0 + 30, c.upperLeft));

        // Transparent draw colour: nothing reaches GL and the pixels stay black.
        BeginFrame();
        TestSupport::GlCallRecorder recorder(true);
        Zorbel::Skin::DrawQuad(buffer, 0x00FFFFFF);
        Zorbel::Skin::DrawNinePatch(buffer, 0x00FFFFFF);
        EXPECT_TRUE(recorder.calls.empty());
        Capture("Skin-alpha-zero");
        EXPECT_TRUE(pixels.Is(x0 + 10, y0 + 10, 0x000000, 0));
        EXPECT_TRUE(pixels.Is(x0 + 30, y0 + 30, 0x000000, 0));
        BeginFrame();
    }
}
