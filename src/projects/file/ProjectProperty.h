#pragma once
// The project's settings record: the project's camera, the state of the interface's pages, the
// stereo preview set-up and the export options, with the record's element in the project file.
// A plain value copied whole under the project's data mutex and replaced whole through the
// project's change command; the composite and footage cameras follow its camera and the
// exporters read their options from it.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Geometry.h"
#include "projects/file/Enumerations.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Ostrel::Projects {

// The physical set-up of a stereo display (element "STEREOPARAM"): metres and metres of
// parallax, as the display presets give them.
struct STEREOPARAM {
    double width = 0.887;
    double height = 0.53;
    double distance = 1.59;
    double parallax = 0.062;
    bool isEnableHIT = true;
    // Two flags that the project file does not store and that nothing reads yet; a loaded
    // project has these defaults.
    bool reservedFlag0 = true;
    bool reservedFlag1 = false;

    static Qel::ConstString<char> ElementName() { return "STEREOPARAM"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    STEREOPARAM& ReadXml(Qel::XmlReader& reader);
    // On a child start node named "STEREOPARAM": reads it and answers true. On any other node:
    // false, and the reader stays where it was.
    bool ReadChildXml(Qel::XmlReader& reader);

    friend bool operator==(const STEREOPARAM&, const STEREOPARAM&) = default;
};

// The options of the movie export: the camera move that the movie exporter renders. Not stored
// in the project file; a loaded project has the defaults.
struct SimpleMovieParam {
    Qel::Vector3<double> position{0.0, 0.0, 0.0};      // "Position"
    Qel::Vector3<double> translation{100.0, 0.0, 0.0}; // "Translation"
    double time = 2.0;                                 // "Time", seconds
    double easing = 1.0;                               // "Easing"
    double gaze = 0.0;                                 // "Gaze"
    bool isPingpong = true;                            // "Pingpong"
    bool isX2Sampling = true;                          // "x2 Sampling"

    friend bool operator==(const SimpleMovieParam&, const SimpleMovieParam&) = default;
};

// The options of the model export (element "ModelParam"). The defaults are the "Blender"
// template's values.
struct ModelParam {
    uint32_t modelTemplate = kModelTemplateBlender;
    uint32_t modelFileFormat = kModelFileFormatObj;
    uint32_t modelOrigin = kModelOriginCamera;
    double primitiveScale = 0.001;
    double primitiveDivide = 1.0;
    uint32_t modelTextureFileFormat = kModelTextureFileFormatPng;
    uint32_t modelTextureAlign = kModelTextureAlignNPOT;
    uint32_t textureSize = 2048;
    double cutoffAlpha = 0.05;
    bool isTrianglePolygon = false;
    bool isEnableOutputMapD = false;
    bool isEnableUTF8 = true;
    bool isEnableDoubleSlash = false;
    bool isEnableAbsolutePath = true;
    bool isEnableReducer = false;
    bool isEnableTextureSize = false;
    bool isEnableAlphaChannel = true;
    bool isEnableCutoffAlpha = false;
    bool isEnableFixRGB4A0 = true;
    bool isEnablePrimitiveAttach = false;
    bool isEnableMaterialAttach = false;

    // Fills every field with the template's values ("Unity" aligns textures to powers of two
    // and reduces and attaches primitives; "Custom" and "Blender" give the same values) and
    // sets modelTemplate to t, whatever t is.
    void SetTemplate(uint32_t t);

    static Qel::ConstString<char> ElementName() { return "ModelParam"; }
    bool WriteXml(Qel::XmlWriter& writer) const;
    ModelParam& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const ModelParam&, const ModelParam&) = default;
};

struct ProjectProperty {
    // The project's camera (element "ProjectionParam"). A set isEnable* lock keeps the user's
    // own value of its field; a clear one gives the field its computed default on a reset.
    struct ProjectionParam {
        Qel::Vector2<uint32_t> screenSize{1920, 1080}; // reference screen in pixels
        uint32_t measureScreenSize = kMeasureHorizontally;
        double fov = 45.0;        // degrees
        double distance = 2318.0; // focal length in pixels, derived from the screen and fov
        Qel::Vector2<double> banishingPoint{0.0, 0.0}; // vanishing-point shift in pixels
        bool isEnableFov = false;
        bool isEnableDistance = false;
        bool isEnableBanishingPoint = false;

