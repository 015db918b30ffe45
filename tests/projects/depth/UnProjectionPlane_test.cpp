// sanitize: address
#include "projects/depth/UnProjectionPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "support/ModelTesting.h"
#include "support/PlaneOwnerDouble.h"

namespace {

using namespace Ostrel::Projects;
using Detail::DepthValueMap;
using Detail::PositionValueMap;
using Detail::VertexRegion;
using TestSupport::NoticeLog;
using TestSupport::PlaneOwnerDouble;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using Property = UnProjectionPlane::Property;
using Vec2 = Qel::Vector2<double>;
using Vec3 = Qel::Vector3<double>;

void ExpectNear(const Vec3& actual, const Vec3& expected, double tolerance, const std::string& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct PlaneFixture : testing::Test {
    ProjectPtr project = Qel::MakeCounted<Project>();
    PlaneOwnerDouble layer{project};
    Qel::IntrusivePtr<UnProjectionPlane> plane = Qel::MakeCounted<UnProjectionPlane>(&layer);

    void TearDown() override
    {
        // The history keeps the plane alive; its owner link must not outlive the double.
        plane->SetOwner(nullptr);
    }
};

TEST_F(PlaneFixture, ANewLayersPlaneFacesTheCameraAtTheProjectionDistanceUnderTheImageCentre)
{
    const Property p = plane->GetProperty();
    EXPECT_EQ(p.position, (Vec3{0, 0, 2318}));
    EXPECT_EQ(p.translation, (Vec3{0, 0, 2318}));
    EXPECT_EQ(p.direction, (Vec3{0, 0, -1}));
    EXPECT_EQ(p.rotation, (Vec2{0, 0}));
    EXPECT_EQ(p.anchorPoint, (Vec2{320, 240}));
    ExpectNear(p.realPosition, {0, 0, 2318}, 1e-9, "no banishing point: the real position is the position");
    EXPECT_FALSE(p.isValidAnchorPoint);
}

TEST(UnProjectionPlane, TheDistanceFollowsTheProjectAndDefaultsWithoutOne)
{
    const ProjectPtr project = Qel::MakeCounted<Project>();
    ProjectProperty settings = project->GetProperty();
    settings.projectionParam.distance = 1000;
    project->SetProperty(settings, nullptr);
    PlaneOwnerDouble layer(project);
    UnProjectionPlane bound(&layer);
    EXPECT_EQ(bound.GetProperty().position, (Vec3{0, 0, 1000}));
    bound.SetOwner(nullptr);

    UnProjectionPlane alone(nullptr);
    const Property p = alone.GetProperty();
    EXPECT_EQ(p.position, (Vec3{0, 0, 2318}));
    EXPECT_EQ(p.anchorPoint, (Vec2{0, 0})) << "without a layer the layer's operations are not asked";
    EXPECT_EQ(p.realPosition, (Vec3{0, 0, 0}));
}

TEST(UnProjectionPlane, RotationsAndDirectionsConvertBothWays)
{
    const struct {
        Vec2 rotation;
        Vec3 direction;
    } cases[] = {
        {{10, 20}, {-0.336824, 0.173648, -0.925417}},
        {{-30, 45}, {-0.612372, -0.5, -0.612372}},
        {{0, 0}, {0, 0, -1}},
        {{0, 90}, {-1, 0, 0}},
        {{60, -120}, {0.433013, 0.866025, 0.25}},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.rotation.x) + ", " + std::to_string(c.rotation.y);
        UnProjectionPlane plane(nullptr);
        plane.SetRotation(c.rotation.x, c.rotation.y);
        Property p = plane.GetProperty();
        ExpectNear(p.direction, c.direction, 1e-6, what);
        ExpectNear(Detail::RotateFromPlaneFrame(p.translation, p.rotation), p.position, 1e-9, what);
        EXPECT_EQ(p.position, (Vec3{0, 0, 2318})) << "a rotation keeps the position";

        UnProjectionPlane back(nullptr);
        back.SetPositionAndDirection({5, 6, 700}, p.direction);
        p = back.GetProperty();
        EXPECT_NEAR(p.rotation.x, c.rotation.x, 1e-4) << what;
        EXPECT_NEAR(p.rotation.y, c.rotation.y, 1e-4) << what;
        ExpectNear(Detail::RotateFromPlaneFrame(p.translation, p.rotation), {5, 6, 700}, 1e-9, what);
    }
}

TEST_F(PlaneFixture, ResetRotationMakesTheTranslationThePosition)
{
    plane->SetPositionAndDirection({40, -30, 1500}, Detail::DirectionFromRotation({25, -35}));
    plane->ResetRotation();
    const Property p = plane->GetProperty();
    EXPECT_EQ(p.translation, p.position);
    EXPECT_EQ(p.direction, (Vec3{0, 0, -1}));
    EXPECT_EQ(p.rotation, (Vec2{0, 0}));
}

// A 3 x 3 depth grid un-projected through the plane.
PositionValueMap Unproject(UnProjectionPlane& plane, const PlaneOwnerDouble::Camera& camera)
{
    const VertexRegion rect{100, 80, 3, 3};
    DepthValueMap depths;
    EXPECT_TRUE(depths.Reset(rect));
    for (uint32_t i = 0; i < 9; ++i)
        depths.values[i] = 10.0 * i;
    PositionValueMap positions;
    EXPECT_TRUE(positions.Reset(rect));
    plane.UnprojectDepthMap(camera, positions, depths, rect);
    return positions;
}

TEST_F(PlaneFixture, ChangeAnchorPointAtTheSameDepthKeepsThePlaneAndMovesThePositionUnderTheAnchor)
{
    for (const Vec2 angles : {Vec2{0, 0}, Vec2{10, 20}, Vec2{-30, 45}}) {
        const std::string what = std::to_string(angles.x) + ", " + std::to_string(angles.y);
        plane->SetPositionAndDirection({30, 20, 2000}, Detail::DirectionFromRotation(angles));
        const Property before = plane->GetProperty();
        const PositionValueMap positionsBefore = Unproject(*plane, layer.camera);

        plane->ChangeAnchorPoint(500, 100, before.translation.z, nullptr);
        const Property after = plane->GetProperty();
        EXPECT_TRUE(after.isValidAnchorPoint);
        EXPECT_EQ(after.anchorPoint, (Vec2{500, 100}));
        ExpectNear(after.direction, before.direction, 1e-12, what);
        EXPECT_NEAR(Dot(after.position, after.direction), Dot(before.position, before.direction), 1e-6) << what;
        const Vec2 seen = layer.camera.ProjectToImage(after.position);
        EXPECT_NEAR(seen.x, 500, 1e-6) << what;
        EXPECT_NEAR(seen.y, 100, 1e-6) << what;

        const PositionValueMap positionsAfter = Unproject(*plane, layer.camera);
        for (uint32_t i = 0; i < 9; ++i)
            ExpectNear(positionsAfter.values[i], positionsBefore.values[i], 1e-6, what + " vertex " + std::to_string(i));
    }
}

TEST_F(PlaneFixture, AnAnchorAtAnotherDepthMovesThePlaneAlongItsNormal)
{
    plane->SetRotation(10, 20);
    plane->SetAnchorPoint(320, 240, 1000);
    const Property p = plane->GetProperty();
    EXPECT_NEAR(p.translation.z, 1000, 1e-6);
    const Vec3 n = Detail::DirectionFromRotation({10, 20});
    // The plane's offset along its normal: the rotated frame's z axis is -n.
    EXPECT_NEAR(Dot(p.position, n), -1000, 1e-6);
}

TEST_F(PlaneFixture, ABanishingPointSeparatesTheRealPositionFromThePosition)
{
    layer.camera.banishingPoint = {50, -40};
    plane->SetAnchorPoint(200, 150, 2318);
    const Property p = plane->GetProperty();
    Detail::UnProjector camera(layer.camera, p.direction, p.position);
    EXPECT_NEAR(p.realPosition.x, (200 - camera.anchoredCenter.x) * camera.planeDepthScale, 1e-9);
    EXPECT_NEAR(p.realPosition.y, -(150 - camera.anchoredCenter.y) * camera.planeDepthScale, 1e-9);
    EXPECT_NE(p.realPosition.x, p.position.x);
}

TEST_F(PlaneFixture, ALayerWithoutAFootageGivesZerosAndTheSettersKeepWhatTheyCanComputeAlone)
{
    layer.hasFootage = false;
    plane->SetAnchorPoint(10, 20, 500);
    const Property p = plane->GetProperty();
    EXPECT_EQ(p.anchorPoint, (Vec2{10, 20}));
    EXPECT_TRUE(p.isValidAnchorPoint);
    EXPECT_EQ(p.position, (Vec3{0, 0, 0}));
    EXPECT_EQ(p.realPosition, (Vec3{0, 0, 0}));
}

struct UndoableCase {
    const char* name;
    std::function<void(UnProjectionPlane&, const void*)> change;
    std::function<void(UnProjectionPlane&)> plain; // the plain setter it stands for
    bool invalidates;
};

const UndoableCase kUndoableCases[] = {
    {"ChangeRotation", [](UnProjectionPlane& p, const void* s) { p.ChangeRotation(10, 20, s); },
     [](UnProjectionPlane& p) { p.SetRotation(10, 20); }, true},
    {"ChangeRotationToDefault", [](UnProjectionPlane& p, const void* s) { p.ChangeRotationToDefault(s); },
     [](UnProjectionPlane& p) { p.ResetRotation(); }, true},
    {"ChangeAnchorPoint", [](UnProjectionPlane& p, const void* s) { p.ChangeAnchorPoint(400, 300, 1200, s); },
     [](UnProjectionPlane& p) { p.SetAnchorPoint(400, 300, 1200); }, true},
    {"ChangeToRealigned", [](UnProjectionPlane& p, const void* s) { p.ChangeToRealigned(s); },
     [](UnProjectionPlane& p) { p.Realign(); }, false},
};

TEST_F(PlaneFixture, EachUndoableFormIsOneStepWhoseUndoRestoresAllSevenFields)
{
    for (const UndoableCase& c : kUndoableCases) {
        // A rotated plane with a valid anchor under a camera that has since moved, so every
        // form changes something.
        plane->SetPositionAndDirection({30, 20, 2000}, Detail::DirectionFromRotation({-15, 25}));
        plane->SetAnchorPoint(250, 200, 2000);
        layer.camera.anchorPoint = {12, -7};
        const Property before = plane->GetProperty();
        const Property expected = [&] {
            UnProjectionPlane copy(*plane, &layer);
            c.plain(copy);
            copy.SetOwner(nullptr);
            return copy.GetProperty();
        }();
        layer.camera.anchorPoint = {12, -7};
        layer.invalidations = 0;
        NoticeLog log;
        plane->PropertyChanged.Connect(&log, &NoticeLog::OnChanged<UnProjectionPlane>);
        const uint32_t steps = project->GetCommandHistory().GetUndoCount();
        int sender = 0;

        c.change(*plane, &sender);
        EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), steps + 1) << c.name;
        EXPECT_NE(plane->GetProperty(), before) << c.name;
        EXPECT_EQ(plane->GetProperty(), expected) << c.name << ": the plain setter's result is stored";
        EXPECT_EQ(layer.invalidations, c.invalidates ? 1 : 0) << c.name;
        ASSERT_EQ(log.entries.size(), 1u) << c.name;
        EXPECT_EQ(log.entries[0].sender, &sender);
        EXPECT_EQ(log.entries[0].thread, std::this_thread::get_id());

