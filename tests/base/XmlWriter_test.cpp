// sanitize: address
#include "base/XmlWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/Memory.h"
#include "support/DecimalCommaLocale.h"
#include "support/XmlTree.h"

namespace {

using Qel::XmlWriter;
using TestSupport::XmlNode;

std::string Text(const XmlWriter& writer)
{
    return std::string(writer.Text().View());
}

TEST(XmlWriter, ReproducesTheDocumentLayoutByteForByte)
{
    XmlWriter writer;
    writer.BeginElement("A");
    writer.WriteAttribute("x", "1");
    writer.BeginElement("B");
    writer.EndElement();
    writer.BeginElement("C");
    writer.BeginElement("D");
    writer.EndElement();
    writer.EndElement();
    writer.EndElement();
    EXPECT_EQ(Text(writer),
              "<A x=\"1\">\r\n"
              "    <B />\r\n"
              "    <C>\r\n"
              "        <D />\r\n"
              "    </C>\r\n"
              "</A>\r\n");
    EXPECT_EQ(writer.Depth(), 0u);
    EXPECT_FALSE(writer.Failed());
}

TEST(XmlWriter, SmallCases)
{
    const struct {
        const char* label;
        void (*build)(XmlWriter&);
        const char* expected;
    } cases[] = {
        {"attributes and no children",
         [](XmlWriter& w) {
             w.BeginElement("Key");
             w.WriteIntAttribute("frameNo", -2147483647 - 1);
             w.WriteDoubleAttribute("x", 2.5);
             w.WriteAttribute("mode", "Linear");
             w.EndElement();
         },
         "<Key frameNo=\"-2147483648\" x=\"2.5\" mode=\"Linear\" />\r\n"},
        {"end with nothing open", [](XmlWriter& w) { w.EndElement(); }, ""},
        {"extra end after the document",
         [](XmlWriter& w) {
             w.BeginElement("A");
             w.EndElement();
             w.EndElement();
         },
         "<A />\r\n"},
        {"declaration",
         [](XmlWriter& w) {
             w.WriteDeclaration();
         },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"},
        {"values are escaped",
         [](XmlWriter& w) {
             w.BeginElement("F");
             w.WriteAttribute("name", "a\"b&c<d>e'f\r\n\tg\x01");
             w.EndElement();
         },
         "<F name=\"a&quot;b&amp;c&lt;d&gt;e'f&#13;&#10;&#9;g&#1;\" />\r\n"},
        {"empty value and name", [](XmlWriter& w) {
             w.BeginElement("E");
             w.WriteAttribute("v", "");
             w.EndElement();
         },
         "<E v=\"\" />\r\n"},
        {"two top-level elements",
         [](XmlWriter& w) {
             w.BeginElement("A");
             w.BeginElement("B");
             w.EndElement();
             w.EndElement();
             w.BeginElement("C");
             w.EndElement();
         },
         "<A>\r\n    <B />\r\n</A>\r\n<C />\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        XmlWriter writer;
        c.build(writer);
        EXPECT_EQ(Text(writer), c.expected);
    }
}

TEST(XmlWriter, NumbersIgnoreADecimalCommaLocale)
{
    XmlWriter writer;
    {
        TestSupport::DecimalCommaLocale german;
        if (!german.Active())
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        writer.BeginElement("P");
        writer.WriteDoubleAttribute("x", -1234.5);
        writer.WriteIntAttribute("n", 1000000);
        writer.EndElement();
    }
    EXPECT_EQ(Text(writer), "<P x=\"-1234.5\" n=\"1000000\" />\r\n");
}

TEST(XmlWriter, ResetStartsANewDocument)
{
    XmlWriter writer;
    writer.BeginElement("A");
    writer.BeginElement("B");
    writer.Reset();
    EXPECT_EQ(writer.Depth(), 0u);
    EXPECT_EQ(writer.Text().Length(), 0u);
    writer.BeginElement("C");
    writer.EndElement();
    EXPECT_EQ(Text(writer), "<C />\r\n");
}

TEST(XmlWriter, RunningOutOfMemoryIsReported)
{
    XmlWriter writer;
    writer.BeginElement("A");
    {
        Qel::ScopedAllocationFailure noMemory;
        std::string big(100000, 'v');
        EXPECT_FALSE(writer.WriteAttribute("v", TestSupport::View(big)));
    }
    EXPECT_TRUE(writer.Failed());
    writer.Reset();
    EXPECT_FALSE(writer.Failed());
}

TEST(XmlWriter, FramedDocumentReadsBackToTheSameTree)
{
    XmlNode tree{"Project",
                 {{"version", "1"}, {"name", "My \"first\" <project> & more"}},
                 {{"Composite", {{"id", "0000000000000001"}}, {{"2DLayer", {{"file", "img\\a.png"}}, {}}}},
                  {"Empty", {}, {}}}};
    XmlWriter writer;
    writer.AppendRaw(Qel::ConstString<char>::Units("\xEF\xBB\xBF", 3));
    writer.WriteDeclaration();
    TestSupport::WriteXmlNode(writer, tree);
    std::string text = Text(writer);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    Qel::ConstString<char> view = TestSupport::View(text);
    view.SkipByteOrderMark();
    auto roots = TestSupport::ReadXmlDocument(view);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], tree);
}

TEST(XmlWriter, RandomTreesWithAwkwardValuesReadBackEqual)
{
    std::mt19937 random(42);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        XmlNode tree = TestSupport::RandomXmlTree(random, 4);
        XmlWriter writer;
        writer.WriteDeclaration();
        TestSupport::WriteXmlNode(writer, tree);
        ASSERT_FALSE(writer.Failed());
        auto roots = TestSupport::ReadXmlDocument(writer.Text().AsConstString());
        ASSERT_EQ(roots.size(), 1u);
        ASSERT_EQ(roots[0], tree);
    }
}

} // namespace

