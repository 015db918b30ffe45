// sanitize: thread
// The depth map's rebuild steps on a background thread while the main thread edits the lattice
// and changes the resolution: every shared field is touched under the data mutex, and every
// published copy the main thread reads is whole (one value per vertex of its region).
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/model/Project.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::VertexRegion;
using Qel::IntrusivePtr;
using Map = _2DFootage::DepthMap::Map;

namespace {

TEST(DepthMapThreads, RebuildLoopsAgainstMainThreadEdits)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
    IntrusivePtr<_2DFootage::Layer> layer = Qel::MakeCounted<_2DFootage::Layer>();
    footage->AddLayer(layer);
    footage->SetOwner(project.Get());
    IntrusivePtr<_2DFootage::DepthMap> depth = layer->GetDepthMap();
    {
        IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->contentRect = Qel::Rect{0, 0, 90, 70};
        draw->vertexMask.Resize({0, 0, 91, 71});
        draw->vertexMask.Set(10, 10);
    }
    _2DFootage::DepthMap::Property settings = depth->GetProperty();
    settings.resolution = 16;
    depth->SetProperty(settings, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    TestSupport::BoundedThread rebuild([&] {
        while (!stop.load()) {
            depth->EnsureLattice();
            depth->Interpolate();
            depth->Refresh();
            ++passes;
        }
    });

    ASSERT_TRUE(TestSupport::Eventually([&] { return passes.load() > 0; }));
    std::mt19937 random(7);
    int published = 0;
    for (int i = 0; i < 400; ++i) {
        if (const auto lattice = depth->GetLattice()) {
            depth->EditLattice({0, 0, 1, 1}, [&](Map& m) {
                if (!m.values.IsEmpty())
                    m.values[random() % m.values.Count()] = double(random() % 100);
            });
        }
        if (i % 40 == 0)
            depth->ChangeResolution((i / 40) % 2 ? 8 : 16, nullptr);
        if (i % 60 == 0)
            depth->ChangeOffset({int32_t(random() % 9) - 4, 0}, nullptr);
        if (i % 50 == 25)
            TestSupport::PressUndo(project->GetCommandHistory()); // puts back a lattice the rebuild may be replacing
        Map values;
        Detail::RegionMask coverage;
        if (depth->CopyPublished(&values, &coverage)) {
            ++published;
            ASSERT_EQ(values.values.Count(), values.region.CellCount());
            ASSERT_EQ(coverage.words.Count(), (coverage.region.CellCount() + 31) / 32);
            ASSERT_EQ(coverage.region, values.region) << "both copies come from one rebuild step";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
    ASSERT_TRUE(rebuild.Join());
    EXPECT_GT(passes.load(), 0);
    EXPECT_GT(published, 0);
    footage->SetOwner(nullptr);
}

} // namespace