        EXPECT_TRUE(PressUndo(project->GetCommandHistory())) << c.name;
        EXPECT_EQ(plane->GetProperty(), before) << c.name;
        EXPECT_EQ(log.entries.back().sender, nullptr);
        EXPECT_TRUE(PressRedo(project->GetCommandHistory())) << c.name;
        EXPECT_EQ(plane->GetProperty(), expected) << c.name;
        EXPECT_EQ(layer.invalidations, c.invalidates ? 3 : 2) << c.name << ": undo and redo invalidate the layer";
        plane->PropertyChanged.DisconnectObject(&log);
        layer.camera.anchorPoint = {0, 0};
    }
}

TEST(UnProjectionPlane, WithoutAProjectAChangeIsAnnouncedButNeitherStoredNorRecorded)
{
    PlaneOwnerDouble layer;
    UnProjectionPlane plane(&layer);
    const Property before = plane.GetProperty();
    NoticeLog log;
    plane.PropertyChanged.Connect(&log, &NoticeLog::OnChanged<UnProjectionPlane>);
    int sender = 0;
    plane.ChangeRotation(10, 20, &sender);
    EXPECT_EQ(plane.GetProperty(), before);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].sender, &sender);
    EXPECT_EQ(layer.invalidations, 1);
    plane.PropertyChanged.DisconnectObject(&log);
    plane.SetOwner(nullptr);
}

