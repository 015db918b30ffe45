// sanitize: address
// The project file of one fixed project, compared byte for byte with its document written out
// by hand, and the archive around it: one deflated entry without date, time, extra fields or
// comments, identical from one save to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/_2DLayer.h"
#include "support/ModelTesting.h"
#include "support/ProjectFiles.h"
#include "support/ProjectPropertyText.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"
#include "support/ZipBytes.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::ReadBytes;
using TestSupport::Utf16;
using TestSupport::View;

// Everything before the 2D footage's own element.
const std::string kGoldenStart =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Header name=\"Varnix Ostrel\" edition=\"Beta\" build=\"Standard\" date=\"Oct 15 2012\" time=\"21:43:05\""
    " version=\"0.0.0.0\" />\r\n"
    "<Project>\r\n" +
    TestSupport::DefaultProjectPropertyXml(4) +
    "    <Toolbox>\r\n"
    "        <2DFootageToolbox>\r\n"
    "            <2DFootageToolboxProperty>\r\n"
    "                <2DFootageToolboxProperty depthBrushOperation=\"Setter\" vertexAddRule=\"Fan\" size=\"16\""
    " isSizePow=\"true\" power=\"128.0\" value=\"0.25\" isPowerDouble=\"true\" />\r\n"
    "            </2DFootageToolboxProperty>\r\n"
    "        </2DFootageToolbox>\r\n"
    "        <RendererToolbox>\r\n"
    "            <RendererToolboxProperty isEnableZTest=\"true\" isEnableReducer=\"true\" />\r\n"
    "        </RendererToolbox>\r\n"
    "    </Toolbox>\r\n"
    "    <Footages>\r\n"
    "        <FootageSet name=\"Pictures &amp; Maps\" identifier=\"0000000000000001\""
    " parentFootageIdentifier=\"0000000000000000\" />\r\n";

const std::string kFootageStartTag =
    "        <2DFootage name=\"Still\" identifier=\"0000000000000002\" parentFootageIdentifier=\"0000000000000001\"";

// The footage's settings and picture, the same with and without layers.
const std::string kFootageProperty =
    "            <2DFootageProperty>\r\n"
    "                <UnProjectionParam screenSize=\"{1920,1080}\" measureScreenSize=\"Horizontally\" fov=\"45.0\""
    " anchorPoint=\"{0.0,0.0}\" position=\"{0.0,0.0}\" banishingPoint=\"{0.0,0.0}\" isEnableScreenSize=\"false\""
    " isEnableMeasureScreenSize=\"false\" isEnableFov=\"false\" isEnableBanishingPoint=\"false\""
    " isEnableAnchorPoint=\"false\" isEnablePosition=\"false\" />\r\n"
    "            </2DFootageProperty>\r\n"
    "            <DrawImage fileName=\"\" />\r\n";

// The footage's own element, without layers.
const std::string kGoldenFootageWithoutLayers =
    kFootageStartTag + ">\r\n" + kFootageProperty +
    "            <Layers />\r\n"
    "        </2DFootage>\r\n";

// The same footage with its two layers: a Map layer whose lattice is 2 x 2 over the region
// {0,0,2,2} (resolution 1 makes every vertex of that image region a node, so the lattice is the
// one its settings lay there, which the depth map requires of a loaded lattice), and a Prim
// layer with three vertices, one line and one triangle.
const std::string kDepthMapFragment = "<DepthMap identifier=\"x\" physicalDepthMapRegion=\"{0,0,2,2}\""
                                      " physicalImageRegion=\"{0,0,2,2}\">"
                                      "<DepthMapProperty resolution=\"1\" depthMapInterp=\"CubicSpline\" />"
                                      "<PhysicalDepthMap values=\"{1.5,2.0,-0.25,8.0}\" /></DepthMap>";
