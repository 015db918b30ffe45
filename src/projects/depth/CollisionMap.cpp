#include "projects/depth/CollisionMap.h"

#include <algorithm>
#include <cmath>

#include "base/BaseServices.h"
#include "projects/depth/PositionMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/depth/UnProjector.h"
#include "projects/footage2d/PartOwners.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

using Vector3 = Qel::Vector3<double>;
using Region = Detail::VertexRegion;

constexpr double kEpsilon = 2.220446049250313e-16; // the double epsilon
// How far around a vertex the triangles beside it can reach, as a factor on its longest squared
// edge: (1.5 · edge)², a margin over the farthest point of its quads.
constexpr double kReachFactor = 2.25;
// The bounding box's half-diagonal is grown by 1 % so that rounding never puts a corner outside.
constexpr double kSphereMargin = 1.01;

bool IsSet(double value) { return !Qel::IsInvalidCoordinate(value); }
bool IsSet(const Vector3& p) { return !p.IsInvalid(); }

double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double LengthSq(const Vector3& a) { return Dot(a, a); }

int32_t CeilBlocks(int32_t extent) { return int32_t((int64_t(extent) + _2DFootage::CollisionMap::kBlockSize - 1) / _2DFootage::CollisionMap::kBlockSize); }

} // namespace

// ---- Published positions --------------------------------------------------------------------

bool _2DFootage::CollisionMap::MatchesBlocks(const Region& positions) const
{
    return blocks_.region == Region{positions.x, positions.y, CeilBlocks(positions.w), CeilBlocks(positions.h)};
}

const Detail::PositionValueMap& _2DFootage::CollisionMap::GetPublishedPositions() const
{
    static const Positions none;
    return published_ ? published_->positions : none;
}

std::shared_lock<Qel::Threading::SharedMutex> _2DFootage::CollisionMap::TryReadGrid() const
{
    if (!published_)
        return {};
    return std::shared_lock<Qel::Threading::SharedMutex>(published_->GetGridLock(), std::try_to_lock);
}

namespace {

// Whether a query may not read the grid: a published map whose lock was not had, or whose grid
// was re-sized and not yet rewritten, is busy.
bool IsGridBusy(const Qel::IntrusivePtr<_2DFootage::PositionMap>& published,
                const std::shared_lock<Qel::Threading::SharedMutex>& grid, bool* busy)
{
    const bool isBusy = published && (!grid.owns_lock() || !published->IsGridWhole());
    if (busy)
        *busy = isBusy;
    return isBusy;
}

} // namespace

// ---- Pieces ---------------------------------------------------------------------------------

Region _2DFootage::CollisionMap::ToBlockRegion(const Region& grid, const Region& v, int32_t blockSize)
{
    if (grid.w <= 0 || grid.h <= 0 || v.w <= 0 || v.h <= 0 || blockSize <= 0)
        return {};
    // The vertices the blocks cover, met with v per axis in 64 bits (the grid's far edge may
    // lie past int32).
    const int64_t s = blockSize;
    const int64_t x0 = std::max<int64_t>(grid.x, v.x);
    const int64_t y0 = std::max<int64_t>(grid.y, v.y);
    const int64_t x1 = std::min<int64_t>(int64_t(grid.x) + int64_t(grid.w) * s, int64_t(v.x) + v.w);
    const int64_t y1 = std::min<int64_t>(int64_t(grid.y) + int64_t(grid.h) * s, int64_t(v.y) + v.h);
    if (x1 <= x0 || y1 <= y0)
        return {};
    const int64_t dx = x0 - grid.x;
    const int64_t dy = y0 - grid.y;
    return {int32_t(dx / s), int32_t(dy / s), int32_t((dx + (x1 - x0) + s - 1) / s - dx / s),
            int32_t((dy + (y1 - y0) + s - 1) / s - dy / s)};
}

