// The seven stages of a reduction: reference plane, vertex selection, depths, positions (the
// geometry), then texel coordinates, texture and triangulation.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/BaseServices.h"
#include "base/Limits.h"
#include "base/WorkAbandon.h"
#include "imaging/Blit.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/depth/UnProjector.h"
#include "projects/footage2d/ImageCopies.h"
#include "projects/footage2d/PassFailure.h"
#include "projects/footage2d/Reducer.h"

namespace Ostrel::Projects {

using Detail::PixelPoint;
using Detail::VertexRegion;
using Qel::Vector2;
using Qel::Vector3;
using Range = Qel::Threading::Range<int>;

namespace {

constexpr double kUnset = Qel::kUnsetCoordinate;
constexpr uint32_t kNoIndex = UINT32_MAX;
// Texel coordinates beyond this magnitude cannot make a texture within the block cap; rejecting
// them first keeps every later conversion to integers in range.
constexpr double kMaxTexelCoordinate = double(1 << 28);

bool IsSetDepth(double d)
{
    return !Qel::IsInvalidCoordinate(d);
}

// Items a loop of the pass's own thread walks between two looks for waiting work: a few
// milliseconds of a photograph's 48 million vertices.
constexpr uint32_t kItemsBetweenLooks = uint32_t(1) << 20;

// Counts the vertices of the rows a walk has done and looks for waiting work after every
// kItemsBetweenLooks of them.
struct RowLooks {
    uint64_t sinceLook = 0;
    // True when the walk was given up at this look.
    bool AfterRow(int32_t width)
    {
        sinceLook += uint64_t(width);
        if (sinceLook < kItemsBetweenLooks)
            return false;
        sinceLook = 0;
        return Qel::Checkpoint();
    }
};

Vector2<double> UnsetTexel()
{
    return {kUnset, kUnset};
}

// Runs body over rows [0, count) in bands on the second worker pool, or here without one.
template <class Body>
void RunRows(int count, const Body& body)
{
    if (count <= 0)
        return;
    const Range range{0, count};
    Qel::Threading::ThreadPool* pool = Qel::GetSecondWorkerPool();
    if (pool == nullptr || !pool->RunParallelFor(range, body))
        body(range);
}

// The bounding box of texel coordinates.
struct TexelBox {
    double minU = 0.0, maxU = 0.0, minV = 0.0, maxV = 0.0;
};

// Widens box to take t in (any: the box already holds a point; else it becomes t alone).
void AddToTexelBox(const Vector2<double>& t, TexelBox& box, bool& any)
{
    if (!any) {
        box = {t.x, t.x, t.y, t.y};
        any = true;
        return;
    }
    if (t.x < box.minU)
        box.minU = t.x;
    else if (t.x > box.maxU)
        box.maxU = t.x;
    if (t.y < box.minV)
        box.minV = t.y;
    else if (t.y > box.maxV)
        box.maxV = t.y;
}

// ⌊span + 0.5⌋ at least 1, as a checked 64-bit size; 0 when the span is not a finite size.
int64_t TextureExtent(double span)
{
    if (!std::isfinite(span) || span < 0.0 || span > kMaxTexelCoordinate)
        return 0;
    const int64_t n = int64_t(span + 0.5);
    return n < 1 ? 1 : n;
}

int32_t QuarterTexel(double t)
{
    return int32_t(t * 4.0 + 0.5);
}

// Sorted (x, y, index) keys: the first-match look-up of a vertex cell without a linear search.
struct CellKey {
    int32_t x, y;
    uint32_t index;
    friend bool operator<(const CellKey& a, const CellKey& b)
    {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.index < b.index;
    }
};

// Room for n elements; an empty request always succeeds (Reserve hands back no storage then).
template <class T>
bool ReserveExactly(Qel::Array<T>& array, uint64_t n)
{
    return n == 0 || (n <= UINT32_MAX && array.Reserve(uint32_t(n)) != nullptr);
}

uint32_t FindFirstCell(const Qel::Array<CellKey>& keys, PixelPoint p)
{
    const CellKey probe{p.x, p.y, 0};
    const CellKey* it = std::lower_bound(keys.begin(), keys.end(), probe);
    return it != keys.end() && it->x == p.x && it->y == p.y ? it->index : kNoIndex;
}

} // namespace

// ---- Reference plane ------------------------------------------------------------------------

const _2DFootage::Reducer::PositionMap2* _2DFootage::Reducer::FootageGrid() const
{
    // With a single enabled layer the stages read the grid before the picture's mask, which
    // keeps the layer's vertices next to transparent pixels; with several, the merged one.
    if (!footage)
        return nullptr;
    return layer ? &footage->GetUnmaskedGrid() : &footage->mergedGrid;
}

bool _2DFootage::Reducer::ComputeReferencePlane()
{
    planeNormal = {0.0, 0.0, -1.0};
    if (mode != 0) {
        if (!layer)
            return false;
        const Qel::IntrusivePtr<UnProjectionPlane> plane = layer->GetUnProjectionPlane();
        if (!plane)
            return false;
        planePoint = plane->GetProperty().position;
        return true;
    }
    const PositionMap2* grid = FootageGrid();
    if (!grid)
        return false;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    uint64_t count = 0;
    RowLooks looks;
    for (int32_t r = 0; r < grid->region.h; ++r) {
        if (looks.AfterRow(grid->region.w))
            return false;
        const Vector3<double>* row = grid->Row(r);
        for (int32_t c = 0; c < grid->region.w; ++c) {
            const Vector3<double>& p = row[c];
            if (!p.IsSet())
                continue;
            sx += p.x;
            sy += p.y;
            sz += p.z;
            ++count;
        }
    }
    if (count == 0)
        return false;
    const double n = double(count);
    planePoint = {sx / n, sy / n, -(sz / n)};
    return std::isfinite(planePoint.x) && std::isfinite(planePoint.y) && std::isfinite(planePoint.z);
}

// ---- Vertex selection -----------------------------------------------------------------------

bool _2DFootage::Reducer::CellHasContent(PixelPoint origin, int32_t size) const
{
    if (!image)
        return false;
    const RegionMask& content = image->vertexMask;
    const VertexRegion area = VertexRegion::Intersect({origin.x, origin.y, size, size}, content.region);
    if (area.IsEmpty() || content.words.IsEmpty())
        return false;
    for (int32_t y = area.y; y < area.y + area.h; ++y) {
        const int32_t row = y - content.region.y;
        for (int32_t x = area.x; x < area.x + area.w; ++x) {
            if (content.Get(row, x - content.region.x))
                return true;
        }
    }
    return false;
}

bool _2DFootage::Reducer::SelectVertices()
{
    if (!image || !footage)
        return false;
    const PositionMap2* grid = FootageGrid();
    VertexRegion region = grid->region;
    Qel::IntrusivePtr<DepthPrim> prim;
    if (mode == 4) {
        prim = layer ? layer->GetDepthPrim() : nullptr;
        if (!prim)
            return false;
        region = prim->GetRasterRegion();
    }
    if (!vertexMask.Resize(region))
        return false;
    const RegionMask& content = image->vertexMask;

    if (mode == 1 || mode == 2) {
        corners[kBottomLeft] = {0, region.h - 1};
        corners[kBottomRight] = {region.w - 1, region.h - 1};
        corners[kTopRight] = {region.w - 1, 0};
        corners[kTopLeft] = {0, 0};
        if (mode == 2 && !ShrinkOutline(region))
            return false;
        for (const PixelPoint& c : corners)
            vertexMask.Set(c.y, c.x);
        return true;
    }

    if (mode == 4) {
        for (const DepthPrim::Vertex& v : prim->GetWorkVertices()) {
            const int64_t c = int64_t(v.x) - region.x, r = int64_t(v.y) - region.y;
            if (c >= 0 && r >= 0 && c < region.w && r < region.h)
                vertexMask.Set(int32_t(r), int32_t(c));
        }
        return true;
    }

    // Modes 0 and 3: a lattice.
    int32_t s;
    Qel::Vector2<int32_t> offset;
    if (mode == 0) {
        s = settings.resolution > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(settings.resolution);
        offset = settings.offset;
    } else {
        const Qel::IntrusivePtr<DepthMap> depthMap = layer ? layer->GetDepthMap() : nullptr;
        if (!depthMap)
            return false;
        const DepthMap::Property lattice = depthMap->GetLatticeProperty();
        s = lattice.resolution;
        offset = lattice.offset;
    }
    if (s < 2) {
        vertexMask.CopyFrom(content);
        return true;
    }
    const VertexRegion q = VertexRegion::FromPixelRect(Detail::ImageCopies::ContentRectOf(*image));
    const VertexRegion l = VertexRegion::ToLattice(s, offset.x, offset.y, q);
    if (l.IsEmpty())
        return false;
    for (int64_t j = 0; j * s < l.h; ++j) {
        for (int64_t i = 0; i * s < l.w; ++i) {
            const PixelPoint origin{int32_t(l.x + i * s), int32_t(l.y + j * s)};
            if (!CellHasContent(origin, s + 1))
                continue;
            const VertexRegion k = VertexRegion::Intersect({origin.x, origin.y, s + 1, s + 1}, region);
            if (k.IsEmpty())
                continue;
            const PixelPoint cellCorners[4] = {
                {k.x, k.y}, {k.x + k.w - 1, k.y}, {k.x, k.y + k.h - 1}, {k.x + k.w - 1, k.y + k.h - 1}};
            for (const PixelPoint& p : cellCorners) {
                const int32_t c = p.x - vertexMask.region.x, r = p.y - vertexMask.region.y;
                if (c >= 0 && r >= 0 && c < vertexMask.region.w && r < vertexMask.region.h)
                    vertexMask.Set(r, c);
            }
        }
    }
    return true;
}

bool _2DFootage::Reducer::ShrinkOutline(const VertexRegion& region)
{
    const RegionMask& content = image->vertexMask;
    if (!(content.region == region))
        return false;
    const uint32_t room = uint32_t(std::max(region.w, region.h));
    Qel::Array<Qel::Point2i> line, inside, candidate;
    if (!ReserveExactly(line, room) || !ReserveExactly(inside, room) || !ReserveExactly(candidate, room))
        return false;

    auto inRange = [&](Qel::Point2i p) { return p.x >= 0 && p.y >= 0 && p.x < region.w && p.y < region.h; };
    // The content points of segment a-b, sorted for the containment test.
    auto contentPoints = [&](Qel::Point2i a, Qel::Point2i b, Qel::Array<Qel::Point2i>& out) {
        if (!Qel::RasterizeLine(line, a, b))
            return false;
        out.RemoveAll();
        for (const Qel::Point2i& p : line) {
            if (inRange(p) && content.Get(p.y, p.x) && !out.PushBack(p))
                return false;
        }
        std::sort(out.begin(), out.end());
        return true;
    };
    auto accepts = [&]() {
        if (inside.IsEmpty())
            return true;
        return !candidate.IsEmpty() && std::includes(candidate.begin(), candidate.end(), inside.begin(), inside.end());
    };

    struct Side {
        uint32_t a, b;
        Qel::Point2i d;
    };
    const Side sides[4] = {{kTopLeft, kTopRight, {0, 1}},
                           {kTopRight, kBottomRight, {-1, 0}},
                           {kBottomRight, kBottomLeft, {0, -1}},
                           {kBottomLeft, kTopLeft, {1, 0}}};
    for (const Side& side : sides) {
        Qel::Point2i a = corners[side.a], b = corners[side.b];
        if (!contentPoints(a, b, inside))
            return false;
        bool aMay = true, bMay = true, moved = true;
        while (moved) {
            moved = false;
            const Qel::Point2i a2{a.x + side.d.x, a.y + side.d.y};
            if (aMay && inRange(a2) && contentPoints(a2, b, candidate)) {
                if (accepts()) {
                    a = a2;
                    std::swap(inside, candidate);
                    moved = true;
                } else {
                    aMay = false;
                }
            }
            const Qel::Point2i b2{b.x + side.d.x, b.y + side.d.y};
            if (bMay && inRange(b2) && contentPoints(a, b2, candidate)) {
                if (accepts()) {
                    b = b2;
                    std::swap(inside, candidate);
                    moved = true;
                } else {
                    bMay = false;
                }
            }
        }
        corners[side.a] = a;
        corners[side.b] = b;
    }
    return true;
}

// ---- Depths ---------------------------------------------------------------------------------

void _2DFootage::Reducer::ComputeDepthRows(const Range& rows)
{
    if (!image || !footage)
        return;
    const PositionMap2& grid = *FootageGrid();
    const RegionMask& content = image->vertexMask;
    for (int r = rows.begin; r < rows.end; ++r) {
        const Vector3<double>* in = grid.Row(r);
        double* out = depths.Row(r);
        const int32_t y = grid.region.y + r;
        for (int32_t c = 0; c < grid.region.w; ++c) {
            if (content.IsSetAt(grid.region.x + c, y) && in[c].IsSet())
                out[c] = in[c].z + planePoint.z;
        }
    }
}

bool _2DFootage::Reducer::ComputeDepths()
{
    if (mode != 0)
        return true;
    if (!footage)
        return false;
    const PositionMap2& grid = *FootageGrid();
    if (!grid.IsValid())
        return false;
    if (!depths.Reset(grid.region, kUnset)) {
        Detail::NotePassFailure("the reducer's depth grid", grid.region, sizeof(double));
        return false;
    }
    RunRows(grid.region.h, [this](const Range& rows) { ComputeDepthRows(rows); });
    if (settings.resolution > 1)
        return FillLattice();
    return true;
}

double _2DFootage::Reducer::ExtrapolateAlongLine(PixelPoint v, double dF, PixelPoint f, double dP, PixelPoint p)
{
    if (v == f || f == p || dF == dP)
        return dF;
    auto distance = [](PixelPoint a, PixelPoint b) {
        const double dx = double(int64_t(a.x) - b.x), dy = double(int64_t(a.y) - b.y);
        return std::sqrt(dx * dx + dy * dy);
    };
    return dF - distance(v, f) * (dP - dF) / distance(f, p);
}

double _2DFootage::Reducer::ExtrapolateDepth(int32_t x, int32_t y) const
{
    const int64_t s = settings.resolution;
    const VertexRegion& region = depths.region;
    const int64_t cx = int64_t(x) - region.x, cy = int64_t(y) - region.y;
    const int64_t w = region.w, h = region.h;
    if (s < 2 || cx < 0 || cy < 0 || cx >= w || cy >= h || !depths.IsValid())
        return kUnset;
    auto depthAt = [&](int64_t u, int64_t v) { return depths.values[uint32_t(v * w + u)]; };

    bool found = false;
    int64_t bestD = 0, fx = 0, fy = 0;
    auto consider = [&](int64_t u, int64_t v) {
        if (!IsSetDepth(depthAt(u, v)))
            return;
        const int64_t d = (u - cx) * (u - cx) + (v - cy) * (v - cy);
        if (!found || d < bestD) {
            found = true;
            bestD = d;
            fx = u;
            fy = v;
        }
    };
    for (int64_t rho = 1; rho <= s; ++rho) {
        // Rings that lie wholly outside the map hold no candidates, nor do any larger ones.
        if (cx - rho < 0 && cx + rho >= w && cy - rho < 0 && cy + rho >= h)
            break;
        const int64_t u0 = std::max<int64_t>(cx - rho, 0), u1 = std::min<int64_t>(cx + rho, w - 1);
        for (int64_t u = u0; u <= u1; ++u) {
            if (cy - rho >= 0)
                consider(u, cy - rho);
            if (cy + rho < h)
                consider(u, cy + rho);
        }
        const int64_t v0 = std::max<int64_t>(cy - rho + 1, 0), v1 = std::min<int64_t>(cy + rho - 1, h - 1);
        for (int64_t v = v0; v <= v1; ++v) {
            if (cx - rho >= 0)
                consider(cx - rho, v);
            if (cx + rho < w)
                consider(cx + rho, v);
        }
        if (found && rho * rho > bestD)
            break;
    }
    if (!found)
        return kUnset;

    const double dF = depthAt(fx, fy);
    const int64_t dx = fx - cx, dy = fy - cy;
    const int64_t major = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
    const int64_t ex = cx + dx * s / major, ey = cy + dy * s / major;
    // The raster points of F-E in the order RasterizeLine lists them (from the lower end of the
    // major axis), visiting only the steps that lie inside the map: E lies `resolution` steps
    // out, and listing the whole segment would cost that much work and memory per vertex (past
    // the block cap it would fail outright and leave the vertex without a depth).
    const bool steep = std::abs(ex - fx) <= std::abs(ey - fy);
    int64_t px = fx, py = fy, qx = ex, qy = ey;
    if (steep ? py > qy : px > qx) {
        std::swap(px, qx);
        std::swap(py, qy);
    }
    const uint64_t along = uint64_t(steep ? qy - py : qx - px), across = uint64_t(steep ? std::abs(qx - px) : std::abs(qy - py));
    const int64_t alongStart = steep ? py : px, acrossStart = steep ? px : py;
    const int64_t acrossStep = (steep ? qx > px : qy > py) ? 1 : -1;
    const int64_t alongLimit = steep ? h : w, acrossLimit = steep ? w : h;
    // Beyond 2^32 steps (a resolution no lattice can use) the step arithmetic below could
    // overflow; such a segment cannot be listed either.
    if (along > UINT32_MAX)
        return kUnset;
    const uint64_t first = uint64_t(std::max<int64_t>(0, -alongStart));
    const int64_t lastInside = alongLimit - 1 - alongStart;
    if (lastInside < 0 || first > along)
        return dF;
    const uint64_t last = std::min<uint64_t>(along, uint64_t(lastInside));
    // Steps taken on the minor axis after i steps on the major one, as RasterizeLine's error
    // term (started at major / 2) takes them; i and across are at most 2^32 - 1.
    const uint64_t half = along >> 1;
    auto acrossAt = [&](uint64_t i) {
        const uint64_t scaled = i * across;
        return scaled <= half ? uint64_t(0) : (scaled - half + along - 1) / along;
    };
    const PixelPoint v{int32_t(cx), int32_t(cy)};
    const PixelPoint f{int32_t(fx), int32_t(fy)};
    double sum = 0.0;
    uint32_t count = 0;
    for (uint64_t i = first; i <= last; ++i) {
        const int64_t a = alongStart + int64_t(i);
        const int64_t b = acrossStart + acrossStep * int64_t(acrossAt(i));
        if (b < 0 || b >= acrossLimit)
            continue;
        const PixelPoint p = steep ? PixelPoint{int32_t(b), int32_t(a)} : PixelPoint{int32_t(a), int32_t(b)};
        if (p == f)
            continue;
        const double dP = depthAt(p.x, p.y);
        if (!IsSetDepth(dP))
            continue;
        sum += ExtrapolateAlongLine(v, dF, f, dP, p);
        ++count;
    }
    return count ? sum / double(count) : dF;
}

bool _2DFootage::Reducer::FillLattice()
{
    const VertexRegion& region = depths.region;
    if (!(vertexMask.region == region))
        return false;
    const int32_t w = region.w, h = region.h;
    Qel::Array<double> extrapolated;
    if (!extrapolated.Resize(uint32_t(region.CellCount()), kUnset))
        return false;
    auto selected = [&](int32_t c, int32_t r) { return vertexMask.Get(r, c); };
    auto depthAt = [&](int32_t c, int32_t r) -> double& { return depths.values[uint32_t(size_t(r) * size_t(w) + size_t(c))]; };

    RowLooks looks;
    for (int32_t r = 0; r < h; ++r) {
        if (looks.AfterRow(w))
            return false;
        for (int32_t c = 0; c < w; ++c) {
            if (selected(c, r) && !IsSetDepth(depthAt(c, r)))
                extrapolated[uint32_t(size_t(r) * size_t(w) + size_t(c))] = ExtrapolateDepth(region.x + c, region.y + r);
        }
    }
    for (uint32_t i = 0; i < extrapolated.Count(); ++i) {
        if (IsSetDepth(extrapolated[i]))
            depths.values[i] = extrapolated[i];
    }
    extrapolated.Clear();

    auto qualifies = [&](int32_t c, int32_t r) { return selected(c, r) && IsSetDepth(depthAt(c, r)); };
    for (int32_t r = h - 1; r >= 0; --r) {
        if (looks.AfterRow(w))
            return false;
        for (int32_t c = w - 1; c >= 0; --c) {
            if (!qualifies(c, r))
                continue;
            int32_t c2 = c + 1;
            while (c2 < w && !qualifies(c2, r))
                ++c2;
            int32_t r2 = r + 1;
            while (r2 < h && !qualifies(c, r2))
                ++r2;
            if (c2 >= w || r2 >= h || (c2 == c + 1 && r2 == r + 1) || !IsSetDepth(depthAt(c2, r2)))
                continue;
            const int32_t n = c2 - c, m = r2 - r;
            const double d00 = depthAt(c, r), d10 = depthAt(c2, r), d01 = depthAt(c, r2), d11 = depthAt(c2, r2);
            for (int32_t b = 1; b < m; ++b) {
                const double v = double(b) / m;
                for (int32_t a = 1; a < n; ++a) {
                    const double u = double(a) / n;
                    depthAt(c + a, r + b) = (1 - u) * ((1 - v) * d00 + v * d01) + u * ((1 - v) * d10 + v * d11);
                }
            }
            for (int32_t a = 0; a < n; ++a) {
                const double u = double(a) / n;
                depthAt(c + a, r) = (1 - u) * d00 + u * d10;
                depthAt(c + a, r2) = (1 - u) * d01 + u * d11;
            }
            for (int32_t b = 0; b < m; ++b) {
                const double v = double(b) / m;
                depthAt(c, r + b) = (1 - v) * d00 + v * d01;
                depthAt(c2, r + b) = (1 - v) * d10 + v * d11;
            }
        }
    }
    return true;
}

// ---- Positions ------------------------------------------------------------------------------

bool _2DFootage::Reducer::ComputePositions()
{
    if (!footage)
        return false;
    positions.Clear();
    sharedPositions = nullptr;
    depthUnprojection = DepthUnprojection{};
    // Modes 1 to 4 take the footage's grid, with a few points of their own where the grid has
    // none (or, in mode 4, where the primitives put theirs). When there are none to put, the
    // later stages read the grid itself: a copy would be a second grid of the photograph.
    const VertexRegion& region = vertexMask.region;
    // Shares grid when nothing would change it, else makes the reducer's own copy of it; false
    // when the copy cannot get its memory.
    auto shareOrCopy = [&](const PositionMap2& grid, auto&& changesSomething) {
        if (grid.IsValid() && grid.region == region && !changesSomething()) {
            sharedPositions = &grid;
            return true;
        }
        if (!positions.Reset(region, Vector3<double>::Unset())) {
            if (!region.IsEmpty())
                Detail::NotePassFailure("the reducer's position grid", region, sizeof(Vector3<double>));
            return false;
        }
        positions.CopyFrom(grid);
        return true;
    };
    switch (mode) {
    case 1:
    case 2: {
        const Qel::IntrusivePtr<UnProjectionPlane> plane = layer ? layer->GetUnProjectionPlane() : nullptr;
        if (!plane)
            return false;
        auto cornerMissing = [&] {
            for (const PixelPoint& corner : corners) {
                if (!footage->mergedGrid.Row(corner.y)[corner.x].IsSet())
                    return true;
            }
            return false;
        };
        if (!shareOrCopy(footage->mergedGrid, cornerMissing))
            return false;
        if (sharedPositions)
            return true;
        const auto plane0 = plane->GetProperty();
        const Detail::UnProjector camera(footage->GetUnProjectionParam(), plane0.direction, plane0.position);
        for (const PixelPoint& corner : corners) {
            Vector3<double>& point = positions.Row(corner.y)[corner.x];
            if (point.IsSet())
                continue;
            const int32_t x = region.x + corner.x, y = region.y + corner.y;
            if (camera.isFlat) {
                const double k = camera.pixelScale, qz = plane0.position.z;
                point = {(x - camera.anchoredCenter.x) * k * qz, -(y - camera.anchoredCenter.y) * k * qz, -qz};
            } else {
                point = camera.UnprojectPixel(x, y);
            }
        }
        return true;
    }
    case 3:
        return shareOrCopy(*FootageGrid(), [] { return false; });
    case 4: {
        const Qel::IntrusivePtr<DepthPrim> prim = layer ? layer->GetDepthPrim() : nullptr;
        if (!prim)
            return false;
        const Qel::IntrusivePtr<PositionMap> positionMap = layer->GetPositionMap();
        // Each primitive vertex inside both grids takes the layer's own point.
        auto forEachPrimitivePoint = [&](auto&& body) {
            if (!positionMap || !positionMap->positions.IsValid())
                return;
            const auto& layerPoints = positionMap->positions;
            for (const DepthPrim::Vertex& v : prim->GetWorkVertices()) {
                const int64_t pc = int64_t(v.x) - layerPoints.region.x, pr = int64_t(v.y) - layerPoints.region.y;
                const int64_t c = int64_t(v.x) - region.x, r = int64_t(v.y) - region.y;
                if (pc < 0 || pr < 0 || pc >= layerPoints.region.w || pr >= layerPoints.region.h)
                    continue;
                if (c < 0 || r < 0 || c >= region.w || r >= region.h)
                    continue;
                if (!body(int32_t(r), int32_t(c), layerPoints.Row(int32_t(pr))[pc]))
                    return;
            }
        };
        auto layerPointDiffers = [&] {
            bool differs = false;
            forEachPrimitivePoint([&](int32_t r, int32_t c, const Vector3<double>& point) {
                const Vector3<double>& shared = footage->mergedGrid.Row(r)[c];
                differs = std::memcmp(&shared, &point, sizeof point) != 0;
                return !differs;
            });
            return differs;
        };
        if (!shareOrCopy(footage->mergedGrid, layerPointDiffers))
            return false;
        if (!sharedPositions) {
            forEachPrimitivePoint([&](int32_t r, int32_t c, const Vector3<double>& point) {
                positions.Row(r)[c] = point;
                return true;
            });
        }
        return true;
    }
    default: {
        // Made from the depths as the later stages read them: no grid of positions.
        if (!depths.IsValid() || !(depths.region == region))
            return false;
        const Detail::UnProjector camera(footage->GetUnProjectionParam(), planeNormal, planePoint);
        depthUnprojection = {true, camera.pixelScale, camera.anchoredCenter.x, camera.anchoredCenter.y, planePoint.z};
        return true;
    }
    }
}

// ---- Texel coordinates ----------------------------------------------------------------------

bool _2DFootage::Reducer::ComputeTexCoords()
{
    texelMapping = TexelMapping{};
    const VertexRegion region = PositionRegion();
    if (region.IsEmpty())
        return false;
    TexelMapping mapping;
    if (mode == 1) {
        if (!image)
            return false;
        const VertexRegion m = image->vertexMask.region;
        mapping.isFromPixels = true;
        mapping.pixelArea = VertexRegion::Intersect(region, m);
        mapping.pixelOrigin = {m.x, m.y};
        mapping.isValid = true;
        texelMapping = mapping;
        return true;
    }
    // The box of the positions' (x, -y); the texels then start at 0.
    TexelBox box;
    bool any = false;
    RowLooks looks;
    for (int32_t r = 0; r < region.h; ++r) {
        ForEachPositionOfRow(r, [&](int32_t, const Vector3<double>& p) {
            if (p.IsSet())
                AddToTexelBox(Vector2<double>{p.x, -p.y}, box, any);
        });
        if (looks.AfterRow(region.w))
            return false;
    }
    if (!any || Qel::Checkpoint())
        return false;
    const double area = (box.maxU - box.minU) * (box.maxV - box.minV);
    if (!std::isfinite(area) || Detail::IsNearZero(area))
        return false;
    double scale = std::sqrt(double(region.CellCount()) / area);
    if (settings.textureScale != 1.0)
        scale *= settings.textureScale;
    if (!std::isfinite(scale) || !(scale > 0.0))
        return false;
    mapping.minU = box.minU;
    mapping.minV = box.minV;
    mapping.scale = scale;
    mapping.isValid = true;
    texelMapping = mapping;
    return true;
}

VertexRegion _2DFootage::Reducer::PositionRegion() const
{
    if (const PositionMap2* grid = PositionGrid())
        return grid->region;
    return depthUnprojection.isValid ? depths.region : VertexRegion{};
}

Vector3<double> _2DFootage::Reducer::PositionAt(int32_t r, int32_t c) const
{
    if (const PositionMap2* grid = PositionGrid())
        return grid->Row(r)[c];
    if (!depthUnprojection.isValid)
        return Vector3<double>::Unset();
    return depthUnprojection.PositionOf(depths.Row(r)[c], int64_t(depths.region.x) + c, int64_t(depths.region.y) + r);
}

template <class Body>
void _2DFootage::Reducer::ForEachPositionOfRow(int32_t r, Body&& body) const
{
    // The source is chosen once a row: the loops run over tens of thousands of vertices.
    if (const PositionMap2* grid = PositionGrid()) {
        const Vector3<double>* points = grid->Row(r);
        for (int32_t c = 0; c < grid->region.w; ++c)
            body(c, points[c]);
        return;
    }
    if (!depthUnprojection.isValid)
        return;
    const double* row = depths.Row(r);
    const int64_t x0 = depths.region.x, y = int64_t(depths.region.y) + r;
    for (int32_t c = 0; c < depths.region.w; ++c)
        body(c, depthUnprojection.PositionOf(row[c], x0 + c, y));
}

Vector2<double> _2DFootage::Reducer::TexelAt(int32_t r, int32_t c) const
{
    const VertexRegion region = PositionRegion();
    if (r < 0 || c < 0 || r >= region.h || c >= region.w)
        return UnsetTexel();
    return texelMapping.TexelOf(PositionAt(r, c), int64_t(region.x) + c, int64_t(region.y) + r);
}

void _2DFootage::Reducer::TexelRow(int32_t r, Vector2<double>* out) const
{
    const VertexRegion region = PositionRegion();
    const int64_t y = int64_t(region.y) + r;
    ForEachPositionOfRow(r, [&](int32_t c, const Vector3<double>& p) {
        out[c] = texelMapping.TexelOf(p, int64_t(region.x) + c, y);
    });
}

// ---- Texture --------------------------------------------------------------------------------

namespace {

// The working data of one band of texel rows: its sub-cell coverage, the span table of the
// triangle being painted and the texels of the grid rows being painted. One per worker, so
// bands are painted in parallel.
struct TextureBand {
    Qel::Array<uint32_t> coverage;
    Qel::PolygonSpans spans;
    Qel::Array<Vector2<double>> top, bottom; // the texels of the cells' upper and lower rows
};

} // namespace

void _2DFootage::Reducer::DownsampleArgb8(Qel::Imaging::BitmapInfo& texture, const Qel::Imaging::BitmapInfo& source,
                                          const uint32_t* coverage, uint32_t firstRow, uint32_t rowCount)
{
    const size_t stride = size_t(texture.width) * 4;
    const uint32_t* pixels = static_cast<const uint32_t*>(source.pixels);
    for (uint32_t band = 0; band < rowCount; ++band) {
        const uint32_t ty = firstRow + band;
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texture.pixels) + size_t(ty) * texture.pitch);
        for (uint32_t tx = 0; tx < texture.width; ++tx) {
            uint32_t n = 0, o = 0, alpha = 0;
            uint32_t opaque[3] = {0, 0, 0}, other[3] = {0, 0, 0};
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t* cell = coverage + (size_t(band) * 4 + j) * stride + size_t(tx) * 4;
                for (uint32_t i = 0; i < 4; ++i) {
                    if (cell[i] == kNoSourcePixel)
                        continue;
                    const uint32_t value = pixels[cell[i]];
                    ++n;
                    alpha += value >> 24;
                    uint32_t* sums = value > 0xFFFFFFu ? opaque : other;
                    o += value > 0xFFFFFFu ? 1 : 0;
                    sums[0] += (value >> 16) & 0xFF;
                    sums[1] += (value >> 8) & 0xFF;
                    sums[2] += value & 0xFF;
                }
            }
            if (n == 0) {
                out[tx] = 0;
                continue;
            }
            const uint32_t* sums = o > 0 ? opaque : other;
            const uint32_t divisor = o > 0 ? o : n;
            out[tx] = (alpha / n) << 24 | (sums[0] / divisor) << 16 | (sums[1] / divisor) << 8 | (sums[2] / divisor);
        }
    }
}

