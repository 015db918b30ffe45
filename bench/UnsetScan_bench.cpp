// Scanning a position grid for unset cells, against the plainest pass over the same memory:
// summing one component of every cell. Both are bound by reading the grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/Geometry.h"

namespace {

constexpr uint32_t kSide = 4096;

// One 4096 x 4096 grid shared by both benchmarks; every 7th cell unset, as holes in a
// position map would be.
const std::vector<Qel::Vector3<double>>& Grid()
{
    static const std::vector<Qel::Vector3<double>> grid = [] {
        std::vector<Qel::Vector3<double>> cells(size_t(kSide) * kSide);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i % 7 == 0)
                cells[i] = Qel::Vector3<double>::Unset();
            else
                cells[i] = {double(i % kSide), double(i / kSide), double(i % 1000) * 0.25};
        }
        return cells;
    }();
    return grid;
}

void UnsetScanOurs(benchmark::State& state)
{
    const auto& grid = Grid();
    for (auto _ : state) {
        uint64_t unset = Qel::CountInvalid(grid.data(), grid.size());
        benchmark::DoNotOptimize(unset);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(grid.size() * sizeof(grid[0])));
}

void UnsetScanSumZ(benchmark::State& state)
{
    const auto& grid = Grid();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& cell : grid)
            sum += cell.z;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(grid.size() * sizeof(grid[0])));
}

} // namespace

BENCHMARK(UnsetScanOurs)->Name("UnsetScan/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(UnsetScanSumZ)->Name("UnsetScan/sum_z")->Unit(benchmark::kMillisecond);
