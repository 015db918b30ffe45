// The attach modes and the texture alignment through the whole export, read by independent
// tools: assimp counts faces and materials, pngcheck and ImageMagick check the atlas (its depth,
// its size, every cell against its source). With OSTREL_TEST_OUTPUT naming a folder, the atlas
// model is also left there as atlas.obj.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

#include "base/Memory.h"
#include "base/SaveFileSet.h"
#include "export/FootageModelSource.h"
#include "export/TextureAtlas.h"
#include "imaging/PixelFormat.h"
#include "platform/Subprocess.h"
#include "projects/model/ProjectExporters.h"
#include "support/ModelExportTesting.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::ModelParam;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;
using TestSupport::FakeFootage;
namespace Files = Ostrel::Projects::ModelFiles;
namespace fs = std::filesystem;
using TestSupport::AssimpCount;
using TestSupport::RunTool;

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

class AtlasExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = Qel::MakeCounted<Project>();
        out = folder.Path() + "/out";
        fs::create_directories(out);
        const char16_t* names[] = {u"full", u"holed", u"mesh"};
        for (int i = 0; i < 3; ++i) {
            footages[i].project = project;
            footages[i].name = names[i];
            footages[i].fileName = std::u16string(u"/pictures/") + names[i] + u".png";
            footages[i].MakeImage(24 + 7 * i, 16 + 5 * i, Qel::Imaging::kFormatA8R8G8B8, i + 1);
        }
        footages[0].MakeGrid(5, 4);
        footages[1].MakeGrid(4, 4, 0, 0, {{1, 1}});
        footages[2].MakeGrid(3, 3);
        // The third footage gives a reduced mesh of two triangles over its image.
        footages[2].reducedKind = Exporter::kTriangles;
        footages[2].reducedVertices = {{0, 0, 0, 0, -5}, {30, 0, 30, 0, -5}, {30, 25, 30, 25, -5}, {0, 25, 0, 25, -5}};
        footages[2].reducedIndices = {0, 1, 2, 0, 2, 3};
        footages[2].reducedTexture.Create(Qel::Imaging::kFormatA8R8G8B8, {38, 26});
        std::memcpy(footages[2].reducedTexture.info.pixels, footages[2].image->bitmap.info.pixels, 38 * 26 * 4);
    }

    template <typename F>
    void SetSettings(F change)
    {
        auto property = project->GetProperty();
        property.exportParam.modelParam = ModelParam();
        property.exportParam.modelParam.isEnableAbsolutePath = false;
        change(property.exportParam.modelParam);
        project->SetProperty(property, nullptr);
    }

    Exporter& exporter() { return *project->GetModelExporter(); }

    // The worker's part: reset, let every layer's footage add its pair.
    void Collect(bool withMesh)
    {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        const double distance = 100.0, opacity = 1.0;
        for (int i = 0; i < 2; ++i)
            Ostrel::Projects::ExportFootageModel(footages[i], &distance, &opacity);
        if (withMesh) {
            auto property = project->GetProperty();
            property.exportParam.modelParam.isEnableReducer = true;
            project->SetProperty(property, nullptr);
            Ostrel::Projects::ExportFootageModel(footages[2], &distance, &opacity);
            property.exportParam.modelParam.isEnableReducer = false;
            project->SetProperty(property, nullptr);
        }
    }
    bool Export(const std::string& path, bool withMesh = false)
    {
        Collect(withMesh);
        return exporter().Export(TestSupport::View(TestSupport::Utf16(path)));
    }

    std::string Info(const std::string& obj) { return RunTool({"assimp", "info", obj, "-r"}).output; }

    // Quads of the two grid layers: 12 + 5.
    static constexpr int kQuads = 17;

    TestSupport::TempFolder folder;
    Ostrel::Projects::ProjectPtr project;
    FakeFootage footages[3];
    std::string out;
};

