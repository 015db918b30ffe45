// sanitize: address
#include "projects/file/ProjectProperty.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "support/ProjectPropertyText.h"

namespace {

using namespace Ostrel::Projects;
using ProjectionParam = ProjectProperty::ProjectionParam;

// The default record's element, written out by hand.
const std::string kDefaultFragment = TestSupport::DefaultProjectPropertyXml();

std::string Write(const ProjectProperty& record)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(record.WriteXml(writer));
    return std::string(writer.Text().View());
}

// Reads the first element of text into start, checking that the reader ends after it.
template <class Record>
Record Read(const std::string& text, Record start = Record())
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    EXPECT_TRUE(reader.Next());
    start.ReadXml(reader);
    EXPECT_TRUE(reader.IsEnd()) << "the reader stops on the element's own end node";
    return start;
}

ProjectProperty RoundTrip(const ProjectProperty& record)
{
    return Read<ProjectProperty>(Write(record));
}

TEST(ProjectProperty, DefaultRecordWritesTheHandWrittenFragment)
{
    EXPECT_EQ(Write(ProjectProperty()), kDefaultFragment);
}

TEST(ProjectProperty, DefaultFragmentReadsBackIntoTheDefaultRecord)
{
    EXPECT_EQ(Read<ProjectProperty>(kDefaultFragment), ProjectProperty());
    // Read into a record that differs everywhere, every stored field comes from the fragment.
    ProjectProperty changed;
    changed.projectProfile = 0;
    changed.projectionParam.fov = 60;
    changed.projectionParam.isEnableFov = true;
    changed.windowsParam.propertyList_isVisibleColumn[3] = true;
    changed.windowsParam._2DFootage_isShowReducerArea = false;
    changed.exportParam.modelParam.SetTemplate(kModelTemplateUnity);
    ProjectProperty expected;
    expected.projectProfile = 0; // absent attribute: the starting value stays
    EXPECT_EQ(Read<ProjectProperty>(kDefaultFragment, changed), expected);
}

TEST(ProjectProperty, DefaultsOfEveryPart)
{
    const ProjectProperty p;
    EXPECT_EQ(p.projectProfile, kProjectProfileSimple);
    EXPECT_EQ(p.projectionParam.distance, 2318.0);
    EXPECT_EQ(p.previewParam.stereoParamTemplate, 1u);
    EXPECT_EQ(p.exportParam.stereoParamTemplate, 1u);
    const STEREOPARAM s;
    EXPECT_EQ(s.width, 0.887);
    EXPECT_EQ(s.height, 0.53);
    EXPECT_EQ(s.distance, 1.59);
    EXPECT_EQ(s.parallax, 0.062);
    EXPECT_TRUE(s.isEnableHIT);
    EXPECT_TRUE(s.reservedFlag0);
    EXPECT_FALSE(s.reservedFlag1);
    const SimpleMovieParam m;
    EXPECT_EQ(m.position, (Qel::Vector3<double>{0, 0, 0}));
    EXPECT_EQ(m.translation, (Qel::Vector3<double>{100, 0, 0}));
    EXPECT_EQ(m.time, 2.0);
    EXPECT_EQ(m.easing, 1.0);
    EXPECT_EQ(m.gaze, 0.0);
    EXPECT_TRUE(m.isPingpong);
    EXPECT_TRUE(m.isX2Sampling);
    ModelParam blender;
    blender.SetTemplate(kModelTemplateBlender);
    EXPECT_EQ(ModelParam(), blender);
}

TEST(ProjectProperty, ProjectProfileIsWrittenOnlyWhenNotSimple)
{
    ProjectProperty normal;
    normal.projectProfile = kProjectProfileNormal;
    EXPECT_EQ(Write(normal).substr(0, 42), "<ProjectProperty projectProfile=\"Normal\">\r");
    EXPECT_EQ(RoundTrip(normal), normal);

    ProjectProperty outside;
    outside.projectProfile = 5;
    EXPECT_NE(Write(outside).find("projectProfile=\"\""), std::string::npos);
    EXPECT_EQ(RoundTrip(outside).projectProfile, 0u);

    EXPECT_EQ(Read<ProjectProperty>("<ProjectProperty />").projectProfile, 1u);
    EXPECT_EQ(Read<ProjectProperty>("<ProjectProperty projectProfile=\"simple\" />").projectProfile, 0u);
}

