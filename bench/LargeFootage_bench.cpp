// Footages of the sizes cameras give today. StrokeLarge: the incremental pass after one stroke of
// 3 x 3 lattice nodes in the middle of a 4096 x 4096 footage with one Map layer at resolution 16
// (ours), against the same stroke at 2048 x 2048 (small): a stroke's pass should cost what the
// stroke touches, not what the picture holds. StrokeLargeR1: the same at resolution 1.
// ReduceLarge: the whole reduction of the 4096 x 4096 footage's merged grid, texture included
// (ours), against the 2048 x 2048 one (small). FullPassLarge: the full pass at 4096 x 4096, with
// the peak resident bytes per grid vertex as a counter.
//
// Only one footage lives at a time (a 4096 x 4096 one holds gigabytes): asking for another drops
// the one before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "BenchFootageScene.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/Reducer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"

namespace {

using namespace Ostrel::Projects;
using Detail::VertexRegion;

constexpr uint32_t kLargeSide = 4096;
constexpr uint32_t kSmallSide = 2048;

// Resident bytes of this process: VmHWM (peak) or VmRSS from /proc/self/status; 0 unknown.
uint64_t StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return uint64_t(std::stoull(line.substr(prefix.size()))) * 1024;
    }
    return 0;
}

// Starts a new peak: the kernel's peak resident size is set back to the current size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A pass over a 4096 x 4096 footage may take minutes.
struct Scene : Bench::FootageScene {
    uint32_t side = 0;
    int32_t resolution = 0;
    bool ready = false;

    Scene(uint32_t pictureSide, int32_t latticeResolution)
        : Bench::FootageScene(std::chrono::minutes(3)), side(pictureSide), resolution(latticeResolution)
    {
        const std::string folder = "ostrel-large-bench-" + std::to_string(side);
        ready = Build(folder.c_str(), side, resolution) && layer->GetDepthMap()->IsLatticeCurrent() &&
                footage->mergedGrid.IsValid();
    }

    ~Scene()
    {
        if (footage) {
            footage->DisableProcess();
            Settle();
        }
    }

    // Raises (or lowers back) the 3 x 3 lattice nodes around the middle node.
    bool Stroke(double delta)
    {
        const Detail::PhysicalDepthMapPtr lattice = layer->GetDepthMap()->GetLattice();
        if (!lattice)
            return false;
        const VertexRegion region = lattice->region;
        const VertexRegion nodes{region.x + region.w / 2 - 1, region.y + region.h / 2 - 1, 3, 3};
        return layer->GetDepthMap()->EditLattice(nodes, [&](_2DFootage::DepthMap::Map& map) {
            for (int32_t y = nodes.y; y < nodes.y + nodes.h; ++y)
                for (int32_t x = nodes.x; x < nodes.x + nodes.w; ++x)
                    map.Row(y - map.region.y)[x - map.region.x] += delta;
        });
    }
};

// The footage of the given size and resolution; the previous one is dropped first.
Scene& GetScene(uint32_t side, int32_t resolution)
{
    static std::unique_ptr<Scene> scene;
    if (!scene || scene->side != side || scene->resolution != resolution) {
        scene.reset();
        scene = std::make_unique<Scene>(side, resolution);
    }
    return *scene;
}

void Stroke(benchmark::State& state, uint32_t side, int32_t resolution)
{
    Scene& scene = GetScene(side, resolution);
    if (!scene.ready) {
        state.SkipWithError("footage could not be built");
        return;
    }
    double delta = -1.0;
    for (auto _ : state) {
        if (!scene.Stroke(delta) || !scene.Settle()) {
            state.SkipWithError("the stroke found no lattice or its pass never ended");
            break;
        }
        delta = -delta;
    }
}

void BM_StrokeLargeOurs(benchmark::State& state) { Stroke(state, kLargeSide, 16); }
void BM_StrokeLargeSmall(benchmark::State& state) { Stroke(state, kSmallSide, 16); }
void BM_StrokeLargeR1Ours(benchmark::State& state) { Stroke(state, kLargeSide, 1); }
void BM_StrokeLargeR1Small(benchmark::State& state) { Stroke(state, kSmallSide, 1); }

// The reduction as the pass runs it, on this thread while no pass runs.
void Reduce(benchmark::State& state, uint32_t side)
{
    Scene& scene = GetScene(side, 16);
    const Qel::IntrusivePtr<_2DFootage::Reducer> reducer = scene.ready ? scene.footage->GetReducer() : nullptr;
    // A relief, so that the reduction keeps the lattice and paints its texture.
    if (!reducer || !scene.Stroke(0.5) || !scene.Settle()) {
        state.SkipWithError("footage could not be built");
        return;
    }
    for (auto _ : state) {
        if (!reducer->Reduce() || reducer->texture.info.pixels == nullptr) {
            state.SkipWithError("the reduction failed");
            break;
        }
        state.PauseTiming();
        reducer->Reset();
        state.ResumeTiming();
    }
}

void BM_ReduceLargeOurs(benchmark::State& state) { Reduce(state, kLargeSide); }
void BM_ReduceLargeSmall(benchmark::State& state) { Reduce(state, kSmallSide); }

// The full pass as after an erase and an undo; the peak counts everything the process holds
// while it runs, with the finished blocks taken as the program's frames take them.
void BM_FullPassLarge(benchmark::State& state)
{
    Scene& scene = GetScene(kLargeSide, 16);
    if (!scene.ready) {
        state.SkipWithError("footage could not be built");
        return;
    }
    uint64_t peak = 0;
    for (auto _ : state) {
        scene.footage->DisableProcess();
        if (!scene.Settle()) {
            state.SkipWithError("the release never ended");
            break;
        }
        ResetPeak();
        scene.footage->EnableProcess();
        if (!scene.Settle()) {
            state.SkipWithError("the full pass never ended");
            break;
        }
        peak = std::max(peak, StatusBytes("VmHWM"));
    }
    const double vertices = double(kLargeSide + 1) * double(kLargeSide + 1);
    state.counters["peak_bytes_per_vertex"] = double(peak) / vertices;
    state.counters["resident_bytes_per_vertex"] = double(StatusBytes("VmRSS")) / vertices;
}

} // namespace

BENCHMARK(BM_StrokeLargeOurs)->Name("StrokeLarge/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeLargeSmall)->Name("StrokeLarge/small")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeLargeR1Ours)->Name("StrokeLargeR1/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeLargeR1Small)->Name("StrokeLargeR1/small")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceLargeOurs)->Name("ReduceLarge/ours")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReduceLargeSmall)->Name("ReduceLarge/small")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullPassLarge)->Name("FullPassLarge/ours")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
