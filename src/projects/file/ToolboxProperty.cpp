#include "projects/file/ToolboxProperty.h"

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

using Qel::ConstString;

bool _2DFootageToolboxProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(GetElementName());
    ok &= Detail::WriteEnumAttribute(writer, "depthBrushOperation", kDepthBrushOperationNames, depthBrushOperation);
    ok &= Detail::WriteEnumAttribute(writer, "vertexAddRule", kVertexAddRuleNames, vertexAddRule);
    ok &= writer.WriteUnsignedAttribute("size", size);
    ok &= writer.WriteBoolAttribute("isSizePow", isSizePow);
    ok &= writer.WriteDoubleAttribute("power", power);
    ok &= writer.WriteDoubleAttribute("value", value);
    ok &= writer.WriteBoolAttribute("isPowerDouble", isPowerDouble);
    return writer.EndElement() && ok;
}

_2DFootageToolboxProperty& _2DFootageToolboxProperty::ReadChildXml(Qel::XmlReader& reader)
{
    bool read = false;
    Detail::ReadRecordElement(
        reader, [](ConstString<char>, ConstString<char>) {},
        [this, &read](Qel::XmlReader& child) {
            if (read || !child.Name().Equals(GetElementName()))
                return false;
            ReadXml(child);
            read = true;
            return true;
        });
    return *this;
}

_2DFootageToolboxProperty& _2DFootageToolboxProperty::ReadXml(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> text) {
        if (name.Equals("depthBrushOperation"))
            depthBrushOperation = kDepthBrushOperationNames.Value(text);
        else if (name.Equals("vertexAddRule"))
            vertexAddRule = kVertexAddRuleNames.Value(text);
        else if (name.Equals("size"))
            size = Qel::ParseUnsigned(text);
        else if (name.Equals("isSizePow"))
            isSizePow = Qel::ParseBool(text);
        else if (name.Equals("power"))
            power = Qel::ParseDouble(text);
        else if (name.Equals("value"))
            value = Qel::ParseDouble(text);
        else if (name.Equals("isPowerDouble"))
            isPowerDouble = Qel::ParseBool(text);
    });
    return *this;
}

bool RendererToolboxProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(GetElementName());
    ok &= writer.WriteBoolAttribute("isEnableZTest", isEnableZTest);
    ok &= writer.WriteBoolAttribute("isEnableReducer", isEnableReducer);
    return writer.EndElement() && ok;
}

RendererToolboxProperty& RendererToolboxProperty::ReadXml(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> text) {
        if (name.Equals("isEnableZTest"))
            isEnableZTest = Qel::ParseBool(text);
        else if (name.Equals("isEnableReducer"))
            isEnableReducer = Qel::ParseBool(text);
    });
    return *this;
}

} // namespace Ostrel::Projects
