// sanitize: thread
// A layer's position and depth grids are read as they are, not as copies: queries on another
// thread (hit tests, position picks, depth copies) run while the footage's passes rewrite the grids
// in rectangles (strokes), whole (footage-wide passes) and re-sized (resolution changes). Under
// ThreadSanitizer a read that overlaps a write fails; every answer is also checked to be whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

#include "imaging/ImageCache.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/FootageRebuildTesting.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Detail::VertexRegion;
using Vector3 = Qel::Vector3<double>;

namespace {

class PositionMapThreads : public ::testing::Test, public TestSupport::FootageRebuildState {
public:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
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
};

TEST_F(PositionMapThreads, QueriesWhilePassesRewriteTheGrids)
{
    constexpr uint32_t kWidth = 96, kHeight = 64;
    SetPicture(TestSupport::RgbaPng(
        kWidth, kHeight, [](uint32_t x, uint32_t y, uint8_t* p) { p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7; },
        [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = footage->GetLayers().At(0);
    ASSERT_TRUE(layer);
    footage->Draw(false); // the first draw starts the passes
    ASSERT_TRUE(Settle());
    const Qel::IntrusivePtr<_2DFootage::DepthMap> depth = layer->GetDepthMap();
    const Qel::IntrusivePtr<_2DFootage::CollisionMap> collision = layer->GetCollisionMap();
    ASSERT_TRUE(depth && collision);
    ASSERT_TRUE(depth->GetLattice());

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> hits{0};
    auto queries = std::async(std::launch::async, [&] {
        int faults = 0;
        for (uint32_t i = 0; !stop; ++i) {
            const int32_t x = int32_t(i % (kWidth + 1)), y = int32_t((i / 7) % (kHeight + 1));
            Vector3 point;
            if (collision->GetPosition(x, y, point) && point.IsInvalid())
                ++faults;
            // From the camera through the picture's centre region, spread over a few pixels.
            const _2DFootage::CollisionMap::Ray ray{{0, 0, 0}, {0.001 * (int32_t(i % 9) - 4), 0.0, -1.0}};
            _2DFootage::CollisionMap::Vertex v;
            if (collision->HitTest(ray, v)) {
                ++hits;
                if (v.x < 0 || v.y < 0 || v.x > int32_t(kWidth) || v.y > int32_t(kHeight))
                    ++faults;
            }
            collision->IntersectsRay(ray);
            _2DFootage::DepthMap::Map published;
            if (depth->CopyPublished(&published, nullptr) &&
                published.values.Count() != uint64_t(published.region.w) * uint64_t(published.region.h))
                ++faults;
            ++answered;
        }
        return faults;
    });

    // The queries run before the first edit, so they overlap every pass that follows.
    ASSERT_TRUE(TestSupport::Eventually([&] { return answered.load() > 0; }));
    // Strokes rewrite rectangles, invalidations the whole grids, resolution changes re-size them.
    for (int round = 0; round < 6; ++round) {
        const VertexRegion all = depth->GetLattice()->region;
        const VertexRegion nodes{all.x + all.w / 2, all.y + all.h / 2, 2, 2};
        ASSERT_TRUE(depth->EditLattice(nodes, [&](_2DFootage::DepthMap::Map& lattice) {
            const VertexRegion area = VertexRegion::Intersect(nodes, lattice.region);
            for (int32_t y = area.y; y < area.y + area.h; ++y)
                for (int32_t x = area.x; x < area.x + area.w; ++x)
                    lattice.Row(y - lattice.region.y)[x - lattice.region.x] += 0.25;
        }));
        ASSERT_TRUE(Settle());
        if (round % 2 == 0) {
            layer->Invalidate();
        } else {
            const int32_t resolution = depth->GetProperty().resolution;
            depth->ChangeResolution(resolution == 4 ? 8 : 4, nullptr);
        }
        ASSERT_TRUE(Settle());
    }
    stop = true;
    ASSERT_EQ(queries.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready) << "a query deadlocked";
    EXPECT_EQ(queries.get(), 0);
    EXPECT_GT(hits.load(), 0) << "the rays never met the surface";
    EXPECT_TRUE(depth->GetLattice());
}

} // namespace
