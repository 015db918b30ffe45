// The outline wire of a picture and the two depth overlays of a layer: what each builds from its
// inputs, and how it uploads and draws on the main thread (rebuilds before a draw, Clear, and a
// rebuild that is still running).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <random>
#include <set>
#include <utility>

#include "base/BaseServices.h"
#include "framework/app/BaseHooks.h"
#include "framework/app/GlEntryPoints.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DepthMapOverlay.h"
#include "projects/footage2d/DepthPrimOverlay.h"
#include "projects/footage2d/GridView.h"
#include "projects/footage2d/MaskImage.h"
#include "support/DepthPrimTesting.h"
#include "support/GlTestContext.h"
#include "support/LongWorkTesting.h"
#include "support/PlaneOwnerDouble.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Detail::ColorVertexArray;
using Detail::IndexArray;
using Detail::PixelPoint;
using Detail::PositionValueMap;
using Detail::RegionMask;
using Detail::VertexRegion;
using Vector3 = Qel::Vector3<double>;

namespace {

// Positions (x, y, 0) over region, offset by `shift`, with the listed vertices unset.
PositionValueMap Grid(const VertexRegion& region, std::initializer_list<std::pair<int32_t, int32_t>> unset = {},
                      double shift = 0.0)
{
    PositionValueMap map;
    map.Reset(region, Vector3::Unset());
    for (int32_t y = 0; y < region.h; ++y)
        for (int32_t x = 0; x < region.w; ++x)
            map.Row(y)[x] = {region.x + x + shift, region.y + y + shift, 0.0};
    for (const auto& [x, y] : unset)
        map.Row(y - region.y)[x - region.x] = Vector3::Unset();
    return map;
}

// The outline vertices of the pixels for which present(x, y) holds, over a w x h picture.
template <class Present>
RegionMask Outline(int32_t w, int32_t h, Present&& present)
{
    RegionMask mask;
    mask.Resize({0, 0, w + 1, h + 1});
    auto in = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h && present(x, y); };
    for (int32_t y = 0; y <= h; ++y) {
        for (int32_t x = 0; x <= w; ++x) {
            const int around = in(x - 1, y - 1) + in(x, y - 1) + in(x - 1, y) + in(x, y);
            if (around > 0 && around < 4)
                mask.Set(y, x);
        }
    }
    return mask;
}

using Segment = std::pair<std::pair<float, float>, std::pair<float, float>>;

// The lines as sorted pairs of end points (x, y), one entry per line.
std::multiset<Segment> Segments(const ColorVertexArray& vertices, const IndexArray& indices)
{
    std::multiset<Segment> out;
    for (uint32_t i = 0; i + 1 < indices.Count(); i += 2) {
        auto a = std::make_pair(vertices[indices[i]].x, vertices[indices[i]].y);
        auto b = std::make_pair(vertices[indices[i + 1]].x, vertices[indices[i + 1]].y);
        out.insert(a < b ? Segment{a, b} : Segment{b, a});
    }
    return out;
}

// Every line joins two neighbouring vertices one step apart.
void ExpectNeighbourLines(const ColorVertexArray& vertices, const IndexArray& indices, float step)
{
    ASSERT_EQ(indices.Count() % 2, 0u);
    for (uint32_t i = 0; i < indices.Count(); i += 2) {
        ASSERT_LT(indices[i], vertices.Count());
        ASSERT_LT(indices[i + 1], vertices.Count());
        const auto& a = vertices[indices[i]];
        const auto& b = vertices[indices[i + 1]];
        EXPECT_EQ(std::fabs(a.x - b.x) + std::fabs(a.y - b.y), step) << "line " << i / 2;
    }
}

// ---- Grid view ---------------------------------------------------------------------------------

