#include "projects/file/ProjectProperty.h"

#include <cmath>
#include <cstdint>
#include <iterator>

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

namespace {

using Qel::ConstString;
using Detail::ReadRecordElement;
using Detail::WriteEnumAttribute;

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The conversion to a 32-bit integer that the distance rule asks for, held at the ends of the
// range: a tiny field of view makes the quotient huge, and converting a double beyond the
// range would be undefined.
int32_t TruncateSaturating(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A record's bool attributes by name, in the order they are written.
template <class Record>
struct BoolAttribute {
    const char* name;
    bool Record::*field;
};

template <class Record, size_t N>
bool WriteBools(Qel::XmlWriter& writer, const Record& record, const BoolAttribute<Record> (&table)[N])
{
    bool ok = true;
    for (const BoolAttribute<Record>& attribute : table)
        ok &= writer.WriteBoolAttribute(attribute.name, record.*attribute.field);
    return ok;
}

template <class Record, size_t N>
bool ReadBool(ConstString<char> name, ConstString<char> value, Record& record,
              const BoolAttribute<Record> (&table)[N])
{
    for (const BoolAttribute<Record>& attribute : table) {
        if (name.Equals(attribute.name)) {
            record.*attribute.field = Qel::ParseBool(value);
            return true;
        }
    }
    return false;
}

using ProjectionParam = ProjectProperty::ProjectionParam;
using WindowsParam = ProjectProperty::WindowsParam;
using PreviewParam = ProjectProperty::PreviewParam;
using ExportParam = ProjectProperty::ExportParam;

constexpr BoolAttribute<ProjectionParam> kProjectionLocks[] = {
    {"isEnableFov", &ProjectionParam::isEnableFov},
    {"isEnableDistance", &ProjectionParam::isEnableDistance},
    {"isEnableBanishingPoint", &ProjectionParam::isEnableBanishingPoint},
};

constexpr BoolAttribute<WindowsParam> kWindowsFlags[] = {
    {"project_isShowProjectionArea", &WindowsParam::project_isShowProjectionArea},
    {"composite_isShowProjectionArea", &WindowsParam::composite_isShowProjectionArea},
    {"2DFootage_isShowUnProjectionArea", &WindowsParam::_2DFootage_isShowUnProjectionArea},
    {"2DFootage_isShowUnProjectionPlaneArea", &WindowsParam::_2DFootage_isShowUnProjectionPlaneArea},
    {"2DFootage_isShowUnProjectionPlaneAdjustAnchorArea",
     &WindowsParam::_2DFootage_isShowUnProjectionPlaneAdjustAnchorArea},
    {"2DFootage_isShowDepthMapArea", &WindowsParam::_2DFootage_isShowDepthMapArea},
    {"2DFootage_isShowReducerArea", &WindowsParam::_2DFootage_isShowReducerArea},
    {"propertyList_isTransform3D", &WindowsParam::propertyList_isTransform3D},
};

constexpr char kVisibleColumnElement[] = "propertyList_isVisibleColumn";

constexpr BoolAttribute<ModelParam> kModelFlags[] = {
    {"isTrianglePolygon", &ModelParam::isTrianglePolygon},
    {"isEnableOutputMapD", &ModelParam::isEnableOutputMapD},
    {"isEnableUTF8", &ModelParam::isEnableUTF8},
    {"isEnableDoubleSlash", &ModelParam::isEnableDoubleSlash},
    {"isEnableAbsolutePath", &ModelParam::isEnableAbsolutePath},
    {"isEnableReducer", &ModelParam::isEnableReducer},
    {"isEnableTextureSize", &ModelParam::isEnableTextureSize},
    {"isEnableAlphaChannel", &ModelParam::isEnableAlphaChannel},
    {"isEnableCutoffAlpha", &ModelParam::isEnableCutoffAlpha},
    {"isEnableFixRGB4A0", &ModelParam::isEnableFixRGB4A0},
    {"isEnablePrimitiveAttach", &ModelParam::isEnablePrimitiveAttach},
    {"isEnableMaterialAttach", &ModelParam::isEnableMaterialAttach},
};

// The template value after which the stereo set-up is the preset's and is neither written nor
// taken from the file.
bool StoresStereoParam(uint32_t stereoParamTemplate)
{
    return stereoParamTemplate != kStereoParamSonyKdl40hx800;
}

// The part that PreviewParam and ExportParam share: the template attribute and, unless the
// template is the default preset, the stereo set-up.
bool WriteStereo(Qel::XmlWriter& writer, uint32_t stereoParamTemplate, const STEREOPARAM& stereoParam)
{
    if (!StoresStereoParam(stereoParamTemplate))
        return true;
    return WriteEnumAttribute(writer, "stereoParamTemplate", kStereoParamTemplateNames, stereoParamTemplate) &&
           stereoParam.WriteXml(writer);
}

// Reads a PreviewParam or ExportParam element; extraChild reads the children beyond the stereo
// set-up. A stored set-up counts only under a template that stores it, so a file cannot make a
// preset's values differ from what the next save writes.
template <class Record, class ExtraChild>
void ReadStereoRecord(Qel::XmlReader& reader, Record& record, ExtraChild&& extraChild)
{
    const STEREOPARAM starting = record.stereoParam;
    ReadRecordElement(
        reader,
        [&](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("stereoParamTemplate"))
                record.stereoParamTemplate = kStereoParamTemplateNames.Value(value);
        },
        [&](Qel::XmlReader& child) { return record.stereoParam.ReadChildXml(child) || extraChild(child); });
    if (!StoresStereoParam(record.stereoParamTemplate))
        record.stereoParam = starting;
}

} // namespace

