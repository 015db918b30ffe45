#include "projects/file/_2DLayerProperty.h"

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

using Qel::ConstString;

bool _2DLayerProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isVisible", isVisible);
    ok &= transformDetail.WriteXml(writer);
    return writer.EndElement() && ok;
}

_2DLayerProperty& _2DLayerProperty::ReadXml(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("isVisible"))
                isVisible = Qel::ParseBool(value);
        },
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(TransformDetail::ElementName()))
                return false;
            transformDetail.ReadXml(child);
            return true;
        });
    return *this;
}

bool _2DFrameProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= transformParam.WriteXml(writer);
    return writer.EndElement() && ok;
}

_2DFrameProperty& _2DFrameProperty::ReadXml(Qel::XmlReader& reader)
{
    transformParam.ReadChildXml(reader);
    return *this;
}

} // namespace Ostrel::Projects
