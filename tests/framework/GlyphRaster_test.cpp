// The glyph canvas and fonts, the width classes, and the separable outline against the stamp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/app/CharWidth.h"
#include "framework/app/GlyphRaster.h"
#include "platform/CodePage.h"
#include "support/LiteralGlyphStamp.h"
#include "support/TestFonts.h"

namespace {

using namespace Zorbel;
using Qel::Imaging::Size;

uint32_t CanvasPixel(const GlyphCanvas& canvas, uint32_t x, uint32_t y)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(canvas.info.pixels) + size_t(y) * canvas.info.pitch + 4 * x, 4);
    return v;
}

TEST(GlyphCanvas, AcceptsOnlyTheThreeFormatsWithPaddedTopDownRows)
{
    GlyphCanvas canvas;
    EXPECT_FALSE(canvas.Create(21, Size{64, 64}));
    EXPECT_EQ(canvas.info.pixels, nullptr);
    EXPECT_EQ(canvas.info.format, 0u);

    struct Case {
        uint32_t format, width, pitch;
    } cases[] = {{22, 64, 256}, {20, 3, 12}, {24, 3, 8}, {20, 4, 12}, {24, 2, 4}};
    for (const Case& c : cases) {
        ASSERT_TRUE(canvas.Create(c.format, Size{c.width, 8})) << c.format;
        EXPECT_EQ(canvas.info.pitch, c.pitch) << c.format << " " << c.width;
        // Cannot be resized through the bitmap interface.
        EXPECT_FALSE(canvas.Create(c.format, Size{c.width + 1, 8}, c.pitch));
        EXPECT_TRUE(canvas.Create(c.format, Size{c.width, 8}, c.pitch));
    }
    canvas.Release();
    canvas.Release(); // safe twice
    EXPECT_EQ(canvas.info.pixels, nullptr);
}

TEST(CharWidth, RangeTable)
{
    for (char16_t c : {u'A', u'~', u' ', u'\t', char16_t(0xE9), char16_t(0xFF), u'ｱ', char16_t(0xFF61), char16_t(0xFF9F)})
        EXPECT_TRUE(IsHalfWidthChar(c)) << int(c);
    for (char16_t c : {u'あ', u'ア', u'漢', u'Ａ', char16_t(0x3000), char16_t(0xFF01), char16_t(0xFFE0)})
        EXPECT_FALSE(IsHalfWidthChar(c)) << int(c);
}

// The byte count code page 932 gives one character, or 0 when it cannot write it ('?' comes back).
size_t Cp932Bytes(char16_t c)
{
    std::string bytes;
    EXPECT_TRUE(Platform::Utf16ToCodePage(932, &c, 1, bytes)) << int(c);
    return (bytes == "?" && c != u'?') ? 0 : bytes.size();
}

TEST(CharWidth, FollowsTheByteCountOfCodePage932)
{
    ASSERT_TRUE(Platform::IsCodePageSupported(932));
    struct Case {
        char16_t c;
        size_t cp932Bytes;     // what iconv is expected to give, so a missing converter shows
        bool halfWhenUnwritten; // the narrow class, for characters code page 932 cannot write
    } cases[] = {
        {u'×', 2, false},  {u'÷', 2, false}, {u'°', 2, false}, {u'±', 2, false},
        {u'α', 2, false},  {u'Ж', 2, false}, {u'é', 0, true},  {u'A', 1, false},
        {u'ｱ', 1, false},  {u'あ', 2, false}, {u'漢', 2, false},
    };
    for (const Case& k : cases) {
        const size_t bytes = Cp932Bytes(k.c);
        EXPECT_EQ(bytes, k.cp932Bytes) << int(k.c);
        const bool expectedHalf = bytes == 0 ? k.halfWhenUnwritten : bytes == 1;
        EXPECT_EQ(IsHalfWidthChar(k.c), expectedHalf) << int(k.c);
    }
}

TEST(CharWidth, AgreesWithCodePage932OnEveryCharacterItCanWrite)
{
    // Every code unit outside the surrogates, each followed by a line feed: code page 932 never
    // uses 0x0A inside a two-byte character, so the output splits back into one piece per unit.
    std::u16string text;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        if (c == u'\n' || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        text.push_back(char16_t(c));
        text.push_back(u'\n');
    }
    std::string bytes;
    ASSERT_TRUE(Platform::Utf16ToCodePage(932, text.data(), text.size(), bytes));
    size_t start = 0, oneByte = 0, twoBytes = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        const size_t end = bytes.find('\n', start);
        ASSERT_NE(end, std::string::npos) << int(text[i]);
        const std::string piece = bytes.substr(start, end - start);
        start = end + 1;
        const char16_t c = text[i];
        if (piece == "?" && c != u'?')
            continue; // cannot be written: keeps the narrow classes of East Asian text
        ASSERT_TRUE(piece.size() == 1 || piece.size() == 2) << int(c);
        EXPECT_EQ(IsHalfWidthChar(c), piece.size() == 1) << int(c);
        ++(piece.size() == 1 ? oneByte : twoBytes);
    }
    EXPECT_EQ(start, bytes.size());
    // ASCII less the line feed, 63 half-width katakana, and the ones mapped onto ASCII bytes;
    // the two-byte characters number several thousand.
    EXPECT_GE(oneByte, 127u + 63u);
    EXPECT_GT(twoBytes, 7000u);
}

class GlyphFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::GothicFontFile().empty());
    }
    TestSupport::TestFontConfig pinned{{TestSupport::GothicFontFile()}};
};