namespace {

TEST(XmlWriter, TypedAttributesUseTheProjectFileForms)
{
    const struct {
        const char* label;
        void (*write)(XmlWriter&);
        const char* expected;
    } cases[] = {
        {"bool true", [](XmlWriter& w) { w.WriteBoolAttribute("b", true); }, " b=\"true\""},
        {"bool false", [](XmlWriter& w) { w.WriteBoolAttribute("b", false); }, " b=\"false\""},
        {"unsigned", [](XmlWriter& w) { w.WriteUnsignedAttribute("u", 4294967295u); }, " u=\"4294967295\""},
        {"unsigned zero", [](XmlWriter& w) { w.WriteUnsignedAttribute("u", 0); }, " u=\"0\""},
        {"uint pair", [](XmlWriter& w) { w.WriteUIntPairAttribute("s", 1920, 1080); }, " s=\"{1920,1080}\""},
        {"int pair", [](XmlWriter& w) { w.WriteIntPairAttribute("o", -3, 2147483647); }, " o=\"{-3,2147483647}\""},
        {"double pair", [](XmlWriter& w) { w.WriteDoublePairAttribute("p", 0.0, -0.5); }, " p=\"{0.0,-0.5}\""},
        {"triple", [](XmlWriter& w) { w.WriteVector3Attribute("v", 2318.0, 0.062, 0.0000001); },
         " v=\"{2318.0,0.062,0.0}\""},
        {"doubles", [](XmlWriter& w) {
             w.WriteDoubleAttribute("a", 45);
             w.WriteDoubleAttribute("b", 1.59);
             w.WriteDoubleAttribute("c", 128);
             w.WriteDoubleAttribute("d", -0.5);
             w.WriteDoubleAttribute("e", 0.05);
             w.WriteDoubleAttribute("f", 0.887);
         },
         " a=\"45.0\" b=\"1.59\" c=\"128.0\" d=\"-0.5\" e=\"0.05\" f=\"0.887\""},
        {"largest triple", [](XmlWriter& w) { w.WriteVector3Attribute("v", -1.7976931348623157e308, -1e308, -1e307); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        XmlWriter writer;
        writer.BeginElement("E");
        c.write(writer);
        writer.EndElement();
        EXPECT_FALSE(writer.Failed());
        if (c.expected)
            EXPECT_EQ(Text(writer), std::string("<E") + c.expected + " />\r\n");
        else
            EXPECT_GT(writer.Text().Length(), 900u);
    }
}

TEST(XmlWriter, AppendedFormsMatchTheAttributeForms)
{
    Qel::String<char> text;
    EXPECT_TRUE(Qel::AppendBool(text, true));
    EXPECT_TRUE(Qel::AppendUIntPair(text, 1, 2));
    EXPECT_TRUE(Qel::AppendIntPair(text, -1, 2));
    EXPECT_TRUE(Qel::AppendDoublePair(text, 1.5, 2));
    EXPECT_TRUE(Qel::AppendVector3(text, 100, 0, -0.25));
    EXPECT_EQ(std::string(text.View()), "true{1,2}{-1,2}{1.5,2.0}{100.0,0.0,-0.25}");
}

TEST(XmlWriter, TypedAttributesIgnoreADecimalCommaLocale)
{
    XmlWriter writer;
    {
        TestSupport::DecimalCommaLocale german;
        if (!german.Active())
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        writer.BeginElement("P");
        writer.WriteDoubleAttribute("fov", 45);
        writer.WriteDoublePairAttribute("p", 1.5, -0.25);
        writer.EndElement();
    }
    EXPECT_EQ(Text(writer), "<P fov=\"45.0\" p=\"{1.5,-0.25}\" />\r\n");
}

} // namespace
