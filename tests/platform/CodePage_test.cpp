// sanitize: address
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, KnownAndUnknownCodePages)
{
    const uint32_t known[] = {932, 936, 949, 950, 1250, 1252, 1258, 437, 28591, 50220, 54936};
    for (uint32_t cp : known)
        EXPECT_TRUE(Platform::IsCodePageSupported(cp)) << cp;
    // UTF-8 and UTF-16 are not converted here; unlisted numbers are unknown.
    const uint32_t unknown[] = {0, 65001, 1200, 1201, 2, 99999};
    for (uint32_t cp : unknown) {
        EXPECT_FALSE(Platform::IsCodePageSupported(cp)) << cp;
        std::string out = "stale";
        EXPECT_FALSE(Platform::Utf16ToCodePage(cp, u"a", 1, out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(CodePage, ConvertsBothWays)
{
    struct Case {
        uint32_t codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {932, u"\u65e5\u672c", "\x93\xfa\x96\x7b"},
        {932, u"\uff71", "\xb1"},                 // half-width katakana: one byte
        {1252, u"\u20ac\u00e9", "\x80\xe9"},
        {1251, u"\u0416", "\xc6"},
        {437, u"\u00e9", "\x82"},
        {50220, u"a\u65e5b", "a\x1b$BF|\x1b(Bb"}, // stateful: returns to ASCII at the end
    };
    for (const Case& c : cases) {
        std::string bytes;
        ASSERT_TRUE(Platform::Utf16ToCodePage(c.codePage, c.text.data(), c.text.size(), bytes)) << c.codePage;
        EXPECT_EQ(bytes, c.bytes) << c.codePage;
        std::u16string text;
        ASSERT_TRUE(Platform::CodePageToUtf16(c.codePage, c.bytes.data(), c.bytes.size(), text)) << c.codePage;
        EXPECT_EQ(text, c.text) << c.codePage;
    }
}

TEST(CodePage, UnmappableAndInvalidInput)
{
    struct Case {
        const char* name;
        uint32_t codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case toBytes[] = {
        {"missing character", 1252, u"a\u65e5b", "a?b"},
        {"missing pair", 932, u"\U0001F600x", "?x"},
        {"lone high surrogate inside", 1252, std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},
        {"lone high surrogate at the end", 1252, std::u16string{u'a', char16_t(0xD800)}, "a?"},
        {"lone low surrogate", 932, std::u16string{char16_t(0xDC00), u'z'}, "?z"},
        {"stateful with a gap", 50220, u"\u65e5\U0001F600", "\x1b$BF|\x1b(B?"},
    };
    for (const Case& c : toBytes) {
        std::string bytes;
        ASSERT_TRUE(Platform::Utf16ToCodePage(c.codePage, c.text.data(), c.text.size(), bytes)) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    const Case toText[] = {
        {"lead byte cut at the end", 932, u"a\uFFFD", "a\x93"},
        {"invalid lead byte", 932, u"\uFFFDa", "\xa0" "a"},
        {"undefined byte", 1252, u"a\uFFFDb", "a\x81" "b"},
    };
    for (const Case& c : toText) {
        std::u16string text;
        ASSERT_TRUE(Platform::CodePageToUtf16(c.codePage, c.bytes.data(), c.bytes.size(), text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(CodePage, LongTextCrossesConversionChunks)
{
    std::u16string text;
    for (int i = 0; i < 20000; ++i)
        text += (i % 7 == 0) ? u'\u65e5' : char16_t(u'a' + i % 26);
    std::string bytes;
    ASSERT_TRUE(Platform::Utf16ToCodePage(932, text.data(), text.size(), bytes));
    std::u16string back;
    ASSERT_TRUE(Platform::CodePageToUtf16(932, bytes.data(), bytes.size(), back));
    EXPECT_EQ(back, text);
}

} // namespace
