// The textured mesh blocks of a footage: which tiles a picture gives, what each tile's block is
// built from (pixels, vertices, quads), which blocks an incremental rebuild redoes, the reducer's
// one block, and how the blocks upload and draw (a flat picture drawn back, the previous geometry
// while a tile is rebuilt, an empty reducer block), and how a pass that waits for uploads gives
// way to the project's operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseServices.h"
#include "base/Memory.h"
#include "base/WorkAbandon.h"
#include "export/CompressorChooser.h"
#include "export/SimpleMovieExporter.h"
#include "framework/app/BaseHooks.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/TextureDeletion.h"
#include "platform/AtomicFile.h"
#include "platform/Event.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Layer.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/Reducer.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/Emulation.h"
#include "support/FootageGlScene.h"
#include "support/GlTestContext.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"

using namespace Ostrel::Projects;
using Detail::PositionValueMap;
using Detail::VertexRegion;
using Mesh = _2DFootage::Mesh;
using Qel::IntrusivePtr;
using Vector3 = Qel::Vector3<double>;

namespace {

Qel::String<char16_t> Wide(const std::string& text) { return Qel::String<char16_t>(Qel::ConstString<char>(text.c_str())); }

// The colour of picture pixel (x, y): changes at every step in both directions, so a texel off
// by one shows.
void PictureColour(uint32_t x, uint32_t y, uint8_t rgb[3])
{
    rgb[0] = uint8_t(x * 7 + y * 3);
    rgb[1] = uint8_t(x * 2 + y * 5 + 40);
    rgb[2] = uint8_t((x ^ y) | 1);
}

// An RGB picture of PictureColour, or, with a box, an RGBA one transparent outside the box.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, const Qel::Rect* box = nullptr)
{
    const uint32_t channels = box ? 4 : 3;
    std::vector<uint8_t> rows(size_t(width) * height * channels, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[(size_t(y) * width + x) * channels];
            PictureColour(x, y, p);
            if (box) {
                p[3] = int64_t(x) >= box->x && int64_t(x) < box->x + int64_t(box->w) && int64_t(y) >= box->y &&
                               int64_t(y) < box->y + int64_t(box->h)
                           ? 255
                           : 0;
            }
        }
    }
    TestImageFiles::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colorType = box ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    return TestImageFiles::WritePng(layout, rows);
}

// The vertices a built or handed-over block holds, whichever form they take (a full tile's are
// positions alone).
template <class Holder>
uint32_t VertexCount(const Holder& holder)
{
    return holder.vertices.Count() + holder.positions.Count();
}

// Positions over the vertices of a w x h picture: (x, h - y, z), so that picture rows run down
// the screen in a view whose y grows upwards.
PositionValueMap FlatGrid(int32_t w, int32_t h, double z = 0.0)
{
    PositionValueMap grid;
    grid.Reset({0, 0, w + 1, h + 1}, Vector3::Unset());
    for (int32_t y = 0; y <= h; ++y)
        for (int32_t x = 0; x <= w; ++x)
            grid.Row(y)[x] = {double(x), double(h - y), z};
    return grid;
}

bool AnyPixel(const Qel::Imaging::BitmapInfo& info, uint32_t x, uint32_t y)
{
    const uint32_t bytes = info.format == 20 ? 3 : 4;
    const uint8_t* p = static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch + size_t(x) * bytes;
    for (uint32_t i = 0; i < bytes; ++i)
        if (p[i] != 0)
            return true;
    return false;
}

// A project with a file in a temporary folder and one footage in it, whose picture a test
// chooses; the mesh is made for the footage.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services_.Started());
        project = Qel::MakeCounted<Project>();
        project->SetFilePath(Wide(folder.File("scene.ostrel")));
        footage = Qel::MakeCounted<_2DFootage>();
        footage->SetOwner(project.Get());
        draw = footage->GetDrawImage();
        mesh = Qel::MakeCounted<Mesh>(footage.Get());
    }
    void TearDown() override
    {
        mesh = nullptr;
        footage->SetOwner(nullptr);
        ImageCache::Clear();
    }

    // The picture becomes the draw image and is fetched as a full pass does it.
    void UsePicture(const std::vector<uint8_t>& bytes, const std::string& name = "shot.png")
    {
        const std::string path = folder.File(name);
        ASSERT_TRUE(TestSupport::WriteBytes(path, std::string(bytes.begin(), bytes.end())));
        draw->SetFileName(Wide(path), nullptr);
        footage->rebuildFlags = 1;
        draw->Update();
    }
    // The state of an incremental pass: nothing fetched, not under the full-rebuild flag, and
    // only `dirty` changed.
    void BeginIncrementalPass(const VertexRegion& dirty)
    {
        footage->rebuildFlags = 0;
        draw->UpdateIncremental();
        footage->ClearLayerChanges();
        footage->AddDirtyRect(dirty);
    }

    TestSupport::MainThreadServices services_;
    TestSupport::TempFolder folder;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
    IntrusivePtr<_2DFootage::DrawImage> draw;
    IntrusivePtr<Mesh> mesh;
};

// ---- Tiles -----------------------------------------------------------------------------------

TEST(MeshTiles, SpanOfAContentRectangle)
{
    const struct {
        Qel::Rect content;
        int32_t c0, c1, r0, r1;
    } cases[] = {
        {{0, 0, 300, 200}, 0, 2, 0, 1},
        {{200, 0, 100, 10}, 0, 2, 0, 1},    // crosses column 256
        {{256, 256, 256, 256}, 1, 2, 1, 2}, // exactly one tile
        {{0, 0, 256, 1}, 0, 1, 0, 1},
        {{0, 0, 257, 1}, 0, 2, 0, 1},
        {{-10, -300, 20, 20}, -1, 1, -2, -1}, // true floor and ceiling below zero
        {{5, 5, 0, 10}, 0, 0, 0, 0},          // empty
    };
    for (const auto& c : cases) {
        const Mesh::TileSpan span = Mesh::TilesOf(c.content);
        EXPECT_EQ(span.c0, c.c0) << c.content.x << "," << c.content.y;
        EXPECT_EQ(span.c1, c.c1) << c.content.x << "," << c.content.y;
        EXPECT_EQ(span.r0, c.r0) << c.content.x << "," << c.content.y;
        EXPECT_EQ(span.r1, c.r1) << c.content.x << "," << c.content.y;
    }
}

TEST_F(MeshTest, A300x200PictureGivesTwoTilesClearedOutsideIt)
{
    UsePicture(Picture(300, 200));
    footage->mergedGrid = FlatGrid(300, 200);
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 2u);
    EXPECT_EQ(blocks[0]->rect, (Qel::Rect{0, 0, 256, 256}));
    EXPECT_EQ(blocks[1]->rect, (Qel::Rect{256, 0, 256, 256}));
    for (const auto& block : blocks) {
        EXPECT_FALSE(block->isBuilding);
        EXPECT_TRUE(block->isUploadPending);
        EXPECT_EQ(block->pendingPrimitiveKind, 1u);
        ASSERT_EQ(block->bitmap.info.width, 256u);
        ASSERT_EQ(block->bitmap.info.height, 256u);
    }
    const auto& left = blocks[0]->bitmap.info;
    const auto& right = blocks[1]->bitmap.info;
    EXPECT_TRUE(AnyPixel(left, 255, 199));
    EXPECT_FALSE(AnyPixel(left, 0, 200));
    EXPECT_TRUE(AnyPixel(right, 43, 199));
    EXPECT_FALSE(AnyPixel(right, 44, 0));
    EXPECT_FALSE(AnyPixel(right, 43, 200));
    // The right tile starts at picture column 256.
    uint8_t expected[3];
    PictureColour(256 + 10, 20, expected);
    const uint8_t* p = static_cast<const uint8_t*>(right.pixels) + 20 * right.pitch + 10 * 3;
    EXPECT_EQ(p[2], expected[0]); // stored B, G, R
    EXPECT_EQ(p[1], expected[1]);
    EXPECT_EQ(p[0], expected[2]);
}

TEST_F(MeshTest, ContentAtAnOffsetStartsAtItsTileColumn)
{
    const Qel::Rect box{200, 0, 100, 50};
    UsePicture(Picture(400, 50, &box));
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 2u);
    EXPECT_EQ(blocks[0]->rect.x, 0);
    EXPECT_EQ(blocks[1]->rect.x, 256);
    EXPECT_EQ(blocks[0]->bitmap.info.format, 21u);
    EXPECT_FALSE(AnyPixel(blocks[0]->bitmap.info, 199, 0));
    EXPECT_TRUE(AnyPixel(blocks[0]->bitmap.info, 200, 0));
    EXPECT_TRUE(AnyPixel(blocks[1]->bitmap.info, 43, 49));
    EXPECT_FALSE(AnyPixel(blocks[1]->bitmap.info, 44, 0));
    // No merged grid yet: no geometry, still marked for upload.
    EXPECT_TRUE(blocks[0]->vertices.IsEmpty());
    EXPECT_TRUE(blocks[0]->isUploadPending);
}