// The atlas replaces the materials: one material named after the output, scene.png beside
// scene.obj although the current directory is elsewhere, the same faces, every vt in [0, 1],
// and every cell holding exactly its source.
TEST_F(AtlasExportTest, MaterialAttachWritesOneAtlasBesideTheModel)
{
    SetSettings([](ModelParam&) {});
    ASSERT_TRUE(Export(out + "/scene.obj"));
    const int facesWithout = AssimpCount(Info(out + "/scene.obj"), "Faces");
    ASSERT_EQ(facesWithout, kQuads);

    SetSettings([](ModelParam& p) { p.isEnableMaterialAttach = true; });
    const fs::path saved = fs::current_path();
    fs::create_directories(folder.File("elsewhere"));
    fs::current_path(folder.File("elsewhere"));
    Collect(false);
    // Each group's first vertex before the atlas moves it: the moved one tells its cell.
    double u0[2], v0[2];
    for (int g = 0; g < 2; ++g) {
        u0[g] = exporter().groups[g]->vertices[0].u;
        v0[g] = exporter().groups[g]->vertices[0].v;
    }
    const bool exported = exporter().Export(TestSupport::View(TestSupport::Utf16(out + "/scene.obj")));
    fs::current_path(saved);
    ASSERT_TRUE(exported);
    EXPECT_TRUE(fs::is_regular_file(out + "/scene.png"));
    EXPECT_EQ(TestSupport::CountEntries(folder.File("elsewhere")), 0u);
    const std::string mtl = TestSupport::ReadBytes(out + "/scene.mtl");
    EXPECT_NE(mtl.find("newmtl scene\r\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("map_Kd scene.png\r\n"), std::string::npos) << mtl;
    const std::string info = Info(out + "/scene.obj");
    EXPECT_EQ(AssimpCount(info, "Materials"), 2) << info;
    EXPECT_EQ(AssimpCount(info, "Faces"), facesWithout) << info;
    std::istringstream obj(TestSupport::ReadBytes(out + "/scene.obj"));
    int vts = 0;
    for (std::string line; std::getline(obj, line);) {
        double u, v;
        if (std::sscanf(line.c_str(), "vt %lf %lf", &u, &v) == 2) {
            ++vts;
            EXPECT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << line;
        }
    }
    EXPECT_GT(vts, 0);
    EXPECT_EQ(RunTool({"pngcheck", "-q", out + "/scene.png"}).exitStatus, 0);
    for (int g = 0; g < 2; ++g) {
        const auto& source = footages[g].image->bitmap.info;
        const long x = std::lround(exporter().groups[g]->vertices[0].u - u0[g]);
        const long y = std::lround(exporter().groups[g]->vertices[0].v - v0[g]);
        const std::string pam = folder.File("source" + std::to_string(g) + ".pam");
        WritePam(pam, footages[g].image->bitmap);
        const std::string crop = out + "/scene.png[" + std::to_string(source.width) + "x" +
                                 std::to_string(source.height) + "+" + std::to_string(x) + "+" + std::to_string(y) + "]";
        const auto result = RunTool({"compare", "-metric", "AE", pam, crop, "null:"});
        EXPECT_EQ(result.exitStatus, 0) << crop << ": " << result.output;
    }

    if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT"); keep && *keep) {
        fs::create_directories(keep);
        ASSERT_TRUE(Export(std::string(keep) + "/atlas.obj"));
    }
}

// Merged: one group named after the output, triangles only; assimp's faces are the triangles
// plus twice the quads.
TEST_F(AtlasExportTest, PrimitiveAttachMergesIntoOneTriangleGroup)
{
    SetSettings([](ModelParam& p) { p.isEnablePrimitiveAttach = true; });
    ASSERT_TRUE(Export(out + "/scene.obj", true));
    const std::string obj = TestSupport::ReadBytes(out + "/scene.obj");
    std::istringstream lines(obj);
    int groups = 0, faces = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("g ", 0) == 0) {
            ++groups;
            EXPECT_EQ(line, "g scene\r");
        }
        if (line.rfind("f ", 0) == 0) {
            ++faces;
            EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 3) << line;
        }
    }
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(faces, 2 + 2 * kQuads);
    const std::string info = Info(out + "/scene.obj");
    EXPECT_EQ(AssimpCount(info, "Faces"), 2 + 2 * kQuads) << info;
    EXPECT_EQ(AssimpCount(info, "Materials"), 2) << info;
}

// A format-36 texture among 8-bit ones: a 16-bit PNG atlas with alpha.
TEST_F(AtlasExportTest, DeepTextureGivesSixteenBitAtlas)
{
    SetSettings([](ModelParam& p) { p.isEnableMaterialAttach = true; });
    Collect(false);
    auto deep = Qel::MakeCounted<Exporter::Material>();
    auto group = Qel::MakeCounted<Exporter::MeshGroup>();
    deep->name.Assign(TestSupport::View(u"deep"));
    deep->textureFileName.Assign(TestSupport::View(u"deep.png"));
    ASSERT_TRUE(deep->texture.Create(Qel::Imaging::kFormatA16B16G16R16, {9, 7}));
    std::memset(deep->texture.info.pixels, 0xA5, size_t(deep->texture.info.pitch) * 7);
    group->name = deep->name;
    group->material = deep;
    exporter().AddMaterial(deep);
    exporter().AddGroup(group);
    ASSERT_TRUE(exporter().Export(TestSupport::View(TestSupport::Utf16(out + "/scene.obj"))));
    const std::string png = out + "/scene.png";
    EXPECT_EQ(RunTool({"pngcheck", "-q", png}).exitStatus, 0);
    EXPECT_EQ(RunTool({"identify", "-format", "%z %[channels]", png}).output.substr(0, 2), "16");
    EXPECT_NE(RunTool({"identify", "-format", "%A", png}).output.find("True"), std::string::npos);
}

