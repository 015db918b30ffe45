// sanitize: thread
// sanitize: address
// The program's end gives a running rebuild pass up: raised while a pass waits for the main
// thread (the point every full pass passes through, so the case does not depend on how fast the
// machine is), the pass returns without merging, meshing or publishing anything, the background
// thread stops, and the footage rebuilds in full once work resumes. The depth interpolation's
// rows stop on the workers too; work outside a pass (an export's) never stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "base/WorkAbandon.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthInterpolation.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/FootageRebuildTesting.h"
#include "support/ImageFileBuilders.h"

using namespace Ostrel::Projects;

namespace {

class PassAbandonTest : public ::testing::Test, public TestSupport::FootageRebuildState {
public:
    void SetUp() override
    {
        Qel::ResumeWork();
        ImageCache::Clear();
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
    }
    void TearDown() override
    {
        Qel::ResumeWork();
        Qel::StartBackgroundThread(); // the case stopped it as the program's end does
        Settle();
        footage.Reset();
        project.Reset();
        ImageCache::Clear();
    }
};

// Raises the flag from the image event, which runs on the main thread while the pass waits for it.
struct AbandonOnImage {
    int events = 0;
    void OnImage(_2DFootage&, const void*)
    {
        ++events;
        Qel::AbandonWork();
    }
};

TEST_F(PassAbandonTest, TheProgramsEndGivesARunningPassUpAndAResumedPassRebuildsInFull)
{
    constexpr uint32_t kSide = 512;
    footage->GetDrawImage()->SetFileName(Put("picture.tga", TestImageFiles::PatternTarga(kSide)), nullptr);
    const _2DFootage::LayerPtr layer = footage->GetLayers().At(0);
    ASSERT_TRUE(layer);

    AbandonOnImage listener;
    footage->imageEvent.Connect(&listener, &AbandonOnImage::OnImage);
    footage->EnableProcess();
    // The program's end: serves the main queue (the pass's image event among it) until the
    // background queue is idle, then ends the thread. The pass ends on its own, or this waits
    // for the whole pass as it did before.
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return listener.events > 0; })) << "the pass never reached its picture";
    Qel::StopBackgroundThread();
    footage->imageEvent.Disconnect(&listener, &AbandonOnImage::OnImage);
    EXPECT_EQ(listener.events, 1);
    EXPECT_EQ(footage->GetPendingProcessCount(), 0);

    // The picture arrived, but nothing after it was built: no depths, positions, merge or mesh.
    EXPECT_TRUE(footage->GetDrawImage()->GetImage()) << "the pass read its picture before it gave up";
    EXPECT_FALSE(layer->GetPositionMap()->positions.IsValid());
    EXPECT_FALSE(footage->mergedGrid.IsValid());
    EXPECT_TRUE(footage->GetMesh()->GetBlocks().IsEmpty());
    EXPECT_TRUE(footage->IsDirty()) << "a pass given up leaves the footage to rebuild whole";

    // Work resumes (a window made again in the same process): the next pass builds everything.
    Qel::ResumeWork();
    ASSERT_TRUE(Qel::StartBackgroundThread());
    ASSERT_TRUE(RunFullPass());
    EXPECT_TRUE(layer->GetPositionMap()->positions.IsValid());
    EXPECT_TRUE(footage->mergedGrid.IsValid());
    EXPECT_FALSE(footage->GetMesh()->GetBlocks().IsEmpty());
}

// The interpolation's rows are handed out to the workers in blocks; once the flag is up, a pass
// hands out none, while the same call outside a pass interpolates every vertex.
TEST(PassAbandonRowsTest, InterpolationStopsHandingOutRowsOnlyInsideAPass)
{
    using Detail::DepthMap;
    using Detail::VertexRegion;
    constexpr int32_t kNodes = 65, kResolution = 4;
    DepthMap::Settings settings;
    settings.resolution = kResolution;
    settings.offset = {0, 0};
    DepthMap::Map lattice;
    ASSERT_TRUE(lattice.Reset({0, 0, kNodes, kNodes}));
    for (uint32_t i = 0; i < lattice.values.Count(); ++i)
        lattice.values[i] = double(i % 7);
    const VertexRegion vertexRegion{0, 0, (kNodes - 1) * kResolution + 1, (kNodes - 1) * kResolution + 1};
    Qel::Threading::ThreadPool pool(4);

    struct Case {
        const char* name;
        uint32_t method;
        bool insidePass;
        bool raised;
        bool expectAll; // every vertex written, or none
    } cases[] = {
        {"linear, not raised", kDepthMapInterpLinear, true, false, true},
        {"linear, raised, in a pass", kDepthMapInterpLinear, true, true, false},
        {"linear, raised, outside a pass", kDepthMapInterpLinear, false, true, true},
        {"spline, raised, in a pass", kDepthMapInterpCubicSpline, true, true, false},
        {"spline, raised, outside a pass", kDepthMapInterpCubicSpline, false, true, true},
    };
    for (const Case& c : cases) {
        settings.depthMapInterp = c.method;
        DepthMap::Map vertices;
        ASSERT_TRUE(vertices.Reset(vertexRegion, std::nan("")));
        VertexRegion nodes = lattice.region;
        if (c.raised)
            Qel::AbandonWork();
        {
            const Qel::AbandonableWork scope(c.insidePass);
            DepthMap::InterpolateRegion(vertices, settings, lattice, nodes, &pool);
        }
        Qel::ResumeWork();
        uint32_t written = 0;
        for (uint32_t i = 0; i < vertices.values.Count(); ++i)
            written += std::isnan(vertices.values[i]) ? 0 : 1;
        EXPECT_EQ(written, c.expectAll ? vertices.values.Count() : 0u) << c.name;
    }
}

} // namespace