// Each built block is handed over once, with its data, and keeps no CPU copy afterwards; a block
// being built again stays queued until it is done; blocks a new picture replaced are dropped from
// the queue with their copies.
TEST_F(MeshTest, FinishedBlocksAreHandedOverOnceAndKeepNoCopy)
{
    UsePicture(Picture(600, 300));
    footage->mergedGrid = FlatGrid(600, 300);
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 6u);
    EXPECT_EQ(mesh->GetFinishedCount(), 6u);
    std::vector<uint32_t> vertexCounts, indexCounts;
    for (const auto& block : blocks) {
        vertexCounts.push_back(VertexCount(*block));
        indexCounts.push_back(block->isFullTile ? Mesh::FullTileIndices().Count() : block->indices.Count());
    }
    // The top two tiles are whole: they keep no quads of their own until they are handed over,
    // and their positions alone.
    EXPECT_TRUE(blocks[0]->isFullTile && blocks[1]->isFullTile);
    EXPECT_TRUE(blocks[0]->indices.IsEmpty());
    EXPECT_TRUE(blocks[0]->vertices.IsEmpty());
    EXPECT_EQ(blocks[0]->positions.Count(), 257u * 257u);
    EXPECT_TRUE(blocks[2]->positions.IsEmpty());
    EXPECT_FALSE(blocks[2]->isFullTile || blocks[3]->isFullTile);
    ASSERT_GT(vertexCounts[1], 0u);

    // One block is being built again: it is passed over and stays queued.
    {
        Qel::Threading::ScopedLock lock(mesh->GetMutex());
        blocks[1]->isBuilding = true;
    }
    std::vector<const Mesh::Block*> taken;
    Mesh::FinishedBlock finished;
    while (mesh->TakeFinished(finished)) {
        ASSERT_TRUE(finished.block);
        const uint32_t i = uint32_t(std::find(blocks.begin(), blocks.end(), finished.block) - blocks.begin());
        ASSERT_LT(i, blocks.Count());
        taken.push_back(finished.block.Get());
        EXPECT_EQ(VertexCount(finished), vertexCounts[i]) << i;
        EXPECT_EQ(finished.indices.Count(), indexCounts[i]) << i;
        EXPECT_EQ(finished.bitmap.info.width, 256u) << i;
        EXPECT_EQ(finished.primitiveKind, 1u) << i;
        EXPECT_FALSE(finished.block->isUploadPending) << i;
        EXPECT_EQ(VertexCount(*finished.block), 0u) << i;
        EXPECT_TRUE(finished.block->indices.IsEmpty()) << i;
        EXPECT_EQ(finished.block->bitmap.info.pixels, nullptr) << i;
    }
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), blocks[1].Get()), 0);
    EXPECT_EQ(mesh->GetFinishedCount(), 1u);
    {
        Qel::Threading::ScopedLock lock(mesh->GetMutex());
        blocks[1]->isBuilding = false;
    }
    ASSERT_TRUE(mesh->TakeFinished(finished));
    EXPECT_EQ(finished.block.Get(), blocks[1].Get());
    EXPECT_EQ(VertexCount(finished), vertexCounts[1]);
    EXPECT_FALSE(mesh->TakeFinished(finished)) << "a block was handed over twice";

    // A new picture replaces every block before anything was taken: the old ones hand over
    // nothing and hold nothing.
    UsePicture(Picture(300, 300), "other.png");
    mesh->Build();
    const Mesh::BlockArray replaced = mesh->GetBlocks();
    ASSERT_EQ(replaced.Count(), 4u);
    EXPECT_TRUE(replaced[0]->isUploadPending);
    EXPECT_NE(VertexCount(*replaced[0]), 0u);
    UsePicture(Picture(520, 300), "third.png");
    mesh->Build();
    const Mesh::BlockArray fresh = mesh->GetBlocks();
    ASSERT_EQ(fresh.Count(), 6u);
    for (const auto& old : replaced) {
        EXPECT_FALSE(old->isUploadPending);
        EXPECT_EQ(VertexCount(*old), 0u);
        EXPECT_EQ(old->bitmap.info.pixels, nullptr);
    }
    uint32_t count = 0;
    while (mesh->TakeFinished(finished)) {
        EXPECT_NE(std::find(fresh.begin(), fresh.end(), finished.block), fresh.end()) << "a replaced block was handed over";
        ++count;
    }
    EXPECT_EQ(count, 6u);
}

// A block built again before anything took its last build keeps its one place in the queue and
// hands over the newer data once.
TEST_F(MeshTest, ABlockRebuiltBeforeItWasTakenIsHandedOverOnce)
{
    UsePicture(Picture(600, 300));
    footage->mergedGrid = FlatGrid(600, 300);
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 6u);
    ASSERT_EQ(mesh->GetFinishedCount(), 6u);

    // Only the first tile's vertices change; its rebuild is done before any frame takes blocks.
    for (int32_t y = 0; y <= 10; ++y)
        for (int32_t x = 0; x <= 10; ++x)
            footage->mergedGrid.Row(y)[x] = Vector3::Unset();
    BeginIncrementalPass({0, 0, 11, 11});
    mesh->Build();
    ASSERT_EQ(mesh->GetBlocks()[0].Get(), blocks[0].Get());
    EXPECT_EQ(blocks[0]->vertices.Count(), 257u * 257u - 11u * 11u) << "the rebuild did not reach the block";
    EXPECT_EQ(mesh->GetFinishedCount(), 6u);

    std::vector<const Mesh::Block*> taken;
    Mesh::FinishedBlock finished;
    while (mesh->TakeFinished(finished)) {
        taken.push_back(finished.block.Get());
        if (finished.block.Get() == blocks[0].Get()) {
            EXPECT_EQ(finished.vertices.Count(), 257u * 257u - 11u * 11u);
        }
    }
    EXPECT_EQ(taken.size(), 6u);
    for (const auto& block : blocks)
        EXPECT_EQ(std::count(taken.begin(), taken.end(), block.Get()), 1) << block->rect.x << "," << block->rect.y;
    EXPECT_EQ(mesh->GetFinishedCount(), 0u);
}

// The main thread takes finished blocks while the pass builds them and replaces them wholesale:
// each hand-over carries a whole build, and when the builds are done nothing waits any more.
TEST_F(MeshTest, BlocksAreTakenWhileThePassBuildsThem)
{
    UsePicture(Picture(1300, 600)); // 6 x 3 tiles
    footage->mergedGrid = FlatGrid(1300, 600);
    constexpr int kPasses = 4;
    std::atomic<bool> done{false};
    std::thread pass([&] {
        // The picture stays marked as fetched again, so every build replaces every block.
        for (int i = 0; i < kPasses; ++i)
            mesh->Build();
        done = true;
    });
    uint32_t taken = 0;
    Mesh::FinishedBlock finished;
    auto takeAll = [&] {
        while (mesh->TakeFinished(finished)) {
            const Qel::Rect& r = finished.block->rect;
            const uint32_t columns = uint32_t(std::min(257, 1301 - r.x)), rows = uint32_t(std::min(257, 601 - r.y));
            EXPECT_EQ(VertexCount(finished), columns * rows) << "a block was handed over half built";
            EXPECT_EQ(finished.bitmap.info.width, 256u);
            ++taken;
        }
    };
    while (!done)
        takeAll();
    pass.join();
    takeAll();
    EXPECT_GE(taken, 18u);
    EXPECT_LE(taken, 18u * kPasses);
    EXPECT_EQ(mesh->GetFinishedCount(), 0u);
    finished.block.Reset();
    for (const auto& block : mesh->GetBlocks())
        EXPECT_FALSE(block->isUploadPending);
    EXPECT_FALSE(Detail::HasWaitingUploads());
}

TEST_F(MeshTest, TileVerticesShareTheEdgeAndQuadsNeedFourCorners)
{
    UsePicture(Picture(300, 200));
    footage->mergedGrid = FlatGrid(300, 200);
    footage->mergedGrid.Row(10)[10] = Vector3::Unset();
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 2u);
    const Mesh::Block& left = *blocks[0];
    const Mesh::Block& right = *blocks[1];
    // 257 x 201 vertices less the unset one; 256 x 200 cells less the four around it.
    EXPECT_EQ(left.vertices.Count(), 257u * 201u - 1u);
    EXPECT_EQ(left.indices.Count(), (256u * 200u - 4u) * 4u);
    EXPECT_EQ(right.vertices.Count(), 45u * 201u);
    EXPECT_EQ(right.indices.Count(), 44u * 200u * 4u);
    // Vertex column 256 is in both: s = 1 on the left, 0 on the right.
    const auto& leftEdge = left.vertices[256];
    EXPECT_EQ(leftEdge.x, 256.0f);
    EXPECT_EQ(leftEdge.s, 1.0f);
    EXPECT_EQ(right.vertices[0].x, 256.0f);
    EXPECT_EQ(right.vertices[0].s, 0.0f);
    EXPECT_EQ(right.vertices[45].t, 1.0f / 256.0f);
    // Every quad is one cell: bottom left, bottom right, top right, top left, picture rows
    // growing downwards (y = 200 - row here).
    for (const Mesh::Block* block : {&left, &right}) {
        for (uint32_t q = 0; q + 3 < block->indices.Count(); q += 4) {
            const auto& bl = block->vertices[block->indices[q]];
            const auto& br = block->vertices[block->indices[q + 1]];
            const auto& tr = block->vertices[block->indices[q + 2]];
            const auto& tl = block->vertices[block->indices[q + 3]];
            ASSERT_TRUE(br.x == bl.x + 1 && br.y == bl.y && tr.x == br.x && tr.y == bl.y + 1 && tl.x == bl.x &&
                        tl.y == tr.y)
                << "quad " << q / 4;
            ASSERT_FALSE(tl.x <= 10 && tl.x >= 9 && tl.y <= 191 && tl.y >= 190) << "cell beside the unset vertex";
        }
    }
}

// A full tile draws the quads the general rule builds, in the same order and winding: without its
// last vertex (the last in row order, so no other vertex changes its number) the rule builds all
// of them but the last cell's, and the full tile hands over exactly those and that one.
TEST_F(MeshTest, AFullTileHandsOverTheQuadsTheGeneralRuleBuilds)
{
    UsePicture(Picture(300, 300));
    footage->mergedGrid = FlatGrid(300, 300);
    footage->mergedGrid.Row(256)[256] = Vector3::Unset();
    mesh->Build();
    Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 4u);
    ASSERT_FALSE(blocks[0]->isFullTile);
    const std::vector<uint32_t> general(blocks[0]->indices.begin(), blocks[0]->indices.end());
    ASSERT_EQ(general.size(), (256u * 256u - 1u) * 4u);
    const std::vector<Detail::TexturedVertex> generalVertices(blocks[0]->vertices.begin(), blocks[0]->vertices.end());
    ASSERT_EQ(generalVertices.size(), 257u * 257u - 1u); // the last one is unset

    BeginIncrementalPass({256, 256, 1, 1});
    footage->mergedGrid = FlatGrid(300, 300);
    mesh->Build();
    ASSERT_TRUE(blocks[0]->isFullTile);
    Mesh::FinishedBlock finished;
    while (mesh->TakeFinished(finished) && finished.block != blocks[0]) {
    }
    ASSERT_EQ(finished.block, blocks[0]);
    // Its positions alone, drawn with the texture coordinates every full tile shares: the ones the
    // general rule gives each vertex.
    EXPECT_TRUE(finished.vertices.IsEmpty());
    ASSERT_EQ(finished.positions.Count(), 257u * 257u);
    const Detail::TexCoordArray& shared = Mesh::FullTileTexCoords();
    ASSERT_EQ(shared.Count(), 257u * 257u);
    for (uint32_t n = 0; n < generalVertices.size(); ++n) {
        const Detail::TexturedVertex& v = generalVertices[n];
        const Detail::PositionVertex& p = finished.positions[n];
        ASSERT_TRUE(shared[n].s == v.s && shared[n].t == v.t && p.x == v.x && p.y == v.y && p.z == v.z) << n;
    }
    EXPECT_EQ(shared[257u * 257u - 1u].s, 1.0f);
    EXPECT_EQ(shared[257u * 257u - 1u].t, 1.0f);
    const std::vector<uint32_t> full(finished.indices.begin(), finished.indices.end());
    ASSERT_EQ(full.size(), 256u * 256u * 4u);
    EXPECT_TRUE(std::equal(general.begin(), general.end(), full.begin())) << "the quads differ from the general rule's";
    const uint32_t a = 255u * 257u + 255u, d = a + 257u; // the last cell: bottom left, bottom right, top right, top left
    EXPECT_EQ(std::vector<uint32_t>(full.end() - 4, full.end()), (std::vector<uint32_t>{d, d + 1, a + 1, a}));
}