// --- STEREOPARAM ---

bool STEREOPARAM::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteDoubleAttribute("width", width);
    ok &= writer.WriteDoubleAttribute("height", height);
    ok &= writer.WriteDoubleAttribute("distance", distance);
    ok &= writer.WriteDoubleAttribute("parallax", parallax);
    ok &= writer.WriteBoolAttribute("isEnableHIT", isEnableHIT);
    return writer.EndElement() && ok;
}

STEREOPARAM& STEREOPARAM::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("width"))
            width = Qel::ParseDouble(value);
        else if (name.Equals("height"))
            height = Qel::ParseDouble(value);
        else if (name.Equals("distance"))
            distance = Qel::ParseDouble(value);
        else if (name.Equals("parallax"))
            parallax = Qel::ParseDouble(value);
        else if (name.Equals("isEnableHIT"))
            isEnableHIT = Qel::ParseBool(value);
    });
    return *this;
}

bool STEREOPARAM::ReadChildXml(Qel::XmlReader& reader)
{
    if (!reader.IsStart() || !reader.Name().Equals(ElementName()))
        return false;
    ReadXml(reader);
    return true;
}

// --- ModelParam ---

void ModelParam::SetTemplate(uint32_t t)
{
    modelTemplate = t;
    modelFileFormat = kModelFileFormatObj;
    modelOrigin = kModelOriginCamera;
    primitiveScale = 0.001;
    primitiveDivide = 1.0;
    textureSize = 2048;
    cutoffAlpha = 0.05;
    isTrianglePolygon = false;
    isEnableOutputMapD = false;
    isEnableUTF8 = true;
    isEnableDoubleSlash = false;
    isEnableAbsolutePath = true;
    isEnableReducer = false;
    isEnableTextureSize = false;
    isEnableAlphaChannel = true;
    isEnableCutoffAlpha = false;
    isEnableFixRGB4A0 = true;
    isEnablePrimitiveAttach = false;
    isEnableMaterialAttach = false;
    modelTextureFileFormat = kModelTextureFileFormatPng;
    if (t == kModelTemplateUnity) {
        modelTextureAlign = kModelTextureAlignPow2;
        isEnableReducer = true;
        isEnablePrimitiveAttach = true;
    } else {
        modelTextureAlign = kModelTextureAlignNPOT;
    }
}

bool ModelParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= WriteEnumAttribute(writer, "modelTemplate", kModelTemplateNames, modelTemplate);
    ok &= WriteEnumAttribute(writer, "modelFileFormat", kModelFileFormatNames, modelFileFormat);
    ok &= WriteEnumAttribute(writer, "modelOrigin", kModelOriginNames, modelOrigin);
    ok &= WriteEnumAttribute(writer, "modelTextureFileFormat", kModelTextureFileFormatNames, modelTextureFileFormat);
    ok &= WriteEnumAttribute(writer, "modelTextureAlign", kModelTextureAlignNames, modelTextureAlign);
    ok &= writer.WriteUnsignedAttribute("textureSize", textureSize);
    ok &= writer.WriteDoubleAttribute("cutoffAlpha", cutoffAlpha);
    ok &= writer.WriteDoubleAttribute("primitiveScale", primitiveScale);
    ok &= writer.WriteDoubleAttribute("primitiveDivide", primitiveDivide);
    ok &= WriteBools(writer, *this, kModelFlags);
    return writer.EndElement() && ok;
}

ModelParam& ModelParam::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("modelTemplate"))
            modelTemplate = kModelTemplateNames.Value(value);
        else if (name.Equals("modelFileFormat"))
            modelFileFormat = kModelFileFormatNames.Value(value);
        else if (name.Equals("modelOrigin"))
            modelOrigin = kModelOriginNames.Value(value);
        else if (name.Equals("modelTextureFileFormat"))
            modelTextureFileFormat = kModelTextureFileFormatNames.Value(value);
        else if (name.Equals("modelTextureAlign"))
            modelTextureAlign = kModelTextureAlignNames.Value(value);
        else if (name.Equals("textureSize"))
            textureSize = Qel::ParseUnsigned(value);
        else if (name.Equals("cutoffAlpha"))
            cutoffAlpha = Qel::ParseDouble(value);
        else if (name.Equals("primitiveScale"))
            primitiveScale = Qel::ParseDouble(value);
        else if (name.Equals("primitiveDivide"))
            primitiveDivide = Qel::ParseDouble(value);
        else
            ReadBool(name, value, *this, kModelFlags);
    });
    return *this;
}