double _2DFootage::CollisionMap::DistanceSqToRay(const Vector3& c, const Ray& ray)
{
    const double k = Dot(ray.direction, Sub(c, ray.origin));
    if (k < 0)
        return Qel::kUnsetCoordinate;
    const Vector3 foot{ray.origin.x + k * ray.direction.x, ray.origin.y + k * ray.direction.y,
                       ray.origin.z + k * ray.direction.z};
    return LengthSq(Sub(foot, c));
}

_2DFootage::CollisionMap::TriangleHit _2DFootage::CollisionMap::IntersectRayTriangle(const Ray& ray, const Vector3& k0,
                                                                                       const Vector3& k1,
                                                                                       const Vector3& k2)
{
    TriangleHit hit;
    const Vector3 e1 = Sub(k1, k0);
    const Vector3 e2 = Sub(k2, k0);
    const Vector3 p = Cross(ray.direction, e2);
    const double det = Dot(e1, p);
    Vector3 q;
    if (det > kEpsilon) {
        const Vector3 s = Sub(ray.origin, k0);
        hit.u = Dot(s, p);
        q = Cross(s, e1);
        hit.v = Dot(ray.direction, q);
        hit.code = (hit.u < 0 || hit.u > det || hit.v < 0 || hit.u + hit.v > det) ? 1 : 0;
    } else if (det < -kEpsilon) {
        const Vector3 s = Sub(ray.origin, k0);
        hit.u = Dot(s, p);
        q = Cross(s, e1);
        hit.v = Dot(ray.direction, q);
        hit.code = (hit.u > 0 || hit.u < det || hit.v > 0 || hit.u + hit.v < det) ? 1 : 0;
    } else {
        return hit; // parallel: code -1, u = v = t = 0
    }
    hit.t = Dot(e2, q) / det;
    hit.u /= det;
    hit.v /= det;
    return hit;
}

double _2DFootage::CollisionMap::HitNearVertex(int32_t x, int32_t y, const Ray& ray) const
{
    const Positions& points = GetPublishedPositions();
    const Region& r = points.region;
    const int32_t quads[4][2] = {{x - 1, y - 1}, {x, y - 1}, {x - 1, y}, {x, y}};
    for (const auto& quad : quads) {
        const int64_t cx = int64_t(quad[0]) - r.x;
        const int64_t cy = int64_t(quad[1]) - r.y;
        if (cx < 0 || cy < 0 || cx + 1 >= r.w || cy + 1 >= r.h)
            continue;
        const Vector3* top = points.Row(int32_t(cy)) + cx;
        const Vector3* bottom = points.Row(int32_t(cy + 1)) + cx;
        const Vector3& p00 = top[0];
        const Vector3& p10 = top[1];
        const Vector3& p01 = bottom[0];
        const Vector3& p11 = bottom[1];
        if (!IsSet(p00) || !IsSet(p10) || !IsSet(p01) || !IsSet(p11))
            continue;
        TriangleHit hit = IntersectRayTriangle(ray, p00, p10, p01);
        if (hit.code == 0)
            return hit.t;
        hit = IntersectRayTriangle(ray, p10, p11, p01);
        if (hit.code == 0)
            return hit.t;
    }
    return Qel::kUnsetCoordinate;
}

// ---- Pools ----------------------------------------------------------------------------------

Qel::Threading::ThreadPool* _2DFootage::CollisionMap::QueryPool() const
{
    return queryPool_ ? queryPool_ : Qel::GetFirstWorkerPool();
}

Qel::Threading::ThreadPool* _2DFootage::CollisionMap::BuildPool() const
{
    return buildPool_ ? buildPool_ : Qel::GetSecondWorkerPool();
}

template <typename F>
void _2DFootage::CollisionMap::RunRows(Qel::Threading::ThreadPool* pool, int begin, int end, const F& job)
{
    if (begin >= end)
        return;
    const Qel::Threading::Range<int> range{begin, end};
    if (pool)
        pool->RunParallelFor(range, job);
    else
        job(range);
}

// ---- Build ----------------------------------------------------------------------------------

