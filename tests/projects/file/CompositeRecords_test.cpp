// sanitize: address
// The composite's settings record with its camera rules, and the records of the composite, 3D,
// movie and sound layers and their key frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/CompositeLayerProperty.h"
#include "projects/file/CompositeProperty.h"
#include "projects/file/MediaLayerProperty.h"
#include "projects/file/ProjectProperty.h"

namespace {

using namespace Ostrel::Projects;
using Camera = CompositeProperty::ProjectionParam;

template <typename Record>
std::string Write(const Record& record)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(record.WriteXml(writer));
    std::string out;
    for (char c : writer.Text().AsConstString().View())
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

template <typename Record>
Record Read(const std::string& xml, Record start = Record())
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(xml));
    EXPECT_TRUE(reader.Next());
    start.ReadXml(reader);
    return start;
}

ProjectProperty ProjectWithCamera(uint32_t width, uint32_t height, double fov, double distance)
{
    ProjectProperty project;
    project.projectionParam.screenSize = {width, height};
    project.projectionParam.fov = fov;
    project.projectionParam.distance = distance;
    project.projectionParam.banishingPoint = {3.0, -4.0};
    return project;
}

TEST(CompositeCamera, DefaultsFollowTheDepthRule)
{
    const CompositeProperty record;
    EXPECT_EQ(record.fps, 30.0);
    EXPECT_EQ(record.projectionParam.distance, 2318.0);
    EXPECT_DOUBLE_EQ(record.projectionParam.znear, 231.8);
    EXPECT_DOUBLE_EQ(record.projectionParam.zfar, 231800.0);

    Camera vertical;
    vertical.measureScreenSize = kMeasureVertically;
    EXPECT_EQ(CompositeProperty::UpdateCameraDepth(vertical), 1304);
    Camera flat;
    flat.fov = 0.0;
    EXPECT_EQ(CompositeProperty::UpdateCameraDepth(flat), 0);
    EXPECT_EQ(flat.znear, 0.0);
    EXPECT_EQ(flat.zfar, 0.0);
}

