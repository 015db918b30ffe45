// Depth-lattice interpolation of a whole 2049 x 2049 vertex map at r = 16 on the second worker
// pool, against the same on a one-worker pool; both methods.
#include <benchmark/benchmark.h>

#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "projects/depth/DepthInterpolation.h"

namespace {

using Ostrel::Projects::Detail::DepthMap;
using Ostrel::Projects::Detail::VertexRegion;

constexpr int32_t kResolution = 16;
constexpr int32_t kNodes = 129; // (129 - 1) * 16 + 1 = 2049 vertices a side

Qel::Threading::ThreadPool& SecondPool()
{
    static Qel::Threading::ThreadPool* pool = [] {
        Qel::StartBaseServices();
        return Qel::GetSecondWorkerPool();
    }();
    static Qel::Threading::ThreadPool fallback;
    return pool ? *pool : fallback;
}

Qel::Threading::ThreadPool& OneWorkerPool()
{
    static Qel::Threading::ThreadPool pool(1);
    return pool;
}

void RunInterpolate(benchmark::State& state, Qel::Threading::ThreadPool& pool, uint32_t method)
{
    DepthMap::Settings settings;
    settings.resolution = kResolution;
    settings.depthMapInterp = method;
    DepthMap::Map lattice, vertices;
    if (!lattice.Reset({0, 0, kNodes, kNodes}) || !vertices.Reset({0, 0, (kNodes - 1) * kResolution + 1,
                                                                    (kNodes - 1) * kResolution + 1})) {
        state.SkipWithError("no memory");
        return;
    }
    uint32_t seed = 1;
    for (double& v : lattice.values) {
        seed = seed * 1664525u + 1013904223u;
        v = double(seed >> 8) / double(1 << 24) * 200.0 - 100.0;
    }
    for (auto _ : state) {
        VertexRegion nodes = lattice.region;
        DepthMap::InterpolateRegion(vertices, settings, lattice, nodes, &pool);
        benchmark::DoNotOptimize(vertices.values.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(vertices.values.Count()));
}

void BM_InterpolateOursLinear(benchmark::State& state)
{
    RunInterpolate(state, SecondPool(), Ostrel::Projects::kDepthMapInterpLinear);
}
void BM_InterpolateOneWorkerLinear(benchmark::State& state)
{
    RunInterpolate(state, OneWorkerPool(), Ostrel::Projects::kDepthMapInterpLinear);
}
void BM_InterpolateOursSpline(benchmark::State& state)
{
    RunInterpolate(state, SecondPool(), Ostrel::Projects::kDepthMapInterpCubicSpline);
}
void BM_InterpolateOneWorkerSpline(benchmark::State& state)
{
    RunInterpolate(state, OneWorkerPool(), Ostrel::Projects::kDepthMapInterpCubicSpline);
}

} // namespace

BENCHMARK(BM_InterpolateOursLinear)->Name("Interpolate/ours/linear")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateOneWorkerLinear)
    ->Name("Interpolate/one_worker/linear")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateOursSpline)->Name("Interpolate/ours/spline")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateOneWorkerSpline)
    ->Name("Interpolate/one_worker/spline")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
