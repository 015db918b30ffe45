// A layer's position map: its depth source by the layer's depth type, whole and incremental
// updates, what each reports to the footage and the collision map, and the depth range.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "projects/depth/DepthMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DepthMapOverlay.h"
#include "projects/footage2d/DepthPrimOverlay.h"
#include "support/LayerParts.h"
#include "support/LongWorkTesting.h"
#include "support/DepthPrimTesting.h"
#include "support/ModelTesting.h"
#include "support/PlaneOwnerDouble.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::PixelPoint;
using Ostrel::Projects::Detail::VertexRegion;
using TestSupport::Bits;
using TestSupport::PrimLayer;
using PositionMap = _2DFootage::PositionMap;

namespace {

std::vector<Qel::Vector3<double>> Points(const PositionMap& map)
{
    return std::vector<Qel::Vector3<double>>(map.positions.values.begin(), map.positions.values.end());
}

class PositionMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services_.Started());
        plane = Qel::MakeCounted<UnProjectionPlane>(&planeOwner);
        p.layer->SetUnProjectionPlane(plane);
        map = p.layer->GetPositionMap();
        auto camera = p.footage->GetProperty();
        camera.imageSize = {40, 30};
        p.footage->SetProperty(camera, nullptr, true);
    }
    void TearDown() override { p.footage->SetOwner(nullptr); }

    void SetDepthType(uint32_t type)
    {
        auto record = p.layer->GetProperty();
        record.depthType = type;
        p.layer->ApplyProperty(record);
    }
    // Primitives over a 40 x 30 picture without present pixels: two triangles with the given
    // corner depths, so that vertices outside them stay unset.
    void BuildPrims(double a, double b, double c, double d)
    {
        p.SetPicture({0, 0, 40, 30}, [](int32_t, int32_t) { return false; });
        p.AddVertex(0, 0, a);
        p.AddVertex(40, 0, b);
        p.AddVertex(0, 30, c);
        p.AddVertex(40, 30, d);
        p.AddTriangle({0, 0}, {40, 0}, {0, 30});
        p.AddTriangle({40, 0}, {40, 30}, {0, 30});
        p.prim->Update();
        map->isDirty = false;
        map->dirtyRegion = {};
    }
    // The positions a full un-projection of the current source gives.
    std::vector<Qel::Vector3<double>> Expected(const Detail::DepthValueMap& depths) const
    {
        Detail::PositionValueMap out;
        out.Reset(depths.region, Qel::Vector3<double>::Unset());
        Detail::UnprojectDepthMap(*plane, p.footage->GetUnProjectionParam(), out, depths, depths.region);
        return std::vector<Qel::Vector3<double>>(out.values.begin(), out.values.end());
    }
    void ExpectWholeLayerReport()
    {
        EXPECT_TRUE(p.footage->IsLayersChanged());
        EXPECT_EQ(p.footage->GetDirtyRect(), VertexRegion{});
        EXPECT_EQ(TestSupport::TakeCollisionMapDirtyRegion(*p.layer), VertexRegion{});
    }
    void ExpectRectReport(const VertexRegion& rect)
    {
        EXPECT_FALSE(p.footage->IsLayersChanged());
        EXPECT_EQ(p.footage->GetDirtyRect(), rect);
        EXPECT_EQ(TestSupport::TakeCollisionMapDirtyRegion(*p.layer), rect);
    }

    TestSupport::MainThreadServices services_;
    PrimLayer p;
    TestSupport::PlaneOwnerDouble planeOwner;
    Qel::IntrusivePtr<UnProjectionPlane> plane;
    Qel::IntrusivePtr<PositionMap> map;
};

