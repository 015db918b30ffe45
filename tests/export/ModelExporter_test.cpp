// sanitize: address
// The model export's files from records made by hand: the OBJ and MTL texts byte for byte per
// option family (also under a decimal-comma locale), the names it gives, the model file written
// in pieces, and the inputs it refuses or survives.
#include "export/ModelExporter.h"
#include "platform/FailureCause.h"

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "base/Memory.h"
#include "base/SaveFileSet.h"
#include "base/WorkAbandon.h"
#include "export/ModelFiles.h"
#include "imaging/PixelFormat.h"
#include "imaging/PngEncoder.h"
#include "platform/AtomicFile.h"
#include "platform/FailureCause.h"
#include "projects/model/ProjectExporters.h"
#include "support/ModelExportTesting.h"
#include "support/TempFolder.h"
#include "support/ThreadTesting.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::ModelParam;
using Ostrel::Projects::ModelVertex;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;
using TestSupport::ReadBytes;
using TestSupport::Utf16;
using TestSupport::View;
namespace fs = std::filesystem;

Exporter::MaterialPtr AddPair(Exporter& exporter, const std::u16string& name, const std::u16string& textureFile,
                              uint32_t textureWidth, uint32_t textureHeight, uint32_t kind,
                              std::vector<ModelVertex> vertices, std::vector<uint32_t> indices, double opacity = 1.0)
{
    auto material = Qel::MakeCounted<Exporter::Material>();
    auto group = Qel::MakeCounted<Exporter::MeshGroup>();
    material->name = Qel::String<char16_t>(View(name));
    material->textureFileName = Qel::String<char16_t>(View(textureFile));
    material->opacity = opacity;
    if (textureWidth && textureHeight) {
        material->texture.Create(Qel::Imaging::kFormatA8R8G8B8, {textureWidth, textureHeight});
        material->texture.Clear(material->texture.info);
    }
    group->name = material->name;
    group->kind = kind;
    for (const ModelVertex& v : vertices)
        group->vertices.PushBack(v);
    for (uint32_t i : indices)
        group->indices.PushBack(i);
    group->material = material;
    exporter.AddMaterial(material);
    exporter.AddGroup(group);
    return material;
}

// The model file alone, put in place as an export's set would put it.
bool WriteModelFileAlone(const Exporter& exporter, const ModelParam& settings,
                         const Ostrel::Projects::ModelFiles::OutputNames& names)
{
    Qel::SaveFileSet files;
    return Ostrel::Projects::ModelFiles::WriteModelFile(exporter, settings, names, files) && files.Commit();
}

// A 3 x 2 full grid: vertex (i, j) at texture pixel (i, j) and position (i * 1000, j * 500, -250).
std::vector<ModelVertex> GridVertices()
{
    std::vector<ModelVertex> v;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            v.push_back({double(i), double(j), i * 1000.0, j * 500.0, -250.0});
    return v;
}

class ModelExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = Qel::MakeCounted<Project>();
        ASSERT_TRUE(m_project);
        m_out = m_folder.Path() + "/out";
        fs::create_directories(m_out);
        SetSettings([](ModelParam& p) { p.isEnableAbsolutePath = false; });
    }
    void TearDown() override
    {
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        Platform::AtomicFileWriter::FailCommitForTesting(false);
        Ostrel::Projects::ModelFiles::SetModelPieceBytesForTesting(0);
        Platform::AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
        Ostrel::Projects::ModelFiles::WatchModelPiecesForTesting(nullptr);
        Qel::Imaging::Png::WatchBlocksForTesting(nullptr);
        Qel::ResumeWork();
    }

    template <typename F>
    void SetSettings(F change)
    {
        auto property = m_project->GetProperty();
        change(property.exportParam.modelParam);
        m_project->SetProperty(property, nullptr);
    }

    Exporter& exporter() { return *m_project->GetModelExporter(); }

    // One tree of two quads, named for scene.obj in the output folder: what the writer's own
    // steps need before WriteModelFile.
    bool AddNamedTree(Ostrel::Projects::ModelFiles::OutputNames& names)
    {
        AddPair(exporter(), u"tree", u"tree.png", 3, 2, Exporter::kQuads, GridVertices(), {3, 4, 1, 0, 4, 5, 2, 1});
        return Ostrel::Projects::ModelFiles::DeriveOutputNames(View(Utf16(m_out + "/scene.obj")), names) &&
               Ostrel::Projects::ModelFiles::NameRecords(exporter(), names);
    }

    bool Export(const std::string& path) { return exporter().Export(View(Utf16(path))); }

    std::string Obj() const { return ReadBytes(m_out + "/scene.obj"); }
    std::string Mtl() const { return ReadBytes(m_out + "/scene.mtl"); }

    TestSupport::TempFolder m_folder;
    Ostrel::Projects::ProjectPtr m_project;
    std::string m_out;
};

constexpr char kMaterialHead[] = "Ka 1.000 1.000 1.000\r\nKd 1.000 1.000 1.000\r\nKs 0.000 0.000 0.000\r\nNi 1.000\r\n";

