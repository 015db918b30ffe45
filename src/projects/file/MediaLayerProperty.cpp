#include "projects/file/MediaLayerProperty.h"

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

namespace {

using Detail::ReadRecordElement;
using Qel::ConstString;

// A child reader that takes an optional "TransformDetail" into detail.
auto TransformDetailChild(TransformDetail& detail)
{
    return [&detail](Qel::XmlReader& child) {
        if (!child.Name().Equals(TransformDetail::ElementName()))
            return false;
        detail.ReadXml(child);
        return true;
    };
}

// A frame record element holding one "TransformParam".
bool WriteTransformRecord(Qel::XmlWriter& writer, ConstString<char> element, const TransformParam& transform)
{
    bool ok = writer.BeginElement(element);
    ok &= transform.WriteXml(writer);
    return writer.EndElement() && ok;
}

} // namespace

_3DLayerProperty& _3DLayerProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [](ConstString<char>, ConstString<char>) {}, TransformDetailChild(transformDetail));
    return *this;
}

bool MovieLayerProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isLoop", isLoop);
    ok &= writer.WriteBoolAttribute("isStereo", isStereo);
    ok &= transformDetail.WriteXml(writer);
    return writer.EndElement() && ok;
}

MovieLayerProperty& MovieLayerProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("isLoop"))
                isLoop = Qel::ParseBool(value);
            else if (name.Equals("isStereo"))
                isStereo = Qel::ParseBool(value);
        },
        TransformDetailChild(transformDetail));
    return *this;
}

bool SoundLayerProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isTransform3D", isTransform3D);
    ok &= writer.WriteBoolAttribute("isLoop", isLoop);
    return writer.EndElement() && ok;
}

SoundLayerProperty& SoundLayerProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("isTransform3D"))
            isTransform3D = Qel::ParseBool(value);
        else if (name.Equals("isLoop"))
            isLoop = Qel::ParseBool(value);
    });
    return *this;
}

bool _3DFrameProperty::WriteXml(Qel::XmlWriter& writer) const
{
    return WriteTransformRecord(writer, ElementName(), transformParam);
}

_3DFrameProperty& _3DFrameProperty::ReadXml(Qel::XmlReader& reader)
{
    transformParam.ReadChildXml(reader);
    return *this;
}

bool MovieFrameProperty::WriteXml(Qel::XmlWriter& writer) const
{
    return WriteTransformRecord(writer, ElementName(), transformParam);
}

MovieFrameProperty& MovieFrameProperty::ReadXml(Qel::XmlReader& reader)
{
    transformParam.ReadChildXml(reader);
    return *this;
}

bool SoundFrameProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteVector3Attribute("position", position.x, position.y, position.z);
    ok &= writer.WriteDoubleAttribute("volume", volume);
    return writer.EndElement() && ok;
}

SoundFrameProperty& SoundFrameProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (name.Equals("position"))
            Qel::ParseVector3(value, position.x, position.y, position.z);
        else if (name.Equals("volume"))
            volume = Qel::ParseDouble(value);
    });
    return *this;
}

} // namespace Ostrel::Projects