const std::string kDepthPrimFragment = "<DepthPrim><Vertices>"
                                       "<Vertex xy=\"{0,0}\" depth=\"1.0\" /><Vertex xy=\"{10,0}\" depth=\"2.5\" />"
                                       "<Vertex xy=\"{0,10}\" depth=\"-3.0\" /></Vertices>"
                                       "<Lines><Line xy=\"{{0,0},{10,0}}\" /></Lines>"
                                       "<Triangles><Triangle xy=\"{{0,0},{10,0},{0,10}}\" /></Triangles></DepthPrim>";
const std::string kPlaneFragment = "<UnProjectionPlane><UnProjectionPlaneProperty position=\"{0.0,0.0,2318.0}\""
                                   " direction=\"{0.0,0.0,-1.0}\" translation=\"{0.0,0.0,2318.0}\" /></UnProjectionPlane>";
const std::string kLayerPlane =
    "                    <UnProjectionPlane>\r\n"
    "                        <UnProjectionPlaneProperty position=\"{0.0,0.0,2318.0}\" direction=\"{0.0,0.0,-1.0}\""
    " translation=\"{0.0,0.0,2318.0}\" anchorPoint=\"{0.0,0.0}\" rotation=\"{0.0,0.0}\""
    " realPosition=\"{0.0,0.0,0.0}\" isValidAnchorPoint=\"false\" />\r\n"
    "                    </UnProjectionPlane>\r\n";
const std::string kGoldenFootageWithLayers =
    kFootageStartTag + ">\r\n" + kFootageProperty +
    "            <Layers>\r\n"
    "                <Layer name=\"Map\">\r\n"
    "                    <LayerProperty isEnable=\"true\" depthType=\"Map\" />\r\n"
    "                    <MaskImage fileName=\"\" />\r\n" +
    kLayerPlane +
    "                    <DepthMap identifier=\"0000000000000003\" physicalDepthMapRegion=\"{0,0,2,2}\""
    " physicalImageRegion=\"{0,0,2,2}\">\r\n"
    "                        <DepthMapProperty resolution=\"1\" offset=\"{0,0}\" depthMapInterp=\"CubicSpline\""
    " isResolutionPow=\"true\" />\r\n"
    "                        <PhysicalDepthMap values=\"{1.5,2.0,-0.25,8.0}\" />\r\n"
    "                    </DepthMap>\r\n"
    "                    <DepthPrim>\r\n"
    "                        <Vertices />\r\n"
    "                        <Lines />\r\n"
    "                        <Triangles />\r\n"
    "                    </DepthPrim>\r\n"
    "                </Layer>\r\n"
    "                <Layer name=\"Prim\">\r\n"
    "                    <LayerProperty isEnable=\"true\" depthType=\"Prim\" />\r\n"
    "                    <MaskImage fileName=\"\" />\r\n" +
    kLayerPlane +
    "                    <DepthMap identifier=\"0000000000000004\" physicalDepthMapRegion=\"{0,0,0,0}\""
    " physicalImageRegion=\"{0,0,0,0}\">\r\n"
    "                        <DepthMapProperty resolution=\"256\" offset=\"{0,0}\" depthMapInterp=\"Linear\""
    " isResolutionPow=\"true\" />\r\n"
    "                    </DepthMap>\r\n"
    "                    <DepthPrim>\r\n"
    "                        <Vertices>\r\n"
    "                            <Vertex xy=\"{0,0}\" depth=\"1.0\" />\r\n"
    "                            <Vertex xy=\"{10,0}\" depth=\"2.5\" />\r\n"
    "                            <Vertex xy=\"{0,10}\" depth=\"-3.0\" />\r\n"
    "                        </Vertices>\r\n"
    "                        <Lines>\r\n"
    "                            <Line xy=\"{{0,0},{10,0}}\" />\r\n"
    "                        </Lines>\r\n"
    "                        <Triangles>\r\n"
    "                            <Triangle xy=\"{{0,0},{10,0},{0,10}}\" />\r\n"
    "                        </Triangles>\r\n"
    "                    </DepthPrim>\r\n"
    "                </Layer>\r\n"
    "            </Layers>\r\n"
    "        </2DFootage>\r\n";