TEST_F(PositionMapTest, FullUpdateUnprojectsThePrimitivesAndReportsTheWholeLayer)
{
    SetDepthType(kDepthTypePrim);
    BuildPrims(1.0, 2.0, 3.0, 4.0);
    map->Update();
    const auto& depths = p.prim->GetWorkDepth();
    EXPECT_EQ(map->depthType, uint32_t(kDepthTypePrim));
    EXPECT_EQ(map->positions.region, depths.region);
    EXPECT_EQ(Points(*map), Expected(depths));
    EXPECT_EQ(Bits(map->validMask), Bits(p.prim->GetWorkMask()));
    EXPECT_EQ(map->depthMin, 0.0);
    EXPECT_EQ(map->depthMax, 4.0);
    EXPECT_FALSE(map->isDirty);
    EXPECT_EQ(map->dirtyRegion, VertexRegion{});
    ExpectWholeLayerReport();
    EXPECT_TRUE(p.layer->GetCollisionMap()->isDirty);
    EXPECT_TRUE(p.layer->GetDepthPrimOverlay()->isDirty);
    EXPECT_FALSE(p.layer->GetDepthMapOverlay()->isDirty);
    // Unset depths have unset points.
    EXPECT_TRUE(Qel::IsInvalidCoordinate(depths.At(40, 1)));
    EXPECT_TRUE(map->positions.At(40, 1).IsInvalid());
    EXPECT_FALSE(map->validMask.IsSetAt(40, 1));
}

// A build whose pass is given up (an open stops it) leaves rows unwritten: the grid is not taken
// as a surface, and the next update rebuilds all of it and reports the whole layer.
TEST_F(PositionMapTest, ABuildGivenUpIsNoSurfaceAndTheNextUpdateRebuildsItWhole)
{
    SetDepthType(kDepthTypePrim);
    BuildPrims(1.0, 2.0, 3.0, 4.0);
    map->Update();
    TestSupport::TakeCollisionMapDirtyRegion(*p.layer);
    p.footage->ClearLayerChanges();
    ASSERT_TRUE(map->IsGridWhole());

    TestSupport::LongWork work;
    work.giveUp = true;
    work.Run([&] { map->Update(); });
    EXPECT_FALSE(map->IsGridWhole()) << "a half-written grid was published as a surface";
    EXPECT_TRUE(map->isDirty);
    EXPECT_EQ(map->dirtyRegion, map->positions.region);

    p.footage->ClearLayerChanges();
    map->UpdateIncremental();
    EXPECT_TRUE(map->IsGridWhole());
    EXPECT_EQ(Points(*map), Expected(p.prim->GetWorkDepth()));
    EXPECT_EQ(Bits(map->validMask), Bits(p.prim->GetWorkMask()));
    ExpectWholeLayerReport();
}

TEST_F(PositionMapTest, DepthRangeAlwaysHoldsZero)
{
    struct Case {
        double a, b, c, d, low, high;
    };
    const Case cases[] = {{3.0, 4.0, 5.0, 3.5, 0.0, 5.0}, {-2.0, -1.0, -1.5, -1.25, -2.0, 0.0}, {-3.0, 2.0, 0.5, 1.0, -3.0, 2.0}};
    SetDepthType(kDepthTypePrim);
    for (const Case& c : cases) {
        {
            Qel::Threading::ScopedLock lock(p.prim->GetMutex());
            p.prim->vertices.RemoveAll();
            p.prim->triangles.RemoveAll();
        }
        BuildPrims(c.a, c.b, c.c, c.d);
        map->Update();
        EXPECT_EQ(map->depthMin, c.low);
        EXPECT_EQ(map->depthMax, c.high);
    }
}

TEST_F(PositionMapTest, IncrementalUpdateWithNothingDirtyChangesNothingAndZeroesTheRange)
{
    SetDepthType(kDepthTypePrim);
    BuildPrims(3.0, 4.0, 5.0, 3.5);
    map->Update();
    p.footage->ClearLayerChanges();
    const auto before = Points(*map);
    map->UpdateIncremental();
    EXPECT_EQ(Points(*map), before);
    ExpectRectReport(VertexRegion{});
    EXPECT_EQ(map->depthMin, 0.0);
    EXPECT_EQ(map->depthMax, 0.0);
}

TEST_F(PositionMapTest, DirtyRectanglesAreClippedToTheSource)
{
    SetDepthType(kDepthTypePrim);
    BuildPrims(1.0, 2.0, 3.0, 4.0);
    map->Update();
    struct Case {
        VertexRegion dirty, reported;
    };
    const Case cases[] = {
        {{5, 5, 3, 4}, {5, 5, 3, 4}},
        {{-10, -10, 15, 12}, {0, 0, 5, 2}},
        {{38, 28, 10, 10}, {38, 28, 3, 3}},
        {{100, 100, 5, 5}, {}},
    };
    for (const Case& c : cases) {
        p.footage->ClearLayerChanges();
        map->AddDirtyRegion(c.dirty);
        map->UpdateIncremental();
        ExpectRectReport(c.reported);
        EXPECT_EQ(Points(*map), Expected(p.prim->GetWorkDepth()));
        EXPECT_EQ(Bits(map->validMask), Bits(p.prim->GetWorkMask()));
        EXPECT_EQ(map->depthMax, 4.0);
    }
}