// Every option family of the OBJ text on one full-grid group and one triangle group: all v
// lines, then all vt lines, then the g blocks with one-based k/k corners and a running base.
TEST_F(ModelExporterTest, ObjAndMtlTextsPerOptionFamily)
{
    const std::string vGrid = "v 0.0 0.0 -0.25\r\nv 1.0 0.0 -0.25\r\nv 2.0 0.0 -0.25\r\n"
                              "v 0.0 0.5 -0.25\r\nv 1.0 0.5 -0.25\r\nv 2.0 0.5 -0.25\r\n";
    const std::string vTri = "v 0.001 0.002 0.003\r\nv 1.5 0.0 0.0\r\nv 0.0 0.0 0.0\r\n";
    // Texture 3 x 2: U = u / 3, V = (2 - v) / 2.
    const std::string vtGrid = "vt 0.0 1.0\r\nvt 0.333333 1.0\r\nvt 0.666667 1.0\r\n"
                               "vt 0.0 0.5\r\nvt 0.333333 0.5\r\nvt 0.666667 0.5\r\n";
    // Texture 4 x 4.
    const std::string vtTri = "vt 0.25 0.75\r\nvt 0.5 0.5\r\nvt 1.0 0.0\r\n";
    const std::string head = "mtllib scene.mtl\r\n\r\n";
    const std::string gTree = "g tree\r\nusemtl tree\r\ns off\r\n";
    const std::string gRock = "g rock\r\nusemtl rock\r\ns off\r\n";
    // The triangle group's 7 indices make 2 faces; its base is the grid's 6 vertices.
    const std::string fRock = "f 7/7 8/8 9/9\r\nf 9/9 8/8 7/7\r\n";
    const struct {
        const char* label;
        void (*change)(ModelParam&);
        std::string obj;
    } cases[] = {
        {"defaults", [](ModelParam&) {},
         head + vGrid + vTri + vtGrid + vtTri + gTree + "f 4/4 5/5 2/2 1/1\r\nf 5/5 6/6 3/3 2/2\r\n" + gRock + fRock},
        {"quads split in two", [](ModelParam& p) { p.isTrianglePolygon = true; },
         head + vGrid + vTri + vtGrid + vtTri + gTree +
             "f 4/4 5/5 1/1\r\nf 1/1 5/5 2/2\r\nf 5/5 6/6 2/2\r\nf 2/2 6/6 3/3\r\n" + gRock + fRock},
        {"divide 0", [](ModelParam& p) { p.primitiveDivide = 0.0; },
         head + "v 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\n"
                "v 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\n" +
             vtGrid + vtTri + gTree + "f 4/4 5/5 2/2 1/1\r\nf 5/5 6/6 3/3 2/2\r\n" + gRock + fRock},
        {"scale 2 divided by 1000", [](ModelParam& p) { p.primitiveScale = 2.0; p.primitiveDivide = 1000.0; },
         head + "v 0.0 0.0 -0.5\r\nv 2.0 0.0 -0.5\r\nv 4.0 0.0 -0.5\r\nv 0.0 1.0 -0.5\r\nv 2.0 1.0 -0.5\r\nv 4.0 1.0 -0.5\r\n"
                "v 0.002 0.004 0.006\r\nv 3.0 0.0 0.0\r\nv 0.0 0.0 0.0\r\n" +
             vtGrid + vtTri + gTree + "f 4/4 5/5 2/2 1/1\r\nf 5/5 6/6 3/3 2/2\r\n" + gRock + fRock},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, locale)) {
            ADD_FAILURE() << locale << " is not installed (scripts/setup.sh generates it)";
            continue;
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.label);
            SetSettings([&](ModelParam& p) {
                p = ModelParam();
                p.isEnableAbsolutePath = false;
                c.change(p);
            });
            exporter().ResetMaterials();
            exporter().ResetGroups();
            AddPair(exporter(), u"tree", u"tree.png", 3, 2, Exporter::kQuads, GridVertices(), {3, 4, 1, 0, 4, 5, 2, 1});
            AddPair(exporter(), u"rock", u"rock.png", 4, 4, Exporter::kTriangles,
                    {{1, 1, 1, 2, 3}, {2, 2, 1500, 0, 0}, {4, 4, 0, 0, 0}}, {0, 1, 2, 2, 1, 0, 1}, 0.3);
            ASSERT_TRUE(Export(m_out + "/scene.obj"));
            EXPECT_EQ(Obj(), c.obj);
            EXPECT_EQ(Mtl(), std::string("newmtl tree\r\n") + kMaterialHead + "d 1.0\r\nillum 0\r\nmap_Kd scene/tree.png\r\n" +
                                 "\r\nnewmtl rock\r\n" + kMaterialHead + "d 0.3\r\nillum 0\r\nmap_Kd scene/rock.png\r\n");
        }
        std::setlocale(LC_ALL, saved.c_str());
    }
}

// map_d only with both flags; the double-slash option leaves a reference without backslashes
// as it is.
TEST_F(ModelExporterTest, AlphaMapLineNeedsBothFlags)
{
    const struct {
        bool alpha, mapD, doubleSlash;
        bool written;
    } cases[] = {
        {true, true, false, true}, {true, false, false, false}, {false, true, false, false},
        {false, false, true, false}, {true, true, true, true},
    };
    for (const auto& c : cases) {
        SetSettings([&](ModelParam& p) {
            p.isEnableAlphaChannel = c.alpha;
            p.isEnableOutputMapD = c.mapD;
            p.isEnableDoubleSlash = c.doubleSlash;
        });
        exporter().ResetMaterials();
        exporter().ResetGroups();
        AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
        ASSERT_TRUE(Export(m_out + "/scene.obj"));
        const std::string expected = std::string("newmtl tree\r\n") + kMaterialHead +
            "d 1.0\r\nillum 0\r\nmap_Kd scene/tree.png\r\n" + (c.written ? "map_d scene/tree.png\r\n" : "");
        EXPECT_EQ(Mtl(), expected) << c.alpha << c.mapD << c.doubleSlash;
    }
}

// Without a texture height V is -v (H is 0, H' is 1); a material without a texture file has no
// map line, and the group without faces still gets its block.
TEST_F(ModelExporterTest, EmptyTextureAndNoFaces)
{
    AddPair(exporter(), u"flat", u"", 0, 0, Exporter::kNoFaces, {{2, 3, 0, 0, 0}}, {0, 1, 2, 3});
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    EXPECT_EQ(Obj(), "mtllib scene.mtl\r\n\r\nv 0.0 0.0 0.0\r\nvt 2.0 -3.0\r\ng flat\r\nusemtl flat\r\ns off\r\n");
    EXPECT_EQ(Mtl(), std::string("newmtl flat\r\n") + kMaterialHead + "d 1.0\r\nillum 0\r\n");
}

// Nothing collected: the model holds its mtllib line, the material file is empty, and that is
// a success.
TEST_F(ModelExporterTest, NothingToExportWritesTheMtllibOnlyModel)
{
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    EXPECT_EQ(Obj(), "mtllib scene.mtl\r\n\r\n");
    EXPECT_EQ(Mtl(), "");
    EXPECT_FALSE(fs::exists(m_out + "/scene"));
}

