// sanitize: address
// The atlas, the merged group and the texture alignment on records made by hand: cells and
// coordinates, the swap-loop order, the atlas format, the frame and the colour fix, the merge,
// and the failures that must leave the lists as they were.
#include "export/TextureAtlas.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "base/Memory.h"
#include "imaging/PixelFormat.h"
#include "projects/model/ProjectExporters.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::ModelParam;
using Ostrel::Projects::ModelVertex;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;
namespace Files = Ostrel::Projects::ModelFiles;
using Qel::Imaging::BitmapInfo;

struct Fixture : ::testing::Test {
    void SetUp() override
    {
        project = Qel::MakeCounted<Project>();
        ASSERT_TRUE(Files::DeriveOutputNames(TestSupport::View(TestSupport::Utf16(folder.File("scene.obj"))), names));
    }
    Exporter& exporter() { return *project->GetModelExporter(); }

    // A material with a w x h texture whose pixel (x, y) has the colour `fill(x, y)`, and a group
    // of one vertex at texture pixel (1, 2) plus the given faces.
    Exporter::MaterialPtr Add(uint32_t w, uint32_t h, uint32_t format = Qel::Imaging::kFormatA8R8G8B8,
                              uint32_t kind = Exporter::kQuads, std::vector<uint32_t> indices = {})
    {
        auto material = Qel::MakeCounted<Exporter::Material>();
        auto group = Qel::MakeCounted<Exporter::MeshGroup>();
        material->name.Assign(TestSupport::View(u"m"));
        group->name = material->name;
        if (w && h) {
            material->texture.Create(format, {w, h});
            auto* pixels = static_cast<uint8_t*>(material->texture.info.pixels);
            for (size_t i = 0; i < size_t(material->texture.info.pitch) * h; ++i)
                pixels[i] = uint8_t(i * 7 + exporter().materials.Count() * 31 + 1);
        }
        group->kind = kind;
        for (int i = 0; i < 4; ++i)
            group->vertices.PushBack(ModelVertex{1.0 + i, 2.0, double(i), 0.0, 0.0});
        for (uint32_t i : indices)
            group->indices.PushBack(i);
        group->material = material;
        exporter().AddMaterial(material);
        exporter().AddGroup(group);
        return material;
    }

    TestSupport::TempFolder folder;
    Ostrel::Projects::ProjectPtr project;
    Files::OutputNames names;
    ModelParam settings;
};

using TextureAtlasTest = Fixture;

// Two 30 x 30 textures: the second cell lands at (32, 1) and the atlas is 64 x 33, each texture
// copied one pixel inside its cell, the groups moved with it.
TEST_F(TextureAtlasTest, TwoTexturesOf30)
{
    auto a = Add(30, 30);
    auto b = Add(30, 30);
    ASSERT_TRUE(Files::BuildAtlas(exporter(), settings, names));
    ASSERT_EQ(exporter().materials.Count(), 1u);
    const Exporter::Material& atlas = *exporter().materials[0];
    EXPECT_EQ(atlas.texture.info.width, 64u);
    EXPECT_EQ(atlas.texture.info.height, 33u);
    EXPECT_EQ(atlas.texture.info.format, Qel::Imaging::kFormatA8R8G8B8);
    EXPECT_EQ(TestSupport::Utf8(atlas.uniqueName.View()), "scene");
    EXPECT_EQ(TestSupport::Utf8(atlas.textureRelativePath.View()), "scene.png");
    EXPECT_EQ(TestSupport::Utf8(atlas.textureAbsolutePath.View()), folder.File("scene.png"));
    const double expected[2][2] = {{1 + 1, 2 + 1}, {1 + 33, 2 + 2}};
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(exporter().groups[g]->material.Get(), &atlas);
        EXPECT_EQ(exporter().groups[g]->vertices[0].u, expected[g][0]);
        EXPECT_EQ(exporter().groups[g]->vertices[0].v, expected[g][1]);
    }
    const BitmapInfo& info = atlas.texture.info;
    for (auto [source, x, y] : {std::tuple{a.Get(), 1u, 1u}, std::tuple{b.Get(), 33u, 2u}})
        for (uint32_t row = 0; row < 30; ++row)
            EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(info.pixels) + (y + row) * info.pitch + x * 4,
                                  static_cast<uint8_t*>(source->texture.info.pixels) + row * source->texture.info.pitch,
                                  120),
                      0);
}

