#include "projects/depth/DepthInterpolation.h"

#include <algorithm>
#include <atomic>

#include "base/BaseServices.h"
#include "base/WorkAbandon.h"

namespace Ostrel::Projects::Detail {

using Qel::Threading::Range;
using Qel::Threading::ThreadPool;

namespace {

// How many nodes on each side of a changed node an interpolation reads.
int32_t Reach(uint32_t method) { return method == kDepthMapInterpLinear ? 1 : 3; }

// `nodes` grown by `margin` on every side and clipped to `lattice`, in 64 bits (both come from
// files and picks); empty when they do not overlap.
VertexRegion GrowAndClip(const VertexRegion& nodes, int32_t margin, const VertexRegion& lattice)
{
    if (nodes.IsEmpty() || lattice.IsEmpty())
        return {};
    const int64_t x0 = std::max(int64_t(nodes.x) - margin, int64_t(lattice.x));
    const int64_t y0 = std::max(int64_t(nodes.y) - margin, int64_t(lattice.y));
    const int64_t x1 = std::min(int64_t(nodes.x) + nodes.w + margin, int64_t(lattice.x) + lattice.w);
    const int64_t y1 = std::min(int64_t(nodes.y) + nodes.h + margin, int64_t(lattice.y) + lattice.h);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

// u / r for u in [0, r), the fractions of every cell and segment. Computed once per call so that
// every vertex gets the same bits whichever job or chunk computes it.
bool MakeFractions(Qel::Array<double>& table, int32_t r)
{
    if (table.Resize(uint32_t(r)) == nullptr)
        return false;
    for (int32_t u = 0; u < r; ++u)
        table[uint32_t(u)] = double(u) / double(r);
    return true;
}

// Runs job over [begin, end) on the pool in blocks of consecutive indices that the workers take
// in turn, about eight per worker: a worker that a busy machine keeps waiting holds up one small
// block, not a whole share of the pass. Blocks are consecutive rows (or columns), so each still
// writes contiguous memory; which worker computes a vertex never changes its value.
void RunRange(ThreadPool* pool, int begin, int end, const auto& job)
{
    if (begin >= end)
        return;
    const uint32_t workers = pool == nullptr ? 0 : pool->GetWorkerCount();
    if (workers <= 1) {
        if (pool == nullptr)
            job(Range<int>{begin, end});
        else
            pool->RunParallelFor(Range<int>{begin, end}, job);
        return;
    }
    const int64_t count = int64_t(end) - begin;
    const int64_t grain = std::max<int64_t>(1, count / (int64_t(workers) * 8));
    const int64_t blocks = (count + grain - 1) / grain;
    std::atomic<int64_t> next{begin};
    auto take = [&next, &job, grain, end](const Range<int>&) {
        for (;;) {
            const int64_t first = next.fetch_add(grain, std::memory_order_relaxed);
            if (first >= end || Qel::ShouldAbandonWork())
                return;
            job(Range<int>{int(first), int(std::min<int64_t>(first + grain, end))});
        }
    };
    pool->RunParallelFor(Range<int>{0, int(std::min<int64_t>(blocks, workers))}, take);
}

// The natural cubic spline through four unit-spaced samples (second derivative 0 at the ends),
// its middle piece S(t) = a + b t + c t^2 + d t^3 from y1 (t = 0) to y2 (t = 1).
struct SplineSegment {
    double a, b, c, d;

    SplineSegment(double y0, double y1, double y2, double y3)
    {
        const double rhs1 = 3.0 * (y2 - y1) - 3.0 * (y1 - y0);
        const double rhs2 = 3.0 * (y3 - y2) - 3.0 * (y2 - y1);
        const double z1 = rhs1 / 4.0;
        const double c2 = (rhs2 - z1) / (4.0 - 1.0 / 4.0);
        const double c1 = z1 - c2 / 4.0;
        a = y1;
        b = (y2 - y1) - (2.0 * c1 + c2) / 3.0;
        c = c1;
        d = (c2 - c1) / 3.0;
    }
    double operator()(double t) const { return b * t + a + t * c * t + d * t * t * t; }
};

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return int32_t(v < lo ? lo : (v > hi ? hi : v)); }

} // namespace

// Cell (i, j) lies between lattice-map nodes (sx + i, sy + j) and (sx + i + 1, sy + j + 1); its
// vertices start at (bx + i r, by + j r), all relative to the maps' origins. A cell writes its top
// row and left column but not its right column or bottom row: the next cell's do, and at the
// lattice's right and bottom edges the edge passes.
struct DepthMap::_InterpolateLinear {
    Map* target;
    const Map* source;
    int32_t r;
    int32_t sx, sy, w, h;
    int32_t bx, by;
    VertexRegion vertexRegion, latticeRegion;
    bool reachesRight, reachesBottom;
    const double* f;

