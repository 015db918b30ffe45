#include "projects/file/CompositeLayerProperty.h"

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

using Detail::ReadRecordElement;
using Qel::ConstString;

bool CompositeLayerProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isBitmap", isBitmap);
    ok &= writer.WriteBoolAttribute("isStereo", isStereo);
    ok &= Detail::WriteEnumAttribute(writer, "frameAddress", kFrameAddressNames, frameAddress);
    ok &= transformDetail.WriteXml(writer);
    return writer.EndElement() && ok;
}

CompositeLayerProperty& CompositeLayerProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("isBitmap"))
                isBitmap = Qel::ParseBool(value);
            else if (name.Equals("isStereo"))
                isStereo = Qel::ParseBool(value);
            else if (name.Equals("frameAddress"))
                frameAddress = kFrameAddressNames.Value(value);
        },
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(TransformDetail::ElementName()))
                return false;
            transformDetail.ReadXml(child);
            return true;
        });
    return *this;
}

bool CompositeFrameProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteBoolAttribute("isEnableBindFrameNo", isEnableBindFrameNo);
    ok &= writer.WriteIntAttribute("bindFrameNo", bindFrameNo);
    ok &= transformParam.WriteXml(writer);
    return writer.EndElement() && ok;
}

CompositeFrameProperty& CompositeFrameProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("isEnableBindFrameNo"))
                isEnableBindFrameNo = Qel::ParseBool(value);
            else if (name.Equals("bindFrameNo"))
                bindFrameNo = Qel::ParseInt(value);
        },
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(TransformParam::ElementName()))
                return false;
            transformParam.ReadXml(child);
            return true;
        });
    return *this;
}

} // namespace Ostrel::Projects
