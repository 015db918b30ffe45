// The rebuild of depth primitives: a depth grid over the primitive region (the draw image's
// vertices united with the vertices' bounding box) filled by scan-converting every triangle with
// depths interpolated from its corners, 0.0 on the rest of the image's content, and a mask of
// the vertices that have content.
//
// A full rebuild redoes the whole grid. When only vertex depths changed, the grid is rebuilt only
// inside the bounding box of the triangles around the changed vertices, with the same steps
// clipped to that box (every triangle that reaches into it, in array order), so where triangles
// overlap the later one still wins and the result is the full rebuild's, bit for bit.
//
// Rows are filled from a span table of integer edge walks; a row writes its span's pixels except
// the one at its right end, which the next triangle edge or a corner supplies.
#include <algorithm>

#include "projects/depth/DepthPrim.h"
#include "base/Limits.h"
#include "projects/footage2d/PartOwners.h"
#include "projects/footage2d/PassFailure.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using PixelPoint = Detail::PixelPoint;
using VertexRegion = Detail::VertexRegion;

namespace {

constexpr double kUnsetDepth = Qel::kUnsetCoordinate;

double Lerp(double p, double q, double t)
{
    return (1.0 - t) * p + t * q;
}

// A bounding box in 64 bits, so that coordinates near the ends of int32 cannot wrap.
struct Box {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;

    bool IsEmpty() const { return minX > maxX; }
    void Widen(PixelPoint p)
    {
        minX = std::min<int64_t>(minX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxX = std::max<int64_t>(maxX, p.x);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    // The box as a vertex region; empty when it does not fit int32 or the block cap.
    VertexRegion ToRegion() const
    {
        return IsEmpty() ? VertexRegion{} : VertexRegion::FromWide(minX, minY, maxX - minX + 1, maxY - minY + 1);
    }
    // The part of the box inside region (which fits int32), as a vertex region.
    VertexRegion ClippedTo(const VertexRegion& region) const
    {
        if (IsEmpty() || region.IsEmpty())
            return {};
        const int64_t x0 = std::max<int64_t>(minX, region.x);
        const int64_t y0 = std::max<int64_t>(minY, region.y);
        const int64_t x1 = std::min<int64_t>(maxX, int64_t(region.x) + region.w - 1);
        const int64_t y1 = std::min<int64_t>(maxY, int64_t(region.y) + region.h - 1);
        if (x0 > x1 || y0 > y1)
            return {};
        return {int32_t(x0), int32_t(y0), int32_t(x1 - x0 + 1), int32_t(y1 - y0 + 1)};
    }
    bool Touches(const VertexRegion& region) const
    {
        return !IsEmpty() && !region.IsEmpty() && maxX >= region.x && minX < int64_t(region.x) + region.w &&
               maxY >= region.y && minY < int64_t(region.y) + region.h;
    }
};

Box TriangleBox(const _2DFootage::DepthPrim::Triangle& triangle)
{
    Box box;
    for (const PixelPoint& corner : triangle.corners)
        box.Widen(corner);
    return box;
}

bool Contains(const VertexRegion& region, int64_t x, int64_t y)
{
    return uint64_t(x - region.x) < uint64_t(uint32_t(region.w)) && uint64_t(y - region.y) < uint64_t(uint32_t(region.h));
}

bool HasCorner(const _2DFootage::DepthPrim::Triangle& triangle, PixelPoint p)
{
    return triangle.corners[0] == p || triangle.corners[1] == p || triangle.corners[2] == p;
}

} // namespace

// --- Update --------------------------------------------------------------------------------------

void _2DFootage::DepthPrim::Update()
{
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer)
        return;
    Detail::ILayerPartsOwner& owner = *layer;

    bool full;
    Qel::Array<PixelPoint> changed;
    {
        ScopedLock lock(GetMutex());
        full = workVertices_.Count() != vertices.Count() || workLines_.Count() != lines.Count() ||
               workTriangles_.Count() != triangles.Count() || isModified;
        if (!full && !changed.Assign(changedPoints))
            full = true;
        // A snapshot that cannot be had leaves its work array empty; the counts then differ and
        // the next update is full again.
        if (!workVertices_.Assign(vertices)) {
            workVertices_.Clear();
            full = true;
        }
        if (!workLines_.Assign(lines)) {
            workLines_.Clear();
            full = true;
        }
        if (!workTriangles_.Assign(triangles)) {
            workTriangles_.Clear();
            full = true;
        }
        changedPoints.RemoveAll();
        isModified = false;
    }
    SortWorkVertices();