void _2DFootage::Reducer::DownsampleArgb16(Qel::Imaging::BitmapInfo& texture, const Qel::Imaging::BitmapInfo& source,
                                           const uint32_t* coverage, uint32_t firstRow, uint32_t rowCount)
{
    const size_t stride = size_t(texture.width) * 4;
    const uint64_t* pixels = static_cast<const uint64_t*>(source.pixels);
    for (uint32_t band = 0; band < rowCount; ++band) {
        const uint32_t ty = firstRow + band;
        uint64_t* out = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(texture.pixels) + size_t(ty) * texture.pitch);
        for (uint32_t tx = 0; tx < texture.width; ++tx) {
            uint64_t n = 0, o = 0, alpha = 0;
            uint64_t opaque[3] = {0, 0, 0}, other[3] = {0, 0, 0};
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t* cell = coverage + (size_t(band) * 4 + j) * stride + size_t(tx) * 4;
                for (uint32_t i = 0; i < 4; ++i) {
                    if (cell[i] == kNoSourcePixel)
                        continue;
                    const uint64_t value = pixels[cell[i]];
                    const uint64_t a = value >> 48;
                    ++n;
                    alpha += a;
                    uint64_t* sums = a != 0 ? opaque : other;
                    o += a != 0 ? 1 : 0;
                    sums[0] += value & 0xFFFF;
                    sums[1] += (value >> 16) & 0xFFFF;
                    sums[2] += (value >> 32) & 0xFFFF;
                }
            }
            if (n == 0) {
                out[tx] = 0;
                continue;
            }
            const uint64_t* sums = o > 0 ? opaque : other;
            const uint64_t divisor = o > 0 ? o : n;
            out[tx] = (alpha / n) << 48 | (sums[2] / divisor) << 32 | (sums[1] / divisor) << 16 | (sums[0] / divisor);
        }
    }
}

