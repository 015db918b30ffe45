#pragma once
// The one way every settings record element is read from the project file, and the typed
// attribute helpers of the record readers and writers. Reading never fails: an attribute or
// child that a record does not know is passed over, a malformed value reads as far as it is
// valid, and a field that the element does not mention keeps the value it had.
#include <cstdint>

#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/Enumerations.h"

namespace Ostrel::Projects::Detail {

// Reads the element whose start node the reader stands on, up to and including its end node:
// onAttribute(name, raw value) for every attribute in document order (a repeated attribute
// twice, so the later value stays), then onChild(reader) for every child start node, which
// answers true after consuming the child through its end node, or false to have the child
// skipped with its subtree. Text between the children is passed over.
template <class OnAttribute, class OnChild>
void ReadRecordElement(Qel::XmlReader& reader, OnAttribute&& onAttribute, OnChild&& onChild)
{
    if (!reader.IsStart())
        return;
    while (reader.NextAttribute())
        onAttribute(reader.Name(), reader.Value());
    while (reader.Next()) {
        // Children are consumed whole, so the first end node met here is the element's own.
        if (reader.IsEnd())
            return;
        if (reader.IsStart() && !onChild(reader))
            reader.SkipElement();
    }
}

// A record element without children of its own: every child is skipped.
template <class OnAttribute>
void ReadRecordElement(Qel::XmlReader& reader, OnAttribute&& onAttribute)
{
    ReadRecordElement(reader, onAttribute, [](Qel::XmlReader&) { return false; });
}

// An enumeration attribute: the value's name, the empty text outside the table.
inline bool WriteEnumAttribute(Qel::XmlWriter& writer, Qel::ConstString<char> name, const EnumNames& names,
                               uint32_t value)
{
    return writer.WriteAttribute(name, names.Name(value));
}

} // namespace Ostrel::Projects::Detail
