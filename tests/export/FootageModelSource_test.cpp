// sanitize: address
// What one footage adds to the project's exporter: the full grid's vertices and quads, the
// reduced mesh, the texture copy and the names, the cases that add nothing, and a model past
// the block limits refusing the export.
#include "export/FootageModelSource.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Limits.h"
#include "platform/FailureCause.h"
#include "imaging/PixelFormat.h"
#include "projects/model/ProjectExporters.h"
#include "support/LogCapture.h"
#include "support/ModelExportTesting.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::ExportFootageModel;
using Ostrel::Projects::ModelParam;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;
using TestSupport::FakeFootage;

class FootageModelSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = Qel::MakeCounted<Project>();
        footage.project = project;
        footage.MakeImage(8, 6);
    }

    template <typename F>
    void SetSettings(F change)
    {
        auto property = project->GetProperty();
        change(property.exportParam.modelParam);
        project->SetProperty(property, nullptr);
    }

    Exporter& exporter() { return *project->GetModelExporter(); }

    void Run(double distance = 2318.0, double opacity = 1.0) { ExportFootageModel(footage, &distance, &opacity); }

    Ostrel::Projects::ProjectPtr project;
    FakeFootage footage;
};

// Indices of the quads, read back as corner lists.
std::vector<uint32_t> Indices(const Exporter::MeshGroup& group)
{
    return std::vector<uint32_t>(group.indices.begin(), group.indices.end());
}

TEST_F(FootageModelSourceTest, FullGridGivesEveryVertexAndQuad)
{
    footage.MakeGrid(3, 2, 2, 1);
    footage.corner = {1, 0};
    Run(100.0, 0.75);
    ASSERT_EQ(exporter().materials.Count(), 1u);
    ASSERT_EQ(exporter().groups.Count(), 1u);
    const Exporter::MeshGroup& group = *exporter().groups[0];
    const Exporter::Material& material = *exporter().materials[0];
    EXPECT_EQ(group.material.Get(), &material);
    EXPECT_EQ(group.kind, Exporter::kQuads);
    ASSERT_EQ(group.vertices.Count(), 6u);
    // The first quad has the indices w, w + 1, 1, 0.
    EXPECT_EQ(Indices(group), (std::vector<uint32_t>{3, 4, 1, 0, 4, 5, 2, 1}));
    // u, v: the sample's pixel in the draw image (grid origin less the image corner).
    EXPECT_EQ(group.vertices[4].u, 2.0 + 1 - 1);
    EXPECT_EQ(group.vertices[4].v, 1.0 + 1 - 0);
    EXPECT_EQ(group.vertices[4].x, 100.0);
    EXPECT_EQ(group.vertices[4].z, -1001.0) << "Camera origin leaves z as it is";
    EXPECT_EQ(material.opacity, 0.75);
    EXPECT_EQ(TestSupport::Utf8(material.name.View()), "tree");
    EXPECT_EQ(TestSupport::Utf8(group.name.View()), "tree");
    EXPECT_EQ(TestSupport::Utf8(material.textureFileName.View()), "tree.png");
    EXPECT_EQ(material.texture.info.format, Qel::Imaging::kFormatA8R8G8B8);
    EXPECT_EQ(material.texture.info.width, 8u);
    EXPECT_EQ(material.texture.info.height, 6u);
    EXPECT_EQ(group.RefCount(), 1u) << "the list holds the only reference";
}

// A hole removes its vertex and the quads touching it; later indices close the gap.
TEST_F(FootageModelSourceTest, AHoleRemovesItsVertexAndQuads)
{
    footage.MakeGrid(3, 3, 0, 0, {{1, 1}});
    Run();
    const Exporter::MeshGroup& group = *exporter().groups[0];
    EXPECT_EQ(group.vertices.Count(), 8u);
    EXPECT_TRUE(Indices(group).empty()) << "every cell touches the centre";

    exporter().ResetMaterials();
    exporter().ResetGroups();
    footage.MakeGrid(4, 3, 0, 0, {{0, 0}});
    Run();
    const Exporter::MeshGroup& second = *exporter().groups[0];
    EXPECT_EQ(second.vertices.Count(), 11u);
    // Rows: 1 2 3 | 4 5 6 7 | 8 9 10 11 (zero-based after the missing first sample: 0..2, 3..6, 7..10).
    EXPECT_EQ(Indices(second), (std::vector<uint32_t>{4, 5, 1, 0, 5, 6, 2, 1, 7, 8, 4, 3, 8, 9, 5, 4, 9, 10, 6, 5}));
}