TEST(GridView, WireCases)
{
    const struct {
        const char* what;
        int32_t w, h;
        bool (*present)(int32_t, int32_t);
        std::initializer_list<std::pair<int32_t, int32_t>> unset;
        uint32_t vertices, lines;
    } cases[] = {
        // 5 x 4 vertices, 14 on the border, 7 + 7 border lines.
        {"opaque rectangle: border only", 4, 3, [](int32_t, int32_t) { return true; }, {}, 14, 14},
        // 6 x 2 vertices, all outline: 5 + 5 long lines and 6 rungs.
        {"one-pixel line: both sides and rungs", 5, 1, [](int32_t, int32_t) { return true; }, {}, 12, 16},
        // (2, 0) lacks a position: it and its two border lines go.
        {"unset vertex left out with its lines", 4, 3, [](int32_t, int32_t) { return true; }, {{2, 0}}, 13, 12},
        {"unset corner", 4, 3, [](int32_t, int32_t) { return true; }, {{0, 0}}, 13, 12},
        // An L of three pixels: 8 outline vertices (the inner corner among them); every pair of
        // neighbouring outline vertices is joined, the two from the inner corner too.
        {"L shape", 2, 2, [](int32_t x, int32_t y) { return !(x == 1 && y == 0); }, {}, 8, 10},
    };
    for (const auto& c : cases) {
        const RegionMask mask = Outline(c.w, c.h, c.present);
        const PositionValueMap positions = Grid({0, 0, c.w + 1, c.h + 1}, c.unset);
        ColorVertexArray vertices;
        IndexArray indices;
        _2DFootage::GridView::BuildWire(mask, positions, vertices, indices);
        EXPECT_EQ(vertices.Count(), c.vertices) << c.what;
        EXPECT_EQ(indices.Count(), c.lines * 2) << c.what;
        ExpectNeighbourLines(vertices, indices, 1.0f);
        for (const auto& v : vertices)
            EXPECT_TRUE(v.r == 255 && v.g == 255 && v.b == 255 && v.a == 255) << c.what;
        EXPECT_EQ(Segments(vertices, indices).size(), c.lines) << c.what;
    }
}

TEST(GridView, WireOverThePartBothCover)
{
    const RegionMask mask = Outline(4, 3, [](int32_t, int32_t) { return true; });
    ColorVertexArray vertices;
    IndexArray indices;
    // Positions only over columns 2.. : the intersection's left column is column 2.
    _2DFootage::GridView::BuildWire(mask, Grid({2, -3, 10, 10}), vertices, indices);
    EXPECT_EQ(vertices.Count(), 3u + 3u + 2u); // top row 2..4, bottom row 2..4, right column
    EXPECT_EQ(indices.Count(), (2u + 2u + 3u) * 2);
    // Disjoint regions build nothing.
    _2DFootage::GridView::BuildWire(mask, Grid({20, 20, 3, 3}), vertices, indices);
    EXPECT_TRUE(vertices.IsEmpty() && indices.IsEmpty());
}

// A photograph's wire walks its 48 million vertices: the walk looks for waiting work every
// million or so, and given up it answers false with nothing built (no part of a wire taken whole).
TEST(GridView, WireOfALargeGridLooksForWaitingWorkAndStopsWhenGivenUp)
{
    const int32_t w = 1600, h = 1200; // 1.9 million vertices, walked twice
    const RegionMask mask = Outline(w, h, [](int32_t, int32_t) { return true; });
    const PositionValueMap positions = Grid({0, 0, w + 1, h + 1});
    ColorVertexArray vertices;
    IndexArray indices;
    TestSupport::LongWork whole;
    bool built = false;
    whole.Run([&] { built = _2DFootage::GridView::BuildWire(mask, positions, vertices, indices); });
    EXPECT_TRUE(built);
    EXPECT_GE(whole.looks, 3);
    EXPECT_EQ(vertices.Count(), uint32_t(2 * (w + h)));
    EXPECT_EQ(indices.Count(), uint32_t(2 * 2 * (w + h)));

    for (const int look : {1, 3}) {
        TestSupport::LongWork stopped;
        stopped.giveUpAtLook = look;
        stopped.Run([&] { built = _2DFootage::GridView::BuildWire(mask, positions, vertices, indices); });
        EXPECT_FALSE(built) << look;
        EXPECT_EQ(stopped.looks, look);
        EXPECT_TRUE(vertices.IsEmpty() && indices.IsEmpty()) << look;
    }
}