// Everything after the footage's element; identifiers shift by the depth maps' two when the
// footage has layers.
std::string GoldenEnd(int firstComposite)
{
    char composite[17];
    char layer[17];
    std::snprintf(composite, sizeof composite, "%016x", firstComposite);
    std::snprintf(layer, sizeof layer, "%016x", firstComposite + 1);
    return std::string("    </Footages>\r\n"
                       "    <Composites>\r\n"
                       "        <Composite name=\"Scene &amp; Co\" identifier=\"") +
        composite +
        "\" parentCompositeIdentifier=\"0000000000000000\">\r\n"
        "            <CompositeProperty fps=\"30.0\" backgroundColor=\"{0.0,0.0,0.0}\">\r\n"
        "                <ProjectionParam screenSize=\"{1920,1080}\" measureScreenSize=\"Horizontally\" fov=\"45.0\""
        " distance=\"2318.0\" banishingPoint=\"{0.0,0.0}\" znear=\"231.8\" zfar=\"231800.0\""
        " isEnableScreenSize=\"false\" isEnableMeasureScreenSize=\"false\" isEnableFov=\"false\""
        " isEnableDistance=\"false\" isEnableZNear=\"false\" isEnableZFar=\"false\" />\r\n"
        "            </CompositeProperty>\r\n"
        "            <Layers>\r\n"
        "                <2DLayer name=\"Still\" identifier=\"" +
        layer +
        "\" parentLayerIdentifier=\"0000000000000000\" bindFootageIdentifier=\"0000000000000002\">\r\n"
        "                    <2DLayerProperty isVisible=\"true\">\r\n"
        "                        <TransformDetail isTransform3D=\"false\" isBindScale=\"true\" />\r\n"
        "                    </2DLayerProperty>\r\n"
        "                    <Frames>\r\n"
        "                        <2DFrame frameNo=\"0\">\r\n"
        "                            <2DFrameProperty>\r\n"
        "                                <TransformParam>\r\n"
        "                                    <isEnable />\r\n"
        "                                    <transformInterp />\r\n"
        "                                </TransformParam>\r\n"
        "                            </2DFrameProperty>\r\n"
        "                        </2DFrame>\r\n"
        "                        <2DFrame frameNo=\"10\">\r\n"
        "                            <2DFrameProperty>\r\n"
        "                                <TransformParam position=\"{100.0,-50.0,0.0}\" opacity=\"0.5\">\r\n"
        "                                    <isEnable Position=\"true\" Opacity=\"true\" />\r\n"
        "                                    <transformInterp Rotation=\"None\" />\r\n"
        "                                </TransformParam>\r\n"
        "                            </2DFrameProperty>\r\n"
        "                        </2DFrame>\r\n"
        "                    </Frames>\r\n"
        "                </2DLayer>\r\n"
        "            </Layers>\r\n"
        "        </Composite>\r\n"
        "    </Composites>\r\n"
        "</Project>\r\n";
}

// Reads one element of text into a part of the model through its own reader.
template <class Part>
void LoadFragment(Part& part, const std::string& text)
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    ASSERT_TRUE(reader.Next());
    part.Load(reader);
}