// Grids with random holes, against an oracle that knows nothing of the numbering: every set
// sample is one vertex at its own pixel, every cell whose four corners are set is one quad whose
// corners are the vertices at the cell's lower left, lower right, upper right and upper left
// pixels, and nothing else. The model's size, which the block limits are checked against, is the
// size filled: a ceiling of exactly its bytes gathers it, one byte less refuses it.
TEST_F(FootageModelSourceTest, RandomHolesGiveTheSetSamplesAndTheWholeCells)
{
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 40; ++round) {
        const uint32_t w = 1 + next() % 9, h = 1 + next() % 9;
        const uint32_t holeShare = next() % 4; // none, a quarter, a half, three quarters
        std::vector<std::pair<uint32_t, uint32_t>> holes;
        std::vector<bool> set(size_t(w) * h, true);
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i)
                if (next() % 4 < holeShare) {
                    holes.push_back({i, j});
                    set[size_t(j) * w + i] = false;
                }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << w << " x " << h);
        footage.MakeGrid(w, h, 0, 0, holes);
        const auto isSet = [&](uint32_t i, uint32_t j) { return set[size_t(j) * w + i]; };
        std::set<std::pair<int, int>> expectedVertices;
        std::vector<std::array<std::pair<int, int>, 4>> expectedQuads;
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) {
                if (isSet(i, j))
                    expectedVertices.insert({int(i), int(j)});
                if (i + 1 < w && j + 1 < h && isSet(i, j) && isSet(i + 1, j) && isSet(i, j + 1) && isSet(i + 1, j + 1))
                    expectedQuads.push_back({{{int(i), int(j + 1)}, {int(i + 1), int(j + 1)}, {int(i + 1), int(j)},
                                              {int(i), int(j)}}});
            }
        const uint64_t bytes = expectedVertices.size() * sizeof(Ostrel::Projects::ModelVertex) +
                               expectedQuads.size() * 4 * sizeof(uint32_t);

        exporter().ResetMaterials();
        exporter().ResetGroups();
        {
            const Qel::ScopedMachineMemoryCeiling ceiling(bytes - 1);
            Run();
        }
        EXPECT_TRUE(exporter().IsModelRefused()) << "one byte below its size";
        exporter().ResetMaterials();
        exporter().ResetGroups();
        {
            const Qel::ScopedMachineMemoryCeiling ceiling(bytes);
            Run();
        }
        ASSERT_EQ(exporter().groups.Count(), 1u) << "gathered at exactly its size";
        const Exporter::MeshGroup& group = *exporter().groups[0];
        std::set<std::pair<int, int>> vertices;
        for (const Ostrel::Projects::ModelVertex& v : group.vertices)
            vertices.insert({int(v.u), int(v.v)});
        EXPECT_EQ(vertices, expectedVertices);
        EXPECT_EQ(vertices.size(), group.vertices.Count()) << "each sample once";
        ASSERT_EQ(group.indices.Count(), expectedQuads.size() * 4);
        for (size_t q = 0; q < expectedQuads.size(); ++q)
            for (size_t k = 0; k < 4; ++k) {
                const uint32_t index = group.indices[uint32_t(q * 4 + k)];
                ASSERT_LT(index, group.vertices.Count());
                const Ostrel::Projects::ModelVertex& v = group.vertices[index];
                EXPECT_EQ(std::make_pair(int(v.u), int(v.v)), expectedQuads[q][k]) << "quad " << q << " corner " << k;
            }
    }
}

