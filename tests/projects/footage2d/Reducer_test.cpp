// The mesh reducer: its settings as undo steps, the mode choice, each stage on small worked
// inputs, the triangulation against the plain first-match search, and the failure paths.
// sanitize: thread
// sanitize: address
#include "projects/footage2d/Reducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "base/BaseServices.h"
#include "base/Limits.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/Mesh.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/DepthPrimTesting.h"
#include "support/LongWorkTesting.h"
#include "support/ModelTesting.h"

using namespace Ostrel::Projects;
using Detail::PixelPoint;
using Detail::RegionMask;
using Detail::VertexRegion;
using Qel::IntrusivePtr;
using Reducer = _2DFootage::Reducer;
using Vector2 = Qel::Vector2<double>;
using Vector3 = Qel::Vector3<double>;

namespace {

constexpr double kUnset = Qel::kUnsetCoordinate;

// A picture record of w x h pixels in format 21 (or 36) whose content is where present(x, y)
// holds; pixel(x, y) gives the ARGB colour (expanded to 16 bits per channel for format 36).
template <class Present, class Pixel>
ImageCache::EntryPtr MakeImage(uint32_t w, uint32_t h, Present&& present, Pixel&& pixel, uint32_t format = 21)
{
    ImageCache::EntryPtr image = Qel::MakeCounted<ImageCache::Entry>();
    EXPECT_TRUE(image->bitmap.Create(format, {w, h}));
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(image->bitmap.info.pixels) + size_t(y) * image->bitmap.info.pitch;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t argb = present(int32_t(x), int32_t(y)) ? pixel(int32_t(x), int32_t(y)) : 0u;
            if (format == 36) {
                auto wide = [&](int shift) { return uint64_t((argb >> shift) & 0xFF) * 257; };
                reinterpret_cast<uint64_t*>(row)[x] = wide(16) | wide(8) << 16 | wide(0) << 32 | wide(24) << 48;
            } else {
                reinterpret_cast<uint32_t*>(row)[x] = argb;
            }
        }
    }
    image->vertexMask.Resize({0, 0, int32_t(w) + 1, int32_t(h) + 1});
    for (int32_t y = 0; y < int32_t(h); ++y)
        for (int32_t x = 0; x < int32_t(w); ++x)
            if (present(x, y))
                for (int32_t d = 0; d < 4; ++d)
                    image->vertexMask.Set(y + d / 2, x + d % 2);
    return image;
}

ImageCache::EntryPtr FullImage(uint32_t w, uint32_t h, uint32_t format = 21)
{
    return MakeImage(w, h, [](int32_t, int32_t) { return true; },
                     [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8; },
                     format);
}

// A position grid over region with z = depth(x, y) and x, y spread by `step` units per vertex.
template <class Depth>
void FillGrid(Detail::PositionValueMap& grid, const VertexRegion& region, double step, Depth&& depth)
{
    grid.Reset(region, Vector3::Unset());
    for (int32_t r = 0; r < region.h; ++r)
        for (int32_t c = 0; c < region.w; ++c)
            grid.Row(r)[c] = {(region.x + c) * step, -(region.y + r) * step, depth(region.x + c, region.y + r)};
}

std::vector<PixelPoint> SelectedCells(const RegionMask& mask)
{
    std::vector<PixelPoint> out;
    for (int32_t r = 0; r < mask.region.h; ++r)
        for (int32_t c = 0; c < mask.region.w; ++c)
            if (mask.Get(r, c))
                out.push_back({mask.region.x + c, mask.region.y + r});
    return out;
}

// A reducer of a footage that the test fills by hand: the footage's grid, the picture record and
// the working settings are set directly, as Reduce would have gathered them.
struct StageTest : testing::Test {
    IntrusivePtr<_2DFootage> owner = Qel::MakeCounted<_2DFootage>();
    IntrusivePtr<Reducer> reducer = owner->GetReducer();

    // A stage run by hand keeps what it was given; Reduce would release it.
    void TearDown() override { reducer->Reset(); }

    void Hold(const ImageCache::EntryPtr& image, uint32_t mode, uint32_t resolution)
    {
        reducer->footage = owner;
        reducer->image = image;
        reducer->mode = mode;
        reducer->settings.resolution = resolution;
    }
};

} // namespace

// ---- Settings, undo and processing requests ---------------------------------------------------

struct ReducerSettings : testing::Test {
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    IntrusivePtr<_2DFootage> footage;
    IntrusivePtr<Reducer> reducer;
    CommandHistory& history() { return project->GetCommandHistory(); }

    void SetUp() override
    {
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
        reducer = footage->GetReducer();
        history().Clear();
        TakeDirty();
    }
    bool TakeDirty()
    {
        Qel::Threading::ScopedLock lock(reducer->GetMutex());
        const bool dirty = (reducer->dirtyFlags & Reducer::kDirty) != 0;
        reducer->dirtyFlags = 0;
        return dirty;
    }
};

TEST_F(ReducerSettings, ChangeUndoAndRedoAreOneStepEachAndEachRequestsAPass)
{
    TestSupport::NoticeLog log;
    reducer->PropertyChanged.Connect(&log, &TestSupport::NoticeLog::OnChanged<Reducer>);
    Reducer::Property changed = reducer->GetProperty();
    changed.textureScale = 3.0;
    reducer->SetProperty(changed, this);
    EXPECT_EQ(reducer->GetProperty().textureScale, 3.0);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_TRUE(TakeDirty());

    ASSERT_TRUE(TestSupport::PressUndo(history()));
    EXPECT_EQ(reducer->GetProperty(), Reducer::Property{});
    EXPECT_TRUE(TakeDirty());
    ASSERT_TRUE(TestSupport::PressRedo(history()));
    EXPECT_EQ(reducer->GetProperty().textureScale, 3.0);
    EXPECT_TRUE(TakeDirty());
    EXPECT_EQ(history().GetUndoCount(), 1u);

    ASSERT_EQ(log.entries.size(), 3u);
    const void* senders[3] = {this, nullptr, nullptr};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log.entries[i].sender, senders[i]);
        EXPECT_EQ(log.entries[i].thread, std::this_thread::get_id());
    }
}

TEST_F(ReducerSettings, WithoutAProjectNothingIsStoredButTheChangeStillInvalidates)
{
    const IntrusivePtr<_2DFootage> loose = Qel::MakeCounted<_2DFootage>();
    const IntrusivePtr<Reducer> alone = loose->GetReducer();
    Reducer::Property changed;
    changed.resolution = 7;
    alone->SetProperty(changed, nullptr);
    EXPECT_EQ(alone->GetProperty().resolution, 32u);
    EXPECT_EQ(alone->dirtyFlags, Reducer::kDirty);
}

TEST_F(ReducerSettings, EnabledOnlyWithTheRendererSwitchAndItsOwnSetting)
{
    const IntrusivePtr<RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
    EXPECT_FALSE(reducer->IsEnabled());
    RendererToolboxProperty on = renderer->GetProperty();
    on.isEnableReducer = true;
    renderer->SetProperty(on, nullptr, true);
    EXPECT_TRUE(reducer->IsEnabled());
    Reducer::Property off;
    off.isEnable = false;
    reducer->SetProperty(off, nullptr);
    EXPECT_FALSE(reducer->IsEnabled());
    EXPECT_FALSE(Qel::MakeCounted<_2DFootage>()->GetReducer()->IsEnabled());
}

TEST_F(ReducerSettings, UpdateMovesTheDirtyBitAndResetsWhenDisabled)
{
    reducer->Invalidate();
    reducer->vertices.PushBack(ModelVertex{});
    reducer->primitiveKind = Reducer::kQuads;
    EXPECT_TRUE(reducer->Update());
    EXPECT_EQ(reducer->changedFlags, Reducer::kDirty);
    EXPECT_EQ(reducer->dirtyFlags, 0u);
    EXPECT_EQ(reducer->vertices.Count(), 0u);
    EXPECT_EQ(reducer->primitiveKind, 0u);
    reducer->Update();
    EXPECT_EQ(reducer->changedFlags, 0u);
}