uint32_t _2DFootage::Reducer::textureBandRows = 0;

bool _2DFootage::Reducer::BuildTexture()
{
    using Qel::Imaging::Size;
    if (mode == 1) {
        if (!image)
            return false;
        const Qel::Imaging::BitmapInfo& from = image->bitmap.info;
        if (!from.pixels || !texture.Create(from.format, Size{from.width, from.height}))
            return false;
        const Qel::Imaging::BitmapInfo& to = texture.info;
        const uint32_t rowBytes = std::min(from.pitch, to.pitch);
        const uint32_t rows = std::min(from.height, to.height);
        if (from.pitch == rowBytes && to.pitch == rowBytes) {
            std::memcpy(to.pixels, from.pixels, size_t(rowBytes) * rows);
        } else {
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(static_cast<uint8_t*>(to.pixels) + size_t(y) * to.pitch,
                            static_cast<const uint8_t*>(from.pixels) + size_t(y) * from.pitch, rowBytes);
        }
        return true;
    }

    const VertexRegion t = PositionRegion();
    if (t.w <= 0 || t.h <= 0 || !texelMapping.isValid)
        return false;
    // One walk over the grid's texels, a row at a time: their box, and the lowest and highest
    // texel row (v) of each grid row, which tell the bands below which cells reach them.
    Qel::Array<Vector2<double>> row;
    Qel::Array<double> rowMinV, rowMaxV;
    if (!row.Resize(uint32_t(t.w)) || !rowMinV.Resize(uint32_t(t.h), HUGE_VAL) ||
        !rowMaxV.Resize(uint32_t(t.h), -HUGE_VAL))
        return false;
    TexelBox box;
    bool any = false;
    RowLooks looks;
    for (int32_t r = 0; r < t.h; ++r) {
        TexelRow(r, row.Data());
        for (int32_t c = 0; c < t.w; ++c) {
            const Vector2<double>& texel = row[uint32_t(c)];
            if (texel.IsInvalid())
                continue;
            AddToTexelBox(texel, box, any);
            rowMinV[uint32_t(r)] = std::min(rowMinV[uint32_t(r)], texel.y);
            rowMaxV[uint32_t(r)] = std::max(rowMaxV[uint32_t(r)], texel.y);
        }
        if (looks.AfterRow(t.w))
            return false;
    }
    if (!any || Qel::Checkpoint())
        return false;
    // Coordinates are checked before any conversion: each must be a finite, bounded number so
    // that the sizes and the quarter-texel corners below fit their integers.
    for (const double bound : {box.minU, box.maxU, box.minV, box.maxV}) {
        if (!std::isfinite(bound) || std::fabs(bound) > kMaxTexelCoordinate)
            return false;
    }
    const int64_t w = TextureExtent(box.maxU - box.minU);
    const int64_t h = TextureExtent(box.maxV - box.minV);
    if (w == 0 || h == 0)
        return false;
    if (!footage || !image || !image->bitmap.info.pixels)
        return false;
    const uint32_t format = image->bitmap.info.format == kArgb16 ? kArgb16 : kArgb8;
    const uint32_t bytesPerTexel = format == kArgb16 ? 8 : 4;
    if (!Qel::FitsBlockCap(uint64_t(w) * uint64_t(h), bytesPerTexel) || !texture.Create(format, Size{uint32_t(w), uint32_t(h)})) {
        Detail::NotePassFailure("the reducer's texture", VertexRegion{0, 0, int32_t(w), int32_t(h)}, bytesPerTexel);
        return false;
    }
    // Not cleared: the bands below write every texel of every row (the rows have no padding).

    // The source pixels in the texture's format: the picture itself when it has that format,
    // else a converted copy.
    const Qel::Imaging::BitmapInfo& picture = image->bitmap.info;
    Qel::Imaging::Bitmap<Qel::Allocator> converted;
    const Qel::Imaging::BitmapInfo* source = &picture;
    if (picture.format != format || picture.pitch % bytesPerTexel != 0) {
        if (!converted.Create(format, Size{picture.width, picture.height})) {
            Detail::NotePassFailure("the reducer's picture copy",
                                    VertexRegion{0, 0, int32_t(picture.width), int32_t(picture.height)}, bytesPerTexel);
            return false;
        }
        if (!Qel::Imaging::BlitAbandonable(converted.info, {0, 0}, Size{picture.width, picture.height}, picture, {0, 0}))
            return false;
        source = &converted.info;
    }
    const uint32_t rowPixels = source->pitch / bytesPerTexel;
    if (uint64_t(source->height) * rowPixels >= kNoSourcePixel)
        return false;

    // The sub-cells are painted and averaged a band of texel rows at a time, so the working data
    // stays small however large the texture: 16 sub-cells of 4 bytes per texel of the band.
    const int32_t w4 = int32_t(w * 4);
    constexpr uint64_t kBandBytes = uint64_t(8) << 20;
    const uint64_t bytesPerRow = uint64_t(w4) * 4 * sizeof(uint32_t);
    uint64_t bandRows = textureBandRows != 0 ? textureBandRows : std::max<uint64_t>(1, kBandBytes / bytesPerRow);
    bandRows = std::min<uint64_t>(bandRows, uint64_t(h));
    const uint32_t bandCount = uint32_t((uint64_t(h) + bandRows - 1) / bandRows);

    // The sub-rows each grid row's cells reach (those of its own texels and the next row's), so
    // that a band visits only the rows that reach it.
    Qel::Array<int32_t> rowLow, rowHigh;
    if (!rowLow.Resize(uint32_t(t.h), INT32_MAX) || !rowHigh.Resize(uint32_t(t.h), INT32_MIN))
        return false;
    // Quarter-texel rows grow with v, so a row's extremes give its cells' extremes.
    for (int32_t r = 0; r + 1 < t.h; ++r) {
        const double low = std::min(rowMinV[uint32_t(r)], rowMinV[uint32_t(r) + 1]);
        const double high = std::max(rowMaxV[uint32_t(r)], rowMaxV[uint32_t(r) + 1]);
        if (low > high)
            continue; // no texel in either row
        rowLow[uint32_t(r)] = QuarterTexel(low);
        rowHigh[uint32_t(r)] = QuarterTexel(high);
    }

    const VertexRegion m = image->vertexMask.region;
    const Qel::Imaging::BitmapInfo& src = *source;
    std::atomic<bool> failed{false};
    auto paintBands = [&](const Range& bands) {
        TextureBand work;
        const uint64_t subCells = bandRows * 4 * uint64_t(w4);
        if (subCells > UINT32_MAX || !work.coverage.Resize(uint32_t(subCells), kNoSourcePixel) ||
            !work.top.Resize(uint32_t(t.w)) || !work.bottom.Resize(uint32_t(t.w))) {
            failed = true;
            return;
        }
        for (int band = bands.begin; band < bands.end; ++band) {
            const int32_t firstRow = int32_t(uint64_t(band) * bandRows);
            const int32_t rows = int32_t(std::min<uint64_t>(bandRows, uint64_t(h) - uint64_t(firstRow)));
            const int32_t sub0 = firstRow * 4, sub1 = (firstRow + rows) * 4; // [sub0, sub1)
            std::fill(work.coverage.begin(), work.coverage.end(), kNoSourcePixel);
            uint32_t* grid = work.coverage.Data();
            int32_t bottomRow = -1; // the grid row whose texels work.bottom holds
            for (int32_t r = 0; r + 1 < t.h; ++r) {
                if (rowHigh[uint32_t(r)] < sub0 || rowLow[uint32_t(r)] >= sub1)
                    continue;
                if (bottomRow == r)
                    std::swap(work.top, work.bottom);
                else
                    TexelRow(r, work.top.Data());
                TexelRow(r + 1, work.bottom.Data());
                bottomRow = r + 1;
                const Vector2<double>* top = work.top.Data();
                const Vector2<double>* bottom = work.bottom.Data();
                const int64_t py = int64_t(t.y) + r - m.y;
                if (py < 0 || py >= int64_t(picture.height))
                    continue;
                for (int32_t c = 0; c + 1 < t.w; ++c) {
                    const int64_t px = int64_t(t.x) + c - m.x;
                    if (px < 0 || px >= int64_t(picture.width))
                        continue;
                    if (top[c].IsInvalid() || top[c + 1].IsInvalid() || bottom[c].IsInvalid() || bottom[c + 1].IsInvalid())
                        continue;
                    const uint32_t pixel = uint32_t(uint64_t(py) * rowPixels + uint64_t(px));
                    auto quarter = [](const Vector2<double>& v) { return Qel::Point2i{QuarterTexel(v.x), QuarterTexel(v.y)}; };
                    const Qel::Point2i tl = quarter(top[c]), tr = quarter(top[c + 1]);
                    const Qel::Point2i bl = quarter(bottom[c]), br = quarter(bottom[c + 1]);
                    const Qel::Point2i triangles[2][3] = {{tl, tr, bl}, {tr, bl, br}};
                    for (const auto& triangle : triangles) {
                        Qel::Point2i p[3] = {triangle[0], triangle[1], triangle[2]};
                        for (int i = 0; i < 2; ++i) {
                            for (int j = 1; j < 3; ++j) {
                                if (p[j].y < p[i].y)
                                    std::swap(p[i], p[j]);
                            }
                        }
                        const int32_t y0 = std::max(p[0].y, sub0), y1 = std::min(p[2].y, sub1 - 1);
                        if (y0 > y1 || !work.spans.Reset(p[0].y, p[2].y))
                            continue;
                        work.spans.AddEdge(p[0].y, p[0], p[1]);
                        work.spans.AddEdge(p[0].y, p[1], p[2]);
                        work.spans.AddEdge(p[0].y, p[0], p[2]);
                        for (int32_t y = y0; y <= y1; ++y) {
                            const Qel::RowSpan& span = work.spans.Row(uint32_t(y - p[0].y));
                            if (span.min > span.max)
                                continue;
                            const int32_t x0 = std::max(span.min, 0), x1 = std::min(span.max, w4 - 1);
                            uint32_t* cell = grid + size_t(y - sub0) * size_t(w4);
                            for (int32_t x = x0; x <= x1; ++x)
                                cell[x] = pixel;
                        }
                    }
                }
            }
            if (format == kArgb16)
                DownsampleArgb16(texture.info, src, grid, uint32_t(firstRow), uint32_t(rows));
            else
                DownsampleArgb8(texture.info, src, grid, uint32_t(firstRow), uint32_t(rows));
        }
    };
    RunRows(int(bandCount), paintBands);
    if (failed) {
        Detail::NotePassFailure("the reducer's texture band", VertexRegion{0, 0, w4, int32_t(bandRows * 4)},
                                sizeof(uint32_t));
        return false;
    }
    return true;
}

