#pragma once
// The project's settings record, copied whole under the project's data mutex. So far it holds
// the project's camera, which the footage cameras follow; the page state, preview and export
// settings and the record's XML form join it with the project file.
#include <cstdint>

#include "base/Geometry.h"

namespace Ostrel::Projects {

// Which side of the reference screen the field of view spans.
enum MeasureScreenSize : uint32_t {
    kMeasureHorizontally = 0, // "Horizontally": the screen width
    kMeasureVertically = 1,   // "Vertically": the screen height
};

struct ProjectProperty {
    // The project's camera.
    struct ProjectionParam {
        Qel::Vector2<uint32_t> screenSize{1920, 1080}; // reference screen in pixels
        uint32_t measureScreenSize = kMeasureHorizontally;
        double fov = 45.0;        // degrees
        double distance = 2318.0; // focal length in pixels of the default screen and fov
        Qel::Vector2<double> banishingPoint{0.0, 0.0}; // vanishing-point shift in pixels
        bool isEnableFov = false;
        bool isEnableDistance = false;
        bool isEnableBanishingPoint = false;
    };

    uint32_t projectProfile = 1; // 0 "Normal", 1 "Simple"
    ProjectionParam projectionParam;
};

} // namespace Ostrel::Projects
