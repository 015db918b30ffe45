// sanitize: address
// UTF-8 <-> UTF-16 conversion and the code-page conversions of owned strings.
#include "base/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Qel::ConstString;
using Qel::String;

// Exactly sized heap copies, so that AddressSanitizer catches any read past the input.
struct Bytes {
    explicit Bytes(const std::string& s) : data(new char[s.size()]), size(uint32_t(s.size()))
    {
        std::memcpy(data.get(), s.data(), s.size());
    }
    ConstString<char> View() const { return ConstString<char>::Units(data.get(), size); }
    std::unique_ptr<char[]> data;
    uint32_t size;
};
struct Units {
    explicit Units(const std::u16string& s) : data(new char16_t[s.size()]), size(uint32_t(s.size()))
    {
        std::memcpy(data.get(), s.data(), s.size() * sizeof(char16_t));
    }
    ConstString<char16_t> View() const { return ConstString<char16_t>::Units(data.get(), size); }
    std::unique_ptr<char16_t[]> data;
    uint32_t size;
};

std::u16string Wide(const String<char16_t>& s) { return std::u16string(s.View()); }
std::string Narrow(const String<char>& s) { return std::string(s.View()); }

TEST(StringConversion, ValidTextRoundTrips)
{
    const std::u16string texts[] = {
        u"",
        u"plain ASCII <project/>",
        u"\u00e9t\u00e9 \u0416 \u20ac \uffef",            // two- and three-byte forms, BMP
        u"\U0001F600 \U00010000 \U0010FFFF",                // supplementary planes
        u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", // Japanese
        std::u16string(1, u'\0') + u"x",                     // an embedded zero unit
    };
    for (const std::u16string& text : texts) {
        const Units in(text);
        String<char> utf8;
        ASSERT_TRUE(Qel::Utf16ToUtf8(utf8, in.View()));
        const Bytes back(Narrow(utf8));
        String<char16_t> wide;
        ASSERT_TRUE(Qel::Utf8ToUtf16(wide, back.View()));
        EXPECT_EQ(Wide(wide), text);
    }
    String<char> utf8;
    ASSERT_TRUE(Qel::Utf16ToUtf8(utf8, ConstString<char16_t>(u"\U0001F600")));
    EXPECT_EQ(Narrow(utf8), "\xF0\x9F\x98\x80");
}

TEST(StringConversion, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"cut two-byte sequence", "a\xC3", u"a\uFFFD"},
        {"cut three-byte sequence", "a\xE2\x82", u"a\uFFFD"},
        {"cut four-byte sequence", "\xF0\x9F\x98", u"\uFFFD"},
        {"cut sequence before ASCII", "\xE2\x82z", u"\uFFFDz"},
        {"lone continuation byte", "\x80", u"\uFFFD"},
        {"continuation bytes", "a\xBF\x80" "b", u"a\uFFFD\uFFFDb"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"F5 lead", "\xF5\x80", u"\uFFFD\uFFFD"},
        {"FF byte", "\xFF", u"\uFFFD"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        const Bytes in(c.bytes);
        String<char16_t> out;
        ASSERT_TRUE(Qel::Utf8ToUtf16(out, in.View())) << c.name;
        EXPECT_EQ(Wide(out), c.text) << c.name;
    }
}

TEST(StringConversion, UnpairedSurrogatesBecomeReplacementCharacters)
{
    struct Case {
        const char* name;
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {"lone high at the end", u"a" + std::u16string(1, char16_t(0xD83D)), "a\xEF\xBF\xBD"},
        {"lone low", std::u16string(1, char16_t(0xDE00)) + u"b", "\xEF\xBF\xBD" "b"},
        {"high before ASCII", std::u16string(1, char16_t(0xD800)) + u"c", "\xEF\xBF\xBD" "c"},
        {"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const Units in(c.units);
        String<char> out;
        ASSERT_TRUE(Qel::Utf16ToUtf8(out, in.View())) << c.name;
        EXPECT_EQ(Narrow(out), c.utf8) << c.name;
    }
}

TEST(StringConversion, CodePagesThroughTheOwnedStrings)
{
    // Japanese through Shift-JIS (code page 932) and back.
    const std::u16string japanese = u"\u65e5\u672c\u8a9e\u30d5\u30a1\u30a4\u30eb.png";
    String<char> sjis;
    ASSERT_TRUE(Qel::WideToMultiByte(Qel::kCodePageShiftJis, sjis, Units(japanese).View()));
    EXPECT_EQ(Narrow(sjis).substr(0, 2), "\x93\xfa"); // U+65E5 in Shift-JIS
    String<char16_t> back;
    ASSERT_TRUE(Qel::MultiByteToWide(Qel::kCodePageShiftJis, back, Bytes(Narrow(sjis)).View()));
    EXPECT_EQ(Wide(back), japanese);

    // A character the code page lacks becomes '?'.
    String<char> latin;
    ASSERT_TRUE(Qel::WideToMultiByte(1252, latin, ConstString<char16_t>(u"a\u65e5\U0001F600b")));
    EXPECT_EQ(Narrow(latin), "a??b");

    // The ANSI code page is UTF-8.
    String<char> ansi;
    ASSERT_TRUE(Qel::WideToAnsi(ansi, ConstString<char16_t>(u"img\\\u00e4.png")));
    EXPECT_EQ(Narrow(ansi), "img\\\xC3\xA4.png");

    // Empty input converts to empty output.
    String<char> empty("stale");
    EXPECT_TRUE(Qel::WideToMultiByte(Qel::kCodePageShiftJis, empty, ConstString<char16_t>()));
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(Qel::WideToAnsi(empty, String<char16_t>().AsConstString()));
    EXPECT_EQ(empty.Length(), 0u);
}

TEST(StringConversion, UnknownCodePageFailsWithEmptyOutput)
{
    const uint32_t unknown[] = {1, 12345, 1200, 0xFFFFFFFF};
    for (uint32_t cp : unknown) {
        EXPECT_FALSE(Qel::IsKnownCodePage(cp)) << cp;
        String<char> out("stale");
        EXPECT_FALSE(Qel::WideToMultiByte(cp, out, ConstString<char16_t>(u"text"))) << cp;
        EXPECT_EQ(out.Length(), 0u);
        String<char16_t> wide(u"stale");
        EXPECT_FALSE(Qel::MultiByteToWide(cp, wide, ConstString<char>("text"))) << cp;
        EXPECT_EQ(wide.Length(), 0u);
    }
}

TEST(StringConversion, ConversionsFailCleanlyWithoutMemory)
{
    String<char16_t> wide;
    String<char> narrow;
    Qel::ScopedAllocationFailure failing;
    EXPECT_FALSE(Qel::Utf8ToUtf16(wide, ConstString<char>("abc")));
    EXPECT_EQ(wide.Length(), 0u);
    EXPECT_FALSE(Qel::Utf16ToUtf8(narrow, ConstString<char16_t>(u"abc")));
    EXPECT_EQ(narrow.Length(), 0u);
}

} // namespace
