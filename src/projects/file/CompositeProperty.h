#pragma once
// A composite's settings record: its frame rate, its background colour and its own camera, with
// the record's element in the project file. The camera follows the project's camera field by
// field unless the composite locks a field, and its depth values (distance, near and far plane)
// follow from screen size and field of view unless locked. A plain value, replaced whole through
// the composite's change path.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Geometry.h"
#include "projects/file/Enumerations.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Ostrel::Projects {

struct ProjectProperty;

struct CompositeProperty {
    // The composite's camera (element "ProjectionParam", the same name as the project's camera
    // element with its own attribute set). A set lock keeps the composite's own value.
    struct ProjectionParam {
        Qel::Vector2<uint32_t> screenSize{1920, 1080}; // view in pixels
        uint32_t measureScreenSize = kMeasureHorizontally;
        double fov = 45.0; // degrees
        double distance = 0.0;
        double znear = 0.0;
        double zfar = 0.0;
        Qel::Vector2<double> banishingPoint{0.0, 0.0};
        bool isEnableScreenSize = false;
        bool isEnableMeasureScreenSize = false;
        bool isEnableFov = false;
        bool isEnableDistance = false;
        bool isEnableBanishingPoint = false; // not stored in the project file
        bool isEnableZNear = false;
        bool isEnableZFar = false;

        static Qel::ConstString<char> ElementName() { return "ProjectionParam"; }
        // One empty element with thirteen attributes; the banishing-point lock is left out.
        bool WriteXml(Qel::XmlWriter& writer) const;
        // Stored depth values are taken as written, even when they disagree with the depth rule.
        ProjectionParam& ReadXml(Qel::XmlReader& reader);

        friend bool operator==(const ProjectionParam&, const ProjectionParam&) = default;
    };

    double fps = 30.0;
    double backgroundColor[3] = {0.0, 0.0, 0.0}; // red, green, blue in [0, 1]
    ProjectionParam projectionParam;

    // The default record: the depth values come from the depth rule.
    CompositeProperty() { UpdateCameraDepth(projectionParam); }

    // The depth rule, whatever the locks: distance from the measured side and the field of view
    // (0 when the tangent is 0), znear a tenth of it, zfar a hundred times it. Returns the
    // distance.
    static int32_t UpdateCameraDepth(ProjectionParam& camera);
    // Every unlocked field follows the project's camera, then unlocked znear and zfar follow the
    // distance. With the screen size locked, an unlocked distance comes from the composite's own
    // screen and field of view instead of the project's distance. True when any field changed.
    static bool MergeProjection(ProjectionParam& camera, const ProjectProperty& project);
    // The values the project gives the camera when only the screen-size lock counts (what the
    // property page shows as each field's default).
    static void ApplyProjection(ProjectionParam& camera, const ProjectProperty& project);

    static Qel::ConstString<char> ElementName() { return "CompositeProperty"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    // Missing attributes keep the values the record held; other children are skipped.
    CompositeProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const CompositeProperty&, const CompositeProperty&) = default;
};

} // namespace Ostrel::Projects