double _2DFootage::CollisionMap::ReachAt(const Positions& p, int32_t column, int32_t row)
{
    const int32_t w = p.region.w;
    const Vector3* line = p.Row(row);
    const Vector3& c = line[column];
    if (!IsSet(c))
        return Qel::kUnsetCoordinate;
    double longest = -1.0;
    auto edge = [&](const Vector3& n) {
        if (IsSet(n))
            longest = std::max(longest, LengthSq(Sub(n, c)));
    };
    if (column > 0)
        edge(line[column - 1]);
    if (column + 1 < w)
        edge(line[column + 1]);
    if (row > 0)
        edge(p.Row(row - 1)[column]);
    if (row + 1 < p.region.h)
        edge(p.Row(row + 1)[column]);
    return longest < 0 ? Qel::kUnsetCoordinate : kReachFactor * longest;
}

_2DFootage::CollisionMap::Reach _2DFootage::CollisionMap::GetReach() const
{
    Reach reach;
    const Positions& p = GetPublishedPositions();
    if (!p.IsValid() || !reach.Reset(p.region, Qel::kUnsetCoordinate))
        return Reach();
    for (int32_t y = 0; y < p.region.h; ++y) {
        double* out = reach.Row(y);
        for (int32_t x = 0; x < p.region.w; ++x)
            out[x] = ReachAt(p, x, y);
    }
    return reach;
}

void _2DFootage::CollisionMap::BuildBlockRows(const Qel::Threading::Range<int>& rows, const Positions* positions,
                                              Region area)
{
    const Positions& p = *positions;
    for (int bj = rows.begin; bj < rows.end; ++bj) {
        Block* blocks = workBlocks_.Row(bj);
        // The sphere bounds the block's vertices and the ring of their direct neighbours: every
        // triangle that a vertex of the block tests lies inside it, including those of the quads
        // that straddle the block's edges and corners.
        const int32_t y0 = std::max(bj * kBlockSize - 1, 0);
        const int32_t y1 = std::min(bj * kBlockSize + kBlockSize + 1, p.region.h);
        for (int32_t bi = area.x; bi < area.x + area.w; ++bi) {
            const int32_t x0 = std::max(bi * kBlockSize - 1, 0);
            const int32_t x1 = std::min(bi * kBlockSize + kBlockSize + 1, p.region.w);
            Vector3 low{0, 0, 0}, high{0, 0, 0};
            bool any = false; // a position in the ring or the block
            bool own = false; // a position in the block itself: only then is there a sphere
            const int32_t ownX0 = bi * kBlockSize, ownX1 = ownX0 + kBlockSize;
            const int32_t ownY0 = bj * kBlockSize, ownY1 = ownY0 + kBlockSize;
            for (int32_t y = y0; y < y1; ++y) {
                const Vector3* line = p.Row(y);
                const bool ownRow = y >= ownY0 && y < ownY1;
                for (int32_t x = x0; x < x1; ++x) {
                    const Vector3& v = line[x];
                    if (!IsSet(v))
                        continue;
                    own = own || (ownRow && x >= ownX0 && x < ownX1);
                    if (!any) {
                        low = high = v;
                        any = true;
                        continue;
                    }
                    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
                    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
                }
            }
            Block block;
            if (own) {
                const double hx = (high.x - low.x) * kSphereMargin * 0.5;
                const double hy = (high.y - low.y) * kSphereMargin * 0.5;
                const double hz = (high.z - low.z) * kSphereMargin * 0.5;
                block.center = {(low.x + high.x) * 0.5, (low.y + high.y) * 0.5, (low.z + high.z) * 0.5};
                block.radiusSq = hx * hx + hy * hy + hz * hz;
            }
            blocks[bi] = block;
        }
    }
}