std::string Saved(const UnProjectionPlane& plane)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(plane.Save(writer));
    return std::string(writer.Text().Data(), writer.Text().Length());
}

// Loads the plane from text that starts with its "UnProjectionPlane" element and answers where
// the reader stopped (the name of the node after the plane's end, or "" at the end).
std::string Load(UnProjectionPlane& plane, const std::string& text)
{
    // An exact-size copy, so that reading past the end shows under the address sanitizer.
    const std::vector<char> bytes(text.begin(), text.end());
    Qel::XmlReader reader(Qel::ConstString<char>::Units(bytes.data(), static_cast<uint32_t>(bytes.size())));
    if (!reader.Next())
        return "<nothing>";
    plane.Load(reader);
    if (!reader.Next())
        return "";
    return std::string(reader.Name().View());
}

TEST(UnProjectionPlane, SavesAndLoadsItsProperty)
{
    UnProjectionPlane plane(nullptr);
    plane.SetPositionAndDirection({1.5, -2.25, 1234.5}, Detail::DirectionFromRotation({10, 20}));
    plane.SetAnchorPoint(12.5, 7.25, 1000);
    const std::string text = Saved(plane);
    EXPECT_EQ(text.rfind("<UnProjectionPlane>", 0), 0u) << text;

    UnProjectionPlane loaded(nullptr);
    EXPECT_EQ(Load(loaded, text + "<After />"), "After");
    // The file keeps six decimals.
    const Property a = plane.GetProperty(), b = loaded.GetProperty();
    ExpectNear(b.position, a.position, 1e-6);
    ExpectNear(b.direction, a.direction, 1e-6);
    ExpectNear(b.translation, a.translation, 1e-6);
    ExpectNear(b.realPosition, a.realPosition, 1e-6);
    EXPECT_NEAR(b.rotation.x, a.rotation.x, 1e-6);
    EXPECT_NEAR(b.rotation.y, a.rotation.y, 1e-6);
    EXPECT_EQ(b.anchorPoint, a.anchorPoint);
    EXPECT_TRUE(b.isValidAnchorPoint);
}