        // Every unlocked field gets its default, in this order: fov 45; the distance derived
        // from the (new) fov; banishing point (0, 0).
        void ResetUnlocked();
        // The defaults the fields would have unlocked, whatever the locks: the distance derived
        // from the current fov, then fov 45 and banishing point (0, 0). Locks and screen stay.
        void Reset();
        // The focal length in pixels at which `fov` degrees span half of `size` on each side of
        // the centre, plus 0.5 and truncated toward zero; 0 when the tangent is 0. A field of
        // view so small that the length exceeds the 32-bit range gives the range's end.
        static double DerivedDistance(uint32_t size, double fov);
        // The side the field of view spans: the height when measured vertically, else the width.
        uint32_t MeasuredSize() const;

        static Qel::ConstString<char> ElementName() { return "ProjectionParam"; }
        bool WriteXml(Qel::XmlWriter& writer) const;
        ProjectionParam& ReadXml(Qel::XmlReader& reader);

        friend bool operator==(const ProjectionParam&, const ProjectionParam&) = default;
    };

    // The state of the interface's pages (element "WindowsParam"). The "2DFootage_..." fields
    // begin with an underscore in code; their attribute names do not.
    struct WindowsParam {
        uint32_t export_showExportPage = kExportPageSimpleMovie; // the export page shown last
        bool project_isShowProjectionArea = true;
        bool composite_isShowProjectionArea = true;
        bool _2DFootage_isShowUnProjectionArea = true;
        bool _2DFootage_isShowUnProjectionPlaneArea = true;
        bool _2DFootage_isShowUnProjectionPlaneAdjustAnchorArea = true;
        bool _2DFootage_isShowDepthMapArea = true;
        bool _2DFootage_isShowReducerArea = true;
        bool propertyList_isTransform3D = false;
        // Indexed by PropertyListColumn: the timeline's property list shows that property.
        bool propertyList_isVisibleColumn[kPropertyListColumnCount] = {};

        static Qel::ConstString<char> ElementName() { return "WindowsParam"; }
        bool WriteXml(Qel::XmlWriter& writer) const;
        WindowsParam& ReadXml(Qel::XmlReader& reader);

        friend bool operator==(const WindowsParam&, const WindowsParam&) = default;
    };

    // The stereo preview (element "PreviewParam"). Under a display preset other than "Custom"
    // the stereo set-up is the preset's and is not stored.
    struct PreviewParam {
        uint32_t stereoParamTemplate = kStereoParamSonyKdl40hx800;
        STEREOPARAM stereoParam;

        static Qel::ConstString<char> ElementName() { return "PreviewParam"; }
        bool WriteXml(Qel::XmlWriter& writer) const;
        PreviewParam& ReadXml(Qel::XmlReader& reader);

        friend bool operator==(const PreviewParam&, const PreviewParam&) = default;
    };

    // The export settings (element "ExportParam"): the stereo set-up as in PreviewParam, the
    // movie export's options (not stored) and the model export's.
    struct ExportParam {
        uint32_t stereoParamTemplate = kStereoParamSonyKdl40hx800;
        STEREOPARAM stereoParam;
        SimpleMovieParam simpleMovieParam;
        ModelParam modelParam;

        static Qel::ConstString<char> ElementName() { return "ExportParam"; }
        bool WriteXml(Qel::XmlWriter& writer) const;
        ExportParam& ReadXml(Qel::XmlReader& reader);

        friend bool operator==(const ExportParam&, const ExportParam&) = default;
    };

    uint32_t projectProfile = kProjectProfileSimple;
    ProjectionParam projectionParam;
    WindowsParam windowsParam;
    PreviewParam previewParam;
    ExportParam exportParam;

    // Every field at its default; the camera's distance derived from its screen and fov.
    ProjectProperty() { projectionParam.ResetUnlocked(); }

    static Qel::ConstString<char> ElementName() { return "ProjectProperty"; }
    // Writes "ProjectProperty" with its children ("projectProfile" only when it is not
    // "Simple"). False when the writer ran out of memory.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // Reads the element the reader stands on into the record, up to its end node; fields the
    // element does not mention keep their values. The camera is taken exactly as stored.
    ProjectProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const ProjectProperty&, const ProjectProperty&) = default;
};

} // namespace Ostrel::Projects