TEST_F(MeshTest, IncrementalRebuildRedoesOnlyTheTouchedTiles)
{
    UsePicture(Picture(300, 200));
    footage->mergedGrid = FlatGrid(300, 200);
    mesh->Build();
    const Mesh::BlockArray before = mesh->GetBlocks();
    ASSERT_EQ(before.Count(), 2u);

    const struct {
        const char* what;
        VertexRegion dirty;
        uint32_t rebuildFlags;
        bool left, right;
    } cases[] = {
        {"inside the left tile", {10, 10, 5, 5}, 0, true, false},
        {"ends just before column 256", {250, 0, 6, 5}, 0, true, false},
        {"column 256 belongs to both", {256, 0, 1, 1}, 0, true, true},
        {"inside the right tile", {280, 100, 3, 3}, 0, false, true},
        {"nothing dirty", {}, 0, false, false},
        {"outside the picture", {600, 0, 5, 5}, 0, false, false},
        {"full-rebuild flag", {}, 1, true, true},
    };
    double z = 0.0;
    for (const auto& c : cases) {
        BeginIncrementalPass(c.dirty);
        footage->rebuildFlags = c.rebuildFlags;
        z += 1.0;
        footage->mergedGrid = FlatGrid(300, 200, z);
        mesh->Build();
        const Mesh::BlockArray after = mesh->GetBlocks();
        ASSERT_EQ(after.Count(), 2u) << c.what;
        EXPECT_EQ(after[0].Get(), before[0].Get()) << c.what;
        EXPECT_EQ(after[1].Get(), before[1].Get()) << c.what;
        EXPECT_EQ(after[0]->vertices[0].z == float(z), c.left) << c.what;
        EXPECT_EQ(after[1]->vertices[0].z == float(z), c.right) << c.what;
        // The pixels of the full rebuild wait for the first upload untouched.
        EXPECT_TRUE(AnyPixel(after[1]->bitmap.info, 0, 0)) << c.what;
        // Bring both up to date for the next case.
        footage->rebuildFlags = 1;
        mesh->Build();
    }
}

TEST_F(MeshTest, APictureThatCannotBeHadReleasesEveryBlock)
{
    UsePicture(Picture(300, 200));
    mesh->Build();
    ASSERT_EQ(mesh->GetBlocks().Count(), 2u);
    UsePicture({1, 2, 3}, "broken.png");
    mesh->Build();
    EXPECT_EQ(mesh->GetBlocks().Count(), 0u);
    // Without a footage the mesh does nothing.
    const IntrusivePtr<Mesh> loose = Qel::MakeCounted<Mesh>(nullptr);
    loose->Build();
    loose->BuildFromReducer();
    EXPECT_EQ(loose->GetBlocks().Count(), 0u);
    EXPECT_FALSE(loose->IsReducerEnabled());
}

TEST_F(MeshTest, ReducerSettingsChangeRebuildsEverything)
{
    UsePicture(Picture(300, 200));
    mesh->Build();
    const Mesh::BlockArray before = mesh->GetBlocks();
    BeginIncrementalPass({});
    {
        Qel::Threading::ScopedLock lock(footage->GetReducer()->GetMutex());
        footage->GetReducer()->changedFlags = 1;
    }
    mesh->Build();
    const Mesh::BlockArray after = mesh->GetBlocks();
    ASSERT_EQ(after.Count(), 2u);
    EXPECT_NE(after[0].Get(), before[0].Get());
    EXPECT_NE(after[1].Get(), before[1].Get());
}

TEST_F(MeshTest, ReducerSwitchOfTheRendererToolbox)
{
    EXPECT_FALSE(mesh->IsReducerEnabled());
    const IntrusivePtr<RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
    RendererToolboxProperty record = renderer->GetProperty();
    record.isEnableReducer = true;
    renderer->SetProperty(record, nullptr, true);
    EXPECT_TRUE(mesh->IsReducerEnabled());
    footage->SetOwner(nullptr);
    EXPECT_FALSE(mesh->IsReducerEnabled());
    footage->SetOwner(project.Get());
}

// ---- Reducer mode ----------------------------------------------------------------------------

TEST_F(MeshTest, ReducerResultBecomesOneBlockWithAPowerOfTwoTexture)
{
    const IntrusivePtr<_2DFootage::Reducer> reducer = footage->GetReducer();
    ASSERT_TRUE(reducer->texture.Create(21, Qel::Imaging::Size{300, 129}));
    Qel::Imaging::Fill(reducer->texture.info, 0xFF204080u);
    reducer->vertices.PushBack({0, 0, 1, 2, 3});
    reducer->vertices.PushBack({300, 0, 4, 5, 6});
    reducer->vertices.PushBack({300, 129, 7, 8, 9});
    reducer->vertices.PushBack({0, 129, 10, 11, 12});
    for (uint32_t i : {3u, 2u, 1u, 0u})
        reducer->indices.PushBack(i);
    reducer->primitiveKind = 1;
    mesh->BuildFromReducer();

    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 1u);
    const Mesh::Block& block = *blocks[0];
    EXPECT_EQ(block.rect, Qel::Rect{});
    EXPECT_EQ(block.bitmap.info.width, 512u);
    EXPECT_EQ(block.bitmap.info.height, 256u);
    EXPECT_TRUE(AnyPixel(block.bitmap.info, 299, 128));
    EXPECT_FALSE(AnyPixel(block.bitmap.info, 300, 0));
    EXPECT_FALSE(AnyPixel(block.bitmap.info, 0, 129));
    ASSERT_EQ(block.vertices.Count(), 4u);
    EXPECT_EQ(block.vertices[2].s, 300.0f / 512.0f);
    EXPECT_EQ(block.vertices[2].t, 129.0f / 256.0f);
    EXPECT_EQ(block.vertices[3].z, 12.0f);
    EXPECT_EQ(block.indices.Count(), 4u);
    EXPECT_EQ(block.indices[0], 3u);
    EXPECT_EQ(block.pendingPrimitiveKind, 1u);
    EXPECT_TRUE(block.isUploadPending);

    // When the texture or the arrays cannot be had, the block that is there stays.
    for (int64_t successes : {1, 2}) {
        {
            Qel::ScopedAllocationFailure failing(successes); // the new block itself, then its bitmap
            mesh->BuildFromReducer();
        }
        ASSERT_EQ(mesh->GetBlocks().Count(), 1u);
        EXPECT_EQ(mesh->GetBlocks()[0].Get(), blocks[0].Get()) << successes;
    }

    // An empty result replaces it by one block without data.
    reducer->primitiveKind = 0;
    mesh->BuildFromReducer();
    ASSERT_EQ(mesh->GetBlocks().Count(), 1u);
    const Mesh::Block& empty = *mesh->GetBlocks()[0];
    EXPECT_NE(&empty, blocks[0].Get());
    EXPECT_EQ(empty.pendingPrimitiveKind, 0u);
    EXPECT_TRUE(empty.vertices.IsEmpty() && empty.indices.IsEmpty() && empty.bitmap.info.format == 0);
    EXPECT_TRUE(empty.isUploadPending && !empty.isBuilding);
}

// ---- Drawing ---------------------------------------------------------------------------------

void DeleteTextures(int32_t count, const uint32_t* names) { glDeleteTextures(count, names); }

class MeshDrawing : public TestSupport::GlTestContext {
protected:
    void SetUp() override
    {
        TestSupport::GlTestContext::SetUp();
        ASSERT_TRUE(services_.Started());
        Zorbel::InstallGlBufferDeleter(Zorbel::GetBufferObjectTable().glDeleteBuffersARB);
        Zorbel::InstallTextureDeleter(&DeleteTextures);
        ImageCache::Clear();
        project = Qel::MakeCounted<Project>();
        project->SetFilePath(Wide(folder.File("scene.ostrel")));
        footage = Qel::MakeCounted<_2DFootage>();
        footage->SetOwner(project.Get());
        mesh = Qel::MakeCounted<Mesh>(footage.Get());
    }
    void TearDown() override
    {
        mesh = nullptr;
        footage->SetOwner(nullptr);
        footage = nullptr;
        project = nullptr;
        Zorbel::DeleteQueuedGlBuffers();
        Zorbel::DeleteQueuedTextures();
        Zorbel::InstallGlBufferDeleter(nullptr);
        Zorbel::InstallTextureDeleter(nullptr);
        ImageCache::Clear();
        TestSupport::GlTestContext::TearDown();
    }

    void UsePicture(uint32_t w, uint32_t h)
    {
        const std::vector<uint8_t> bytes = Picture(w, h);
        const std::string path = folder.File("flat.png");
        ASSERT_TRUE(TestSupport::WriteBytes(path, std::string(bytes.begin(), bytes.end())));
        footage->GetDrawImage()->SetFileName(Wide(path), nullptr);
        footage->rebuildFlags = 1;
        footage->GetDrawImage()->Update();
        footage->mergedGrid = FlatGrid(int32_t(w), int32_t(h));
    }

