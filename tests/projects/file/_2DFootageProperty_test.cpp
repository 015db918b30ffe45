// sanitize: address
#include "projects/file/_2DFootageProperty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

#include "base/Lock.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/FootageCamera.h"

namespace {

using namespace Ostrel::Projects;
using namespace Ostrel::Projects::_2DFootageProperty;

template <class Record>
std::string Write(const Record& record)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(record.WriteXml(writer));
    return std::string(writer.Text().View());
}

template <class Record>
Record Read(const std::string& text, Record start = Record())
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    if (reader.Next())
        start.ReadXml(reader);
    return start;
}

UnProjectionParam ReadWrapper(const std::string& text, UnProjectionParam start = UnProjectionParam())
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    EXPECT_TRUE(reader.Next());
    start.ReadChildXml(reader);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_TRUE(reader.Name().Equals("2DFootageProperty"));
    return start;
}

TEST(UnProjectionParam, FreshRecordWritesTwelveAttributesInOrder)
{
    Qel::XmlWriter writer;
    UnProjectionParam fresh;
    fresh.imageSize = {640, 480}; // never stored
    EXPECT_TRUE(fresh.WriteChildXml(writer));
    EXPECT_EQ(std::string(writer.Text().View()),
              "<2DFootageProperty>\r\n"
              "    <UnProjectionParam screenSize=\"{1920,1080}\" measureScreenSize=\"Horizontally\" fov=\"45.0\""
              " anchorPoint=\"{0.0,0.0}\" position=\"{0.0,0.0}\" banishingPoint=\"{0.0,0.0}\""
              " isEnableScreenSize=\"false\" isEnableMeasureScreenSize=\"false\" isEnableFov=\"false\""
              " isEnableBanishingPoint=\"false\" isEnableAnchorPoint=\"false\" isEnablePosition=\"false\" />\r\n"
              "</2DFootageProperty>\r\n");
}

TEST(UnProjectionParam, EveryFieldButTheImageSizeRoundTrips)
{
    UnProjectionParam p;
    p.imageSize = {7, 8};
    p.screenSize = {4294967295u, 0};
    p.measureScreenSize = kMeasureVertically;
    p.fov = 12.5;
    p.banishingPoint = {-1.5, 2};
    p.anchorPoint = {3, 4};
    p.position = {0.125, -8};
    p.isEnableScreenSize = p.isEnableFov = p.isEnableAnchorPoint = true;
    UnProjectionParam start;
    start.imageSize = {1, 2};
    UnProjectionParam expected = p;
    expected.imageSize = {1, 2};
    EXPECT_EQ(Read<UnProjectionParam>(Write(p), start), expected);
    p.isEnableScreenSize = p.isEnableFov = p.isEnableAnchorPoint = false;
    p.isEnableMeasureScreenSize = p.isEnableBanishingPoint = p.isEnablePosition = true;
    expected = p;
    expected.imageSize = {1, 2};
    EXPECT_EQ(Read<UnProjectionParam>(Write(p), start), expected);
}

TEST(UnProjectionParam, MissingAttributesAndChildrenKeepTheStartingRecord)
{
    EXPECT_EQ(Read<UnProjectionParam>("<UnProjectionParam />"), UnProjectionParam());
    EXPECT_EQ(ReadWrapper("<2DFootageProperty><UnProjectionParam /></2DFootageProperty>"), UnProjectionParam());
    // A wrapper without the child leaves the record as it was; other children are skipped.
    UnProjectionParam start;
    start.fov = 10;
    EXPECT_EQ(ReadWrapper("<2DFootageProperty a=\"1\"><Other fov=\"3.0\"><UnProjectionParam fov=\"4.0\" /></Other>"
                          "</2DFootageProperty>",
                          start),
              start);
    // The camera's own children are skipped, whatever they hold.
    const auto p = ReadWrapper("<2DFootageProperty><UnProjectionParam fov=\"30.0\"><X><Y /></X>"
                               "<UnProjectionParam fov=\"1.0\" /></UnProjectionParam></2DFootageProperty>");
    EXPECT_EQ(p.fov, 30.0);
}

