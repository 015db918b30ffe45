#pragma once
// The records of the 3D, movie and sound layers and of their key frames, with their elements in
// the project file. The layers carry them through loading, saving and copying; nothing in the
// program acts on isLoop, isStereo or the sound layer's isTransform3D.
#include "base/ConstString.h"
#include "base/Geometry.h"
#include "projects/file/TransformParam.h"

namespace Ostrel::Projects {

// The 3D layer writes its element ("3DLayerProperty" holding one "TransformDetail") itself.
struct _3DLayerProperty {
    TransformDetail transformDetail;

    static Qel::ConstString<char> ElementName() { return "3DLayerProperty"; }
    // Reads the "TransformDetail" child; other children are skipped.
    _3DLayerProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const _3DLayerProperty&, const _3DLayerProperty&) = default;
};

struct MovieLayerProperty {
    bool isLoop = false;
    bool isStereo = false;
    TransformDetail transformDetail;

    static Qel::ConstString<char> ElementName() { return "MovieLayerProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    MovieLayerProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const MovieLayerProperty&, const MovieLayerProperty&) = default;
};

struct SoundLayerProperty {
    bool isTransform3D = false;
    bool isLoop = false;

    static Qel::ConstString<char> ElementName() { return "SoundLayerProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    SoundLayerProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const SoundLayerProperty&, const SoundLayerProperty&) = default;
};

// The 3D and movie key frames: one transform each, in an element holding one "TransformParam".
struct _3DFrameProperty {
    TransformParam transformParam;

    static Qel::ConstString<char> ElementName() { return "3DFrameProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    _3DFrameProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const _3DFrameProperty&, const _3DFrameProperty&) = default;
};

struct MovieFrameProperty {
    TransformParam transformParam;

    static Qel::ConstString<char> ElementName() { return "MovieFrameProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    MovieFrameProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const MovieFrameProperty&, const MovieFrameProperty&) = default;
};

struct SoundFrameProperty {
    Qel::Vector3<double> position{0.0, 0.0, 0.0};
    double volume = 1.0;

    static Qel::ConstString<char> ElementName() { return "SoundFrameProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    SoundFrameProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const SoundFrameProperty&, const SoundFrameProperty&) = default;
};

} // namespace Ostrel::Projects