TEST_F(ReducerSettings, UpdateReducesOnlyWhenSomethingChanged)
{
    const IntrusivePtr<RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
    RendererToolboxProperty on = renderer->GetProperty();
    on.isEnableReducer = true;
    renderer->SetProperty(on, nullptr, true);
    TakeDirty();
    EXPECT_FALSE(reducer->Update());     // nothing changed: the caller keeps its block
    EXPECT_TRUE(reducer->Update(true));  // the merged grid changed
    footage->rebuildFlags = 1;
    EXPECT_TRUE(reducer->Update());      // a full pass
    footage->rebuildFlags = 0;
    reducer->Invalidate();
    EXPECT_TRUE(reducer->Update());      // the reducer itself changed
    EXPECT_EQ(reducer->changedFlags, Reducer::kDirty);
    // This footage has no picture: every reduction failed and left the reducer reset.
    EXPECT_EQ(reducer->primitiveKind, 0u);
    EXPECT_FALSE(reducer->footage);
}

TEST_F(ReducerSettings, EachChangeUndoAndRedoInvalidatesAndRequestsAPass)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    auto settle = [&] { return TestSupport::ServeMainQueueUntil([&] { return footage->GetPendingProcessCount() == 0; }); };
    // The reducer on: every pass that finds it changed replaces the mesh's one block (this
    // footage has no picture, so the block is the empty one of a failed reduction).
    const IntrusivePtr<RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
    RendererToolboxProperty on = renderer->GetProperty();
    on.isEnableReducer = true;
    renderer->SetProperty(on, nullptr, true);
    const IntrusivePtr<_2DFootage::Mesh> mesh = footage->GetMesh();
    auto block = [&] {
        const auto blocks = mesh->GetBlocks();
        return blocks.Count() == 1 ? blocks[0].Get() : nullptr;
    };
    footage->EnableProcess();
    ASSERT_TRUE(settle());
    ASSERT_NE(block(), nullptr);

    Reducer::Property changed = reducer->GetProperty();
    changed.textureScale = 2.5;
    const std::function<void()> steps[] = {
        [&] { reducer->SetProperty(changed, this); },
        [&] { EXPECT_TRUE(TestSupport::PressUndo(history())); },
        [&] { EXPECT_TRUE(TestSupport::PressRedo(history())); },
    };
    const double scales[] = {2.5, 1.5, 2.5};
    for (int i = 0; i < 3; ++i) {
        const _2DFootage::Mesh::Block* before = block();
        // Hold the background thread: the step queues exactly one pass.
        std::atomic<bool> entered{false}, open{false};
        Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
            entered = true;
            TestSupport::Eventually([&] { return open.load(); });
        }});
        ASSERT_TRUE(TestSupport::Eventually([&] { return entered.load(); }));
        steps[i]();
        EXPECT_EQ(footage->GetPendingProcessCount(), 1) << "step " << i;
        EXPECT_EQ(reducer->GetProperty().textureScale, scales[i]);
        open = true;
        ASSERT_TRUE(settle());
        // The pass took the dirty bit and rebuilt the reduced block.
        EXPECT_EQ(reducer->dirtyFlags, 0u) << "step " << i;
        EXPECT_EQ(reducer->changedFlags, Reducer::kDirty) << "step " << i;
        EXPECT_NE(block(), before) << "step " << i;
    }
    // An incremental pass with nothing changed keeps the block.
    const _2DFootage::Mesh::Block* kept = block();
    footage->RequestProcess();
    ASSERT_TRUE(settle());
    EXPECT_EQ(reducer->changedFlags, 0u);
    EXPECT_EQ(block(), kept);
}

TEST(ReducerProperty, ResolutionPowSnapsUpToAPowerOfTwoWithin1To512)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {512, 512}, {513, 512}, {600, 512}};
    for (const auto& [in, out] : cases) {
        Reducer::Property p;
        p.resolution = in;
        p.isResolutionPow = false;
        EXPECT_EQ(p.WithResolutionPow().resolution, out) << in;
        EXPECT_TRUE(p.WithResolutionPow().isResolutionPow);
    }
}

// ---- Mode choice -------------------------------------------------------------------------------

TEST(ReducerMode, ChoiceFollowsLayerPlaneDepthAndPriority)
{
    using Facts = Reducer::ModeFacts;
    auto facts = [](bool flat, Qel::Vector3<double> direction, uint32_t type, uint32_t interp, bool priority) {
        Facts f;
        f.hasLayer = true;
        f.hasPlane = true;
        f.direction = direction;
        f.depthType = type;
        f.hasDepthSource = true;
        f.isFlat = flat;
        f.interpolation = interp;
        f.isPriorityOriginalPrimitive = priority;
        return f;
    };
    const Vector3 facing{0, 0, -1}, tilted{0.1, 0, -0.99};
    struct Case {
        Facts facts;
        uint32_t mode;
    } cases[] = {
        {Facts{}, 0},                                                              // several or no layers
        {facts(true, facing, kDepthTypeMap, 0, false), 1},                         // flat, facing
        {facts(true, tilted, kDepthTypeMap, 0, true), 2},                          // flat, tilted
        {facts(false, facing, kDepthTypeMap, kDepthMapInterpLinear, true), 3},     // Linear lattice
        {facts(false, facing, kDepthTypeMap, kDepthMapInterpLinear, false), 0},
        {facts(false, facing, kDepthTypeMap, kDepthMapInterpCubicSpline, true), 0},
        {facts(false, facing, kDepthTypeMap, kDepthMapInterpCubicSpline, false), 0},
        {facts(false, facing, kDepthTypePrim, 0, true), 4},                        // primitives
        {facts(false, facing, kDepthTypePrim, 0, false), 0},
        {facts(false, facing, 7, 0, false), 1},                                    // other types are flat
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Reducer::ChooseMode(cases[i].facts), cases[i].mode) << i;
    // A missing depth source is not flat; without a plane a flat layer is mode 2.
    Facts missing = facts(true, facing, kDepthTypeMap, 0, true);
    missing.hasDepthSource = false;
    EXPECT_EQ(Reducer::ChooseMode(missing), 0u);
    Facts noPlane = facts(true, facing, kDepthTypeMap, 0, true);
    noPlane.hasPlane = false;
    EXPECT_EQ(Reducer::ChooseMode(noPlane), 2u);
}

TEST(ReducerMode, NearZeroBoundIsTheDoubleEpsilon)
{
    EXPECT_TRUE(Detail::IsNearZero(1e-16));
    EXPECT_TRUE(Detail::IsNearZero(-2.220446049250313e-16));
    EXPECT_FALSE(Detail::IsNearZero(3e-16));
}

TEST_F(StageTest, GatheredFactsOfRealLayers)
{
    // One enabled layer with the default plane and no depth values yet: flat and facing.
    const _2DFootage::LayerPtr layer = Qel::MakeCounted<_2DFootage::Layer>();
    owner->AddLayer(layer);
    reducer->layer = layer;
    EXPECT_EQ(reducer->ChooseMode(), 1u);
    _2DFootageProperty::UnProjectionPlaneProperty plane = layer->GetUnProjectionPlane()->GetProperty();
    plane.direction = {0.0, 0.6, -0.8};
    layer->GetUnProjectionPlane()->ApplyProperty(plane);
    EXPECT_EQ(reducer->ChooseMode(), 2u);
    reducer->layer = nullptr;
    EXPECT_EQ(reducer->ChooseMode(), 0u);
}

// ---- Geometry stages ---------------------------------------------------------------------------

TEST_F(StageTest, ReferencePlaneThroughTheCentroidAndDepthsAgainstIt)
{
    FillGrid(owner->mergedGrid, {0, 0, 11, 6}, 1.0, [](int32_t, int32_t) { return -10.0; });
    Hold(FullImage(10, 5), 0, 1);
    ASSERT_TRUE(reducer->ComputeReferencePlane());
    EXPECT_EQ(reducer->planePoint.z, 10.0);
    EXPECT_EQ(reducer->planeNormal, (Vector3{0, 0, -1}));
    ASSERT_TRUE(reducer->SelectVertices());
    ASSERT_TRUE(reducer->ComputeDepths());
    for (const double d : reducer->depths.values)
        EXPECT_EQ(d, 0.0);
    owner->mergedGrid.Clear();
    EXPECT_FALSE(reducer->ComputeReferencePlane());
}