TEST(UnProjectionParam, ValueRules)
{
    const struct {
        const char* attributes;
        void (*check)(const UnProjectionParam&);
    } cases[] = {
        {"isEnableFov=\"True\"", [](const UnProjectionParam& p) { EXPECT_FALSE(p.isEnableFov); }},
        {"isEnableFov=\"1\"", [](const UnProjectionParam& p) { EXPECT_FALSE(p.isEnableFov); }},
        {"isEnableFov=\"true\"", [](const UnProjectionParam& p) { EXPECT_TRUE(p.isEnableFov); }},
        {"screenSize=\"{-5,7}\"",
         [](const UnProjectionParam& p) { EXPECT_EQ(p.screenSize, (Qel::Vector2<uint32_t>{4294967291u, 7})); }},
        {"screenSize=\"1280,720\"",
         [](const UnProjectionParam& p) { EXPECT_EQ(p.screenSize, (Qel::Vector2<uint32_t>{1280, 720})); }},
        {"screenSize=\"{1280, 720}\"",
         [](const UnProjectionParam& p) { EXPECT_EQ(p.screenSize, (Qel::Vector2<uint32_t>{1280, 0})); }},
        {"measureScreenSize=\"Vertically\"", [](const UnProjectionParam& p) { EXPECT_EQ(p.measureScreenSize, 1u); }},
        {"measureScreenSize=\"Sideways\"", [](const UnProjectionParam& p) { EXPECT_EQ(p.measureScreenSize, 0u); }},
        {"anchorPoint=\"{5}\"",
         [](const UnProjectionParam& p) { EXPECT_EQ(p.anchorPoint, (Qel::Vector2<double>{5, 0})); }},
        {"fov=\"nan\" position=\"{inf,1e999}\"",
         [](const UnProjectionParam& p) {
             EXPECT_EQ(p.fov, 0.0);
             EXPECT_EQ(p.position, (Qel::Vector2<double>{0, 0}));
         }},
        {"fov=\"1e3\"", [](const UnProjectionParam& p) { EXPECT_EQ(p.fov, 1000.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        c.check(Read<UnProjectionParam>(std::string("<UnProjectionParam ") + c.attributes + " />"));
    }
}

TEST(LayerProperty, WritesReadsAndTakesUnknownNamesAsZero)
{
    EXPECT_EQ(Write(LayerProperty()), "<LayerProperty isEnable=\"true\" depthType=\"Map\" />\r\n");
    const LayerProperty prim{false, kDepthTypePrim};
    EXPECT_EQ(Write(prim), "<LayerProperty isEnable=\"false\" depthType=\"Prim\" />\r\n");
    EXPECT_EQ(Read<LayerProperty>(Write(prim)), prim);
    EXPECT_EQ(Read<LayerProperty>("<LayerProperty depthType=\"prim\" />", prim).depthType, 0u);
    EXPECT_EQ(Read<LayerProperty>("<LayerProperty depthType=\"Prim\" />").isEnable, true);
}

TEST(UnProjectionPlaneProperty, WritesAndReads)
{
    UnProjectionPlaneProperty plane;
    EXPECT_EQ(Write(plane), "<UnProjectionPlaneProperty position=\"{0.0,0.0,0.0}\" direction=\"{0.0,0.0,-1.0}\""
                            " translation=\"{0.0,0.0,0.0}\" anchorPoint=\"{0.0,0.0}\" rotation=\"{0.0,0.0}\""
                            " realPosition=\"{0.0,0.0,0.0}\" isValidAnchorPoint=\"false\" />\r\n");
    plane.position = {1, 2, 1000};
    plane.direction = {0, 0.6, -0.8};
    plane.translation = {-1, 0, 5.5};
    plane.anchorPoint = {320, 240};
    plane.rotation = {30, -15};
    plane.realPosition = {0.5, 0.25, 0.125};
    plane.isValidAnchorPoint = true;
    EXPECT_EQ(Read<UnProjectionPlaneProperty>(Write(plane)), plane);

    const auto older = Read<UnProjectionPlaneProperty>("<UnProjectionPlaneProperty imagePosition=\"{3.5,4.0}\" />");
    EXPECT_EQ(older.anchorPoint, (Qel::Vector2<double>{3.5, 4}));
    // Without "direction" the plane faces the camera.
    const auto noDirection = Read<UnProjectionPlaneProperty>("<UnProjectionPlaneProperty position=\"{0,0,5}\" />");
    EXPECT_EQ(noDirection.direction, (Qel::Vector3<double>{0, 0, -1}));
    EXPECT_EQ(noDirection.position, (Qel::Vector3<double>{0, 0, 5}));
}

TEST(DepthMapProperty, WritesAndReadsWithoutClamping)
{
    EXPECT_EQ(Write(DepthMapProperty()),
              "<DepthMapProperty resolution=\"256\" offset=\"{0,0}\" depthMapInterp=\"Linear\" isResolutionPow=\"true\" />\r\n");
    const DepthMapProperty d{-7, {-3, 2147483647}, kDepthMapInterpCubicSpline, false};
    EXPECT_EQ(Read<DepthMapProperty>(Write(d)), d);
    EXPECT_EQ(Read<DepthMapProperty>("<DepthMapProperty resolution=\"-5\" />").resolution, -5);
    EXPECT_EQ(Read<DepthMapProperty>("<DepthMapProperty resolution=\"100000\" />").resolution, 100000);
    EXPECT_EQ(Read<DepthMapProperty>("<DepthMapProperty resolution=\"2147483648\" />").resolution, INT32_MIN);
    EXPECT_EQ(Read<DepthMapProperty>("<DepthMapProperty depthMapInterp=\"Cubic\" />", d).depthMapInterp, 0u);
}

// --- The projection merge ---

TEST(UnProjectionParam, MergeExamples)
{
    UnProjectionParam f;
    f.anchorPoint = {3, 4};
    EXPECT_TRUE(f.MergeProjection(ProjectProperty()));
    EXPECT_EQ(f.anchorPoint, (Qel::Vector2<double>{0, 0}));
    EXPECT_FALSE(f.MergeProjection(ProjectProperty()));

    ProjectProperty project;
    project.projectionParam.fov = 60;
    project.projectionParam.screenSize = {1280, 720};
    project.projectionParam.banishingPoint = {5, 6};
    UnProjectionParam locked;
    locked.isEnableFov = true;
    locked.fov = 30;
    EXPECT_TRUE(locked.MergeProjection(project));
    EXPECT_EQ(locked.fov, 30.0);
    EXPECT_EQ(locked.screenSize, (Qel::Vector2<uint32_t>{1280, 720}));
    EXPECT_EQ(locked.banishingPoint, (Qel::Vector2<double>{5, 6}));
    EXPECT_FALSE(locked.MergeProjection(project));
}

// A footage with a project and no draw image, for the camera that the footage would use.
class Footage final : public Detail::IUnProjectionFootage {
public:
    Qel::Threading::Mutex& GetDataMutex() override { return mutex; }
    const UnProjectionParam& GetStoredUnProjectionParam() const override { return stored; }
    bool CopyProjectProperty(ProjectProperty& out) override
    {
        out = project;
        return true;
    }
    bool GetDrawImageSize(uint32_t&, uint32_t&) override { return false; }

    Qel::Threading::Mutex mutex;
    UnProjectionParam stored;
    ProjectProperty project;
};

TEST(UnProjectionParam, MergingIntoADefaultRecordGivesTheFootagesCamera)
{
    ProjectProperty settings[3];
    settings[1].projectionParam.fov = 60;
    settings[1].projectionParam.banishingPoint = {-2, 7.5};
    settings[2].projectionParam.screenSize = {800, 600};
    settings[2].projectionParam.measureScreenSize = kMeasureVertically;
    for (const ProjectProperty& project : settings) {
        Footage footage;
        footage.project = project;
        // The footage's own record follows the project, as it does after any settings change.
        footage.stored.MergeProjection(project);
        UnProjectionParam merged;
        merged.MergeProjection(project);
        EXPECT_EQ(Detail::GetUnProjectionParam(footage), merged);
    }
}

// --- Crafted input ---

TEST(_2DFootageRecords, RepeatedAttributesTakeTheLaterValue)
{
    const auto p = Read<UnProjectionParam>(
        "<UnProjectionParam fov=\"10.0\" fov=\"20.0\" isEnableFov=\"true\" isEnableFov=\"false\" />");
    EXPECT_EQ(p.fov, 20.0);
    EXPECT_FALSE(p.isEnableFov);
    const auto d = Read<DepthMapProperty>("<DepthMapProperty offset=\"{1,2}\" offset=\"{3}\" />");
    EXPECT_EQ(d.offset, (Qel::Vector2<int32_t>{3, 0}));
}

// Every reader of this file over a value text, from a starting record whose fields all differ
// from the defaults; unmentioned fields must keep them.
template <class Record>
void CheckCraftedValue(const std::string& value, const Record& start, const char* attribute)
{
    const std::string name = std::string(Record::ElementName().View());
    const std::string text = "<" + name + " unknown=\"" + value + "\" " + attribute + "=\"" + value + "\" />";
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    ASSERT_TRUE(reader.Next());
    Record r = start;
    r.ReadXml(reader);
    // Whatever was read writes out again.
    EXPECT_FALSE(Write(r).empty());
    // Only the fields of the named attribute may change.
    Record restored = start;
    if constexpr (std::is_same_v<Record, UnProjectionParam>) {
        restored.fov = r.fov;
        restored.anchorPoint = r.anchorPoint;
        restored.isEnableFov = r.isEnableFov;
        EXPECT_TRUE(std::isfinite(r.fov) && std::isfinite(r.anchorPoint.x) && std::isfinite(r.anchorPoint.y));
    } else if constexpr (std::is_same_v<Record, UnProjectionPlaneProperty>) {
        restored.position = r.position;
        EXPECT_TRUE(std::isfinite(r.position.x) && std::isfinite(r.position.y) && std::isfinite(r.position.z));
    } else if constexpr (std::is_same_v<Record, DepthMapProperty>) {
        restored.offset = r.offset;
        restored.resolution = r.resolution;
    } else {
        restored.depthType = r.depthType;
        EXPECT_LE(r.depthType, 1u);
    }
    EXPECT_EQ(r, restored);
}

std::string CraftedValue(std::mt19937& random, size_t kind)
{
    switch (kind % 6) {
    case 0: { // random bytes, without the quote and tag characters that would end the element
        std::string s(random() % 64, ' ');
        for (char& c : s) {
            c = char(random() % 256);
            if (c == '"' || c == '<' || c == '>' || c == '\0')
                c = 'x';
        }
        return s;
    }
    case 1:
        return "\xC3\x28\xFF\xFE{\xE2\x82,\xF0\x9F\x98}"; // invalid UTF-8
    case 2:
        return std::string(100000, '9'); // a 100,000-character number
    case 3:
        return "-" + std::string(99999, '1') + "e-99999";
    case 4: { // a list of 1,000,000 items
        std::string s = "{";
        s.reserve(2000002);
        for (int i = 0; i < 1000000; ++i)
            s += "1,";
        s.back() = '}';
        return s;
    }
    default:
        return "{{{{{{{{,}}},,{";
    }
}

TEST(_2DFootageRecords, CraftedValuesCauseNoHarm)
{
    UnProjectionParam camera;
    camera.imageSize = {1, 2};
    camera.screenSize = {3, 4};
    camera.measureScreenSize = 1;
    camera.fov = 5;
    camera.banishingPoint = {6, 7};
    camera.anchorPoint = {8, 9};
    camera.position = {10, 11};
    camera.isEnableScreenSize = camera.isEnableMeasureScreenSize = camera.isEnableFov = true;
    camera.isEnableBanishingPoint = camera.isEnableAnchorPoint = camera.isEnablePosition = true;
    UnProjectionPlaneProperty plane;
    plane.position = {1, 2, 3};
    plane.direction = {4, 5, 6};
    plane.translation = {7, 8, 9};
    plane.anchorPoint = {10, 11};
    plane.rotation = {12, 13};
    plane.realPosition = {14, 15, 16};
    plane.isValidAnchorPoint = true;
    const DepthMapProperty lattice{5, {6, 7}, 1, false};
    const LayerProperty layer{false, 1};

    std::mt19937 random(20);
    for (size_t kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(kind);
        const std::string value = CraftedValue(random, kind);
        CheckCraftedValue(value, camera, "fov");
        CheckCraftedValue(value, camera, "anchorPoint");
        CheckCraftedValue(value, camera, "isEnableFov");
        CheckCraftedValue(value, plane, "position");
        CheckCraftedValue(value, lattice, "offset");
        CheckCraftedValue(value, lattice, "resolution");
        CheckCraftedValue(value, layer, "depthType");
    }
}

} // namespace