TEST(ProjectProperty, StereoSetUpIsStoredOnlyUnderCustomTemplates)
{
    ProjectProperty custom;
    custom.previewParam.stereoParamTemplate = kStereoParamCustom;
    custom.previewParam.stereoParam.width = 2.5;
    custom.previewParam.stereoParam.isEnableHIT = false;
    custom.exportParam.stereoParamTemplate = kStereoParamIWearVr920;
    custom.exportParam.stereoParam.parallax = 0.07;
    const std::string text = Write(custom);
    EXPECT_NE(text.find("    <PreviewParam stereoParamTemplate=\"Custom\">\r\n"
                        "        <STEREOPARAM width=\"2.5\" height=\"0.53\" distance=\"1.59\" parallax=\"0.062\""
                        " isEnableHIT=\"false\" />\r\n"
                        "    </PreviewParam>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<ExportParam stereoParamTemplate=\"iWear VR920\">"), std::string::npos);
    EXPECT_EQ(RoundTrip(custom), custom);

    // Back at template 1 both the attribute and the child go, and the set-up is not kept.
    ProjectProperty preset = custom;
    preset.previewParam.stereoParamTemplate = 1;
    preset.exportParam.stereoParamTemplate = 1;
    const std::string presetText = Write(preset);
    EXPECT_NE(presetText.find("    <PreviewParam />\r\n"), std::string::npos);
    EXPECT_EQ(presetText.find("STEREOPARAM"), std::string::npos);
    EXPECT_EQ(RoundTrip(preset), ProjectProperty());

    // A file that stores a set-up under template 1 anyway does not change the preset's.
    const auto preview = Read<ProjectProperty::PreviewParam>(
        "<PreviewParam><STEREOPARAM width=\"9.0\" /></PreviewParam>");
    EXPECT_EQ(preview, ProjectProperty::PreviewParam());
    const auto named = Read<ProjectProperty::PreviewParam>(
        "<PreviewParam stereoParamTemplate=\"Sony KDL-40HX800\"><STEREOPARAM width=\"9.0\" /></PreviewParam>");
    EXPECT_EQ(named, ProjectProperty::PreviewParam());
    // The template may come after the child: only the element's outcome counts.
    const auto late = Read<ProjectProperty::ExportParam>(
        "<ExportParam><STEREOPARAM width=\"9.0\" /><Other /></ExportParam>");
    EXPECT_EQ(late.stereoParam, STEREOPARAM());
    const auto kept = Read<ProjectProperty::ExportParam>(
        "<ExportParam stereoParamTemplate=\"Custom\"><STEREOPARAM width=\"9.0\" /></ExportParam>");
    EXPECT_EQ(kept.stereoParam.width, 9.0);
    EXPECT_EQ(kept.stereoParam.height, 0.53);
}

TEST(ProjectProperty, UnstoredFieldsAreAtTheirDefaultsAfterSaveAndLoad)
{
    ProjectProperty p;
    p.exportParam.simpleMovieParam.position = {1, 2, 3};
    p.exportParam.simpleMovieParam.translation = {0, 0, 0};
    p.exportParam.simpleMovieParam.time = 9;
    p.exportParam.simpleMovieParam.easing = 0;
    p.exportParam.simpleMovieParam.gaze = 1;
    p.exportParam.simpleMovieParam.isPingpong = false;
    p.exportParam.simpleMovieParam.isX2Sampling = false;
    for (STEREOPARAM* s : {&p.previewParam.stereoParam, &p.exportParam.stereoParam}) {
        s->reservedFlag0 = false;
        s->reservedFlag1 = true;
    }
    p.previewParam.stereoParamTemplate = kStereoParamCustom;
    p.exportParam.stereoParamTemplate = kStereoParamCustom;
    const ProjectProperty loaded = RoundTrip(p);
    EXPECT_EQ(loaded.exportParam.simpleMovieParam, SimpleMovieParam());
    EXPECT_TRUE(loaded.previewParam.stereoParam.reservedFlag0);
    EXPECT_FALSE(loaded.previewParam.stereoParam.reservedFlag1);
    EXPECT_TRUE(loaded.exportParam.stereoParam.reservedFlag0);
    EXPECT_FALSE(loaded.exportParam.stereoParam.reservedFlag1);
}