    double Node(int32_t i, int32_t j) const { return source->Row(j)[i]; }

    // A band of cell rows: its cells, then the right edge of the same rows (lines just written);
    // the band that ends at the last cell row also writes the bottom edge and the corner. One
    // batch instead of three: every batch waits for the slowest worker to wake, and on a busy
    // machine that wait costs more than the edges themselves.
    void Band(const Range<int>& rows) const
    {
        Cells(rows);
        if (reachesRight)
            RightEdge(rows);
        if (rows.end == h - 1)
            LastRow();
    }

    // The bottom edge and the corner, when S reaches them.
    void LastRow() const
    {
        if (reachesBottom)
            BottomEdge(Range<int>{0, w - 1});
        if (reachesRight && reachesBottom)
            target->Row(by + (h - 1) * r)[bx + (w - 1) * r] = Node(latticeRegion.w - 1, latticeRegion.h - 1);
    }

    // Row by row across all cells of a cell row, so that writes run along whole vertex rows.
    void Cells(const Range<int>& rows) const
    {
        for (int32_t j = rows.begin; j < rows.end; ++j) {
            const double* top = source->Row(sy + j) + sx;
            const double* bottom = source->Row(sy + j + 1) + sx;
            double* out = target->Row(by + j * r) + bx;
            for (int32_t i = 0; i < w - 1; ++i, out += r) {
                const double a = top[i], b = top[i + 1];
                for (int32_t u = 0; u < r; ++u) {
                    const double fx = f[u];
                    out[u] = fx * b + (1.0 - fx) * a;
                }
            }
            for (int32_t v = 1; v < r; ++v) {
                const double fy = f[v];
                out = target->Row(by + j * r + v) + bx;
                for (int32_t i = 0; i < w - 1; ++i, out += r) {
                    const double a = top[i], b = top[i + 1], c = bottom[i], d = bottom[i + 1];
                    out[0] = fy * c + (1.0 - fy) * a;
                    const double left = (1.0 - fy) * a + fy * c;
                    const double right = (1.0 - fy) * b + fy * d;
                    for (int32_t u = 1; u < r; ++u) {
                        const double fx = f[u];
                        out[u] = (1.0 - fx) * left + fx * right;
                    }
                }
            }
        }
    }

    void RightEdge(const Range<int>& rows) const
    {
        const int32_t column = bx + (w - 1) * r;
        const int32_t last = latticeRegion.w - 1;
        for (int32_t j = rows.begin; j < rows.end; ++j) {
            const double p = Node(last, sy + j), q = Node(last, sy + j + 1);
            for (int32_t v = 0; v < r; ++v) {
                const double fy = f[v];
                target->Row(by + j * r + v)[column] = (1.0 - fy) * p + fy * q;
            }
        }
    }