TEST_F(StageTest, LatticeCoverOfA100By50Picture)
{
    EXPECT_EQ(VertexRegion::ToLattice(32, 0, 0, VertexRegion{0, 0, 101, 51}), (VertexRegion{-32, -32, 193, 129}));
    FillGrid(owner->mergedGrid, {0, 0, 101, 51}, 1.0, [](int32_t, int32_t) { return -5.0; });
    Hold(FullImage(100, 50), 0, 32);
    ASSERT_TRUE(reducer->SelectVertices());
    std::vector<PixelPoint> expected;
    for (const int32_t y : {0, 32, 50})
        for (const int32_t x : {0, 32, 64, 96, 100})
            expected.push_back({x, y});
    std::sort(expected.begin(), expected.end(), [](PixelPoint a, PixelPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    EXPECT_EQ(SelectedCells(reducer->vertexMask), expected);
}

TEST_F(StageTest, ResolutionOneSelectsExactlyTheContentVertices)
{
    FillGrid(owner->mergedGrid, {0, 0, 9, 9}, 1.0, [](int32_t, int32_t) { return -5.0; });
    const ImageCache::EntryPtr image = MakeImage(8, 8, [](int32_t x, int32_t y) { return (x - 4) * (x - 4) + (y - 4) * (y - 4) < 9; },
                                                 [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    Hold(image, 0, 1);
    ASSERT_TRUE(reducer->SelectVertices());
    EXPECT_EQ(SelectedCells(reducer->vertexMask), SelectedCells(image->vertexMask));
    ASSERT_TRUE(reducer->ComputeReferencePlane());
    ASSERT_TRUE(reducer->ComputeDepths());
    // No fill: vertices without content keep no depth.
    EXPECT_TRUE(Qel::IsInvalidCoordinate(reducer->depths.Row(0)[0]));
}

TEST_F(StageTest, LatticeCellBecomesBilinear)
{
    reducer->settings.resolution = 4;
    reducer->depths.Reset({0, 0, 5, 5}, kUnset);
    reducer->vertexMask.Resize({0, 0, 5, 5});
    const double corner[2][2] = {{0.0, 4.0}, {0.0, 4.0}};
    for (int32_t r : {0, 1})
        for (int32_t c : {0, 1}) {
            reducer->vertexMask.Set(r * 4, c * 4);
            reducer->depths.Row(r * 4)[c * 4] = corner[r][c];
        }
    ASSERT_TRUE(reducer->FillLattice());
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 5; ++c)
            EXPECT_DOUBLE_EQ(reducer->depths.Row(r)[c], double(c)) << c << "," << r;
}

TEST_F(StageTest, ExtrapolationContinuesTheLineThroughTheNearestDepth)
{
    reducer->settings.resolution = 8;
    reducer->depths.Reset({10, 20, 20, 1}, kUnset);
    for (int32_t x = 0; x <= 4; ++x)
        reducer->depths.Row(0)[x] = double(x);
    // Nearest is x = 4 (depth 4); the line through 3, 2, 1, 0 continues to 8 at x = 8.
    EXPECT_DOUBLE_EQ(reducer->ExtrapolateDepth(18, 20), 8.0);
    for (int32_t x = 0; x <= 4; ++x)
        reducer->depths.Row(0)[x] = 5.0;
    EXPECT_DOUBLE_EQ(reducer->ExtrapolateDepth(18, 20), 5.0);
    // Beyond the resolution no depth is found; outside the map nothing is extrapolated.
    EXPECT_TRUE(Qel::IsInvalidCoordinate(reducer->ExtrapolateDepth(29, 20)));
    EXPECT_TRUE(Qel::IsInvalidCoordinate(reducer->ExtrapolateDepth(9, 20)));
    EXPECT_EQ(Reducer::ExtrapolateAlongLine({0, 0}, 2.0, {0, 0}, 3.0, {1, 0}), 2.0);
    EXPECT_EQ(Reducer::ExtrapolateAlongLine({0, 0}, 2.0, {1, 0}, 2.0, {2, 0}), 2.0);
}

namespace {

// The nearest-depth search exactly as written: every ring up to s, every candidate looked at.
PixelPoint PlainNearest(const Reducer::DepthMap2& depths, int32_t cx, int32_t cy, int32_t s, bool& found)
{
    const int32_t w = depths.region.w, h = depths.region.h;
    found = false;
    int64_t best = 0;
    PixelPoint at{};
    auto consider = [&](int32_t u, int32_t v) {
        if (u < 0 || v < 0 || u >= w || v >= h || Qel::IsInvalidCoordinate(depths.Row(v)[u]))
            return;
        const int64_t d = int64_t(u - cx) * (u - cx) + int64_t(v - cy) * (v - cy);
        if (!found || d < best) {
            found = true;
            best = d;
            at = {u, v};
        }
    };
    for (int32_t rho = 1; rho <= s; ++rho) {
        for (int32_t u = cx - rho; u <= cx + rho; ++u) {
            consider(u, cy - rho);
            consider(u, cy + rho);
        }
        for (int32_t v = cy - rho + 1; v <= cy + rho - 1; ++v) {
            consider(cx - rho, v);
            consider(cx + rho, v);
        }
        if (found && double(rho) > std::sqrt(double(best)))
            break;
    }
    return at;
}

} // namespace

TEST_F(StageTest, BoundedRingSearchFindsTheSameNearestDepth)
{
    std::mt19937 random(7);
    reducer->settings.resolution = 64;
    reducer->depths.Reset({0, 0, 23, 17}, kUnset);
    for (int round = 0; round < 20; ++round) {
        std::fill(reducer->depths.values.begin(), reducer->depths.values.end(), kUnset);
        for (int i = 0; i < 1 + round % 4; ++i)
            reducer->depths.values[random() % reducer->depths.values.Count()] = double(i + 1);
        for (int32_t y = 0; y < 17; y += 3) {
            for (int32_t x = 0; x < 23; x += 2) {
                bool found;
                const PixelPoint f = PlainNearest(reducer->depths, x, y, 64, found);
                const double got = reducer->ExtrapolateDepth(x, y);
                ASSERT_EQ(found, !Qel::IsInvalidCoordinate(got)) << x << "," << y;
                // A single depth on the line gives that depth: the result comes from the found F.
                if (found && round % 4 == 0) {
                    EXPECT_EQ(got, reducer->depths.Row(f.y)[f.x]);
                }
            }
        }
    }
}

namespace {

// The extrapolation as written: the nearest depth F, then the whole raster segment from F to the
// point `s` steps out, every point of it inside the map continuing the line to the vertex.
double PlainExtrapolate(const Reducer::DepthMap2& depths, int32_t cx, int32_t cy, int32_t s)
{
    bool found;
    const PixelPoint f = PlainNearest(depths, cx, cy, s, found);
    if (!found)
        return kUnset;
    const double dF = depths.Row(f.y)[f.x];
    const int32_t dx = f.x - cx, dy = f.y - cy;
    const int32_t major = std::max(std::abs(dx), std::abs(dy));
    Qel::Array<Qel::Point2i> segment;
    if (!Qel::RasterizeLine(segment, f, {cx + dx * s / major, cy + dy * s / major}))
        return kUnset;
    double sum = 0.0;
    int count = 0;
    for (const Qel::Point2i& p : segment) {
        if (p == f || p.x < 0 || p.y < 0 || p.x >= depths.region.w || p.y >= depths.region.h ||
            Qel::IsInvalidCoordinate(depths.Row(p.y)[p.x]))
            continue;
        sum += Reducer::ExtrapolateAlongLine({cx, cy}, dF, f, depths.Row(p.y)[p.x], p);
        ++count;
    }
    return count ? sum / count : dF;
}

} // namespace

TEST_F(StageTest, ExtrapolationWalksOnlyTheSegmentInsideTheMap)
{
    // Every resolution gives exactly the whole segment's result, in the same summing order.
    std::mt19937 random(3);
    reducer->depths.Reset({-4, 6, 29, 21}, kUnset);
    for (int round = 0; round < 30; ++round) {
        const int32_t s = 2 + int32_t(random() % 70);
        reducer->settings.resolution = uint32_t(s);
        for (double& d : reducer->depths.values)
            d = random() % 3 == 0 ? double(random() % 1000) / 7.0 : kUnset;
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 29; ++x) {
                if (!Qel::IsInvalidCoordinate(reducer->depths.Row(y)[x]))
                    continue;
                const double expected = PlainExtrapolate(reducer->depths, x, y, s);
                const double got = reducer->ExtrapolateDepth(x - 4, y + 6);
                if (Qel::IsInvalidCoordinate(expected))
                    EXPECT_TRUE(Qel::IsInvalidCoordinate(got)) << s << ": " << x << "," << y;
                else
                    EXPECT_EQ(got, expected) << s << ": " << x << "," << y;
            }
    }
    // A coarse lattice still continues the line: a segment of 2^28 points is never listed whole.
    reducer->settings.resolution = 1u << 28;
    reducer->depths.Reset({10, 20, 20, 3}, kUnset);
    for (int32_t x = 0; x <= 4; ++x)
        for (int32_t y = 0; y < 3; ++y)
            reducer->depths.Row(y)[x] = 5.0 + 0.5 * x;
    EXPECT_DOUBLE_EQ(reducer->ExtrapolateDepth(28, 21), 5.0 + 0.5 * 18);
}

TEST_F(StageTest, ModeTwoShrinksOntoACentredDisc)
{
    const int32_t n = 40;
    auto disc = [](int32_t x, int32_t y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 64; };
    const ImageCache::EntryPtr image = MakeImage(n, n, disc, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    FillGrid(owner->mergedGrid, {0, 0, n + 1, n + 1}, 1.0, [](int32_t, int32_t) { return -5.0; });
    Hold(image, 2, 32);
    ASSERT_TRUE(reducer->SelectVertices());
    const PixelPoint* c = reducer->corners;
    // Every side moved in from the grid's edge and touches the disc.
    EXPECT_GT(c[Reducer::kTopLeft].y, 0);
    EXPECT_GT(c[Reducer::kTopLeft].x, 0);
    EXPECT_LT(c[Reducer::kBottomRight].y, n);
    EXPECT_LT(c[Reducer::kBottomRight].x, n);
    const std::pair<int, int> sides[4] = {{Reducer::kTopLeft, Reducer::kTopRight},
                                          {Reducer::kTopRight, Reducer::kBottomRight},
                                          {Reducer::kBottomRight, Reducer::kBottomLeft},
                                          {Reducer::kBottomLeft, Reducer::kTopLeft}};
    for (const auto& [a, b] : sides) {
        Qel::Array<Qel::Point2i> line;
        ASSERT_TRUE(Qel::RasterizeLine(line, c[a], c[b]));
        bool touches = false;
        for (const Qel::Point2i& p : line)
            touches = touches || image->vertexMask.Get(p.y, p.x);
        EXPECT_TRUE(touches) << a << "-" << b;
    }
    // The disc's topmost content row bounds the top side: it cannot have passed it.
    EXPECT_LE(std::max(c[Reducer::kTopLeft].y, c[Reducer::kTopRight].y), 13);
    for (const PixelPoint& p : reducer->corners)
        EXPECT_TRUE(reducer->vertexMask.Get(p.y, p.x));
    // Content mask and grid must cover the same vertices.
    FillGrid(owner->mergedGrid, {0, 0, n, n + 1}, 1.0, [](int32_t, int32_t) { return -5.0; });
    EXPECT_FALSE(reducer->SelectVertices());
}

TEST_F(StageTest, ModeThreeKeepsTheSingleLayersPointsOutsideThePicturesMask)
{
    // The picture lacks its left column; the layer's grid (before the picture's mask) still has
    // points there, and with a single enabled layer the stages keep them.
    const int32_t w = 8, h = 6;
    auto present = [](int32_t x, int32_t) { return x >= 1; };
    const ImageCache::EntryPtr image = MakeImage(w, h, present, [](int32_t, int32_t) { return 0xFF405060u; });
    FillGrid(owner->unmaskedGrid, {0, 0, w + 1, h + 1}, 1.0, [](int32_t x, int32_t) { return -6.0 - 0.1 * x; });
    FillGrid(owner->mergedGrid, {0, 0, w + 1, h + 1}, 1.0, [](int32_t x, int32_t) { return -6.0 - 0.1 * x; });
    for (int32_t y = 0; y <= h; ++y)
        owner->mergedGrid.Row(y)[0] = Vector3::Unset();
    const _2DFootage::LayerPtr layer = Qel::MakeCounted<_2DFootage::Layer>();
    owner->AddLayer(layer);
    Hold(image, 3, 1);
    reducer->layer = layer;
    ASSERT_TRUE(reducer->ComputeReferencePlane());
    ASSERT_TRUE(reducer->SelectVertices());
    ASSERT_TRUE(reducer->ComputeDepths());
    ASSERT_TRUE(reducer->ComputePositions());
    ASSERT_EQ(reducer->PositionRegion(), owner->unmaskedGrid.region);
    for (int32_t y = 0; y <= h; ++y)
        EXPECT_EQ(reducer->PositionAt(y, 0), owner->unmaskedGrid.Row(y)[0]) << y;
}

TEST_F(StageTest, ModeOneKeepsTheGridCornersAndPutsMissingOnesOnThePlane)
{
    const int32_t w = 6, h = 4;
    auto inner = [](int32_t x, int32_t y) { return !((x == 0 || x == 5) && (y == 0 || y == 3)); };
    const ImageCache::EntryPtr image = MakeImage(w, h, inner, [](int32_t, int32_t) { return 0xFF102030u; });
    // The layer covers every vertex; the picture's mask took the four corners away.
    FillGrid(owner->unmaskedGrid, {0, 0, w + 1, h + 1}, 0.5, [](int32_t, int32_t) { return -8.0; });
    FillGrid(owner->mergedGrid, {0, 0, w + 1, h + 1}, 0.5, [](int32_t, int32_t) { return -8.0; });
    for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
        owner->mergedGrid.Row(y)[x] = Vector3::Unset();
    const _2DFootage::LayerPtr layer = Qel::MakeCounted<_2DFootage::Layer>();
    owner->AddLayer(layer);
    _2DFootageProperty::UnProjectionPlaneProperty plane = layer->GetUnProjectionPlane()->GetProperty();
    plane.position = {0.0, 0.0, 8.0};
    layer->GetUnProjectionPlane()->ApplyProperty(plane);
    Hold(image, 1, 32);
    reducer->layer = layer;
    ASSERT_TRUE(reducer->ComputeReferencePlane());
    ASSERT_TRUE(reducer->SelectVertices());
    EXPECT_EQ(reducer->corners[Reducer::kBottomLeft], (PixelPoint{0, h}));
    EXPECT_EQ(reducer->corners[Reducer::kTopRight], (PixelPoint{w, 0}));
    ASSERT_TRUE(reducer->ComputeDepths());
    ASSERT_TRUE(reducer->ComputePositions());
    const Detail::UnProjector camera(owner->GetUnProjectionParam(), plane.direction, plane.position);
    for (const PixelPoint& c : reducer->corners) {
        const Vector3 p = reducer->PositionAt(c.y, c.x);
        ASSERT_TRUE(p.IsSet());
        EXPECT_DOUBLE_EQ(p.z, -8.0);
        EXPECT_DOUBLE_EQ(p.x, (c.x - camera.anchoredCenter.x) * camera.pixelScale * 8.0);
    }
    // An inner vertex keeps the grid's point.
    EXPECT_EQ(reducer->PositionAt(1, 1), owner->mergedGrid.Row(1)[1]);

    // The texel coordinates are the vertices' pixel coordinates; the texture is the picture.
    ASSERT_TRUE(reducer->ComputeTexCoords());
    ASSERT_TRUE(reducer->BuildTexture());
    ASSERT_TRUE(reducer->Triangulate());
    ASSERT_EQ(reducer->vertices.Count(), 4u);
    const double expected[4][2] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reducer->vertices[i].u, expected[i][0]);
        EXPECT_EQ(reducer->vertices[i].v, expected[i][1]);
        EXPECT_EQ(reducer->indices[i], i);
    }
    EXPECT_EQ(reducer->primitiveKind, Reducer::kQuads);
    ASSERT_EQ(reducer->texture.info.width, uint32_t(w));
    for (uint32_t y = 0; y < uint32_t(h); ++y)
        EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(reducer->texture.info.pixels) + y * reducer->texture.info.pitch,
                                 static_cast<uint8_t*>(image->bitmap.info.pixels) + y * image->bitmap.info.pitch, w * 4));
}

