#pragma once
// The one way every settings record element is read from the project file, and the typed
// attribute helpers of the record readers and writers. Reading never fails: an attribute or
// child that a record does not know is passed over, a malformed value reads as far as it is
// valid, and a field that the element does not mention keeps the value it had.
#include <cstdint>

#include "base/ConstString.h"
#include "base/ValueParsing.h"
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

// A wrapper element that holds a record's own element as a child: every child of that name is
// read in turn (so the last one stays), anything else in the wrapper is skipped.
template <class Record>
void ReadWrappedRecord(Qel::XmlReader& reader, Record& record)
{
    ReadRecordElement(
        reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
        [&record](Qel::XmlReader& child) {
            if (!child.Name().Equals(record.ElementName()))
                return false;
            record.ReadXml(child);
            return true;
        });
}

// The leading camera attributes that the project's and a composite's projection records share,
// in the order the file keeps them.
template <class Camera>
bool WriteCameraAttributes(Qel::XmlWriter& writer, const Camera& camera)
{
    bool ok = writer.WriteUIntPairAttribute("screenSize", camera.screenSize.x, camera.screenSize.y);
    ok &= WriteEnumAttribute(writer, "measureScreenSize", kMeasureScreenSizeNames, camera.measureScreenSize);
    ok &= writer.WriteDoubleAttribute("fov", camera.fov);
    ok &= writer.WriteDoubleAttribute("distance", camera.distance);
    ok &= writer.WriteDoublePairAttribute("banishingPoint", camera.banishingPoint.x, camera.banishingPoint.y);
    return ok;
}

// Reads one of the attributes WriteCameraAttributes writes; false for any other name.
template <class Camera>
bool ReadCameraAttribute(Qel::ConstString<char> name, Qel::ConstString<char> value, Camera& camera)
{
    if (name.Equals("screenSize"))
        Qel::ParseUIntPair(value, camera.screenSize.x, camera.screenSize.y);
    else if (name.Equals("measureScreenSize"))
        camera.measureScreenSize = kMeasureScreenSizeNames.Value(value);
    else if (name.Equals("fov"))
        camera.fov = Qel::ParseDouble(value);
    else if (name.Equals("distance"))
        camera.distance = Qel::ParseDouble(value);
    else if (name.Equals("banishingPoint"))
        Qel::ParseDoublePair(value, camera.banishingPoint.x, camera.banishingPoint.y);
    else
        return false;
    return true;
}

} // namespace Ostrel::Projects::Detail
