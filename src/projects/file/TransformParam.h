#pragma once
// The transform records of layers and key frames, with their elements in the project file:
// TransformParam, the six keyed channels of one key frame, and TransformDetail, the two
// transform switches of a layer. Plain values, copied whole; each lives in its owner (a key
// frame or a layer record) and is guarded by the owner's data mutex.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Geometry.h"
#include "projects/file/Enumerations.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Ostrel::Projects {

// The transform of one key frame. A set isEnable flag marks the channel as keyed in this frame;
// transformInterp says how the channel travels from this key to the next key that sets it.
struct TransformParam {
    bool isEnable[kTransformChannelCount] = {false, false, false, false, false, false};
    uint32_t transformInterp[kTransformChannelCount] = {
        kTransformInterpLinear, kTransformInterpLinear, kTransformInterpLinear,
        kTransformInterpLinear, kTransformInterpLinear, kTransformInterpLinear,
    };
    Qel::Vector3<double> anchorPoint{0.0, 0.0, 0.0};
    Qel::Vector3<double> position{0.0, 0.0, 0.0};
    Qel::Vector3<double> orientation{0.0, 0.0, 0.0};
    Qel::Vector3<double> rotation{0.0, 0.0, 0.0};
    Qel::Vector3<double> scale{1.0, 1.0, 1.0};
    double opacity = 1.0;

    // The value of a channel that holds three components (every channel but Opacity).
    Qel::Vector3<double>& Vector(uint32_t channel);
    const Qel::Vector3<double>& Vector(uint32_t channel) const;

    static Qel::ConstString<char> ElementName() { return "TransformParam"; }
    // Values equal to their defaults are left out; "isEnable" and "transformInterp" are always
    // written, holding only the set flags and the channels that are not "Linear".
    bool WriteXml(Qel::XmlWriter& writer) const;
    // Reads the element the reader stands on; the record must hold its starting values (the
    // writer leaves defaults out).
    TransformParam& ReadXml(Qel::XmlReader& reader);
    // With the reader on a frame record element ("2DFrameProperty" ...): reads its child
    // "TransformParam", skips the others and stops after the record element's end.
    TransformParam& ReadChildXml(Qel::XmlReader& reader);

    friend bool operator==(const TransformParam&, const TransformParam&) = default;
};

// The transform switches of a layer.
struct TransformDetail {
    bool isTransform3D = false;
    bool isBindScale = true;

    static Qel::ConstString<char> ElementName() { return "TransformDetail"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    // An absent attribute keeps the value the record held.
    TransformDetail& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const TransformDetail&, const TransformDetail&) = default;
};

} // namespace Ostrel::Projects