// ---- Texel coordinates and texture -------------------------------------------------------------

TEST_F(StageTest, TexelScaleGivesOneTexelPerVertexTimesTheTextureScale)
{
    const ImageCache::EntryPtr image = FullImage(100, 50);
    for (const double scale : {1.0, 2.0}) {
        reducer->Reset();
        Hold(image, 0, 1);
        reducer->settings.textureScale = scale;
        FillGrid(reducer->positions, {0, 0, 101, 51}, 0.1, [](int32_t, int32_t) { return -3.0; });
        ASSERT_TRUE(reducer->ComputeTexCoords());
        const double s = std::sqrt(5151.0 / 50.0) * scale;
        EXPECT_NEAR(reducer->TexelAt(50, 100).x, 10.0 * s, 1e-9);
        EXPECT_NEAR(reducer->TexelAt(50, 100).y, 5.0 * s, 1e-9);
        ASSERT_TRUE(reducer->BuildTexture());
        EXPECT_EQ(reducer->texture.info.width, uint32_t(10.0 * s + 0.5));
        EXPECT_EQ(reducer->texture.info.height, uint32_t(5.0 * s + 0.5));
        if (scale == 1.0) {
            EXPECT_EQ(reducer->texture.info.width, 101u);
            EXPECT_EQ(reducer->texture.info.height, 51u);
        }
        EXPECT_EQ(reducer->texture.info.format, 21u);
    }
    // Points on one vertical line span no area.
    for (Vector3& p : reducer->positions.values)
        p.x = 1.0;
    EXPECT_FALSE(reducer->ComputeTexCoords());
}