TEST(GridView, LayerRebuildReadsItsMaskAndPositions)
{
    TestSupport::PrimLayer p;
    const Qel::IntrusivePtr<_2DFootage::GridView> view = p.layer->GetGridView();
    p.layer->GetMaskImage()->outlineMask.Assign(Outline(4, 3, [](int32_t, int32_t) { return true; }));
    p.layer->GetPositionMap()->positions = Grid({0, 0, 5, 4});
    view->BuildForLayer();
    EXPECT_FALSE(view->IsBuilding());
    EXPECT_TRUE(view->IsUploadPending());
    EXPECT_EQ(view->GetVertices().Count(), 14u);
    // The footage's wire reads the draw image's outline over the merged grid.
    const Qel::IntrusivePtr<_2DFootage::GridView> footageView = p.footage->GetGridView();
    p.footage->GetDrawImage()->outlineMask.Assign(Outline(5, 1, [](int32_t, int32_t) { return true; }));
    p.footage->mergedGrid = Grid({0, 0, 6, 2});
    footageView->BuildForFootage();
    EXPECT_EQ(footageView->GetIndices().Count(), 32u);
    // Unbound, a rebuild keeps what it holds and still marks it for upload.
    const Qel::IntrusivePtr<_2DFootage::GridView> loose = Qel::MakeCounted<_2DFootage::GridView>(
        static_cast<_2DFootage::Layer*>(nullptr));
    loose->BuildForLayer();
    EXPECT_TRUE(loose->IsUploadPending());
    EXPECT_TRUE(loose->GetVertices().IsEmpty());
}

// ---- Lattice overlay --------------------------------------------------------------------------

TEST(DepthMapOverlay, LatticeCases)
{
    RegionMask everywhere;
    everywhere.Resize({0, 0, 200, 200});
    for (uint32_t& word : everywhere.words)
        word = ~0u;
    RegionMask corner; // one covered vertex at (10, 10)
    corner.Resize({0, 0, 200, 200});
    corner.Set(10, 10);
    const struct {
        const char* what;
        const RegionMask* coverage;
        PositionValueMap positions;
        int32_t step;
        uint32_t nodes, lines, grey;
    } cases[] = {
        {"resolution 1: every position a white node", &corner, Grid({0, 0, 3, 3}), 1, 9, 12, 0},
        {"resolution 1 with a hole", &corner, Grid({0, 0, 3, 3}, {{1, 1}}), 1, 8, 8, 0},
        // 4 x 3 cells: 5 nodes a row, 4 rows; 16 horizontal and 15 vertical lines.
        {"4 x 3 cells of 32", &everywhere, Grid({0, 0, 129, 97}), 32, 20, 31, 0},
        {"nodes far from the picture grey", &corner, Grid({0, 0, 129, 97}), 32, 20, 31, 16},
        {"node without a position left out", &everywhere, Grid({0, 0, 129, 97}, {{32, 32}}), 32, 19, 27, 0},
        {"last node column without position", &everywhere, Grid({0, 0, 129, 97}, {{128, 32}}), 32, 19, 28, 0},
    };
    for (const auto& c : cases) {
        ColorVertexArray vertices;
        IndexArray indices;
        _2DFootage::DepthMapOverlay::BuildLattice(*c.coverage, c.positions, c.step, vertices, indices);
        EXPECT_EQ(vertices.Count(), c.nodes) << c.what;
        EXPECT_EQ(indices.Count(), c.lines * 2) << c.what;
        ExpectNeighbourLines(vertices, indices, float(std::max(c.step, 1)));
        EXPECT_EQ(Segments(vertices, indices).size(), c.lines) << c.what;
        uint32_t grey = 0;
        for (const auto& v : vertices) {
            EXPECT_TRUE(v.r == v.g && v.g == v.b && v.a == 255) << c.what;
            EXPECT_TRUE(v.r == 255 || v.r == 96) << c.what;
            grey += v.r == 96 ? 1 : 0;
        }
        EXPECT_EQ(grey, c.grey) << c.what;
    }
}

