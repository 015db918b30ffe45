#include "projects/file/Enumerations.h"

#include <iterator>

namespace Ostrel::Projects {

namespace {

using Name = Qel::ConstString<char>;

template <uint32_t N>
constexpr EnumNames Table(const Name (&names)[N])
{
    return EnumNames(names, N);
}

constexpr Name kVertexAddRule[] = {"List", "Strip", "Fan", "Divide"};
constexpr Name kDepthBrushOperation[] = {"Pen", "Eraser", "Spoit", "Setter", "VertexAdd", "VertexMove"};
constexpr Name kProjectProfile[] = {"Normal", "Simple"};
constexpr Name kDepthType[] = {"Map", "Prim"};
constexpr Name kDepthMapInterp[] = {"Linear", "CubicSpline"};
constexpr Name kTransformInterp[] = {"None", "Linear"};
constexpr Name kExportPage[] = {"SimpleMovie", "Model"};
constexpr Name kModelTemplate[] = {"Custom", "Blender", "Unity"};
constexpr Name kModelOrigin[] = {"BanishingPoint", "Camera"};
constexpr Name kModelTextureAlign[] = {"NPOT", "Pow2", "Square"};
constexpr Name kMeasureScreenSize[] = {"Horizontally", "Vertically"};
constexpr Name kFrameAddress[] = {"Normal", "Wrap", "Clamp", "Pause"};
constexpr Name kModelFileFormat[] = {"obj"};
constexpr Name kModelTextureFileFormat[] = {"Png", "Targa"};
constexpr Name kStereoParamTemplate[] = {
    "Custom",
    "Sony KDL-40HX800",
    "Mitsubishi RDT261WH",
    "Zalman ZM-M220W",
    "Apple MacBook Air 11",
    "iWear VR920",
    "Fujifilm REAL 3D V1",
    "Hitachi H001",
};
constexpr Name kTransformChannel[] = {"AnchorPoint", "Position", "Orientation", "Rotation", "Scale", "Opacity"};
constexpr Name kPropertyListColumn[] = {"Visible",     "3D",       "Symbol", "AnchorPoint", "Position",
                                        "Orientation", "Rotation", "Scale",  "Opacity"};

static_assert(std::size(kTransformChannel) == kTransformChannelCount);
static_assert(std::size(kPropertyListColumn) == kPropertyListColumnCount);

} // namespace

Qel::ConstString<char> EnumNames::Name(uint32_t value) const
{
    return value < m_count ? m_names[value] : Qel::ConstString<char>("");
}

uint32_t EnumNames::Value(Qel::ConstString<char> text) const
{
    uint32_t value = 0;
    return Find(text, value) ? value : 0;
}

bool EnumNames::Find(Qel::ConstString<char> text, uint32_t& value) const
{
    // An empty text names nothing, even though ConstString counts a text starting with a zero
    // byte as empty.
    if (text.Length() == 0)
        return false;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_names[i].View() == text.View()) {
            value = i;
            return true;
        }
    }
    return false;
}

const EnumNames kVertexAddRuleNames = Table(kVertexAddRule);
const EnumNames kDepthBrushOperationNames = Table(kDepthBrushOperation);
const EnumNames kProjectProfileNames = Table(kProjectProfile);
const EnumNames kDepthTypeNames = Table(kDepthType);
const EnumNames kDepthMapInterpNames = Table(kDepthMapInterp);
const EnumNames kTransformInterpNames = Table(kTransformInterp);
const EnumNames kExportPageNames = Table(kExportPage);
const EnumNames kModelTemplateNames = Table(kModelTemplate);
const EnumNames kModelOriginNames = Table(kModelOrigin);
const EnumNames kModelTextureAlignNames = Table(kModelTextureAlign);
const EnumNames kMeasureScreenSizeNames = Table(kMeasureScreenSize);
const EnumNames kFrameAddressNames = Table(kFrameAddress);
const EnumNames kModelFileFormatNames = Table(kModelFileFormat);
const EnumNames kModelTextureFileFormatNames = Table(kModelTextureFileFormat);
const EnumNames kStereoParamTemplateNames = Table(kStereoParamTemplate);
const EnumNames kTransformChannelNames = Table(kTransformChannel);
const EnumNames kPropertyListColumnNames = Table(kPropertyListColumn);

} // namespace Ostrel::Projects
