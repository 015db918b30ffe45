// Depth primitives over a 1024 x 1024 picture, 2,000 triangles on a shared-vertex mesh: the
// update after one shared vertex's depth changed (the triangles around it rebuilt inside their
// box) against a full Rebuild and Publish of the same primitives.
#include <benchmark/benchmark.h>

#include "base/BaseServices.h"
#include "support/DepthPrimTesting.h"

namespace {

using TestSupport::PixelPoint;

constexpr int32_t kSide = 1024;
constexpr int32_t kColumns = 40; // 40 x 25 cells, two triangles each
constexpr int32_t kRows = 25;

struct Mesh {
    TestSupport::PrimLayer layer;
    PixelPoint shared;

    Mesh()
    {
        Qel::StartBaseServices();
        layer.SetPicture({0, 0, kSide, kSide});
        auto at = [](int32_t i, int32_t j) { return PixelPoint{i * kSide / kColumns, j * kSide / kRows}; };
        for (int32_t j = 0; j <= kRows; ++j)
            for (int32_t i = 0; i <= kColumns; ++i)
                layer.AddVertex(at(i, j).x, at(i, j).y, double((i * 7 + j * 3) % 11));
        for (int32_t j = 0; j < kRows; ++j) {
            for (int32_t i = 0; i < kColumns; ++i) {
                layer.AddTriangle(at(i, j), at(i + 1, j), at(i, j + 1));
                layer.AddTriangle(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
        shared = at(kColumns / 2, kRows / 2);
        layer.prim->Update();
    }
};

Mesh& TheMesh()
{
    static Mesh mesh;
    return mesh;
}

void BM_PrimRasterOurs(benchmark::State& state)
{
    Mesh& mesh = TheMesh();
    double depth = 0.0;
    for (auto _ : state) {
        depth += 0.5;
        mesh.layer.SetDepth(mesh.shared, depth);
        mesh.layer.prim->Update();
        benchmark::ClobberMemory();
    }
}

void BM_PrimRasterFull(benchmark::State& state)
{
    Mesh& mesh = TheMesh();
    double depth = 0.0;
    for (auto _ : state) {
        depth += 0.5;
        mesh.layer.SetDepth(mesh.shared, depth);
        {
            Qel::Threading::ScopedLock lock(mesh.layer.prim->GetMutex());
            mesh.layer.prim->isModified = true;
        }
        mesh.layer.prim->Update();
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_PrimRasterOurs)->Name("PrimRaster/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrimRasterFull)->Name("PrimRaster/full")->Unit(benchmark::kMicrosecond);