TEST_F(PositionMapTest, WithoutAPlaneTheRectangleEndsUnsetButIsReported)
{
    SetDepthType(kDepthTypePrim);
    BuildPrims(1.0, 2.0, 3.0, 4.0);
    map->Update();
    p.footage->ClearLayerChanges();
    p.layer->SetUnProjectionPlane(nullptr);
    map->AddDirtyRegion({2, 3, 4, 5});
    map->UpdateIncremental();
    ExpectRectReport({2, 3, 4, 5});
    for (int32_t y = 0; y <= 30; ++y) {
        for (int32_t x = 0; x <= 40; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            if (inside) {
                EXPECT_TRUE(map->positions.At(x, y).IsInvalid());
                EXPECT_FALSE(map->validMask.IsSetAt(x, y));
            }
        }
    }
    EXPECT_FALSE(map->positions.At(10, 10).IsInvalid());
}

TEST_F(PositionMapTest, ResizesAndHowTheyAreReported)
{
    SetDepthType(kDepthTypeMap);
    auto depth = p.layer->GetDepthMap();
    auto settings = depth->GetProperty();
    settings.resolution = 8;
    depth->ApplyProperty(settings);
    p.SetPicture({0, 0, 40, 30});
    ASSERT_TRUE(depth->EnsureLattice());
    depth->Interpolate();
    map->Update();
    EXPECT_EQ(map->depthType, uint32_t(kDepthTypeMap));
    EXPECT_EQ(map->positions.region, depth->GetDepthValues().region);
    EXPECT_EQ(Bits(map->validMask), Bits(depth->GetCoverageMask()));
    ExpectWholeLayerReport();
    EXPECT_TRUE(p.layer->GetDepthMapOverlay()->isDirty);

    // Map to Prim: re-sized to the primitives, reported as a rectangle over the whole grid.
    p.footage->ClearLayerChanges();
    SetDepthType(kDepthTypePrim);
    BuildPrims(1.0, 2.0, 3.0, 4.0);
    map->UpdateIncremental();
    EXPECT_EQ(map->positions.region, (VertexRegion{0, 0, 41, 31}));
    EXPECT_EQ(Points(*map), Expected(p.prim->GetWorkDepth()));
    ExpectRectReport({0, 0, 41, 31});

    // The pass's full-rebuild flag re-sizes too, reported as a rectangle.
    p.footage->ClearLayerChanges();
    p.footage->rebuildFlags = Detail::IDrawImageOwner::kRebuildFull;
    map->UpdateIncremental();
    ExpectRectReport({0, 0, 41, 31});
    p.footage->rebuildFlags = 0;

    // The layer changed in this pass: the whole grid as a rectangle, without a re-size.
    p.footage->ClearLayerChanges();
    p.layer->changeFlags = Detail::ILayerPartsOwner::kLayerChanged;
    map->UpdateIncremental();
    ExpectRectReport({0, 0, 41, 31});
    p.layer->changeFlags = 0;

    // A re-size that the primitives asked for is a whole-layer change.
    p.footage->ClearLayerChanges();
    p.AddVertex(20, 40, 1.0);
    p.prim->Update();
    EXPECT_TRUE(map->isDirty);
    map->UpdateIncremental();
    EXPECT_EQ(map->positions.region, (VertexRegion{0, 0, 41, 41}));
    ExpectWholeLayerReport();

    // A missing depth map while the type is Map: nothing to size, the grid is emptied.
    p.footage->ClearLayerChanges();
    SetDepthType(kDepthTypeMap);
    p.layer->SetDepthMap(nullptr);
    map->Update();
    EXPECT_TRUE(map->positions.values.IsEmpty());
    EXPECT_EQ(map->positions.region, VertexRegion{});
    EXPECT_TRUE(map->validMask.words.IsEmpty());
    EXPECT_EQ(map->depthType, PositionMap::kNoDepthType);
    EXPECT_FALSE(p.footage->IsLayersChanged());
    EXPECT_EQ(p.footage->GetDirtyRect(), VertexRegion{});

    map->AddDirtyRegion({1, 1, 2, 2});
    map->Clear();
    EXPECT_EQ(map->dirtyRegion, VertexRegion{});
    EXPECT_FALSE(map->isDirty);
}