// --- ProjectionParam ---

uint32_t ProjectionParam::MeasuredSize() const
{
    return measureScreenSize != kMeasureHorizontally ? screenSize.y : screenSize.x;
}

double ProjectionParam::DerivedDistance(uint32_t size, double fov)
{
    const double half = size * 0.5;
    const double t = std::tan(fov * 0.5 * kRadiansPerDegree);
    const double d = t == 0.0 ? 0.0 : half / t;
    return double(TruncateSaturating(d + 0.5));
}

void ProjectionParam::ResetUnlocked()
{
    if (!isEnableFov)
        fov = 45.0;
    if (!isEnableDistance)
        distance = DerivedDistance(MeasuredSize(), fov);
    if (!isEnableBanishingPoint)
        banishingPoint = {0.0, 0.0};
}

void ProjectionParam::Reset()
{
    distance = DerivedDistance(MeasuredSize(), fov);
    fov = 45.0;
    banishingPoint = {0.0, 0.0};
}

bool ProjectionParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= Detail::WriteCameraAttributes(writer, *this);
    ok &= WriteBools(writer, *this, kProjectionLocks);
    return writer.EndElement() && ok;
}

ProjectionParam& ProjectionParam::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (!Detail::ReadCameraAttribute(name, value, *this))
            ReadBool(name, value, *this, kProjectionLocks);
    });
    return *this;
}

// --- WindowsParam ---

bool WindowsParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= WriteEnumAttribute(writer, "export_showExportPage", kExportPageNames, export_showExportPage);
    ok &= WriteBools(writer, *this, kWindowsFlags);
    ok &= writer.BeginElement(kVisibleColumnElement);
    for (uint32_t column = 0; column < kPropertyListColumnCount; ++column)
        ok &= writer.WriteBoolAttribute(kPropertyListColumnNames.Name(column), propertyList_isVisibleColumn[column]);
    ok &= writer.EndElement();
    return writer.EndElement() && ok;
}

WindowsParam& WindowsParam::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("export_showExportPage"))
                export_showExportPage = kExportPageNames.Value(value);
            else
                ReadBool(name, value, *this, kWindowsFlags);
        },
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(kVisibleColumnElement))
                return false;
            ReadRecordElement(child, [this](ConstString<char> name, ConstString<char> value) {
                uint32_t column = 0;
                if (kPropertyListColumnNames.Find(name, column))
                    propertyList_isVisibleColumn[column] = Qel::ParseBool(value);
            });
            return true;
        });
    return *this;
}

// --- PreviewParam and ExportParam ---

bool PreviewParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= WriteStereo(writer, stereoParamTemplate, stereoParam);
    return writer.EndElement() && ok;
}

PreviewParam& PreviewParam::ReadXml(Qel::XmlReader& reader)
{
    ReadStereoRecord(reader, *this, [](Qel::XmlReader&) { return false; });
    return *this;
}

bool ExportParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= WriteStereo(writer, stereoParamTemplate, stereoParam);
    ok &= modelParam.WriteXml(writer);
    return writer.EndElement() && ok;
}

ExportParam& ExportParam::ReadXml(Qel::XmlReader& reader)
{
    ReadStereoRecord(reader, *this, [this](Qel::XmlReader& child) {
        if (!child.Name().Equals(ModelParam::ElementName()))
            return false;
        modelParam.ReadXml(child);
        return true;
    });
    return *this;
}

// --- ProjectProperty ---

bool ProjectProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    if (projectProfile != kProjectProfileSimple)
        ok &= WriteEnumAttribute(writer, "projectProfile", kProjectProfileNames, projectProfile);
    ok &= projectionParam.WriteXml(writer);
    ok &= windowsParam.WriteXml(writer);
    ok &= previewParam.WriteXml(writer);
    ok &= exportParam.WriteXml(writer);
    return writer.EndElement() && ok;
}

ProjectProperty& ProjectProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("projectProfile"))
                projectProfile = kProjectProfileNames.Value(value);
        },
        [this](Qel::XmlReader& child) {
            const ConstString<char> name = child.Name();
            if (name.Equals(ProjectionParam::ElementName()))
                projectionParam.ReadXml(child);
            else if (name.Equals(WindowsParam::ElementName()))
                windowsParam.ReadXml(child);
            else if (name.Equals(PreviewParam::ElementName()))
                previewParam.ReadXml(child);
            else if (name.Equals(ExportParam::ElementName()))
                exportParam.ReadXml(child);
            else
                return false;
            return true;
        });
    return *this;
}

} // namespace Ostrel::Projects
