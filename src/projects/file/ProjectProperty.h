#pragma once
// The project's settings record, replaced whole through the project's change path. So far it
// carries the profile and the project camera with their defaults; the page state, preview and
// export groups and the record's XML form join it with the project file.
#include <cmath>
#include <cstdint>

namespace Ostrel::Projects {

struct ProjectProperty {
    // 0 "Normal", 1 "Simple".
    uint32_t projectProfile = 1;

    // The project camera, which composite and footage cameras follow where they are not locked.
    struct ProjectionParam {
        uint32_t screenSize[2] = {1920, 1080};
        // 0 "Horizontally" (the distance follows the width), 1 "Vertically".
        uint32_t measureScreenSize = 0;
        double fov = 45.0; // degrees
        double distance = DefaultDistance(1920, 1080, 0, 45.0); // focal length in pixels
        double banishingPoint[2] = {0.0, 0.0};
        bool isEnableFov = false;
        bool isEnableDistance = false;
        bool isEnableBanishingPoint = false;

        // Integer part of (size / 2 / tan(fov / 2) + 0.5); 0 where the tangent is 0.
        static double DefaultDistance(uint32_t width, uint32_t height, uint32_t measure, double fov)
        {
            const double size = measure == 0 ? double(width) : double(height);
            const double tangent = std::tan(fov * 0.5 * 0.017453292519943295);
            return tangent == 0.0 ? 0.0 : std::floor(size * 0.5 / tangent + 0.5);
        }

        bool operator==(const ProjectionParam&) const = default;
    } projection;

    bool operator==(const ProjectProperty&) const = default;
};

} // namespace Ostrel::Projects
