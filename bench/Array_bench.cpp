// Growing arrays against std::vector on the same work: a value grid sized once with a fill value
// (16M doubles, 128 MiB), and an index list appended one element at a time (1M u32).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/Array.h"

namespace {

constexpr uint32_t kGridCells = 16u * 1024u * 1024u;
constexpr uint32_t kListLength = 1024u * 1024u;
// The unset marker that position grids are filled with.
constexpr double kUnset = 8.98846567431158e307;

void ArrayResizeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        Qel::Array<double> grid;
        double* cells = grid.Resize(kGridCells, kUnset);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
}

void ArrayResizeVector(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> grid;
        grid.resize(kGridCells, kUnset);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
}

void ArrayPushBackOurs(benchmark::State& state)
{
    for (auto _ : state) {
        Qel::Array<uint32_t> list;
        for (uint32_t i = 0; i < kListLength; ++i)
            list.PushBack(i);
        benchmark::DoNotOptimize(list.Data());
        benchmark::ClobberMemory();
    }
}

void ArrayPushBackVector(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<uint32_t> list;
        for (uint32_t i = 0; i < kListLength; ++i)
            list.push_back(i);
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(ArrayResizeOurs)->Name("ArrayResize/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayResizeVector)->Name("ArrayResize/std_vector")->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayPushBackOurs)->Name("ArrayPushBack/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayPushBackVector)->Name("ArrayPushBack/std_vector")->Unit(benchmark::kMillisecond);