// Three equal areas and a larger one: the swap loop puts the larger first and then the second,
// third and first texture, where a stable sort would keep the first one second.
TEST_F(TextureAtlasTest, EqualAreasKeepTheSwapLoopOrder)
{
    for (uint32_t side : {20u, 20u, 20u, 40u})
        Add(side, side);
    ASSERT_TRUE(Files::BuildAtlas(exporter(), settings, names));
    // Cells of 42 and 22 in order 3, 1, 2, 0 in the 64 square: (0, 0), (42, 0), (42, 22), (0, 42).
    // In the order 3, 0, 1, 2 of a stable sort the first texture would take (42, 0).
    const double cellX[] = {0, 42, 42, 0}, cellY[] = {42, 0, 22, 0};
    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(exporter().groups[g]->vertices[0].u, 1 + cellX[g] + 1);
        EXPECT_EQ(exporter().groups[g]->vertices[0].v, 2 + cellY[g] + 1);
    }
}

TEST_F(TextureAtlasTest, AtlasFormatFollowsTheWidestTexture)
{
    const struct {
        uint32_t fileFormat;
        bool alpha;
        uint32_t wide;
        uint32_t atlas;
    } cases[] = {
        {Ostrel::Projects::kModelTextureFileFormatPng, true, Qel::Imaging::kFormatA16B16G16R16, Qel::Imaging::kFormatA16B16G16R16},
        {Ostrel::Projects::kModelTextureFileFormatPng, false, Qel::Imaging::kFormatA16B16G16R16, Qel::Imaging::kFormatR16G16B16},
        {Ostrel::Projects::kModelTextureFileFormatPng, true, Qel::Imaging::kFormatR8G8B8, Qel::Imaging::kFormatA8R8G8B8},
        {Ostrel::Projects::kModelTextureFileFormatTarga, false, Qel::Imaging::kFormatA16B16G16R16, Qel::Imaging::kFormatR8G8B8},
    };
    for (const auto& c : cases) {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        Add(5, 5);
        Add(6, 4, c.wide);
        settings.modelTextureFileFormat = c.fileFormat;
        settings.isEnableAlphaChannel = c.alpha;
        ASSERT_TRUE(Files::BuildAtlas(exporter(), settings, names));
        EXPECT_EQ(exporter().materials[0]->texture.info.format, c.atlas) << c.wide;
    }
}

// One transparent black pixel beside an opaque red one: fixed to red in a 32-bit atlas, left
// black in a Targa atlas without alpha.
TEST_F(TextureAtlasTest, ColourFixOnlyWithAlpha)
{
    for (bool alpha : {true, false}) {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        for (int i = 0; i < 2; ++i) {
            auto m = Add(2, 1);
            auto* p = static_cast<uint32_t*>(m->texture.info.pixels);
            p[0] = 0xFFFF0000u;
            p[1] = 0x00000000u;
        }
        settings.modelTextureFileFormat = Ostrel::Projects::kModelTextureFileFormatTarga;
        settings.isEnableAlphaChannel = alpha;
        ASSERT_TRUE(Files::BuildAtlas(exporter(), settings, names));
        const BitmapInfo& info = exporter().materials[0]->texture.info;
        const uint8_t* pixel = static_cast<uint8_t*>(info.pixels) + info.pitch + 2 * (alpha ? 4 : 3);
        EXPECT_EQ(pixel[2], alpha ? 0xFF : 0x00) << alpha;
        if (alpha) {
            EXPECT_EQ(pixel[3], 0);
        }
    }
}