void _2DFootage::CollisionMap::Build()
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!footage || !layer)
        return;
    const Qel::IntrusivePtr<PositionMap> positionMap = layer->GetPositionMap();
    if (!positionMap)
        return;
    const Positions& p = positionMap->positions;
    const Region r = p.region;

    Region blocks; // relative block indices
    const Region blockGrid{r.x, r.y, CeilBlocks(r.w), CeilBlocks(r.h)};
    const bool incremental = !isDirty && builtRegion_ == r && workBlocks_.region == blockGrid && workBlocks_.IsValid();
    if (incremental) {
        if (dirtyRegion.w == 0 || dirtyRegion.h == 0 || workBlocks_.values.IsEmpty())
            return;
        const Region v = Region::Intersect(r, dirtyRegion);
        // A block's sphere depends on the direct neighbours' positions too: the blocks of the
        // ring just outside the rectangle are refreshed with it, or a block beside an edit would
        // keep bounds measured to old positions and let rays through.
        const Region grown =
            v.IsEmpty() ? Region{}
                        : Region::Intersect(r, Region::FromWide(int64_t(v.x) - 1, int64_t(v.y) - 1, int64_t(v.w) + 2,
                                                                int64_t(v.h) + 2));
        blocks = ToBlockRegion(workBlocks_.region, grown, kBlockSize);
    } else {
        const bool blocksReady = r.w >= 1 && r.h >= 1 &&
                                 ((workBlocks_.region == blockGrid && workBlocks_.IsValid()) ||
                                  workBlocks_.Reset(blockGrid, Block()));
        if (!blocksReady) {
            Clear();
            return;
        }
        // The pass below writes every value, so a map of the right size is reused unfilled.
        blocks = {0, 0, blockGrid.w, blockGrid.h};
    }

    Qel::Threading::ThreadPool* pool = BuildPool();
    const Positions* source = &p;
    if (!blocks.IsEmpty()) {
        RunRows(pool, blocks.y, blocks.y + blocks.h, [this, source, blocks](const Qel::Threading::Range<int>& rows) {
            BuildBlockRows(rows, source, blocks);
        });
    }

    {
        ScopedLock lock(GetMutex());
        if (incremental) {
            const Region& grid = workBlocks_.region;
            blocks_.CopyFromInRect(workBlocks_, {grid.x + blocks.x, grid.y + blocks.y, blocks.w, blocks.h});
        } else if (!blocks_.Assign(workBlocks_)) {
            blocks_.Clear();
        }
        // The grid itself is shared: the rectangle the position map rewrote is there already.
        published_ = positionMap;
        depthMin_ = positionMap->depthMin;
        depthMax_ = positionMap->depthMax;
    }
    builtRegion_ = r;
    dirtyRegion = Region{};
    isDirty = false;
}

void _2DFootage::CollisionMap::Clear()
{
    dirtyRegion = Region{};
    isDirty = false;
    workBlocks_.Clear();
    builtRegion_ = Region{};
    Qel::IntrusivePtr<PositionMap> withdrawn;
    ScopedLock lock(GetMutex());
    std::swap(withdrawn, published_);
    blocks_.Clear();
    depthMin_ = 0.0;
    depthMax_ = 0.0;
}

// ---- Queries --------------------------------------------------------------------------------

void _2DFootage::CollisionMap::HitTestRows(const Qel::Threading::Range<int>& rows, const Ray* rayPointer)
{
    const Ray& ray = *rayPointer;
    const Positions& points = GetPublishedPositions();
    const Region& r = points.region;
    for (int bj = rows.begin; bj < rows.end; ++bj) {
        Block* line = blocks_.Row(bj);
        const int32_t y0 = bj * kBlockSize;
        const int32_t y1 = std::min(y0 + kBlockSize, r.h);
        for (int32_t bi = 0; bi < blocks_.region.w; ++bi) {
            Block& block = line[bi];
            double best = Qel::kUnsetCoordinate;
            const double d = IsSet(block.radiusSq) ? DistanceSqToRay(block.center, ray) : Qel::kUnsetCoordinate;
            if (IsSet(d) && d <= block.radiusSq) {
                const int32_t x0 = bi * kBlockSize;
                const int32_t x1 = std::min(x0 + kBlockSize, r.w);
                for (int32_t y = y0; y < y1; ++y) {
                    const Vector3* row = points.Row(y);
                    for (int32_t x = x0; x < x1; ++x) {
                        if (!IsSet(row[x]))
                            continue;
                        const double reach = ReachAt(points, x, y);
                        if (!IsSet(reach))
                            continue;
                        const double dv = DistanceSqToRay(row[x], ray);
                        if (!IsSet(dv) || dv > reach)
                            continue;
                        const double t = HitNearVertex(r.x + x, r.y + y, ray);
                        if (IsSet(t) && (!IsSet(best) || t < best)) {
                            best = t;
                            block.hitX = r.x + x;
                            block.hitY = r.y + y;
                        }
                    }
                }
            }
            block.hitDistance = best;
        }
    }
}

