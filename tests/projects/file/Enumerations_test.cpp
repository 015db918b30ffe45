// sanitize: address
#include "projects/file/Enumerations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ostrel::Projects;

struct Table {
    const char* label;
    const EnumNames& names;
    std::vector<std::string> expected;
};

const std::vector<Table>& Tables()
{
    static const std::vector<Table> tables = {
        {"VertexAddRule", kVertexAddRuleNames, {"List", "Strip", "Fan", "Divide"}},
        {"DepthBrushOperation", kDepthBrushOperationNames, {"Pen", "Eraser", "Spoit", "Setter", "VertexAdd", "VertexMove"}},
        {"ProjectProfile", kProjectProfileNames, {"Normal", "Simple"}},
        {"DepthType", kDepthTypeNames, {"Map", "Prim"}},
        {"DepthMapInterp", kDepthMapInterpNames, {"Linear", "CubicSpline"}},
        {"TransformInterp", kTransformInterpNames, {"None", "Linear"}},
        {"ExportPage", kExportPageNames, {"SimpleMovie", "Model"}},
        {"ModelTemplate", kModelTemplateNames, {"Custom", "Blender", "Unity"}},
        {"ModelOrigin", kModelOriginNames, {"BanishingPoint", "Camera"}},
        {"ModelTextureAlign", kModelTextureAlignNames, {"NPOT", "Pow2", "Square"}},
        {"MeasureScreenSize", kMeasureScreenSizeNames, {"Horizontally", "Vertically"}},
        {"FrameAddress", kFrameAddressNames, {"Normal", "Wrap", "Clamp", "Pause"}},
        {"ModelFileFormat", kModelFileFormatNames, {"obj"}},
        {"ModelTextureFileFormat", kModelTextureFileFormatNames, {"Png", "Targa"}},
        {"StereoParamTemplate",
         kStereoParamTemplateNames,
         {"Custom", "Sony KDL-40HX800", "Mitsubishi RDT261WH", "Zalman ZM-M220W", "Apple MacBook Air 11",
          "iWear VR920", "Fujifilm REAL 3D V1", "Hitachi H001"}},
        {"TransformChannel", kTransformChannelNames, {"AnchorPoint", "Position", "Orientation", "Rotation", "Scale", "Opacity"}},
        {"PropertyListColumn",
         kPropertyListColumnNames,
         {"Visible", "3D", "Symbol", "AnchorPoint", "Position", "Orientation", "Rotation", "Scale", "Opacity"}},
    };
    return tables;
}

std::string Str(Qel::ConstString<char> s)
{
    return std::string(s.View());
}

std::string LowerCase(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

TEST(Enumerations, EveryTableInBothDirections)
{
    for (const Table& t : Tables()) {
        SCOPED_TRACE(t.label);
        ASSERT_EQ(t.names.Count(), t.expected.size());
        for (uint32_t v = 0; v < t.expected.size(); ++v) {
            EXPECT_EQ(Str(t.names.Name(v)), t.expected[v]);
            EXPECT_EQ(t.names.Value(Qel::ConstString<char>::From(t.expected[v])), v);
            uint32_t found = 99;
            EXPECT_TRUE(t.names.Find(Qel::ConstString<char>::From(t.expected[v]), found));
            EXPECT_EQ(found, v);
            // Names compare case-sensitively and as whole texts.
            const std::string lower = LowerCase(t.expected[v]);
            if (lower != t.expected[v]) {
                EXPECT_EQ(t.names.Value(Qel::ConstString<char>::From(lower)), 0u) << lower;
            }
            const std::string longer = t.expected[v] + " ";
            EXPECT_EQ(t.names.Value(Qel::ConstString<char>::From(longer)), 0u);
            const std::string prefix = t.expected[v].substr(0, t.expected[v].size() - 1);
            EXPECT_EQ(t.names.Value(Qel::ConstString<char>::From(prefix)), 0u);
        }
        // Outside the table: the empty text written, 0 read.
        for (uint32_t v : {uint32_t(t.expected.size()), 7u + uint32_t(t.expected.size()), 0xFFFFFFFFu}) {
            EXPECT_TRUE(t.names.Name(v).IsEmpty());
            EXPECT_NE(t.names.Name(v).Text(), nullptr);
        }
        uint32_t untouched = 42;
        EXPECT_FALSE(t.names.Find("", untouched));
        EXPECT_FALSE(t.names.Find("no such name", untouched));
        EXPECT_EQ(untouched, 42u);
        EXPECT_EQ(t.names.Value(""), 0u);
        EXPECT_EQ(t.names.Value(Qel::ConstString<char>()), 0u);
    }
}

TEST(Enumerations, TheNamedFunctionsReadTheTables)
{
    EXPECT_EQ(Str(GetModelTemplateName(7)), "");
    EXPECT_EQ(kModelTemplateNames.Value(GetModelTemplateName(7)), 0u); // written empty, read "Custom"
    EXPECT_EQ(kProjectProfileNames.Value("simple"), 0u);
    EXPECT_EQ(kModelFileFormatNames.Value("OBJ"), 0u);
    EXPECT_EQ(Str(GetPropertyListColumnName(kColumnOpacity)), "Opacity");
    EXPECT_EQ(Str(GetDepthBrushOperationName(kDepthBrushVertexMove)), "VertexMove");
    EXPECT_EQ(Str(GetStereoParamTemplateName(kStereoParamHitachiH001)), "Hitachi H001");
    // A name that two tables share reads as each table's own value.
    EXPECT_EQ(kTransformInterpNames.Value("Linear"), 1u);
    EXPECT_EQ(kDepthMapInterpNames.Value("Linear"), 0u);
}

TEST(Enumerations, ATextWithAZeroByteNamesNothing)
{
    const char bytes[] = {'M', 'a', 'p', '\0', 'X'};
    EXPECT_EQ(kDepthTypeNames.Value(Qel::ConstString<char>::Units(bytes, 5)), 0u);
    const char prim[] = {'P', 'r', 'i', 'm', '\0'};
    EXPECT_EQ(kDepthTypeNames.Value(Qel::ConstString<char>::Units(prim, 5)), 0u);
    EXPECT_EQ(kDepthTypeNames.Value(Qel::ConstString<char>::Units(prim, 4)), 1u);
    const char zero[] = {'\0', 'P'};
    uint32_t value = 5;
    EXPECT_FALSE(kDepthTypeNames.Find(Qel::ConstString<char>::Units(zero, 2), value));
}

} // namespace
