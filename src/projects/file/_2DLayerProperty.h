#pragma once
// The records of the 2D layer and its key frames, with their elements in the project file:
// _2DLayerProperty (visibility and the transform switches) and _2DFrameProperty (one transform).
#include "base/ConstString.h"
#include "projects/file/TransformParam.h"

namespace Ostrel::Projects {

struct _2DLayerProperty {
    bool isVisible = true;
    TransformDetail transformDetail;

    static Qel::ConstString<char> ElementName() { return "2DLayerProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    // Reads "isVisible" and an optional "TransformDetail" child; other children are skipped.
    _2DLayerProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const _2DLayerProperty&, const _2DLayerProperty&) = default;
};

struct _2DFrameProperty {
    TransformParam transformParam;

    static Qel::ConstString<char> ElementName() { return "2DFrameProperty"; }
    // The element holding one "TransformParam".
    bool WriteXml(Qel::XmlWriter& writer) const;
    // With the reader on "2DFrameProperty": its "TransformParam" child into the record.
    _2DFrameProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const _2DFrameProperty&, const _2DFrameProperty&) = default;
};

} // namespace Ostrel::Projects