// Hand-made 32-bit blocks: what the frame fill and the colour fix make of them.
TEST(TextureAtlasPixels, FrameCopiesEdgesAndDiagonalCorners)
{
    // A 4 x 3 cell at (0, 0) of a 4 x 3 block; inner pixels 0x11, 0x22 in the only inner row.
    uint32_t pixels[12] = {0, 0, 0, 0, 0, 0x11, 0x22, 0, 0, 0, 0, 0};
    BitmapInfo info;
    info.format = Qel::Imaging::kFormatA8R8G8B8;
    info.width = 4;
    info.height = 3;
    info.pitch = 16;
    info.pixels = pixels;
    Files::FillCellFrame(info, {0, 0, 4, 3});
    const uint32_t expected[12] = {0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22};
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 12), std::vector<uint32_t>(expected, expected + 12));
    // A 2 x 2 cell has no inside: nothing changes.
    uint32_t small[4] = {1, 2, 3, 4};
    info.width = info.height = 2;
    info.pitch = 8;
    info.pixels = small;
    Files::FillCellFrame(info, {0, 0, 2, 2});
    EXPECT_EQ(std::vector<uint32_t>(small, small + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(TextureAtlasPixels, ColourFixTable)
{
    const uint32_t O = 0x00000000u; // transparent black
    const struct {
        const char* label;
        uint32_t width;
        std::vector<uint32_t> in, out;
    } cases[] = {
        // Two pixels deep along a row; the third stays black.
        {"row", 4, {0xFF0A1420u, O, O, O}, {0xFF0A1420u, 0x000A1420u, 0x000A1420u, O}},
        // Floored mean of two known neighbours: (0x10 + 0x13) / 2 = 0x11.
        {"mean", 3, {0xFF100000u, O, 0xFF130000u}, {0xFF100000u, 0x00110000u, 0xFF130000u}},
        // The second round uses only pixels known when it starts: the corner sees the two
        // first-round pixels, (0x20 + 0x20) / 2, not the opaque one.
        {"rounds", 2, {0xFF000020u, O, O, O}, {0xFF000020u, 0x00000020u, 0x00000020u, 0x00000020u}},
        // Nothing known: nothing changes, and the colours of transparent pixels stay.
        {"none known", 2, {0x00123456u, O}, {0x00123456u, O}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> pixels = c.in;
        BitmapInfo info;
        info.format = Qel::Imaging::kFormatA8R8G8B8;
        info.width = c.width;
        info.height = uint32_t(pixels.size()) / c.width;
        info.pitch = 4 * c.width;
        info.pixels = pixels.data();
        std::vector<uint8_t> scratch(pixels.size());
        Files::FixTransparentColours(info, {0, 0, info.width, info.height}, scratch.data());
        EXPECT_EQ(pixels, c.out) << c.label;
    }
    // 16-bit channels: alpha is the top word, the mean is per word.
    uint16_t wide[8] = {1000, 2001, 3003, 65535, 0, 0, 0, 0};
    BitmapInfo info;
    info.format = Qel::Imaging::kFormatA16B16G16R16;
    info.width = 2;
    info.height = 1;
    info.pitch = 16;
    info.pixels = wide;
    uint8_t scratch[2];
    Files::FixTransparentColours(info, {0, 0, 2, 1}, scratch);
    EXPECT_EQ(std::vector<uint16_t>(wide + 4, wide + 8), (std::vector<uint16_t>{1000, 2001, 3003, 0}));
}

// A quad group and a triangle group merge into one triangle group named after the output,
// each quad split as the model file splits it.
TEST_F(TextureAtlasTest, MergeSplitsQuadsIntoTriangles)
{
    Add(4, 4, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
    Add(4, 4, Qel::Imaging::kFormatA8R8G8B8, Exporter::kTriangles, {0, 1, 2, 2, 1});
    ASSERT_TRUE(Files::MergeGroups(exporter(), settings, names));
    ASSERT_EQ(exporter().groups.Count(), 1u);
    const Exporter::MeshGroup& merged = *exporter().groups[0];
    EXPECT_EQ(merged.kind, Exporter::kTriangles);
    EXPECT_EQ(TestSupport::Utf8(merged.name.View()), "scene");
    EXPECT_EQ(merged.material.Get(), exporter().materials[0].Get());
    EXPECT_EQ(merged.vertices.Count(), 8u);
    EXPECT_EQ(std::vector<uint32_t>(merged.indices.begin(), merged.indices.end()),
              (std::vector<uint32_t>{0, 1, 3, 3, 1, 2, 4, 5, 6, 6, 5}));
    // Quads only stay quads unless the settings ask for triangles.
    for (bool triangles : {false, true}) {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        Add(4, 4, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
        Add(4, 4, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {3, 2, 1, 0});
        settings.isTrianglePolygon = triangles;
        ASSERT_TRUE(Files::MergeGroups(exporter(), settings, names));
        EXPECT_EQ(exporter().groups[0]->kind, triangles ? Exporter::kTriangles : Exporter::kQuads);
        EXPECT_EQ(exporter().groups[0]->indices.Count(), triangles ? 12u : 8u);
    }
}

// One material: no atlas, and the groups merge under it.
TEST_F(TextureAtlasTest, OneMaterialMergesWithoutAtlas)
{
    auto only = Add(4, 4, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
    auto group = Qel::MakeCounted<Exporter::MeshGroup>();
    group->kind = Exporter::kQuads;
    group->material = only;
    exporter().AddGroup(group);
    ASSERT_TRUE(Files::MergeGroups(exporter(), settings, names));
    EXPECT_EQ(exporter().materials[0].Get(), only.Get());
    EXPECT_EQ(exporter().groups.Count(), 1u);
    EXPECT_EQ(exporter().groups[0]->vertices[0].u, 1.0); // not moved
}

struct Snapshot {
    std::vector<const void*> materials, groups, groupMaterials;
    std::vector<double> firstU;
    explicit Snapshot(const Exporter& e)
    {
        for (const auto& m : e.materials)
            materials.push_back(m.Get());
        for (const auto& g : e.groups) {
            groups.push_back(g.Get());
            groupMaterials.push_back(g->material.Get());
            firstU.push_back(g->vertices[0].u);
        }
    }
    bool operator==(const Snapshot&) const = default;
};

// The atlas bitmap is BuildAtlas's last allocation: counting allocations up to it and making
// it fail leaves the lists unchanged, merges nothing, and reports the failure.
TEST_F(TextureAtlasTest, FailedAtlasAllocationChangesNothing)
{
    Add(30, 30, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
    Add(20, 30, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
    const Snapshot before(exporter());
    int64_t needed = 0;
    for (;; ++needed) {
        ASSERT_LT(needed, 100);
        bool built;
        {
            Qel::ScopedAllocationFailure failure(needed);
            built = Files::BuildAtlas(exporter(), settings, names);
        }
        if (built)
            break;
        EXPECT_TRUE(Snapshot(exporter()) == before) << needed;
    }
    ASSERT_GT(needed, 0);
    exporter().ResetMaterials();
    exporter().ResetGroups();
    Add(30, 30, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
    Add(20, 30, Qel::Imaging::kFormatA8R8G8B8, Exporter::kQuads, {0, 1, 2, 3});
    const Snapshot again(exporter());
    bool merged;
    {
        Qel::ScopedAllocationFailure failure(needed - 1);
        merged = Files::MergeGroups(exporter(), settings, names);
    }
    EXPECT_FALSE(merged);
    EXPECT_TRUE(Snapshot(exporter()) == again);
    EXPECT_EQ(exporter().groups.Count(), 2u);
}

// No square up to the largest holds a cell this wide: the atlas is given up.
TEST_F(TextureAtlasTest, PackingBeyondTheLargestSquareChangesNothing)
{
    Add(4, 4);
    auto huge = Add(4, 4);
    const BitmapInfo real = huge->texture.info;
    huge->texture.info.width = 0x7FFFFFF0u; // only its size is read before packing gives up
    const Snapshot before(exporter());
    EXPECT_FALSE(Files::MergeGroups(exporter(), settings, names));
    EXPECT_TRUE(Snapshot(exporter()) == before);
    huge->texture.info = real;
}

using TextureAlignmentTest = Fixture;

TEST_F(TextureAlignmentTest, Pow2RepeatsTheLastColumnAndRow)
{
    auto m = Add(100, 300);
    const std::vector<uint8_t> source(static_cast<uint8_t*>(m->texture.info.pixels),
                                      static_cast<uint8_t*>(m->texture.info.pixels) + 400 * 300);
    settings.modelTextureAlign = Ostrel::Projects::kModelTextureAlignPow2;
    ASSERT_TRUE(Files::AlignTextures(exporter(), settings));
    const BitmapInfo& info = m->texture.info;
    ASSERT_EQ(info.width, 128u);
    ASSERT_EQ(info.height, 512u);
    auto pixel = [&](uint32_t x, uint32_t y) {
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(info.pixels) + y * info.pitch + 4 * x, 4);
        return v;
    };
    auto original = [&](uint32_t x, uint32_t y) {
        uint32_t v;
        std::memcpy(&v, source.data() + y * 400 + 4 * x, 4);
        return v;
    };
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            uint32_t expected = 0;
            if (x <= 100 && y <= 300)
                expected = original(x < 100 ? x : 99, y < 300 ? y : 299);
            ASSERT_EQ(pixel(x, y), expected) << x << ", " << y;
        }
}

TEST_F(TextureAlignmentTest, SizesPerMode)
{
    const struct {
        uint32_t mode, w, h, alignedW, alignedH;
    } cases[] = {
        {Ostrel::Projects::kModelTextureAlignSquare, 100, 300, 512, 512},
        {Ostrel::Projects::kModelTextureAlignSquare, 64, 32, 64, 64},
        {Ostrel::Projects::kModelTextureAlignSquare, 64, 64, 64, 64},
        {Ostrel::Projects::kModelTextureAlignPow2, 64, 32, 64, 32},
        {Ostrel::Projects::kModelTextureAlignPow2, 1, 3, 1, 4},
        {Ostrel::Projects::kModelTextureAlignNPOT, 100, 300, 100, 300},
    };
    for (const auto& c : cases) {
        exporter().ResetMaterials();
        exporter().ResetGroups();
        auto m = Add(c.w, c.h);
        const void* pixels = m->texture.info.pixels;
        settings.modelTextureAlign = c.mode;
        ASSERT_TRUE(Files::AlignTextures(exporter(), settings));
        EXPECT_EQ(m->texture.info.width, c.alignedW) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(m->texture.info.height, c.alignedH);
        if (c.w == c.alignedW && c.h == c.alignedH) {
            EXPECT_EQ(m->texture.info.pixels, pixels); // untouched
        }
    }
}

// The enlarged bitmap is allocated first: when it cannot be had the texture stays whole.
TEST_F(TextureAlignmentTest, FailedEnlargementKeepsTheTexture)
{
    auto m = Add(100, 300);
    const BitmapInfo before = m->texture.info;
    const std::vector<uint8_t> pixels(static_cast<uint8_t*>(before.pixels),
                                      static_cast<uint8_t*>(before.pixels) + 400 * 300);
    settings.modelTextureAlign = Ostrel::Projects::kModelTextureAlignPow2;
    bool aligned;
    {
        Qel::ScopedAllocationFailure failure(0);
        aligned = Files::AlignTextures(exporter(), settings);
    }
    EXPECT_FALSE(aligned);
    EXPECT_EQ(m->texture.info.width, 100u);
    EXPECT_EQ(m->texture.info.height, 300u);
    EXPECT_EQ(m->texture.info.pixels, before.pixels);
    EXPECT_EQ(std::memcmp(m->texture.info.pixels, pixels.data(), pixels.size()), 0);
}

} // namespace
