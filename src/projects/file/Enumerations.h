#pragma once
// The enumerations that the project file stores by name, and their name tables. Each is a
// 32-bit unsigned field counting from 0. Writing a value outside its table gives the empty
// text; reading a text that names no value (compared exactly, case included) gives 0.
// TransformChannel and PropertyListColumn name attributes rather than values: readers look an
// attribute name up among them with Find.
#include <cstdint>

#include "base/ConstString.h"

namespace Ostrel::Projects {

enum VertexAddRule : uint32_t {
    kVertexAddList = 0,
    kVertexAddStrip = 1,
    kVertexAddFan = 2,
    kVertexAddDivide = 3,
};

enum DepthBrushOperation : uint32_t {
    kDepthBrushPen = 0,
    kDepthBrushEraser = 1,
    kDepthBrushSpoit = 2,
    kDepthBrushSetter = 3,
    kDepthBrushVertexAdd = 4,
    kDepthBrushVertexMove = 5,
};

enum ProjectProfile : uint32_t {
    kProjectProfileNormal = 0,
    kProjectProfileSimple = 1,
};

enum DepthType : uint32_t {
    kDepthTypeMap = 0,  // the depth lattice
    kDepthTypePrim = 1, // depth primitives
};

// How a depth lattice is interpolated to the vertices.
enum DepthMapInterp : uint32_t {
    kDepthMapInterpLinear = 0,
    kDepthMapInterpCubicSpline = 1,
};

enum TransformInterp : uint32_t {
    kTransformInterpNone = 0,
    kTransformInterpLinear = 1,
};

enum ExportPage : uint32_t {
    kExportPageSimpleMovie = 0,
    kExportPageModel = 1,
};

enum ModelTemplate : uint32_t {
    kModelTemplateCustom = 0,
    kModelTemplateBlender = 1,
    kModelTemplateUnity = 2,
};

enum ModelOrigin : uint32_t {
    kModelOriginBanishingPoint = 0,
    kModelOriginCamera = 1,
};

enum ModelTextureAlign : uint32_t {
    kModelTextureAlignNPOT = 0,
    kModelTextureAlignPow2 = 1,
    kModelTextureAlignSquare = 2,
};

// Which side of the reference screen the field of view spans.
enum MeasureScreenSize : uint32_t {
    kMeasureHorizontally = 0, // the screen width
    kMeasureVertically = 1,   // the screen height
};

enum FrameAddress : uint32_t {
    kFrameAddressNormal = 0,
    kFrameAddressWrap = 1,
    kFrameAddressClamp = 2,
    kFrameAddressPause = 3,
};

enum ModelFileFormat : uint32_t {
    kModelFileFormatObj = 0,
};

enum ModelTextureFileFormat : uint32_t {
    kModelTextureFileFormatPng = 0,
    kModelTextureFileFormatTarga = 1,
};

// Presets of stereo displays (physical size, viewing distance, parallax).
enum StereoParamTemplate : uint32_t {
    kStereoParamCustom = 0,
    kStereoParamSonyKdl40hx800 = 1,
    kStereoParamMitsubishiRdt261wh = 2,
    kStereoParamZalmanZmM220w = 3,
    kStereoParamAppleMacBookAir11 = 4,
    kStereoParamIWearVr920 = 5,
    kStereoParamFujifilmReal3dV1 = 6,
    kStereoParamHitachiH001 = 7,
};

enum TransformChannel : uint32_t {
    kChannelAnchorPoint = 0,
    kChannelPosition = 1,
    kChannelOrientation = 2,
    kChannelRotation = 3,
    kChannelScale = 4,
    kChannelOpacity = 5,
    kTransformChannelCount = 6,
};

enum PropertyListColumn : uint32_t {
    kColumnVisible = 0,
    kColumn3D = 1,
    kColumnSymbol = 2,
    kColumnAnchorPoint = 3,
    kColumnPosition = 4,
    kColumnOrientation = 5,
    kColumnRotation = 6,
    kColumnScale = 7,
    kColumnOpacity = 8,
    kPropertyListColumnCount = 9,
};

// One enumeration's names, indexed by value.
class EnumNames {
public:
    constexpr EnumNames(const Qel::ConstString<char>* names, uint32_t count) : m_names(names), m_count(count) {}

