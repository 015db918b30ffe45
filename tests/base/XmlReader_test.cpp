// sanitize: address
#include "base/XmlReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/XmlText.h"
#include "base/XmlWriter.h"

namespace {

using Qel::ConstString;
using Qel::XmlReader;

// A copy of the text in a block of exactly its size, with no terminator after it, so that
// AddressSanitizer catches any read past the end.
class ExactText {
public:
    explicit ExactText(const std::string& text) : m_size(text.size()), m_bytes(new char[text.size() ? text.size() : 1])
    {
        std::copy(text.begin(), text.end(), m_bytes.get());
    }
    ConstString<char> View() const { return ConstString<char>::Units(m_bytes.get(), uint32_t(m_size)); }

private:
    size_t m_size;
    std::unique_ptr<char[]> m_bytes;
};

// Every node the reader produces: "S:name" for a start (followed by its attributes as
// "A:name=value"), "T:text", "E:name"; separated by "|". Stops after a limit so that a reader
// that never ends fails the test instead of hanging it.
std::string Events(const std::string& document)
{
    ExactText text(document);
    XmlReader reader(text.View());
    std::string events;
    for (int guard = 0; guard < 10000 && reader.Next(); ++guard) {
        if (!events.empty())
            events += "|";
        switch (reader.Kind()) {
        case XmlReader::kElementStart:
            events += "S:" + std::string(reader.Name().View());
            while (reader.NextAttribute())
                events += "|A:" + std::string(reader.Name().View()) + "=" + std::string(reader.Value().View());
            break;
        case XmlReader::kText:
            events += "T:" + std::string(reader.Value().View());
            break;
        case XmlReader::kElementEnd:
            events += "E:" + std::string(reader.Name().View());
            break;
        default:
            events += "?";
        }
    }
    EXPECT_FALSE(reader.Next()) << "the end stays the end";
    return events;
}

struct ReaderCase {
    const char* label;
    std::string input;
    const char* events;
};

TEST(XmlReader, NodesAndAttributes)
{
    const ReaderCase cases[] = {
        {"declaration", "<?xml version=\"1.0\"?>", "S:xml|A:version=1.0|E:xml"},
        {"declaration then element", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<A />\r\n",
         "S:xml|A:version=1.0|A:encoding=UTF-8|E:xml|S:A|A:/=|E:A"},
        {"trimmed text", "<A>  hi there \r\n</A>", "S:A|T:hi there|E:A"},
        {"inner white space kept", "<A>\ta  \n b\t</A>", "S:A|T:a  \n b|E:A"},
        {"quote kinds", "<A x='1' y=\"2\" z=\"it's\" w='a=\"b\"'>", "S:A|A:x=1|A:y=2|A:z=it's|A:w=a=\"b\""},
        {"space before self-closing", "<A  />", "S:A|A:/=|E:A"},
        {"no text between start and end", "<A></A>", "S:A|E:A"},
        {"only white space between", "<A> \r\n\t </A>", "S:A|E:A"},
        {"text after an end tag is skipped", "<A><B></B>loose</A>", "S:A|S:B|E:B|E:A"},
        {"written layout", "<A x=\"1\">\r\n    <B />\r\n</A>\r\n", "S:A|A:x=1|S:B|A:/=|E:B|E:A"},
        {"spaces around equals", "<A x = \"1\"  y =\"2\">", "S:A|A:x=1|A:y=2"},
        {"name without value", "<A flag other=\"1\">", "S:A|A:flag=|A:other=1"},
        {"name without value at the end", "<A x=\"1\" flag>", "S:A|A:x=1|A:flag="},
        {"slash glued to name", "<B/>", "S:B/|E:B/"},
        {"empty value", "<A v=\"\">", "S:A|A:v="},
        {"greater-than inside quotes", "<A v=\"a>b\" w='<'>", "S:A|A:v=a>b|A:w=<"},
        {"references are not decoded", "<A v=\"&amp;&lt;\">", "S:A|A:v=&amp;&lt;"},
        {"bare ampersand and raw less-than", "<A v=\"a & b < c\"/>", "S:A|A:v=a & b < c|A:/=|E:A"},
        {"question mark ends a tag", "<A ? x=\"1\">", "S:A|E:A"},
        {"end tag name unchecked", "<A></B>", "S:A|E:B"},
        {"empty input", "", ""},
        {"no tag at all", "just text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Events(c.input), c.events);
    }
}

TEST(XmlReader, MalformedInputEndsCleanly)
{
    const ReaderCase cases[] = {
        {"cut inside a tag", "<A><B x=\"1\"", "S:A"},
        {"cut inside a quoted value", "<A><B x=\"1", "S:A"},
        {"cut right after the opening bracket", "<A><", "S:A"},
        {"cut after end slash", "<A></", "S:A"},
        {"missing closing quote", "<A x=\"1>\r\n<B />\r\n</A>", ""},
        {"apostrophe left open", "<A x='1\"/>", ""},
        {"second equals", "<A x==\"1\" y=\"2\">", "S:A"},
        {"quote before equals", "<A x \"1\"=\"2\">", "S:A"},
        {"quote inside a name", "<A x\"1\"=\"2\">", "S:A|A:x\"1\"=2"},
        {"unquoted value", "<A x=1 y=\"2\">", "S:A"},
        {"zero byte between tags", std::string("<A>\0<B />", 9), "S:A"},
        {"zero byte in a tag", std::string("<A x=\"\0\">", 9), ""},
        {"zero byte in text", std::string("<A>ab\0cd</A>", 12), "S:A|T:ab"},
        {"comment", "<!-- a comment -->", "S:!--|A:a=|A:comment=|A:--="},
        {"comment with an apostrophe", "<A><!-- don't --></A>", "S:A"},
        {"lone bracket", "<", ""},
        {"lone declaration", "<?", ""},
        {"empty tag", "<>", "S:"},
        {"empty end tag", "</>", "E:"},
        {"empty declaration", "<?>", "S:"},
        {"declaration of a slash", "<?/>", "E:"},
        {"invalid UTF-8", "<A n=\"\xFF\xFE\xC0\x80\"\x80>\xED\xA0\x80</A>", "S:A|A:n=\xFF\xFE\xC0\x80|A:\x80=|T:\xED\xA0\x80|E:A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Events(c.input), c.events);
    }
}

TEST(XmlReader, SkipElementConsumesTheWholeElement)
{
    ExactText text("<A><B><C /></B>text</A><D />");
    XmlReader reader(text.View());
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.IsStart());
    EXPECT_TRUE(reader.SkipElement());
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_TRUE(reader.Name().Equals("A"));
    ASSERT_TRUE(reader.Next());
    EXPECT_TRUE(reader.IsStart());
    EXPECT_TRUE(reader.Name().Equals("D"));
    // Not on a start node: nothing to skip.
    ASSERT_TRUE(reader.Next());
    EXPECT_FALSE(reader.SkipElement());
}

TEST(XmlReader, SkipElementStopsAtTheEndOfACutDocument)
{
    ExactText text("<A><B><C>");
    XmlReader reader(text.View());
    ASSERT_TRUE(reader.Next());
    EXPECT_FALSE(reader.SkipElement());
    EXPECT_FALSE(reader.Next());
}

// A damaged file nesting elements very deeply must neither overflow the stack nor take long.
TEST(XmlReader, DeepNestingIsSkippedWithoutRecursion)
{
    const int depth = 100000;
    std::string document = "<Root>";
    for (int i = 0; i < depth; ++i)
        document += "<E>";
    for (int i = 0; i < depth; ++i)
        document += "</E>";
    document += "</Root><After />";
    ExactText text(document);
    XmlReader reader(text.View());
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    EXPECT_TRUE(reader.SkipElement());
    ASSERT_TRUE(reader.Next());
    EXPECT_TRUE(reader.Name().Equals("Root"));
    ASSERT_TRUE(reader.Next());
    EXPECT_TRUE(reader.Name().Equals("After"));

    // Cut before the ends: the skip runs out of document instead.
    ExactText cut(document.substr(0, 6 + 3 * depth));
    XmlReader cutReader(cut.View());
    ASSERT_TRUE(cutReader.Next());
    EXPECT_FALSE(cutReader.SkipElement());
}

TEST(XmlReader, NullAndDefaultTextsHaveNoNodes)
{
    XmlReader none;
    EXPECT_FALSE(none.Next());
    EXPECT_FALSE(none.NextAttribute());
    EXPECT_FALSE(none.SkipElement());
    XmlReader empty(ConstString<char>::Units("<A>", 0));
    EXPECT_FALSE(empty.Next());
}

// Documents stored by a writer that did not escape keep reading as they were written.
TEST(XmlReader, OldUnescapedValuesReadBackUnchanged)
{
    const struct {
        const char* stored;
        const char* value;
    } cases[] = {
        {"<F name=\"Tom & Jerry\" />", "Tom & Jerry"},
        {"<F name=\"a<b\" />", "a<b"},
        {"<F name=\"&copy; &#xZZ; &#; &#99999999; &#xD800; &\" />", "&copy; &#xZZ; &#; &#99999999; &#xD800; &"},
        {"<F name=\"R&D &amp x\" />", "R&D &amp x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ExactText text(c.stored);
        XmlReader reader(text.View());
        ASSERT_TRUE(reader.Next());
        ASSERT_TRUE(reader.NextAttribute());
        Qel::String<char> storage;
        ConstString<char> value;
        ASSERT_TRUE(reader.TextValue(storage, value));
        EXPECT_EQ(std::string(value.View()), c.value);
    }
}

TEST(XmlReader, TextValueCopiesOnlyWhatNeedsDecoding)
{
    ExactText text("<F plain=\"Layer 1\" escaped=\"a &amp; b\" />");
    XmlReader reader(text.View());
    ASSERT_TRUE(reader.Next());
    Qel::String<char> storage;
    ConstString<char> value;

    ASSERT_TRUE(reader.NextAttribute());
    ASSERT_TRUE(reader.TextValue(storage, value));
    EXPECT_EQ(value.text, reader.Value().text) << "a value without references is not copied";
    EXPECT_EQ(storage.Length(), 0u);
    EXPECT_EQ(std::string(value.View()), "Layer 1");

    ASSERT_TRUE(reader.NextAttribute());
    ASSERT_TRUE(reader.TextValue(storage, value));
    EXPECT_EQ(value.text, storage.Data());
    EXPECT_EQ(std::string(value.View()), "a & b");
}

// Names go out through the writer's escaping attribute call and come back through TextValue;
// each round trip writes what the previous one read, as saving a loaded project does.
TEST(XmlReader, TextValuesSurviveRepeatedSaveAndLoad)
{
    const std::string names[] = {
        "Tom & Jerry",
        "<layer>",
        "say \"cheese\"",
        "already &amp; escaped",
        "two\nlines",
        "\xE5\xA5\xA5\xE8\xA1\x8C\xE3\x81\x8D \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
        "img\\a&b.png",
        "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string current = name;
        for (int trip = 0; trip < 3; ++trip) {
            Qel::XmlWriter writer;
            ASSERT_TRUE(writer.BeginElement(ConstString<char>::From(std::string_view("Footage"))));
            ASSERT_TRUE(writer.WriteAttribute(ConstString<char>::From(std::string_view("name")),
                                              ConstString<char>::From(std::string_view(current))));
            ASSERT_TRUE(writer.EndElement());
            const std::string document(writer.Text().View());

            ExactText text(document);
            XmlReader reader(text.View());
            ASSERT_TRUE(reader.Next());
            ASSERT_TRUE(reader.NextAttribute());
            EXPECT_EQ(std::string(reader.Name().View()), "name");
            Qel::String<char> storage;
            ConstString<char> value;
            ASSERT_TRUE(reader.TextValue(storage, value));
            current.assign(value.View());
            EXPECT_EQ(current, name) << "after round trip " << trip + 1 << " of " << document;
        }
    }
}

} // namespace