// The fixed project: a footage folder holding a 2D footage (with two depth layers when asked),
// a composite showing that footage on a 2D layer with two key frames, and both toolboxes with
// changed settings.
IntrusivePtr<Project> MakeFixedProject(bool withLayers)
{
    constexpr uint32_t kEnd = 0xFFFFFFFFu;
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    Project* owner = project.Get();

    _2DFootageToolboxProperty tools;
    tools.depthBrushOperation = kDepthBrushSetter;
    tools.vertexAddRule = kVertexAddFan;
    tools.size = 16;
    tools.value = 0.25;
    project->GetToolbox()->Get2DFootageToolbox()->SetProperty(tools, nullptr);
    RendererToolboxProperty switches;
    switches.isEnableReducer = true;
    project->GetToolbox()->GetRendererToolbox()->SetProperty(switches, nullptr, true);

    const auto folder = Qel::MakeCounted<FootageSet>(owner);
    const auto still = Qel::MakeCounted<_2DFootage>(owner, folder.Get());
    project->GetFootages().Insert(folder, kEnd, nullptr);
    project->GetFootages().Insert(still, kEnd, nullptr);
    folder->SetName(u"Pictures & Maps");
    still->SetName(u"Still");
    if (withLayers) {
        const _2DFootage::LayerPtr map = still->AddNewLayer(nullptr);
        const _2DFootage::LayerPtr prim = still->AddNewLayer(nullptr);
        if (map && prim) {
            map->SetName(u"Map");
            prim->SetName(u"Prim");
            _2DFootageProperty::LayerProperty primRecord = prim->GetProperty();
            primRecord.depthType = kDepthTypePrim;
            prim->SetProperty(primRecord, nullptr);
            LoadFragment(*map->GetDepthMap(), kDepthMapFragment);
            LoadFragment(*prim->GetDepthPrim(), kDepthPrimFragment);
            LoadFragment(*map->GetUnProjectionPlane(), kPlaneFragment);
            LoadFragment(*prim->GetUnProjectionPlane(), kPlaneFragment);
        }
    }

    const CompositePtr scene = project->GetComposites().At(0);
    scene->SetName(u"Scene & Co");
    const auto layer = Qel::MakeCounted<_2DLayer>(scene.Get());
    scene->GetLayers().Insert(layer, kEnd, nullptr);
    layer->SetName(u"Still");
    layer->SetBindFootage(still, nullptr);
    const auto first = Qel::MakeCounted<_2DFrame>(FramePositionOf(0));
    first->SetRecord(_2DFrameProperty());
    layer->PutFrame(first, nullptr);
    _2DFrameProperty moved;
    moved.transformParam.position = {100.0, -50.0, 0.0};
    moved.transformParam.opacity = 0.5;
    moved.transformParam.isEnable[kChannelPosition] = true;
    moved.transformParam.isEnable[kChannelOpacity] = true;
    moved.transformParam.transformInterp[kChannelRotation] = kTransformInterpNone;
    const auto second = Qel::MakeCounted<_2DFrame>(FramePositionOf(10));
    second->SetRecord(moved);
    layer->PutFrame(second, nullptr);
    return project;
}

class ProjectGolden : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.Started()); }

    // Saves the project twice; the two archives must be identical. Returns the first.
    std::string SaveTwice(Project& project)
    {
        const std::string first = folder.File("fixed.ostprj");
        const std::string second = folder.File("again.ostprj");
        EXPECT_TRUE(project.SaveFile(View(Utf16(first))));
        EXPECT_TRUE(project.SaveFile(View(Utf16(second))));
        const std::string bytes = ReadBytes(first);
        EXPECT_EQ(bytes, ReadBytes(second)) << "two saves of one project give identical files";
        return first;
    }
    // Loads the saved file and saves it again: the document text is the same.
    void ExpectReloadSavesTheSame(const std::string& path, const std::string& document)
    {
        const IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
        ASSERT_TRUE(loaded->LoadFile(View(Utf16(path))));
        const std::string again = folder.File("reloaded.ostprj");
        ASSERT_TRUE(loaded->SaveFile(View(Utf16(again))));
        EXPECT_EQ(TestSupport::ReadDocumentEntry(again), document);
    }
    // Left for a look with other zip readers (unzip -t, Python's zipfile).
    static void KeepForInspection(const std::string& path)
    {
        if (const char* output = std::getenv("OSTREL_TEST_OUTPUT")) {
            std::error_code error;
            std::filesystem::copy_file(path, std::filesystem::path(output) / "fixed.ostprj",
                                       std::filesystem::copy_options::overwrite_existing, error);
            EXPECT_FALSE(error) << error.message();
        }
    }

    TestSupport::MainThreadServices services;
    TestSupport::TempFolder folder;
};

