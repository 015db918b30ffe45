// sanitize: thread
// Depth primitives rebuilt on a background thread, with their position map, while the main
// thread changes vertex depths and adds triangles under the data mutex and samples the published
// depths: every shared member is touched under the mutex, and the published grid the main thread
// reads is always whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "projects/depth/UnProjectionPlane.h"
#include "support/DepthPrimTesting.h"
#include "support/ModelTesting.h"
#include "support/PlaneOwnerDouble.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::PixelPoint;

namespace {

TEST(DepthPrimThreads, UpdatesAgainstMainThreadEditsAndSampling)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    TestSupport::PrimLayer p;
    TestSupport::PlaneOwnerDouble planeOwner;
    p.layer->SetUnProjectionPlane(Qel::MakeCounted<UnProjectionPlane>(&planeOwner));
    {
        auto record = p.layer->GetProperty();
        record.depthType = kDepthTypePrim;
        p.layer->ApplyProperty(record);
    }
    p.SetPicture({0, 0, 60, 40});
    for (int32_t y = 0; y <= 40; y += 10)
        for (int32_t x = 0; x <= 60; x += 10)
            p.AddVertex(x, y, 0.5);
    for (int32_t y = 0; y < 40; y += 10) {
        for (int32_t x = 0; x < 60; x += 10) {
            p.AddTriangle({x, y}, {x + 10, y}, {x, y + 10});
            p.AddTriangle({x + 10, y}, {x + 10, y + 10}, {x, y + 10});
        }
    }
    const auto positionMap = p.layer->GetPositionMap();

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread rebuild([&] {
        while (!stop) {
            p.prim->Update();
            positionMap->UpdateIncremental();
            ++passes;
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + TestSupport::kSafetyTimeout;
    int edits = 0;
    bool whole = true;
    while (edits < 400 && std::chrono::steady_clock::now() < deadline) {
        const PixelPoint at{(edits % 7) * 10, (edits % 5) * 10};
        p.SetDepth(at, 0.25 * (edits % 9));
        if (edits % 97 == 0)
            p.AddTriangle({0, 0}, {60, 0}, {0, 40});
        {
            Qel::Threading::ScopedLock lock(p.prim->GetMutex());
            const auto& published = p.prim->GetPublishedDepth();
            if (!published.values.IsEmpty()) {
                whole = whole && published.IsValid() && p.prim->GetPublishedMask().region == published.region;
                volatile double sample = published.At(at.x, at.y);
                (void)sample;
            }
        }
        ++edits;
        if (edits % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Let the rebuild see the last edits, then stop it.
    const int seen = passes;
    EXPECT_TRUE(TestSupport::Eventually([&] { return passes > seen + 2; }));
    stop = true;
    rebuild.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(edits, 400);

    // The last rebuild saw every edit: an update now changes nothing.
    p.prim->Update();
    Qel::Threading::ScopedLock lock(p.prim->GetMutex());
    EXPECT_EQ(TestSupport::Values(p.prim->GetPublishedDepth()), TestSupport::Values(p.prim->GetWorkDepth()));
    EXPECT_EQ(p.prim->GetPublishedDepth().At(60, 40), p.prim->GetVertexDepth({60, 40}));
}

} // namespace
