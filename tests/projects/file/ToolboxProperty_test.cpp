// sanitize: address
#include "projects/file/ToolboxProperty.h"

#include <gtest/gtest.h>

#include <string>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"

namespace {

using namespace Ostrel::Projects;

template <class Record>
std::string Write(const Record& record)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(record.WriteXml(writer));
    return std::string(writer.Text().View());
}

// Reads the outer element of the depth tools' record; the reader must end on its end node.
_2DFootageToolboxProperty ReadOuter(const std::string& text, _2DFootageToolboxProperty start = {})
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    EXPECT_TRUE(reader.Next());
    start.ReadChildXml(reader);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_TRUE(reader.Name().Equals("2DFootageToolboxProperty"));
    return start;
}

RendererToolboxProperty ReadRenderer(const std::string& text, RendererToolboxProperty start = {})
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    EXPECT_TRUE(reader.Next());
    start.ReadXml(reader);
    return start;
}

TEST(ToolboxRecords, DefaultsWriteTheStoredAttributesInOrder)
{
    EXPECT_EQ(Write(_2DFootageToolboxProperty()),
              "<2DFootageToolboxProperty depthBrushOperation=\"Pen\" vertexAddRule=\"List\" size=\"32\""
              " isSizePow=\"true\" power=\"128.0\" value=\"0.0\" isPowerDouble=\"true\" />\r\n");
    RendererToolboxProperty renderer;
    renderer.isEnableAlphaTest = true; // not stored
    renderer.isEnableAlphaBlend = false;
    EXPECT_EQ(Write(renderer), "<RendererToolboxProperty isEnableZTest=\"true\" isEnableReducer=\"false\" />\r\n");
}

TEST(ToolboxRecords, NestedRecordRoundTrips)
{
    _2DFootageToolboxProperty changed;
    changed.depthBrushOperation = kDepthBrushVertexMove;
    changed.vertexAddRule = kVertexAddDivide;
    changed.size = 7;
    changed.isSizePow = false;
    changed.power = 2.5;
    changed.value = -0.125;
    changed.isPowerDouble = false;
    EXPECT_EQ(ReadOuter("<2DFootageToolboxProperty>" + Write(changed) + "</2DFootageToolboxProperty>"), changed);
}

TEST(ToolboxRecords, OuterElementReading)
{
    _2DFootageToolboxProperty modified;
    modified.size = 99;
    struct Case {
        const char* what;
        std::string text;
        uint32_t size;
        uint32_t brush;
        uint32_t rule;
    } cases[] = {
        {"attributes on the outer element are not read",
         "<2DFootageToolboxProperty size=\"5\" depthBrushOperation=\"Eraser\"></2DFootageToolboxProperty>", 99, 0, 0},
        {"names load as their values",
         "<2DFootageToolboxProperty><x a=\"1\"><y /></x><2DFootageToolboxProperty vertexAddRule=\"Fan\""
         " depthBrushOperation=\"Setter\" size=\"4\" /></2DFootageToolboxProperty>",
         4, kDepthBrushSetter, kVertexAddFan},
        {"unknown names load as 0",
         "<2DFootageToolboxProperty><2DFootageToolboxProperty vertexAddRule=\"fan\" depthBrushOperation=\"\" />"
         "</2DFootageToolboxProperty>",
         99, 0, 0},
        {"only the first inner element counts",
         "<2DFootageToolboxProperty><2DFootageToolboxProperty size=\"1\" /><2DFootageToolboxProperty size=\"2\" />"
         "</2DFootageToolboxProperty>",
         1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const _2DFootageToolboxProperty read = ReadOuter(c.text, modified);
        EXPECT_EQ(read.size, c.size);
        EXPECT_EQ(read.depthBrushOperation, c.brush);
        EXPECT_EQ(read.vertexAddRule, c.rule);
    }
}

TEST(ToolboxRecords, RendererReadsOnlyTheStoredSwitches)
{
    RendererToolboxProperty start;
    start.isEnableAlphaTest = true;
    start.isEnableAlphaBlend = false;
    const RendererToolboxProperty read =
        ReadRenderer("<RendererToolboxProperty isEnableZTest=\"false\" isEnableReducer=\"true\""
                     " isEnableAlphaTest=\"false\"><child /></RendererToolboxProperty>",
                     start);
    EXPECT_FALSE(read.isEnableZTest);
    EXPECT_TRUE(read.isEnableReducer);
    EXPECT_TRUE(read.isEnableAlphaTest);
    EXPECT_FALSE(read.isEnableAlphaBlend);
    // Only the exact word is true.
    EXPECT_FALSE(ReadRenderer("<RendererToolboxProperty isEnableReducer=\"True\" />").isEnableReducer);
}

} // namespace