    // Draws the mesh with the window showing picture pixels [ox, ox + kWidth) x [top, ...) of an
    // h-row picture, one pixel per picture pixel, texturing on.
    void DrawView(int32_t ox, int32_t top, int32_t h, uint32_t budget = Mesh::kUnboundedUpload)
    {
        BeginFrame();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const int32_t oy = h - top - kHeight; // the picture's row `top` at the window's top
        glOrtho(ox, ox + kWidth, oy, oy + kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        DrawMesh(budget);
    }
    void DrawMesh(uint32_t budget)
    {
        Zorbel::GetGlStateStack().SetTexture2D(true);
        glColor4f(1, 1, 1, 1);
        mesh->Draw(budget);
        Zorbel::GetGlStateStack().SetTexture2D(false);
    }

    // A 520 x 300 picture (the top two of its six tiles full) drawn whole, then its first tile
    // built again as it was, waiting to be handed over; the blocks.
    Mesh::BlockArray DrawThenRebuildTheFirstTile()
    {
        UsePicture(kTwoFullTilesW, kTwoFullTilesH);
        mesh->Build();
        DrawView(0, 0, kTwoFullTilesH);
        const Mesh::BlockArray blocks = mesh->GetBlocks();
        footage->rebuildFlags = 0;
        footage->GetDrawImage()->UpdateIncremental();
        footage->ClearLayerChanges();
        footage->AddDirtyRect({100, 100, 1, 1});
        mesh->Build();
        return blocks;
    }
    static constexpr uint32_t kTwoFullTilesW = 520, kTwoFullTilesH = 300;

    static uint32_t CountUploaded(const Mesh::BlockArray& blocks)
    {
        return uint32_t(std::count_if(blocks.begin(), blocks.end(), [](const Mesh::BlockPtr& b) { return b->isUploaded; }));
    }

    // Mean absolute difference per channel between the window and the picture's part it shows.
    double MeanDifference(int32_t ox, int32_t top, uint32_t w, uint32_t h)
    {
        double sum = 0.0;
        uint64_t samples = 0;
        for (int32_t wy = 0; wy < kHeight; ++wy) {
            for (int32_t wx = 0; wx < kWidth; ++wx) {
                const int64_t x = int64_t(ox) + wx;
                const int64_t y = int64_t(top) + (kHeight - 1 - wy);
                if (x < 0 || y < 0 || x >= int64_t(w) || y >= int64_t(h))
                    continue;
                uint8_t expected[3];
                PictureColour(uint32_t(x), uint32_t(y), expected);
                const uint8_t* got = &pixels.rgb[(size_t(wy) * kWidth + wx) * 3];
                for (int i = 0; i < 3; ++i)
                    sum += std::abs(int(got[i]) - int(expected[i]));
                samples += 3;
            }
        }
        return samples ? sum / double(samples) : 255.0;
    }

    bool IsBuffer(uint32_t name) { return name != 0 && Zorbel::GetBufferObjectTable().glIsBufferARB(name); }

    TestSupport::MainThreadServices services_;
    TestSupport::TempFolder folder;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
    IntrusivePtr<Mesh> mesh;
};

TEST_F(MeshDrawing, FlatPictureFacingTheCameraShowsItsPixels)
{
    constexpr uint32_t kW = 520, kH = 300; // 3 x 2 tiles, the last ones partly covered
    UsePicture(kW, kH);
    mesh->Build();
    ASSERT_EQ(mesh->GetBlocks().Count(), 6u);
    // Views over every tile and across the tile edges.
    const int32_t views[][2] = {{0, 0}, {180, 0}, {400, 0}, {0, 140}, {200, 200}, {330, 140}};
    for (const auto& v : views) {
        DrawView(v[0], v[1], kH);
        Capture("mesh_flat_" + std::to_string(v[0]) + "_" + std::to_string(v[1]));
        EXPECT_LE(MeanDifference(v[0], v[1], kW, kH), 2.0) << "view at " << v[0] << ", " << v[1];
    }
    for (const auto& block : mesh->GetBlocks()) {
        EXPECT_TRUE(block->isTextureReady);
        EXPECT_FALSE(block->isUploadPending);
        EXPECT_EQ(block->bitmap.info.format, 0u); // the CPU copies go with the upload
        EXPECT_TRUE(block->vertices.IsEmpty());
        EXPECT_EQ(block->primitiveKind, 1u);
    }
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 1u);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(MeshDrawing, ATileBeingRebuiltDrawsItsPreviousGeometry)
{
    UsePicture(200, 160);
    mesh->Build();
    DrawView(0, 0, 160);
    Mesh::BlockPtr block = mesh->GetBlocks()[0];
    const uint32_t before = block->indexCount;
    ASSERT_EQ(before, 200u * 160u * 4u);

    // An incremental rebuild that takes away the left half's positions; a worker has flagged the
    // block (its first step) and not finished it.
    footage->rebuildFlags = 0;
    footage->GetDrawImage()->UpdateIncremental();
    footage->ClearLayerChanges();
    footage->AddDirtyRect({0, 0, 101, 161});
    for (int32_t y = 0; y <= 160; ++y)
        for (int32_t x = 0; x < 100; ++x)
            footage->mergedGrid.Row(y)[x] = Vector3::Unset();
    mesh->Build();
    ASSERT_TRUE(block->isUploadPending);
    {
        Qel::Threading::ScopedLock lock(mesh->GetMutex());
        block->isBuilding = true;
    }
    DrawView(0, 0, 160);
    Capture("mesh_during_rebuild");
    EXPECT_EQ(block->indexCount, before);
    EXPECT_TRUE(block->isUploadPending);
    EXPECT_LE(MeanDifference(0, 0, 200, 160), 2.0);
    {
        Qel::Threading::ScopedLock lock(mesh->GetMutex());
        block->isBuilding = false;
    }
    // Finished: the next draw uploads the new geometry over the kept texture.
    DrawView(0, 0, 160);
    Capture("mesh_after_rebuild");
    EXPECT_EQ(block->indexCount, 100u * 160u * 4u);
    EXPECT_TRUE(pixels.Is(20.5f, 80.5f, 0x000000, 0));
    uint8_t expected[3];
    PictureColour(150, 79, expected);
    EXPECT_TRUE(pixels.Is(150.5f, 80.5f, (uint32_t(expected[0]) << 16) | (uint32_t(expected[1]) << 8) | expected[2], 2));

    // A full rebuild replaces the blocks at once; the old names go at the next drain.
    const uint32_t oldTexture = block->texture, oldVertices = block->vertexBuffer;
    footage->rebuildFlags = 1;
    footage->GetDrawImage()->Update();
    mesh->Build();
    EXPECT_NE(mesh->GetBlocks()[0].Get(), block.Get());
    EXPECT_EQ(block->RefCount(), 1u); // only this test holds it now
    block = nullptr;
    EXPECT_TRUE(IsBuffer(oldVertices) && glIsTexture(oldTexture));
    Zorbel::DeleteQueuedGlBuffers();
    Zorbel::DeleteQueuedTextures();
    EXPECT_FALSE(IsBuffer(oldVertices));
    EXPECT_FALSE(glIsTexture(oldTexture));
}

// Every tile whose vertices are all set draws the same quads, so they share one GL index buffer;
// a tile with a hole has its own, and going back and forth between the two deletes only what
// the tile owned.
TEST_F(MeshDrawing, FullTilesShareOneIndexBufferAndTheOthersKeepTheirOwn)
{
    constexpr uint32_t kW = 520, kH = 300; // the top two tiles full, the others partly covered
    UsePicture(kW, kH);
    mesh->Build();
    DrawView(0, 0, kH);
    Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 6u);
    const uint32_t shared = blocks[0]->indexBuffer;
    ASSERT_TRUE(IsBuffer(shared));
    EXPECT_TRUE(blocks[0]->isIndexBufferShared && blocks[1]->isIndexBufferShared);
    EXPECT_EQ(blocks[1]->indexBuffer, shared);
    EXPECT_EQ(blocks[0]->indexCount, 256u * 256u * 4u);
    // Their texture coordinates are shared too: their own buffers hold positions alone.
    const auto vertexBytes = [](const Mesh::Block& block) {
        Detail::ScopedBufferBinding binding(GL_ARRAY_BUFFER_ARB, block.vertexBuffer);
        return Detail::GetBoundArrayBufferSize();
    };
    EXPECT_TRUE(blocks[0]->isTexCoordShared && blocks[1]->isTexCoordShared);
    EXPECT_EQ(vertexBytes(*blocks[0]), int32_t(257 * 257 * sizeof(Detail::PositionVertex)));
    for (uint32_t i = 2; i < 6; ++i) {
        EXPECT_FALSE(blocks[i]->isTexCoordShared) << i;
        EXPECT_EQ(vertexBytes(*blocks[i]), int32_t(blocks[i]->vertexCount * sizeof(Detail::TexturedVertex))) << i;
        EXPECT_FALSE(blocks[i]->isIndexBufferShared) << i;
        EXPECT_TRUE(IsBuffer(blocks[i]->indexBuffer)) << i;
        EXPECT_NE(blocks[i]->indexBuffer, shared) << i;
    }
    Capture("mesh_shared_indices");
    EXPECT_LE(MeanDifference(0, 0, kW, kH), 2.0);

    // A hole in the first tile: it gets quads of its own, the second keeps the shared ones.
    const auto rebuild = [&](const Vector3& value) {
        footage->rebuildFlags = 0;
        footage->GetDrawImage()->UpdateIncremental();
        footage->ClearLayerChanges();
        footage->AddDirtyRect({100, 100, 1, 1});
        footage->mergedGrid.Row(100)[100] = value;
        mesh->Build();
        DrawView(0, 0, kH);
        Zorbel::DeleteQueuedGlBuffers();
    };
    const Vector3 kept = footage->mergedGrid.Row(100)[100];
    rebuild(Vector3::Unset());
    Capture("mesh_shared_indices_hole");
    const uint32_t own = blocks[0]->indexBuffer;
    EXPECT_FALSE(blocks[0]->isIndexBufferShared);
    EXPECT_FALSE(blocks[0]->isTexCoordShared);
    EXPECT_TRUE(IsBuffer(own));
    EXPECT_NE(own, shared);
    EXPECT_EQ(blocks[0]->indexCount, (256u * 256u - 4u) * 4u);
    EXPECT_TRUE(IsBuffer(shared));
    EXPECT_EQ(blocks[1]->indexBuffer, shared);
    EXPECT_TRUE(pixels.Is(100.5f, float(kHeight) - 100.5f, 0x000000, 0)); // the hole shows the clear colour
    DrawView(300, 0, kH);
    Capture("mesh_shared_indices_second_tile");
    EXPECT_LE(MeanDifference(300, 0, kW, kH), 2.0);

    // Whole again: back to the shared buffer, and the tile's own goes.
    rebuild(kept);
    EXPECT_TRUE(blocks[0]->isIndexBufferShared);
    EXPECT_TRUE(blocks[0]->isTexCoordShared);
    EXPECT_EQ(blocks[0]->indexBuffer, shared);
    EXPECT_FALSE(IsBuffer(own));
    Capture("mesh_shared_indices_whole_again");
    EXPECT_LE(MeanDifference(0, 0, kW, kH), 2.0);

