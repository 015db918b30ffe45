#pragma once
// The list elements of the project file ("Footages", "Composites", a composite's "Layers"): one
// child element per item, named after the item's kind.
#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/model/ProjectXmlContext.h"

namespace Ostrel::Projects::Detail {

// Writes every item of the list inside an element of the given name; a failing item does not
// keep the later ones from being written.
template <class List>
bool WriteItemListXml(ProjectXmlContext& context, Qel::XmlWriter& writer, Qel::ConstString<char> element,
                      const List& list)
{
    bool ok = writer.BeginElement(element);
    for (const auto& item : list.Snapshot())
        ok = item->SaveXml(context, writer) && ok;
    return writer.EndElement() && ok;
}

// Reads the children of the element whose attributes were read, through its end node, skipping
// each with its subtree (records this program keeps nothing of, or does not know). False when
// the file ends early.
inline bool SkipChildElementsXml(Qel::XmlReader& reader)
{
    while (reader.Next()) {
        if (reader.IsEnd())
            return true;
        if (reader.IsStart() && !reader.SkipElement())
            return false;
    }
    return false;
}

// Reads the list element whose start node the reader stands on, through its end node. create
// makes an item of the kind a child names (null for a kind this program does not know); an item
// that is not made, or that the list refuses, is skipped with its subtree. False when the file
// ends early or an item fails to read.
template <class List, class Create>
bool ReadItemListXml(ProjectXmlContext& context, Qel::XmlReader& reader, List& list, Create&& create)
{
    while (reader.NextAttribute()) {
    }
    while (reader.Next()) {
        if (reader.IsEnd())
            return true;
        if (!reader.IsStart())
            continue;
        const auto item = create(reader.Name());
        if (!item || !list.Add(item)) {
            if (!reader.SkipElement())
                return false;
            continue;
        }
        if (!item->LoadXml(context, reader))
            return false;
    }
    return false;
}

} // namespace Ostrel::Projects::Detail
