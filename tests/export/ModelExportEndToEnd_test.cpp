// sanitize: thread
// A project built in code exports its 2D layers through the project's worker to
// <tmp>/out/scene.obj, and independent tools read the result: assimp counts faces, materials and
// texture references; pngcheck checks the PNG textures; ImageMagick compares every texture with
// its source picture and tells Targa's compression. With OSTREL_TEST_OUTPUT naming a folder, the
// model is also left there.
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export/ModelFiles.h"
#include "export/_2DFootageModelSource.h"
#include "base/WorkAbandon.h"
#include "platform/AtomicFile.h"
#include "platform/Subprocess.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/Reducer.h"
#include "projects/model/Composite.h"
#include "projects/model/ProjectExporters.h"
#include "projects/model/Toolbox.h"
#include "projects/model/_2DLayer.h"
#include "support/FootageGridFill.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/OutsideTools.h"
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
using TestSupport::AssimpCount;
using TestSupport::RunTool;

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
        // one shown by two layers. Each has one depth layer, and its grids come from its own full
        // rebuild pass: a picture of W x H pixels gives a grid of (W + 1) x (H + 1) vertices. No
        // picture gives a one-row grid, so that footage's grid is made by hand and its
        // processing stays off (no pass ever overwrites it).
        const char16_t* names[] = {u"full", u"holed", u"row", u"hidden", u"shared"};
        for (int i = 0; i < 5; ++i) {
            footages[i] = Qel::MakeCounted<_2DFootage>(project.Get());
            ASSERT_TRUE(project->GetFootages().Insert(footages[i], kEnd, nullptr));
            footages[i]->SetName(names[i]);
            ASSERT_TRUE(footages[i]->AddLayer());
            ShowPicture(i, TestSupport::Utf8(names[i]) + ".png", kWidth[i], kHeight[i]);
            if (i != kRow)
                footages[i]->EnableProcess();
        }
        ASSERT_TRUE(TestSupport::FillFootageGrids(*footages[kRow], {0, 0, 6, 1}, 800.0));
        ASSERT_TRUE(Settle());
        for (int i = 0; i < 5; ++i) {
            if (i == kRow)
                continue;
            const Ostrel::Projects::Detail::VertexRegion whole{0, 0, int32_t(kWidth[i] + 1), int32_t(kHeight[i] + 1)};
            ASSERT_EQ(footages[i]->mergedGrid.region, whole) << i;
            int unset = 0;
            for (const auto& p : footages[i]->mergedGrid.values)
                unset += !p.IsSet();
            ASSERT_EQ(unset, i == kHoled ? 1 : 0) << i;
        }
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
        Settle();
        for (auto& footage : footages)
            footage.Reset();
        project.Reset();
        Ostrel::Projects::Detail::SetFootageModelExportEntry(previousEntry);
    }

    // A photo-like picture in pictures/ shown by footage i: opaque RGB, except the holed
    // footage's, whose 2 x 2 transparent (and black) pixels leave the vertex between them
    // without a position.
    void ShowPicture(int i, const std::string& name, uint32_t w, uint32_t h)
    {
        const std::string path = folder.File("pictures/" + name);
        const uint32_t channels = i == kHoled ? 4 : 3;
        std::vector<uint8_t> pixels = TestSupport::PhotoLikeImage(w, h, 3, i + 1);
        if (i == kHoled) {
            std::vector<uint8_t> rgba;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const bool hole = (x == kHole.x - 1 || x == kHole.x) && (y == kHole.y - 1 || y == kHole.y);
                    const uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
                    rgba.insert(rgba.end(), {uint8_t(hole ? 0 : p[0]), uint8_t(hole ? 0 : p[1]), uint8_t(hole ? 0 : p[2]),
                                             uint8_t(hole ? 0 : 255)});
                }
            pixels.swap(rgba);
        }
        TestImageFiles::PngLayout layout;
        layout.width = w;
        layout.height = h;
        layout.colorType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        const std::vector<uint8_t> png = TestImageFiles::WritePng(layout, pixels);
        ASSERT_FALSE(png.empty());
        ASSERT_TRUE(TestSupport::WriteBytes(path, std::string(png.begin(), png.end())));
        footages[i]->GetDrawImage()->SetFileName(TestSupport::View(TestSupport::Utf16(path)), nullptr);
        sources[i] = path;
    }

    // Serves the main queue (a pass waits there for the picture's event) until no footage has
    // a pass pending.
    bool Settle()
    {
        return TestSupport::ServeMainQueueUntil([&] {
            for (const auto& footage : footages)
                if (footage && footage->GetPendingProcessCount() != 0)
                    return false;
            return true;
        });
    }

    // The renderer's reducer switch, as the renderer toolbox's page sets it; every footage's
    // reducer then runs in its passes.
    void SwitchRendererReducer(bool on)
    {
        const Qel::IntrusivePtr<Ostrel::Projects::RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
        Ostrel::Projects::RendererToolboxProperty p = renderer->GetProperty();
        p.isEnableReducer = on;
        renderer->SetProperty(p, nullptr, true);
        for (const auto& footage : footages)
            footage->GetReducer()->Invalidate();
    }

    // The path the latest failure names, when it names one besides the operation's own.
    std::string FailurePath() const
    {
        const Qel::String<char16_t> path = project->GetOperationFailurePath();
        return TestSupport::Utf8(std::u16string_view(path.Data(), path.Length()));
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

    // The pictures' sizes, the holed picture's masked vertex, and the quads of the visible
    // layers: W x H each, four fewer around the hole, none for the row, the shared one twice.
    static constexpr uint32_t kWidth[5] = {12, 9, 30, 7, 6};
    static constexpr uint32_t kHeight[5] = {8, 7, 18, 5, 4};
    static constexpr int kHoled = 1;
    static constexpr int kRow = 2;
    static constexpr Qel::Vector2<uint32_t> kHole{4, 3};
    static constexpr int kQuads = 12 * 8 + (9 * 7 - 4) + 0 + 2 * 6 * 4;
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
    EXPECT_EQ(AssimpCount(info, "Materials"), 2) << info;
    EXPECT_EQ(AssimpCount(info, "Faces"), 1) << info;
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
        EXPECT_EQ(AssimpCount(info, "Faces"), triangles ? 2 * kQuads : kQuads) << info;
        EXPECT_EQ(AssimpCount(info, "Materials"), kVisibleLayers + 1) << info;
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
    ShowPicture(0, "line\nfeed.png", kWidth[0], kHeight[0]);
    footages[0]->SetName(u"");
    footages[1]->SetName(u"../../evil");
    footages[4]->SetName(u"sha\red");
    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const std::string info = RunTool({"assimp", "info", out + "/scene.obj", "-r"}).output;
    EXPECT_EQ(AssimpCount(info, "Faces"), kQuads) << info;
    EXPECT_EQ(AssimpCount(info, "Materials"), kVisibleLayers + 1) << info;
    const std::set<std::string> refs = TextureRefs(info);
    EXPECT_EQ(refs.size(), size_t(kVisibleLayers)) << info;
    for (const std::string& ref : refs) {
        EXPECT_EQ(fs::path(ref).parent_path(), fs::path(out) / "scene") << ref;
        EXPECT_TRUE(fs::is_regular_file(ref)) << ref;
    }
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 2u); // pictures/ and out/
    EXPECT_EQ(TestSupport::CountEntries(out), 3u);
}