    // Blocks going do not take the shared buffers with them; the mesh going does.
    const uint32_t other = blocks[2]->indexBuffer;
    const uint32_t coordinates = mesh->GetFullTileTexCoordBuffer();
    blocks.Clear();
    mesh->ReleaseBlocks();
    Zorbel::DeleteQueuedGlBuffers();
    EXPECT_TRUE(IsBuffer(shared));
    EXPECT_TRUE(IsBuffer(coordinates));
    EXPECT_FALSE(IsBuffer(other));
    mesh = nullptr;
    Zorbel::DeleteQueuedGlBuffers();
    EXPECT_FALSE(IsBuffer(shared));
    EXPECT_FALSE(IsBuffer(coordinates));
}

// A full tile needs no memory of its own to draw: its quads are the mesh's shared buffer, so a
// hand-over that finds no memory still leaves it drawn as it was.
TEST_F(MeshDrawing, AFullTileHandedOverWithoutMemoryStillDraws)
{
    constexpr uint32_t kW = kTwoFullTilesW, kH = kTwoFullTilesH;
    const Mesh::BlockArray blocks = DrawThenRebuildTheFirstTile();
    ASSERT_EQ(blocks.Count(), 6u);
    ASSERT_TRUE(blocks[0]->isIndexBufferShared);
    Capture("mesh_full_tile_before"); // the drawing before the rebuild
    EXPECT_LE(MeanDifference(0, 0, kW, kH), 2.0);
    // The first tile, built again as it was, is handed over while no memory can be had.
    ASSERT_TRUE(blocks[0]->isUploadPending);
    Mesh::FinishedBlock finished;
    {
        Qel::ScopedAllocationFailure failing;
        ASSERT_TRUE(mesh->TakeFinished(finished));
    }
    ASSERT_EQ(finished.block, blocks[0]);
    mesh->Upload(finished);
    DrawView(0, 0, kH);
    Zorbel::DeleteQueuedGlBuffers();
    Capture("mesh_full_tile_without_memory");
    EXPECT_TRUE(blocks[0]->indexBuffer != 0 && blocks[0]->indexCount == 256u * 256u * 4u)
        << "the tile lost its quads";
    EXPECT_LE(MeanDifference(0, 0, kW, kH), 2.0);
}

// A full tile whose positions found no memory for their copy comes as vertices of its own, as
// any other tile: it draws them with the shared quads.
TEST_F(MeshDrawing, AFullTileThatKeptItsOwnVerticesDrawsThem)
{
    constexpr uint32_t kW = kTwoFullTilesW, kH = kTwoFullTilesH;
    const Mesh::BlockArray blocks = DrawThenRebuildTheFirstTile();
    ASSERT_EQ(blocks.Count(), 6u);
    Mesh::FinishedBlock finished;
    ASSERT_TRUE(mesh->TakeFinished(finished));
    ASSERT_EQ(finished.block, blocks[0]);
    ASSERT_EQ(finished.positions.Count(), 257u * 257u);
    ASSERT_TRUE(finished.vertices.Reserve(finished.positions.Count()));
    for (uint32_t n = 0; n < finished.positions.Count(); ++n) {
        const Detail::PositionVertex& p = finished.positions[n];
        finished.vertices.PushBack(Detail::TexturedVertex{float(n % 257u) / 256.0f, float(n / 257u) / 256.0f, p.x, p.y, p.z});
    }
    finished.positions.Clear();
    mesh->Upload(finished);
    EXPECT_FALSE(blocks[0]->isTexCoordShared);
    EXPECT_TRUE(blocks[0]->isIndexBufferShared);
    EXPECT_EQ(blocks[0]->vertexCount, 257u * 257u);
    DrawView(0, 0, kH);
    Zorbel::DeleteQueuedGlBuffers();
    Capture("mesh_full_tile_own_vertices");
    EXPECT_LE(MeanDifference(0, 0, kW, kH), 2.0);
}

TEST_F(MeshDrawing, EmptyReducerResultDrawsNothing)
{
    UsePicture(200, 160);
    mesh->Build();
    DrawView(0, 0, 160);
    ASSERT_EQ(mesh->GetBlocks().Count(), 1u);
    const uint32_t oldVertices = mesh->GetBlocks()[0]->vertexBuffer;
    ASSERT_TRUE(IsBuffer(oldVertices));

    mesh->BuildFromReducer(); // the stand-in reducer holds no result
    DrawView(0, 0, 160);
    Capture("mesh_empty_reducer");
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 1u);
    EXPECT_EQ(blocks[0]->vertexBuffer, 0u);
    EXPECT_EQ(blocks[0]->indexBuffer, 0u);
    EXPECT_FALSE(blocks[0]->isUploadPending);
    EXPECT_TRUE(pixels.Is(100.5f, 80.5f, 0x000000, 0));
    EXPECT_TRUE(pixels.Is(10.5f, 10.5f, 0x000000, 0));
    // The replaced tile's names are deleted at the next drain, on this thread.
    EXPECT_TRUE(IsBuffer(oldVertices));
    Zorbel::DeleteQueuedGlBuffers();
    Zorbel::DeleteQueuedTextures();
    EXPECT_FALSE(IsBuffer(oldVertices));
}

// A frame of the view spends at most its budget on uploads but always takes one block, so a big
// picture fills in over several frames; a frame that must show everything (a movie frame, this
// read-back) takes every waiting block. The frame loop is kept awake exactly while blocks wait.
TEST_F(MeshDrawing, AViewFrameUploadsWithinItsBudgetAndAWholeFrameUploadsEverything)
{
    constexpr uint32_t kW = 1300, kH = 300; // 6 x 2 tiles
    ASSERT_FALSE(Detail::HasWaitingUploads()) << "another mesh left blocks waiting";
    UsePicture(kW, kH);
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 12u);
    EXPECT_EQ(mesh->GetFinishedCount(), 12u);
    EXPECT_TRUE(Detail::HasWaitingUploads());

    // A budget spent before the first upload still takes one block a frame.
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        DrawView(0, 0, kH, 0);
        EXPECT_EQ(CountUploaded(blocks), frame);
        EXPECT_EQ(mesh->GetFinishedCount(), 12u - frame);
    }
    // The frame's shared allowance: at least one more, whatever the machine's speed, and what
    // the uploads took is gone from it for the frame's other pictures.
    Detail::NoteSceneDrawn();
    const uint32_t allowance = Detail::GetFrameUploadAllowance();
    DrawView(0, 0, kH, allowance);
    EXPECT_GE(CountUploaded(blocks), 4u);
    EXPECT_LT(Detail::GetFrameUploadAllowance(), allowance);

    DrawView(0, 0, kH);
    Capture("mesh_budget_all");
    EXPECT_EQ(CountUploaded(blocks), 12u);
    EXPECT_EQ(mesh->GetFinishedCount(), 0u);
    EXPECT_FALSE(Detail::HasWaitingUploads()) << "the loop would never rest";
    for (const auto& block : blocks) {
        EXPECT_FALSE(block->isUploadPending);
        EXPECT_EQ(block->bitmap.info.format, 0u);
        EXPECT_TRUE(block->vertices.IsEmpty());
    }
    EXPECT_LE(MeanDifference(0, 0, kW, kH), 2.0);

    // Blocks that leave the mesh before a frame took them stop counting as waiting.
    footage->rebuildFlags = 1;
    footage->GetDrawImage()->Update();
    mesh->Build();
    EXPECT_TRUE(Detail::HasWaitingUploads());
    mesh->ReleaseBlocks();
    EXPECT_FALSE(Detail::HasWaitingUploads());
}