// ---- Triangulation --------------------------------------------------------------------------

bool _2DFootage::Reducer::Triangulate()
{
    if (mode == 1 || mode == 2) {
        const VertexRegion& region = vertexMask.region;
        if (!(PositionRegion() == region) || region.IsEmpty())
            return false;
        for (const PixelPoint& c : corners) {
            if (c.x < 0 || c.y < 0 || c.x >= region.w || c.y >= region.h)
                return false;
            if (!PositionAt(c.y, c.x).IsSet() || TexelAt(c.y, c.x).IsInvalid())
                return false;
        }
        if (!ReserveExactly(vertices, 4) || !ReserveExactly(indices, 4))
            return false;
        for (uint32_t i = 0; i < 4; ++i) {
            const Vector3<double> p = PositionAt(corners[i].y, corners[i].x);
            const Vector2<double> t = TexelAt(corners[i].y, corners[i].x);
            vertices.PushBack(ModelVertex{t.x, t.y, p.x, p.y, p.z});
            indices.PushBack(i);
        }
        primitiveKind = kQuads;
        return true;
    }
    if (mode == 4) {
        const Qel::IntrusivePtr<DepthPrim> prim = layer ? layer->GetDepthPrim() : nullptr;
        if (!prim)
            return false;
        return TriangulatePrimitiveSet(prim->GetWorkVertices(), prim->GetWorkTriangles());
    }
    return TriangulateLattice();
}

