// The mesh reducer. Triangulate: the quad triangulation of 128 x 128 content at resolution 1
// with its cell-to-index map against the plain linear first-match search through the vertex
// cells. ReduceMesh: every stage but the texture (mode 0, resolution 32) on the merged grid of a
// 1920 x 1080 footage with a smooth random relief, against meshopt_simplify on the grid's
// triangle mesh asked for our triangle count and allowed our error (relative to
// meshopt_simplifyScale); both report their triangle counts and errors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/BaseServices.h"
#include "projects/depth/UnProjector.h"
#include "projects/footage2d/Reducer.h"

#if OSTREL_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace {

using Ostrel::Projects::_2DFootage;
using Ostrel::Projects::ImageCache;
using Ostrel::Projects::ModelVertex;
using Ostrel::Projects::Detail::PixelPoint;
using Ostrel::Projects::Detail::VertexRegion;
using Reducer = _2DFootage::Reducer;
using Vector3 = Qel::Vector3<double>;

ImageCache::EntryPtr OpaquePicture(uint32_t w, uint32_t h)
{
    ImageCache::EntryPtr image = Qel::MakeCounted<ImageCache::Entry>();
    if (!image->bitmap.Create(21, {w, h}) || !image->vertexMask.Resize({0, 0, int32_t(w) + 1, int32_t(h) + 1}))
        return nullptr;
    for (uint32_t& word : image->vertexMask.words)
        word = ~0u;
    return image;
}

// ---- Triangulate ------------------------------------------------------------------------------

struct Lattice128 {
    Qel::IntrusivePtr<Reducer> reducer = Qel::MakeCounted<Reducer>();

    Lattice128()
    {
        const VertexRegion region{0, 0, 129, 129};
        reducer->vertexMask.Resize(region);
        reducer->positions.Reset(region);
        for (int32_t r = 0; r < region.h; ++r)
            for (int32_t c = 0; c < region.w; ++c) {
                reducer->vertexMask.Set(r, c);
                reducer->positions.Row(r)[c] = {double(c), -double(r), -10.0};
            }
        // Texels (x, -y) of each position: the vertex's column and row.
        reducer->texelMapping.isValid = true;
    }
};

void BM_TriangulateOurs(benchmark::State& state)
{
    Lattice128 lattice;
    Reducer& r = *lattice.reducer;
    for (auto _ : state) {
        r.vertices.RemoveAll();
        r.vertexCells.RemoveAll();
        r.indices.RemoveAll();
        if (!r.Triangulate())
            state.SkipWithError("triangulation failed");
        benchmark::DoNotOptimize(r.indices.Data());
    }
    state.counters["indices"] = double(r.indices.Count());
}

// The quads as written: each corner's index found by a linear search from the start.
void BM_TriangulateLinear(benchmark::State& state)
{
    Lattice128 lattice;
    const Reducer& r = *lattice.reducer;
    const int32_t w = r.vertexMask.region.w, h = r.vertexMask.region.h;
    Qel::Array<ModelVertex> vertices;
    Qel::Array<PixelPoint> cells;
    Qel::Array<uint32_t> indices;
    auto find = [&](PixelPoint p) {
        for (uint32_t i = 0; i < cells.Count(); ++i)
            if (cells[i] == p)
                return i;
        return UINT32_MAX;
    };
    for (auto _ : state) {
        vertices.RemoveAll();
        cells.RemoveAll();
        indices.RemoveAll();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (r.vertexMask.Get(y, x)) {
                    const Vector3 p = r.positions.Row(y)[x];
                    const Qel::Vector2<double> t = r.TexelAt(y, x);
                    vertices.PushBack(ModelVertex{t.x, t.y, p.x, p.y, p.z});
                    cells.PushBack(PixelPoint{x, y});
                }
        for (int32_t y = 0; y + 1 < h; ++y)
            for (int32_t x = 0; x + 1 < w; ++x) {
                if (!r.vertexMask.Get(y, x))
                    continue;
                int32_t x2 = x + 1, y2 = y + 1;
                while (x2 < w && !r.vertexMask.Get(y, x2))
                    ++x2;
                while (y2 < h && !r.vertexMask.Get(y2, x))
                    ++y2;
                if (x2 < w && y2 < h && r.vertexMask.Get(y2, x2))
                    for (const PixelPoint p : {PixelPoint{x, y2}, PixelPoint{x2, y2}, PixelPoint{x2, y}, PixelPoint{x, y}})
                        indices.PushBack(find(p));
            }
        benchmark::DoNotOptimize(indices.Data());
    }
    state.counters["indices"] = double(indices.Count());
}

BENCHMARK(BM_TriangulateOurs)->Name("Triangulate/ours/128")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangulateLinear)->Name("Triangulate/linear_search/128")->Unit(benchmark::kMillisecond);

// ---- ReduceMesh -------------------------------------------------------------------------------

constexpr uint32_t kWidth = 1920, kHeight = 1080;

struct Footage {
    Qel::IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
    ImageCache::EntryPtr image = OpaquePicture(kWidth, kHeight);
    // Our result of the last run.
    double ourTriangles = 0.0;
    double ourError = 0.0; // relative to meshopt_simplifyScale of the grid
    double scale = 1.0;