    // The value's name; the empty text outside the table.
    Qel::ConstString<char> Name(uint32_t value) const;
    // The value whose name equals the whole text exactly; 0 when none does.
    uint32_t Value(Qel::ConstString<char> text) const;
    // The first value, in table order, whose name equals text; false (value unchanged) when none.
    bool Find(Qel::ConstString<char> text, uint32_t& value) const;
    uint32_t Count() const { return m_count; }

private:
    const Qel::ConstString<char>* m_names;
    uint32_t m_count;
};

extern const EnumNames kVertexAddRuleNames;
extern const EnumNames kDepthBrushOperationNames;
extern const EnumNames kProjectProfileNames;
extern const EnumNames kDepthTypeNames;
extern const EnumNames kDepthMapInterpNames;
extern const EnumNames kTransformInterpNames;
extern const EnumNames kExportPageNames;
extern const EnumNames kModelTemplateNames;
extern const EnumNames kModelOriginNames;
extern const EnumNames kModelTextureAlignNames;
extern const EnumNames kMeasureScreenSizeNames;
extern const EnumNames kFrameAddressNames;
extern const EnumNames kModelFileFormatNames;
extern const EnumNames kModelTextureFileFormatNames;
extern const EnumNames kStereoParamTemplateNames;
extern const EnumNames kTransformChannelNames;
extern const EnumNames kPropertyListColumnNames;

// The value-to-name functions by the names the pages and the interface texts use.
inline Qel::ConstString<char> GetVertexAddRuleName(uint32_t v) { return kVertexAddRuleNames.Name(v); }
inline Qel::ConstString<char> GetDepthBrushOperationName(uint32_t v) { return kDepthBrushOperationNames.Name(v); }
inline Qel::ConstString<char> GetProjectProfileName(uint32_t v) { return kProjectProfileNames.Name(v); }
inline Qel::ConstString<char> GetDepthTypeName(uint32_t v) { return kDepthTypeNames.Name(v); }
inline Qel::ConstString<char> GetDepthMapInterpName(uint32_t v) { return kDepthMapInterpNames.Name(v); }
inline Qel::ConstString<char> GetTransformInterpName(uint32_t v) { return kTransformInterpNames.Name(v); }
inline Qel::ConstString<char> GetExportPageName(uint32_t v) { return kExportPageNames.Name(v); }
inline Qel::ConstString<char> GetModelTemplateName(uint32_t v) { return kModelTemplateNames.Name(v); }
inline Qel::ConstString<char> GetModelOriginName(uint32_t v) { return kModelOriginNames.Name(v); }
inline Qel::ConstString<char> GetModelTextureAlignName(uint32_t v) { return kModelTextureAlignNames.Name(v); }
inline Qel::ConstString<char> GetMeasureScreenSizeName(uint32_t v) { return kMeasureScreenSizeNames.Name(v); }
inline Qel::ConstString<char> GetFrameAddressName(uint32_t v) { return kFrameAddressNames.Name(v); }
inline Qel::ConstString<char> GetModelFileFormatName(uint32_t v) { return kModelFileFormatNames.Name(v); }
inline Qel::ConstString<char> GetModelTextureFileFormatName(uint32_t v) { return kModelTextureFileFormatNames.Name(v); }
inline Qel::ConstString<char> GetStereoParamTemplateName(uint32_t v) { return kStereoParamTemplateNames.Name(v); }
inline Qel::ConstString<char> GetTransformChannelName(uint32_t v) { return kTransformChannelNames.Name(v); }
inline Qel::ConstString<char> GetPropertyListColumnName(uint32_t v) { return kPropertyListColumnNames.Name(v); }

} // namespace Ostrel::Projects