bool _2DFootage::Reducer::TriangulateLattice()
{
    const VertexRegion& region = vertexMask.region;
    if (region.IsEmpty() || !(PositionRegion() == region))
        return false;
    const int32_t w = region.w, h = region.h;
    const uint64_t cells = region.CellCount();
    auto at = [w](int32_t c, int32_t r) { return uint32_t(size_t(r) * size_t(w) + size_t(c)); };

    // The index of every selected cell, in row order: each cell appears once, so this is the
    // first match of a search through vertexCells.
    Qel::Array<uint32_t> cellIndex;
    if (!Qel::FitsBlockCap(cells, sizeof(uint32_t)) || !cellIndex.Resize(uint32_t(cells), kNoIndex))
        return false;
    uint32_t selectedCount = 0;
    RowLooks looks;
    for (int32_t r = 0; r < h; ++r) {
        if (looks.AfterRow(w))
            return false;
        for (int32_t c = 0; c < w; ++c) {
            if (!vertexMask.Get(r, c))
                continue;
            const Vector3<double> p = PositionAt(r, c);
            if (p.IsInvalid() || texelMapping.TexelOf(p, int64_t(region.x) + c, int64_t(region.y) + r).IsInvalid()) {
                vertexMask.Put(r, c, false);
                continue;
            }
            cellIndex[at(c, r)] = selectedCount++;
        }
    }

    // Quads: the next selected column in the row and the next selected row in the column; the
    // scans from consecutive selected vertices cover disjoint runs, so the walk stays linear.
    // False when the walk was given up.
    auto forEachQuad = [&](auto&& emit) {
        RowLooks quadLooks;
        for (int32_t r = 0; r + 1 < h; ++r) {
            if (quadLooks.AfterRow(w))
                return false;
            for (int32_t c = 0; c + 1 < w; ++c) {
                if (cellIndex[at(c, r)] == kNoIndex)
                    continue;
                int32_t c2 = c + 1;
                while (c2 < w && cellIndex[at(c2, r)] == kNoIndex)
                    ++c2;
                int32_t r2 = r + 1;
                while (r2 < h && cellIndex[at(c, r2)] == kNoIndex)
                    ++r2;
                if (c2 < w && r2 < h && cellIndex[at(c2, r2)] != kNoIndex)
                    emit(cellIndex[at(c, r2)], cellIndex[at(c2, r2)], cellIndex[at(c2, r)], cellIndex[at(c, r)]);
            }
        }
        return true;
    };
    uint64_t quadCount = 0;
    if (h >= 2 && !forEachQuad([&](uint32_t, uint32_t, uint32_t, uint32_t) { ++quadCount; }))
        return false;
    if (!Qel::FitsBlockCap(quadCount * 4, sizeof(uint32_t)) || !ReserveExactly(vertices, selectedCount) ||
        !ReserveExactly(vertexCells, selectedCount) || !ReserveExactly(indices, uint32_t(quadCount * 4)))
        return false;

    for (int32_t r = 0; r < h; ++r) {
        if (looks.AfterRow(w))
            return false;
        for (int32_t c = 0; c < w; ++c) {
            if (cellIndex[at(c, r)] == kNoIndex)
                continue;
            const Vector3<double> p = PositionAt(r, c);
            const Vector2<double> t = texelMapping.TexelOf(p, int64_t(region.x) + c, int64_t(region.y) + r);
            vertices.PushBack(ModelVertex{t.x, t.y, p.x, p.y, p.z});
            vertexCells.PushBack(PixelPoint{c, r});
        }
    }
    if (h >= 2 && !forEachQuad([&](uint32_t bl, uint32_t br, uint32_t tr, uint32_t tl) {
            indices.PushBack(bl);
            indices.PushBack(br);
            indices.PushBack(tr);
            indices.PushBack(tl);
        }))
        return false;
    primitiveKind = kQuads;
    return true;
}