TEST(ReducerTexture, TexelAlphaIsTheMeanAndColourComesFromOpaqueSubCells)
{
    Qel::Imaging::Bitmap<Qel::Allocator> source, texture;
    ASSERT_TRUE(source.Create(21, {2, 1}));
    static_cast<uint32_t*>(source.info.pixels)[0] = 0xFFFF0000u;
    static_cast<uint32_t*>(source.info.pixels)[1] = 0x00000000u;
    ASSERT_TRUE(texture.Create(21, {1, 1}));
    std::vector<uint32_t> coverage(16, Reducer::kNoSourcePixel);
    for (int i = 0; i < 8; ++i)
        coverage[i] = 0;
    Reducer::DownsampleArgb8(texture.info, source.info, coverage.data(), 0, 1);
    EXPECT_EQ(*static_cast<uint32_t*>(texture.info.pixels), 0xFFFF0000u); // half covered: opaque red
    for (int i = 8; i < 16; ++i)
        coverage[i] = 1;
    Reducer::DownsampleArgb8(texture.info, source.info, coverage.data(), 0, 1);
    EXPECT_EQ(*static_cast<uint32_t*>(texture.info.pixels), 0x7FFF0000u); // alpha 255 * 8 / 16
    std::fill(coverage.begin(), coverage.end(), Reducer::kNoSourcePixel);
    Reducer::DownsampleArgb8(texture.info, source.info, coverage.data(), 0, 1);
    EXPECT_EQ(*static_cast<uint32_t*>(texture.info.pixels), 0u);
}

TEST_F(StageTest, SixtyFourBitPicturesGiveSixtyFourBitTextures)
{
    for (const uint32_t format : {36u, 21u}) {
        reducer->Reset();
        const ImageCache::EntryPtr image = FullImage(8, 8, format);
        Hold(image, 0, 1);
        FillGrid(reducer->positions, {0, 0, 9, 9}, 1.0, [](int32_t, int32_t) { return -3.0; });
        ASSERT_TRUE(reducer->ComputeTexCoords());
        ASSERT_TRUE(reducer->BuildTexture());
        EXPECT_EQ(reducer->texture.info.format, format);
        // Every texel lies over opaque content: the picture's alpha comes through.
        if (format == 36)
            EXPECT_EQ(static_cast<uint64_t*>(reducer->texture.info.pixels)[0] >> 48, 0xFFFFu);
        else
            EXPECT_EQ(static_cast<uint32_t*>(reducer->texture.info.pixels)[0] >> 24, 0xFFu);
    }
}

TEST_F(StageTest, TextureSizesAreCheckedBeforeAnyConversion)
{
    Hold(FullImage(4, 4), 0, 1);
    // Texels (x, -y) of the positions as they are.
    reducer->positions.Reset({0, 0, 2, 2}, Vector3{0.0, 0.0, -1.0});
    reducer->texelMapping.isValid = true;
    reducer->positions.Row(1)[1] = {1e12, -3.0, -1.0};
    EXPECT_FALSE(reducer->BuildTexture());
    reducer->positions.Row(1)[1] = {-1e12, -3.0, -1.0};
    EXPECT_FALSE(reducer->BuildTexture());
    // Within range per axis but a texture above the cap.
    reducer->positions.Row(1)[1] = {20000.0, -20000.0, -1.0};
    EXPECT_FALSE(reducer->BuildTexture());
    // A sound one, to show that the checks above failed for the sizes alone.
    reducer->positions.Row(1)[1] = {2.0, -3.0, -1.0};
    EXPECT_TRUE(reducer->BuildTexture());
}

// The texture is painted a band of texel rows at a time; the band's height must not show. A
// folded relief (rows running back up) makes cells of later rows overwrite earlier ones across
// band edges, and a 64-bit picture takes the other down-sampling.
TEST_F(StageTest, TextureBandsOfAnyHeightPaintTheSameTexture)
{
    struct Case {
        const char* name;
        uint32_t format;
        double fold;
    } cases[] = {{"flat rows, 32-bit", 21, 0.0}, {"folded rows, 32-bit", 21, 3.0}, {"folded rows, 64-bit", 36, 3.0}};
    for (const Case& c : cases) {
        const ImageCache::EntryPtr image = MakeImage(
            40, 30, [](int32_t x, int32_t y) { return (x - 20) * (x - 20) + (y - 15) * (y - 15) < 200; },
            [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 5) << 8 | uint32_t(y * 7); }, c.format);
        std::vector<std::vector<uint8_t>> textures;
        for (const uint32_t rows : {0u, 1u, 3u, 1000u}) {
            reducer->Reset();
            Hold(image, 0, 1);
            FillGrid(reducer->positions, {0, 0, 41, 31}, 0.1, [](int32_t, int32_t) { return -3.0; });
            for (int32_t r = 0; r < 31; ++r)
                for (int32_t col = 0; col < 41; ++col)
                    reducer->positions.Row(r)[col].y -= c.fold * std::sin(col * 0.3) * (r % 2);
            ASSERT_TRUE(reducer->ComputeTexCoords()) << c.name;
            Reducer::textureBandRows = rows;
            const bool built = reducer->BuildTexture();
            Reducer::textureBandRows = 0;
            ASSERT_TRUE(built) << c.name << " " << rows;
            const Qel::Imaging::BitmapInfo& info = reducer->texture.info;
            const uint8_t* bytes = static_cast<const uint8_t*>(info.pixels);
            textures.emplace_back(bytes, bytes + size_t(info.pitch) * info.height);
        }
        for (size_t i = 1; i < textures.size(); ++i)
            EXPECT_EQ(textures[i], textures[0]) << c.name << " band " << i;
        EXPECT_NE(std::count(textures[0].begin(), textures[0].end(), 0), std::ptrdiff_t(textures[0].size())) << c.name;
    }
}

// ---- Triangulation -----------------------------------------------------------------------------