bool _2DFootage::CollisionMap::HitTest(const Ray& ray, Vertex& vertex, bool* busy)
{
    ScopedLock lock(GetMutex());
    const std::shared_lock<Qel::Threading::SharedMutex> grid = TryReadGrid();
    if (IsGridBusy(published_, grid, busy))
        return false;
    const Positions& points = GetPublishedPositions();
    if (!blocks_.IsValid() || !points.IsValid() || !MatchesBlocks(points.region))
        return false;
    const Ray* rayPointer = &ray;
    RunRows(QueryPool(), 0, blocks_.region.h,
            [this, rayPointer](const Qel::Threading::Range<int>& rows) { HitTestRows(rows, rayPointer); });
    const Block* winner = nullptr;
    for (const Block& block : blocks_.values) {
        if (IsSet(block.hitDistance) && (!winner || block.hitDistance < winner->hitDistance))
            winner = &block;
    }
    if (!winner)
        return false;
    vertex = {winner->hitX, winner->hitY};
    return true;
}

void _2DFootage::CollisionMap::IntersectsRayRows(const Qel::Threading::Range<int>& rows, const Ray* rayPointer)
{
    const Ray& ray = *rayPointer;
    const int32_t w = blocks_.region.w;
    for (int bj = rows.begin; bj < rows.end; ++bj) {
        Block* line = blocks_.Row(bj);
        for (int32_t bi = 0; bi < w; ++bi)
            line[bi].hitDistance = Qel::kUnsetCoordinate;
    }
    for (int bj = rows.begin; bj < rows.end; ++bj) {
        Block* line = blocks_.Row(bj);
        for (int32_t bi = 0; bi < w; ++bi) {
            Block& block = line[bi];
            if (!IsSet(block.radiusSq))
                continue;
            const double d = DistanceSqToRay(block.center, ray);
            if (IsSet(d) && d <= block.radiusSq) {
                block.hitDistance = d;
                return;
            }
        }
    }
}

bool _2DFootage::CollisionMap::IntersectsRay(const Ray& ray)
{
    // Only the spheres are consulted: while the position map rewrites the grid, the blocks
    // answer as they were last published rather than wait for the grid's region.
    ScopedLock lock(GetMutex());
    const std::shared_lock<Qel::Threading::SharedMutex> grid = TryReadGrid();
    if (!blocks_.IsValid() || !published_)
        return false;
    if (grid.owns_lock() && published_->IsGridWhole()) {
        const Positions& points = GetPublishedPositions();
        if (!points.IsValid() || !MatchesBlocks(points.region))
            return false;
    }
    const Ray* rayPointer = &ray;
    RunRows(QueryPool(), 0, blocks_.region.h,
            [this, rayPointer](const Qel::Threading::Range<int>& rows) { IntersectsRayRows(rows, rayPointer); });
    for (const Block& block : blocks_.values) {
        if (IsSet(block.hitDistance))
            return true;
    }
    return false;
}