// While frames take finished blocks, the pass runs no further ahead of them than the mesh's bound
// (and one block per worker that found room at once): with uploads slower than the builds, the
// pass can only end once most blocks have been taken, and what waits never passes the bound.
TEST_F(MeshDrawing, ThePassWaitsForSlowUploadsWithinItsBound)
{
    constexpr uint32_t kW = 1300, kH = 600; // 6 x 3 tiles
    constexpr uint32_t kTiles = 18, kWorkers = 4;
    // A full tile's vertices and RGB pixels, the most any block of this picture holds.
    constexpr uint64_t kTileBytes = 257u * 257u * sizeof(Detail::TexturedVertex) + 256u * 256u * 4u;
    constexpr uint64_t kBound = kTileBytes * 3 / 2;
    UsePicture(kW, kH);
    Qel::Threading::ThreadPool pool(kWorkers);
    mesh->SetBuildPool(&pool);
    mesh->SetMaxWaitingBytes(kBound);
    mesh->UploadFinished(0); // the view's first frame, before the pass: nothing to take yet

    std::atomic<bool> done{false};
    std::thread pass([&] {
        mesh->Build();
        done = true;
    });
    uint32_t takenBeforeEnd = 0;
    uint64_t mostWaiting = 0;
    while (!done) {
        const uint64_t waiting = mesh->GetWaitingBytes();
        mostWaiting = std::max(mostWaiting, waiting);
        EXPECT_LE(waiting, kBound + kWorkers * kTileBytes) << "the pass ran ahead of the uploads";
        // One block a frame, and a slow frame: the pass builds far faster than this.
        takenBeforeEnd += mesh->UploadFinished(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    pass.join();
    EXPECT_GT(mostWaiting, 0u) << "no block ever waited";
    // At the end at most the bound's worth (three of the last row's smaller tiles) and one block
    // per worker wait: the rest were taken.
    EXPECT_GE(takenBeforeEnd, kTiles - 3 - kWorkers);
    EXPECT_LE(mesh->GetWaitingBytes(), kBound + kWorkers * kTileBytes);
    EXPECT_EQ(mesh->GetFinishedCount() + takenBeforeEnd, kTiles);

    mesh->UploadFinished();
    EXPECT_EQ(CountUploaded(mesh->GetBlocks()), kTiles);
    EXPECT_EQ(mesh->GetWaitingBytes(), 0u);
    EXPECT_FALSE(Detail::HasWaitingUploads());
    mesh->SetBuildPool(nullptr);
}

// The bound holds the pass only while frames take: a view that stops drawing (hidden, minimised,
// the program busy elsewhere) lets the pass finish after a while, whatever waits; blocks that
// leave the mesh stop counting against the bound.
TEST_F(MeshDrawing, APassWhoseBlocksNoFrameTakesStillEnds)
{
    constexpr uint32_t kW = 1300, kH = 600; // 6 x 3 tiles
    UsePicture(kW, kH);
    mesh->SetMaxWaitingBytes(1); // one waiting block fills it
    mesh->UploadFinished(0);     // a frame was drawn once, then none comes
    mesh->Build();               // here, on the thread that would draw the frames
    EXPECT_EQ(mesh->GetFinishedCount(), 18u);
    EXPECT_GT(mesh->GetWaitingBytes(), uint64_t(18) * 257u * 257u * sizeof(Detail::TexturedVertex) / 2);
    EXPECT_TRUE(Detail::HasWaitingUploads());
    EXPECT_EQ(CountUploaded(mesh->GetBlocks()), 0u);

    // A full rebuild replaces every waiting block: the new ones wait, the old ones no longer count.
    const uint64_t firstBuild = mesh->GetWaitingBytes();
    footage->rebuildFlags = 1;
    footage->GetDrawImage()->Update();
    mesh->SetMaxWaitingBytes(0); // no bound: the pass runs freely
    mesh->Build();
    EXPECT_EQ(mesh->GetFinishedCount(), 18u);
    EXPECT_EQ(mesh->GetWaitingBytes(), firstBuild);
    mesh->ReleaseBlocks();
    EXPECT_EQ(mesh->GetWaitingBytes(), 0u);
    EXPECT_FALSE(Detail::HasWaitingUploads());
}

// Frames that go on drawing the scene without this mesh (its footage hidden or removed) take
// nothing from it: the pass does not wait for them, however recently the mesh was last drawn
// (the patience for frames that stop altogether is seconds, far longer than this pass).
TEST_F(MeshDrawing, APassDoesNotWaitForFramesThatNoLongerDrawItsMesh)
{
    UsePicture(1300, 600); // 6 x 3 tiles: more than the workers, so some find the bound full
    mesh->SetMaxWaitingBytes(1); // one waiting block fills it
    mesh->UploadFinished(0);     // drawn just now
    for (uint64_t i = 0; i < Detail::kStaleUploadScenes; ++i)
        Detail::NoteSceneDrawn(); // then frames without it
    const auto start = std::chrono::steady_clock::now();
    mesh->Build();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(mesh->GetFinishedCount(), 18u);
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "the workers waited for frames that no longer draw the mesh";
    mesh->ReleaseBlocks();
}

// Where a tile's relief has not been uploaded yet the picture is drawn flat on the base layer's
// plane, not left in the clear colour: with every position at the base depth the view looks the
// same whichever tiles are there.
class MeshStandIn : public MeshDrawing {
protected:
    static constexpr int32_t kW = 520, kH = 300; // 3 x 2 tiles

    void SetUp() override
    {
        MeshDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(footage->AddLayer());
        UsePicture(kW, kH);
        const IntrusivePtr<UnProjectionPlane> plane = footage->GetLayers().At(0)->GetUnProjectionPlane();
        ASSERT_TRUE(plane);
        const auto property = plane->GetProperty();
        const Detail::UnProjector camera(footage->GetUnProjectionParam(), property.direction, property.position);
        ASSERT_TRUE(camera.isFlat) << "a new layer's plane faces the camera";
        for (int32_t y = 0; y <= kH; ++y)
            for (int32_t x = 0; x <= kW; ++x)
                footage->mergedGrid.Row(y)[x] = camera.UnprojectPixel(x, y);
        origin = camera.UnprojectPixel(0, 0);
        const Vector3 far = camera.UnprojectPixel(kW, kH);
        perPixelX = (far.x - origin.x) / kW;
        perPixelY = (far.y - origin.y) / kH;
        ASSERT_GT(std::abs(perPixelX), 0.0);
        ASSERT_GT(std::abs(perPixelY), 0.0);
    }

    // As DrawView, in the plane's coordinates.
    void DrawPlaneView(int32_t ox, int32_t top, uint32_t budget)
    {
        BeginFrame();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(origin.x + ox * perPixelX, origin.x + (ox + kWidth) * perPixelX, origin.y + (top + kHeight) * perPixelY,
                origin.y + top * perPixelY, -1e6, 1e6);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        DrawMesh(budget);
    }

    Vector3 origin;
    double perPixelX = 0, perPixelY = 0;
};

TEST_F(MeshStandIn, TilesNotUploadedYetShowThePictureFlat)
{
    if (const char* why = TestSupport::WhyNoTexturedDrawing())
        GTEST_SKIP() << why;
    // As soon as a pass has fetched the picture, before it has chosen any tile, the picture is
    // there flat. The first frame shows the footage, as in the program, before the pass runs.
    DrawPlaneView(180, 140, 0);
    Capture("mesh_stand_in_before_pass");
    EXPECT_TRUE(pixels.Is(100.5f, 80.5f, 0x000000, 0));
    footage->rebuildFlags = 1;
    footage->GetDrawImage()->Update();
    ASSERT_TRUE(mesh->GetBlocks().IsEmpty());
    DrawPlaneView(180, 140, 0);
    Capture("mesh_stand_in_before_tiles");
    EXPECT_LE(MeanDifference(180, 140, kW, kH), 2.0);

    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 6u);

    // Nothing can be taken (every block is being built again): the frame is all stand-in.
    {
        Qel::Threading::ScopedLock lock(mesh->GetMutex());
        for (const auto& block : blocks)
            block->isBuilding = true;
    }
    DrawPlaneView(180, 140, 0);
    Capture("mesh_stand_in_whole");
    EXPECT_EQ(CountUploaded(blocks), 0u);
    EXPECT_LE(MeanDifference(180, 140, kW, kH), 2.0);
    {
        Qel::Threading::ScopedLock lock(mesh->GetMutex());
        for (const auto& block : blocks)
            block->isBuilding = false;
    }

    // One tile a frame: the window spans four tiles, some relief and some stand-in.
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        DrawPlaneView(180, 140, 0);
        Capture("mesh_stand_in_" + std::to_string(frame));
        EXPECT_EQ(CountUploaded(blocks), frame);
        EXPECT_LE(MeanDifference(180, 140, kW, kH), 2.0) << "frame " << frame;
    }
    DrawPlaneView(180, 140, Mesh::kUnboundedUpload);
    Capture("mesh_stand_in_all");
    EXPECT_EQ(CountUploaded(blocks), 6u);
    EXPECT_LE(MeanDifference(180, 140, kW, kH), 2.0);

    // Once every tile draws itself the stand-in is not drawn: a tile whose relief is empty shows
    // nothing there.
    footage->rebuildFlags = 0;
    footage->GetDrawImage()->UpdateIncremental();
    footage->ClearLayerChanges();
    footage->AddDirtyRect({0, 0, kW + 1, kH + 1});
    footage->mergedGrid.FillRect({0, 0, kW + 1, kH + 1}, Vector3::Unset());
    mesh->Build();
    DrawPlaneView(180, 140, Mesh::kUnboundedUpload);
    Capture("mesh_stand_in_empty_relief");
    EXPECT_TRUE(pixels.Is(100.5f, 80.5f, 0x000000, 0));
}

// A frame that draws tiles from the stand-in, or nothing where the pass has not got to, says the
// scene was not drawn whole, so that the resting view keeps no picture of it; a frame with every
// tile's relief in place does not, whatever that relief holds.
TEST_F(MeshStandIn, AFrameWithTilesStillToComeSaysTheSceneWasNotDrawnWhole)
{
    const auto leftOut = [this](uint32_t budget) {
        const uint64_t before = Detail::GetIncompleteDraws();
        DrawPlaneView(180, 140, budget);
        return Detail::GetIncompleteDraws() != before;
    };
    // No picture read yet draws nothing and has nothing on its way, as a picture that cannot be
    // read never has: the view at rest may keep it (a pass that brings tiles changes the scene).
    EXPECT_FALSE(leftOut(0)) << "before the pass";
    footage->rebuildFlags = 1;
    footage->GetDrawImage()->Update();
    ASSERT_TRUE(mesh->GetBlocks().IsEmpty());
    EXPECT_TRUE(leftOut(0)) << "the stand-in before any tile";
    mesh->Build();
    const Mesh::BlockArray blocks = mesh->GetBlocks();
    ASSERT_EQ(blocks.Count(), 6u);
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        EXPECT_TRUE(leftOut(0)) << "frame " << frame << " of one upload each";
        EXPECT_EQ(CountUploaded(blocks), frame);
    }
    EXPECT_FALSE(leftOut(0)) << "the frame that uploads the last tile draws it";
    EXPECT_EQ(CountUploaded(blocks), 6u);
    EXPECT_FALSE(leftOut(0));

    // Empty relief is drawn whole: nothing is missing there.
    footage->rebuildFlags = 0;
    footage->GetDrawImage()->UpdateIncremental();
    footage->ClearLayerChanges();
    footage->AddDirtyRect({0, 0, kW + 1, kH + 1});
    footage->mergedGrid.FillRect({0, 0, kW + 1, kH + 1}, Vector3::Unset());
    mesh->Build();
    EXPECT_FALSE(leftOut(Mesh::kUnboundedUpload));
}

// ---- A pass waiting for uploads gives way to the project's operations ---------------------------

// A real pass of a footage in a project, on the background thread, whose frames take its tiles
// one at a time: the project's operations queue behind it there.
class MeshBesideOperations : public TestSupport::FootageGlScene {
protected:
    static constexpr uint32_t kW = 1300, kH = 600; // 6 x 3 tiles
    static constexpr uint32_t kTiles = 18;

    void SetUp() override
    {
        TestSupport::FootageGlScene::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WatchProject();
    }
    // The project's notices, and the footage's mesh on the test's workers with a bound that one
    // waiting tile fills.
    void WatchProject()
    {
        log = TestSupport::OperationLog();
        log.Connect(*project);
        mesh = footage->GetMesh();
        ASSERT_TRUE(mesh);
        mesh->SetBuildPool(&pool);
        mesh->SetMaxWaitingBytes(1);
    }
    // The next case of a table: a new project and footage, watched as the first.
    void StartOver()
    {
        DropFootage();
        NewFootage();
        WatchProject();
    }
    void TearDown() override
    {
        if (mesh)
            mesh->SetBuildPool(nullptr);
        mesh = nullptr;
        TestSupport::FootageGlScene::TearDown();
    }

