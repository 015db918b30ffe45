// The footage's rebuild after one brush stroke: a 2048 x 2048 footage with one Map layer at
// resolution 16, the lattice nodes under a disc of 32 vertices lowered and marked dirty, then the
// incremental pass (ours), against the full pass of the same footage (full). The passes run on
// the background thread as the program runs them; this thread is the main thread and serves the
// image event a pass waits for. The full pass is asked for as the program does after an erase
// and an undo: its derived data released, then processing enabled again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchFootageScene.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"

namespace {

using namespace Ostrel::Projects;
using Detail::VertexRegion;

constexpr int32_t kResolution = 16;
constexpr int32_t kBrushDiameter = 32; // vertices

// The footage after its first full pass at resolution 16, kept for every run.
struct Scene : Bench::FootageScene {
    bool ready = false;

    // A pass at 2048 x 2048 ends well within a minute.
    Scene() : Bench::FootageScene(std::chrono::minutes(1))
    {
        if (!Build("ostrel-rebuild-bench", Bench::kFootageSide, kResolution))
            return;
        const Detail::PhysicalDepthMapPtr lattice = layer->GetDepthMap()->GetLattice();
        ready = lattice && layer->GetDepthMap()->IsLatticeCurrent() && footage->mergedGrid.IsValid() &&
                !footage->GetMesh()->GetBlocks().IsEmpty();
    }

    // Lowers (or raises back) the nodes under a brush disc in the picture's middle, as a stroke
    // does: only the nodes inside the disc change, their bounding box is marked dirty.
    bool Stroke(double delta)
    {
        const Detail::PhysicalDepthMapPtr lattice = layer->GetDepthMap()->GetLattice();
        if (!lattice)
            return false;
        const VertexRegion region = lattice->region;
        const int32_t cx = region.x + region.w / 2, cy = region.y + region.h / 2;
        const int32_t radius = kBrushDiameter / 2;
        const int32_t reach = radius / kResolution;
        const VertexRegion nodes{cx - reach, cy - reach, 2 * reach + 1, 2 * reach + 1};
        return layer->GetDepthMap()->EditLattice(nodes, [&](_2DFootage::DepthMap::Map& map) {
            for (int32_t y = nodes.y; y < nodes.y + nodes.h; ++y)
                for (int32_t x = nodes.x; x < nodes.x + nodes.w; ++x) {
                    const int32_t dx = (x - cx) * kResolution, dy = (y - cy) * kResolution;
                    if (dx * dx + dy * dy <= radius * radius)
                        map.Row(y - map.region.y)[x - map.region.x] += delta;
                }
        });
    }
};

// Never destroyed: the background thread may still hold the footage when the program ends.
Scene& GetScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_RebuildOurs(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready) {
        state.SkipWithError("footage could not be built");
        return;
    }
    double delta = -1.0;
    for (auto _ : state) {
        // The edit queues the pass; the timing covers the request and the pass.
        if (!scene.Stroke(delta) || !scene.Settle()) {
            state.SkipWithError("the stroke found no lattice or its pass never ended");
            break;
        }
        delta = -delta; // down and up again, so the relief stays put across runs
    }
}

void BM_RebuildFull(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready) {
        state.SkipWithError("footage could not be built");
        return;
    }
    for (auto _ : state) {
        scene.footage->DisableProcess();
        scene.footage->EnableProcess();
        if (!scene.Settle()) {
            state.SkipWithError("the full pass never ended");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_RebuildOurs)->Name("Rebuild/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildFull)->Name("Rebuild/full")->UseRealTime()->Unit(benchmark::kMillisecond);