bool _2DFootage::CollisionMap::PickVertex(const Ray& ray, Vertex& vertex, bool* busy)
{
    bool isBusy = false;
    const bool hit = HitTest(ray, vertex, &isBusy);
    if (busy)
        *busy = isBusy;
    if (hit || isBusy)
        return hit;
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!footage || !layer)
        return false;
    const Qel::IntrusivePtr<UnProjectionPlane> plane = layer->GetUnProjectionPlane();
    if (!plane)
        return false;
    Vector3 n, q;
    {
        ScopedLock lock(plane->GetDataMutex());
        n = plane->GetDirection();
    }
    {
        ScopedLock lock(plane->GetDataMutex());
        q = plane->GetPosition();
    }
    // Into the plane's forward frame.
    const Vector3 o{ray.origin.x, ray.origin.y, -ray.origin.z};
    const Vector3 d{ray.direction.x, ray.direction.y, -ray.direction.z};
    const double denom = Dot(n, d);
    if (std::fabs(denom) < kEpsilon)
        return false;
    const double s = (Dot(n, q) - Dot(n, o)) / denom;
    const Vector3 point{o.x + s * d.x, o.y + s * d.y, o.z + s * d.z};
    const Detail::ILayerFootage& camera = *footage;
    const Qel::Vector2<double> pixel = camera.GetUnProjectionParam().ProjectToImage(point);
    // A ray almost parallel to the plane meets it far away: a pixel that is not finite or does
    // not fit int32 is no vertex.
    auto fits = [](double value) {
        return std::isfinite(value) && value > double(INT32_MIN) - 1.0 && value < double(INT32_MAX) + 1.0;
    };
    if (!fits(pixel.x) || !fits(pixel.y))
        return false;
    vertex = {int32_t(pixel.x), int32_t(pixel.y)};
    return true;
}

bool _2DFootage::CollisionMap::GetPositions(Positions& map, const RegionMask& mask)
{
    return GetPositionsInRect(map, mask, Region::Intersect(map.region, mask.region));
}

bool _2DFootage::CollisionMap::GetPositionsInRect(Positions& map, const RegionMask& mask, const Region& rect)
{
    {
        ScopedLock lock(GetMutex());
        const std::shared_lock<Qel::Threading::SharedMutex> grid = TryReadGrid();
        if (IsGridBusy(published_, grid, nullptr))
            return false;
        map.CopyMaskedInRect(GetPublishedPositions(), mask, rect);
    }
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!footage || !layer)
        return true;
    const Qel::IntrusivePtr<UnProjectionPlane> plane = layer->GetUnProjectionPlane();
    if (!plane)
        return true;
    const Region area = Region::Intersect(Region::Intersect(map.region, mask.region), rect);
    if (area.IsEmpty() || !map.IsValid() || mask.words.IsEmpty())
        return true;
    const Detail::ILayerFootage& owner = *footage;
    const _2DFootageProperty::UnProjectionParam param = owner.GetUnProjectionParam();
    // The plane is read once for the whole call: planes are edited on the main thread, which
    // is also the thread that asks here.
    Vector3 n, q;
    {
        ScopedLock lock(plane->GetDataMutex());
        n = plane->GetDirection();
        q = plane->GetPosition();
    }
    const Detail::UnProjector camera(param, n, q);
    for (int32_t y = area.y; y < area.y + area.h; ++y) {
        Vector3* out = map.Row(y - map.region.y);
        for (int32_t x = area.x; x < area.x + area.w; ++x) {
            if (!mask.IsSetAt(x, y))
                continue;
            Vector3& value = out[x - map.region.x];
            if (IsSet(value))
                continue;
            Vector3 point;
            if (camera.isFlat) {
                const double k = camera.pixelScale;
                const double z = camera.planeDepth;
                point = {(double(x) - camera.anchoredCenter.x) * k * z, -(double(y) - camera.anchoredCenter.y) * k * z, -z};
            } else {
                point = camera.UnprojectToPlaneAnchored(x, y);
            }
            if (IsSet(point))
                value = point;
        }
    }
    return true;
}

bool _2DFootage::CollisionMap::GetPosition(int32_t x, int32_t y, Vector3& point, bool* busy)
{
    if (busy)
        *busy = false;
    const Region one{x, y, 1, 1};
    Positions map;
    RegionMask mask;
    if (!map.Reset(one, Vector3::Unset()) || !mask.Resize(one))
        return false;
    mask.Set(0, 0);
    if (!GetPositionsInRect(map, mask, one)) {
        if (busy)
            *busy = true;
        return false;
    }
    if (!IsSet(map.values[0]))
        return false;
    point = map.values[0];
    return true;
}

} // namespace Ostrel::Projects
