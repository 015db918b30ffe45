#include "projects/file/_2DFootageProperty.h"

#include <cmath>

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects::_2DFootageProperty {

namespace {

using Detail::ReadRecordElement;
using Detail::WriteEnumAttribute;
using Qel::ConstString;

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Exact comparison in which NaN differs from everything, itself included.
bool Differs(double a, double b) { return !(a == b); }

// 1 / half the reference screen along the measured side; 0 for a zero-sized side.
double ScreenScale(const UnProjectionParam& p)
{
    const double half = p.measureScreenSize != 0 ? p.screenSize.y * 0.5 : p.screenSize.x * 0.5;
    return half == 0.0 ? 0.0 : 1.0 / half;
}

} // namespace

bool UnProjectionParam::MergeProjection(const ProjectProperty& project)
{
    const ProjectProperty::ProjectionParam& camera = project.projectionParam;
    bool changed = false;
    if (!isEnableScreenSize && (screenSize.x != camera.screenSize.x || screenSize.y != camera.screenSize.y)) {
        screenSize = camera.screenSize;
        changed = true;
    }
    if (!isEnableMeasureScreenSize && measureScreenSize != camera.measureScreenSize) {
        measureScreenSize = camera.measureScreenSize;
        changed = true;
    }
    if (!isEnableFov && Differs(fov, camera.fov)) {
        fov = camera.fov;
        changed = true;
    }
    if (!isEnableBanishingPoint &&
        (Differs(banishingPoint.x, camera.banishingPoint.x) || Differs(banishingPoint.y, camera.banishingPoint.y))) {
        banishingPoint = camera.banishingPoint;
        changed = true;
    }
    if (!isEnableAnchorPoint && (Differs(anchorPoint.x, 0.0) || Differs(anchorPoint.y, 0.0))) {
        anchorPoint = {0.0, 0.0};
        changed = true;
    }
    if (!isEnablePosition && (Differs(position.x, 0.0) || Differs(position.y, 0.0))) {
        position = {0.0, 0.0};
        changed = true;
    }
    return changed;
}

Qel::Vector2<double> UnProjectionParam::ProjectToImage(const Qel::Vector3<double>& point) const
{
    const double t = std::tan(fov * 0.5 * kRadiansPerDegree);
    const double ax = imageSize.x * 0.5 + anchorPoint.x - position.x;
    const double ay = imageSize.y * 0.5 + anchorPoint.y - position.y;
    const double m = t * ScreenScale(*this) * point.z;
    if (m == 0.0)
        return {ax, ay};
    return {point.x / m + ax, ay - point.y / m};
}

// --- UnProjectionParam ---

bool UnProjectionParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteUIntPairAttribute("screenSize", screenSize.x, screenSize.y);
    ok &= WriteEnumAttribute(writer, "measureScreenSize", kMeasureScreenSizeNames, measureScreenSize);
    ok &= writer.WriteDoubleAttribute("fov", fov);
    ok &= writer.WriteDoublePairAttribute("anchorPoint", anchorPoint.x, anchorPoint.y);
    ok &= writer.WriteDoublePairAttribute("position", position.x, position.y);
    ok &= writer.WriteDoublePairAttribute("banishingPoint", banishingPoint.x, banishingPoint.y);
    ok &= writer.WriteBoolAttribute("isEnableScreenSize", isEnableScreenSize);
    ok &= writer.WriteBoolAttribute("isEnableMeasureScreenSize", isEnableMeasureScreenSize);
    ok &= writer.WriteBoolAttribute("isEnableFov", isEnableFov);
    ok &= writer.WriteBoolAttribute("isEnableBanishingPoint", isEnableBanishingPoint);
    ok &= writer.WriteBoolAttribute("isEnableAnchorPoint", isEnableAnchorPoint);
    ok &= writer.WriteBoolAttribute("isEnablePosition", isEnablePosition);
    return writer.EndElement() && ok;
}

bool UnProjectionParam::WriteChildXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(_2DFootageProperty::ElementName());
    ok &= WriteXml(writer);
    return writer.EndElement() && ok;
}

