// sanitize: thread
// The footage's rebuild passes: what queues them, the merge of the layers into the two grids, the
// incremental pass against a full one of the same state, the reducer's place in the pass, and the
// main thread editing and drawing while passes run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "framework/app/GlUploads.h"
#include "imaging/ImageCache.h"
#include "platform/MachineMemory.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/PositionMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/GridView.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/Reducer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/FootageRebuildTesting.h"
#include "support/LogCapture.h"
#include "support/ResidentMemory.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Detail::VertexRegion;
using Qel::IntrusivePtr;
using FootageLayerPtr = _2DFootage::LayerPtr;
using TestSupport::BackgroundGate;
using Vector3 = Qel::Vector3<double>;

namespace {

// An RGBA PNG: opaque where opaque(x, y) holds, a colour gradient everywhere.
template <class Opaque>
std::vector<uint8_t> Png(uint32_t width, uint32_t height, Opaque&& opaque)
{
    const auto gradient = [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = uint8_t(x * 7);
        p[1] = uint8_t(y * 5);
        p[2] = 90;
    };
    return TestSupport::RgbaPng(width, height, gradient, opaque);
}

// What a pass leaves behind, for comparing an incremental pass with a full one.
struct Derived {
    std::vector<Vector3> merged, unmasked;
    VertexRegion mergedRegion, unmaskedRegion;
    std::vector<Qel::Rect> tiles;
    std::vector<TestSupport::BlockGeometry> blocks;
    // The outline wires (footage first, then each layer's) and each layer's published depths;
    // no pass draws here, so the built arrays stay in place.
    std::vector<std::vector<float>> wires;
    std::vector<std::vector<uint32_t>> wireIndices;
    std::vector<std::vector<double>> depths;

    void AddWire(const _2DFootage::GridView& view)
    {
        std::vector<float> v;
        for (const auto& c : view.GetVertices())
            v.insert(v.end(), {float(c.r), float(c.g), float(c.b), float(c.a), c.x, c.y, c.z});
        wires.push_back(v);
        wireIndices.emplace_back(view.GetIndices().begin(), view.GetIndices().end());
    }

    static Derived Of(_2DFootage& footage)
    {
        Derived d;
        d.AddWire(*footage.GetGridView());
        for (const auto& layer : footage.GetLayers().Snapshot()) {
            d.AddWire(*layer->GetGridView());
            _2DFootage::DepthMap::Map published;
            std::vector<double> values;
            if (layer->GetDepthMap()->CopyPublished(&published, nullptr))
                values.assign(published.values.begin(), published.values.end());
            d.depths.push_back(values);
        }
        d.merged.assign(footage.mergedGrid.values.begin(), footage.mergedGrid.values.end());
        d.unmasked.assign(footage.unmaskedGrid.values.begin(), footage.unmaskedGrid.values.end());
        d.mergedRegion = footage.mergedGrid.region;
        d.unmaskedRegion = footage.unmaskedGrid.region;
        for (const auto& block : footage.GetMesh()->GetBlocks()) {
            d.tiles.push_back(block->rect);
            d.blocks.push_back(TestSupport::BlockGeometry::Of(*block));
        }
        return d;
    }
};

bool SamePoint(const Vector3& a, const Vector3& b)
{
    return (a.IsSet() == b.IsSet()) && (!a.IsSet() || (a.x == b.x && a.y == b.y && a.z == b.z));
}

::testing::AssertionResult SameDerived(const Derived& a, const Derived& b)
{
    if (!(a.mergedRegion == b.mergedRegion) || !(a.unmaskedRegion == b.unmaskedRegion))
        return ::testing::AssertionFailure() << "grid regions differ";
    for (size_t i = 0; i < a.merged.size(); ++i)
        if (!SamePoint(a.merged[i], b.merged[i]))
            return ::testing::AssertionFailure() << "mergedGrid differs at " << i;
    for (size_t i = 0; i < a.unmasked.size(); ++i)
        if (!SamePoint(a.unmasked[i], b.unmasked[i]))
            return ::testing::AssertionFailure() << "unmaskedGrid differs at " << i;
    if (a.tiles.size() != b.tiles.size())
        return ::testing::AssertionFailure() << "tile counts " << a.tiles.size() << " and " << b.tiles.size();
    for (size_t i = 0; i < a.tiles.size(); ++i) {
        if (!(a.tiles[i] == b.tiles[i]))
            return ::testing::AssertionFailure() << "tile " << i << " differs";
        if (!(a.blocks[i] == b.blocks[i]))
            return ::testing::AssertionFailure() << "geometry of block " << i << " differs";
    }
    if (a.wires.size() != b.wires.size())
        return ::testing::AssertionFailure() << "wire counts differ";
    for (size_t i = 0; i < a.wires.size(); ++i)
        if (a.wires[i] != b.wires[i] || a.wireIndices[i] != b.wireIndices[i])
            return ::testing::AssertionFailure() << "outline wire " << i << " differs (0 is the footage's)";
    if (a.depths != b.depths)
        return ::testing::AssertionFailure() << "published depths differ";
    return ::testing::AssertionSuccess();
}

class RebuildTest : public ::testing::Test, public TestSupport::FootageRebuildState {
public:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        project->SetFilePath(TestSupport::Wide(folder.File("scene.ostrel")));
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
    }
    void TearDown() override
    {
        Settle();
        footage.Reset();
        project.Reset();
        ImageCache::Clear();
    }