TEST(UnProjectionPlane, LoadingStartsFromTheLoadDefaultsAndSurvivesCraftedElements)
{
    // Values that parse only in part are left to the value readers; what matters here is
    // that nothing reads out of bounds and the reader stops after the plane's element.
    const struct {
        const char* text;
        bool checkValues;
        Vec3 direction;
        Vec3 position;
        const char* next;
    } cases[] = {
        {"<UnProjectionPlane><UnProjectionPlaneProperty position=\"{1,2,3}\"/></UnProjectionPlane><N />", true,
         {0, 0, -1}, {1, 2, 3}, "N"},
        {"<UnProjectionPlane><Other a=\"1\"><UnProjectionPlaneProperty direction=\"{1,0,0}\"/></Other>"
         "<UnProjectionPlaneProperty /></UnProjectionPlane><N />",
         true, {0, 0, -1}, {0, 0, 0}, "N"},
        {"<UnProjectionPlane><UnProjectionPlaneProperty direction=\"{0,1,0}\" direction=\"{1,0,0}\" />"
         "</UnProjectionPlane>",
         true, {1, 0, 0}, {0, 0, 0}, ""},
        {"<UnProjectionPlane /><N />", true, {0.6, 0, -0.8}, {7, 8, 9}, "N"},
        {"<UnProjectionPlane><UnProjectionPlaneProperty direction=\"abc\" position=\"{1,x,3}\"/></UnProjectionPlane>",
         false, {}, {}, ""},
        {"<UnProjectionPlane><UnProjectionPlaneProperty direction=\"{1,2\" position=\"{,,}\" rotation=\"\" "
         "anchorPoint=\"{1e999,-1e999}\" isValidAnchorPoint=\"maybe\" direction/></UnProjectionPlane>",
         false, {}, {}, ""},
        {"<UnProjectionPlane><UnProjectionPlaneProperty position=\"{1,2,3", false, {}, {}, ""},
        {"<UnProjectionPlane><UnProjectionPlaneProperty", false, {}, {}, ""},
    };
    for (const auto& c : cases) {
        UnProjectionPlane plane(nullptr);
        plane.SetPositionAndDirection({7, 8, 9}, {0.6, 0, -0.8});
        EXPECT_EQ(Load(plane, c.text), c.next) << c.text;
        if (c.checkValues) {
            const Property p = plane.GetProperty();
            ExpectNear(p.direction, c.direction, 0, c.text);
            ExpectNear(p.position, c.position, 0, c.text);
        }
    }
}

TEST(UnProjectionPlane, TheGeometryItGivesTheUnProjectionIsItsDirectionAndPosition)
{
    UnProjectionPlane plane(nullptr);
    plane.SetPositionAndDirection({1, 2, 300}, Detail::DirectionFromRotation({5, 6}));
    Detail::IUnProjectionPlaneGeometry& geometry = plane;
    Qel::Threading::ScopedLock lock(geometry.GetDataMutex());
    EXPECT_EQ(geometry.GetPosition(), (Vec3{1, 2, 300}));
    EXPECT_EQ(geometry.GetDirection(), Detail::DirectionFromRotation({5, 6}));
}

} // namespace