    // Starts the footage's first pass and serves the main queue, drawing frames of the view that
    // find nothing to take, until a built tile waits: from then on the workers wait for the
    // frames.
    void StartPassUntilItWaitsForUploads()
    {
        SetPicture(Picture(kW, kH));
        mesh->UploadFinished(0); // the view's first frame, before the pass
        footage->EnableProcess();
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
            if (mesh->GetFinishedCount() != 0)
                return true;
            mesh->UploadFinished(0);
            return false;
        })) << "the pass never built a tile";
    }
    // The tiles built so far: handed over to the view, or waiting for it.
    uint32_t BuiltTiles() const
    {
        const Mesh::BlockArray blocks = mesh->GetBlocks();
        const auto uploaded = [](const Mesh::BlockPtr& b) { return b->isUploaded; };
        return uint32_t(std::count_if(blocks.begin(), blocks.end(), uploaded)) + mesh->GetFinishedCount();
    }

    Qel::Threading::ThreadPool pool{2};
    IntrusivePtr<Mesh> mesh;
    TestSupport::OperationLog log;
};

// Asks for a save under path when the pass has fetched its picture (the footage's first image
// event), long before its layers, grids and tiles.
struct SaveOnImage {
    Project* project;
    std::string path;
    int events = 0;
    void OnImage(_2DFootage&, const void*)
    {
        if (events++ == 0)
            project->SaveAs(Wide(path));
    }
};

// Notes how many tiles were built when an operation began (on the main thread).
struct TilesAtBegin {
    std::function<uint32_t()> count;
    int64_t built = -1;
    void OnBegin(Project&, uint32_t) { built = count(); }
};

// A save, a model export or an open asked for while the pass waits for the frames to take its tiles begins
// without waiting for them (this test takes none meanwhile; the pass would otherwise wait for
// seconds and then build every tile first). After a save the tiles left behind still come, with
// their pixels, and the file was written; an open drops the footage, whose tiles are then neither built nor kept.
TEST_F(MeshBesideOperations, AnOperationAskedWhileThePassWaitsForUploadsBeginsAtOnce)
{
    const std::string other = folder.File("other.ostprj");
    {
        const IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
        TestSupport::FillWithEveryKind(*source);
        ASSERT_TRUE(source->SaveFile(Wide(other)));
    }
    const std::string saved = folder.File("saved.ostprj");
    const std::string model = folder.File("model.obj");
    struct Case {
        const char* name;
        std::function<void()> ask;
        Project::StartList Project::*begin;
        const char* end;
        bool keepsFootage;
        const std::string& written; // the file the operation writes; empty: none
    };
    const std::string none;
    const Case cases[] = {
        {"save", [&] { project->SaveAs(Wide(saved)); }, &Project::OnSaveBegin, "save end", true, saved},
        {"model export", [&] { project->ExportModel(Wide(model)); }, &Project::OnExportBegin, "export end", true,
         model},
        {"open", [&] { project->Open(Wide(other)); }, &Project::OnLoadBegin, "load end", false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0])
            StartOver();
        StartPassUntilItWaitsForUploads();
        if (HasFatalFailure())
            return;
        TilesAtBegin atBegin{[&] { return BuiltTiles(); }};
        Project::StartList& begin = (*project).*c.begin;
        begin.Connect(&atBegin, &TilesAtBegin::OnBegin);
        c.ask();
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return log.Count(c.end) == 1 && !project->IsBusy(); }))
            << "the operation never ended";
        begin.Disconnect(&atBegin, &TilesAtBegin::OnBegin);
        ASSERT_GE(atBegin.built, 1) << "the operation never began";
        EXPECT_LT(atBegin.built, int64_t(kTiles)) << "the operation waited for the pass to build every tile";
        EXPECT_EQ(log.LastResult(), int(Project::OperationResult::kSucceeded));

        // Frames take whatever comes until no pass is left.
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
            mesh->UploadFinished(0);
            return footage->GetPendingProcessCount() == 0 && mesh->GetFinishedCount() == 0;
        })) << "the passes never ended";
        const Mesh::BlockArray blocks = mesh->GetBlocks();
        if (!c.keepsFootage) {
            EXPECT_TRUE(blocks.IsEmpty()) << "the dropped footage kept its tiles";
            EXPECT_FALSE(footage->IsProcessEnabled());
            continue;
        }
        EXPECT_TRUE(std::filesystem::exists(c.written));
        ASSERT_EQ(blocks.Count(), kTiles);
        for (const Mesh::BlockPtr& block : blocks) {
            EXPECT_TRUE(block->isUploaded) << block->rect.x << ", " << block->rect.y;
            EXPECT_NE(block->texture, 0u) << block->rect.x << ", " << block->rect.y << " came without its pixels";
        }
    }
}

// The pass waits for the main thread once it has fetched its picture (the image event), long
// before its layers, grids and tiles, which take many seconds for a photograph: a save asked for
// there runs before the pass goes on, and the pass then builds every tile.
TEST_F(MeshBesideOperations, ASaveAskedWhileThePassFetchesItsPictureRunsBeforeTheRestOfThePass)
{
    const std::string saved = folder.File("saved.ostprj");
    SaveOnImage onImage{project.Get(), saved};
    footage->imageEvent.Connect(&onImage, &SaveOnImage::OnImage);
    TilesAtBegin atBegin{[&] { return uint32_t(mesh->GetBlocks().Count()); }};
    project->OnSaveBegin.Connect(&atBegin, &TilesAtBegin::OnBegin);
    mesh->SetMaxWaitingBytes(0); // no frames here: the pass runs freely
    SetPicture(Picture(kW, kH));
    footage->EnableProcess();
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
        return log.Count("save end") == 1 && !project->IsBusy() && footage->GetPendingProcessCount() == 0;
    })) << "the save or the pass never ended";
    footage->imageEvent.Disconnect(&onImage, &SaveOnImage::OnImage);
    project->OnSaveBegin.Disconnect(&atBegin, &TilesAtBegin::OnBegin);
    ASSERT_GE(onImage.events, 1) << "the pass never fetched its picture";
    EXPECT_EQ(atBegin.built, 0) << "the save waited for the pass to reach its tiles";
    EXPECT_EQ(log.LastResult(), int(Project::OperationResult::kSucceeded));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(mesh->GetBlocks().Count(), kTiles);
    EXPECT_EQ(mesh->GetFinishedCount(), kTiles) << "the pass built every tile after the save";
}

// The program's end raised as a save that runs inside the pass begins: the pass is given up, but
// the save nested in it is not (only an export gives way to the end). Its writing is never told
// to give up (as its file's steps are made durable, on the thread that writes it), and the file
// loads.
TEST_F(MeshBesideOperations, ASaveInsideThePassFinishesWholeWhenTheProgramEnds)
{
    const std::string saved = folder.File("saved.ostprj");
    static std::atomic<int> s_durableSteps{0}, s_stepsToldToGiveUp{0};
    s_durableSteps = 0;
    s_stepsToldToGiveUp = 0;
    Platform::AtomicFileWriter::WatchDurableStepsForTesting([](Platform::AtomicFileWriter::DurableStep,
                                                               const std::string&) {
        ++s_durableSteps;
        if (Qel::ShouldAbandonWork())
            ++s_stepsToldToGiveUp;
    });
    struct Resume {
        ~Resume()
        {
            Platform::AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
            Qel::ResumeWork();
        }
    } resume;
    SaveOnImage onImage{project.Get(), saved};
    footage->imageEvent.Connect(&onImage, &SaveOnImage::OnImage);
    struct EndAtBegin {
        std::function<uint32_t()> count;
        int64_t built = -1;
        void OnBegin(Project&, uint32_t)
        {
            built = count();
            Qel::AbandonWork();
        }
    } atBegin{[&] { return uint32_t(mesh->GetBlocks().Count()); }};
    project->OnSaveBegin.Connect(&atBegin, &EndAtBegin::OnBegin);
    mesh->SetMaxWaitingBytes(0); // no frames here: the pass runs freely
    SetPicture(Picture(kW, kH));
    footage->EnableProcess();
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
        return log.Count("save end") == 1 && !project->IsBusy() && footage->GetPendingProcessCount() == 0;
    })) << "the save or the pass never ended";
    footage->imageEvent.Disconnect(&onImage, &SaveOnImage::OnImage);
    project->OnSaveBegin.Disconnect(&atBegin, &EndAtBegin::OnBegin);
    ASSERT_GE(onImage.events, 1) << "the pass never fetched its picture";
    EXPECT_EQ(atBegin.built, 0) << "the save did not run inside the pass";
    EXPECT_TRUE(Qel::IsWorkAbandoned());
    EXPECT_LT(mesh->GetBlocks().Count(), kTiles) << "the pass was not given up";
    EXPECT_GE(s_durableSteps.load(), 2) << "the save's file was not made durable";
    EXPECT_EQ(s_stepsToldToGiveUp.load(), 0) << "the save was told to give up at the program's end";
    Qel::ResumeWork();
    EXPECT_EQ(log.LastResult(), int(Project::OperationResult::kSucceeded));
    const IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
    EXPECT_TRUE(loaded->LoadFile(Wide(saved))) << "the save wrote no file that loads";
}

// ---- What a pass gives a request asked while it runs ------------------------------------------

