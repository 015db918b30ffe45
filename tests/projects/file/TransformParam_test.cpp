// sanitize: address
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/TransformParam.h"
#include "projects/file/_2DLayerProperty.h"

namespace {

using namespace Ostrel::Projects;

template <typename Record>
std::string Write(const Record& record)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(record.WriteXml(writer));
    return std::string(writer.Text().AsConstString().View());
}

template <typename Record>
Record Read(const std::string& xml, Record start = Record())
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(xml));
    EXPECT_TRUE(reader.Next());
    start.ReadXml(reader);
    return start;
}

std::string OneLine(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

TEST(TransformParamFile, WritesOnlyWhatDiffersAndReadsItBack)
{
    struct Case {
        const char* name;
        TransformParam record;
        const char* xml;
    };
    TransformParam scaled;
    scaled.scale = {1.0, 1.0, 2.0};
    TransformParam faded;
    faded.opacity = 0.5;
    TransformParam keyed;
    keyed.isEnable[kChannelPosition] = keyed.isEnable[kChannelOpacity] = true;
    keyed.transformInterp[kChannelRotation] = kTransformInterpNone;
    keyed.position = {-0.0, 0.0, 0.0};
    const std::vector<Case> cases = {
        {"default", TransformParam(), "<TransformParam>    <isEnable />    <transformInterp /></TransformParam>"},
        {"scale", scaled, "<TransformParam scale=\"{1.0,1.0,2.0}\">    <isEnable />    <transformInterp /></TransformParam>"},
        {"opacity", faded, "<TransformParam opacity=\"0.5\">    <isEnable />    <transformInterp /></TransformParam>"},
        {"keyed channels",
         keyed,
         "<TransformParam>    <isEnable Position=\"true\" Opacity=\"true\" />    <transformInterp Rotation=\"None\" />"
         "</TransformParam>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = Write(c.record);
        EXPECT_EQ(OneLine(xml), c.xml);
        EXPECT_EQ(Read<TransformParam>(xml), c.record);
    }
}

TEST(TransformParamFile, ReaderIsTolerant)
{
    const TransformParam read = Read<TransformParam>(
        "<TransformParam position=\"{1,2}\" opacity=\"x\" extra=\"1\"><isEnable Scale=\"True\" scale=\"true\" "
        "Position=\"true\"><Deep/></isEnable><transformInterp Scale=\"linear\" Opacity=\"Linear\" Position=\"None\"/>"
        "<Other/></TransformParam>");
    TransformParam expected;
    expected.position = {1.0, 2.0, 0.0};
    expected.opacity = 0.0;
    expected.isEnable[kChannelPosition] = true;
    expected.transformInterp[kChannelScale] = kTransformInterpNone; // "linear" is no name
    expected.transformInterp[kChannelPosition] = kTransformInterpNone;
    EXPECT_EQ(read, expected);

    // The frame record element: its "TransformParam" child, other children skipped.
    const _2DFrameProperty frame =
        Read<_2DFrameProperty>("<2DFrameProperty><X/><TransformParam opacity=\"0.25\"/></2DFrameProperty>");
    EXPECT_DOUBLE_EQ(frame.transformParam.opacity, 0.25);
}

TEST(TransformParamFile, LayerRecordAndTransformDetail)
{
    _2DLayerProperty record;
    record.transformDetail = {true, false};
    const std::string xml = Write(record);
    EXPECT_EQ(OneLine(xml),
              "<2DLayerProperty isVisible=\"true\">    <TransformDetail isTransform3D=\"true\" isBindScale=\"false\" />"
              "</2DLayerProperty>");
    EXPECT_EQ(Read<_2DLayerProperty>(xml), record);
    // Without the child the switches keep their defaults; an unknown child is skipped.
    const _2DLayerProperty bare = Read<_2DLayerProperty>("<2DLayerProperty isVisible=\"True\"><Y><Z/></Y></2DLayerProperty>");
    EXPECT_FALSE(bare.isVisible);
    EXPECT_EQ(bare.transformDetail, (TransformDetail{false, true}));
    // An absent attribute keeps the value the record held.
    EXPECT_EQ(Read<TransformDetail>("<TransformDetail isBindScale=\"false\"/>", TransformDetail{true, true}),
              (TransformDetail{true, false}));
}

} // namespace
