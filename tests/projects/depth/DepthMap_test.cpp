// sanitize: address
// A layer's depth map: the lattice laid over the picture, interpolation of only what changed,
// undoable resolution and offset changes that re-sample the lattice, pasting, and the
// "DepthMap" element, including crafted ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Memory.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/LayerParts.h"
#include "support/LongWorkTesting.h"
#include "support/ThreadTesting.h"
#include "support/ModelTesting.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::VertexRegion;
using Qel::IntrusivePtr;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using Property = _2DFootage::DepthMap::Property;
using Map = _2DFootage::DepthMap::Map;

namespace {

std::vector<double> Values(const Map& map) { return std::vector<double>(map.values.begin(), map.values.end()); }

// The vertex depths that interpolating the whole lattice gives.
Map WholeInterpolation(const Map& lattice, const Property& settings, const VertexRegion& vertices)
{
    Map out;
    out.Reset(vertices, 0.0);
    VertexRegion all = lattice.region;
    Detail::DepthMap::InterpolateRegion(out, settings, lattice, all);
    return out;
}

class DepthMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services_.Started());
        project = Qel::MakeCounted<Project>();
        footage = Qel::MakeCounted<_2DFootage>();
        layer = Qel::MakeCounted<_2DFootage::Layer>();
        footage->AddLayer(layer);
        footage->SetOwner(project.Get());
        depth = layer->GetDepthMap();
        SetPicture({0, 0, 100, 50});
    }
    void TearDown() override { footage->SetOwner(nullptr); }

    // What the draw image's rebuild step would have copied of a picture with this content.
    void SetPicture(Qel::Rect content)
    {
        IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->contentRect = content;
        const VertexRegion vertices = VertexRegion::FromPixelRect(content);
        draw->vertexMask.Resize(vertices);
        for (int32_t y = 0; y < vertices.h; ++y)
            for (int32_t x = 0; x < vertices.w; ++x)
                draw->vertexMask.Set(y, x);
    }
    void Rebuild()
    {
        depth->EnsureLattice();
        depth->Interpolate();
        depth->Refresh();
    }
    std::vector<double> LatticeValues() const
    {
        const auto lattice = depth->GetLattice();
        return lattice ? Values(*lattice) : std::vector<double>();
    }
    // Fills the lattice with distinct values.
    void Paint()
    {
        const auto lattice = depth->GetLattice();
        ASSERT_TRUE(lattice);
        ASSERT_TRUE(depth->EditLattice(lattice->region, [](Map& m) {
            for (uint32_t i = 0; i < m.values.Count(); ++i)
                m.values[i] = 0.5 * i - 3.0;
        }));
    }
    CommandHistory& History() { return project->GetCommandHistory(); }

    TestSupport::MainThreadServices services_;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
    IntrusivePtr<_2DFootage::Layer> layer;
    IntrusivePtr<_2DFootage::DepthMap> depth;
};

TEST_F(DepthMapTest, NewLayerGetsTheDefaultLatticeOverThePicture)
{
    EXPECT_FALSE(depth->IsLatticeCurrent());
    ASSERT_TRUE(depth->EnsureLattice());
    const auto lattice = depth->GetLattice();
    ASSERT_TRUE(lattice);
    // 4 x 4 nodes at vertices -256, 0, 256 and 512 each way, all 0.0.
    EXPECT_EQ(lattice->region, (VertexRegion{-1, -1, 4, 4}));
    EXPECT_EQ(Values(*lattice), std::vector<double>(16, 0.0));
    EXPECT_EQ(depth->GetPhysicalImageRegion(), (VertexRegion{0, 0, 101, 51}));
    EXPECT_EQ(depth->GetDirtyRegion(), lattice->region);
    EXPECT_TRUE(depth->IsLatticeCurrent());

    depth->Interpolate();
    EXPECT_EQ(depth->GetDepthValues().region, (VertexRegion{-256, -256, 769, 769}));
    EXPECT_EQ(depth->GetCoverageMask().region, (VertexRegion{-256, -256, 769, 769}));
    EXPECT_TRUE(depth->GetDirtyRegion().IsEmpty());
    EXPECT_EQ(TestSupport::TakePositionMapDirtyRegion(*layer), (VertexRegion{-256, -256, 769, 769}));
    // The picture lies in the cell from node (0, 0) and touches the cell before it at vertex
    // (0, 0): blocks share their border vertices, so both are covered, the cells beyond not.
    EXPECT_TRUE(depth->GetCoverageMask().Get(256, 256));
    EXPECT_TRUE(depth->GetCoverageMask().Get(512, 512));
    EXPECT_TRUE(depth->GetCoverageMask().Get(100, 100));
    EXPECT_FALSE(depth->GetCoverageMask().Get(600, 600));
    EXPECT_FALSE(depth->GetCoverageMask().Get(100, 600));
    Map published;
    Detail::RegionMask coverage;
    ASSERT_TRUE(depth->CopyPublished(&published, &coverage));
    EXPECT_EQ(published.region, depth->GetDepthValues().region);
    EXPECT_EQ(coverage.region, depth->GetCoverageMask().region);

    // A second EnsureLattice keeps the lattice; Refresh with nothing changed does nothing.
    EXPECT_TRUE(depth->EnsureLattice());
    EXPECT_EQ(depth->GetLattice(), lattice);
    depth->Refresh();
    EXPECT_EQ(depth->GetLattice(), lattice);
}