// With the renderer's reducer switched on, the footages' passes keep reduced meshes on screen;
// the export with its own reducer switch writes each footage's reduced mesh, resets every
// reducer it ran, and the next passes still give the screen its reduced blocks.
TEST_F(ModelExportEndToEndTest, WithTheReducerOnTheReducedMeshesAreExported)
{
    SwitchRendererReducer(true);
    ASSERT_TRUE(Settle());
    SetSettings([](ModelParam& p) {
        p.isEnableReducer = true;
        p.isEnableAbsolutePath = false;
    });
    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const Exporter& exporter = *project->GetModelExporter();
    int faces = 0;
    uint32_t vertices = 0;
    std::set<std::string> refs;
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        ASSERT_TRUE(group && group->material);
        SCOPED_TRACE(TestSupport::Utf8(group->name.View()));
        ASSERT_NE(group->kind, Exporter::kNoFaces);
        faces += int(group->indices.Count() / (group->kind == Exporter::kQuads ? 4 : 3));
        vertices += group->vertices.Count();
        const std::string ref = TestSupport::Utf8(group->material->textureRelativePath.View());
        refs.insert(ref);
        EXPECT_EQ(RunTool({"pngcheck", "-q", out + "/" + ref}).exitStatus, 0);
        // Every corner lies on the reducer's texture.
        const Qel::Imaging::BitmapInfo& texture = group->material->texture.info;
        ASSERT_GT(texture.width * texture.height, 0u);
        for (const Ostrel::Projects::ModelVertex& v : group->vertices) {
            EXPECT_TRUE(v.u >= 0.0 && v.u <= texture.width) << v.u;
            EXPECT_TRUE(v.v >= 0.0 && v.v <= texture.height) << v.v;
        }
    }
    // The reduced meshes are far smaller than the full grids.
    ASSERT_EQ(exporter.groups.Count(), uint32_t(kVisibleLayers));
    ASSERT_GT(faces, 0);
    EXPECT_LT(faces, kQuads / 4);
    EXPECT_LT(vertices, uint32_t(kQuads / 4));
    const std::set<std::string> expected = {"scene/shared.png", "scene/shared(2).png", "scene/row.png",
                                            "scene/holed.png", "scene/full.png"};
    EXPECT_EQ(refs, expected);
    const std::string info = RunTool({"assimp", "info", out + "/scene.obj", "-r"}).output;
    EXPECT_EQ(AssimpCount(info, "Faces"), faces) << info;
    EXPECT_EQ(AssimpCount(info, "Materials"), int(exporter.materials.Count()) + 1) << info;
    EXPECT_EQ(TextureRefs(info), expected) << info;

    // The export ran on the processing thread and no pass ran since: its reset is visible here.
    for (const auto& footage : footages) {
        const Qel::IntrusivePtr<_2DFootage::Reducer> reducer = footage->GetReducer();
        SCOPED_TRACE(TestSupport::Utf8(footage->GetName().View()));
        EXPECT_EQ(reducer->primitiveKind, _2DFootage::Reducer::kNoPrimitives);
        EXPECT_TRUE(reducer->vertices.IsEmpty());
        EXPECT_TRUE(reducer->indices.IsEmpty());
        EXPECT_FALSE(reducer->footage);
        EXPECT_FALSE(reducer->image);
        EXPECT_EQ(reducer->texture.info.width * reducer->texture.info.height, 0u);
    }
    for (int i : {0, 1, 4}) {
        footages[i]->Invalidate();
        ASSERT_TRUE(Settle());
        const auto blocks = footages[i]->GetMesh()->GetBlocks();
        ASSERT_EQ(blocks.Count(), 1u) << i;
        EXPECT_NE(blocks[0]->pendingPrimitiveKind, 0u) << i;
    }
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