// Pow2 and Square enlarge the textures that are written; the OBJ divides by the new size.
TEST_F(AtlasExportTest, AlignmentEnlargesWrittenTextures)
{
    footages[0].MakeImage(100, 300);
    footages[0].MakeGrid(2, 2, 99, 0);
    const struct {
        uint32_t mode;
        const char* size;
    } cases[] = {{Ostrel::Projects::kModelTextureAlignPow2, "128 x 512"},
                 {Ostrel::Projects::kModelTextureAlignSquare, "512 x 512"}};
    for (const auto& c : cases) {
        SetSettings([&](ModelParam& p) { p.modelTextureAlign = c.mode; });
        ASSERT_TRUE(Export(out + "/scene.obj"));
        EXPECT_EQ(RunTool({"identify", "-format", "%w x %h", out + "/scene/full.png"}).output, c.size);
        if (c.mode == Ostrel::Projects::kModelTextureAlignPow2) {
            // The grid's second column is the image's right edge, u = 100 on 128 pixels.
            EXPECT_NE(TestSupport::ReadBytes(out + "/scene.obj").find("vt 0.78125 "), std::string::npos);
        }
    }
}

// A failed atlas allocation: the lists stay, nothing merges, and the failure is reported; the
// writers still make a whole model of them, the per-footage textures in the texture folder. A
// failed enlargement keeps the original texture. (The export itself stops at the first failed
// step and keeps nothing; these are the steps' own promises.)
TEST_F(AtlasExportTest, FailedAllocationsStillWriteAWholeModel)
{
    SetSettings([](ModelParam& p) { p.isEnablePrimitiveAttach = true; });
    const ModelParam settings = project->GetProperty().exportParam.modelParam;
    Files::OutputNames names;
    ASSERT_TRUE(Files::DeriveOutputNames(TestSupport::View(TestSupport::Utf16(out + "/scene.obj")), names));
    // Count the allocations up to the atlas bitmap, the atlas step's last one.
    int64_t needed = 0;
    for (;; ++needed) {
        ASSERT_LT(needed, 100);
        Collect(false);
        Qel::ScopedAllocationFailure failure(needed);
        if (Files::BuildAtlas(exporter(), settings, names))
            break;
    }
    Collect(false);
    bool ok = Files::NameRecords(exporter(), names);
    {
        Qel::ScopedAllocationFailure failure(needed - 1);
        ok = Files::AttachRecords(exporter(), settings, names) && ok;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(exporter().materials.Count(), 2u);
    EXPECT_EQ(exporter().groups.Count(), 2u);
    ok = Files::AlignTextures(exporter(), settings) && ok;
    EXPECT_FALSE(ok);
    {
        Qel::SaveFileSet files;
        ASSERT_TRUE(Files::WriteMaterialFile(exporter(), settings, names, files) &&
                    Files::WriteModelFile(exporter(), settings, names, files) && files.Commit());
    }
    EXPECT_TRUE(fs::is_regular_file(out + "/scene/full.png"));
    EXPECT_TRUE(fs::is_regular_file(out + "/scene/holed.png"));
    EXPECT_FALSE(fs::exists(out + "/scene.png"));
    const std::string info = Info(out + "/scene.obj");
    EXPECT_EQ(AssimpCount(info, "Faces"), kQuads) << info;
    EXPECT_EQ(AssimpCount(info, "Materials"), 3) << info;

    SetSettings([](ModelParam& p) { p.modelTextureAlign = Ostrel::Projects::kModelTextureAlignPow2; });
    const ModelParam aligned = project->GetProperty().exportParam.modelParam;
    Collect(false);
    ok = Files::NameRecords(exporter(), names);
    {
        Qel::ScopedAllocationFailure failure(0);
        ok = Files::AlignTextures(exporter(), aligned) && ok;
    }
    EXPECT_FALSE(ok);
    {
        Qel::SaveFileSet files;
        ASSERT_TRUE(Files::WriteMaterialFile(exporter(), aligned, names, files) && files.Commit());
    }
    EXPECT_EQ(RunTool({"identify", "-format", "%w x %h", out + "/scene/full.png"}).output, "24 x 16");
    EXPECT_EQ(RunTool({"pngcheck", "-q", out + "/scene/full.png"}).exitStatus, 0);
}

} // namespace