TEST(ModelExporter, ChooseTextureFormatTable)
{
    using namespace Qel::Imaging;
    const uint32_t sources[] = {kFormatR8G8B8, kFormatA8R8G8B8, kFormatL8, kFormatA16B16G16R16, kFormatR16G16B16};
    for (uint32_t source : sources) {
        const bool deep = source == kFormatA16B16G16R16 || source == kFormatR16G16B16;
        EXPECT_EQ(Exporter::ChooseTextureFormat(source, 0, true), deep ? kFormatA16B16G16R16 : kFormatA8R8G8B8);
        EXPECT_EQ(Exporter::ChooseTextureFormat(source, 0, false), deep ? kFormatR16G16B16 : kFormatR8G8B8);
        EXPECT_EQ(Exporter::ChooseTextureFormat(source, 1, true), kFormatA8R8G8B8);
        EXPECT_EQ(Exporter::ChooseTextureFormat(source, 1, false), kFormatR8G8B8);
        EXPECT_EQ(Exporter::ChooseTextureFormat(source, 2, true), 0u);
        EXPECT_EQ(Exporter::ChooseTextureFormat(source, 7, false), 0u);
    }
}

TEST(ModelExporter, SetTextureFileName)
{
    const struct {
        std::u16string source;
        uint32_t format;
        std::u16string expected;
    } cases[] = {
        {u"/p/tree.tga", 0, u"tree.png"},
        {u"/p/tree.tga", 1, u"tree.tga"},
        {u"photo", 0, u"photo.png"},
        {u"/my.dir/photo", 0, u"photo.png"},
        {u"C:\\pics\\a.b.jpg", 0, u"a.b.png"},
        {u"/p/li\nne.png", 0, u"li_ne.png"},
    };
    for (const auto& c : cases) {
        Exporter::Material material;
        material.AddRef();
        Exporter::SetTextureFileName(material, View(c.source), c.format);
        EXPECT_EQ(TestSupport::Utf8(material.textureFileName.View()), TestSupport::Utf8(c.expected))
            << TestSupport::Utf8(c.source);
    }
}

// Equal names count on: "tree", "tree(2)"; texture names count on until free; an empty name is
// "(Null)".
TEST_F(ModelExporterTest, NamesAreMadeUnique)
{
    AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
    AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
    AddPair(exporter(), u"", u"rock(2).png", 2, 2, Exporter::kQuads, {}, {});
    AddPair(exporter(), u"", u"rock.png", 2, 2, Exporter::kQuads, {}, {});
    AddPair(exporter(), u"tree(2)", u"rock.png", 2, 2, Exporter::kQuads, {}, {});
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    const char* unique[] = {"tree", "tree(2)", "(Null)", "(Null)(2)", "tree(2)(2)"};
    const char* textures[] = {"scene/tree.png", "scene/tree(2).png", "scene/rock(2).png", "scene/rock.png",
                              "scene/rock(3).png"};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(TestSupport::Utf8(exporter().materials[i]->uniqueName.View()), unique[i]);
        EXPECT_EQ(TestSupport::Utf8(exporter().materials[i]->textureRelativePath.View()), textures[i]);
        EXPECT_TRUE(fs::is_regular_file(m_out + "/" + textures[i])) << textures[i];
    }
    EXPECT_EQ(TestSupport::Utf8(exporter().groups[1]->uniqueName.View()), "tree(2)");
    EXPECT_EQ(TestSupport::Utf8(exporter().groups[2]->uniqueName.View()), "") << "an empty group name stays empty";
}

// The extension is looked for in the file name only: a dotted folder keeps the files in it.
// A model named like its texture folder cannot be written beside it: the export says the name
// is taken and leaves nothing new behind, not even the folder it made for the textures.
TEST_F(ModelExporterTest, OutputWithoutExtensionInADottedFolder)
{
    const std::string folder = m_folder.Path() + "/a.b/out";
    fs::create_directories(folder);
    ASSERT_TRUE(Export(folder + "/scene"));
    EXPECT_EQ(ReadBytes(folder + "/scene"), "mtllib scene.mtl\r\n\r\n");
    fs::remove(folder + "/scene");
    const std::string previousMtl = ReadBytes(folder + "/scene.mtl");
    AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
    Platform::ClearFailureCause();
    EXPECT_FALSE(Export(folder + "/scene"));
    EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kNameTaken);
    EXPECT_EQ(Platform::GetFailurePath(), folder + "/scene");
    EXPECT_EQ(ReadBytes(folder + "/scene.mtl"), previousMtl) << "the previous export's material file stays";
    EXPECT_EQ(TestSupport::CountEntries(folder), 1u);
    EXPECT_EQ(TestSupport::CountEntries(m_folder.Path() + "/a.b"), 1u);
}