TEST(DepthMapOverlay, RebuildsOnlyWhenDirty)
{
    TestSupport::PrimLayer p;
    p.SetPicture({0, 0, 4, 3});
    p.layer->GetPositionMap()->positions = Grid({0, 0, 5, 4});
    const Qel::IntrusivePtr<_2DFootage::DepthMapOverlay> overlay = p.layer->GetDepthMapOverlay();
    overlay->Rebuild();
    EXPECT_FALSE(overlay->IsUploadPending());
    Detail::ILayerPartsOwner& parts = *p.layer;
    parts.MarkDepthOverlayDirty(kDepthTypeMap);
    EXPECT_TRUE(overlay->isDirty);
    EXPECT_FALSE(p.layer->GetDepthPrimOverlay()->isDirty);
    overlay->Rebuild();
    EXPECT_FALSE(overlay->isDirty);
    EXPECT_TRUE(overlay->IsUploadPending());
    // The default lattice resolution is 256: one node at the region's origin only.
    EXPECT_EQ(overlay->GetVertices().Count(), 1u);
}

// After a stroke the overlay writes only the node rows inside the rebuilt rectangle over the
// uploaded buffer; whatever mix of partial updates, whole rebuilds (a node came or went) and
// draws happened, the buffer holds what a whole build of the current positions holds.
TEST(DepthMapOverlay, PartialUpdatesEqualAWholeBuild)
{
    for (const int32_t step : {1, 4}) {
        SCOPED_TRACE(step);
        TestSupport::PrimLayer p;
        p.SetPicture({0, 0, 40, 30}, [](int32_t x, int32_t y) { return (x * 3 + y) % 11 != 0 && x < 36; });
        const auto depth = p.layer->GetDepthMap();
        auto settings = depth->GetProperty();
        settings.resolution = step;
        depth->ApplyProperty(settings);
        ASSERT_TRUE(depth->EnsureLattice());
        ASSERT_EQ(depth->GetLatticeProperty().resolution, step);
        PositionValueMap& positions = p.layer->GetPositionMap()->positions;
        positions = Grid({0, 0, 41, 31}, {{12, 8}});
        const Qel::IntrusivePtr<_2DFootage::DepthMapOverlay> overlay = p.layer->GetDepthMapOverlay();
        overlay->MarkChanged({}, true);
        overlay->Rebuild();
        ASSERT_TRUE(overlay->IsUploadPending());
        std::vector<Detail::ColorVertex> uploaded(overlay->GetVertices().begin(), overlay->GetVertices().end());
        overlay->Draw(); // no GL here: the arrays are handed over and dropped

        std::mt19937 rng(uint32_t(51 + step));
        auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        int partial = 0;
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            const VertexRegion rect{uniform(-3, 40), uniform(-3, 30), uniform(1, 9), uniform(1, 9)};
            const bool unset = uniform(0, 5) == 0;
            for (int32_t y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, 31); ++y)
                for (int32_t x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, 41); ++x)
                    positions.Row(y)[x] = unset && x == rect.x + 1 ? Vector3::Unset() : Vector3{double(x), double(y), round * 0.5};
            overlay->MarkChanged(rect, false);
            overlay->Rebuild();
            if (overlay->IsUploadPending()) {
                uploaded.assign(overlay->GetVertices().begin(), overlay->GetVertices().end());
            } else if (!overlay->GetPatchVertices().IsEmpty()) {
                ++partial;
                const uint32_t first = overlay->GetPatchFirst();
                ASSERT_LE(first + overlay->GetPatchVertices().Count(), uploaded.size());
                std::copy(overlay->GetPatchVertices().begin(), overlay->GetPatchVertices().end(), uploaded.begin() + first);
            }
            if (uniform(0, 2) != 0)
                overlay->Draw();

            ColorVertexArray vertices;
            IndexArray indices;
            _2DFootage::DepthMapOverlay::BuildLattice(p.footage->GetDrawImage()->vertexMask, positions, step, vertices, indices);
            ASSERT_EQ(uploaded.size(), vertices.Count());
            for (uint32_t i = 0; i < vertices.Count(); ++i) {
                const Detail::ColorVertex& a = uploaded[i];
                const Detail::ColorVertex& b = vertices[i];
                ASSERT_TRUE(a.r == b.r && a.a == b.a && a.x == b.x && a.y == b.y && a.z == b.z) << i;
            }
        }
        overlay->Draw();
        EXPECT_GT(partial, 5);

        // A full pass reports the whole grid as a rectangle; the picture's coverage may have
        // changed with it, so the nodes' colours are built again.
        p.footage->GetDrawImage()->vertexMask.ClearRect({0, 0, 41, 12});
        overlay->MarkChanged({0, 0, 41, 31}, false);
        overlay->Rebuild();
        ASSERT_TRUE(overlay->IsUploadPending());
        ColorVertexArray vertices;
        IndexArray indices;
        _2DFootage::DepthMapOverlay::BuildLattice(p.footage->GetDrawImage()->vertexMask, positions, step, vertices, indices);
        ASSERT_EQ(overlay->GetVertices().Count(), vertices.Count());
        for (uint32_t i = 0; i < vertices.Count(); ++i)
            ASSERT_EQ(overlay->GetVertices()[i].r, vertices[i].r) << i;
    }
}