namespace {

struct Mesh {
    std::vector<std::array<double, 5>> vertices;
    std::vector<uint32_t> indices;
    uint32_t kind = 0;
    friend bool operator==(const Mesh&, const Mesh&) = default;
};

Mesh MeshOf(const Reducer& r)
{
    Mesh m;
    for (const ModelVertex& v : r.vertices)
        m.vertices.push_back({v.u, v.v, v.x, v.y, v.z});
    m.indices.assign(r.indices.begin(), r.indices.end());
    m.kind = r.primitiveKind;
    return m;
}

uint32_t LinearFind(const std::vector<PixelPoint>& cells, PixelPoint p)
{
    for (uint32_t i = 0; i < cells.size(); ++i)
        if (cells[i] == p)
            return i;
    return UINT32_MAX;
}

// The quad triangulation as written: linear first-match searches through the cell list.
Mesh LinearLattice(const Reducer& reducer)
{
    Mesh m;
    RegionMask mask = reducer.vertexMask;
    const int32_t w = mask.region.w, h = mask.region.h;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            if (mask.Get(r, c) && (reducer.PositionAt(r, c).IsInvalid() || reducer.TexelAt(r, c).IsInvalid()))
                mask.Put(r, c, false);
    std::vector<PixelPoint> cells;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            if (mask.Get(r, c)) {
                const Vector3 p = reducer.PositionAt(r, c);
                const Vector2 t = reducer.TexelAt(r, c);
                m.vertices.push_back({t.x, t.y, p.x, p.y, p.z});
                cells.push_back({c, r});
            }
    m.kind = 1;
    if (h < 2)
        return m;
    for (int32_t r = 0; r < h - 1; ++r)
        for (int32_t c = 0; c < w - 1; ++c) {
            if (!mask.Get(r, c))
                continue;
            int32_t c2 = c + 1, r2 = r + 1;
            while (c2 < w && !mask.Get(r, c2))
                ++c2;
            while (r2 < h && !mask.Get(r2, c))
                ++r2;
            if (c2 < w && r2 < h && mask.Get(r2, c2))
                for (const PixelPoint p : {PixelPoint{c, r2}, PixelPoint{c2, r2}, PixelPoint{c2, r}, PixelPoint{c, r}})
                    m.indices.push_back(LinearFind(cells, p));
        }
    return m;
}

Mesh LinearPrimitives(const Reducer& reducer, const std::vector<_2DFootage::DepthPrim::Vertex>& vs,
                      const std::vector<_2DFootage::DepthPrim::Triangle>& ts)
{
    Mesh m;
    RegionMask mask = reducer.vertexMask;
    const VertexRegion g = mask.region;
    auto sel = [&](int32_t x, int32_t y) { return mask.IsSetAt(x, y); };
    for (const auto& v : vs)
        if (sel(v.x, v.y) &&
            (reducer.PositionAt(v.y - g.y, v.x - g.x).IsInvalid() || reducer.TexelAt(v.y - g.y, v.x - g.x).IsInvalid()))
            mask.Put(v.y - g.y, v.x - g.x, false);
    std::vector<PixelPoint> cells;
    for (const auto& v : vs)
        if (sel(v.x, v.y)) {
            const Vector3 p = reducer.PositionAt(v.y - g.y, v.x - g.x);
            const Vector2 t = reducer.TexelAt(v.y - g.y, v.x - g.x);
            m.vertices.push_back({t.x, t.y, p.x, p.y, p.z});
            cells.push_back({v.x, v.y});
        }
    m.kind = 2;
    for (const auto& t : ts) {
        const PixelPoint* p = t.corners;
        if (!sel(p[0].x, p[0].y) || !sel(p[1].x, p[1].y) || !sel(p[2].x, p[2].y))
            continue;
        const float z = (float(p[1].x) - float(p[0].x)) * (float(p[2].y) - float(p[0].y)) -
                        (float(p[1].y) - float(p[0].y)) * (float(p[2].x) - float(p[0].x));
        const int order[3] = {z > 0 ? 2 : 0, 1, z > 0 ? 0 : 2};
        for (const int i : order)
            m.indices.push_back(LinearFind(cells, p[i]));
    }
    return m;
}

// Random selections and positions (a tenth unset). Every other round the texels are the
// vertices' pixels within an area smaller than the region, so that some vertices with a
// position have no texel; else they follow the positions.
void RandomMaps(Reducer& r, const VertexRegion& region, std::mt19937& random, int density)
{
    r.vertexMask.Resize(region);
    r.positions.Reset(region, Vector3::Unset());
    for (int32_t y = 0; y < region.h; ++y)
        for (int32_t x = 0; x < region.w; ++x) {
            if (int(random() % 100) < density)
                r.vertexMask.Set(y, x);
            if (random() % 10 != 0)
                r.positions.Row(y)[x] = {double(x), double(y), double(random() % 5)};
        }
    r.texelMapping = Reducer::TexelMapping{};
    r.texelMapping.isValid = true;
    if (random() % 2 == 0) {
        r.texelMapping.scale = 0.5;
        return;
    }
    r.texelMapping.isFromPixels = true;
    r.texelMapping.pixelOrigin = {region.x, region.y};
    r.texelMapping.pixelArea = {region.x + int32_t(random() % 3), region.y + int32_t(random() % 3),
                                std::max(1, region.w - int32_t(random() % 4)), std::max(1, region.h - int32_t(random() % 4))};
}

} // namespace

TEST(ReducerTriangulate, LatticeMatchesTheLinearFirstMatchSearchOnRandomMasks)
{
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        const IntrusivePtr<Reducer> held = Qel::MakeCounted<Reducer>();
        Reducer& r = *held;
        const VertexRegion region{int32_t(random() % 7) - 3, int32_t(random() % 7) - 3, 1 + int32_t(random() % 23),
                                  1 + int32_t(random() % 19)};
        RandomMaps(r, region, random, 10 + round * 2);
        r.mode = round % 2 ? 3 : 0;
        const Mesh expected = LinearLattice(r);
        ASSERT_TRUE(r.Triangulate());
        EXPECT_EQ(MeshOf(r), expected) << round;
    }
}

TEST(ReducerTriangulate, ASingleSelectedRowGivesVerticesButNoQuads)
{
    const IntrusivePtr<Reducer> held = Qel::MakeCounted<Reducer>();
    Reducer& r = *held;
    const VertexRegion region{0, 0, 6, 1};
    r.vertexMask.Resize(region);
    r.positions.Reset(region, Vector3{1, 2, 3});
    r.texelMapping.isValid = true;
    for (int32_t c = 0; c < 6; c += 2)
        r.vertexMask.Set(0, c);
    ASSERT_TRUE(r.Triangulate());
    EXPECT_EQ(r.vertices.Count(), 3u);
    EXPECT_EQ(r.indices.Count(), 0u);
    EXPECT_EQ(r.primitiveKind, Reducer::kQuads);
}

TEST(ReducerTriangulate, PrimitivesMatchTheLinearSearchWithDuplicatedVertices)
{
    using Prim = _2DFootage::DepthPrim;
    std::mt19937 random(5);
    for (int round = 0; round < 30; ++round) {
        const IntrusivePtr<Reducer> held = Qel::MakeCounted<Reducer>();
        Reducer& r = *held;
        const VertexRegion region{2, 3, 12, 10};
        RandomMaps(r, region, random, 0);
        std::vector<Prim::Vertex> vs;
        Qel::Array<Prim::Vertex> vertices;
        for (int i = 0; i < 25; ++i) {
            // Some outside the region, many repeated.
            const Prim::Vertex v{int32_t(random() % 15), int32_t(random() % 15), 0.0};
            for (int k = 0; k < 1 + int(random() % 3); ++k) {
                vs.push_back(v);
                vertices.PushBack(v);
            }
            if (region.x <= v.x && v.x < region.x + region.w && region.y <= v.y && v.y < region.y + region.h)
                r.vertexMask.Set(v.y - region.y, v.x - region.x);
        }
        std::vector<Prim::Triangle> ts;
        Qel::Array<Prim::Triangle> triangles;
        for (int i = 0; i < 20; ++i) {
            Prim::Triangle t;
            for (PixelPoint& p : t.corners) {
                const Prim::Vertex& v = vs[random() % vs.size()];
                p = {v.x, v.y};
            }
            ts.push_back(t);
            triangles.PushBack(t);
        }
        const Mesh expected = LinearPrimitives(r, vs, ts);
        ASSERT_TRUE(r.TriangulatePrimitiveSet(vertices, triangles));
        EXPECT_EQ(MeshOf(r), expected) << round;
    }
}