TEST(ProjectProperty, EveryStoredFieldRoundTrips)
{
    ProjectProperty p;
    p.projectProfile = 0;
    auto& c = p.projectionParam;
    c.screenSize = {4294967295u, 0};
    c.measureScreenSize = kMeasureVertically;
    c.fov = 60.125;
    c.distance = -12.5;
    c.banishingPoint = {3, 4};
    c.isEnableFov = c.isEnableDistance = c.isEnableBanishingPoint = true;
    auto& w = p.windowsParam;
    w.export_showExportPage = kExportPageModel;
    w.project_isShowProjectionArea = false;
    w._2DFootage_isShowUnProjectionPlaneAdjustAnchorArea = false;
    w.propertyList_isTransform3D = true;
    w.propertyList_isVisibleColumn[kColumn3D] = true;
    w.propertyList_isVisibleColumn[kColumnOpacity] = true;
    auto& m = p.exportParam.modelParam;
    m.SetTemplate(kModelTemplateUnity);
    m.modelOrigin = kModelOriginBanishingPoint;
    m.modelTextureFileFormat = kModelTextureFileFormatTarga;
    m.modelTextureAlign = kModelTextureAlignSquare;
    m.textureSize = 4096;
    m.cutoffAlpha = 0.5;
    m.primitiveScale = 2;
    m.primitiveDivide = 0.25;
    m.isTrianglePolygon = m.isEnableOutputMapD = m.isEnableDoubleSlash = m.isEnableMaterialAttach = true;
    m.isEnableUTF8 = m.isEnableFixRGB4A0 = false;
    EXPECT_EQ(RoundTrip(p), p);
}

TEST(ProjectProperty, VisibleColumnsAreMatchedByExactAttributeName)
{
    const auto w = Read<ProjectProperty::WindowsParam>(
        "<WindowsParam><propertyList_isVisibleColumn Opacity=\"true\" opacity=\"false\" Visible=\"True\""
        " 3D=\"true\" Unknown=\"true\" /></WindowsParam>");
    bool expected[kPropertyListColumnCount] = {};
    expected[kColumnOpacity] = true;
    expected[kColumn3D] = true;
    for (uint32_t i = 0; i < kPropertyListColumnCount; ++i)
        EXPECT_EQ(w.propertyList_isVisibleColumn[i], expected[i]) << i;
}

TEST(ProjectProperty, LockedBanishingPointSurvivesSaveAndLoad)
{
    ProjectProperty p;
    p.projectionParam.isEnableBanishingPoint = true;
    p.projectionParam.banishingPoint = {3, 4};
    const ProjectProperty loaded = RoundTrip(p);
    EXPECT_EQ(loaded.projectionParam.banishingPoint, (Qel::Vector2<double>{3, 4}));
    EXPECT_TRUE(loaded.projectionParam.isEnableBanishingPoint);
}

TEST(ProjectProperty, ReadingKeepsTheStoredCamera)
{
    // No reset on loading: an unlocked distance that disagrees with the fov stays.
    const auto c = Read<ProjectionParam>("<ProjectionParam fov=\"60.0\" distance=\"5.0\" />");
    EXPECT_EQ(c.fov, 60.0);
    EXPECT_EQ(c.distance, 5.0);
    EXPECT_EQ(c.screenSize, (Qel::Vector2<uint32_t>{1920, 1080}));
}

TEST(ProjectionParam, ResetUnlockedAndReset)
{
    ProjectionParam locked;
    locked.isEnableFov = true;
    locked.fov = 60;
    locked.banishingPoint = {1, 2};
    locked.ResetUnlocked();
    EXPECT_EQ(locked.fov, 60.0);
    EXPECT_EQ(locked.distance, 1663.0);
    EXPECT_EQ(locked.banishingPoint, (Qel::Vector2<double>{0, 0}));

    ProjectionParam clear;
    clear.fov = 60;
    clear.distance = 1;
    clear.banishingPoint = {1, 2};
    clear.ResetUnlocked();
    EXPECT_EQ(clear.fov, 45.0);
    EXPECT_EQ(clear.distance, 2318.0);

    ProjectionParam vertical;
    vertical.measureScreenSize = kMeasureVertically;
    vertical.ResetUnlocked();
    EXPECT_EQ(vertical.distance, 1304.0);

    ProjectionParam allLocked;
    allLocked.isEnableFov = allLocked.isEnableDistance = allLocked.isEnableBanishingPoint = true;
    allLocked.fov = 10;
    allLocked.distance = 7;
    allLocked.banishingPoint = {5, 6};
    ProjectionParam before = allLocked;
    allLocked.ResetUnlocked();
    EXPECT_EQ(allLocked, before);

    // Reset ignores the locks and derives the distance from the fov it had.
    allLocked.fov = 60;
    allLocked.Reset();
    EXPECT_EQ(allLocked.distance, 1663.0);
    EXPECT_EQ(allLocked.fov, 45.0);
    EXPECT_EQ(allLocked.banishingPoint, (Qel::Vector2<double>{0, 0}));
    EXPECT_TRUE(allLocked.isEnableFov && allLocked.isEnableDistance && allLocked.isEnableBanishingPoint);
}