// ---- Primitive overlay -------------------------------------------------------------------------

struct PrimOverlayLayer {
    TestSupport::PrimLayer p;
    TestSupport::PlaneOwnerDouble planeOwner;
    Qel::IntrusivePtr<_2DFootage::DepthPrimOverlay> overlay;

    PrimOverlayLayer()
    {
        p.layer->SetUnProjectionPlane(Qel::MakeCounted<UnProjectionPlane>(&planeOwner));
        auto record = p.layer->GetProperty();
        record.depthType = kDepthTypePrim;
        p.layer->ApplyProperty(record);
        p.SetPicture({0, 0, 40, 30}, [](int32_t, int32_t) { return false; });
        overlay = p.layer->GetDepthPrimOverlay();
    }
    ~PrimOverlayLayer() { p.layer->SetUnProjectionPlane(nullptr); }

    void AddLine(PixelPoint a, PixelPoint b)
    {
        Qel::Threading::ScopedLock lock(p.prim->GetMutex());
        p.prim->lines.PushBack(_2DFootage::DepthPrim::MakeLine(a, b));
    }
    void Rebuild()
    {
        p.prim->Update();
        p.layer->GetPositionMap()->Update(); // marks the overlay dirty
        overlay->Rebuild();
    }
};

TEST(DepthPrimOverlay, OutlineAndInnerLinesAndPoints)
{
    PrimOverlayLayer o;
    for (const PixelPoint v : {PixelPoint{0, 0}, {20, 0}, {0, 20}, {20, 20}, {35, 25}, {30, 5}})
        o.p.AddVertex(v.x, v.y, 0.0);
    o.p.AddTriangle({0, 0}, {20, 0}, {0, 20});
    o.p.AddTriangle({20, 0}, {20, 20}, {0, 20});
    o.AddLine({0, 0}, {20, 0});   // one triangle: outline
    o.AddLine({20, 0}, {0, 20});  // shared by two: inner
    o.AddLine({20, 20}, {0, 20}); // one triangle, written the other way round: outline
    o.AddLine({0, 0}, {20, 20});  // in no triangle: inner
    o.AddLine({20, 0}, {35, 25}); // ends where the position map has no position: left out
    o.AddLine({30, 5}, {35, 25}); // both ends without a position: left out
    o.Rebuild();
    EXPECT_TRUE(o.overlay->IsUploadPending());
    EXPECT_EQ(o.overlay->GetPoints().Count(), 4u); // (35, 25) and (30, 5) lie outside the triangles
    EXPECT_EQ(o.overlay->GetOutlineLines().Count(), 4u);
    EXPECT_EQ(o.overlay->GetInnerLines().Count(), 4u);
    // Points sit where the position map put their vertices.
    const PositionValueMap& positions = o.p.layer->GetPositionMap()->positions;
    const Vector3 first = positions.At(0, 0);
    EXPECT_FLOAT_EQ(o.overlay->GetPoints()[0].x, float(first.x));
    EXPECT_FLOAT_EQ(o.overlay->GetPoints()[0].z, float(first.z));
    EXPECT_FLOAT_EQ(_2DFootage::DepthPrimOverlay::kInnerCore[3], 0.25f);
    EXPECT_FLOAT_EQ(_2DFootage::DepthPrimOverlay::kInnerOutside[3], 0.25f);
}