TEST_F(GlyphFonts, HalfWidthAHasInkOnlyInsideItsBlock)
{
    GlyphCanvas canvas;
    ASSERT_TRUE(canvas.Create(22, Size{64, 128}));
    GlyphFont font;
    ASSERT_TRUE(font.Create(52, 20, "monospace", pinned.File().c_str())) << font.Error();
    font.backgroundColour = 0;
    font.DrawText(canvas, u"A\n", 2);
    uint32_t inside = 0, outside = 0, topHalf = 0;
    for (uint32_t y = 0; y < canvas.info.height; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const bool ink = CanvasPixel(canvas, x, y) != 0;
            if (ink && x < 20 && y < 52) {
                ++inside;
                topHalf += y < 26;
            } else if (ink)
                ++outside;
        }
    EXPECT_GT(inside, 50u);
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(topHalf, 0u); // row 0 is the top: the apex of the A lies in the upper half
    EXPECT_EQ(CanvasPixel(canvas, 0, 0) & 0xFFFFFF, 0u);
}

TEST_F(GlyphFonts, ReleaseKeepsTheBackgroundAndAllowsAnotherCreate)
{
    GlyphFont font;
    ASSERT_TRUE(font.Create(52, 0, "monospace", pinned.File().c_str()));
    font.backgroundColour = 0x00123456;
    font.textColour = 0x00FF0000;
    font.Release();
    EXPECT_FALSE(font.IsCreated());
    EXPECT_EQ(font.textColour, 0x00FFFFFFu);
    EXPECT_EQ(font.backgroundColour, 0x00123456u);
    EXPECT_TRUE(font.Create(52, 0, "monospace", pinned.File().c_str()));
    EXPECT_EQ(font.Height(), 52);
}

TEST(GlyphFontFallback, KanaComesFromTheNextFaceWhenTheLatinFaceLacksIt)
{
    ASSERT_FALSE(TestSupport::LatinMonoFontFile().empty());
    TestSupport::TestFontConfig config({TestSupport::LatinMonoFontFile(), TestSupport::GothicFontFile()});
    Platform::FontFaces faces;
    ASSERT_TRUE(faces.Open("DejaVu Sans Mono", config.File().c_str(), 52, 0)) << faces.Error();
    ASSERT_GE(faces.FaceCount(), 2u);
    EXPECT_STREQ(faces.FamilyName(0), "DejaVu Sans Mono");
    EXPECT_EQ(faces.FaceFor(U'A'), 0);
    const int kanaFace = faces.FaceFor(U'あ');
    EXPECT_GT(kanaFace, 0);
    uint8_t mask[52 * 52] = {};
    ASSERT_TRUE(faces.Render(U'あ', mask, 52, 52, 52));
    uint32_t ink = 0;
    for (uint8_t v : mask)
        ink += v != 0;
    EXPECT_GT(ink, 100u);
}

TEST(GlyphFontFallback, EmptyConfigurationMatchesNothing)
{
    TestSupport::TestFontConfig empty({});
    Platform::FontFaces faces;
    EXPECT_FALSE(faces.Open("monospace", empty.File().c_str(), 52, 0));
    EXPECT_NE(std::strstr(faces.Error(), "no font matched"), nullptr) << faces.Error();
}

TEST_F(GlyphFonts, SeparableOutlineEqualsTheStampOnEveryGlyph)
{
    GlyphRasteriser raster;
    ASSERT_TRUE(raster.Create(GlyphFontSource{"monospace", pinned.File().c_str()})) << raster.Error();
    const char16_t text[] = u"AgjW@|_#mあア漢字鬱（）ｱﾝ。々";
    const uint32_t n = sizeof text / sizeof text[0] - 1;
    for (uint32_t i = 0; i < n; ++i) {
        const bool half = IsHalfWidthChar(text[i]);
        GlyphFont& font = half ? raster.HalfWidthFont() : raster.FullWidthFont();
        const char16_t line[2] = {text[i], u'\n'};
        font.DrawText(raster.Canvas(), line, 2);
        Qel::Imaging::Bitmap<Qel::Allocator> ours, literal;
        ASSERT_TRUE(ours.Create(21, Size{64, 64}));
        ASSERT_TRUE(literal.Create(21, Size{64, 64}));
        Qel::Imaging::ClearBitmap(ours.info);
        Qel::Imaging::ClearBitmap(literal.info);
        const GlyphColours colours{0xFFFFFFFF, 0xFF000000, 0x00000000};
        BuildGlyphCell(raster.Canvas().info, 0, font.BlockWidth(), ours.info, colours);
        TestSupport::BuildGlyphCellLiteral(raster.Canvas().info, 0, font.BlockWidth(), literal.info, colours);
        EXPECT_EQ(std::memcmp(ours.info.pixels, literal.info.pixels, 64 * 64 * 4), 0) << "character " << int(text[i]);
        // Odd colours must land in the same places too.
        const GlyphColours odd{0x80123456, 0x40ABCDEF, 0x00ABCDEF};
        BuildGlyphCell(raster.Canvas().info, 0, font.BlockWidth(), ours.info, odd);
        TestSupport::BuildGlyphCellLiteral(raster.Canvas().info, 0, font.BlockWidth(), literal.info, odd);
        EXPECT_EQ(std::memcmp(ours.info.pixels, literal.info.pixels, 64 * 64 * 4), 0) << "character " << int(text[i]);
    }
}

} // namespace
