// sanitize: thread
// Collision maps rebuilt on one thread (whole and in rectangles, on the second pool) while the
// main thread and another thread query them on the first pool: the published maps change only
// under the data mutex, the shared position grid only under its lock, and the two pools never
// deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "base/BaseServices.h"
#include "support/CollisionTesting.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using TestSupport::CollisionLayer;
using Region = Detail::VertexRegion;
using Vector3 = Qel::Vector3<double>;

namespace {

TEST(CollisionMapThreads, QueriesAgainstBuildsAndEachOther)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    CollisionLayer a, b;
    std::mt19937 seed(5);
    const Region region{0, 0, 70, 50};
    a.MakeRandom(region, seed, 0.05);
    b.MakeRandom(region, seed, 0.05);
    a.BuildAll();
    b.BuildAll();

    std::atomic<bool> stop{false};
    std::atomic<int> builds{0};
    // The processing side: edits a's positions in rectangles and rebuilds, sometimes whole.
    auto builder = std::async(std::launch::async, [&] {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        while (!stop) {
            const Region dirty{int32_t(unit(random) * 60), int32_t(unit(random) * 40), 8, 8};
            {
                // As the position map writes: the queries read this grid, not a copy of it.
                std::unique_lock grid(a.positionMap->GetGridLock());
                for (int32_t y = dirty.y; y < dirty.y + dirty.h; ++y)
                    for (int32_t x = dirty.x; x < dirty.x + dirty.w; ++x)
                        a.Positions().Row(y)[x] = {double(x), double(-y), -50.0 + unit(random) * 10};
            }
            a.map->dirtyRegion = Region::Unite(a.map->dirtyRegion, dirty);
            if (builds % 7 == 0)
                a.map->isDirty = true;
            a.map->Build();
            ++builds;
        }
    });
    // Another layer's queries from a second thread.
    auto other = std::async(std::launch::async, [&] {
        int answered = 0;
        for (int i = 0; i < 300 && !stop; ++i) {
            _2DFootage::CollisionMap::Vertex v;
            const _2DFootage::CollisionMap::Ray ray{{35.0 + i % 10, -25.0, 0.0}, {0, 0, -1}};
            answered += b.map->HitTest(ray, v) ? 1 : 0;
            answered += b.map->IntersectsRay(ray) ? 1 : 0;
        }
        return answered;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int queries = 0;
    while ((queries < 300 || builds < 20) && std::chrono::steady_clock::now() < deadline) {
        _2DFootage::CollisionMap::Vertex v;
        const _2DFootage::CollisionMap::Ray ray{{double(queries % 70), -double(queries % 50), 0.0}, {0, 0, -1}};
        a.map->HitTest(ray, v);
        a.map->IntersectsRay(ray);
        Vector3 point;
        a.map->GetPosition(queries % 70, queries % 50, point);
        ++queries;
    }
    stop = true;
    ASSERT_EQ(builder.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready) << "builder deadlocked";
    ASSERT_EQ(other.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready) << "queries deadlocked";
    EXPECT_GT(other.get(), 0);
    EXPECT_GE(builds.load(), 1);
}

// The position map holds the grid lock while it writes. A query that comes meanwhile neither
// waits for the write nor reads the half-written grid: the queries that read it report the grid
// busy and leave their outputs alone (PickVertex does not fall back to the plane, which the
// surface may hide), IntersectsRay answers from the blocks last published. Once the write is
// over, they read what it left: no position, so no hit.
TEST(CollisionMapThreads, AQueryDuringTheGridsWriteAnswersBusyAtOnce)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    CollisionLayer c;
    c.MakeFlat({0, 0, 40, 30});
    c.BuildAll();
    // From the camera through the middle of the quad at (20, 14).
    const Vector3 a = c.Positions().At(20, 14), b = c.Positions().At(21, 15);
    const _2DFootage::CollisionMap::Ray ray{
        {0, 0, 0}, TestSupport::Normalised({(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5})};
    _2DFootage::CollisionMap::Vertex v;
    bool busy = true;
    ASSERT_TRUE(c.map->HitTest(ray, v, &busy));
    EXPECT_FALSE(busy);

    struct Answers {
        bool hit = true, hitBusy = false, picked = true, pickBusy = false, intersects = false, positions = true;
        bool position = true, positionBusy = false;
        _2DFootage::CollisionMap::Vertex vertex{-7, -7}, pick{-7, -7};
        Vector3 point{1, 2, 3}, copied{4, 5, 6};
    };
    const auto ask = [&] {
        Answers s;
        s.hit = c.map->HitTest(ray, s.vertex, &s.hitBusy);
        s.picked = c.map->PickVertex(ray, s.pick, &s.pickBusy);
        s.intersects = c.map->IntersectsRay(ray);
        s.position = c.map->GetPosition(20, 14, s.point, &s.positionBusy);
        _2DFootage::CollisionMap::Positions map;
        Detail::RegionMask mask;
        map.Reset({20, 14, 1, 1}, s.copied);
        mask.Resize({20, 14, 1, 1});
        mask.Set(0, 0);
        s.positions = c.map->GetPositions(map, mask);
        s.copied = map.values[0];
        return s;
    };

    std::unique_lock grid(c.positionMap->GetGridLock());
    auto during = std::async(std::launch::async, ask);
    ASSERT_EQ(during.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready)
        << "a query waited for the write";
    const Answers held = during.get();
    EXPECT_FALSE(held.hit);
    EXPECT_TRUE(held.hitBusy);
    EXPECT_EQ(held.vertex, (_2DFootage::CollisionMap::Vertex{-7, -7}));
    EXPECT_FALSE(held.picked);
    EXPECT_TRUE(held.pickBusy);
    EXPECT_EQ(held.pick, (_2DFootage::CollisionMap::Vertex{-7, -7}));
    EXPECT_TRUE(held.intersects) << "the published blocks still answer";
    EXPECT_FALSE(held.position);
    EXPECT_TRUE(held.positionBusy);
    EXPECT_EQ(held.point, (Vector3{1, 2, 3}));
    EXPECT_FALSE(held.positions);
    EXPECT_EQ(held.copied, (Vector3{4, 5, 6}));

    for (Vector3& p : c.Positions().values)
        p = Vector3::Unset();
    grid.unlock();
    auto after = std::async(std::launch::async, ask);
    ASSERT_EQ(after.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready) << "a query deadlocked";
    const Answers done = after.get();
    EXPECT_FALSE(done.hit) << "the query read the grid while it was written";
    EXPECT_FALSE(done.hitBusy);
    EXPECT_FALSE(done.pickBusy);
    EXPECT_TRUE(done.picked) << "a missed surface falls back to the plane";
    EXPECT_FALSE(done.positionBusy);
    EXPECT_TRUE(done.positions);
    EXPECT_FALSE(done.copied.IsInvalid()) << "the plane's point where the surface has none";
}

} // namespace