    // A layer drawn from its lattice never reads the raster: two whole-picture grids of zeros
    // that a photograph's relief would carry for nothing. The first pass after the layer turns
    // to primitives finds no grid and rasterises in full.
    if (owner.GetDepthType() != kDepthTypePrim) {
        DropRaster();
        return;
    }
    isRasterDropped_ = false;
    const bool regionChanged = EnsureGrid();
    if (full || regionChanged) {
        Rebuild(workDepth_.region);
        Publish();
        owner.MarkPositionMapDirty();
        return;
    }
    if (changed.IsEmpty())
        return;

    Box box;
    for (const PixelPoint& p : changed) {
        for (const Triangle& triangle : workTriangles_) {
            if (!HasCorner(triangle, p))
                continue;
            for (const PixelPoint& corner : triangle.corners)
                box.Widen(corner);
        }
    }
    // Only the grid can change, so the box is reported clipped to it (a triangle may name corners
    // without vertices far outside the grid).
    const VertexRegion changedRect = box.ClippedTo(workDepth_.region);
    Rebuild(changedRect);
    {
        ScopedLock lock(GetMutex());
        PublishRect(changedRect);
        if (!publishedVertices_.Assign(workVertices_))
            publishedVertices_.Clear();
    }
    owner.AddPositionMapDirtyRegion(changedRect);
}

void _2DFootage::DepthPrim::DropRaster()
{
    isRasterDropped_ = true;
    workDepth_.Clear();
    workMask_.Resize({});
    {
        ScopedLock lock(GetMutex());
        if (!publishedVertices_.Assign(workVertices_))
            publishedVertices_.Clear();
        if (!publishedLines_.Assign(workLines_))
            publishedLines_.Clear();
        if (!publishedTriangles_.Assign(workTriangles_))
            publishedTriangles_.Clear();
        publishedDepth_.Clear();
        publishedMask_.Resize({});
    }
}

VertexRegion _2DFootage::DepthPrim::GetRasterRegion() const
{
    return isRasterDropped_ ? ComputeRegion() : workDepth_.region;
}

void _2DFootage::DepthPrim::ReleaseDerived()
{
    isRasterDropped_ = false;
    workVertices_.RemoveAll();
    workLines_.RemoveAll();
    workTriangles_.RemoveAll();
    workDepth_.Clear();
    workMask_.Resize({});
    depthOrder_.Clear();
    spans_.Rows().Clear();
    ScopedLock lock(GetMutex());
    publishedVertices_.RemoveAll();
    publishedLines_.RemoveAll();
    publishedTriangles_.RemoveAll();
    publishedDepth_.Clear();
    publishedMask_.Resize({});
}

// --- Region and grid -----------------------------------------------------------------------------

VertexRegion _2DFootage::DepthPrim::ComputeRegion() const
{
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    Qel::Rect content;
    if (!layer || !static_cast<Detail::ILayerPartsOwner&>(*layer).GetDrawImageContentRect(content))
        return {};
    Box box;
    for (const Vertex& v : workVertices_)
        box.Widen({v.x, v.y});
    const VertexRegion boxRegion = box.ToRegion();
    // Vertices whose box does not fit int32 or the cap make no region at all: no grid, rather
    // than one that leaves some of them out.
    if (!box.IsEmpty() && boxRegion.IsEmpty())
        return {};
    const VertexRegion image = VertexRegion::FromPixelRect(content);
    const VertexRegion region = VertexRegion::Unite(image, boxRegion);
    // The picture's own vertices may be as many as the machine holds; what vertices that a file
    // put beyond them add is held to the block cap, like every size a file gives, counted at the
    // size of the position grid that the region sizes as well.
    if (!(region == image) &&
        !Qel::FitsBlockCap(region.CellCount() - image.CellCount(), sizeof(Qel::Vector3<double>)))
        return {};
    return region;
}

bool _2DFootage::DepthPrim::EnsureGrid()
{
    const VertexRegion region = ComputeRegion();
    if (workDepth_.region == region && workMask_.region == region)
        return false;
    const bool hadGrid = !workDepth_.values.IsEmpty() || !workMask_.words.IsEmpty();
    if (!region.IsEmpty() && workDepth_.Reset(region, 0.0) && workMask_.Resize(region))
        return true;
    if (!region.IsEmpty())
        Detail::NotePassFailure("a layer's primitive depth grid", region, sizeof(double));
    workDepth_.Clear();
    workMask_.Resize({});
    // A region that cannot be had empties the grid; that is a change when it held one.
    return region.IsEmpty() || hadGrid;
}

// --- Rasterisation -------------------------------------------------------------------------------

void _2DFootage::DepthPrim::Rebuild(const VertexRegion& requested)
{
    const VertexRegion& region = workDepth_.region;
    const VertexRegion clip = VertexRegion::Intersect(requested, region);
    if (clip.IsEmpty() || !workDepth_.IsValid() || workMask_.words.IsEmpty() || workMask_.region != region)
        return;
    const bool whole = clip == region;

    workDepth_.FillRect(clip, kUnsetDepth);
    if (whole) {
        for (uint32_t& word : workMask_.words)
            word = 0;
    } else {
        workMask_.ClearRect(clip);
    }
    if (const Qel::IntrusivePtr<Layer> layer = GetOwner()) {
        RegionMask image;
        if (static_cast<Detail::ILayerPartsOwner&>(*layer).CopyDrawImageVertexMask(image))
            workMask_.CopyFromInRect(image, clip);
    }

    for (const Triangle& triangle : workTriangles_) {
        if (TriangleBox(triangle).Touches(clip))
            RasteriseTriangle(triangle, clip);
    }

    for (int32_t y = clip.y; y < clip.y + clip.h; ++y) {
        const int32_t row = y - region.y;
        double* depths = workDepth_.Row(row);
        for (int32_t x = clip.x; x < clip.x + clip.w; ++x) {
            const int32_t column = x - region.x;
            if (workMask_.Get(row, column) && Qel::IsInvalidCoordinate(depths[column]))
                depths[column] = 0.0;
        }
    }
}

void _2DFootage::DepthPrim::RasteriseTriangle(const Triangle& triangle, const VertexRegion& clip)
{
    PixelPoint p[3] = {triangle.corners[0], triangle.corners[1], triangle.corners[2]};
    for (int i = 0; i < 2; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (p[i].y > p[j].y)
                std::swap(p[i], p[j]);
        }
    }
    const double d0 = WorkDepthAt(p[0]);
    const double d1 = WorkDepthAt(p[1]);
    const double d2 = WorkDepthAt(p[2]);
    const VertexRegion& region = workDepth_.region;

