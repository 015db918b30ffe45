#pragma once
// The settings records of a 2D footage and its depth layers: the footage's camera record and the
// lattice settings of a depth map. Plain values, copied whole; each lives in its owner and is
// guarded by the owner's data mutex.
#include <cstdint>

#include "base/Geometry.h"
#include "projects/file/ProjectProperty.h"

namespace Ostrel::Projects {

// How a depth lattice is interpolated to the vertices.
enum DepthMapInterp : uint32_t {
    kDepthMapInterpLinear = 0,      // "Linear"
    kDepthMapInterpCubicSpline = 1, // "CubicSpline"
};

namespace _2DFootageProperty {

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

    friend bool operator==(const UnProjectionParam&, const UnProjectionParam&) = default;
};

// A depth map's lattice settings: nodes every `resolution` vertices, shifted by `offset`.
struct DepthMapProperty {
    int32_t resolution = 256;
    Qel::Vector2<int32_t> offset{0, 0};
    uint32_t depthMapInterp = kDepthMapInterpLinear;
    bool isResolutionPow = true; // resolution changes snap to powers of two

    friend bool operator==(const DepthMapProperty&, const DepthMapProperty&) = default;
};

} // namespace _2DFootageProperty
} // namespace Ostrel::Projects
