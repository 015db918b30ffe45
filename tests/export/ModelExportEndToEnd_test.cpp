// sanitize: thread
// A project built in code exports its 2D layers through the project's worker to
// <tmp>/out/scene.obj, and independent tools read the result: assimp counts faces, materials and
// texture references; pngcheck checks the PNG textures; ImageMagick compares every texture with
// its source picture and tells Targa's compression. With OSTREL_TEST_OUTPUT naming a folder, the
// model is also left there.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export/_2DFootageModelSource.h"
#include "platform/Subprocess.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Composite.h"
#include "projects/model/ProjectExporters.h"
#include "projects/model/_2DLayer.h"
#include "support/FootageGridFill.h"
#include "support/ModelTesting.h"
#include "support/PngReference.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::_2DFootage;
using Ostrel::Projects::_2DFrame;
using Ostrel::Projects::_2DLayer;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::ModelParam;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;
using Result = Project::OperationResult;
namespace fs = std::filesystem;

Platform::ProcessResult RunTool(const std::vector<std::string>& argv)
{
    Platform::ProcessResult result = Platform::RunProcess(argv, 1 << 20);
    EXPECT_EQ(result.outcome, Platform::ProcessResult::Outcome::kExited)
        << argv[0] << " is missing (scripts/setup.sh installs it)";
    return result;
}

// One number of assimp's summary ("Faces:    12").
int Count(const std::string& info, const std::string& label)
{
    std::smatch match;
    const std::regex line("\\n" + label + ":\\s+(\\d+)");
    return std::regex_search(info, match, line) ? std::stoi(match[1]) : -1;
}

std::set<std::string> TextureRefs(const std::string& info)
{
    std::set<std::string> refs;
    const size_t at = info.find("Texture Refs:");
    if (at == std::string::npos)
        return refs;
    const std::regex ref("\\n\\s+'([^']*)'");
    std::string rest = info.substr(at);
    rest = rest.substr(0, rest.find("\n\n") == std::string::npos ? rest.size() : rest.find("\n\n"));
    for (std::sregex_iterator it(rest.begin(), rest.end(), ref), end; it != end; ++it)
        refs.insert((*it)[1]);
    return refs;
}