    const double cornerDepths[3] = {d0, d1, d2};
    for (int i = 0; i < 3; ++i) {
        if (!Contains(clip, p[i].x, p[i].y))
            continue;
        const int32_t row = int32_t(int64_t(p[i].y) - region.y);
        const int32_t column = int32_t(int64_t(p[i].x) - region.x);
        workDepth_.Row(row)[column] = cornerDepths[i];
        workMask_.Set(row, column);
    }

    // The table counts its rows in 64 bits and refuses one above the block cap (corners far
    // apart, as a crafted file may give): then only the corners are written.
    if (!spans_.Reset(p[0].y, p[2].y))
        return;
    spans_.AddEdge(p[0].y, p[0], p[1]);
    spans_.AddEdge(p[0].y, p[1], p[2]);
    spans_.AddEdge(p[0].y, p[0], p[2]);

    // Which end of a row follows the long edge P0-P2: the left one unless P2 lies strictly right
    // of the line through P0 and P1. With P0 and P1 on one row, the left end lies on whichever
    // of the two lower edges starts further left.
    bool swap;
    if (p[0].y != p[1].y) {
        const Line upper = MakeLine(p[0], p[1]);
        const double x = IsVerticalSlope(upper.slope) ? upper.intercept : (double(p[2].y) - upper.intercept) / upper.slope;
        swap = double(p[2].x) > x;
    } else {
        swap = p[0].x > p[1].x;
    }