TEST(CompositeCamera, MergeTakesUnlockedFieldsAndKeepsLockedOnes)
{
    struct Case {
        const char* name;
        void (*lock)(Camera&);
        Camera expected;
    };
    const ProjectProperty project = ProjectWithCamera(1280, 720, 45.0, 1545.0);
    Camera all;
    all.screenSize = {1280, 720};
    all.distance = 1545.0;
    all.banishingPoint = {3.0, -4.0};
    all.znear = 154.5;
    all.zfar = 154500.0;
    Camera fovLocked = all;
    fovLocked.fov = 30.0;
    fovLocked.isEnableFov = true;
    Camera screenLocked = all;
    screenLocked.screenSize = {640, 480};
    screenLocked.isEnableScreenSize = true;
    screenLocked.distance = ProjectProperty::ProjectionParam::DerivedDistance(640, 45.0);
    screenLocked.znear = screenLocked.distance * 0.1;
    screenLocked.zfar = screenLocked.distance * 100.0;
    Camera distanceLocked = all;
    distanceLocked.distance = 1000.0;
    distanceLocked.isEnableDistance = true;
    distanceLocked.znear = 100.0;
    distanceLocked.zfar = 100000.0;
    Camera nearLocked = all;
    nearLocked.znear = 5.0;
    nearLocked.isEnableZNear = true;
    const std::vector<Case> cases = {
        {"no lock", [](Camera&) {}, all},
        {"fov", [](Camera& c) { c.fov = 30.0, c.isEnableFov = true; }, fovLocked},
        {"screen size: own distance", [](Camera& c) { c.screenSize = {640, 480}, c.isEnableScreenSize = true; }, screenLocked},
        {"distance drives the planes", [](Camera& c) { c.distance = 1000.0, c.isEnableDistance = true; }, distanceLocked},
        {"near plane", [](Camera& c) { c.znear = 5.0, c.isEnableZNear = true; }, nearLocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = CompositeProperty().projectionParam;
        c.lock(camera);
        EXPECT_TRUE(CompositeProperty::MergeProjection(camera, project));
        EXPECT_EQ(camera, c.expected);
        EXPECT_FALSE(CompositeProperty::MergeProjection(camera, project)) << "a second merge changes nothing";
    }
}

TEST(CompositeCamera, ApplyProjectionConsidersOnlyTheScreenLock)
{
    const ProjectProperty project = ProjectWithCamera(1280, 720, 60.0, 1109.0);
    Camera camera;
    camera.isEnableFov = true;
    camera.fov = 30.0;
    CompositeProperty::ApplyProjection(camera, project);
    EXPECT_EQ(camera.fov, 60.0);
    EXPECT_EQ(camera.distance, 1109.0);
    EXPECT_DOUBLE_EQ(camera.zfar, 110900.0);

    Camera locked;
    locked.isEnableScreenSize = true;
    locked.screenSize = {640, 480};
    CompositeProperty::ApplyProjection(locked, project);
    EXPECT_EQ(locked.distance, ProjectProperty::ProjectionParam::DerivedDistance(640, 45.0)) << "own screen, fov on entry";
    EXPECT_EQ(locked.screenSize.x, 1280u);
}

TEST(CompositeCamera, FileFormKeepsStoredDepthsAndDropsTheBanishingLock)
{
    CompositeProperty record;
    record.fps = 24.0;
    record.backgroundColor[1] = 0.5;
    record.projectionParam.isEnableBanishingPoint = true;
    record.projectionParam.isEnableZFar = true;
    EXPECT_EQ(Write(record),
              "<CompositeProperty fps=\"24.0\" backgroundColor=\"{0.0,0.5,0.0}\">"
              "    <ProjectionParam screenSize=\"{1920,1080}\" measureScreenSize=\"Horizontally\" fov=\"45.0\""
              " distance=\"2318.0\" banishingPoint=\"{0.0,0.0}\" znear=\"231.8\" zfar=\"231800.0\""
              " isEnableScreenSize=\"false\" isEnableMeasureScreenSize=\"false\" isEnableFov=\"false\""
              " isEnableDistance=\"false\" isEnableZNear=\"false\" isEnableZFar=\"true\" /></CompositeProperty>");
    CompositeProperty expected = record;
    expected.projectionParam.isEnableBanishingPoint = false;
    EXPECT_EQ(Read<CompositeProperty>(Write(record)), expected);

    const CompositeProperty odd = Read<CompositeProperty>(
        "<CompositeProperty><Other fps=\"1\"/><ProjectionParam distance=\"1000\" znear=\"5\" "
        "measureScreenSize=\"Vertically\"/></CompositeProperty>");
    EXPECT_EQ(odd.fps, 30.0) << "missing attributes keep the defaults";
    EXPECT_EQ(odd.projectionParam.distance, 1000.0);
    EXPECT_EQ(odd.projectionParam.znear, 5.0);
    EXPECT_EQ(odd.projectionParam.zfar, 231800.0);
    EXPECT_EQ(odd.projectionParam.measureScreenSize, uint32_t(kMeasureVertically));
}

TEST(LayerRecords, WriteAndReadBack)
{
    CompositeLayerProperty composite;
    composite.isStereo = true;
    composite.frameAddress = kFrameAddressPause;
    composite.transformDetail = {true, false};
    EXPECT_EQ(Write(composite), "<CompositeLayerProperty isBitmap=\"false\" isStereo=\"true\" frameAddress=\"Pause\">"
                                "    <TransformDetail isTransform3D=\"true\" isBindScale=\"false\" /></CompositeLayerProperty>");
    EXPECT_EQ(Read<CompositeLayerProperty>(Write(composite)), composite);

    MovieLayerProperty movie;
    movie.isLoop = true;
    movie.transformDetail.isTransform3D = true;
    EXPECT_EQ(Read<MovieLayerProperty>(Write(movie)), movie);
    SoundLayerProperty sound{true, true};
    EXPECT_EQ(Write(sound), "<SoundLayerProperty isTransform3D=\"true\" isLoop=\"true\" />");
    EXPECT_EQ(Read<SoundLayerProperty>(Write(sound)), sound);

    CompositeFrameProperty frame;
    frame.isEnableBindFrameNo = true;
    frame.bindFrameNo = 100;
    frame.transformParam.opacity = 0.25;
    EXPECT_EQ(Read<CompositeFrameProperty>(Write(frame)), frame);
    SoundFrameProperty soundFrame{{1.0, 2.0, 3.0}, 0.5};
    EXPECT_EQ(Write(soundFrame), "<SoundFrameProperty position=\"{1.0,2.0,3.0}\" volume=\"0.5\" />");
    EXPECT_EQ(Read<SoundFrameProperty>(Write(soundFrame)), soundFrame);
    MovieFrameProperty movieFrame;
    movieFrame.transformParam.position = {1.0, 2.0, 3.0};
    EXPECT_EQ(Read<MovieFrameProperty>(Write(movieFrame)), movieFrame);

    _3DLayerProperty detail;
    EXPECT_EQ(Read<_3DLayerProperty>("<3DLayerProperty><x/><TransformDetail isTransform3D=\"true\"/></3DLayerProperty>")
                  .transformDetail,
              (TransformDetail{true, true}));
}

TEST(LayerRecords, MissingAndOddValuesReadAsTheRulesSay)
{
    EXPECT_EQ(Read<MovieLayerProperty>("<MovieLayerProperty/>"), MovieLayerProperty());
    EXPECT_EQ(Read<SoundFrameProperty>("<SoundFrameProperty position=\"{1,1,1}\"/>").volume, 1.0);
    EXPECT_EQ(Read<CompositeFrameProperty>("<CompositeFrameProperty bindFrameNo=\"-12\"/>").bindFrameNo, -12);
    EXPECT_EQ(Read<CompositeFrameProperty>("<CompositeFrameProperty bindFrameNo=\"7x\"/>").bindFrameNo, 7);
    EXPECT_EQ(Read<CompositeLayerProperty>("<CompositeLayerProperty frameAddress=\"wrap\"/>").frameAddress,
              uint32_t(kFrameAddressNormal));
    CompositeLayerProperty outOfRange;
    outOfRange.frameAddress = 9;
    EXPECT_NE(Write(outOfRange).find("frameAddress=\"\""), std::string::npos);
}

} // namespace
