// A full mesh build of a 2048 x 2048 footage (64 tiles of 256 x 256: pixels copied, vertices and
// quads built) on the second worker pool, against the same on a one-worker pool. The merged grid
// is what one Map layer at resolution 16 gives: a lattice interpolated to every vertex and
// un-projected onto a plane facing the camera.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchFacingPlane.h"
#include "BenchFootagePicture.h"
#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthInterpolation.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/model/Project.h"

namespace {

using namespace Ostrel::Projects;

constexpr uint32_t kSide = Bench::kFootageSide;
constexpr int32_t kResolution = 16;
constexpr int32_t kNodes = kSide / kResolution + 1; // 129 nodes reach all 2049 vertices

// The footage, built once and kept for every run.
struct Scene {
    Qel::IntrusivePtr<Project> project;
    Qel::IntrusivePtr<_2DFootage> footage;
    Qel::IntrusivePtr<_2DFootage::Mesh> mesh;
    bool ready = false;

    Scene()
    {
        if (!Qel::StartBaseServices())
            return;
        const std::string picture = Bench::WriteFootagePicture("ostrel-mesh-bench");
        if (picture.empty())
            return;
        project = Qel::MakeCounted<Project>();
        footage = Qel::MakeCounted<_2DFootage>();
        footage->SetOwner(project.Get());
        mesh = Qel::MakeCounted<_2DFootage::Mesh>(footage.Get());
        const Qel::IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->SetFileName(Qel::String<char16_t>(Qel::ConstString<char>(picture.c_str())), nullptr);
        footage->rebuildFlags = 1;
        draw->Update(); // marks the picture fetched, so every build is a full one
        ready = draw->GetImage() && FillMergedGrid();
    }

    bool FillMergedGrid()
    {
        Detail::DepthMap::Settings settings;
        settings.resolution = kResolution;
        settings.depthMapInterp = kDepthMapInterpLinear;
        Detail::DepthMap::Map lattice, depths;
        const int32_t vertices = int32_t(kSide) + 1;
        if (!lattice.Reset({0, 0, kNodes, kNodes}) || !depths.Reset({0, 0, vertices, vertices}))
            return false;
        uint32_t seed = 3;
        for (double& v : lattice.values) {
            seed = seed * 1664525u + 1013904223u;
            v = double(seed >> 8) / double(1 << 24) * 200.0 - 100.0;
        }
        Detail::VertexRegion nodes = lattice.region;
        Detail::DepthMap::InterpolateRegion(depths, settings, lattice, nodes, Qel::GetSecondWorkerPool());
        _2DFootageProperty::UnProjectionParam param = footage->GetUnProjectionParam();
        param.imageSize = {kSide, kSide};
        if (!footage->mergedGrid.Reset(depths.region))
            return false;
        Bench::FacingPlane plane;
        Detail::UnprojectDepthMap(plane, param, footage->mergedGrid, depths, depths.region);
        return true;
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void RunBuild(benchmark::State& state, Qel::Threading::ThreadPool* pool)
{
    Scene& scene = GetScene();
    if (!scene.ready) {
        state.SkipWithError("footage could not be built");
        return;
    }
    scene.mesh->SetBuildPool(pool);
    for (auto _ : state) {
        scene.mesh->Build();
        benchmark::ClobberMemory();
    }
    scene.mesh->SetBuildPool(nullptr);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BM_MeshBuildOurs(benchmark::State& state) { RunBuild(state, nullptr); }

void BM_MeshBuildOneWorker(benchmark::State& state)
{
    static Qel::Threading::ThreadPool pool(1);
    RunBuild(state, &pool);
}

} // namespace

BENCHMARK(BM_MeshBuildOurs)->Name("MeshBuild/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshBuildOneWorker)->Name("MeshBuild/one_worker")->UseRealTime()->Unit(benchmark::kMillisecond);