    void BottomEdge(const Range<int>& columns) const
    {
        double* out = target->Row(by + (h - 1) * r);
        const int32_t last = latticeRegion.h - 1;
        for (int32_t i = columns.begin; i < columns.end; ++i) {
            const double p = Node(sx + i, last), q = Node(sx + i + 1, last);
            for (int32_t u = 0; u < r; ++u) {
                const double fx = f[u];
                out[bx + i * r + u] = (1.0 - fx) * p + fx * q;
            }
        }
    }
};

// Pass 1 runs the spline down each node column of S (samples: lattice nodes, rows clamped to the
// lattice); pass 2 runs it along each vertex row between node columns (samples: that row's
// vertex depths at node columns, clamped to the vertex map), so it reads what pass 1 wrote.
struct DepthMap::_InterpolateCubicSpline {
    Map* target;
    const Map* source;
    int32_t r;
    int32_t sx, sy, w, h;
    int32_t bx, by;
    int32_t vertexRows; // (h - 1) r + 1
    const double* f;

    void NodeColumns(const Range<int>& columns) const
    {
        const int32_t lastRow = source->region.h - 1;
        for (int32_t i = columns.begin; i < columns.end; ++i) {
            const int32_t column = bx + i * r;
            auto sample = [&](int64_t row) { return source->Row(Clamp(row, 0, lastRow))[sx + i]; };
            for (int32_t j = 0; j < h - 1; ++j) {
                const int64_t row = int64_t(sy) + j;
                const double y1 = sample(row), y2 = sample(row + 1);
                const SplineSegment segment(sample(row - 1), y1, y2, sample(row + 2));
                const int32_t top = by + j * r;
                target->Row(top)[column] = y1;
                for (int32_t k = 1; k < r; ++k)
                    target->Row(top + k)[column] = segment(f[k]);
                target->Row(top + r)[column] = y2;
            }
        }
    }