// Random lattice edits and dirty rectangles inside, across and outside the source: after every
// incremental update the grid and mask equal those of a full update of the same source (a second
// map of the same layer), the range too whenever something was dirty, and only rectangles are
// reported.
TEST_F(PositionMapTest, IncrementalUpdatesEqualAFullUpdate)
{
    SetDepthType(kDepthTypeMap);
    auto depth = p.layer->GetDepthMap();
    auto settings = depth->GetProperty();
    settings.resolution = 8;
    depth->ApplyProperty(settings);
    // The second picture spans several of the blocks the depth range is kept in, so an edit that
    // overwrites the deepest node elsewhere must still be found.
    for (const Qel::Rect picture : {Qel::Rect{0, 0, 40, 30}, Qel::Rect{0, 0, 300, 200}}) {
        SCOPED_TRACE(picture.w);
        p.SetPicture(picture, [](int32_t x, int32_t y) { return (x + 2 * y) % 7 != 0; });
        ASSERT_TRUE(depth->EnsureLattice());
        depth->Interpolate();
        map->Update();
        auto reference = Qel::MakeCounted<PositionMap>(p.layer.Get());

        std::mt19937 rng(110);
        auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const VertexRegion source = depth->GetDepthValues().region;
        const VertexRegion nodes = depth->GetLattice()->region;
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            p.footage->ClearLayerChanges();
            bool dirty = false;
            if (uniform(0, 3) != 0) {
                const int32_t x = uniform(nodes.x, nodes.x + nodes.w - 1), y = uniform(nodes.y, nodes.y + nodes.h - 1);
                const VertexRegion edit{x, y, uniform(1, nodes.x + nodes.w - x), uniform(1, nodes.y + nodes.h - y)};
                const double value = uniform(-40, 40) * 0.5;
                ASSERT_TRUE(depth->EditLattice(edit, [&](Detail::ValueMap<VertexRegion, double>& m) {
                    for (int32_t j = edit.y; j < edit.y + edit.h; ++j)
                        for (int32_t i = edit.x; i < edit.x + edit.w; ++i)
                            m.values[uint32_t((j - m.region.y) * m.region.w + (i - m.region.x))] = value;
                }));
                depth->Interpolate();
                dirty = true;
            }
            bool anyRect = false;
            VertexRegion rects;
            for (int extra = uniform(0, 2); extra > 0; --extra) {
                const VertexRegion rect{uniform(source.x - 30, source.x + source.w + 10),
                                        uniform(source.y - 30, source.y + source.h + 10), uniform(1, 40), uniform(1, 40)};
                map->AddDirtyRegion(rect);
                anyRect = true;
                rects = VertexRegion::Unite(rects, rect);
            }
            // The map keeps one bounding rectangle, so two rectangles beside the source may together
            // reach across it.
            dirty = dirty || !VertexRegion::Intersect(rects, source).IsEmpty();
            // A dirty rectangle wholly outside the source still counts as something to update: the
            // range is then that of the source, although nothing is reported.
            const bool pending = !map->dirtyRegion.IsEmpty();
            EXPECT_EQ(pending, dirty || anyRect);
            map->UpdateIncremental();
            EXPECT_FALSE(p.footage->IsLayersChanged());
            const VertexRegion reported = p.footage->GetDirtyRect();
            EXPECT_EQ(VertexRegion::Intersect(reported, source), reported);
            const auto points = Points(*map);
            const auto bits = Bits(map->validMask);
            const double low = map->depthMin, high = map->depthMax;

            reference->Update();
            ASSERT_EQ(points, Points(*reference));
            ASSERT_EQ(bits, Bits(reference->validMask));
            if (pending) {
                EXPECT_EQ(low, reference->depthMin);
                EXPECT_EQ(high, reference->depthMax);
            } else {
                EXPECT_EQ(low, 0.0);
                EXPECT_EQ(high, 0.0);
            }
            EXPECT_EQ(reported.IsEmpty(), !dirty);
        }
    }
}

} // namespace