// Also a grid without columns or rows: its group has nothing in it.
TEST_F(FootageModelSourceTest, OneRowOrColumnGivesVerticesButNoFaces)
{
    for (auto [w, h] : {std::pair{5u, 1u}, std::pair{1u, 4u}, std::pair{0u, 3u}, std::pair{4u, 0u}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        exporter().ResetMaterials();
        exporter().ResetGroups();
        footage.MakeGrid(w, h);
        Run();
        ASSERT_EQ(exporter().groups.Count(), 1u);
        EXPECT_EQ(exporter().groups[0]->vertices.Count(), w * h);
        EXPECT_EQ(exporter().groups[0]->indices.Count(), 0u);
    }
}

// BanishingPoint adds the distance, through single precision, to every z.
TEST_F(FootageModelSourceTest, BanishingPointShiftsZBySinglePrecisionDistance)
{
    SetSettings([](ModelParam& p) { p.modelOrigin = Ostrel::Projects::kModelOriginBanishingPoint; });
    footage.MakeGrid(2, 2);
    const double distance = 2318.123456789;
    Run(distance);
    const Exporter::MeshGroup& group = *exporter().groups[0];
    EXPECT_EQ(group.vertices[1].z, -1001.0 + double(float(distance)));
    EXPECT_NE(group.vertices[1].z, -1001.0 + distance);
}

TEST_F(FootageModelSourceTest, TwoLayersOnOneFootageAddTwoPairs)
{
    footage.MakeGrid(2, 2);
    Run();
    Run();
    ASSERT_EQ(exporter().materials.Count(), 2u);
    EXPECT_NE(exporter().materials[0].Get(), exporter().materials[1].Get());
    EXPECT_EQ(exporter().materials[1]->name, exporter().materials[0]->name);
}

TEST_F(FootageModelSourceTest, NothingIsAddedWithoutImageProjectOrExporter)
{
    footage.MakeGrid(2, 2);
    footage.image.Reset();
    Run();
    EXPECT_EQ(exporter().materials.Count(), 0u);
    footage.MakeImage(2, 2);
    footage.project.Reset();
    Run();
    EXPECT_EQ(exporter().materials.Count(), 0u);
    EXPECT_EQ(exporter().groups.Count(), 0u);
}

// Without alpha a 32-bit source becomes a 24-bit texture through the converting blit; Targa
// names the file .tga.
TEST_F(FootageModelSourceTest, TextureFollowsTheFormatSettings)
{
    SetSettings([](ModelParam& p) {
        p.isEnableAlphaChannel = false;
        p.modelTextureFileFormat = Ostrel::Projects::kModelTextureFileFormatTarga;
    });
    footage.MakeGrid(2, 2);
    Run();
    const Exporter::Material& material = *exporter().materials[0];
    ASSERT_EQ(material.texture.info.format, Qel::Imaging::kFormatR8G8B8);
    EXPECT_EQ(TestSupport::Utf8(material.textureFileName.View()), "tree.tga");
    const auto* source = static_cast<const uint8_t*>(footage.image->bitmap.info.pixels);
    const auto* texture = static_cast<const uint8_t*>(material.texture.info.pixels);
    EXPECT_EQ(texture[3 * 5 + 2], source[4 * 5 + 2]) << "red of pixel 5";
}

TEST_F(FootageModelSourceTest, ReducedMeshIsTakenOverAndTheReducerReset)
{
    SetSettings([](ModelParam& p) { p.isEnableReducer = true; });
    footage.reducedKind = Exporter::kTriangles;
    footage.reducedVertices = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    footage.reducedIndices = {0, 1, 2};
    footage.reducedTexture.Create(Qel::Imaging::kFormatA8R8G8B8, {5, 7});
    Run();
    ASSERT_EQ(exporter().groups.Count(), 1u);
    const Exporter::MeshGroup& group = *exporter().groups[0];
    EXPECT_EQ(group.kind, Exporter::kTriangles);
    ASSERT_EQ(group.vertices.Count(), 3u);
    EXPECT_EQ(group.vertices[2].u, 11.0);
    EXPECT_EQ(group.vertices[2].z, 15.0);
    EXPECT_EQ(Indices(group), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(exporter().materials[0]->texture.info.width, 5u) << "the reducer's texture, not the draw image";
    EXPECT_EQ(footage.reduceRuns, 1);
    EXPECT_EQ(footage.resets, 1);
}

// A failed reduction adds nothing and still leaves the reducer reset.
TEST_F(FootageModelSourceTest, AFailedReductionAddsNothing)
{
    SetSettings([](ModelParam& p) { p.isEnableReducer = true; });
    footage.reducedKind = Exporter::kNoFaces;
    Run();
    EXPECT_EQ(exporter().materials.Count(), 0u);
    EXPECT_EQ(exporter().groups.Count(), 0u);
    EXPECT_EQ(footage.reduceRuns, 1);
    EXPECT_EQ(footage.resets, 1);
    EXPECT_FALSE(footage.reduced);
    // Without a loaded image the reducer does not run, and is reset all the same.
    footage.image.Reset();
    Run();
    EXPECT_EQ(footage.reduceRuns, 1);
    EXPECT_EQ(footage.resets, 2);
}

// A model whose vertices and indices together pass the machine's memory (here a lowered
// ceiling) adds nothing and refuses the model: the footages after it are not gathered, and the
// export fails before any file is made, instead of writing a model without that footage. The
// next gathering starts afresh, and a model of exactly the ceiling is gathered.
TEST_F(FootageModelSourceTest, AModelPastTheBlockLimitsRefusesTheExport)
{
    struct Case {
        const char* what;
        bool reducer;
        uint64_t bytes; // the vertices' and indices' size
    };
    // 8 x 6 samples: 48 vertices of 40 bytes, 35 quads of 16; the reduced mesh 3 and 3.
    for (const Case c : {Case{"full grid", false, 48 * 40 + 35 * 16}, Case{"reduced mesh", true, 3 * 40 + 3 * 4}}) {
        SCOPED_TRACE(c.what);
        SetSettings([&](ModelParam& p) { p.isEnableReducer = c.reducer; });
        footage.MakeGrid(8, 6);
        footage.reducedKind = Exporter::kTriangles;
        footage.reducedVertices = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
        footage.reducedIndices = {0, 1, 2};
        footage.reducedTexture.Create(Qel::Imaging::kFormatA8R8G8B8, {5, 7});
        exporter().ResetMaterials();
        exporter().ResetGroups();
        {
            const Qel::ScopedMachineMemoryCeiling ceiling(c.bytes - 1);
            Run();
        }
        EXPECT_TRUE(exporter().IsModelRefused());
        EXPECT_EQ(exporter().materials.Count(), 0u);
        EXPECT_EQ(exporter().groups.Count(), 0u);
        const int reduceRuns = footage.reduceRuns;
        Run();
        EXPECT_EQ(exporter().groups.Count(), 0u) << "a later footage is not gathered";
        EXPECT_EQ(footage.reduceRuns, reduceRuns);
        EXPECT_FALSE(footage.reduced) << "the reducer is left reset all the same";

        TestSupport::TempFolder folder;
        Platform::ClearFailureCause();
        EXPECT_FALSE(exporter().Export(TestSupport::View(TestSupport::Utf16(folder.File("scene.obj")))));
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u);
        EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kPastMachineMemory)
            << "the user is told the model passed the machine's memory";

        exporter().ResetMaterials();
        exporter().ResetGroups();
        EXPECT_FALSE(exporter().IsModelRefused());
        {
            const Qel::ScopedMachineMemoryCeiling ceiling(c.bytes);
            Run();
        }
        ASSERT_EQ(exporter().groups.Count(), 1u);
        EXPECT_EQ(exporter().groups[0]->vertices.Count(), c.reducer ? 3u : 48u);
        EXPECT_TRUE(exporter().Export(TestSupport::View(TestSupport::Utf16(folder.File("scene.obj")))));
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 3u) << "model, materials, textures' folder";
    }
}

