// Parallel-for on the worker pool: a compute-bound per-row kernel on all workers against one
// worker, and the cost of one batch of trivial jobs against starting and joining threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "base/ThreadPool.h"

using Qel::Threading::Range;
using Qel::Threading::ThreadPool;

namespace {

constexpr int kRows = 4096;
constexpr int kColumns = 256;

uint32_t BenchWorkers()
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::min(hardware, 8u);
}

// Pools live for the whole run, like the program's own, so their start-up is not measured.
ThreadPool& SharedPool()
{
    static ThreadPool pool(BenchWorkers());
    return pool;
}
ThreadPool& OneWorkerPool()
{
    static ThreadPool pool(1);
    return pool;
}

// Stands in for a row of depth interpolation: a few hundred floating-point operations per
// column, written to the row's own slots.
struct RowKernel {
    void Rows(const Range<int>& rows, std::vector<double>* out)
    {
        for (int r = rows.begin; r < rows.end; ++r) {
            double sum = 0.0;
            for (int c = 0; c < kColumns; ++c) {
                double x = (r * kColumns + c) * 1e-4;
                for (int k = 0; k < 8; ++k)
                    x = std::sqrt(x * x + 1.0) * 0.5 + std::sin(x) * 0.25;
                sum += x;
            }
            (*out)[size_t(r)] = sum;
        }
    }
    double unused = 0; // keeps the object pointer-sized for member calls
};

using RowCall = Qel::MemFnCallback2R<RowKernel, void, const Range<int>&, std::vector<double>*>;

void RunRows(benchmark::State& state, ThreadPool& pool)
{
    RowKernel kernel;
    std::vector<double> out(kRows);
    const Range<int> rows{0, kRows};
    for (auto _ : state) {
        pool.RunParallelFor(rows, RowCall(&kernel, &RowKernel::Rows, rows, &out));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ParallelForOurs(benchmark::State& state)
{
    RunRows(state, SharedPool());
}
void BM_ParallelForOneWorker(benchmark::State& state)
{
    RunRows(state, OneWorkerPool());
}

// One trivial job per worker: what a batch costs on its own.
void BM_ParallelForBatchOurs(benchmark::State& state)
{
    ThreadPool& pool = SharedPool();
    const int jobs = int(pool.GetWorkerCount());
    std::vector<int> out(size_t(jobs), 0);
    auto body = [&out](const Range<int>& r) {
        for (int i = r.begin; i < r.end; ++i)
            out[size_t(i)] += i;
    };
    for (auto _ : state) {
        pool.RunParallelFor(Range<int>{0, jobs}, body);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ParallelForBatchStdThread(benchmark::State& state)
{
    const int jobs = int(BenchWorkers());
    std::vector<int> out(size_t(jobs), 0);
    std::vector<std::thread> threads;
    threads.reserve(size_t(jobs));
    for (auto _ : state) {
        for (int i = 0; i < jobs; ++i)
            threads.emplace_back([&out, i] { out[size_t(i)] += i; });
        for (auto& t : threads)
            t.join();
        threads.clear();
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_ParallelForOurs)->Name("ParallelFor/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelForOneWorker)->Name("ParallelFor/one_worker")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelForBatchOurs)->Name("ParallelForBatch/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParallelForBatchStdThread)->Name("ParallelForBatch/std_thread")->UseRealTime()->Unit(benchmark::kMicrosecond);