UnProjectionParam& UnProjectionParam::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("screenSize"))
            Qel::ParseUIntPair(value, screenSize.x, screenSize.y);
        else if (name.Equals("measureScreenSize"))
            measureScreenSize = kMeasureScreenSizeNames.Value(value);
        else if (name.Equals("fov"))
            fov = Qel::ParseDouble(value);
        else if (name.Equals("anchorPoint"))
            Qel::ParseDoublePair(value, anchorPoint.x, anchorPoint.y);
        else if (name.Equals("position"))
            Qel::ParseDoublePair(value, position.x, position.y);
        else if (name.Equals("banishingPoint"))
            Qel::ParseDoublePair(value, banishingPoint.x, banishingPoint.y);
        else if (name.Equals("isEnableScreenSize"))
            isEnableScreenSize = Qel::ParseBool(value);
        else if (name.Equals("isEnableMeasureScreenSize"))
            isEnableMeasureScreenSize = Qel::ParseBool(value);
        else if (name.Equals("isEnableFov"))
            isEnableFov = Qel::ParseBool(value);
        else if (name.Equals("isEnableBanishingPoint"))
            isEnableBanishingPoint = Qel::ParseBool(value);
        else if (name.Equals("isEnableAnchorPoint"))
            isEnableAnchorPoint = Qel::ParseBool(value);
        else if (name.Equals("isEnablePosition"))
            isEnablePosition = Qel::ParseBool(value);
    });
    return *this;
}

UnProjectionParam& UnProjectionParam::ReadChildXml(Qel::XmlReader& reader)
{
    Detail::ReadWrappedRecord(reader, *this);
    return *this;
}

// --- LayerProperty ---

bool LayerProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isEnable", isEnable);
    ok &= WriteEnumAttribute(writer, "depthType", kDepthTypeNames, depthType);
    return writer.EndElement() && ok;
}

LayerProperty& LayerProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("isEnable"))
            isEnable = Qel::ParseBool(value);
        else if (name.Equals("depthType"))
            depthType = kDepthTypeNames.Value(value);
    });
    return *this;
}

// --- UnProjectionPlaneProperty ---

bool UnProjectionPlaneProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteVector3Attribute("position", position.x, position.y, position.z);
    ok &= writer.WriteVector3Attribute("direction", direction.x, direction.y, direction.z);
    ok &= writer.WriteVector3Attribute("translation", translation.x, translation.y, translation.z);
    ok &= writer.WriteDoublePairAttribute("anchorPoint", anchorPoint.x, anchorPoint.y);
    ok &= writer.WriteDoublePairAttribute("rotation", rotation.x, rotation.y);
    ok &= writer.WriteVector3Attribute("realPosition", realPosition.x, realPosition.y, realPosition.z);
    ok &= writer.WriteBoolAttribute("isValidAnchorPoint", isValidAnchorPoint);
    return writer.EndElement() && ok;
}

UnProjectionPlaneProperty& UnProjectionPlaneProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("position"))
            Qel::ParseVector3(value, position.x, position.y, position.z);
        else if (name.Equals("direction"))
            Qel::ParseVector3(value, direction.x, direction.y, direction.z);
        else if (name.Equals("translation"))
            Qel::ParseVector3(value, translation.x, translation.y, translation.z);
        else if (name.Equals("anchorPoint") || name.Equals("imagePosition"))
            Qel::ParseDoublePair(value, anchorPoint.x, anchorPoint.y);
        else if (name.Equals("rotation"))
            Qel::ParseDoublePair(value, rotation.x, rotation.y);
        else if (name.Equals("realPosition"))
            Qel::ParseVector3(value, realPosition.x, realPosition.y, realPosition.z);
        else if (name.Equals("isValidAnchorPoint"))
            isValidAnchorPoint = Qel::ParseBool(value);
    });
    return *this;
}

// --- DepthMapProperty ---

bool DepthMapProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteIntAttribute("resolution", resolution);
    ok &= writer.WriteIntPairAttribute("offset", offset.x, offset.y);
    ok &= WriteEnumAttribute(writer, "depthMapInterp", kDepthMapInterpNames, depthMapInterp);
    ok &= writer.WriteBoolAttribute("isResolutionPow", isResolutionPow);
    return writer.EndElement() && ok;
}

DepthMapProperty& DepthMapProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("resolution"))
            resolution = Qel::ParseInt(value);
        else if (name.Equals("offset"))
            Qel::ParseIntPair(value, offset.x, offset.y);
        else if (name.Equals("depthMapInterp"))
            depthMapInterp = kDepthMapInterpNames.Value(value);
        else if (name.Equals("isResolutionPow"))
            isResolutionPow = Qel::ParseBool(value);
    });
    return *this;
}

} // namespace Ostrel::Projects::_2DFootageProperty