TEST(DepthPrimOverlay, VerticesOutsideThePositionMapAreLeftOut)
{
    PrimOverlayLayer o;
    for (const PixelPoint v : {PixelPoint{0, 0}, {20, 0}, {0, 20}})
        o.p.AddVertex(v.x, v.y, 0.0);
    o.p.AddTriangle({0, 0}, {20, 0}, {0, 20});
    o.AddLine({0, 0}, {20, 0});
    o.Rebuild();
    ASSERT_EQ(o.overlay->GetPoints().Count(), 3u);
    ASSERT_EQ(o.overlay->GetOutlineLines().Count(), 2u);
    // The position map shrinks to a corner that holds only (0, 0): the others have no position
    // there and must not be drawn (at the camera's origin, or anywhere).
    PositionValueMap& positions = o.p.layer->GetPositionMap()->positions;
    PositionValueMap corner;
    corner.Reset({0, 0, 5, 5}, Vector3::Unset());
    corner.CopyFrom(positions);
    positions = std::move(corner);
    o.overlay->isDirty = true;
    o.overlay->Rebuild();
    ASSERT_EQ(o.overlay->GetPoints().Count(), 1u);
    EXPECT_FLOAT_EQ(o.overlay->GetPoints()[0].z, float(positions.At(0, 0).z));
    EXPECT_TRUE(o.overlay->GetOutlineLines().IsEmpty() && o.overlay->GetInnerLines().IsEmpty());
    // Without any positions nothing is drawn.
    positions.Clear();
    o.overlay->isDirty = true;
    o.overlay->Rebuild();
    EXPECT_TRUE(o.overlay->GetPoints().IsEmpty());
    EXPECT_TRUE(o.overlay->GetOutlineLines().IsEmpty() && o.overlay->GetInnerLines().IsEmpty());
}

TEST(DepthPrimOverlay, WithoutVerticesDrawsNothing)
{
    PrimOverlayLayer o;
    o.p.AddVertex(1, 1, 0.0);
    o.p.AddVertex(20, 1, 0.0);
    o.p.AddVertex(1, 20, 0.0);
    o.p.AddTriangle({1, 1}, {20, 1}, {1, 20});
    o.Rebuild();
    EXPECT_EQ(o.overlay->GetPoints().Count(), 3u);
    {
        Qel::Threading::ScopedLock lock(o.p.prim->GetMutex());
        o.p.prim->vertices.RemoveAll();
        o.p.prim->triangles.RemoveAll();
        o.p.prim->isModified = true;
    }
    o.overlay->isDirty = true;
    o.p.prim->Update();
    o.overlay->Rebuild();
    EXPECT_TRUE(o.overlay->IsUploadPending());
    EXPECT_TRUE(o.overlay->GetPoints().IsEmpty());
    EXPECT_TRUE(o.overlay->GetInnerLines().IsEmpty() && o.overlay->GetOutlineLines().IsEmpty());
}

// ---- Drawing ---------------------------------------------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

struct OverlayDrawing : TestSupport::GlTestContext {
    void SetUp() override
    {
        ASSERT_TRUE(Qel::StartBaseServices());
        TestSupport::GlTestContext::SetUp();
        Zorbel::InstallGlBufferDeleter(Zorbel::GetBufferObjectTable().glDeleteBuffersARB);
    }
    void TearDown() override
    {
        Zorbel::DeleteQueuedGlBuffers();
        Zorbel::InstallGlBufferDeleter(nullptr);
        TestSupport::GlTestContext::TearDown();
        Qel::ShutdownBaseServices();
    }
    bool IsBuffer(uint32_t name) { return name != 0 && Zorbel::GetBufferObjectTable().glIsBufferARB(name); }

    TestSupport::PrimLayer p;
};

// A w x h rectangle's outline in window pixels from (20, 20), 30 pixels a vertex step.
void SetWire(TestSupport::PrimLayer& p, int32_t w, int32_t h)
{
    p.layer->GetMaskImage()->outlineMask.Assign(Outline(w, h, [](int32_t, int32_t) { return true; }));
    PositionValueMap grid = Grid({0, 0, w + 1, h + 1});
    for (Vector3& v : grid.values)
        v = {20.5 + v.x * 30, 20.5 + v.y * 30, 0.0};
    p.layer->GetPositionMap()->positions = std::move(grid);
}