// Where the program's end comes during an export: the export's step watch or the model file's
// piece watch, at the nth time it is called (both run on the worker thread).
enum class EndAt { kNever, kAttach, kTexture, kMaterialFile, kModelPiece };
std::atomic<EndAt> g_endAt{EndAt::kNever};
std::atomic<uint32_t> g_endAtTime{0};
std::atomic<uint32_t> g_textures{0}, g_pieces{0};

void EndIf(EndAt at, uint32_t time)
{
    if (g_endAt == at && g_endAtTime == time)
        Qel::AbandonWork();
}

void WatchStep(Ostrel::Projects::ModelFiles::ExportStep step)
{
    using Step = Ostrel::Projects::ModelFiles::ExportStep;
    if (step == Step::kAttach)
        EndIf(EndAt::kAttach, 1);
    else if (step == Step::kTexture)
        EndIf(EndAt::kTexture, ++g_textures);
    else
        EndIf(EndAt::kMaterialFile, 1);
}

void WatchPiece(uint32_t piecesWritten, uint32_t)
{
    g_pieces = piecesWritten;
    EndIf(EndAt::kModelPiece, piecesWritten);
}

// A re-export given up at each of its stages, and a first export given up there: the folder
// holds exactly what it held before (the previous export byte for byte; nothing at all for a
// first export, not even the textures' folder), and the run ends as given up, not failed.
TEST_F(ModelExportEndToEndTest, AnExportGivenUpAtAnyStageLeavesThePreviousExportWhole)
{
    using namespace Ostrel::Projects::ModelFiles;
    SetModelPieceBytesForTesting(4096);
    WatchExportStepsForTesting(&WatchStep);
    WatchModelPiecesForTesting(&WatchPiece);
    // One export of the records a stage is given up in, counted: textures and pieces.
    g_textures = 0;
    g_pieces = 0;
    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const uint32_t textures = g_textures, pieces = g_pieces;
    ASSERT_GE(textures, 3u);
    ASSERT_GE(pieces, 3u);
    // The previous export differs from the one given up in every file: other pictures.
    const std::map<std::string, std::string> previous = TestSupport::ReadTree(out);
    // The export given up shows other pictures: each of its files differs from the previous
    // export's, and its textures have names of their own.
    const char* shownNames[] = {"full", "holed", "row", "hidden", "shared"};
    for (int i : {0, 1, 4})
        ShowPicture(i, std::string(shownNames[i]) + "-2.png", kWidth[i] + 1, kHeight[i]);
    ASSERT_TRUE(Settle());

    const struct Case {
        const char* name;
        EndAt at;
        uint32_t time;      // 0 with kNever: given up as the run begins, in the gathering
        bool atlas = false; // the textures attached into one atlas
    } cases[] = {
        {"gathering", EndAt::kNever, 0},
        {"atlas", EndAt::kAttach, 1, true},
        {"first texture", EndAt::kTexture, 1},
        {"second texture", EndAt::kTexture, 2},
        {"last texture", EndAt::kTexture, textures},
        {"material file", EndAt::kMaterialFile, 1},
        {"first model piece", EndAt::kModelPiece, 1},
        {"a middle model piece", EndAt::kModelPiece, pieces / 2},
        {"last model piece", EndAt::kModelPiece, pieces},
    };
    for (const bool first : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (first ? ", a first export" : ", a re-export"));
            fs::remove_all(out);
            fs::create_directories(out);
            for (const auto& [name, bytes] : first ? std::map<std::string, std::string>() : previous) {
                if (name.back() == '/')
                    fs::create_directories(out + "/" + name);
                else
                    ASSERT_TRUE(TestSupport::WriteBytes(out + "/" + name, bytes));
            }
            const std::map<std::string, std::string> before = TestSupport::ReadTree(out);
            SetSettings([&](ModelParam& p) { p.isEnableMaterialAttach = c.atlas; });
            g_textures = 0;
            g_endAt = c.at;
            g_endAtTime = c.time;
            TestSupport::Listener<Project&, uint32_t> ender([&](Project&, uint32_t) {
                if (c.at == EndAt::kNever)
                    Qel::AbandonWork();
            });
            ender.ListenTo(project->OnExportBegin);
            const Result result = Export(out + "/scene.obj");
            const bool ended = Qel::IsWorkAbandoned();
            Qel::ResumeWork();
            project->OnExportBegin.DisconnectObject(&ender);
            g_endAt = EndAt::kNever;
            EXPECT_TRUE(ended) << "the stage was reached";
            EXPECT_EQ(result, Result::kCancelled);
            EXPECT_EQ(TestSupport::ReadTree(out), before);
        }
    }
    SetSettings([&](ModelParam& p) { p.isEnableMaterialAttach = false; });
    WatchExportStepsForTesting(nullptr);
    WatchModelPiecesForTesting(nullptr);
    SetModelPieceBytesForTesting(0);
}

