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

// The position map holds the grid lock while it writes; a query started meanwhile is seen inside
// (it holds the data mutex) and answers only after the write, from what the write left: no
// position, so no hit. A query that read the grid unlocked would answer at once with a hit.
TEST(CollisionMapThreads, AQueryWaitsForTheGridsWriter)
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
    ASSERT_TRUE(c.map->HitTest(ray, v));

    std::unique_lock grid(c.positionMap->GetGridLock());
    auto query = std::async(std::launch::async, [&] {
        _2DFootage::CollisionMap::Vertex hit;
        return c.map->HitTest(ray, hit);
    });
    const bool inside = TestSupport::Eventually([&] {
        if (!c.map->GetMutex().TryLock())
            return true;
        c.map->GetMutex().Unlock();
        return false;
    });
    ASSERT_TRUE(inside) << "the query never started";
    EXPECT_NE(query.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    for (Vector3& p : c.Positions().values)
        p = Vector3::Unset();
    grid.unlock();
    ASSERT_EQ(query.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready) << "the query deadlocked";
    EXPECT_FALSE(query.get()) << "the query read the grid while it was written";
}

} // namespace