TEST_F(ProjectGolden, ArchiveHoldsOneDeflatedEntryWithoutDateTimeOrComments)
{
    const IntrusivePtr<Project> project = MakeFixedProject(false);
    const std::string path = SaveTwice(*project);
    const std::string archive = ReadBytes(path);
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    // Field offsets of the local header, the central header and the end record (APPNOTE 4.3).
    struct Field {
        const char* name;
        size_t at;
        uint32_t expected;
    };
    const size_t central = layout.centralHeader;
    const size_t end = layout.endRecord;
    const Field fields[] = {
        {"local method", 8, 8},
        {"local time", 10, 0},
        {"local date", 12, 0},
        {"local name length", 26, 11},
        {"local extra length", 28, 0},
        {"central method", central + 10, 8},
        {"central time", central + 12, 0},
        {"central date", central + 14, 0},
        {"central name length", central + 28, 11},
        {"central extra length", central + 30, 0},
        {"entry comment length", central + 32, 0},
        {"entries on this disk", end + 8, 1},
        {"entries", end + 10, 1},
        {"archive comment length", end + 20, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(TestSupport::GetLe16(archive, f.at), f.expected) << f.name;
    EXPECT_EQ(archive.substr(30, 11), "Project.xml");
    EXPECT_EQ(archive.substr(central + TestSupport::ZipLayout::kCentralName, 11), "Project.xml");
    EXPECT_EQ(end + 22, archive.size()) << "nothing after the end record";
}

// The document of the fixed project, except the 2D footage's own element, which the footage
// writes itself: everything around it byte for byte, and the footage's identity attributes.
TEST_F(ProjectGolden, FixedProjectMatchesTheHandWrittenDocumentAroundTheFootage)
{
    const IntrusivePtr<Project> project = MakeFixedProject(false);
    const std::string path = SaveTwice(*project);
    const std::string document = TestSupport::ReadDocumentEntry(path);
    const std::string end = GoldenEnd(3);
    ASSERT_GE(document.size(), kGoldenStart.size() + end.size());
    EXPECT_EQ(document.substr(0, kGoldenStart.size()), kGoldenStart);
    EXPECT_EQ(document.substr(document.size() - end.size()), end);
    const std::string footage =
        document.substr(kGoldenStart.size(), document.size() - end.size() - kGoldenStart.size());
    EXPECT_EQ(footage.substr(0, kFootageStartTag.size()), kFootageStartTag);

    // Save, load and save again give the same text.
    ASSERT_NO_FATAL_FAILURE(ExpectReloadSavesTheSame(path, document));
    KeepForInspection(path);
}

// The whole document with the footage's own records: "2DFootageProperty", "DrawImage" and an
// empty "Layers".
TEST_F(ProjectGolden, FixedProjectWithALayerlessFootageMatchesTheHandWrittenDocument)
{
    const IntrusivePtr<Project> project = MakeFixedProject(false);
    const std::string path = SaveTwice(*project);
    EXPECT_EQ(TestSupport::ReadDocumentEntry(path), kGoldenStart + kGoldenFootageWithoutLayers + GoldenEnd(3));
}

// The whole fixed project with both depth layers, and the same text again after a load.
TEST_F(ProjectGolden, FixedProjectWithLayersMatchesTheHandWrittenDocument)
{
    const IntrusivePtr<Project> project = MakeFixedProject(true);
    const std::string path = SaveTwice(*project);
    const std::string document = TestSupport::ReadDocumentEntry(path);
    EXPECT_EQ(document, kGoldenStart + kGoldenFootageWithLayers + GoldenEnd(5));

    ASSERT_NO_FATAL_FAILURE(ExpectReloadSavesTheSame(path, document));
    KeepForInspection(path);
}

} // namespace
