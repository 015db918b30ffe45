#pragma once
// The records of the composite layer and its key frames, with their elements in the project
// file: CompositeLayerProperty (how the bound composite's time is addressed, and the transform
// switches) and CompositeFrameProperty (a key's re-anchoring of the bound time and its
// transform).
#include <cstdint>

#include "base/ConstString.h"
#include "projects/file/Enumerations.h"
#include "projects/file/TransformParam.h"

namespace Ostrel::Projects {

struct CompositeLayerProperty {
    bool isBitmap = false; // stored and carried; nothing acts on it
    bool isStereo = false; // likewise
    uint32_t frameAddress = kFrameAddressNormal;
    TransformDetail transformDetail;

    static Qel::ConstString<char> ElementName() { return "CompositeLayerProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    // A "frameAddress" name outside the table reads as "Normal".
    CompositeLayerProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const CompositeLayerProperty&, const CompositeLayerProperty&) = default;
};

struct CompositeFrameProperty {
    bool isEnableBindFrameNo = false; // the key restarts the bound composite at bindFrameNo
    int32_t bindFrameNo = 0;
    TransformParam transformParam;

    static Qel::ConstString<char> ElementName() { return "CompositeFrameProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    CompositeFrameProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const CompositeFrameProperty&, const CompositeFrameProperty&) = default;
};

} // namespace Ostrel::Projects
