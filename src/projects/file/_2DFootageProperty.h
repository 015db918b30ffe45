#pragma once
// The settings records of a 2D footage and its depth layers, with their elements in the project
// file: the footage's camera record, a layer's settings, its plane and its lattice settings.
// Plain values, copied whole; each lives in its owner and is guarded by the owner's data mutex.
// The defaults below are the records that the owners start from when they load an element.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Geometry.h"
#include "projects/file/Enumerations.h"
#include "projects/file/ProjectProperty.h"

namespace Ostrel::Projects::_2DFootageProperty {

// The wrapper element in which the footage stores its camera record.
inline Qel::ConstString<char> ElementName() { return "2DFootageProperty"; }

// The footage's camera. A set isEnable* lock keeps the footage's own value of that field; a
// clear one lets it follow the project (anchor point and position fall back to zero).
struct UnProjectionParam {
    Qel::Vector2<uint32_t> imageSize{0, 0};        // the draw image's size; zero in the stored record
    Qel::Vector2<uint32_t> screenSize{1920, 1080}; // reference screen in pixels
    uint32_t measureScreenSize = kMeasureHorizontally;
    double fov = 45.0;                              // degrees
    Qel::Vector2<double> banishingPoint{0.0, 0.0};  // vanishing-point shift in pixels
    Qel::Vector2<double> anchorPoint{0.0, 0.0};     // pixels added to the image centre
    Qel::Vector2<double> position{0.0, 0.0};        // pixels subtracted from the image centre
    bool isEnableScreenSize = false;
    bool isEnableMeasureScreenSize = false;
    bool isEnableFov = false;
    bool isEnableBanishingPoint = false;
    bool isEnableAnchorPoint = false;
    bool isEnablePosition = false;

    // Copies the project's camera values into the unlocked fields (anchor point and position
    // become zero when unlocked); true when any field changed. Comparisons are exact, so a NaN
    // always counts as a change. imageSize is never touched.
    bool MergeProjection(const ProjectProperty& project);

    // The pixel at which `point` (camera forward frame: x right, y up, z into the picture)
    // appears; the image centre when the point lies in the camera's plane or the screen size
    // is zero. The inverse of UnProjector::UnprojectToPlane, not of its anchored forms.
    Qel::Vector2<double> ProjectToImage(const Qel::Vector3<double>& point) const;

    static Qel::ConstString<char> ElementName() { return "UnProjectionParam"; }
    // One empty element with the twelve stored attributes; imageSize is not stored.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // The wrapper "2DFootageProperty" holding the element above, as the footage writes it.
    bool WriteChildXml(Qel::XmlWriter& writer) const;
    // Reads the element the reader stands on; children are skipped and imageSize is untouched.
    UnProjectionParam& ReadXml(Qel::XmlReader& reader);
    // With the reader on the wrapper "2DFootageProperty": reads its child "UnProjectionParam",
    // skips every other child and stops after the wrapper's end. A wrapper without that child
    // leaves the record as it was.
    UnProjectionParam& ReadChildXml(Qel::XmlReader& reader);

    friend bool operator==(const UnProjectionParam&, const UnProjectionParam&) = default;
};

// A depth layer's settings.
struct LayerProperty {
    bool isEnable = true; // the layer takes part in the footage
    uint32_t depthType = kDepthTypeMap;

    static Qel::ConstString<char> ElementName() { return "LayerProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    LayerProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const LayerProperty&, const LayerProperty&) = default;
};

// A layer's un-projection plane, in the camera's forward frame.
struct UnProjectionPlaneProperty {
    Qel::Vector3<double> position{0.0, 0.0, 0.0};
    Qel::Vector3<double> direction{0.0, 0.0, -1.0}; // the plane's normal; the default faces the camera
    Qel::Vector3<double> translation{0.0, 0.0, 0.0};
    Qel::Vector2<double> anchorPoint{0.0, 0.0}; // pixels
    Qel::Vector2<double> rotation{0.0, 0.0};    // degrees
    Qel::Vector3<double> realPosition{0.0, 0.0, 0.0};
    bool isValidAnchorPoint = false;

    static Qel::ConstString<char> ElementName() { return "UnProjectionPlaneProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    // Also takes the anchor point from "imagePosition", the name older files store it under.
    UnProjectionPlaneProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const UnProjectionPlaneProperty&, const UnProjectionPlaneProperty&) = default;
};

// A depth map's lattice settings: nodes every `resolution` vertices, shifted by `offset`.
struct DepthMapProperty {
    int32_t resolution = 256;
    Qel::Vector2<int32_t> offset{0, 0};
    uint32_t depthMapInterp = kDepthMapInterpLinear;
    bool isResolutionPow = true; // resolution changes snap to powers of two

    static Qel::ConstString<char> ElementName() { return "DepthMapProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    // "resolution" is kept as read; its range is the depth map's to enforce.
    DepthMapProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const DepthMapProperty&, const DepthMapProperty&) = default;
};

} // namespace Ostrel::Projects::_2DFootageProperty