// A project built in code: one composite whose 2D layers show footages with real pictures and
// grids, exported by the project's worker (operation 4) as the program does.
class ModelExportEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        previousEntry = Ostrel::Projects::Detail::SetFootageModelExportEntry(nullptr);
        Ostrel::Projects::InstallFootageModelExport();
        project = Qel::MakeCounted<Project>();
        ASSERT_TRUE(endListener.ListenTo(project->OnExportEnd));
        out = folder.Path() + "/out";
        fs::create_directories(out);
        fs::create_directories(folder.File("pictures"));
        // The footages: every sample valid; one masked vertex; one row; one on a hidden layer;
        // one shown by two layers. The grids lie inside each picture's vertices.
        const char16_t* names[] = {u"full", u"holed", u"row", u"hidden", u"shared"};
        for (int i = 0; i < 5; ++i) {
            footages[i] = Qel::MakeCounted<_2DFootage>(project.Get());
            ASSERT_TRUE(project->GetFootages().Insert(footages[i], kEnd, nullptr));
            footages[i]->SetName(names[i]);
            ShowPicture(i, TestSupport::Utf8(names[i]) + ".png", 24 + 3 * i, 16 + i);
        }
        ASSERT_TRUE(TestSupport::FillFootageGrids(*footages[0], {0, 0, 5, 4}, 1000.0));
        ASSERT_TRUE(TestSupport::FillFootageGrids(*footages[1], {0, 0, 4, 4}, 900.0, {{1, 1}}));
        ASSERT_TRUE(TestSupport::FillFootageGrids(*footages[2], {0, 0, 6, 1}, 800.0));
        ASSERT_TRUE(TestSupport::FillFootageGrids(*footages[3], {0, 0, 3, 3}, 700.0));
        ASSERT_TRUE(TestSupport::FillFootageGrids(*footages[4], {2, 1, 3, 3}, 600.0));
        // The layers, first to last; the export walks them from the last.
        const CompositePtr composite = project->GetCurrentComposite();
        ASSERT_TRUE(composite);
        const int shown[] = {4, 4, 3, 2, 1, 0};
        const double opacity[] = {0.3, 0.3, 1.0, 1.0, 0.5, 1.0};
        for (int k = 0; k < 6; ++k) {
            const auto layer = Qel::MakeCounted<_2DLayer>(composite.Get());
            ASSERT_TRUE(composite->GetLayers().Insert(layer, kEnd, nullptr));
            layer->SetBindFootage(footages[shown[k]], nullptr);
            const auto key = Qel::MakeCounted<_2DFrame>(Ostrel::Projects::FramePositionOf(0));
            Ostrel::Projects::_2DFrameProperty record;
            record.transformParam.isEnable[Ostrel::Projects::kChannelOpacity] = true;
            record.transformParam.opacity = opacity[k];
            key->SetRecord(record);
            layer->PutFrame(key, nullptr);
            if (shown[k] == 3)
                layer->SetVisible(false, nullptr);
        }
    }
    void TearDown() override
    {
        for (auto& footage : footages)
            footage.Reset();
        project.Reset();
        Ostrel::Projects::Detail::SetFootageModelExportEntry(previousEntry);
    }

    // An opaque photo-like RGB picture in pictures/ shown by footage i.
    void ShowPicture(int i, const std::string& name, uint32_t w, uint32_t h)
    {
        const std::string path = folder.File("pictures/" + name);
        const std::vector<uint8_t> png = TestSupport::WriteWithLibpng(TestSupport::PhotoLikeImage(w, h, 3, i + 1), w, h);
        ASSERT_TRUE(TestSupport::WriteBytes(path, std::string(png.begin(), png.end())));
        footages[i]->GetDrawImage()->SetFileName(TestSupport::View(TestSupport::Utf16(path)), nullptr);
        sources[i] = path;
    }

    template <typename F>
    void SetSettings(F change)
    {
        auto property = project->GetProperty();
        change(property.exportParam.modelParam);
        project->SetProperty(property, nullptr);
    }

    // The worker's model export of the current composite to path; the end notice's result.
    Result Export(const std::string& path)
    {
        ends = 0;
        project->ExportModel(TestSupport::View(TestSupport::Utf16(path)));
        EXPECT_TRUE(TestSupport::ServeMainQueueUntil([&] { return ends > 0 && !project->IsBusy(); }));
        return lastResult;
    }

    // Quads of the visible layers: 12 + 5 + 0 + 4 + 4.
    static constexpr int kQuads = 25;
    static constexpr int kVisibleLayers = 5;
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;

    TestSupport::MainThreadServices services;
    Ostrel::Projects::Detail::FootageModelExportEntry previousEntry = nullptr;
    int ends = 0;
    Result lastResult = Result::kCancelled;
    TestSupport::Listener<Project&, Result> endListener{[this](Project&, Result result) {
        lastResult = result;
        ++ends;
    }};
    TestSupport::TempFolder folder;
    Ostrel::Projects::ProjectPtr project;
    Qel::IntrusivePtr<_2DFootage> footages[5];
    std::string sources[5];
    std::string out;
};

// assimp reports one material more than the file names: its default material.
TEST(ModelExportTools, AssimpAddsOneDefaultMaterial)
{
    TestSupport::TempFolder folder;
    TestSupport::WriteBytes(folder.File("a.obj"), "mtllib a.mtl\r\n\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\n"
                                                  "vt 0 0\r\nvt 1 0\r\nvt 1 1\r\nvt 0 1\r\ng q\r\nusemtl m\r\ns off\r\n"
                                                  "f 1/1 2/2 3/3 4/4\r\n");
    TestSupport::WriteBytes(folder.File("a.mtl"), "newmtl m\r\nd 1.0\r\nillum 0\r\nmap_Kd a/t.png\r\n");
    const std::string info = RunTool({"assimp", "info", folder.File("a.obj"), "-r"}).output;
    EXPECT_EQ(Count(info, "Materials"), 2) << info;
    EXPECT_EQ(Count(info, "Faces"), 1) << info;
}