// Vertices or indices one past the block cap refuse the model although the machine could hold
// them, and the refusal names the footage, its picture, the blocks and the cap in the log. The
// mesh only claims those counts: the refusal comes before anything reads it.
TEST_F(FootageModelSourceTest, AModelPastTheBlockCapIsRefusedAndLogged)
{
    struct Case {
        const char* what;
        uint32_t vertices, indices;
        const char* logged;
    };
    const uint32_t vertexCap = uint32_t(Qel::kMaxBlockBytes / sizeof(Ostrel::Projects::ModelVertex));
    const uint32_t indexCap = uint32_t(Qel::kMaxBlockBytes / sizeof(uint32_t));
    const Case cases[] = {
        {"vertices", vertexCap + 1, 3,
         "Footage \"tree\" (8 x 6 pixels): its model of 1073741840 bytes of vertices and 12 bytes of indices "
         "passes the block cap of 1073741824 bytes; the model is not exported"},
        {"indices", 3, indexCap + 1,
         "Footage \"tree\" (8 x 6 pixels): its model of 120 bytes of vertices and 1073741828 bytes of indices "
         "passes the block cap of 1073741824 bytes; the model is not exported"},
    };
    SetSettings([](ModelParam& p) { p.isEnableReducer = true; });
    footage.reducedKind = Exporter::kTriangles;
    footage.reducedVertices = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    footage.reducedIndices = {0, 1, 2};
    footage.reducedTexture.Create(Qel::Imaging::kFormatA8R8G8B8, {5, 7});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Qel::FitsMachineMemory(uint64_t(c.vertices) * sizeof(Ostrel::Projects::ModelVertex) +
                                           uint64_t(c.indices) * sizeof(uint32_t)))
            << "the cap, not the machine, must be what refuses";
        exporter().ResetMaterials();
        exporter().ResetGroups();
        footage.claimedVertexCount = c.vertices;
        footage.claimedIndexCount = c.indices;
        TestSupport::LogCapture log;
        Run();
        EXPECT_EQ(footage.reduceRuns, int(&c - cases) + 1) << "the reduced mesh was asked for";
        EXPECT_TRUE(exporter().IsModelRefused());
        EXPECT_EQ(exporter().groups.Count(), 0u);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.logged});
        TestSupport::TempFolder folder;
        Platform::ClearFailureCause();
        EXPECT_FALSE(exporter().Export(TestSupport::View(TestSupport::Utf16(folder.File("scene.obj")))));
        EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kPastFileLimits)
            << "the user is told the model is too large for one file";
    }
    // The same mesh at its own counts is gathered, and nothing is logged.
    exporter().ResetMaterials();
    exporter().ResetGroups();
    footage.claimedVertexCount = footage.claimedIndexCount = 0;
    TestSupport::LogCapture log;
    Run();
    EXPECT_FALSE(exporter().IsModelRefused());
    EXPECT_EQ(exporter().groups.Count(), 1u);
    EXPECT_TRUE(log.Lines().empty());
}