// A re-export that fails in each of its files in turn (the nth write of the export fails, for
// every n until one succeeds): the previous export stays byte for byte with nothing beside it,
// and the failure names the texture it happened in (the material file's and the model's own
// failures, beside each other in the model's folder, name nothing more than the model).
TEST_F(ModelExportEndToEndTest, AnExportFailingInAnyOfItsFilesLeavesThePreviousExportWhole)
{
    ASSERT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    const std::map<std::string, std::string> previous = TestSupport::ReadTree(out);
    // Other pictures and triangles: every file of the failing export differs from the previous
    // one's, and its textures have names of their own.
    const char* shownNames[] = {"full", "holed", "row", "hidden", "shared"};
    for (int i : {0, 1, 4})
        ShowPicture(i, std::string(shownNames[i]) + "-2.png", kWidth[i] + 1, kHeight[i]);
    ASSERT_TRUE(Settle());
    SetSettings([](ModelParam& p) { p.isTrianglePolygon = true; });
    std::set<std::string> failedFiles;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200);
        Platform::AtomicFileWriter::FailWriteForTesting(n);
        const Result result = Export(out + "/scene.obj");
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        if (result == Result::kSucceeded)
            break;
        EXPECT_EQ(result, Result::kFailed);
        EXPECT_EQ(project->GetOperationFailure(), Platform::FailureCause::kNoSpace);
        failedFiles.insert(FailurePath());
        ASSERT_EQ(TestSupport::ReadTree(out), previous);
    }
    std::set<std::string> expected = {""};
    // The textures the export wrote at last, as its material file names them (by absolute path).
    const std::string materials = TestSupport::ReadBytes(out + "/scene.mtl");
    const std::regex map("map_Kd ([^\r\n]+)");
    for (auto m = std::sregex_iterator(materials.begin(), materials.end(), map); m != std::sregex_iterator(); ++m)
        expected.insert((*m)[1].str());
    EXPECT_GE(expected.size(), 4u);
    EXPECT_EQ(failedFiles, expected) << "every texture failed in turn";
}

