// A 2049 x 2049 depth grid un-projected onto the flat plane: the closed form of
// UnprojectDepthMap against solving each vertex's 3 x 3 system through UnprojectPixelAtDepth.
#include <benchmark/benchmark.h>

#include "BenchFacingPlane.h"
#include "projects/depth/DepthUnprojection.h"

namespace {

using Ostrel::Projects::Detail::DepthValueMap;
using Ostrel::Projects::Detail::PositionValueMap;
using Ostrel::Projects::Detail::UnProjector;
using Ostrel::Projects::Detail::VertexRegion;
using Vec3 = Qel::Vector3<double>;

constexpr int32_t kSide = 2049;

struct Grid {
    DepthValueMap depths;
    PositionValueMap positions;
    Ostrel::Projects::_2DFootageProperty::UnProjectionParam param;

    bool Build()
    {
        param.imageSize = {kSide - 1, kSide - 1};
        if (!depths.Reset({0, 0, kSide, kSide}) || !positions.Reset(depths.region))
            return false;
        uint32_t seed = 7;
        for (double& d : depths.values) {
            seed = seed * 1664525u + 1013904223u;
            d = double(seed >> 8) / double(1 << 24) * 400.0 - 200.0;
        }
        return true;
    }
};

void BM_UnprojectOurs(benchmark::State& state)
{
    Grid grid;
    if (!grid.Build()) {
        state.SkipWithError("no memory");
        return;
    }
    Bench::FacingPlane plane;
    for (auto _ : state) {
        Ostrel::Projects::Detail::UnprojectDepthMap(plane, grid.param, grid.positions, grid.depths,
                                                    grid.positions.region);
        benchmark::DoNotOptimize(grid.positions.values.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BM_UnprojectSolve(benchmark::State& state)
{
    Grid grid;
    if (!grid.Build()) {
        state.SkipWithError("no memory");
        return;
    }
    Bench::FacingPlane plane;
    const UnProjector camera(grid.param, plane.GetDirection(), plane.GetPosition());
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            const double* in = grid.depths.Row(y);
            Vec3* out = grid.positions.Row(y);
            for (int32_t x = 0; x < kSide; ++x)
                out[x] = camera.UnprojectPixelAtDepth(x, y, in[x]);
        }
        benchmark::DoNotOptimize(grid.positions.values.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

} // namespace

BENCHMARK(BM_UnprojectOurs)->Name("Unproject/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnprojectSolve)->Name("Unproject/solve")->UseRealTime()->Unit(benchmark::kMillisecond);