// A reduced texture is taken over, not copied, when it already has the texture file's format, and
// converted into a copy when it has not.
TEST_F(FootageModelSourceTest, TheReducedTextureIsTakenOverOnlyInTheFilesFormat)
{
    using namespace Qel::Imaging;
    struct Case {
        const char* name;
        uint32_t reducedFormat, fileFormat;
        bool alpha;
        uint32_t written;
        bool taken;
    } cases[] = {
        {"32-bit into a PNG with alpha", kFormatA8R8G8B8, Ostrel::Projects::kModelTextureFileFormatPng, true, kFormatA8R8G8B8, true},
        {"64-bit into a PNG with alpha", kFormatA16B16G16R16, Ostrel::Projects::kModelTextureFileFormatPng, true, kFormatA16B16G16R16, true},
        {"32-bit into a PNG without alpha", kFormatA8R8G8B8, Ostrel::Projects::kModelTextureFileFormatPng, false, kFormatR8G8B8, false},
        {"64-bit into a Targa with alpha", kFormatA16B16G16R16, Ostrel::Projects::kModelTextureFileFormatTarga, true, kFormatA8R8G8B8, false},
    };
    for (const Case& c : cases) {
        project = Qel::MakeCounted<Ostrel::Projects::Project>();
        footage.project = project;
        SetSettings([&](ModelParam& p) {
            p.isEnableReducer = true;
            p.modelTextureFileFormat = c.fileFormat;
            p.isEnableAlphaChannel = c.alpha;
        });
        footage.reducedKind = Exporter::kTriangles;
        footage.reducedVertices = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
        footage.reducedIndices = {0, 1, 2};
        footage.reducedTexture.Destroy();
        ASSERT_TRUE(footage.reducedTexture.Create(c.reducedFormat, {5, 7}));
        footage.reducedTexture.Clear();
        const void* pixels = footage.reducedTexture.info.pixels;
        Run();
        ASSERT_EQ(exporter().materials.Count(), 1u) << c.name;
        const auto& texture = exporter().materials[0]->texture.info;
        EXPECT_EQ(texture.format, c.written) << c.name;
        EXPECT_EQ(texture.width, 5u) << c.name;
        EXPECT_EQ(texture.pixels == pixels, c.taken) << c.name;
        EXPECT_EQ(footage.reducedTexture.info.pixels == nullptr, c.taken) << c.name;
    }
}

} // namespace