TEST(ProjectionParam, DistanceSaturatesForTinyFieldsOfView)
{
    const struct {
        double fov;
        uint32_t size;
        double distance;
    } cases[] = {
        {45, 1920, 2318},
        {0, 1920, 0},            // tangent exactly 0
        {1e-300, 1920, 2147483647.0},
        {-1e-300, 1920, -2147483648.0},
        {1e-10, 4294967295u, 2147483647.0},
        {45, 0, 0},
        {180, 1920, 0},
        {NAN, 1920, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fov);
        EXPECT_EQ(ProjectionParam::DerivedDistance(c.size, c.fov), c.distance);
    }
    // A tiny field of view read from a file, then reset with its lock set.
    auto camera = Read<ProjectionParam>("<ProjectionParam fov=\"0.000000000001\" isEnableFov=\"true\" />");
    camera.ResetUnlocked();
    EXPECT_EQ(camera.distance, 2147483647.0);
}

TEST(ModelParam, SetTemplate)
{
    ModelParam unity;
    unity.SetTemplate(kModelTemplateUnity);
    EXPECT_EQ(unity.modelTemplate, 2u);
    EXPECT_EQ(unity.modelTextureAlign, kModelTextureAlignPow2);
    EXPECT_TRUE(unity.isEnableReducer);
    EXPECT_TRUE(unity.isEnablePrimitiveAttach);
    EXPECT_EQ(unity.modelTextureFileFormat, kModelTextureFileFormatPng);

    // Every field is overwritten: start from the Unity values with everything else changed.
    ModelParam custom = unity;
    custom.primitiveScale = 7;
    custom.textureSize = 1;
    custom.modelTextureFileFormat = kModelTextureFileFormatTarga;
    custom.SetTemplate(kModelTemplateCustom);
    ModelParam blender = custom;
    blender.SetTemplate(kModelTemplateBlender);
    EXPECT_EQ(custom.modelTemplate, 0u);
    custom.modelTemplate = 1;
    EXPECT_EQ(custom, blender);
    EXPECT_EQ(blender, ModelParam());

    ModelParam outside;
    outside.SetTemplate(7);
    EXPECT_EQ(outside.modelTemplate, 7u);
    ProjectProperty p;
    p.exportParam.modelParam = outside;
    EXPECT_NE(Write(p).find("modelTemplate=\"\""), std::string::npos);
    EXPECT_EQ(RoundTrip(p).exportParam.modelParam.modelTemplate, 0u);
}

TEST(ProjectProperty, DecimalCommaLocaleChangesNothing)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::string text = Write(ProjectProperty());
    ProjectProperty halves;
    halves.projectionParam.fov = 1.5;
    halves.projectionParam.banishingPoint = {0.25, -1.5};
    const ProjectProperty loaded = RoundTrip(halves);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, kDefaultFragment);
    EXPECT_EQ(loaded, halves);
}

TEST(ProjectProperty, CraftedValuesReadSafely)
{
    // Not-finite numbers read 0; a repeated attribute is decoded twice and the later one stays;
    // unknown children, text and attributes are passed over.
    const auto p = Read<ProjectProperty>(
        "<ProjectProperty projectProfile=\"Normal\" projectProfile=\"Simple\" junk=\"1\">text"
        "<Unknown><ProjectionParam fov=\"1.0\" /></Unknown>"
        "<ProjectionParam fov=\"nan\" distance=\"inf\" banishingPoint=\"{1e999,-inf}\" screenSize=\"{-1,2147483648}\""
        " fov=\"50.0\" measureScreenSize=\"vertically\" />"
        "<ExportParam><ModelParam textureSize=\"-1\" cutoffAlpha=\"-nan\" isEnableUTF8=\"1\" /></ExportParam>"
        "</ProjectProperty>");
    EXPECT_EQ(p.projectProfile, 1u);
    EXPECT_EQ(p.projectionParam.fov, 50.0);
    EXPECT_EQ(p.projectionParam.distance, 0.0);
    EXPECT_EQ(p.projectionParam.banishingPoint, (Qel::Vector2<double>{0, 0}));
    EXPECT_EQ(p.projectionParam.screenSize, (Qel::Vector2<uint32_t>{4294967295u, 2147483648u}));
    EXPECT_EQ(p.projectionParam.measureScreenSize, 0u);
    EXPECT_EQ(p.exportParam.modelParam.textureSize, 4294967295u);
    EXPECT_EQ(p.exportParam.modelParam.cutoffAlpha, 0.0);
    EXPECT_FALSE(p.exportParam.modelParam.isEnableUTF8);
    EXPECT_EQ(p.windowsParam, ProjectProperty::WindowsParam());
}

} // namespace