    void VertexRows(const Range<int>& rows) const
    {
        const int32_t lastColumn = target->region.w - 1;
        for (int32_t p = rows.begin; p < rows.end; ++p) {
            double* row = target->Row(by + p);
            for (int32_t i = 0; i < w - 1; ++i) {
                const int32_t x0 = bx + i * r;
                const SplineSegment segment(row[Clamp(int64_t(x0) - r, 0, lastColumn)], row[x0],
                                            row[Clamp(int64_t(x0) + r, 0, lastColumn)],
                                            row[Clamp(int64_t(x0) + 2 * int64_t(r), 0, lastColumn)]);
                for (int32_t k = 1; k < r; ++k)
                    row[x0 + k] = segment(f[k]);
            }
        }
    }
};

void DepthMap::InterpolateRegion(Map& vertices, const Settings& settings, const Map& lattice, VertexRegion& nodes,
                                 ThreadPool* pool)
{
    if (!vertices.IsValid() || nodes.IsEmpty())
        return;
    const int32_t r = settings.resolution;
    if (r < 2) {
        // Nodes are vertices: only the changed ones are copied, so a stroke costs what it touched.
        vertices.CopyFromInRect(lattice, nodes);
        return;
    }
    nodes = GrowAndClip(nodes, Reach(settings.depthMapInterp), lattice.region);
    if (nodes.IsEmpty() || !lattice.IsValid())
        return;
    const uint32_t method = settings.depthMapInterp;
    if (method != kDepthMapInterpLinear && method != kDepthMapInterpCubicSpline)
        return;

    const VertexRegion& L = lattice.region;
    const VertexRegion& V = vertices.region;
    const int32_t ox = NormalizeLatticeOffset(settings.offset.x, r);
    const int32_t oy = NormalizeLatticeOffset(settings.offset.y, r);
    // Where S's first node lies in the vertex map, and that S's last node lies inside it too; a
    // vertex map that does not fit its lattice gets nothing rather than a write outside it.
    const int64_t bx = LatticeNodeToVertex(nodes.x, r, ox) - V.x;
    const int64_t by = LatticeNodeToVertex(nodes.y, r, oy) - V.y;
    if (bx < 0 || by < 0 || bx + int64_t(nodes.w - 1) * r >= V.w || by + int64_t(nodes.h - 1) * r >= V.h)
        return;
    if (pool == nullptr)
        pool = Qel::GetSecondWorkerPool();

    // Only cells and segments use fractions; once S has one, r is below V's extent, so the table
    // is never larger than the map. A lone node needs none, however large r is.
    Qel::Array<double> fractions;
    if ((nodes.w > 1 || nodes.h > 1) && !MakeFractions(fractions, r))
        return;
    const int32_t sx = nodes.x - L.x, sy = nodes.y - L.y;
    if (method == kDepthMapInterpLinear) {
        const _InterpolateLinear job{&vertices, &lattice, r, sx, sy, nodes.w, nodes.h, int32_t(bx), int32_t(by), V, L,
                                     nodes.x + nodes.w == L.x + L.w, nodes.y + nodes.h == L.y + L.h, fractions.Data()};
        if (job.h > 1)
            RunRange(pool, 0, job.h - 1, [&job](const Range<int>& rows) { job.Band(rows); });
        else
            job.LastRow(); // one node row: no cells, only the bottom edge
    } else {
        const _InterpolateCubicSpline job{&vertices, &lattice, r, sx, sy, nodes.w, nodes.h, int32_t(bx), int32_t(by),
                                          (nodes.h - 1) * r + 1, fractions.Data()};
        RunRange(pool, 0, job.w, [&job](const Range<int>& columns) { job.NodeColumns(columns); });
        RunRange(pool, 0, job.vertexRows, [&job](const Range<int>& rows) { job.VertexRows(rows); });
    }
}

VertexRegion DepthMap::DirtyNodesToVertexRegion(const Settings& settings, const VertexRegion& latticeRegion,
                                                const VertexRegion& dirty)
{
    if (latticeRegion.IsEmpty() || dirty.IsEmpty())
        return {};
    const int32_t r = settings.resolution;
    if (r < 2)
        return dirty;
    const VertexRegion I = GrowAndClip(dirty, Reach(settings.depthMapInterp), latticeRegion);
    if (I.IsEmpty())
        return {};
    const bool reachesRight = int64_t(I.x) + I.w == int64_t(latticeRegion.x) + latticeRegion.w;
    const bool reachesBottom = int64_t(I.y) + I.h == int64_t(latticeRegion.y) + latticeRegion.h;
    const int64_t w = reachesRight ? int64_t(I.w - 1) * r + 1 : int64_t(I.w) * r;
    const int64_t h = reachesBottom ? int64_t(I.h - 1) * r + 1 : int64_t(I.h) * r;
    return VertexRegion::FromWide(LatticeNodeToVertex(I.x, r, NormalizeLatticeOffset(settings.offset.x, r)),
                                  LatticeNodeToVertex(I.y, r, NormalizeLatticeOffset(settings.offset.y, r)), w, h);
}

void DepthMap::Resample(const Map& old, const Settings& settings, Map& lattice)
{
    const int32_t r = settings.resolution;
    if (r < 2) {
        lattice.CopyFrom(old);
        return;
    }
    if (!old.IsValid() || !lattice.IsValid())
        return;
    const int32_t ox = NormalizeLatticeOffset(settings.offset.x, r);
    const int32_t oy = NormalizeLatticeOffset(settings.offset.y, r);
    const VertexRegion& O = old.region;
    const VertexRegion& R = lattice.region;
    const int32_t lastX = int32_t(int64_t(O.x) + O.w - 1);
    const int32_t lastY = int32_t(int64_t(O.y) + O.h - 1);
    for (int32_t j = 0; j < R.h; ++j) {
        const int32_t y = Clamp(LatticeNodeToVertex(int64_t(R.y) + j, r, oy), O.y, lastY);
        const double* in = old.Row(y - O.y);
        double* out = lattice.Row(j);
        for (int32_t i = 0; i < R.w; ++i)
            out[i] = in[Clamp(LatticeNodeToVertex(int64_t(R.x) + i, r, ox), O.x, lastX) - O.x];
    }
}

} // namespace Ostrel::Projects::Detail