    // A new footage comes with one depth layer, without a mask: it covers its whole lattice.
    FootageLayerPtr OwnLayer()
    {
        const FootageLayerPtr layer = footage->GetLayers().At(0);
        EXPECT_TRUE(layer);
        return layer;
    }
    // Adds delta to every lattice node inside nodes (clipped), as a brush does.
    static bool RaiseNodes(const FootageLayerPtr& layer, VertexRegion nodes, double delta)
    {
        return layer->GetDepthMap()->EditLattice(nodes, [&](_2DFootage::DepthMap::Map& lattice) {
            const VertexRegion area = VertexRegion::Intersect(nodes, lattice.region);
            for (int32_t y = area.y; y < area.y + area.h; ++y)
                for (int32_t x = area.x; x < area.x + area.w; ++x)
                    lattice.Row(y - lattice.region.y)[x - lattice.region.x] += delta;
        });
    }
    // The state after a full pass: derived data dropped, then rebuilt from the lattices.
    Derived FullPassOfThisState()
    {
        EXPECT_TRUE(RunFullPass());
        return Derived::Of(*footage);
    }
};

// ---- Requests ----------------------------------------------------------------------------------

TEST_F(RebuildTest, RequestsQueueTheExpectedPasses)
{
    SetPicture(Png(20, 12, [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = NewLayer();
    struct Case {
        const char* name;
        std::function<void(RebuildTest&)> act; // runs with the background thread held
        int32_t pending;                       // passes queued while it is held
    } cases[] = {
        {"never drawn: nothing", [](RebuildTest& t) { t.footage->MarkDirty(); }, 0},
        {"first draw: one full pass", [](RebuildTest& t) { t.footage->Draw(false); t.footage->Draw(false); }, 1},
        {"two invalidations: one pass", [](RebuildTest& t) { t.footage->Invalidate(); t.footage->GetLayers().At(0)->Invalidate(); }, 1},
        {"erasing: the release", [](RebuildTest& t) { t.footage->DisableProcess(); t.footage->MarkDirty(); }, 1},
    };
    for (const Case& c : cases) {
        {
            BackgroundGate gate;
            c.act(*this);
            EXPECT_EQ(footage->GetPendingProcessCount(), c.pending) << c.name;
        }
        ASSERT_TRUE(Settle()) << c.name;
        const std::string name = c.name;
        if (name.rfind("never", 0) == 0) {
            EXPECT_FALSE(footage->mergedGrid.IsValid()) << "a footage never drawn keeps empty grids";
        } else if (name.rfind("first", 0) == 0 || name.rfind("two", 0) == 0) {
            EXPECT_TRUE(footage->mergedGrid.IsValid()) << c.name;
        }
        if (std::string(c.name).rfind("erasing", 0) == 0) {
            EXPECT_FALSE(footage->mergedGrid.IsValid()) << c.name;
            EXPECT_TRUE(footage->GetMesh()->GetBlocks().IsEmpty()) << c.name;
            EXPECT_TRUE(layer->GetDepthMap()->GetLattice()) << "the lattice stays";
        }
    }
}

TEST_F(RebuildTest, AnInvalidationDuringAPassGivesExactlyOneMore)
{
    SetPicture(Png(20, 12, [](int32_t, int32_t) { return true; }));
    NewLayer();
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    // The image event runs on this thread while the pass waits for it: invalidate from there.
    int events = 0;
    struct Listener {
        int* events;
        void OnImage(_2DFootage& f, const void*)
        {
            if (++*events == 1) {
                f.Invalidate();
                f.Invalidate();
            }
        }
    } listener{&events};
    footage->imageEvent.Connect(&listener, &Listener::OnImage);
    footage->Invalidate(); // a footage-wide change fetches the picture again in its pass
    ASSERT_TRUE(Settle());
    EXPECT_EQ(events, 2) << "the pass that raised the event and exactly one after it";
    footage->imageEvent.Disconnect(&listener, &Listener::OnImage);
}

TEST_F(RebuildTest, ReleaseThenEnableRebuildsEverythingFromTheLattices)
{
    SetPicture(Png(24, 16, [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = NewLayer();
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(RaiseNodes(layer, {0, 0, 2, 2}, -3.0));
    ASSERT_TRUE(Settle());
    const Derived edited = Derived::Of(*footage);
    footage->DisableProcess();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(footage->mergedGrid.IsValid());
    EXPECT_FALSE(layer->GetPositionMap()->positions.IsValid());
    footage->EnableProcess();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(SameDerived(Derived::Of(*footage), edited));
}

#if defined(OSTREL_TEST_READS_RESIDENT_MEMORY)
// The program's allocator settings, set before any thread runs as the program sets them: without
// them the C library hands a picture's grids back at their free by itself.
const bool g_programAllocator = (Platform::KeepFreedPagesForReuse(), true);

// A picture's derived data, let go by an erase, an opened project's clearing or the project
// itself, were blocks of the workers and the background thread: their pages stay resident through
// the frames that go on drawing and go back once, when the loop comes to rest.
TEST_F(RebuildTest, PagesAReleaseFreedGoBackOnceTheLoopRests)
{
    ASSERT_TRUE(g_programAllocator);
    struct Case {
        const char* name;
        std::function<void(RebuildTest&)> release;
        bool erases; // else the footage goes with its project
    } cases[] = {
        {"footage erased", [](RebuildTest& t) { t.project->EraseFootage(t.footage.Get(), nullptr); }, true},
        {"project cleared", [](RebuildTest& t) { t.project->GetFootages().Clear(); }, true},
        {"project let go", [](RebuildTest& t) { t.footage.Reset(); t.project.Reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!project) {
            project = Qel::MakeCounted<Project>();
            footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
            ASSERT_TRUE(footage);
        }
        // About 80 MB derived: the grid, the layer's positions and the mesh's tiles.
        SetPicture(Png(1200, 900, [](int32_t, int32_t) { return true; }));
        footage->Draw(false);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(footage->mergedGrid.IsValid());
        Detail::NoteRestingFrame(); // what the last case let go of
        ASSERT_TRUE(Qel::WaitForFreedPageReturns(uint32_t(TestSupport::kSafetyTimeout.count())));
        const uint64_t returns = Detail::GetFreedPageReturns();

        c.release(*this);
        if (c.erases) {
            // The history keeps the footage: only its release frees the derived data.
            ASSERT_TRUE(TestSupport::ServeMainQueueUntil(
                [&] { return !footage->IsProcessEnabled() && footage->GetPendingProcessCount() == 0; }));
            ASSERT_FALSE(footage->mergedGrid.IsValid()) << "the release ran";
        } else {
            Qel::GetMainQueue()->Drain();
        }
        Detail::NoteSceneDrawn();
        EXPECT_EQ(Detail::GetFreedPageReturns(), returns) << "given back while frames draw";
        const uint64_t held = TestSupport::ResidentBytes();
        ASSERT_NE(held, 0u);
        Detail::NoteRestingFrame();
        EXPECT_EQ(Detail::GetFreedPageReturns(), returns + 1) << "the loop rests";
        ASSERT_TRUE(Qel::WaitForFreedPageReturns(uint32_t(TestSupport::kSafetyTimeout.count())))
            << "the pages went back off the frame";
        const uint64_t after = TestSupport::ResidentBytes();
        // A 32-bit process maps blocks of this size on their own, which go back at their free.
        if (sizeof(void*) == 8) {
            EXPECT_LT(after + (32u << 20), held) << "held " << (held >> 20) << " MiB, after " << (after >> 20) << " MiB";
        }
        Detail::NoteRestingFrame();
        EXPECT_EQ(Detail::GetFreedPageReturns(), returns + 1) << "once";

        footage.Reset();
        project.Reset();
        ImageCache::Clear();
    }
}
#endif

// ---- Merging -----------------------------------------------------------------------------------

// The merge before the picture's mask is kept only while the reducer, its one reader, is on: a
// second whole-picture grid otherwise (a gigabyte for a photograph with a few black pixels).
// Switched on over grids made without it, the pass makes it whole; switched off, it goes.
TEST_F(RebuildTest, OneMapLayerMergesToItsUnprojectedDepths)
{
    // A transparent hole: vertices 7..9 x 4..6 have no opaque neighbouring pixel.
    auto opaque = [](int32_t x, int32_t y) { return !(x >= 6 && x < 10 && y >= 3 && y < 7); };
    SetPicture(Png(16, 10, opaque));
    const FootageLayerPtr layer = OwnLayer();
    ASSERT_EQ(footage->GetLayers().GetCount(), 1u);
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(RaiseNodes(layer, {0, 0, 1, 1}, -2.0)); // some relief
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(footage->mergedGrid.IsValid());
    EXPECT_FALSE(footage->unmaskedGrid.IsValid()) << "a second grid that nothing reads";
    EXPECT_FALSE(footage->mergedGrid.At(8, 5).IsSet()) << "the mask was not applied";
    SwitchReducer(true);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(footage->unmaskedGrid.IsValid()) << "the reducer reads the merge before the mask";

    const IntrusivePtr<_2DFootage::DepthMap> depthMap = layer->GetDepthMap();
    Detail::DepthValueMap depths;
    Detail::RegionMask coverage;
    ASSERT_TRUE(depthMap->CopyPublished(&depths, &coverage));
    Detail::PositionValueMap expected;
    ASSERT_TRUE(expected.Reset(depths.region, Vector3::Unset()));
    layer->GetUnProjectionPlane()->UnprojectDepthMap(footage->GetUnProjectionParam(), expected, depths, depths.region);

    const Detail::PositionValueMap& merged = footage->mergedGrid;
    const Detail::PositionValueMap& unmasked = footage->unmaskedGrid;
    ASSERT_EQ(merged.region, (VertexRegion{0, 0, 17, 11}));
    int checked = 0;
    for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 17; ++x) {
            const Vector3 want = expected.At(x, y);
            EXPECT_TRUE(SamePoint(unmasked.At(x, y), want)) << x << "," << y;
            const bool hole = x >= 7 && x <= 9 && y >= 4 && y <= 6;
            if (!hole)
                EXPECT_TRUE(SamePoint(merged.At(x, y), want)) << x << "," << y;
            else
                EXPECT_FALSE(merged.At(x, y).IsSet()) << x << "," << y;
            checked += want.IsSet();
        }
    }
    EXPECT_EQ(checked, 17 * 11);

    // Switched off again: the grid goes and edits merge straight into the masked one.
    Detail::PositionValueMap before;
    ASSERT_TRUE(before.Assign(merged));
    SwitchReducer(false);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(footage->unmaskedGrid.IsValid());
    ASSERT_TRUE(RaiseNodes(layer, {0, 0, 1, 1}, -1.0));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(depthMap->CopyPublished(&depths, &coverage));
    layer->GetUnProjectionPlane()->UnprojectDepthMap(footage->GetUnProjectionParam(), expected, depths, depths.region);
    int changed = 0;
    for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 17; ++x) {
            if (x >= 7 && x <= 9 && y >= 4 && y <= 6)
                EXPECT_FALSE(merged.At(x, y).IsSet()) << x << "," << y;
            else
                EXPECT_TRUE(SamePoint(merged.At(x, y), expected.At(x, y))) << x << "," << y;
            changed += !SamePoint(merged.At(x, y), before.At(x, y));
        }
    }
    EXPECT_GT(changed, 0) << "the edit did not arrive";
}

TEST_F(RebuildTest, TheLaterLayerWinsWhereMasksOverlapAndSwitchingItOffShowsTheEarlier)
{
    SetPicture(Png(16, 8, [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr first = OwnLayer();
    const FootageLayerPtr second = NewLayer();
    ASSERT_EQ(footage->GetLayers().GetCount(), 2u);
    // Masks: the first covers the left 10 columns, the second the right 10.
    first->GetMaskImage()->SetFileName(Put("m1.png", Png(16, 8, [](int32_t x, int32_t) { return x < 10; })), nullptr);
    second->GetMaskImage()->SetFileName(Put("m2.png", Png(16, 8, [](int32_t x, int32_t) { return x >= 6; })), nullptr);
    _2DFootageProperty::UnProjectionPlaneProperty nearer = second->GetUnProjectionPlane()->GetProperty();
    nearer.position.z *= 0.5;
    second->GetUnProjectionPlane()->ApplyProperty(nearer);
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    const Vector3 p1 = first->GetPositionMap()->positions.At(8, 4);
    const Vector3 p2 = second->GetPositionMap()->positions.At(8, 4);
    ASSERT_TRUE(p1.IsSet() && p2.IsSet());
    ASSERT_NE(p1.z, p2.z);
    EXPECT_TRUE(SamePoint(footage->mergedGrid.At(8, 4), p2));
    EXPECT_TRUE(SamePoint(footage->mergedGrid.At(2, 4), first->GetPositionMap()->positions.At(2, 4)));
    EXPECT_TRUE(SamePoint(footage->mergedGrid.At(14, 4), second->GetPositionMap()->positions.At(14, 4)));
    SetEnabled(second, false);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(SamePoint(footage->mergedGrid.At(8, 4), p1));
    // The first layer's mask ends at vertex column 10: no enabled layer covers column 14.
    EXPECT_FALSE(footage->mergedGrid.At(14, 4).IsSet());
    EXPECT_FALSE(footage->GetUnmaskedGrid().At(14, 4).IsSet());
}

TEST_F(RebuildTest, WithoutADrawImageEveryPassEndsWithEmptyGrids)
{
    NewLayer();
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(footage->mergedGrid.IsValid());
    EXPECT_FALSE(footage->unmaskedGrid.IsValid());
    footage->GetLayers().At(0)->Invalidate();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(footage->mergedGrid.IsValid());
    EXPECT_TRUE(footage->GetMesh()->GetBlocks().IsEmpty());
}

// ---- Incremental against full ------------------------------------------------------------------

// The thread-sanitizer build runs this file for its thread tests; the random comparison walks
// whole grids and runs a full pass after every step, which that build slows about twentyfold, so
// it takes fewer steps there.
#if defined(__SANITIZE_THREAD__)
constexpr int kPropertySteps = 6;
#else
constexpr int kPropertySteps = 40;
#endif

TEST_F(RebuildTest, IncrementalPassesEqualAFullPassOfTheSameState)
{
    SetPicture(Png(300, 40, [](int32_t x, int32_t y) { return (x + y) % 37 != 0; }));
    NewLayer();
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    std::mt19937 random(26);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    for (int step = 0; step < kPropertySteps; ++step) {
        const auto layers = footage->GetLayers().Snapshot();
        const FootageLayerPtr layer = layers.IsEmpty() ? FootageLayerPtr() : layers[pick(layers.Count())];
        const uint32_t action = layer ? pick(7) : 4;
        std::string what;
        switch (action) {
        case 0:
        case 1: {
            const int32_t x = int32_t(pick(12)), y = int32_t(pick(3));
            RaiseNodes(layer, {x, y, 1 + int32_t(pick(3)), 1 + int32_t(pick(2))}, double(int32_t(pick(9)) - 4));
            what = "lattice edit";
            break;
        }
        case 2: {
            _2DFootageProperty::LayerProperty p = layer->GetProperty();
            p.depthType = p.depthType == kDepthTypePrim ? kDepthTypeMap : kDepthTypePrim;
            layer->SetProperty(p, nullptr);
            const IntrusivePtr<_2DFootage::DepthPrim> prim = layer->GetDepthPrim();
            {
                Qel::Threading::ScopedLock lock(prim->GetMutex());
                const Detail::PixelPoint q[3] = {{int32_t(pick(300)), int32_t(pick(40))}, {int32_t(pick(300)), 0}, {0, int32_t(pick(40))}};
                prim->AddTriangle({q[0].x, q[0].y, -double(pick(5))}, {q[1].x, q[1].y, 1.0}, {q[2].x, q[2].y, 0.5});
                prim->isModified = true;
            }
            prim->NotifyOwner();
            what = "primitive edit";
            break;
        }
        case 3: {
            _2DFootageProperty::UnProjectionPlaneProperty p = layer->GetUnProjectionPlane()->GetProperty();
            p.position.z += double(pick(5)) + 1.0;
            layer->GetUnProjectionPlane()->ApplyProperty(p);
            what = "plane change";
            break;
        }
        case 4:
            if (layers.Count() < 3)
                NewLayer();
            what = "add";
            break;
        case 5:
            if (pick(3) == 0 && layers.Count() > 1)
                footage->EraseLayer(layer, nullptr);
            else if (layers.Count() > 1)
                footage->MoveLayer(layer, layers[0], nullptr);
            else
                SetEnabled(layer, !layer->GetProperty().isEnable);
            what = "erase or move";
            break;
        default:
            SetEnabled(layer, !layer->GetProperty().isEnable);
            what = "switch";
        }
        ASSERT_TRUE(Settle());
        const Derived incremental = Derived::Of(*footage);
        ASSERT_TRUE(SameDerived(incremental, FullPassOfThisState())) << "step " << step << ": " << what;
    }
}

TEST_F(RebuildTest, StrokesInsideAnOpaquePictureKeepTheOutlineWireOfAFullPass)
{
    // Most strokes here miss the outline (the picture's border), so the footage keeps its wire;
    // those near the border rebuild it. Either way it must equal a full pass's.
    SetPicture(Png(200, 160, [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = OwnLayer();
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    std::mt19937 random(261);
    for (int step = 0; step < 12; ++step) {
        const VertexRegion lattice = layer->GetDepthMap()->GetLattice()->region;
        const int32_t x = lattice.x + int32_t(random() % uint32_t(lattice.w));
        const int32_t y = lattice.y + int32_t(random() % uint32_t(lattice.h));
        ASSERT_TRUE(RaiseNodes(layer, {x, y, 1 + int32_t(random() % 2), 1 + int32_t(random() % 2)}, step % 2 ? 2.0 : -3.0));
        ASSERT_TRUE(Settle());
        const Derived incremental = Derived::Of(*footage);
        ASSERT_FALSE(incremental.wires[0].empty());
        ASSERT_TRUE(SameDerived(incremental, FullPassOfThisState())) << "step " << step;
    }
}

// ---- The reducer in the pass --------------------------------------------------------------------

TEST_F(RebuildTest, ReducerOnWithFailingStagesLeavesOneEmptyBlock)
{
    NewLayer(); // no picture: every reduction fails
    SwitchReducer(true);
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    const auto blocks = footage->GetMesh()->GetBlocks();
    ASSERT_EQ(blocks.Count(), 1u);
    EXPECT_EQ(blocks[0]->pendingPrimitiveKind, 0u);
    EXPECT_TRUE(blocks[0]->vertices.IsEmpty());
    EXPECT_TRUE(blocks[0]->indices.IsEmpty());
    EXPECT_TRUE(blocks[0]->isUploadPending);
}

TEST_F(RebuildTest, WithTheReducerOnEveryEditKeepsAReducedBlockEqualToAFullPass)
{
    SetPicture(Png(64, 48, [](int32_t x, int32_t y) { return (x - 32) * (x - 32) + (y - 24) * (y - 24) < 500; }));
    const FootageLayerPtr layer = NewLayer();
    SwitchReducer(true);
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    const std::function<void()> edits[] = {
        [&] { RaiseNodes(layer, {1, 1, 2, 2}, -1.5); },
        [&] { footage->GetLayers().At(0)->Invalidate(); },
        [&] {
            _2DFootage::Reducer::Property p = footage->GetReducer()->GetProperty();
            p.resolution = 8;
            footage->GetReducer()->SetProperty(p, nullptr);
        },
        [&] { NewLayer(); },
        [&] { SetEnabled(footage->GetLayers().At(1), false); },
        [&] { RaiseNodes(layer, {0, 0, 1, 1}, 2.0); },
    };
    int step = 0;
    for (const auto& edit : edits) {
        edit();
        ASSERT_TRUE(Settle());
        const Derived incremental = Derived::Of(*footage);
        ASSERT_EQ(incremental.tiles.size(), 1u) << "step " << step;
        EXPECT_NE(incremental.blocks[0].kind, 0u) << "step " << step << ": the footage lost its reduced block";
        EXPECT_TRUE(SameDerived(incremental, FullPassOfThisState())) << "step " << step;
        ++step;
    }
}

// ---- Passes that cannot get their memory ---------------------------------------------------------

// A pass whose grids do not fit keeps the mesh drawn, says so once, and leaves nothing half
// built: the next pass after the memory came back equals a full pass.
TEST_F(RebuildTest, AGridThatDoesNotFitKeepsThePreviousMeshAndLogsOneLine)
{
    SetPicture(Png(64, 48, [](int32_t x, int32_t y) { return (x + y) % 9 != 0; }));
    const FootageLayerPtr layer = OwnLayer();
    NewLayer();
    footage->SetName(u"Harbour");
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    const _2DFootage::Mesh::BlockArray before = footage->GetMesh()->GetBlocks();
    const Derived drawn = Derived::Of(*footage);
    ASSERT_FALSE(drawn.blocks.empty());
    ASSERT_FALSE(drawn.blocks[0].indices.empty());

    TestSupport::LogCapture log;
    {
        // Room for the depth grids (8 bytes a vertex) but not for the position grids (24).
        const Qel::ScopedMachineMemoryCeiling ceiling(65 * 49 * 16);
        footage->Invalidate();
        ASSERT_TRUE(Settle());
    }
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Harbour"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("64 x 48 pixels"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("position grid"), std::string::npos) << lines[0];
    // The same blocks, untouched; the partial data released.
    const _2DFootage::Mesh::BlockArray after = footage->GetMesh()->GetBlocks();
    ASSERT_EQ(after.Count(), before.Count());
    for (uint32_t i = 0; i < after.Count(); ++i)
        EXPECT_EQ(after[i].Get(), before[i].Get());
    const Derived kept = Derived::Of(*footage);
    EXPECT_TRUE(kept.tiles == drawn.tiles && kept.blocks == drawn.blocks);
    EXPECT_TRUE(footage->mergedGrid.values.IsEmpty());
    EXPECT_TRUE(layer->GetPositionMap()->positions.values.IsEmpty());

    // The next edit's pass starts from scratch and draws the footage again.
    ASSERT_TRUE(RaiseNodes(layer, {0, 0, 1, 1}, 1.5));
    ASSERT_TRUE(Settle());
    const Derived incremental = Derived::Of(*footage);
    ASSERT_FALSE(incremental.blocks.empty());
    EXPECT_FALSE(incremental.blocks[0].indices.empty());
    EXPECT_TRUE(SameDerived(incremental, FullPassOfThisState()));
    EXPECT_EQ(log.Lines().size(), 1u);
}

// A reduction that cannot get its texture draws the footage unreduced, says so once per pass,
// and reduces again once it can.
TEST_F(RebuildTest, AReductionThatDoesNotFitDrawsTheFootageUnreduced)
{
    SetPicture(Png(64, 48, [](int32_t x, int32_t y) { return (x - 32) * (x - 32) + (y - 24) * (y - 24) < 500; }));
    const FootageLayerPtr layer = OwnLayer();
    footage->Draw(false);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(RaiseNodes(layer, {0, 0, 1, 1}, -2.0)); // a relief: the reduction paints a texture
    ASSERT_TRUE(Settle());
    SwitchReducer(true);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(footage->GetMesh()->GetBlocks().Count(), 1u);
    ASSERT_NE(footage->GetMesh()->GetBlocks()[0]->pendingPrimitiveKind, 0u);

    TestSupport::LogCapture log;
    const IntrusivePtr<_2DFootage::Reducer> reducer = footage->GetReducer();
    _2DFootage::Reducer::Property p = reducer->GetProperty();
    p.textureScale = 1e4; // a texture far above the block cap
    reducer->SetProperty(p, nullptr);
    ASSERT_TRUE(Settle());
    const Derived unreduced = Derived::Of(*footage);
    // One line per failed pass (the change may have queued a second pass behind the first).
    const size_t failedPasses = log.Lines().size();
    ASSERT_GE(failedPasses, 1u);
    for (const std::string& line : log.Lines())
        EXPECT_NE(line.find("texture"), std::string::npos) << line;
    ASSERT_GT(unreduced.tiles.size(), 0u);
    EXPECT_NE(unreduced.tiles[0].w, 0u); // tiles, not the reducer's block
    EXPECT_FALSE(unreduced.blocks[0].indices.empty());
    // The grid of tiles is the one the switch-off draws, which keeps no merge before the mask
    // (only the reducer reads it).
    SwitchReducer(false);
    Derived unreducedWithoutReducer = unreduced;
    unreducedWithoutReducer.unmasked.clear();
    unreducedWithoutReducer.unmaskedRegion = VertexRegion{};
    EXPECT_TRUE(SameDerived(unreducedWithoutReducer, FullPassOfThisState()));

    p.textureScale = 1.5;
    reducer->SetProperty(p, nullptr);
    ASSERT_TRUE(Settle());
    SwitchReducer(true);
    ASSERT_TRUE(Settle());
    const Derived reduced = Derived::Of(*footage);
    ASSERT_EQ(reduced.tiles.size(), 1u);
    EXPECT_NE(reduced.blocks[0].kind, 0u);
    EXPECT_EQ(log.Lines().size(), failedPasses) << log.Lines().back();
}

// ---- Threads -----------------------------------------------------------------------------------

TEST_F(RebuildTest, MainThreadEditsAndDrawsWhilePassesRun)
{
    SetPicture(Png(96, 64, [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = NewLayer();
    NewLayer();
    footage->Draw(false);
    std::mt19937 random(7);
    for (int frame = 0; frame < 120; ++frame) {
        switch (frame % 4) {
        case 0:
            RaiseNodes(layer, {int32_t(random() % 6), int32_t(random() % 4), 2, 2}, -0.5);
            break;
        case 1: {
            const auto layers = footage->GetLayers().Snapshot();
            if (layers.Count() > 1)
                footage->MoveLayer(layers[layers.Count() - 1], layers[0], nullptr);
            break;
        }
        case 2:
            footage->Invalidate();
            break;
        default:
            SetEnabled(layer, true);
        }
        // A frame: serve the queue (the image event a pass waits for) and walk what is drawn
        // (no GL here: the block list and flags under the mesh's lock).
        Qel::GetMainQueue()->Drain();
        footage->DrawOverlay(false);
        for (const auto& block : footage->GetMesh()->GetBlocks())
            (void)block->rect;
    }
    EXPECT_TRUE(Settle()) << "a pass waits for the main thread forever";
    EXPECT_TRUE(SameDerived(Derived::Of(*footage), FullPassOfThisState()));
}

} // namespace