TEST(ReducerTriangulate, PrimitiveWindingIsTheSameForEitherCornerOrder)
{
    using Prim = _2DFootage::DepthPrim;
    const IntrusivePtr<Reducer> held = Qel::MakeCounted<Reducer>();
    Reducer& r = *held;
    const VertexRegion region{0, 0, 10, 10};
    r.vertexMask.Resize(region);
    r.positions.Reset(region, Vector3{0, 0, -1});
    r.texelMapping.isValid = true;
    Qel::Array<Prim::Vertex> vertices;
    for (const PixelPoint p : {PixelPoint{1, 1}, PixelPoint{8, 1}, PixelPoint{1, 8}, PixelPoint{8, 8}}) {
        vertices.PushBack({p.x, p.y, 0.0});
        r.vertexMask.Set(p.y, p.x);
    }
    Qel::Array<Prim::Triangle> triangles;
    triangles.PushBack(Prim::Triangle{{{1, 1}, {8, 1}, {1, 8}}}); // clockwise on screen
    triangles.PushBack(Prim::Triangle{{{8, 1}, {1, 8}, {8, 8}}}); // counter-clockwise on screen
    ASSERT_TRUE(r.TriangulatePrimitiveSet(vertices, triangles));
    ASSERT_EQ(r.indices.Count(), 6u);
    auto turn = [&](uint32_t t) {
        const PixelPoint a = r.vertexCells[r.indices[t * 3]], b = r.vertexCells[r.indices[t * 3 + 1]],
                         c = r.vertexCells[r.indices[t * 3 + 2]];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    EXPECT_LT(turn(0), 0);
    EXPECT_LT(turn(1), 0);
    EXPECT_EQ(r.primitiveKind, Reducer::kTriangles);
}

// ---- Whole reductions and failures -------------------------------------------------------------

TEST_F(StageTest, ModeZeroReducesASmoothReliefEndToEnd)
{
    const ImageCache::EntryPtr image = FullImage(64, 48);
    FillGrid(owner->mergedGrid, {0, 0, 65, 49}, 0.05, [](int32_t x, int32_t y) { return -10.0 - 0.01 * x - 0.02 * y; });
    Hold(image, 0, 16);
    ASSERT_TRUE(reducer->RunStages());
    EXPECT_EQ(reducer->primitiveKind, Reducer::kQuads);
    // Lattice nodes at 0, 16, 32, 48 and the clipped edge 64 by 0, 16, 32, 48.
    EXPECT_EQ(reducer->vertices.Count(), 5u * 4u);
    EXPECT_EQ(reducer->indices.Count(), 4u * 3u * 4u);
    EXPECT_GT(reducer->texture.info.width, 0u);
    // A plane stays a plane: every lattice vertex keeps the grid's depth.
    for (uint32_t i = 0; i < reducer->vertices.Count(); ++i) {
        const PixelPoint cell = reducer->vertexCells[i];
        EXPECT_NEAR(reducer->vertices[i].z, -10.0 - 0.01 * cell.x - 0.02 * cell.y, 1e-9);
    }
    EXPECT_FALSE(reducer->footage);
    EXPECT_FALSE(reducer->image);
    EXPECT_EQ(reducer->mode, 0u);
}

// A photograph's grid has tens of millions of vertices: a reduction reads the footage's grid where
// it keeps it as it is, mode 0 makes its positions from its depths, and no mode keeps texel
// coordinates per vertex. Under a ceiling that refuses any block of 12 bytes a vertex (a copy of
// the grid takes 24, texel coordinates 16; mode 0's depths take 8) every mode still reduces. The
// modes that read the masked merge (with holes inside; the merge before the mask has none) give
// what they give from a copy of it: a reference where both merges have the holes and the masked
// one is a column wider than the picture's vertices, so that it is copied.
TEST(ReducerMemory, EachModeReducesWithoutAGridOfPositionsOrTexels)
{
    const int32_t w = 48, h = 36;
    const VertexRegion vertices{0, 0, w + 1, h + 1};
    TestSupport::PrimLayer scene;
    scene.SetPicture({0, 0, uint32_t(w), uint32_t(h)});
    for (const auto& [x, y] : {std::pair{3, 3}, {40, 5}, {6, 30}, {44, 33}})
        scene.AddVertex(x, y, 0.0);
    scene.AddTriangle({3, 3}, {40, 5}, {6, 30});
    scene.AddTriangle({40, 5}, {6, 30}, {44, 33});
    scene.prim->Update();
    _2DFootageProperty::UnProjectionPlaneProperty plane = scene.layer->GetUnProjectionPlane()->GetProperty();
    plane.position = {0.0, 0.0, 8.0};
    scene.layer->GetUnProjectionPlane()->ApplyProperty(plane);
    const ImageCache::EntryPtr image = MakeImage(w, h, [](int32_t, int32_t) { return true; },
                                                 [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 5) << 8 | uint32_t(y * 7); });
    const IntrusivePtr<Reducer> reducer = scene.footage->GetReducer();
    _2DFootage& footage = *scene.footage;

    // The merge before the mask everywhere; the masked one with a few holes away from the
    // corners and the primitives' vertices; the layer's own points equal to the masked merge.
    auto depth = [](int32_t x, int32_t y) { return -8.0 - 0.05 * x - 0.02 * y - 0.3 * std::sin(x * 0.4); };
    auto makeGrids = [&](bool reference) {
        FillGrid(footage.unmaskedGrid, vertices, 0.1, depth);
        FillGrid(footage.mergedGrid, {0, 0, w + (reference ? 2 : 1), h + 1}, 0.1, depth);
        for (const auto& [x, y] : {std::pair{20, 10}, {21, 10}, {30, 25}}) {
            footage.mergedGrid.Row(y)[x] = Vector3::Unset();
            if (reference)
                footage.unmaskedGrid.Row(y)[x] = Vector3::Unset();
        }
        auto& layerPoints = scene.layer->GetPositionMap()->positions;
        layerPoints.Reset(vertices, Vector3::Unset());
        layerPoints.CopyFrom(footage.mergedGrid);
    };
    struct Case {
        const char* name;
        uint32_t mode;
        bool readsTheMaskedMerge;
    } cases[] = {{"a lattice of the merge", 0, false}, {"one quad facing the camera", 1, true},
                 {"one quad on a tilted plane", 2, true}, {"the layer's own lattice", 3, false},
                 {"the layer's own primitives", 4, true}};
    for (const Case& c : cases) {
        struct Result {
            Mesh mesh;
            std::vector<uint8_t> texture;
        } results[2];
        for (const bool copied : {false, true}) {
            if (copied && !c.readsTheMaskedMerge)
                continue;
            makeGrids(copied);
            reducer->Reset();
            reducer->footage = scene.footage;
            reducer->image = image;
            reducer->layer = scene.layer;
            reducer->mode = c.mode;
            reducer->settings.resolution = 4;
            std::optional<Qel::ScopedMachineMemoryCeiling> limit;
            if (!copied)
                limit.emplace(vertices.CellCount() * 12);
            ASSERT_TRUE(reducer->RunStages()) << c.name << (copied ? ", copied" : "");
            results[copied].mesh = MeshOf(*reducer);
            const Qel::Imaging::BitmapInfo& info = reducer->texture.info;
            const uint8_t* bytes = static_cast<const uint8_t*>(info.pixels);
            results[copied].texture.assign(bytes, bytes + size_t(info.pitch) * info.height);
        }
        EXPECT_FALSE(results[0].mesh.vertices.empty()) << c.name;
        if (!c.readsTheMaskedMerge)
            continue;
        EXPECT_EQ(results[1].mesh, results[0].mesh) << c.name;
        EXPECT_EQ(results[1].texture, results[0].texture) << c.name;
    }
}

TEST(ReducerPrimitives, ModeFourTakesLayerPointsInsideItsPositionMapAndGridPointsElsewhere)
{
    TestSupport::PrimLayer scene;
    scene.SetPicture({0, 0, 10, 10});
    scene.AddVertex(1, 1, 0.0);
    scene.AddVertex(8, 1, 0.0);
    scene.AddVertex(1, 8, 0.0);
    scene.AddTriangle({1, 1}, {8, 1}, {1, 8});
    scene.prim->Update();
    ASSERT_EQ(scene.prim->GetWorkVertices().Count(), 3u);
    FillGrid(scene.footage->mergedGrid, {0, 0, 11, 11}, 1.0, [](int32_t, int32_t) { return -10.0; });
    auto& layerPoints = scene.layer->GetPositionMap()->positions;
    layerPoints.Reset({0, 0, 5, 5}, Vector3{0.5, -0.5, -7.0});

    const IntrusivePtr<Reducer> reducer = scene.footage->GetReducer();
    reducer->footage = scene.footage;
    reducer->image = MakeImage(10, 10, [](int32_t, int32_t) { return true; }, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    reducer->layer = scene.layer;
    reducer->mode = 4;
    ASSERT_TRUE(reducer->RunStages());
    EXPECT_EQ(reducer->primitiveKind, Reducer::kTriangles);
    ASSERT_EQ(reducer->vertices.Count(), 3u);
    EXPECT_EQ(reducer->vertices[0].z, -7.0);  // (1, 1) lies in the layer's position map
    EXPECT_EQ(reducer->vertices[1].z, -10.0); // (8, 1) does not: the merged grid's point
    EXPECT_EQ(reducer->vertices[1].x, 8.0);
    EXPECT_EQ(reducer->indices.Count(), 3u);
}

TEST_F(StageTest, RowBandsOnTheWorkerPoolGiveTheSameMesh)
{
    const ImageCache::EntryPtr image = MakeImage(70, 45, [](int32_t x, int32_t y) { return (x - 35) * (x - 35) + (y - 22) * (y - 22) < 400; },
                                                 [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x); });
    FillGrid(owner->mergedGrid, {0, 0, 71, 46}, 0.05, [](int32_t x, int32_t y) { return -10.0 - std::sin(x * 0.1) - 0.02 * y; });
    Hold(image, 0, 8);
    ASSERT_TRUE(reducer->RunStages());
    const Mesh alone = MeshOf(*reducer);
    reducer->Reset();
    ASSERT_TRUE(Qel::StartBaseServices());
    ASSERT_NE(Qel::GetSecondWorkerPool(), nullptr);
    Hold(image, 0, 8);
    const bool pooled = reducer->RunStages();
    const Mesh banded = MeshOf(*reducer);
    Qel::ShutdownBaseServices();
    ASSERT_TRUE(pooled);
    EXPECT_EQ(banded, alone);
    EXPECT_FALSE(alone.indices.empty());
}