// The movie's frames draw every tile: a movie asked while the pass waits for the frames to take its
// tiles leaves them to be built (no tile is left for a later pass), and a movie asked at the end of
// a save written inside the pass runs after every pass asked before it, a second footage dropped
// at that moment included. Either way every tile is built by the movie's begin, and the movie's
// file is the one the same movie makes at rest.
TEST_F(MeshBesideOperations, AMovieAskedWhileThePassBuildsRunsAfterEveryTileItDraws)
{
    enum class When { kDuringUploadWait, kAtTheEndOfASaveInsideThePass };
    const struct Case {
        const char* name;
        When when;
    } cases[] = {
        {"during the upload wait", When::kDuringUploadWait},
        {"at a save's end, a second footage dropped", When::kAtTheEndOfASaveInsideThePass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0])
            StartOver();
        ASSERT_TRUE(Zorbel::LoadFramebufferTable());
        ProjectProperty property = project->GetProperty();
        property.projectionParam.screenSize = {64, 36};
        property.exportParam.simpleMovieParam.time = 0.1;
        project->ApplyProjectSettings(property, nullptr);
        Ostrel::Export::ScriptedCompressorChooser chooser{
            {{Ostrel::Export::ChoiceResult::kChosen, {Ostrel::Export::VideoCompressorKind::kUncompressed, 85}},
             {Ostrel::Export::ChoiceResult::kChosen, {Ostrel::Export::VideoCompressorKind::kUncompressed, 85}}}};
        project->GetMovieExporter()->SetCompressorChooser(&chooser);
        const std::string during = folder.File("during.avi"), rest = folder.File("rest.avi");

        // Every tile of every footage built (handed over or waiting for the view).
        IntrusivePtr<_2DFootage> second;
        const auto everyTileBuilt = [&] {
            bool built = BuiltTiles() == kTiles;
            if (second) {
                const IntrusivePtr<Mesh> m = second->GetMesh();
                built = built && !m->GetBlocks().IsEmpty() && m->GetFinishedCount() == m->GetBlocks().Count();
            }
            return built;
        };
        struct AtBegin {
            std::function<bool()> built;
            int begins = 0;
            bool whole = false;
            void OnBegin(Project&, uint32_t)
            {
                if (begins++ == 0)
                    whole = built();
            }
        } atBegin{everyTileBuilt};
        project->OnExportBegin.Connect(&atBegin, &AtBegin::OnBegin);
        struct MovieAtSaveEnd {
            std::function<void()> act;
            void OnEnd(Project&, Project::OperationResult) { act(); }
        } atSaveEnd{[&] {
            second = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
            ASSERT_TRUE(second);
            second->GetMesh()->SetMaxWaitingBytes(0); // no frames take from it: it builds freely
            second->GetDrawImage()->SetFileName(Put("second.png", Picture(300, 200)), nullptr);
            second->EnableProcess();
            project->ExportMovie(Wide(during));
        }};

        StartPassUntilItWaitsForUploads();
        if (HasFatalFailure())
            return;
        if (c.when == When::kDuringUploadWait) {
            project->ExportMovie(Wide(during));
        } else {
            project->OnSaveEnd.Connect(&atSaveEnd, &MovieAtSaveEnd::OnEnd);
            project->SaveAs(Wide(folder.File("saved.ostprj")));
        }
        // Frames take whatever comes until the movie has ended and no pass is left.
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
            mesh->UploadFinished(0);
            return log.Count("export end") == 1 && !project->IsBusy() && footage->GetPendingProcessCount() == 0 &&
                   (!second || second->GetPendingProcessCount() == 0);
        })) << "the movie or the passes never ended";
        project->OnSaveEnd.Disconnect(&atSaveEnd, &MovieAtSaveEnd::OnEnd);
        ASSERT_EQ(atBegin.begins, 1) << "the movie never began";
        EXPECT_EQ(log.LastResult(), int(Project::OperationResult::kSucceeded));
        EXPECT_TRUE(atBegin.whole) << "the movie began before every tile it draws was built";
        for (const Mesh::BlockPtr& block : mesh->GetBlocks())
            EXPECT_FALSE(block->isDeferred) << "a tile was left for a later pass";

        // The same movie at rest.
        project->ExportMovie(Wide(rest));
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
            mesh->UploadFinished(0);
            return log.Count("export end") == 2 && !project->IsBusy();
        })) << "the movie at rest never ended";
        project->OnExportBegin.Disconnect(&atBegin, &AtBegin::OnBegin);
        project->GetMovieExporter()->SetCompressorChooser(nullptr);
        const std::string a = TestSupport::ReadBytes(during), b = TestSupport::ReadBytes(rest);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "the movie asked while the pass built differs from the movie at rest";
        second.Reset();
    }
}

// Every stage of a pass looks for a waiting request while it works: a save, a model export and an
// open asked once a stage has begun each begin before that stage has finished (an open stops the
// stage instead). The stage's begin holds the pass until the request is made, so the request is
// there for the stage's first look; the order of the begin notice and the stage's end is taken
// from one counter.
struct StageWatch {
    std::string stage;
    Platform::Event reached{Platform::Event::Mode::ManualReset};
    Platform::Event asked{Platform::Event::Mode::ManualReset};
    std::atomic<int> counter{0};
    std::atomic<int> endedWhole{0}; // the counter's value when the stage ended whole; 0: never
    std::atomic<int> begun{0};      // the counter's value at the request's begin notice
    std::atomic<bool> held{false};

    static StageWatch* s_current;
    static void Observe(Qel::WorkStageEvent event, const char* name)
    {
        StageWatch* w = s_current;
        if (w == nullptr || name == nullptr || w->stage != name)
            return;
        if (event == Qel::WorkStageEvent::kBegins && !w->held.exchange(true)) {
            w->reached.Set();
            w->asked.Wait(uint32_t(std::chrono::milliseconds(TestSupport::kSafetyTimeout).count()));
        } else if (event == Qel::WorkStageEvent::kEndsWhole && w->endedWhole.load() == 0) {
            w->endedWhole = ++w->counter;
        }
    }
    void OnBegin(Project&, uint32_t)
    {
        if (begun.load() == 0)
            begun = ++counter;
    }
};
StageWatch* StageWatch::s_current = nullptr;

TEST_F(MeshBesideOperations, ARequestAskedInAnyStageOfAPassBeginsBeforeTheStageEnds)
{
    const std::string other = folder.File("other.ostprj");
    {
        const IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
        TestSupport::FillWithEveryKind(*source);
        ASSERT_TRUE(source->SaveFile(Wide(other)));
    }
    enum Request { kSave, kModelExport, kOpen };
    const char* const requestNames[] = {"save", "model export", "open"};
    // The stages by the names the pass gives them; the mask's needs a mask picture, the
    // reduction's the reducer switched on.
    const char* const stages[] = {"picture",  "mask",        "interpolation", "refresh", "position map",
                                  "layer views", "grids", "reduction",  "mesh",    "outline"};
    Qel::SetWorkStageObserverForTesting(&StageWatch::Observe);
    struct Unwatch {
        ~Unwatch()
        {
            Qel::SetWorkStageObserverForTesting(nullptr);
            StageWatch::s_current = nullptr;
        }
    } unwatch;
    int run = 0;
    for (const char* stage : stages) {
        for (const Request request : {kSave, kModelExport, kOpen}) {
            SCOPED_TRACE(std::string(stage) + ", " + requestNames[request]);
            if (run++ != 0)
                StartOver();
            mesh->SetMaxWaitingBytes(0); // no frames here: the pass runs freely
            const std::string s(stage);
            if (s == "reduction")
                SwitchReducer(true);
            if (s == "mask") {
                const _2DFootage::LayerPtr layer = footage->GetCurrentLayer();
                ASSERT_TRUE(layer);
                layer->GetMaskImage()->SetFileName(Put("mask.png", Picture(kW, kH)), nullptr);
            }
            SetPicture(Picture(kW, kH));
            StageWatch watch;
            watch.stage = stage;
            StageWatch::s_current = &watch;
            Project::StartList& begin = request == kSave          ? project->OnSaveBegin
                                        : request == kModelExport ? project->OnExportBegin
                                                                  : project->OnLoadBegin;
            begin.Connect(&watch, &StageWatch::OnBegin);
            footage->EnableProcess();
            const bool reached = TestSupport::ServeMainQueueUntil([&] { return watch.reached.IsSet(); });
            if (request == kSave)
                project->SaveAs(Wide(folder.File("saved.ostprj")));
            else if (request == kModelExport)
                project->ExportModel(Wide(folder.File("model.obj")));
            else
                project->Open(Wide(other));
            watch.asked.Set();
            EXPECT_TRUE(reached) << "the pass never reached the stage";
            const char* end = request == kSave ? "save end" : request == kModelExport ? "export end" : "load end";
            ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
                return log.Count(end) == 1 && !project->IsBusy() && footage->GetPendingProcessCount() == 0;
            })) << "the request or the pass never ended";
            begin.Disconnect(&watch, &StageWatch::OnBegin);
            StageWatch::s_current = nullptr;
            EXPECT_EQ(log.LastResult(), int(Project::OperationResult::kSucceeded));
            ASSERT_NE(watch.begun.load(), 0) << "the request never began";
            if (request == kOpen) {
                EXPECT_EQ(watch.endedWhole.load(), 0) << "the open let the stage finish";
            } else {
                ASSERT_NE(watch.endedWhole.load(), 0) << "the stage was stopped";
                EXPECT_LT(watch.begun.load(), watch.endedWhole.load()) << "the request waited for the stage to end";
            }
        }
    }
}

// The pass held at the start of its picture stage while the test lets the project go.
struct HeldPicture {
    Platform::Event reached{Platform::Event::Mode::ManualReset};
    Platform::Event asked{Platform::Event::Mode::ManualReset};
    const _2DFootage* footage = nullptr;
    std::atomic<int> ownerAtEnd{-1}; // at the stage's end: 1 the project was there, 0 it was gone

    static HeldPicture* s_current;
    static void Observe(Qel::WorkStageEvent event, const char* name)
    {
        HeldPicture* h = s_current;
        if (h == nullptr || name == nullptr || std::string(name) != "picture")
            return;
        if (event == Qel::WorkStageEvent::kBegins) {
            h->reached.Set();
            h->asked.Wait(uint32_t(std::chrono::milliseconds(TestSupport::kSafetyTimeout).count()));
        } else if (event != Qel::WorkStageEvent::kCheckpoint && h->ownerAtEnd.load() < 0) {
            h->ownerAtEnd = h->footage->GetOwner() ? 1 : 0;
        }
    }
};
HeldPicture* HeldPicture::s_current = nullptr;

// A project let go while its footage's pass runs stays until the pass has ended: the pass reads
// its stop flag and its waiting requests at every look, to the end of its last stage.
TEST_F(MeshBesideOperations, AProjectLetGoDuringAPassStaysUntilThePassEnds)
{
    HeldPicture held;
    held.footage = footage.Get();
    HeldPicture::s_current = &held;
    Qel::SetWorkStageObserverForTesting(&HeldPicture::Observe);
    struct Unwatch {
        ~Unwatch()
        {
            Qel::SetWorkStageObserverForTesting(nullptr);
            HeldPicture::s_current = nullptr;
        }
    } unwatch;
    mesh->SetMaxWaitingBytes(0); // no frames here: the pass runs freely
    SetPicture(Picture(kW, kH));
    footage->EnableProcess();
    const bool reached = TestSupport::ServeMainQueueUntil([&] { return held.reached.IsSet(); });
    project.Reset();
    held.asked.Set();
    ASSERT_TRUE(reached) << "the pass never reached its picture";
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return held.ownerAtEnd.load() >= 0; }));
    EXPECT_EQ(held.ownerAtEnd.load(), 1) << "the project went while the pass still read it";
    EXPECT_TRUE(Settle());
}

} // namespace