TEST_F(OverlayDrawing, WireDrawsWhereExpectedAndOnlyTheLastRebuildIsUploaded)
{
    const Qel::IntrusivePtr<_2DFootage::GridView> view = p.layer->GetGridView();
    SetWire(p, 2, 2);
    view->BuildForLayer();
    SetWire(p, 4, 3);
    view->BuildForLayer();
    view->Draw();
    EXPECT_EQ(view->GetVertexCount(), 14u);
    EXPECT_EQ(view->GetIndexCount(), 28u);
    EXPECT_FALSE(view->IsUploadPending());
    EXPECT_TRUE(view->GetVertices().IsEmpty()); // released after the upload
    Capture("grid_view_wire");
    EXPECT_TRUE(pixels.AnyNear(20.5f + 45, 20.5f, kWhite));        // bottom edge (y up)
    EXPECT_TRUE(pixels.AnyNear(20.5f + 120, 20.5f + 45, kWhite));  // right edge of the 4 x 3 wire
    EXPECT_TRUE(pixels.Is(20.5f + 45, 20.5f + 45, kBlack));        // inside: no inner lines
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 1u);
}

TEST_F(OverlayDrawing, ClearQueuesTheNamesForTheNextDrain)
{
    const Qel::IntrusivePtr<_2DFootage::GridView> view = p.layer->GetGridView();
    SetWire(p, 2, 2);
    view->BuildForLayer();
    view->Draw();
    const uint32_t vertices = view->GetVertexBuffer(), indices = view->GetIndexBuffer();
    ASSERT_TRUE(IsBuffer(vertices) && IsBuffer(indices));
    view->Clear();
    EXPECT_EQ(view->GetVertexBuffer(), 0u);
    EXPECT_EQ(view->GetIndexCount(), 0u);
    EXPECT_TRUE(IsBuffer(vertices)); // queued, not deleted yet
    Zorbel::DeleteQueuedGlBuffers();
    EXPECT_FALSE(IsBuffer(vertices));
    EXPECT_FALSE(IsBuffer(indices));
}

TEST_F(OverlayDrawing, DrawKeepsThePreviousBuffersWhileARebuildRuns)
{
    const Qel::IntrusivePtr<_2DFootage::GridView> view = p.layer->GetGridView();
    SetWire(p, 2, 2);
    view->BuildForLayer();
    view->Draw();
    ASSERT_EQ(view->GetVertexCount(), 8u);
    std::future<void> rebuild;
    {
        // The rebuild flags itself, then waits for the layer's data mutex to read its parts.
        Qel::Threading::ScopedLock hold(p.layer->GetMutex());
        SetWire(p, 4, 3);
        rebuild = std::async(std::launch::async, [&] { view->BuildForLayer(); });
        ASSERT_TRUE(TestSupport::Eventually([&] { return view->IsBuilding(); }));
        view->Draw();
        EXPECT_EQ(view->GetVertexCount(), 8u);
        Capture("grid_view_during_rebuild");
        EXPECT_TRUE(pixels.AnyNear(20.5f + 30, 20.5f, kWhite));
    }
    ASSERT_EQ(rebuild.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready);
    view->Draw();
    EXPECT_EQ(view->GetVertexCount(), 14u);
}

TEST_F(OverlayDrawing, EmptyPrimitiveOverlayDrawsNothingAndRestoresTheState)
{
    const Qel::IntrusivePtr<_2DFootage::DepthPrimOverlay> overlay = p.layer->GetDepthPrimOverlay();
    overlay->isDirty = true;
    overlay->Rebuild(); // no vertices: empty lists, upload pending
    overlay->Draw();
    EXPECT_EQ(overlay->GetPointCount(), 0u);
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 1u);
    EXPECT_FALSE(Zorbel::GetGlStateStack().Top().flags & Zorbel::GlStateRecord::kBlend);
}

} // namespace