TEST_F(ModelExportEndToEndTest, ToolsReadTheModelAndItsPngTextures)
{
    for (bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "triangles" : "quads");
        SetSettings([&](ModelParam& p) {
            p.isTrianglePolygon = triangles;
            p.isEnableAbsolutePath = false;
        });
        ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
        const std::string info = RunTool({"assimp", "info", out + "/scene.obj", "-r"}).output;
        EXPECT_EQ(Count(info, "Faces"), triangles ? 2 * kQuads : kQuads) << info;
        EXPECT_EQ(Count(info, "Materials"), kVisibleLayers + 1) << info;
        const std::set<std::string> expected = {"scene/shared.png", "scene/shared(2).png", "scene/row.png",
                                                "scene/holed.png", "scene/full.png"};
        EXPECT_EQ(TextureRefs(info), expected) << info;
    }
    // Each texture, found from the material file's folder, is a valid PNG of its source's size
    // with not one pixel different.
    const Exporter& exporter = *project->GetModelExporter();
    ASSERT_EQ(exporter.materials.Count(), uint32_t(kVisibleLayers));
    const int source[] = {0, 1, 2, 4, 4}; // the last layer first
    for (uint32_t k = 0; k < exporter.materials.Count(); ++k) {
        const Exporter::Material& material = *exporter.materials[k];
        const std::string texture = out + "/" + TestSupport::Utf8(material.textureRelativePath.View());
        SCOPED_TRACE(texture);
        EXPECT_EQ(TestSupport::Utf8(material.name.View()), TestSupport::Utf8(footages[source[k]]->GetName().View()));
        ASSERT_TRUE(fs::is_regular_file(texture));
        EXPECT_EQ(RunTool({"pngcheck", "-q", texture}).exitStatus, 0);
        EXPECT_EQ(RunTool({"identify", "-format", "%w x %h", texture}).output,
                  RunTool({"identify", "-format", "%w x %h", sources[source[k]]}).output);
        EXPECT_EQ(RunTool({"compare", "-metric", "AE", sources[source[k]], texture, "null:"}).exitStatus, 0)
            << "compare found differing pixels";
    }
    EXPECT_EQ(exporter.materials[1]->opacity, 0.5);
    EXPECT_EQ(exporter.materials[4]->opacity, 0.3);

    if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT"); keep && *keep) {
        fs::create_directories(keep);
        SetSettings([](ModelParam& p) { p.isTrianglePolygon = false; });
        ASSERT_EQ(Export(std::string(keep) + "/scene.obj"), Result::kSucceeded);
    }
}

TEST_F(ModelExportEndToEndTest, TargaTexturesAreRunLengthAndExact)
{
    SetSettings([](ModelParam& p) {
        p.modelTextureFileFormat = Ostrel::Projects::kModelTextureFileFormatTarga;
        p.isEnableAbsolutePath = false;
    });
    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const Exporter& exporter = *project->GetModelExporter();
    const std::string texture = out + "/" + TestSupport::Utf8(exporter.materials[0]->textureRelativePath.View());
    EXPECT_EQ(texture, out + "/scene/full.tga");
    const std::string verbose = RunTool({"identify", "-verbose", texture}).output;
    EXPECT_NE(verbose.find("Compression: RLE"), std::string::npos) << verbose;
    EXPECT_EQ(RunTool({"compare", "-metric", "AE", sources[0], texture, "null:"}).exitStatus, 0);
}

// Awkward project names still export inside the output folder, with the same counts.
TEST_F(ModelExportEndToEndTest, AwkwardNamesStayInsideTheOutputFolder)
{
    SetSettings([](ModelParam& p) { p.isEnableAbsolutePath = true; });
    ShowPicture(0, "line\nfeed.png", 24, 16);
    footages[0]->SetName(u"");
    footages[1]->SetName(u"../../evil");
    footages[4]->SetName(u"sha\red");
    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const std::string info = RunTool({"assimp", "info", out + "/scene.obj", "-r"}).output;
    EXPECT_EQ(Count(info, "Faces"), kQuads) << info;
    EXPECT_EQ(Count(info, "Materials"), kVisibleLayers + 1) << info;
    const std::set<std::string> refs = TextureRefs(info);
    EXPECT_EQ(refs.size(), size_t(kVisibleLayers)) << info;
    for (const std::string& ref : refs) {
        EXPECT_EQ(fs::path(ref).parent_path(), fs::path(out) / "scene") << ref;
        EXPECT_TRUE(fs::is_regular_file(ref)) << ref;
    }
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 2u); // pictures/ and out/
    EXPECT_EQ(TestSupport::CountEntries(out), 3u);
}

// A missing output folder and a missing export composite end the run with a failure and leave
// every file as it was.
TEST_F(ModelExportEndToEndTest, BadRequestsFailAndLoseNothing)
{
    EXPECT_EQ(Export(folder.File("missing/scene.obj")), Result::kFailed);
    EXPECT_FALSE(fs::exists(folder.File("missing")));

    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const std::string model = TestSupport::ReadBytes(out + "/scene.obj");
    const std::string materials = TestSupport::ReadBytes(out + "/scene.mtl");
    ASSERT_FALSE(model.empty());
    project->SetCurrentComposite({}, nullptr);
    EXPECT_EQ(Export(out + "/scene.obj"), Result::kFailed);
    EXPECT_EQ(TestSupport::ReadBytes(out + "/scene.obj"), model);
    EXPECT_EQ(TestSupport::ReadBytes(out + "/scene.mtl"), materials);
    EXPECT_EQ(TestSupport::CountEntries(out), 3u);
}

} // namespace