TEST_F(StageTest, FailuresResetAndHoldNoReference)
{
    const ImageCache::EntryPtr image = FullImage(16, 16);
    const uint32_t ownerCount = owner->RefCount(), imageCount = image->RefCount();
    const _2DFootage::LayerPtr layer = Qel::MakeCounted<_2DFootage::Layer>();
    owner->AddLayer(layer);
    const uint32_t layerCount = layer->RefCount();

    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no image", [&] { Hold(nullptr, 0, 4); }},
        {"points spanning zero area", [&] {
             // Mode 3 keeps the grid's points: all on one vertical line.
             for (Vector3& p : owner->unmaskedGrid.values)
                 p.x = 0.0;
             Hold(image, 3, 1);
             reducer->layer = layer;
         }},
        {"layer without a plane", [&] {
             Hold(image, 1, 4);
             reducer->layer = layer;
             layer->SetUnProjectionPlane(nullptr);
         }},
        {"empty grid", [&] {
             owner->mergedGrid.Clear();
             owner->unmaskedGrid.Clear();
             Hold(image, 0, 4);
         }},
        {"no content", [&] {
             Hold(MakeImage(16, 16, [](int32_t, int32_t) { return false; }, [](int32_t, int32_t) { return 0u; }), 0, 4);
         }},
        {"texture above the cap", [&] {
             Hold(image, 0, 1);
             reducer->settings.textureScale = 1e5;
         }},
    };
    for (const Case& c : cases) {
        FillGrid(owner->mergedGrid, {0, 0, 17, 17}, 1.0, [](int32_t x, int32_t) { return -10.0 - 0.1 * x; });
        FillGrid(owner->unmaskedGrid, {0, 0, 17, 17}, 1.0, [](int32_t x, int32_t) { return -10.0 - 0.1 * x; });
        c.arrange();
        EXPECT_FALSE(reducer->RunStages()) << c.name;
        EXPECT_EQ(reducer->primitiveKind, 0u) << c.name;
        EXPECT_EQ(reducer->vertices.Count(), 0u) << c.name;
        EXPECT_EQ(reducer->indices.Count(), 0u) << c.name;
        EXPECT_EQ(reducer->texture.info.pixels, nullptr) << c.name;
        EXPECT_TRUE(reducer->positions.values.IsEmpty()) << c.name;
        EXPECT_FALSE(reducer->footage || reducer->image || reducer->layer) << c.name;
        EXPECT_EQ(owner->RefCount(), ownerCount) << c.name;
        EXPECT_EQ(image->RefCount(), imageCount) << c.name;
        EXPECT_EQ(layer->RefCount(), layerCount) << c.name;
    }
    // Through Reduce itself: a footage without a picture fails and holds nothing.
    FillGrid(owner->mergedGrid, {0, 0, 17, 17}, 1.0, [](int32_t, int32_t) { return -10.0; });
    EXPECT_FALSE(reducer->Reduce());
    EXPECT_EQ(owner->RefCount(), ownerCount);
    EXPECT_EQ(layer->RefCount(), layerCount);
}

// Over a grid that is the footage camera's own unprojection of a relief, mode 0 (every content
// vertex selected) gives back each grid point, and texel coordinates from the box of all of them.
TEST_F(StageTest, ModeZeroGivesBackTheCamerasOwnPointsWithTexelsFromTheirBox)
{
    const int32_t w = 40, h = 30;
    const ImageCache::EntryPtr image = FullImage(uint32_t(w), uint32_t(h));
    const VertexRegion region{3, 2, w - 5, h - 4};
    const Detail::UnProjector camera(owner->GetUnProjectionParam(), {0.0, 0.0, -1.0}, {0.0, 0.0, 0.0});
    ASSERT_GT(camera.pixelScale, 0.0);
    auto depth = [](int32_t x, int32_t y) { return 6.0 + 0.05 * x + 0.3 * std::sin(0.4 * x + 0.2 * y); };
    owner->mergedGrid.Reset(region, Vector3::Unset());
    double minU = 1e300, minV = 1e300;
    for (int32_t r = 0; r < region.h; ++r)
        for (int32_t c = 0; c < region.w; ++c) {
            const int32_t x = region.x + c, y = region.y + r;
            const double d = depth(x, y);
            const Vector3 p{(x - camera.anchoredCenter.x) * camera.pixelScale * d,
                            -(y - camera.anchoredCenter.y) * camera.pixelScale * d, -d};
            owner->mergedGrid.Row(r)[c] = p;
            minU = std::min(minU, p.x);
            minV = std::min(minV, -p.y);
        }
    Hold(image, 0, 1);
    ASSERT_TRUE(reducer->RunStages());
    ASSERT_EQ(reducer->vertices.Count(), uint32_t(region.w) * uint32_t(region.h));
    const double scale = reducer->texelMapping.scale;
    for (uint32_t i = 0; i < reducer->vertices.Count(); ++i) {
        const PixelPoint cell = reducer->vertexCells[i];
        const Vector3 g = owner->mergedGrid.Row(cell.y)[cell.x];
        const ModelVertex& v = reducer->vertices[i];
        EXPECT_NEAR(v.x, g.x, 1e-9) << cell.x << "," << cell.y;
        EXPECT_NEAR(v.y, g.y, 1e-9) << cell.x << "," << cell.y;
        EXPECT_NEAR(v.z, g.z, 1e-9) << cell.x << "," << cell.y;
        EXPECT_NEAR(v.u, (g.x - minU) * scale, 1e-6) << cell.x << "," << cell.y;
        EXPECT_NEAR(v.v, (-g.y - minV) * scale, 1e-6) << cell.x << "," << cell.y;
    }
}

// Each of the lattice triangulation's walks over a photograph's grid looks for waiting work, and
// a pass given up at any of those looks ends the triangulation there.
TEST_F(StageTest, EachLatticeWalkLooksForWaitingWork)
{
    const int32_t w = 1100, h = 1000; // more vertices than a walk goes between two looks
    FillGrid(owner->mergedGrid, {0, 0, w + 1, h + 1}, 0.01, [](int32_t x, int32_t) { return -10.0 - 0.001 * x; });
    int wholeLooks = 0;
    for (const int giveUpAt : {0, 1, 2, 3}) {
        reducer->Reset();
        Hold(FullImage(uint32_t(w), uint32_t(h)), 0, 1);
        ASSERT_TRUE(reducer->ComputeReferencePlane() && reducer->SelectVertices() && reducer->ComputeDepths() &&
                    reducer->ComputePositions() && reducer->ComputeTexCoords());
        TestSupport::LongWork work;
        work.giveUpAtLook = giveUpAt;
        bool whole = false;
        work.Run([&] { whole = reducer->Triangulate(); });
        if (giveUpAt == 0) {
            EXPECT_TRUE(whole);
            wholeLooks = work.looks;
            EXPECT_GE(wholeLooks, 3) << "one look at least in each of the three walks";
        } else {
            EXPECT_FALSE(whole) << "given up at look " << giveUpAt;
            EXPECT_EQ(work.looks, giveUpAt);
        }
    }
}