// An output without a stem puts the textures beside the model; a texture named like the model
// gets a name of its own instead of being replaced by it.
TEST_F(ModelExporterTest, ATextureNeverTakesTheModelsName)
{
    AddPair(exporter(), u"tree", u".png", 2, 2, Exporter::kQuads, {}, {});
    ASSERT_TRUE(Export(m_out + "/.png"));
    EXPECT_EQ(ReadBytes(m_out + "/.png").substr(0, 7), "mtllib ");
    EXPECT_NE(ReadBytes(m_out + "/.mtl").find("map_Kd (2).png\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(m_out + "/(2).png").substr(1, 3), "PNG");
}

// A stem of "." or ".." names no folder of its own (it would be the output folder or its
// parent): the textures go beside the model, as without a stem, and never above the chosen
// folder, with absolute references too.
TEST_F(ModelExporterTest, ADotStemKeepsTheTexturesInTheOutputFolder)
{
    for (const char* name : {"...obj", "..obj", "..png"}) {
        SCOPED_TRACE(name);
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        for (bool absolute : {false, true}) {
            SetSettings([&](ModelParam& p) { p.isEnableAbsolutePath = absolute; });
            exporter().ResetMaterials();
            exporter().ResetGroups();
            AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
            AddPair(exporter(), u"rock", u"..png", 2, 2, Exporter::kQuads, {}, {});
            ASSERT_TRUE(Export(m_out + "/" + name));
            EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 1u) << "only out/";
            EXPECT_EQ(ReadBytes(m_out + "/" + name).substr(0, 7), "mtllib ");
            EXPECT_EQ(ReadBytes(m_out + "/tree.png").substr(1, 3), "PNG");
            const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
            const std::string mtl = ReadBytes(m_out + "/" + stem + ".mtl");
            const std::string prefix = absolute ? m_out + "/" : "";
            EXPECT_NE(mtl.find("map_Kd " + prefix + "tree.png\r\n"), std::string::npos) << mtl;
            // A texture named like the model gets a name of its own.
            const std::string rock = std::string(name) == "..png" ? ".(2).png" : "..png";
            EXPECT_NE(mtl.find("map_Kd " + prefix + rock + "\r\n"), std::string::npos) << mtl;
            EXPECT_EQ(ReadBytes(m_out + "/" + rock).substr(1, 3), "PNG");
        }
    }
}

// Names with control characters become '_' in the files; a footage named like a path stays a
// name.
TEST_F(ModelExporterTest, ControlCharactersAndPathLikeNames)
{
    AddPair(exporter(), u"a\nb\tc", u"li\nne.png", 2, 2, Exporter::kQuads, {}, {});
    AddPair(exporter(), u"../../evil", u"evil.png", 2, 2, Exporter::kQuads, {}, {});
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    EXPECT_NE(Obj().find("g a_b_c\r\nusemtl a_b_c\r\n"), std::string::npos);
    EXPECT_NE(Mtl().find("newmtl a_b_c\r\n"), std::string::npos);
    EXPECT_NE(Mtl().find("map_Kd scene/li_ne.png\r\n"), std::string::npos);
    EXPECT_NE(Mtl().find("newmtl ../../evil\r\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(m_out + "/scene/li_ne.png"));
    EXPECT_TRUE(fs::is_regular_file(m_out + "/scene/evil.png"));
    EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 1u) << "nothing beside the output folder";
}

// Absolute references resolve from the output folder, whatever the current directory is.
TEST_F(ModelExporterTest, AbsoluteReferencesFromTheOutputFolder)
{
    SetSettings([](ModelParam& p) { p.isEnableAbsolutePath = true; });
    AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
    AddPair(exporter(), u"rock", u"rock.tga", 2, 2, Exporter::kQuads, {}, {});
    const fs::path previous = fs::current_path();
    const std::string elsewhere = m_folder.Path() + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    const bool ok = Export("../out/scene.obj");
    fs::current_path(previous);
    ASSERT_TRUE(ok);
    const std::string mtl = Mtl();
    size_t at = 0;
    int references = 0;
    while ((at = mtl.find("map_Kd ", at)) != std::string::npos) {
        const size_t end = mtl.find("\r\n", at);
        const std::string path = mtl.substr(at + 7, end - at - 7);
        EXPECT_EQ(path.front(), '/') << path;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(m_out) / "scene");
        ++references;
        at = end;
    }
    EXPECT_EQ(references, 2);
}

// Refused before anything is written: nothing is created anywhere.
TEST_F(ModelExporterTest, RefusedOutputPathsWriteNothing)
{
    AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
    const std::string cases[] = {
        m_folder.Path() + "/missing/scene.obj",
        m_out + "/sc\\ene.obj",
        m_out + "/sc\nene.obj",
        m_out + "/sc\x01ene.obj",
        m_out + "/",
        "",
    };
    for (const std::string& path : cases) {
        EXPECT_FALSE(Export(path)) << path;
        EXPECT_EQ(TestSupport::CountEntries(m_out), 0u) << path;
        EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 1u) << path;
    }
}

// A file where the textures' folder goes: the export fails before it writes a file, the
// failure names that file (not the model), and the folder holds what it held before: that file
// untouched, the previous model and material file byte for byte, nothing new.
TEST_F(ModelExporterTest, AFileInTheTextureFolderPlaceFailsTheExportAndIsNamed)
{
    for (const bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "over a previous export" : "a first export");
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        if (previous) {
            ASSERT_TRUE(TestSupport::WriteBytes(m_out + "/scene.obj", "previous model"));
            ASSERT_TRUE(TestSupport::WriteBytes(m_out + "/scene.mtl", "previous materials"));
        }
        ASSERT_TRUE(TestSupport::WriteBytes(m_out + "/scene", "keep me"));
        exporter().ResetMaterials();
        exporter().ResetGroups();
        AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
        AddPair(exporter(), u"rock", u"rock.png", 2, 2, Exporter::kQuads, {}, {});
        static int s_steps = 0;
        s_steps = 0;
        Platform::AtomicFileWriter::WatchDurableStepsForTesting(
            [](Platform::AtomicFileWriter::DurableStep, const std::string&) { ++s_steps; });
        Platform::ClearFailureCause();
        EXPECT_FALSE(Export(m_out + "/scene.obj"));
        Platform::AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
        EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kNameTaken);
        EXPECT_EQ(Platform::GetFailurePath(), m_out + "/scene");
        EXPECT_EQ(s_steps, 0) << "no file was written before the failure";
        EXPECT_EQ(ReadBytes(m_out + "/scene"), "keep me");
        EXPECT_EQ(TestSupport::CountEntries(m_out), previous ? 3u : 1u) << "nothing new, no temporary";
        if (previous) {
            EXPECT_EQ(Obj(), "previous model");
            EXPECT_EQ(Mtl(), "previous materials");
        }
    }
}

TEST_F(ModelExporterTest, ADirectoryAtTheOutputPath)
{
    fs::create_directories(m_out + "/scene.obj");
    AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, {}, {});
    EXPECT_FALSE(Export(m_out + "/scene.obj"));
    EXPECT_TRUE(fs::is_directory(m_out + "/scene.obj"));
    EXPECT_TRUE(fs::is_empty(m_out + "/scene.obj"));
}

