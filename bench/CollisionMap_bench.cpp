// A layer's collision map over a 2049 x 2049 surface: a pick ray against testing every triangle
// (HitTest), and a full Build on the second pool against the same Build on one worker
// (CollisionBuild).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "support/CollisionTesting.h"

namespace {

using CollisionMap = Ostrel::Projects::_2DFootage::CollisionMap;
using Vector3 = Qel::Vector3<double>;

constexpr int32_t kSide = 2049;

struct Surface {
    TestSupport::CollisionLayer layer{kSide - 1, kSide - 1};
    Qel::Threading::ThreadPool* pool = nullptr;
    std::unique_ptr<Qel::Threading::ThreadPool> oneWorker;
    CollisionMap::Ray ray;

    Surface()
    {
        Qel::StartBaseServices();
        pool = Qel::GetSecondWorkerPool();
        oneWorker = std::make_unique<Qel::Threading::ThreadPool>(1);
        layer.MakeFlat({0, 0, kSide, kSide});
        // A gentle relief so that the surface is not one plane.
        auto& p = layer.Positions();
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                p.Row(y)[x].z -= 3.0 * ((x * 7 + y * 3) % 11) / 11.0;
        layer.map->SetPools(Qel::GetFirstWorkerPool(), pool);
        layer.BuildAll();
        // The ray from the camera through a point right of and below the image centre.
        const Vector3 target = p.At(1300, 1100);
        ray = {{0, 0, 0}, TestSupport::Normalised(target)};
    }
};

Surface& TheSurface()
{
    static Surface surface;
    return surface;
}

void BM_HitTestOurs(benchmark::State& state)
{
    Surface& s = TheSurface();
    CollisionMap::Vertex v;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.layer.map->HitTest(s.ray, v));
}
BENCHMARK(BM_HitTestOurs)->Name("HitTest/ours")->Unit(benchmark::kMicrosecond);

void BM_HitTestBruteForce(benchmark::State& state)
{
    Surface& s = TheSurface();
    const auto& p = s.layer.Positions();
    for (auto _ : state) {
        double best = 0;
        bool any = false;
        for (int32_t y = 0; y + 1 < kSide; ++y) {
            const Vector3* top = p.Row(y);
            const Vector3* bottom = p.Row(y + 1);
            for (int32_t x = 0; x + 1 < kSide; ++x) {
                for (const auto& hit : {CollisionMap::IntersectRayTriangle(s.ray, top[x], top[x + 1], bottom[x]),
                                        CollisionMap::IntersectRayTriangle(s.ray, top[x + 1], bottom[x + 1], bottom[x])}) {
                    if (hit.code == 0 && (!any || hit.t < best)) {
                        best = hit.t;
                        any = true;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_HitTestBruteForce)->Name("HitTest/brute_force")->Unit(benchmark::kMillisecond);

void BuildOn(benchmark::State& state, Qel::Threading::ThreadPool* pool)
{
    Surface& s = TheSurface();
    s.layer.map->SetPools(Qel::GetFirstWorkerPool(), pool);
    for (auto _ : state) {
        s.layer.BuildAll();
        benchmark::ClobberMemory();
    }
    s.layer.map->SetPools(Qel::GetFirstWorkerPool(), s.pool);
}

void BM_CollisionBuildOurs(benchmark::State& state) { BuildOn(state, TheSurface().pool); }
BENCHMARK(BM_CollisionBuildOurs)->Name("CollisionBuild/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollisionBuildOneWorker(benchmark::State& state) { BuildOn(state, TheSurface().oneWorker.get()); }
BENCHMARK(BM_CollisionBuildOneWorker)->Name("CollisionBuild/one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
