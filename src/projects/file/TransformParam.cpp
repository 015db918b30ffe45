#include "projects/file/TransformParam.h"

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

namespace {

using Detail::ReadRecordElement;
using Qel::ConstString;

// Exact comparisons: -0.0 equals 0.0, NaN differs from everything and so is always written.
bool AllEqual(const Qel::Vector3<double>& v, double value)
{
    return v.x == value && v.y == value && v.z == value;
}

bool WriteTriple(Qel::XmlWriter& writer, ConstString<char> name, const Qel::Vector3<double>& v)
{
    return writer.WriteVector3Attribute(name, v.x, v.y, v.z);
}

// Reads the attributes of "isEnable" or "transformInterp": each one named by a channel sets
// that channel; children are skipped.
template <class Store>
void ReadChannelElement(Qel::XmlReader& reader, Store&& store)
{
    ReadRecordElement(reader, [&](ConstString<char> name, ConstString<char> value) {
        uint32_t channel = 0;
        if (kTransformChannelNames.Find(name, channel))
            store(channel, value);
    });
}

} // namespace

Qel::Vector3<double>& TransformParam::Vector(uint32_t channel)
{
    switch (channel) {
    case kChannelAnchorPoint: return anchorPoint;
    case kChannelPosition: return position;
    case kChannelOrientation: return orientation;
    case kChannelRotation: return rotation;
    default: return scale;
    }
}

const Qel::Vector3<double>& TransformParam::Vector(uint32_t channel) const
{
    return const_cast<TransformParam*>(this)->Vector(channel);
}

bool TransformParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    if (!AllEqual(anchorPoint, 0.0))
        ok &= WriteTriple(writer, "anchorPoint", anchorPoint);
    if (!AllEqual(position, 0.0))
        ok &= WriteTriple(writer, "position", position);
    if (!AllEqual(orientation, 0.0))
        ok &= WriteTriple(writer, "orientation", orientation);
    if (!AllEqual(rotation, 0.0))
        ok &= WriteTriple(writer, "rotation", rotation);
    if (!AllEqual(scale, 1.0))
        ok &= WriteTriple(writer, "scale", scale);
    if (!(opacity == 1.0))
        ok &= writer.WriteDoubleAttribute("opacity", opacity);

    ok &= writer.BeginElement("isEnable");
    for (uint32_t c = 0; c < kTransformChannelCount; ++c)
        if (isEnable[c])
            ok &= writer.WriteAttribute(kTransformChannelNames.Name(c), "true");
    ok &= writer.EndElement();

    ok &= writer.BeginElement("transformInterp");
    for (uint32_t c = 0; c < kTransformChannelCount; ++c)
        if (transformInterp[c] != kTransformInterpLinear)
            ok &= Detail::WriteEnumAttribute(writer, kTransformChannelNames.Name(c), kTransformInterpNames,
                                             transformInterp[c]);
    ok &= writer.EndElement();
    return writer.EndElement() && ok;
}

TransformParam& TransformParam::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("anchorPoint"))
                Qel::ParseVector3(value, anchorPoint.x, anchorPoint.y, anchorPoint.z);
            else if (name.Equals("position"))
                Qel::ParseVector3(value, position.x, position.y, position.z);
            else if (name.Equals("orientation"))
                Qel::ParseVector3(value, orientation.x, orientation.y, orientation.z);
            else if (name.Equals("rotation"))
                Qel::ParseVector3(value, rotation.x, rotation.y, rotation.z);
            else if (name.Equals("scale"))
                Qel::ParseVector3(value, scale.x, scale.y, scale.z);
            else if (name.Equals("opacity"))
                opacity = Qel::ParseDouble(value);
        },
        [this](Qel::XmlReader& child) {
            if (child.Name().Equals("isEnable")) {
                ReadChannelElement(child, [this](uint32_t c, ConstString<char> v) { isEnable[c] = Qel::ParseBool(v); });
                return true;
            }
            if (child.Name().Equals("transformInterp")) {
                ReadChannelElement(child,
                                   [this](uint32_t c, ConstString<char> v) { transformInterp[c] = kTransformInterpNames.Value(v); });
                return true;
            }
            return false;
        });
    return *this;
}

TransformParam& TransformParam::ReadChildXml(Qel::XmlReader& reader)
{
    Detail::ReadWrappedRecord(reader, *this);
    return *this;
}

bool TransformDetail::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isTransform3D", isTransform3D);
    ok &= writer.WriteBoolAttribute("isBindScale", isBindScale);
    return writer.EndElement() && ok;
}

TransformDetail& TransformDetail::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("isTransform3D"))
            isTransform3D = Qel::ParseBool(value);
        else if (name.Equals("isBindScale"))
            isBindScale = Qel::ParseBool(value);
    });
    return *this;
}

} // namespace Ostrel::Projects