bool _2DFootage::Reducer::TriangulatePrimitiveSet(const Qel::Array<DepthPrim::Vertex>& workVertices,
                                                  const Qel::Array<DepthPrim::Triangle>& workTriangles)
{
    const VertexRegion& region = vertexMask.region;
    if (region.IsEmpty() || !(PositionRegion() == region))
        return false;
    auto inside = [&](int32_t x, int32_t y) {
        const int64_t c = int64_t(x) - region.x, r = int64_t(y) - region.y;
        return c >= 0 && r >= 0 && c < region.w && r < region.h;
    };
    auto selected = [&](int32_t x, int32_t y) { return vertexMask.IsSetAt(x, y); };

    for (const DepthPrim::Vertex& v : workVertices) {
        if (!inside(v.x, v.y) || !selected(v.x, v.y))
            continue;
        const Vector3<double> p = PositionAt(v.y - region.y, v.x - region.x);
        if (p.IsInvalid() || texelMapping.TexelOf(p, v.x, v.y).IsInvalid())
            vertexMask.Put(v.y - region.y, v.x - region.x, false);
    }
    uint64_t vertexCount = 0, triangleCount = 0;
    for (const DepthPrim::Vertex& v : workVertices)
        vertexCount += selected(v.x, v.y) ? 1 : 0;
    auto triangleInside = [&](const DepthPrim::Triangle& t) {
        return selected(t.corners[0].x, t.corners[0].y) && selected(t.corners[1].x, t.corners[1].y) &&
               selected(t.corners[2].x, t.corners[2].y);
    };
    for (const DepthPrim::Triangle& t : workTriangles)
        triangleCount += triangleInside(t) ? 1 : 0;
    if (vertexCount > UINT32_MAX || !Qel::FitsBlockCap(triangleCount * 3, sizeof(uint32_t)) ||
        !ReserveExactly(vertices, uint32_t(vertexCount)) || !ReserveExactly(vertexCells, uint32_t(vertexCount)) ||
        !ReserveExactly(indices, uint32_t(triangleCount * 3)))
        return false;

    Qel::Array<CellKey> keys;
    if (!ReserveExactly(keys, uint32_t(vertexCount)))
        return false;
    for (const DepthPrim::Vertex& v : workVertices) {
        if (!selected(v.x, v.y) || !inside(v.x, v.y))
            continue;
        const Vector3<double> p = PositionAt(v.y - region.y, v.x - region.x);
        const Vector2<double> t = texelMapping.TexelOf(p, v.x, v.y);
        keys.PushBack(CellKey{v.x, v.y, vertices.Count()});
        vertices.PushBack(ModelVertex{t.x, t.y, p.x, p.y, p.z});
        vertexCells.PushBack(PixelPoint{v.x, v.y});
    }
    primitiveKind = kTriangles;
    if (workTriangles.IsEmpty())
        return true;
    std::sort(keys.begin(), keys.end());

    for (const DepthPrim::Triangle& t : workTriangles) {
        if (!triangleInside(t))
            continue;
        const PixelPoint* p = t.corners;
        const float x0 = float(p[0].x), y0 = float(p[0].y), x1 = float(p[1].x), y1 = float(p[1].y);
        const float x2 = float(p[2].x), y2 = float(p[2].y);
        const float z = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
        const uint32_t i0 = FindFirstCell(keys, p[0]), i1 = FindFirstCell(keys, p[1]), i2 = FindFirstCell(keys, p[2]);
        if (i0 == kNoIndex || i1 == kNoIndex || i2 == kNoIndex) {
            primitiveKind = kNoPrimitives;
            return false;
        }
        if (z > 0) {
            indices.PushBack(i2);
            indices.PushBack(i1);
            indices.PushBack(i0);
        } else {
            indices.PushBack(i0);
            indices.PushBack(i1);
            indices.PushBack(i2);
        }
    }
    return true;
}

} // namespace Ostrel::Projects
