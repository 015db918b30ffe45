// A project built in code exports its 2D layers to <tmp>/out/scene.obj, and independent tools
// read the result: assimp counts faces, materials and texture references; pngcheck checks the
// PNG textures; ImageMagick compares every texture with its source and tells Targa's
// compression. With OSTREL_TEST_OUTPUT naming a folder, the model is also left there.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

#include "export/FootageModelSource.h"
#include "imaging/PixelFormat.h"
#include "platform/Subprocess.h"
#include "projects/model/ProjectExporters.h"
#include "support/ModelExportTesting.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::ModelParam;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;
using TestSupport::FakeFootage;
namespace fs = std::filesystem;

Platform::ProcessResult RunTool(const std::vector<std::string>& argv)
{
    Platform::ProcessResult result = Platform::RunProcess(argv, 1 << 20);
    EXPECT_EQ(result.outcome, Platform::ProcessResult::Outcome::kExited)
        << argv[0] << " is missing (scripts/setup.sh installs it)";
    return result;
}

// The source pixels as a PAM file, which ImageMagick reads without any codec of ours.
void WritePam(const std::string& path, const Qel::Imaging::IBitmap& bitmap)
{
    const Qel::Imaging::BitmapInfo& info = bitmap.info;
    ASSERT_EQ(info.format, Qel::Imaging::kFormatA8R8G8B8);
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << info.width << "\nHEIGHT " << info.height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (uint32_t y = 0; y < info.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch;
        for (uint32_t x = 0; x < info.width; ++x) {
            const uint8_t* p = row + 4 * x;
            const char rgba[4] = {char(p[2]), char(p[1]), char(p[0]), char(p[3])};
            out.write(rgba, 4);
        }
    }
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

class ModelExportEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = Qel::MakeCounted<Project>();
        out = folder.Path() + "/out";
        fs::create_directories(out);
        // The layers: every sample valid; one hole; one row; a hidden one; two on one footage.
        const char16_t* names[] = {u"full", u"holed", u"row", u"hidden", u"shared"};
        for (int i = 0; i < 5; ++i) {
            footages[i].project = project;
            footages[i].name = names[i];
            footages[i].fileName = std::u16string(u"/pictures/") + names[i] + u".png";
            footages[i].MakeImage(24 + 3 * i, 16 + i, Qel::Imaging::kFormatA8R8G8B8, i + 1);
        }
        footages[0].MakeGrid(5, 4);
        footages[1].MakeGrid(4, 4, 0, 0, {{1, 1}});
        footages[2].MakeGrid(6, 1);
        footages[3].MakeGrid(3, 3);
        footages[4].MakeGrid(3, 3, 2, 1);
        footages[4].corner = {1, 1};
    }

    template <typename F>
    void SetSettings(F change)
    {
        auto property = project->GetProperty();
        change(property.exportParam.modelParam);
        project->SetProperty(property, nullptr);
    }

    // What the worker's model export does for the composite: reset both lists, let every visible
    // layer's footage add its pair (the last layer first), then write.
    bool Export(const std::string& path)
    {
        Exporter& exporter = *project->GetModelExporter();
        exporter.ResetMaterials();
        exporter.ResetGroups();
        const double distance = 2318.0;
        const double opacity[] = {1.0, 0.5, 1.0, 1.0, 0.3};
        const int layers[] = {4, 4, 2, 1, 0}; // footage of each visible layer; the hidden one adds nothing
        for (int footage : layers)
            Ostrel::Projects::ExportFootageModel(footages[footage], &distance, &opacity[footage]);
        return exporter.Export(TestSupport::View(TestSupport::Utf16(path)));
    }

    // Quads of the visible layers: 12 + 5 + 0 + 4 + 4.
    static constexpr int kQuads = 25;
    static constexpr int kVisibleLayers = 5;

    TestSupport::TempFolder folder;
    Ostrel::Projects::ProjectPtr project;
    FakeFootage footages[5];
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
        ASSERT_TRUE(Export(out + "/scene.obj"));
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
    for (const auto& material : exporter.materials) {
        const std::string texture = out + "/" + TestSupport::Utf8(material->textureRelativePath.View());
        SCOPED_TRACE(texture);
        ASSERT_TRUE(fs::is_regular_file(texture));
        EXPECT_EQ(RunTool({"pngcheck", "-q", texture}).exitStatus, 0);
        const int index = int(&material - exporter.materials.begin());
        const int source = index < 2 ? 4 : index == 2 ? 2 : index == 3 ? 1 : 0;
        const std::string pam = folder.File("source" + std::to_string(index) + ".pam");
        WritePam(pam, footages[source].image->bitmap);
        const std::string size = RunTool({"identify", "-format", "%w x %h", texture}).output;
        EXPECT_EQ(size, std::to_string(footages[source].image->bitmap.info.width) + " x " +
                            std::to_string(footages[source].image->bitmap.info.height));
        EXPECT_EQ(RunTool({"compare", "-metric", "AE", pam, texture, "null:"}).exitStatus, 0)
            << "compare found differing pixels";
    }

    if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT"); keep && *keep) {
        fs::create_directories(keep);
        SetSettings([](ModelParam& p) { p.isTrianglePolygon = false; });
        ASSERT_TRUE(Export(std::string(keep) + "/scene.obj"));
    }
}

TEST_F(ModelExportEndToEndTest, TargaTexturesAreRunLengthAndExact)
{
    SetSettings([](ModelParam& p) {
        p.modelTextureFileFormat = Ostrel::Projects::kModelTextureFileFormatTarga;
        p.isEnableAbsolutePath = false;
    });
    ASSERT_TRUE(Export(out + "/scene.obj"));
    const Exporter& exporter = *project->GetModelExporter();
    const std::string texture = out + "/" + TestSupport::Utf8(exporter.materials[4]->textureRelativePath.View());
    EXPECT_EQ(texture, out + "/scene/full.tga");
    const std::string verbose = RunTool({"identify", "-verbose", texture}).output;
    EXPECT_NE(verbose.find("Compression: RLE"), std::string::npos) << verbose;
    const std::string pam = folder.File("full.pam");
    WritePam(pam, footages[0].image->bitmap);
    EXPECT_EQ(RunTool({"compare", "-metric", "AE", pam, texture, "null:"}).exitStatus, 0);
}

// Awkward project names still export inside the output folder, with the same counts.
TEST_F(ModelExportEndToEndTest, AwkwardNamesStayInsideTheOutputFolder)
{
    SetSettings([](ModelParam& p) { p.isEnableAbsolutePath = true; });
    footages[0].fileName = u"/pictures/line\nfeed.png";
    footages[1].name = u"../../evil";
    footages[4].name = u"sha\red";
    ASSERT_TRUE(Export(out + "/scene.obj"));
    const std::string info = RunTool({"assimp", "info", out + "/scene.obj", "-r"}).output;
    EXPECT_EQ(Count(info, "Faces"), kQuads) << info;
    EXPECT_EQ(Count(info, "Materials"), kVisibleLayers + 1) << info;
    for (const std::string& ref : TextureRefs(info)) {
        EXPECT_EQ(fs::path(ref).parent_path(), fs::path(out) / "scene") << ref;
        EXPECT_TRUE(fs::is_regular_file(ref)) << ref;
    }
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    EXPECT_EQ(TestSupport::CountEntries(out), 3u);
}

} // namespace