// Something in the way of the export's files: a file where the textures' folder goes, a folder
// where the material or the model file goes. The export fails before it puts anything in place,
// the failure names what is in the way, and nothing new is left (no model, no material file, no
// texture, no temporary).
TEST_F(ModelExportEndToEndTest, AFileInTheTexturesFolderPlaceIsNamedAndNothingIsWritten)
{
    for (const char* folderAt : {"scene.mtl", "scene.obj"}) {
        SCOPED_TRACE(folderAt);
        const std::string inTheWay = out + "/" + folderAt;
        ASSERT_TRUE(fs::create_directory(inTheWay));
        ASSERT_TRUE(TestSupport::WriteBytes(inTheWay + "/kept", "kept"));
        EXPECT_EQ(Export(out + "/scene.obj"), Result::kFailed);
        EXPECT_EQ(project->GetOperationFailure(), Platform::FailureCause::kNameTaken);
        EXPECT_EQ(FailurePath(), inTheWay);
        const std::map<std::string, std::string> expected = {{std::string(folderAt) + "/", ""},
                                                             {std::string(folderAt) + "/kept", "kept"}};
        EXPECT_EQ(TestSupport::ReadTree(out), expected);
        fs::remove_all(inTheWay);
    }
    ASSERT_TRUE(TestSupport::WriteBytes(out + "/scene", "in the way"));
    EXPECT_EQ(Export(out + "/scene.obj"), Result::kFailed);
    EXPECT_EQ(project->GetOperationFailure(), Platform::FailureCause::kNameTaken);
    EXPECT_EQ(FailurePath(), out + "/scene");
    const std::map<std::string, std::string> expected = {{"scene", "in the way"}};
    EXPECT_EQ(TestSupport::ReadTree(out), expected);

    // The next request starts without that path: a success names nothing more.
    fs::remove(out + "/scene");
    EXPECT_EQ(Export(out + "/scene.obj"), Result::kSucceeded);
    EXPECT_TRUE(project->GetOperationFailurePath().IsEmpty());
}

} // namespace