// A re-export that fails after N bytes: the file being written keeps its previous bytes, the
// files finished before it are whole, no temporary file is left.
TEST_F(ModelExporterTest, AReExportFailingPartWayLosesNothing)
{
    SetSettings([](ModelParam& p) { p.isEnableAbsolutePath = false; });
    auto fill = [&](const char16_t* second) {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        AddPair(exporter(), u"tree", u"tree.png", 40, 30, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
        AddPair(exporter(), second, u"rock.png", 30, 20, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
    };
    fill(u"rock");
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    const std::string files[] = {"scene.obj", "scene.mtl", "scene/tree.png", "scene/rock.png"};
    std::map<std::string, std::string> first, second;
    for (const auto& f : files)
        first[f] = ReadBytes(m_out + "/" + f);
    fill(u"stone");
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    for (const auto& f : files)
        second[f] = ReadBytes(m_out + "/" + f);
    fill(u"rock");
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    // The second export differs in the second name, so a whole rewrite is seen.
    int failures = 0;
    for (int n = 1;; ++n) {
        fill(u"stone");
        Platform::AtomicFileWriter::FailWriteForTesting(n);
        const bool ok = Export(m_out + "/scene.obj");
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        if (ok)
            break;
        ++failures;
        for (const auto& f : files) {
            const std::string now = ReadBytes(m_out + "/" + f);
            // Each file is either as before or whole as the new export makes it, never cut short.
            EXPECT_TRUE(now == first[f] || now == second[f]) << n << " " << f;
        }
        EXPECT_EQ(TestSupport::CountEntries(m_out), 3u) << n;
        EXPECT_EQ(TestSupport::CountEntries(m_out + "/scene"), 2u) << n;
        ASSERT_LT(n, 50);
        // Restore the first export for the next round.
        fill(u"rock");
        ASSERT_TRUE(Export(m_out + "/scene.obj"));
    }
    EXPECT_GE(failures, 4) << "every file's writes were hit in turn";
}

// The program's end raised as the nth file of a re-export is made durable (its bytes synced, its
// rename, its folder synced), in turn for every step: the export stops, every file is either as
// before or whole as the new export makes it, the model stays the previous one and no temporary
// is left. Outside an abandonable scope the same raised flag changes nothing.
TEST_F(ModelExporterTest, AnExportAbandonedPartWayLeavesNoTemporaryAndKeepsThePreviousModel)
{
    static int s_step = 0, s_raiseAt = 0;
    Platform::AtomicFileWriter::WatchDurableStepsForTesting([](Platform::AtomicFileWriter::DurableStep, const std::string&) {
        if (++s_step == s_raiseAt)
            Qel::AbandonWork();
    });
    auto fill = [&](const char16_t* second) {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        AddPair(exporter(), u"tree", u"tree.png", 40, 30, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
        AddPair(exporter(), second, u"rock.png", 30, 20, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
    };
    const std::string files[] = {"scene.obj", "scene.mtl", "scene/tree.png", "scene/rock.png"};
    std::map<std::string, std::string> before, after;
    fill(u"stone");
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    for (const auto& f : files)
        after[f] = ReadBytes(m_out + "/" + f);
    int abandoned = 0;
    for (s_raiseAt = 1;; ++s_raiseAt) {
        SCOPED_TRACE(s_raiseAt);
        fill(u"rock");
        ASSERT_TRUE(Export(m_out + "/scene.obj"));
        for (const auto& f : files)
            before[f] = ReadBytes(m_out + "/" + f);
        fill(u"stone");
        s_step = 0;
        bool ok = false;
        {
            const Qel::AbandonableWork exportRun;
            ok = Export(m_out + "/scene.obj");
        }
        const bool raised = Qel::IsWorkAbandoned();
        Qel::ResumeWork();
        for (const auto& f : files) {
            const std::string now = ReadBytes(m_out + "/" + f);
            EXPECT_TRUE(now == before[f] || now == after[f]) << f;
        }
        EXPECT_EQ(TestSupport::CountEntries(m_out), 3u);
        EXPECT_EQ(TestSupport::CountEntries(m_out + "/scene"), 2u);
        if (!raised) {
            EXPECT_TRUE(ok);
            break;
        }
        // The model's own steps come last: raised at them, the model is already on its way.
        if (!ok) {
            ++abandoned;
            EXPECT_EQ(ReadBytes(m_out + "/scene.obj"), before["scene.obj"]);
        }
        ASSERT_LT(s_raiseAt, 50);
    }
    EXPECT_GE(abandoned, 6) << "raised at each step of the textures and the material file";

    // Raised before an export outside any abandonable scope: the export is written whole.
    fill(u"rock");
    Qel::AbandonWork();
    const bool whole = Export(m_out + "/scene.obj");
    Qel::ResumeWork();
    Platform::AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
    EXPECT_TRUE(whole);
    EXPECT_EQ(ReadBytes(m_out + "/scene.obj"), before["scene.obj"]);
}

// A first export that fails or is given up removes the textures' folder it made, with every
// texture it wrote there; a folder that was there before stays, empty as it was.
TEST_F(ModelExporterTest, AFirstExportThatEndsEarlyLeavesNoEmptyFolderOfItsOwn)
{
    static int s_step = 0, s_raiseAt = 0;
    static std::string s_firstStepPath;
    Platform::AtomicFileWriter::WatchDurableStepsForTesting([](Platform::AtomicFileWriter::DurableStep,
                                                               const std::string& path) {
        if (++s_step == 1)
            s_firstStepPath = path;
        if (s_step == s_raiseAt)
            Qel::AbandonWork();
    });
    // The durable steps begin with each file's sync, textures first: raised at step 1 the end
    // comes as the first texture is finished, at step 2 once it is finished and waits for the
    // rest of the export.
    const struct Case {
        const char* name;
        bool commitsFail;
        int raiseAt; // the durable step the end comes at; 0: never
        bool folderBefore;
        std::vector<std::string> folderAfter; // its entries; empty: no folder
    } cases[] = {
        {"every save fails", true, 0, false, {}},
        {"given up at the first texture", true, 1, false, {}},
        {"every save fails, the folder was there", true, 0, true, {"(empty)"}},
        {"given up, the folder was there", true, 1, true, {"(empty)"}},
        {"given up once the first texture is written", false, 2, false, {}},
        {"given up once the first texture is written, the folder was there", false, 2, true, {"(empty)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        if (c.folderBefore)
            fs::create_directories(m_out + "/scene");
        exporter().ResetMaterials();
        exporter().ResetGroups();
        AddPair(exporter(), u"tree", u"tree.png", 40, 30, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
        AddPair(exporter(), u"rock", u"rock.png", 30, 20, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
        s_step = 0;
        s_raiseAt = c.raiseAt;
        s_firstStepPath.clear();
        Platform::AtomicFileWriter::FailCommitForTesting(c.commitsFail);
        bool ok = true;
        {
            const Qel::AbandonableWork exportRun;
            ok = Export(m_out + "/scene.obj");
        }
        Platform::AtomicFileWriter::FailCommitForTesting(false);
        const bool raised = Qel::IsWorkAbandoned();
        Qel::ResumeWork();
        EXPECT_FALSE(ok);
        EXPECT_EQ(raised, c.raiseAt != 0);
        EXPECT_EQ(s_firstStepPath.rfind(m_out + "/scene/.tree.png.saving-", 0), 0u)
            << s_firstStepPath << ": the first texture was written into the folder";
        std::vector<std::string> entries;
        if (fs::is_directory(m_out + "/scene")) {
            for (const auto& entry : fs::directory_iterator(m_out + "/scene"))
                entries.push_back(entry.path().filename().string());
            if (entries.empty())
                entries.push_back("(empty)");
        }
        EXPECT_EQ(entries, c.folderAfter);
        EXPECT_FALSE(fs::exists(m_out + "/scene.obj"));
        EXPECT_EQ(TestSupport::CountEntries(m_out), c.folderAfter.empty() ? 0u : 1u) << "no temporary is left";
    }
    Platform::AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
}

// The writers under allocation failure: a name or reference that could not be converted or
// appended fails the file instead of leaving its line without it. Whatever allocation fails,
// both files keep the texts of the export before, which had the same records.
TEST_F(ModelExporterTest, AnAllocationFailureInTheWritersKeepsThePreviousFiles)
{
    using namespace Ostrel::Projects::ModelFiles;
    SetSettings([](ModelParam& p) { p.isEnableOutputMapD = true; });
    AddPair(exporter(), u"tree", u"tree.png", 3, 2, Exporter::kQuads, GridVertices(), {3, 4, 1, 0, 4, 5, 2, 1});
    AddPair(exporter(), u"rock", u"rock.png", 2, 2, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
    ASSERT_TRUE(Export(m_out + "/scene.obj"));
    const std::string obj = Obj(), mtl = Mtl();
    OutputNames names;
    ASSERT_TRUE(DeriveOutputNames(View(Utf16(m_out + "/scene.obj")), names));
    const ModelParam settings = exporter().GetSettings();
    int failures = 0;
    for (int64_t n = 0;; ++n) {
        bool ok = false;
        {
            Qel::ScopedAllocationFailure failure(n);
            Qel::SaveFileSet files;
            ok = WriteMaterialFile(exporter(), settings, names, files) &&
                 WriteModelFile(exporter(), settings, names, files) && files.Commit();
        }
        EXPECT_EQ(Mtl(), mtl) << n;
        EXPECT_EQ(Obj(), obj) << n;
        if (ok)
            break;
        ++failures;
        ASSERT_LT(n, 2000);
    }
    EXPECT_GT(failures, 0);
}

// The model file in pieces of every size, down to one line a write: the same bytes as in one
// piece. A write failing at any piece keeps the previous file and leaves no temporary, and the
// count of writes shows the pieces: never fewer bytes than the piece size but in the last.
TEST_F(ModelExporterTest, PiecesOfAnySizeWriteTheSameModelFile)
{
    using namespace Ostrel::Projects::ModelFiles;
    AddPair(exporter(), u"tree", u"tree.png", 3, 2, Exporter::kQuads, GridVertices(), {3, 4, 1, 0, 4, 5, 2, 1});
    AddPair(exporter(), u"rock", u"rock.png", 2, 2, Exporter::kTriangles, GridVertices(), {0, 1, 2, 3, 4, 5, 0});
    OutputNames names;
    ASSERT_TRUE(DeriveOutputNames(View(Utf16(m_out + "/scene.obj")), names));
    ASSERT_TRUE(NameRecords(exporter(), names));
    // The longest text between two ends of a piece: "g", "usemtl" and "s off" go together.
    constexpr size_t kLongestStep = 64;
    for (bool triangles : {false, true}) {
        SetSettings([&](ModelParam& p) { p.isTrianglePolygon = triangles; });
        const ModelParam settings = exporter().GetSettings();
        ASSERT_TRUE(WriteModelFileAlone(exporter(), settings, names));
        const std::string whole = Obj();
        ASSERT_GT(whole.size(), 400u);
        for (size_t piece : {size_t(1), size_t(2), size_t(17), size_t(64), whole.size() - 1, whole.size(), size_t(0)}) {
            SCOPED_TRACE("triangles " + std::to_string(triangles) + ", piece " + std::to_string(piece));
            SetModelPieceBytesForTesting(uint32_t(piece));
            ASSERT_TRUE(TestSupport::WriteBytes(m_out + "/scene.obj", "previous"));
            size_t writes = 0;
            for (int n = 1;; ++n) {
                Platform::AtomicFileWriter::FailWriteForTesting(n);
                const bool ok = WriteModelFileAlone(exporter(), settings, names);
                Platform::AtomicFileWriter::FailWriteForTesting(0);
                if (ok) {
                    writes = size_t(n - 1);
                    break;
                }
                ASSERT_EQ(Obj(), "previous") << n;
                ASSERT_EQ(TestSupport::CountEntries(m_out), 1u) << n;
                ASSERT_LT(n, 1000);
            }
            EXPECT_EQ(Obj(), whole);
            if (piece == 0 || piece >= whole.size()) {
                EXPECT_EQ(writes, 1u);
            } else {
                EXPECT_LE(writes, (whole.size() + piece - 1) / piece);
                EXPECT_GE(writes * (piece + kLongestStep), whole.size());
            }
        }
    }
}

// The sizes of the pieces the model file went out in, in order.
std::vector<uint32_t> g_pieceSizes;

void RecordPieceSize(uint32_t, uint32_t pieceBytes) { g_pieceSizes.push_back(pieceBytes); }

// A model many pieces long, whose vertex lines, texture coordinates and faces each fill many
// pieces: every finished line is handed on, so no piece outgrows the set size by more than the
// longest step of lines, whichever of those parts it comes from. A writer that kept its lines
// (the whole model, or all of one part, in one piece) would hold memory growing with the model
// and see the program's end only after it.
TEST_F(ModelExporterTest, NoPieceOfALargeModelOutgrowsThePieceSize)
{
    using namespace Ostrel::Projects::ModelFiles;
    constexpr uint32_t kSide = 40; // 1600 vertices, 1521 quads: tens of kilobytes in each part
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> quads;
    for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i)
            vertices.push_back({double(i), double(j), i * 1000.0 + 0.125, j * 500.0 + 0.5, -250.0 - i - j});
    for (uint32_t j = 0; j + 1 < kSide; ++j)
        for (uint32_t i = 0; i + 1 < kSide; ++i)
            for (uint32_t corner : {(j + 1) * kSide + i, (j + 1) * kSide + i + 1, j * kSide + i + 1, j * kSide + i})
                quads.push_back(corner);
    AddPair(exporter(), u"grid", u"grid.png", kSide, kSide, Exporter::kQuads, vertices, quads);
    OutputNames names;
    ASSERT_TRUE(DeriveOutputNames(View(Utf16(m_out + "/scene.obj")), names));
    ASSERT_TRUE(NameRecords(exporter(), names));
    constexpr uint32_t kPiece = 512;
    // The longest text between two ends of a piece: "g", "usemtl" and "s off" go together.
    constexpr uint32_t kLongestStep = 64;
    SetModelPieceBytesForTesting(kPiece);
    WatchModelPiecesForTesting(&RecordPieceSize);
    for (bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "triangles" : "quads");
        SetSettings([&](ModelParam& p) { p.isTrianglePolygon = triangles; });
        g_pieceSizes.clear();
        Qel::SaveFileSet files;
        ASSERT_TRUE(WriteModelFile(exporter(), exporter().GetSettings(), names, files) && files.Commit());
        const std::string obj = Obj();
        // Where each part begins in the file, to tell which part a piece that grew came from.
        const size_t texture = obj.find("\r\nvt ");
        const size_t faces = obj.find("\r\nf ");
        ASSERT_NE(texture, std::string::npos);
        ASSERT_NE(faces, std::string::npos);
        for (size_t part : {texture, faces - texture, obj.size() - faces})
            ASSERT_GT(part, size_t(20) * kPiece) << "every part fills many pieces";
        ASSERT_FALSE(g_pieceSizes.empty());
        size_t at = 0, largest = 0, largestAt = 0;
        for (const uint32_t bytes : g_pieceSizes) {
            if (bytes > largest) {
                largest = bytes;
                largestAt = at;
            }
            at += bytes;
        }
        EXPECT_EQ(at, obj.size()) << "every byte of the file went out in the pieces";
        const auto partAt = [&](size_t byte) {
            return byte < texture ? "vertices" : byte < faces ? "texture coordinates" : "faces";
        };
        EXPECT_LE(largest, kPiece + kLongestStep)
            << "the largest of " << g_pieceSizes.size() << " pieces runs from the " << partAt(largestAt) << " to the "
            << partAt(largestAt + largest - 1);
    }
}

// A corner numbered past 32 bits cannot be written; such a model fails the export before any
// of its files is written, so the export before stays whole. The corners that fit are written
// up to the last 32-bit number, and indices of no whole face never count.
TEST_F(ModelExporterTest, CornersPastThirtyTwoBitsAreRefusedBeforeAnyFile)
{
    struct Case {
        const char* what;
        uint32_t firstVertices;
        std::vector<uint32_t> secondIndices;
        const char* face; // the second group's face line, or null when refused
    };
    const Case cases[] = {
        {"the last 32-bit corner", 1, {0, 1, 0xFFFFFFFDu}, "f 2/2 3/3 4294967295/4294967295\r\n"},
        {"one past it", 1, {0, 1, 0xFFFFFFFEu}, nullptr},
        {"the groups before count", 2, {0xFFFFFFFDu, 0, 1}, nullptr},
        {"a first index past it", 0, {0xFFFFFFFFu, 0, 1}, nullptr},
        {"an index of no whole face", 2, {0, 1, 2, 0xFFFFFFFFu}, "f 3/3 4/4 5/5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_out + "/scene");
        exporter().ResetMaterials();
        exporter().ResetGroups();
        AddPair(exporter(), u"before", u"before.png", 2, 2, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
        ASSERT_TRUE(Export(m_out + "/scene.obj"));
        const std::string obj = Obj(), mtl = Mtl();

        exporter().ResetMaterials();
        exporter().ResetGroups();
        std::vector<ModelVertex> first = GridVertices();
        first.resize(c.firstVertices);
        AddPair(exporter(), u"tree", u"tree.png", 2, 2, Exporter::kQuads, first, {});
        AddPair(exporter(), u"rock", u"rock.png", 2, 2, Exporter::kTriangles, GridVertices(), c.secondIndices);
        Platform::ClearFailureCause();
        EXPECT_EQ(Export(m_out + "/scene.obj"), c.face != nullptr);
        if (c.face) {
            EXPECT_NE(Obj().find(std::string("s off\r\n") + c.face), std::string::npos) << Obj();
            continue;
        }
        EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kPastFileLimits)
            << "the user is told the model is too large for one file";
        EXPECT_EQ(Obj(), obj);
        EXPECT_EQ(Mtl(), mtl);
        EXPECT_EQ(TestSupport::CountEntries(m_out), 3u);
        EXPECT_EQ(TestSupport::CountEntries(m_out + "/scene"), 1u) << "no texture of the refused model";

        // Attached into one group the corners are numbered the same way: refused all the same,
        // before the atlas is made.
        SetSettings([](ModelParam& p) { p.isEnablePrimitiveAttach = true; });
        EXPECT_FALSE(Export(m_out + "/scene.obj"));
        EXPECT_EQ(exporter().groups.Count(), 2u) << "not merged";
        EXPECT_EQ(Obj(), obj);
        EXPECT_EQ(TestSupport::CountEntries(m_out + "/scene"), 1u) << "no atlas of the refused model";
        SetSettings([](ModelParam& p) { p.isEnablePrimitiveAttach = false; });
    }
}

// A program that ends while the model file is written in abandonable work gives the file up:
// the previous file stays and no temporary is left. Outside abandonable work, or without the
// end, the file is written whole.
TEST_F(ModelExporterTest, AnEndingProgramAbandonsTheModelFile)
{
    using namespace Ostrel::Projects::ModelFiles;
    OutputNames names;
    ASSERT_TRUE(AddNamedTree(names));
    const ModelParam settings = exporter().GetSettings();
    ASSERT_TRUE(WriteModelFileAlone(exporter(), settings, names));
    const std::string whole = Obj();
    SetModelPieceBytesForTesting(64);
    struct Case {
        bool abandonable;
        bool ending;
        bool written;
    };
    for (const Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(std::to_string(c.abandonable) + " " + std::to_string(c.ending));
        ASSERT_TRUE(TestSupport::WriteBytes(m_out + "/scene.obj", "previous"));
        bool ok;
        {
            Qel::AbandonableWork work(c.abandonable);
            if (c.ending)
                Qel::AbandonWork();
            ok = WriteModelFileAlone(exporter(), settings, names);
            Qel::ResumeWork();
        }
        EXPECT_EQ(ok, c.written);
        EXPECT_EQ(Obj(), c.written ? whole : "previous");
        EXPECT_EQ(TestSupport::CountEntries(m_out), 1u);
    }
}

// Pieces the model file has written, and the piece after which the program starts to end.
std::atomic<uint32_t> g_piecesWritten{0};
std::atomic<uint32_t> g_endAfterPiece{0};

void CountPiece(uint32_t piecesWritten, uint32_t)
{
    g_piecesWritten = piecesWritten;
    if (piecesWritten == g_endAfterPiece)
        Qel::AbandonWork();
}

// A program that starts to end in the middle of the model file stops it at the next piece: no
// piece is written after it, the previous file stays and no temporary is left, whichever piece
// it was (the first, one in the middle, the last).
TEST_F(ModelExporterTest, AProgramEndingDuringTheModelFileStopsItAtThatPiece)
{
    using namespace Ostrel::Projects::ModelFiles;
    OutputNames names;
    ASSERT_TRUE(AddNamedTree(names));
    const ModelParam settings = exporter().GetSettings();
    SetModelPieceBytesForTesting(32);
    WatchModelPiecesForTesting(&CountPiece);
    g_endAfterPiece = 0;
    ASSERT_TRUE(WriteModelFileAlone(exporter(), settings, names));
    const uint32_t pieces = g_piecesWritten;
    ASSERT_GE(pieces, 4u) << "the file must come in several pieces";

    for (const uint32_t k : {1u, 2u, pieces - 1, pieces}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(TestSupport::WriteBytes(m_out + "/scene.obj", "previous"));
        g_piecesWritten = 0;
        g_endAfterPiece = k;
        bool ok;
        {
            Qel::AbandonableWork work(true);
            ok = WriteModelFileAlone(exporter(), settings, names);
            Qel::ResumeWork();
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(g_piecesWritten, k) << "the end was seen at that piece, and no piece went out after it";
        EXPECT_EQ(Obj(), "previous");
        EXPECT_EQ(TestSupport::CountEntries(m_out), 1u) << "no temporary is left";
    }
}

// The texture writer's blocks as the encoding thread reports them, and the block at which it
// waits for the test to end the program: the end is asked from another thread while the
// encoder stands at a known block, as the main thread asks it of the export's thread.
struct TextureBlockGate {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t written = 0;
    uint32_t holdAt = 0;
    bool holding = false;
    bool released = false;
};
TextureBlockGate* g_textureGate = nullptr;

void HoldAtTextureBlock(uint32_t blocksWritten)
{
    TextureBlockGate& gate = *g_textureGate;
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.written = blocksWritten;
    if (blocksWritten != gate.holdAt)
        return;
    gate.holding = true;
    gate.changed.notify_all();
    gate.changed.wait_for(lock, TestSupport::kSafetyTimeout, [&] { return gate.released; });
}

// The program's end asked while a photograph's 4000 x 3000 PNG texture is being encoded stops
// the encoder at its next block: at most one block goes out after the end was asked (the count
// comes from the encoder's own block hook, no clock is read), the texture file is dropped and the
// previous one stays, with no temporary beside it.
TEST_F(ModelExporterTest, AProgramEndingDuringALargeTextureStopsItAtTheNextBlock)
{
    using namespace Ostrel::Projects::ModelFiles;
    constexpr uint32_t kWidth = 4000, kHeight = 3000;
    Exporter::MaterialPtr photo =
        AddPair(exporter(), u"photo", u"photo.png", kWidth, kHeight, Exporter::kQuads, GridVertices(), {3, 4, 1, 0});
    ASSERT_TRUE(photo && photo->texture.info.pixels);
    // Smooth ramps with a little grain, so that every block is real work for the match search.
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kHeight; ++y) {
        auto* row = static_cast<uint8_t*>(photo->texture.info.pixels) + size_t(y) * photo->texture.info.pitch;
        for (uint32_t x = 0; x < kWidth * 4; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x] = uint8_t((x >> 4) + (y >> 3) + (noise >> 29));
        }
    }
    OutputNames names;
    ASSERT_TRUE(DeriveOutputNames(View(Utf16(m_out + "/scene.obj")), names));
    ASSERT_TRUE(NameRecords(exporter(), names));
    const ModelParam settings = exporter().GetSettings();
    ASSERT_EQ(settings.modelTextureFileFormat, Ostrel::Projects::kModelTextureFileFormatPng);
    const std::string texture = TestSupport::Utf8(photo->textureAbsolutePath.View());
    const std::string folder = fs::path(texture).parent_path().string();
    fs::create_directories(folder);
    ASSERT_TRUE(TestSupport::WriteBytes(texture, "previous"));

    TextureBlockGate gate;
    gate.holdAt = 3;
    g_textureGate = &gate;
    Qel::Imaging::Png::WatchBlocksForTesting(&HoldAtTextureBlock);
    std::atomic<bool> written{true};
    TestSupport::BoundedThread encoding([&] {
        const Qel::AbandonableWork exportRun;
        Qel::SaveFileSet files;
        written = WriteTextureFile(*photo, settings, files) && files.Commit();
    });
    uint32_t askedAt = 0;
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        const bool held = gate.changed.wait_for(lock, TestSupport::kSafetyTimeout, [&] { return gate.holding; });
        EXPECT_TRUE(held) << "the encoder never reached block " << gate.holdAt;
        Qel::AbandonWork();
        askedAt = gate.written;
        gate.released = true;
        gate.changed.notify_all();
    }
    ASSERT_TRUE(encoding.Join());
    Qel::Imaging::Png::WatchBlocksForTesting(nullptr);
    g_textureGate = nullptr;
    Qel::ResumeWork();

    EXPECT_EQ(askedAt, gate.holdAt);
    EXPECT_FALSE(written);
    EXPECT_LE(gate.written - askedAt, 1u) << "blocks encoded after the end was asked";
    // The whole texture takes some 46 blocks of about a mebibyte.
    EXPECT_LT(gate.written, 40u);
    EXPECT_EQ(ReadBytes(texture), "previous");
    EXPECT_EQ(TestSupport::CountEntries(folder), 1u) << "no temporary is left";
}

} // namespace