    const int64_t y0 = p[0].y, y1 = p[1].y, y2 = p[2].y;
    const int64_t firstRow = std::max<int64_t>(y0, clip.y);
    const int64_t lastRow = std::min<int64_t>(y2, int64_t(clip.y) + clip.h - 1);
    const int64_t clipLeft = clip.x;
    const int64_t clipRight = int64_t(clip.x) + clip.w - 1;
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        const Qel::RowSpan& span = spans_.Row(uint32_t(y - y0));
        if (span.min >= span.max)
            continue;
        const double along = y2 == y0 ? d0 : Lerp(d0, d2, double(y - y0) / double(y2 - y0));
        double other;
        if (y <= y1)
            other = y1 == y0 ? d1 : Lerp(d0, d1, double(y - y0) / double(y1 - y0));
        else
            other = y2 == y1 ? d2 : Lerp(d1, d2, double(y - y1) / double(y2 - y1));
        const double left = swap ? other : along;
        const double right = swap ? along : other;

        // The right end (x = max) is left to the corners and the neighbouring triangles.
        const int64_t from = std::max<int64_t>(span.min, clipLeft);
        const int64_t to = std::min<int64_t>(int64_t(span.max) - 1, clipRight);
        if (from > to)
            continue;
        const double width = double(int64_t(span.max) - span.min);
        const int32_t row = int32_t(y - region.y);
        double* depths = workDepth_.Row(row);
        for (int64_t x = from; x <= to; ++x) {
            const double u = double(x - span.min) / width;
            const int32_t column = int32_t(x - region.x);
            depths[column] = Lerp(left, right, u);
            workMask_.Set(row, column);
        }
    }
}

// --- Publishing ------------------------------------------------------------------------------------

void _2DFootage::DepthPrim::Publish()
{
    ScopedLock lock(GetMutex());
    if (!publishedVertices_.Assign(workVertices_))
        publishedVertices_.Clear();
    if (!publishedLines_.Assign(workLines_))
        publishedLines_.Clear();
    if (!publishedTriangles_.Assign(workTriangles_))
        publishedTriangles_.Clear();
    publishedDepth_.Assign(workDepth_);
    publishedMask_.Assign(workMask_);
}

void _2DFootage::DepthPrim::PublishRect(const VertexRegion& rect)
{
    // The published grid equals the work grid outside the changed rectangle whenever it has the
    // work grid's region (every update leaves them equal), so only the rectangle is copied.
    const bool sameShape = publishedDepth_.region == workDepth_.region && publishedDepth_.IsValid() &&
                           publishedMask_.region == workMask_.region && !publishedMask_.words.IsEmpty();
    if (sameShape) {
        publishedDepth_.CopyFromInRect(workDepth_, rect);
        publishedMask_.CopyFromInRect(workMask_, rect);
        return;
    }
    publishedDepth_.Assign(workDepth_);
    publishedMask_.Assign(workMask_);
}

// --- Corner depths ---------------------------------------------------------------------------------

void _2DFootage::DepthPrim::SortWorkVertices()
{
    const uint32_t count = workVertices_.Count();
    if (depthOrder_.Resize(count) == nullptr && count != 0) {
        depthOrder_.Clear();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        depthOrder_[i] = i;
    const Vertex* v = workVertices_.Data();
    std::sort(depthOrder_.Data(), depthOrder_.Data() + count, [v](uint32_t a, uint32_t b) {
        const PixelPoint pa{v[a].x, v[a].y}, pb{v[b].x, v[b].y};
        return pa != pb ? pa < pb : a < b;
    });
}

double _2DFootage::DepthPrim::WorkDepthAt(PixelPoint p) const
{
    const uint32_t count = workVertices_.Count();
    const Vertex* v = workVertices_.Data();
    if (depthOrder_.Count() != count) {
        // The order could not be had: the first match by a plain walk.
        for (uint32_t i = 0; i < count; ++i) {
            if (v[i].x == p.x && v[i].y == p.y)
                return v[i].depth;
        }
        return 0.0;
    }
    const uint32_t* begin = depthOrder_.Data();
    const uint32_t* end = begin + count;
    const uint32_t* at = std::lower_bound(begin, end, p, [v](uint32_t index, PixelPoint key) {
        return PixelPoint{v[index].x, v[index].y} < key;
    });
    if (at == end || v[*at].x != p.x || v[*at].y != p.y)
        return 0.0;
    return v[*at].depth;
}

} // namespace Ostrel::Projects