TEST_F(DepthMapTest, EmptyPictureGivesNoLattice)
{
    SetPicture({0, 0, 0, 0});
    EXPECT_FALSE(depth->EnsureLattice());
    depth->Interpolate();
    depth->Refresh();
    EXPECT_FALSE(depth->GetLattice());
    Map published;
    EXPECT_FALSE(depth->CopyPublished(&published, nullptr));
}

TEST_F(DepthMapTest, ResolutionChangesClampAndSnap)
{
    struct Case {
        const char* name;
        bool pow;
        int32_t asked;
        int32_t stored;
    };
    const Case cases[] = {
        {"power of two: up to 512", true, 300, 512}, {"power of two: 0 becomes 1", true, 0, 1},
        {"power of two: capped", true, 700, 512},    {"free: kept", false, 300, 300},
        {"free: capped", false, 100000, 512},        {"free: negative becomes 1", false, -5, 1},
        {"power of two: 1 stays", true, 1, 1},
    };
    Rebuild();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Property p = depth->GetProperty();
        p.isResolutionPow = c.pow;
        p.resolution = 256;
        depth->SetProperty(p, nullptr);
        ASSERT_TRUE(depth->IsLatticeCurrent());
        const uint32_t steps = History().GetUndoCount();
        EXPECT_EQ(depth->ChangeResolution(c.asked, nullptr), c.stored);
        EXPECT_EQ(depth->GetProperty().resolution, c.stored);
        EXPECT_EQ(History().GetUndoCount(), std::min(steps + 1, CommandHistory::kMaxSteps));
        History().Clear();
        PressUndo(History()); // nothing to undo: the property stays
        depth->SetProperty(Property{}, nullptr);
    }
    Property p = depth->GetProperty();
    p.isResolutionPow = false;
    p.resolution = 100;
    depth->SetProperty(p, nullptr);
    Property built = depth->GetLatticeProperty();
    EXPECT_EQ(built.resolution, 256);
    // Not current any more (the resolution differs from the lattice's): ignored.
    EXPECT_EQ(depth->ChangeResolutionPow(true, nullptr), 100);
}

TEST_F(DepthMapTest, ResolutionPowRaisesAndChangesBeforeTheFirstRebuildAreIgnored)
{
    EXPECT_EQ(depth->ChangeResolution(64, nullptr), 256) << "no lattice yet";
    EXPECT_EQ(depth->ChangeOffset({3, 4}, nullptr), (Qel::Vector2<int32_t>{0, 0}));
    EXPECT_EQ(History().GetUndoCount(), 0u);

    Property p;
    p.resolution = 100;
    p.isResolutionPow = false;
    depth->SetProperty(p, nullptr);
    depth->Load(*std::make_unique<Qel::XmlReader>("<DepthMap />")); // nothing: no lattice still
    Qel::XmlReader reader("<DepthMap physicalDepthMapRegion=\"{-1,-1,4,4}\" physicalImageRegion=\"{0,0,101,51}\">"
                          "<DepthMapProperty resolution=\"100\" isResolutionPow=\"false\" />"
                          "<PhysicalDepthMap values=\"{1,2,3,4,5,6}\" /></DepthMap>");
    ASSERT_TRUE(reader.Next());
    depth->Load(reader);
    ASSERT_TRUE(depth->IsLatticeCurrent());
    const uint32_t steps = History().GetUndoCount();
    EXPECT_EQ(depth->ChangeResolutionPow(true, nullptr), 128);
    EXPECT_TRUE(depth->GetProperty().isResolutionPow);
    EXPECT_EQ(History().GetUndoCount(), steps + 1);
}

TEST_F(DepthMapTest, SameResolutionIsRecordedWithoutInvalidation)
{
    Rebuild();
    layer->TakeDirty();
    History().Clear();
    EXPECT_EQ(depth->ChangeResolution(256, nullptr), 256);
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_FALSE(layer->TakeDirty());
    EXPECT_EQ(depth->ChangeResolution(128, nullptr), 128);
    EXPECT_TRUE(layer->TakeDirty());
    EXPECT_EQ(depth->ChangeOffset({5, 3}, nullptr), (Qel::Vector2<int32_t>{0, 0})) << "ignored until re-sampled";
    EXPECT_FALSE(layer->TakeDirty());
    Rebuild();
    layer->TakeDirty();
    depth->ChangeOffset({5, 3}, nullptr);
    EXPECT_TRUE(layer->TakeDirty()) << "an offset change always invalidates";
    Rebuild();
    layer->TakeDirty();
    depth->ChangeOffset({5, 3}, nullptr);
    EXPECT_TRUE(layer->TakeDirty()) << "an offset change always invalidates";
    EXPECT_EQ(History().GetUndoCount(), 4u);
}