    Footage()
    {
        Qel::StartBaseServices();
        auto& grid = footage->mergedGrid;
        grid.Reset({0, 0, int32_t(kWidth) + 1, int32_t(kHeight) + 1});
        // A smooth random relief: a few long waves with fixed random phases.
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1 << 24);
        };
        double waves[6][4];
        for (auto& wave : waves) {
            wave[0] = 20.0 + 60.0 * next(); // amplitude
            wave[1] = 0.002 + 0.01 * next(); // frequencies along x and y
            wave[2] = 0.002 + 0.01 * next();
            wave[3] = 6.283 * next(); // phase
        }
        // Points as the footage's own camera un-projects them, so re-sampling can reproduce them.
        const Ostrel::Projects::Detail::UnProjector camera(footage->GetUnProjectionParam(), {0.0, 0.0, -1.0},
                                                           {0.0, 0.0, 2000.0});
        const double k = camera.pixelScale, cx = camera.anchoredCenter.x, cy = camera.anchoredCenter.y;
        for (int32_t r = 0; r <= int32_t(kHeight); ++r)
            for (int32_t c = 0; c <= int32_t(kWidth); ++c) {
                double t = 2000.0;
                for (const auto& wave : waves)
                    t += wave[0] * std::sin(wave[1] * c + wave[2] * r + wave[3]);
                grid.Row(r)[c] = {(c - cx) * k * t, -(r - cy) * k * t, -t};
            }
    }

    // Every stage but the texture.
    bool Reduce(Reducer& r)
    {
        r.Reset();
        r.footage = footage;
        r.image = image;
        r.mode = 0;
        r.settings.resolution = 32;
        return r.ComputeReferencePlane() && r.SelectVertices() && r.ComputeDepths() && r.ComputePositions() &&
               r.ComputeTexCoords() && r.Triangulate();
    }

    // The largest distance between a grid point and its re-sampled point; -1 when the reduction
    // covers another region than the grid.
    double LargestDeviation(const Reducer& r) const
    {
        const auto& grid = footage->mergedGrid;
        if (!(r.PositionRegion() == grid.region))
            return -1.0;
        double largest = 0.0;
        for (int32_t row = 0; row < grid.region.h; ++row)
            for (int32_t c = 0; c < grid.region.w; ++c) {
                const Vector3 a = grid.Row(row)[c], b = r.PositionAt(row, c);
                if (!a.IsSet() || !b.IsSet())
                    continue;
                const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        return largest;
    }

    std::vector<float> Points() const
    {
        std::vector<float> points;
        points.reserve(footage->mergedGrid.values.Count() * 3);
        for (const Vector3& p : footage->mergedGrid.values) {
            points.push_back(float(p.x));
            points.push_back(float(p.y));
            points.push_back(float(p.z));
        }
        return points;
    }
};

Footage& SharedFootage()
{
    static Footage footage;
    return footage;
}

void BM_ReduceMeshOurs(benchmark::State& state)
{
    Footage& f = SharedFootage();
    const Qel::IntrusivePtr<Reducer> reducer = f.footage->GetReducer();
    for (auto _ : state) {
        if (!f.Reduce(*reducer))
            state.SkipWithError("reduction failed");
        benchmark::DoNotOptimize(reducer->indices.Data());
    }
    f.ourTriangles = double(reducer->indices.Count() / 4 * 2);
#if OSTREL_HAVE_MESHOPTIMIZER
    const std::vector<float> points = f.Points();
    f.scale = meshopt_simplifyScale(points.data(), points.size() / 3, sizeof(float) * 3);
#endif
    const double deviation = f.LargestDeviation(*reducer);
    if (deviation < 0.0)
        state.SkipWithError("the reduction covers another region than the grid");
    f.ourError = deviation / f.scale;
    reducer->Reset();
    state.counters["triangles"] = f.ourTriangles;
    state.counters["error"] = f.ourError;
}

BENCHMARK(BM_ReduceMeshOurs)->Name("ReduceMesh/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

#if OSTREL_HAVE_MESHOPTIMIZER
void BM_ReduceMeshMeshoptimizer(benchmark::State& state)
{
    Footage& f = SharedFootage();
    if (f.ourTriangles == 0.0) {
        // Run alone: take our count and error first.
        const Qel::IntrusivePtr<Reducer> reducer = f.footage->GetReducer();
        f.Reduce(*reducer);
        f.ourTriangles = double(reducer->indices.Count() / 4 * 2);
        const std::vector<float> points = f.Points();
        f.scale = meshopt_simplifyScale(points.data(), points.size() / 3, sizeof(float) * 3);
        f.ourError = f.LargestDeviation(*reducer) / f.scale;
        reducer->Reset();
    }
    const std::vector<float> points = f.Points();
    const uint32_t w = kWidth + 1;
    std::vector<unsigned int> triangles;
    triangles.reserve(size_t(kWidth) * kHeight * 6);
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) {
            const unsigned int tl = r * w + c, tr = tl + 1, bl = tl + w, br = bl + 1;
            triangles.insert(triangles.end(), {tl, bl, tr, tr, bl, br});
        }
    std::vector<unsigned int> out(triangles.size());
    size_t written = 0;
    float error = 0.0f;
    for (auto _ : state) {
        written = meshopt_simplify(out.data(), triangles.data(), triangles.size(), points.data(), points.size() / 3,
                                   sizeof(float) * 3, size_t(f.ourTriangles) * 3, float(f.ourError), 0, &error);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = double(written / 3);
    state.counters["error"] = double(error);
    state.counters["our_triangles"] = f.ourTriangles;
    state.counters["our_error"] = f.ourError;
}

BENCHMARK(BM_ReduceMeshMeshoptimizer)->Name("ReduceMesh/meshoptimizer")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
