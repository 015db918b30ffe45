// sanitize: address
#include "base/XmlText.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Memory.h"

namespace {

using Qel::ConstString;
using Qel::String;

std::string Escape(const std::string& value)
{
    String<char> out("prefix:");
    EXPECT_TRUE(Qel::AppendXmlEscaped(out, ConstString<char>::From(value)));
    EXPECT_EQ(Qel::XmlEscapedLength(ConstString<char>::From(value)) + 7, out.Length());
    return std::string(out.View()).substr(7);
}

std::string Decode(const std::string& raw)
{
    String<char> out("old");
    EXPECT_TRUE(Qel::DecodeXmlText(ConstString<char>::From(raw), out));
    return std::string(out.View());
}

TEST(XmlText, Escaping)
{
    const struct {
        std::string value;
        const char* escaped;
    } cases[] = {
        {"plain name", "plain name"},
        {"", ""},
        {"a&b", "a&amp;b"},
        {"<tag>", "&lt;tag&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's"},
        {"line\r\nbreak\ttab", "line&#13;&#10;break&#9;tab"},
        {std::string("nul\0one\x1F", 8), "nul&#0;one&#31;"},
        {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {"&amp;", "&amp;amp;"},
        {"img\\a.png", "img\\a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(Escape(c.value), c.escaped);
    }
}

TEST(XmlText, Decoding)
{
    const struct {
        const char* raw;
        std::string decoded;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#0;", std::string(1, '\0')},
        {"&#233;&#x65E5;&#x1F600;&#x10FFFF;", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"&#127;&#128;&#2047;&#2048;&#65535;&#65536;",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"},
        // Anything else keeps its "&": older files were written without escaping.
        {"Tom & Jerry", "Tom & Jerry"},
        {"&", "&"},
        {"&amp", "&amp"},
        {"&copy;", "&copy;"},
        {"&#;&#x;&#12", "&#;&#x;&#12"},
        {"&#x110000;&#xD800;&#xDFFF;", "&#x110000;&#xD800;&#xDFFF;"},
        {"&#000000065;", "&#000000065;"},
        {"&#00000065;", "A"},
        {"&#4294967361;", "&#4294967361;"},
        {"&&amp;", "&&"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Decode(c.raw), c.decoded);
        EXPECT_EQ(Qel::XmlTextNeedsDecoding(c.raw), c.decoded != c.raw);
    }
}

TEST(XmlText, EveryByteValueSurvivesEscapeAndDecode)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    std::string escaped = Escape(all);
    for (char c : std::string("\"<>\r\n\t"))
        EXPECT_EQ(escaped.find(c), std::string::npos) << int(c);
    EXPECT_EQ(Decode(escaped), all);
}

TEST(XmlText, DecodingAViewOfTheOutputItself)
{
    String<char> text("a&lt;b&#10;c");
    ASSERT_TRUE(Qel::DecodeXmlText(text.AsConstString(), text));
    EXPECT_EQ(std::string(text.View()), "a<b\nc");
}

TEST(XmlText, OutOfMemoryLeavesTheOutputAsItWas)
{
    String<char> out("keep");
    {
        Qel::ScopedAllocationFailure noMemory;
        EXPECT_FALSE(Qel::DecodeXmlText("a&amp;b", out));
        EXPECT_FALSE(Qel::AppendXmlEscaped(out, std::string(1000, '&').c_str()));
    }
    EXPECT_EQ(std::string(out.View()), "keep");
}

} // namespace
