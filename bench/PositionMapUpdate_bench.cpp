// A layer's position map over a 2049 x 2049 depth source (depth primitives on a 2048 x 2048
// picture): the incremental update of a 64 x 64 dirty rectangle against a full update of the
// same layer.
#include <benchmark/benchmark.h>

#include "base/BaseServices.h"
#include "projects/depth/UnProjectionPlane.h"
#include "support/DepthPrimTesting.h"
#include "support/PlaneOwnerDouble.h"

namespace {

using TestSupport::PixelPoint;
using TestSupport::VertexRegion;

constexpr int32_t kSide = 2048;

struct Source {
    TestSupport::PrimLayer layer;
    TestSupport::PlaneOwnerDouble planeOwner;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::PositionMap> map;

    Source()
    {
        Qel::StartBaseServices();
        layer.layer->SetUnProjectionPlane(Qel::MakeCounted<Ostrel::Projects::UnProjectionPlane>(&planeOwner));
        auto record = layer.layer->GetProperty();
        record.depthType = Ostrel::Projects::kDepthTypePrim;
        layer.layer->ApplyProperty(record);
        auto camera = layer.footage->GetProperty();
        camera.imageSize = {kSide, kSide};
        layer.footage->SetProperty(camera, nullptr, true);
        layer.SetPicture({0, 0, kSide, kSide});
        layer.AddVertex(0, 0, 3.0);
        layer.AddVertex(kSide, 0, -2.0);
        layer.AddVertex(0, kSide, 1.0);
        layer.AddVertex(kSide, kSide, 5.0);
        layer.AddTriangle({0, 0}, {kSide, 0}, {0, kSide});
        layer.AddTriangle({kSide, 0}, {kSide, kSide}, {0, kSide});
        layer.prim->Update();
        map = layer.layer->GetPositionMap();
        map->Update();
    }
};

Source& TheSource()
{
    static Source source;
    return source;
}

void BM_PositionMapUpdateOurs(benchmark::State& state)
{
    Source& source = TheSource();
    int32_t step = 0;
    for (auto _ : state) {
        step = (step + 97) % (kSide - 64);
        source.map->AddDirtyRegion(VertexRegion{step, (step * 3) % (kSide - 64), 64, 64});
        source.map->UpdateIncremental();
        benchmark::ClobberMemory();
    }
}

void BM_PositionMapUpdateFull(benchmark::State& state)
{
    Source& source = TheSource();
    for (auto _ : state) {
        source.map->Update();
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_PositionMapUpdateOurs)->Name("PositionMapUpdate/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionMapUpdateFull)->Name("PositionMapUpdate/full")->Unit(benchmark::kMicrosecond);