TEST_F(DepthMapTest, UndoRestoresTheExactLatticeAndRedoTheResampledOne)
{
    Rebuild();
    Paint();
    Rebuild();
    const auto before = LatticeValues();
    const auto beforeRegion = depth->GetLattice()->region;
    const auto beforeImage = depth->GetPhysicalImageRegion();
    History().Clear();

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"resolution", [&] { depth->ChangeResolution(16, nullptr); }},
        {"offset", [&] { depth->ChangeOffset({-7, 5}, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(History().GetUndoCount(), 1u);
        Rebuild(); // Refresh re-samples, then the new lattice is interpolated
        const auto after = LatticeValues();
        const auto afterRegion = depth->GetLattice()->region;
        EXPECT_NE(afterRegion, beforeRegion);
        EXPECT_TRUE(depth->IsLatticeCurrent());

        PressUndo(History());
        EXPECT_EQ(LatticeValues(), before);
        EXPECT_EQ(depth->GetLattice()->region, beforeRegion);
        EXPECT_EQ(depth->GetPhysicalImageRegion(), beforeImage);
        EXPECT_EQ(depth->GetDirtyRegion(), beforeRegion);
        Rebuild();
        EXPECT_EQ(LatticeValues(), before) << "the restored lattice is current: no re-sampling";

        PressRedo(History());
        Rebuild();
        EXPECT_EQ(LatticeValues(), after);
        EXPECT_EQ(depth->GetLattice()->region, afterRegion);
        PressUndo(History());
        Rebuild();
        History().Clear();
    }
}

// The picture changed after the resolution change: undo puts back the image region the old
// lattice was laid over (not the picture's present one), and the next rebuild re-samples that
// lattice over the present picture.
TEST_F(DepthMapTest, UndoRestoresTheImageRegionTheLatticeWasLaidOver)
{
    Rebuild();
    Paint();
    Rebuild();
    const auto before = LatticeValues();
    const VertexRegion beforeImage = depth->GetPhysicalImageRegion();
    ASSERT_EQ(beforeImage, (VertexRegion{0, 0, 101, 51}));
    History().Clear();
    depth->ChangeResolution(16, nullptr);
    SetPicture({0, 0, 300, 40});
    Rebuild();
    ASSERT_EQ(depth->GetPhysicalImageRegion(), (VertexRegion{0, 0, 301, 41}));

    PressUndo(History());
    EXPECT_EQ(depth->GetPhysicalImageRegion(), beforeImage);
    EXPECT_EQ(depth->GetLatticeProperty().resolution, 256);
    EXPECT_EQ(LatticeValues(), before);
    Rebuild();
    EXPECT_EQ(depth->GetPhysicalImageRegion(), (VertexRegion{0, 0, 301, 41}));
    EXPECT_EQ(depth->GetLattice()->region, VertexRegion::ToLatticeNodes(depth->GetProperty(), {0, 0, 301, 41}));
}

TEST_F(DepthMapTest, ResamplingTakesTheInterpolatedDepthsAtTheNewNodes)
{
    Rebuild();
    Paint();
    Rebuild();
    const Map oldDepths = [&] {
        Map m;
        m.Assign(depth->GetDepthValues());
        return m;
    }();
    depth->ChangeResolution(16, nullptr);
    Rebuild();
    const auto lattice = depth->GetLattice();
    EXPECT_EQ(lattice->region, VertexRegion::ToLatticeNodes(depth->GetProperty(), {0, 0, 101, 51}));
    for (int32_t j = 0; j < lattice->region.h; ++j) {
        for (int32_t i = 0; i < lattice->region.w; ++i) {
            const int32_t x = (lattice->region.x + i) * 16, y = (lattice->region.y + j) * 16;
            EXPECT_DOUBLE_EQ(lattice->At(lattice->region.x + i, lattice->region.y + j), oldDepths.At(x, y));
        }
    }
    EXPECT_EQ(depth->GetDepthValues().region, VertexRegion::ToLattice(depth->GetProperty(), {0, 0, 101, 51}));
}

TEST_F(DepthMapTest, InterpolationChangeReinterpolatesTheWholeMap)
{
    Rebuild();
    Paint();
    depth->Interpolate();
    TestSupport::TakePositionMapDirtyRegion(*layer);
    const auto lattice = depth->GetLattice();
    Property p = depth->GetProperty();
    p.depthMapInterp = kDepthMapInterpCubicSpline;
    depth->SetProperty(p, nullptr);
    EXPECT_TRUE(depth->GetDirtyRegion().IsEmpty());
    depth->Interpolate();
    EXPECT_EQ(depth->GetLattice(), lattice) << "no re-sampling";
    EXPECT_EQ(depth->GetLatticeProperty().depthMapInterp, kDepthMapInterpCubicSpline);
    const VertexRegion all = depth->GetDepthValues().region;
    EXPECT_EQ(TestSupport::TakePositionMapDirtyRegion(*layer), all);
    EXPECT_EQ(Values(depth->GetDepthValues()), Values(WholeInterpolation(*lattice, p, all)));
}

// After random edits marked through the dirty rectangle, Interpolate leaves what interpolating
// the whole lattice gives, and the rectangle handed to the position map covers every vertex
// whose depth changed.
TEST_F(DepthMapTest, PartialInterpolationMatchesTheWholeOne)
{
    std::mt19937 random(21);
    for (const uint32_t method : {kDepthMapInterpLinear, kDepthMapInterpCubicSpline}) {
        for (const int32_t resolution : {1, 4, 16}) {
            SCOPED_TRACE(std::to_string(method) + " r " + std::to_string(resolution));
            depth = Qel::MakeCounted<_2DFootage::DepthMap>(layer.Get());
            depth->SetProperty(Property{resolution, {3, -2}, method, false}, nullptr);
            SetPicture({3, 2, 60, 40});
            Rebuild();
            for (int round = 0; round < 12; ++round) {
                const auto lattice = depth->GetLattice();
                const VertexRegion all = lattice->region;
                const int32_t w = 1 + int32_t(random() % 3), h = 1 + int32_t(random() % 3);
                const VertexRegion changed{all.x + int32_t(random() % uint32_t(all.w - w + 1)),
                                           all.y + int32_t(random() % uint32_t(all.h - h + 1)), w, h};
                Map before;
                before.Assign(depth->GetDepthValues());
                depth->EditLattice(changed, [&](Map& m) {
                    for (int32_t y = changed.y; y < changed.y + changed.h; ++y)
                        for (int32_t x = changed.x; x < changed.x + changed.w; ++x)
                            m.values[uint32_t((y - all.y) * all.w + (x - all.x))] = double(random() % 1000) / 10.0;
                });
                TestSupport::TakePositionMapDirtyRegion(*layer);
                depth->Interpolate();
                const VertexRegion reported = TestSupport::TakePositionMapDirtyRegion(*layer);
                const Map& now = depth->GetDepthValues();
                ASSERT_EQ(Values(now), Values(WholeInterpolation(*lattice, depth->GetLatticeProperty(), now.region)));
                for (int32_t y = now.region.y; y < now.region.y + now.region.h; ++y) {
                    for (int32_t x = now.region.x; x < now.region.x + now.region.w; ++x) {
                        if (now.At(x, y) != before.At(x, y)) {
                            ASSERT_TRUE(x >= reported.x && x < reported.x + reported.w && y >= reported.y &&
                                        y < reported.y + reported.h)
                                << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

// ---- Long work ------------------------------------------------------------------------------
// A photograph's grids are rebuilt by a pass that lets waiting work (a save) run every so often.
// That work may wait for the main thread, so no thread may be left waiting for the depth lock
// meanwhile: a rebuild of the whole grid runs without it, unpublished.

class DepthMapLongWorkTest : public DepthMapTest {
protected:
    // A picture of 2000 x 1500: with the default lattice, 5 million vertices.
    void SetUp() override
    {
        DepthMapTest::SetUp();
        SetPicture({0, 0, 2000, 1500});
        ASSERT_TRUE(depth->EnsureLattice());
        Paint();
    }

    // At every look, another thread copies the published depths; false when one of them was
    // made to wait (the look ran with the depth lock held). The copiers share their state, so
    // one left waiting past the test harms nothing.
    struct Probe {
        std::atomic<bool> done{false};
        std::atomic<bool> published{false};
    };
    bool ReadersWentOn(TestSupport::LongWork& work, std::vector<bool>* seen)
    {
        bool wentOn = true;
        work.onLook = [&, map = depth] {
            auto probe = std::make_shared<Probe>();
            std::thread([probe, map] {
                Map copy;
                probe->published = map->CopyPublished(&copy, nullptr);
                probe->done = true;
            }).detach();
            if (!TestSupport::Eventually([&] { return probe->done.load(); }, std::chrono::seconds(10))) {
                wentOn = false;
                return;
            }
            if (seen)
                seen->push_back(probe->published);
            // Work waits at the next look as well: the interpolation's batches wait for their
            // rows, and the look there is the one that matters.
            work.waiting.Set();
        };
        work.waiting.Set();
        work.Run([&] { depth->Interpolate(); });
        return wentOn;
    }
};

TEST_F(DepthMapLongWorkTest, AWholeRebuildLetsWaitingWorkRunWithoutTheDepthLock)
{
    TestSupport::LongWork work;
    std::vector<bool> published;
    EXPECT_TRUE(ReadersWentOn(work, &published)) << "a reader waited for the depth lock at a look";
    // Looks while the coverage is built (every million vertices) and while the rows are
    // interpolated.
    EXPECT_GE(work.looks, 5);
    for (size_t i = 0; i < published.size(); ++i)
        EXPECT_FALSE(published[i]) << "look " << i << ": a half-built grid was published";
    Map copy;
    ASSERT_TRUE(depth->CopyPublished(&copy, nullptr));
    const auto lattice = depth->GetLattice();
    EXPECT_EQ(Values(copy), Values(WholeInterpolation(*lattice, depth->GetLatticeProperty(), copy.region)));
}

TEST_F(DepthMapLongWorkTest, ARebuildGivenUpLeavesNoGridAndTheNextOneBuildsItWhole)
{
    for (const int look : {1, 3}) {
        SCOPED_TRACE(look);
        depth->ReleaseDerived();
        depth->MarkLatticeChanged();
        TestSupport::LongWork work;
        work.giveUpAtLook = look;
        work.Run([&] { depth->Interpolate(); });
        EXPECT_EQ(work.looks, look) << "the rebuild went on after it was given up";
        Map copy;
        EXPECT_FALSE(depth->CopyPublished(&copy, nullptr));
        EXPECT_FALSE(depth->GetDepthValues().IsValid());

        depth->Interpolate();
        ASSERT_TRUE(depth->CopyPublished(&copy, nullptr));
        const auto lattice = depth->GetLattice();
        EXPECT_EQ(Values(copy), Values(WholeInterpolation(*lattice, depth->GetLatticeProperty(), copy.region)));
        Detail::RegionMask coverage;
        ASSERT_TRUE(depth->CopyPublished(nullptr, &coverage));
        EXPECT_TRUE(coverage.IsSetAt(1999, 1499));
        EXPECT_TRUE(coverage.IsSetAt(0, 0));
    }
}

TEST_F(DepthMapTest, PastedRasterSetsEveryNodeFromItsVertex)
{
    Rebuild();
    Paint();
    Map raster;
    ASSERT_TRUE(raster.Reset({0, 0, 101, 51}, 0.0));
    for (uint32_t i = 0; i < raster.values.Count(); ++i)
        raster.values[i] = double(i % 101) + 1000.0 * double(i / 101);
    depth->PasteRaster(raster);
    const auto lattice = depth->GetLattice();
    // Nodes at -256, 0, 256, 512 clamp into [0, 100] x [0, 50].
    const std::vector<double> expected = {0, 0, 100, 100, 0, 0, 100, 100, 50000, 50000, 50100, 50100,
                                          50000, 50000, 50100, 50100};
    EXPECT_EQ(Values(*lattice), expected);
    depth->PasteRaster(Map{});
    EXPECT_EQ(Values(*lattice), expected) << "an empty raster changes nothing";
}

TEST_F(DepthMapTest, SaveAndLoadReproduceRegionsAndValues)
{
    Rebuild();
    depth->ChangeOffset({5, -3}, nullptr);
    Rebuild();
    const auto lattice = depth->GetLattice();
    depth->EditLattice(lattice->region, [](Map& m) {
        for (uint32_t i = 0; i < m.values.Count(); ++i)
            m.values[i] = 1.0 / 3.0 * i - 2.1234567;
    });
    ProjectXmlContext context;
    Qel::XmlWriter writer;
    ASSERT_TRUE(depth->Save(writer, context));
    const std::string text(writer.Text().CStr(), writer.Text().Length());
    EXPECT_NE(text.find("physicalImageRegion=\"{0,0,101,51}\""), std::string::npos) << text;

    IntrusivePtr<_2DFootage::DepthMap> loaded = Qel::MakeCounted<_2DFootage::DepthMap>(layer.Get());
    Qel::XmlReader reader(writer.Text());
    ASSERT_TRUE(reader.Next());
    loaded->Load(reader);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_FALSE(reader.Next()) << "the whole element was read";
    ASSERT_TRUE(loaded->GetLattice());
    EXPECT_EQ(loaded->GetLattice()->region, lattice->region);
    EXPECT_EQ(loaded->GetPhysicalImageRegion(), depth->GetPhysicalImageRegion());
    EXPECT_EQ(loaded->GetProperty(), depth->GetProperty());
    EXPECT_EQ(loaded->GetLatticeProperty(), depth->GetProperty());
    EXPECT_EQ(loaded->GetDirtyRegion(), lattice->region);
    EXPECT_EQ(loaded->GetIdentifier().Length(), 16u);
    const auto values = Values(*loaded->GetLattice());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], lattice->values[uint32_t(i)], 0.5e-6);
    EXPECT_TRUE(loaded->IsLatticeCurrent());
    loaded->SetOwner(nullptr);

    // Without a lattice: an empty region and no values element.
    IntrusivePtr<_2DFootage::DepthMap> blank = Qel::MakeCounted<_2DFootage::DepthMap>();
    Qel::XmlWriter blankWriter;
    ASSERT_TRUE(blank->Save(blankWriter, context));
    const std::string blankText(blankWriter.Text().CStr(), blankWriter.Text().Length());
    EXPECT_NE(blankText.find("physicalDepthMapRegion=\"{0,0,0,0}\""), std::string::npos) << blankText;
    EXPECT_EQ(blankText.find("PhysicalDepthMap "), std::string::npos) << blankText;
}

// A lattice of a node at every vertex over a photograph holds millions of values in one text;
// built by exact growth its save would never end. It reads back value for value, and the text
// is exactly what each value printed alone gives.
TEST_F(DepthMapTest, LargeLatticeSavesAndReadsBackIdentically)
{
    SetPicture({0, 0, 1199, 999}); // 1200 x 1000 vertices
    Rebuild();
    ASSERT_EQ(depth->ChangeResolution(1, nullptr), 1);
    Rebuild();
    const auto lattice = depth->GetLattice();
    ASSERT_TRUE(lattice);
    ASSERT_EQ(lattice->values.Count(), 1200u * 1000u);
    ASSERT_TRUE(depth->EditLattice(lattice->region, [](Map& m) {
        // Whole values and sixths (up to six decimals) so that the printed text reads back exactly.
        for (uint32_t i = 0; i < m.values.Count(); ++i)
            m.values[i] = (i % 7 == 0) ? -double(i) : double(i % 100000) + 0.125 * double(i % 8);
    }));
    std::string expected = "{";
    for (uint32_t i = 0; i < lattice->values.Count(); ++i) {
        Qel::String<char> one;
        ASSERT_TRUE(one.AppendTrimmedDouble(lattice->values[i]));
        if (i != 0)
            expected += ',';
        expected.append(one.CStr(), one.Length());
    }
    expected += '}';

    ProjectXmlContext context;
    Qel::XmlWriter writer;
    ASSERT_TRUE(depth->Save(writer, context));
    const std::string text(writer.Text().CStr(), writer.Text().Length());
    EXPECT_NE(text.find("values=\"" + expected + "\""), std::string::npos);

    IntrusivePtr<_2DFootage::DepthMap> loaded = Qel::MakeCounted<_2DFootage::DepthMap>(layer.Get());
    Qel::XmlReader reader(writer.Text());
    ASSERT_TRUE(reader.Next());
    loaded->Load(reader);
    ASSERT_TRUE(loaded->GetLattice());
    EXPECT_EQ(loaded->GetLattice()->region, lattice->region);
    EXPECT_TRUE(Values(*loaded->GetLattice()) == Values(*lattice)) << "the values read back differ";
    loaded->SetOwner(nullptr);
}

// The text of a lattice's values grows by doubling its room: a lattice of hundreds of times the
// values costs its save only a few more allocations per doubling, where a text that grew to
// just what it held would reallocate (and, once the C library can no longer grow it in place,
// copy the whole text so far) at every value: a photograph's save would never end. Counted, not
// timed: each save runs with only so many allocations allowed to succeed.
TEST_F(DepthMapTest, SavingALargeLatticeAllocatesAFewTimesPerDoubling)
{
    ProjectXmlContext context;
    const auto lay = [&](Qel::Rect picture) {
        SetPicture(picture);
        Rebuild();
        depth->ChangeResolution(1, nullptr);
        Rebuild();
        Paint();
        return depth->GetLattice() ? depth->GetLattice()->values.Count() : 0u;
    };
    // Whether a save succeeds when only `allowed` allocations may.
    const auto savesWithin = [&](int64_t allowed) {
        Qel::XmlWriter writer;
        Qel::ScopedAllocationFailure failure(allowed);
        return depth->Save(writer, context);
    };
    const uint32_t smallValues = lay({0, 0, 99, 49});
    ASSERT_EQ(smallValues, 100u * 50u);
    int64_t smallAllocations = 0;
    while (!savesWithin(smallAllocations))
        ASSERT_LT(++smallAllocations, 1000)
            << "a lattice of " << smallValues << " values took 1000 allocations to save";

    const uint32_t largeValues = lay({0, 0, 1199, 999});
    ASSERT_EQ(largeValues, 1200u * 1000u);
    // The values' text and the writer's text each double about this many times more.
    const int64_t doublings = int64_t(std::ceil(std::log2(double(largeValues) / double(smallValues))));
    const int64_t allowed = smallAllocations + 2 * doublings + 8;
    EXPECT_TRUE(savesWithin(allowed)) << "a lattice of " << largeValues << " values took more than " << allowed
                                      << " allocations to save, one of " << smallValues << " values took "
                                      << smallAllocations;
    Qel::XmlWriter writer;
    ASSERT_TRUE(depth->Save(writer, context)) << "saved when allocations may succeed";
}

// A save between a resolution or offset change and the rebuild that re-samples the lattice:
// the lattice still has the settings it was laid with, and the file must say so, or the loaded
// lattice would be read at settings that place its nodes elsewhere.
TEST_F(DepthMapTest, SaveBeforeTheResamplingKeepsTheLatticeWithItsOwnSettings)
{
    Rebuild();
    Paint();
    Rebuild();
    const auto painted = LatticeValues();
    const VertexRegion nodes = depth->GetLattice()->region;
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { depth->ChangeResolution(16, nullptr); }, [&] { depth->ChangeOffset({40, -3}, nullptr); }}) {
        change();
        ASSERT_FALSE(depth->IsLatticeCurrent());
        ProjectXmlContext context;
        Qel::XmlWriter writer;
        ASSERT_TRUE(depth->Save(writer, context));
        IntrusivePtr<_2DFootage::DepthMap> loaded = Qel::MakeCounted<_2DFootage::DepthMap>();
        Qel::XmlReader reader(writer.Text());
        ASSERT_TRUE(reader.Next());
        loaded->Load(reader);
        ASSERT_TRUE(loaded->GetLattice()) << writer.Text().CStr();
        EXPECT_EQ(loaded->GetLattice()->region, nodes);
        EXPECT_EQ(LatticeValues(), painted);
        EXPECT_EQ(Values(*loaded->GetLattice()), painted);
        EXPECT_EQ(loaded->GetLatticeProperty().resolution, 256);
        EXPECT_EQ(loaded->GetLatticeProperty().offset, (Qel::Vector2<int32_t>{0, 0}));
        EXPECT_TRUE(loaded->IsLatticeCurrent());
        PressUndo(History());
        ASSERT_TRUE(depth->IsLatticeCurrent());
    }
}

// Crafted elements end with a whole lattice or none. A lattice is whole when it is the cover of
// its image region at its settings, as every lattice this program lays is: "r1" makes every
// vertex a node, so the image region is the lattice region itself.
TEST_F(DepthMapTest, CraftedElementsLoadToAConsistentLatticeOrNone)
{
    const std::string thousands = [] {
        std::string s = "{";
        for (int i = 0; i < 1000000; ++i)
            s += i ? ",7" : "7";
        return s + "}";
    }();
    struct Case {
        const char* name;
        std::string element;
        VertexRegion region; // empty: no lattice
        std::vector<double> values;
    };
    const std::string r1 = "<DepthMapProperty resolution=\"1\" />";
    const auto element = [&](const std::string& region, const std::string& values, const std::string& extra = "",
                             const std::string* image = nullptr, const std::string* property = nullptr) {
        return "<DepthMap identifier=\"x\" physicalDepthMapRegion=\"" + region + "\" physicalImageRegion=\"" +
               (image ? *image : region) + "\">" + (property ? *property : r1) + extra +
               "<PhysicalDepthMap values=\"" + values + "\" /></DepthMap>";
    };
    const std::string picture = "{0,0,101,51}", huge = "{0,0,11000,11000}", none = "{0,0,0,0}",
                      negative = "{0,0,-101,51}", defaults = "";
    const std::string sixteen = "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16}";
    const std::vector<double> oneToSixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<Case> cases = {
        {"whole", element("{-1,-1,2,2}", "{1,2,3,4}"), {-1, -1, 2, 2}, {1, 2, 3, 4}},
        {"short list padded", element("{0,0,2,2}", "{1,2}"), {0, 0, 2, 2}, {1, 2, 0, 0}},
        {"long list cut", element("{0,0,4,4}", thousands), {0, 0, 4, 4}, std::vector<double>(16, 7.0)},
        {"not numeric", element("{0,0,2,1}", "{a,nan}"), {0, 0, 2, 1}, {0, 0}},
        {"infinite reads 0", element("{0,0,2,1}", "{1e999,-2.5}"), {0, 0, 2, 1}, {0, -2.5}},
        {"zero width", element("{0,0,0,4}", "{1}"), {}, {}},
        {"negative height", element("{0,0,2,-2}", "{1,2,3,4}"), {}, {}},
        {"oversize", element("{0,0,65536,65537}", "{1}"), {}, {}},
        {"end beyond int32", element("{2147483647,0,2,2}", "{1}"), {}, {}},
        {"missing region items", element("{0,0,3}", "{1}"), {}, {}},
        {"no region attribute", "<DepthMap><PhysicalDepthMap values=\"{1}\" /></DepthMap>", {}, {}},
        {"no values attribute", element("{0,0,1,2}", "{}").replace(element("{0,0,1,2}", "{}").find("values"), 6,
                                                                   "valuez"),
         {0, 0, 1, 2}, {0, 0}},
        {"unknown children", element("{0,0,1,1}", "{9}", "<Other><Deeper a=\"1\" /></Other>"), {0, 0, 1, 1}, {9}},
        {"no children", "<DepthMap physicalDepthMapRegion=\"{0,0,1,1}\" />", {}, {}},
        // At the default resolution 256 the 100 x 50 picture is covered by 4 x 4 nodes.
        {"cover of the picture", element("{-1,-1,4,4}", sixteen, "", &picture, &defaults), {-1, -1, 4, 4},
         oneToSixteen},
        // A few nodes claiming a huge picture would make the first rebuild interpolate over
        // (and publish) a vertex map of the huge picture's size.
        {"image region beyond the lattice", element("{-1,-1,4,4}", sixteen, "", &huge, &defaults), {}, {}},
        {"lattice beyond the image region", element("{-1,-1,40,40}", "{1}", "", &picture, &defaults), {}, {}},
        {"no image region", element("{-1,-1,4,4}", sixteen, "", &none, &defaults), {}, {}},
        {"negative image region", element("{-1,-1,4,4}", sixteen, "", &negative, &defaults), {}, {}},
        {"settings after the values decide",
         "<DepthMap physicalDepthMapRegion=\"{-1,-1,4,4}\" physicalImageRegion=\"{0,0,101,51}\">"
         "<PhysicalDepthMap values=\"" + sixteen + "\" /><DepthMapProperty resolution=\"1\" /></DepthMap>",
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<_2DFootage::DepthMap> map = Qel::MakeCounted<_2DFootage::DepthMap>();
        Qel::XmlReader reader(Qel::ConstString<char>::Units(c.element.data(), uint32_t(c.element.size())));
        ASSERT_TRUE(reader.Next());
        map->Load(reader);
        EXPECT_TRUE(reader.IsEnd());
        const auto lattice = map->GetLattice();
        if (c.region.IsEmpty()) {
            EXPECT_FALSE(lattice);
            continue;
        }
        ASSERT_TRUE(lattice);
        EXPECT_EQ(lattice->region, c.region);
        EXPECT_EQ(Values(*lattice), c.values);
        EXPECT_EQ(lattice->region, VertexRegion::ToLatticeNodes(map->GetLatticeProperty(), map->GetPhysicalImageRegion()));
    }
}

// A loaded lattice without the image region it was laid over can never be interpolated (there
// are no vertices to interpolate to) nor re-sampled (that needs the interpolated depths), so the
// layer would show no depth for good. Loading none lets the rebuild lay a fresh one instead.
TEST_F(DepthMapTest, LoadedLatticeWithoutItsImageRegionLeavesRoomForAFreshOne)
{
    Qel::XmlReader reader("<DepthMap physicalDepthMapRegion=\"{-1,-1,4,4}\">"
                          "<PhysicalDepthMap values=\"{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16}\" /></DepthMap>");
    ASSERT_TRUE(reader.Next());
    depth->Load(reader);
    Rebuild();
    Rebuild();
    Map published;
    ASSERT_TRUE(depth->CopyPublished(&published, nullptr));
    EXPECT_EQ(published.region, (VertexRegion{-256, -256, 769, 769}));
}

TEST_F(DepthMapTest, LoadedResolutionIsHeldToTheSettingsRange)
{
    for (const auto& [text, stored] : std::vector<std::pair<std::string, int32_t>>{
             {"0", 1}, {"-40", 1}, {"100000", 512}, {"64", 64}}) {
        const std::string element = "<DepthMap><DepthMapProperty resolution=\"" + text + "\" /></DepthMap>";
        Qel::XmlReader reader(Qel::ConstString<char>::Units(element.data(), uint32_t(element.size())));
        ASSERT_TRUE(reader.Next());
        depth->Load(reader);
        EXPECT_EQ(depth->GetProperty().resolution, stored) << text;
        EXPECT_EQ(depth->GetLatticeProperty().resolution, stored) << text;
    }
}

} // namespace

namespace {

// A few nodes that cover a huge image region as the settings lay a lattice are a consistent
// element, but the region is the file's word, not the picture's: the vertex grid that
// interpolating them would need is held to the block cap, while a lattice over the picture
// itself may need a grid as large as the machine holds.
TEST_F(DepthMapTest, LoadedLatticeOverAnImageRegionOtherThanThePicturesIsHeldToTheCap)
{
    struct Case {
        const char* name;
        Qel::Rect picture;
        VertexRegion image; // physicalImageRegion of the file
        bool interpolated;
    };
    // At resolution 256 a 12001 x 12001 region takes 50 x 50 nodes and about 12300^2 vertices:
    // 1.2 GB of depths, beyond the cap, and three times that for the positions.
    const std::vector<Case> cases = {
        {"huge region, small picture", {0, 0, 100, 50}, {0, 0, 12001, 12001}, false},
        {"the picture's own region", {0, 0, 100, 50}, {0, 0, 101, 51}, true},
        // About 7200^2 vertices: their position grid passes the cap, but the picture is the
        // user's own.
        {"a large picture's own region", {0, 0, 6800, 6800}, {0, 0, 6801, 6801}, true},
    };
    auto text = [](const VertexRegion& r) {
        return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
               std::to_string(r.h) + "}";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPicture(c.picture);
        const IntrusivePtr<_2DFootage::Layer> other = Qel::MakeCounted<_2DFootage::Layer>();
        footage->AddLayer(other);
        const IntrusivePtr<_2DFootage::DepthMap> map = other->GetDepthMap();
        const VertexRegion nodes = VertexRegion::ToLatticeNodes(256, 0, 0, c.image);
        ASSERT_FALSE(nodes.IsEmpty());
        const std::string element = "<DepthMap physicalDepthMapRegion=\"" + text(nodes) + "\" physicalImageRegion=\"" +
                                    text(c.image) + "\"><PhysicalDepthMap values=\"{1}\" /></DepthMap>";
        Qel::XmlReader reader(Qel::ConstString<char>::Units(element.data(), uint32_t(element.size())));
        ASSERT_TRUE(reader.Next());
        map->Load(reader);
        ASSERT_TRUE(map->GetLattice()); // a consistent element loads
        map->EnsureLattice();
        map->Interpolate();
        Map published;
        map->CopyPublished(&published, nullptr);
        EXPECT_EQ(published.IsValid(), c.interpolated);
        EXPECT_EQ(map->GetDepthValues().IsValid(), c.interpolated);
        if (!c.interpolated) {
            EXPECT_TRUE(published.values.IsEmpty());
        }
    }
}

} // namespace
