#include "projects/depth/PositionMap.h"

#include <algorithm>

#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "base/WorkAbandon.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/PartOwners.h"
#include "projects/footage2d/PassFailure.h"

namespace Ostrel::Projects {

namespace {

Detail::ILayerPartsOwner& Parts(_2DFootage::Layer& layer)
{
    return layer;
}

// Rows a worker un-projects between two looks at whether the pass was given up: an eighth of a
// photograph's rows take a worker a tenth of a second, more on a busy machine, and an open
// waits for the pass to stop.
constexpr int kRowsBetweenLooks = 64;

} // namespace

_2DFootage::PositionMap::Source _2DFootage::PositionMap::TakeSource(Layer& layer, uint32_t type,
                                                                     Qel::IntrusivePtr<DepthMap>& mapHolder,
                                                                     Qel::IntrusivePtr<DepthPrim>& primHolder) const
{
    Source source;
    if (type == kDepthTypePrim) {
        primHolder = layer.GetDepthPrim();
        if (primHolder) {
            source.depths = &primHolder->GetWorkDepth();
            source.coverage = &primHolder->GetWorkMask();
        }
    } else {
        mapHolder = layer.GetDepthMap();
        if (mapHolder) {
            source.depths = &mapHolder->GetDepthValues();
            source.coverage = &mapHolder->GetCoverageMask();
        }
    }
    return source;
}

void _2DFootage::PositionMap::Update()
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
    if (!footage)
        return;
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer)
        return;
    const uint32_t type = Parts(*layer).GetDepthType();
    Qel::IntrusivePtr<DepthMap> mapHolder;
    Qel::IntrusivePtr<DepthPrim> primHolder;
    const Source source = TakeSource(*layer, type, mapHolder, primHolder);
    if (!Prepare(source.depths ? source.depths->region : VertexRegion{}, type))
        return;
    isDirty = true;
    Build(*footage, *layer);
}

void _2DFootage::PositionMap::UpdateIncremental()
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
    if (!footage)
        return;
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer)
        return;
    Detail::ILayerPartsOwner& parts = *layer;
    const uint32_t type = parts.GetDepthType();
    Qel::IntrusivePtr<DepthMap> mapHolder;
    Qel::IntrusivePtr<DepthPrim> primHolder;
    const Source source = TakeSource(*layer, type, mapHolder, primHolder);
    const VertexRegion region = source.depths ? source.depths->region : VertexRegion{};

    const bool fullPass =
        (static_cast<const Detail::ILayerFootage&>(*footage).GetPassFlags() & Detail::IDrawImageOwner::kRebuildFull) != 0;
    if (!isDirty && !fullPass && region == positions.region && type == depthType) {
        if (parts.GetChangeFlags() & Detail::ILayerPartsOwner::kLayerChanged)
            dirtyRegion = region;
    } else if (!Prepare(region, type)) {
        // isDirty keeps its value: only a re-size that the depth objects asked for is reported
        // as a whole-layer change; one caused by the pass, the region or the type as a rectangle.
        return;
    }
    Build(*footage, *layer);
}

void _2DFootage::PositionMap::Clear()
{
    isDirty = false;
    {
        std::unique_lock grid(gridLock_);
        positions.Clear();
        isGridWhole_ = true;
    }
    validMask.Resize({});
    dirtyRegion = VertexRegion{};
    depthMin = 0.0;
    depthMax = 0.0;
    depthType = kNoDepthType;
    rangeBlocks_.Clear();
    rangeRegion_ = VertexRegion{};
}

bool _2DFootage::PositionMap::Prepare(const VertexRegion& region, uint32_t type)
{
    depthMin = 0.0;
    depthMax = 0.0;
    rangeRegion_ = VertexRegion{}; // the next build walks the whole source
    bool sized = false;
    {
        std::unique_lock grid(gridLock_);
        if (region.w < 1 || region.h < 1) {
            positions.Clear();
        } else if (!positions.Reset(region, Qel::Vector3<double>{0.0, 0.0, 0.0})) {
            positions.Clear();
        } else {
            sized = true;
        }
        // The fill is no surface: the grid is read again once the rebuild that follows wrote it.
        isGridWhole_ = !sized;
    }
    if (!sized && region.w >= 1 && region.h >= 1)
        Detail::NotePassFailure("a layer's position grid", region, sizeof(Qel::Vector3<double>));
    validMask.Resize(region);
    if (positions.IsValid() && !validMask.words.IsEmpty()) {
        dirtyRegion = region;
        depthType = type;
        return true;
    }
    {
        std::unique_lock grid(gridLock_);
        positions.Clear();
        isGridWhole_ = true;
    }
    validMask.Resize({});
    dirtyRegion = VertexRegion{};
    depthType = kNoDepthType;
    return false;
}

void _2DFootage::PositionMap::Build(_2DFootage& footage, Layer& layer)
{
    depthMin = 0.0;
    depthMax = 0.0;
    if (dirtyRegion.w == 0 || dirtyRegion.h == 0 || positions.values.IsEmpty()) {
        std::unique_lock grid(gridLock_);
        isGridWhole_ = true;
        return;
    }
    Detail::ILayerFootage& merge = footage;
    Detail::ILayerPartsOwner& parts = layer;
    const _2DFootageProperty::UnProjectionParam camera = merge.GetUnProjectionParam();

    Qel::IntrusivePtr<DepthMap> mapHolder;
    Qel::IntrusivePtr<DepthPrim> primHolder;
    const Source source = TakeSource(layer, depthType, mapHolder, primHolder);
    const Qel::IntrusivePtr<UnProjectionPlane> plane = layer.GetUnProjectionPlane();

    // Queries on other threads find the grid busy while the rectangle (or all of the grid) is
    // rewritten. Only the writes are inside: nothing here waits for another thread but the
    // pool's own workers.
    std::unique_lock grid(gridLock_);
    if (IRewriteSeam* seam = rewriteSeam_.load())
        seam->InsideRewrite();
    // Every vertex of the rectangle loses its point first, so one that the source no longer
    // covers (or that lies outside it) ends unset.
    positions.FillRect(dirtyRegion, Qel::Vector3<double>::Unset());
    validMask.ClearRect(dirtyRegion);
    if (plane && source.depths) {
        dirtyRegion = VertexRegion::Intersect(dirtyRegion, source.depths->region);
        const VertexRegion rows = dirtyRegion;
        const Depths& depths = *source.depths;
        auto band = [&](const Qel::Threading::Range<int>& range) {
            for (int y = range.begin; y < range.end && !Qel::ShouldAbandonWork(); y += kRowsBetweenLooks) {
                const int end = std::min(range.end, y + kRowsBetweenLooks);
                plane->UnprojectDepthMap(camera, positions, depths, {rows.x, y, rows.w, end - y});
            }
        };
        const Qel::Threading::Range<int> range{rows.y, rows.y + rows.h};
        if (rows.IsEmpty()) {
            // nothing of the rectangle lies in the source
        } else if (Qel::Threading::ThreadPool* pool = Qel::GetSecondWorkerPool()) {
            pool->RunParallelFor(range, band);
        } else {
            band(range);
        }
        validMask.CopyFromInRect(*source.coverage, dirtyRegion);
    }
    if (Qel::ShouldAbandonWork()) {
        // Given up part way: rows are missing, so the grid is no surface, and the pass that
        // follows rebuilds all of it as a whole change.
        isGridWhole_ = false;
        grid.unlock();
        isDirty = true;
        dirtyRegion = positions.region;
        return;
    }
    isGridWhole_ = true;
    grid.unlock();

    const VertexRegion changed =
        source.depths ? VertexRegion::Intersect(dirtyRegion, source.depths->region) : VertexRegion{};
    const bool wholeChange = isDirty;
    const VertexRegion rebuilt = dirtyRegion;
    if (isDirty) {
        merge.SetLayersChanged();
        parts.MarkCollisionMapDirty();
    } else {
        merge.AddDirtyRect(dirtyRegion);
        parts.AddCollisionMapDirtyRegion(dirtyRegion);
    }
    dirtyRegion = VertexRegion{};
    isDirty = false;
    parts.MarkDepthOverlayDirty(depthType, rebuilt, wholeChange);

    if (!source.depths) {
        rangeRegion_ = VertexRegion{};
        return;
    }
    UpdateDepthRange(*source.depths, changed);
}

void _2DFootage::PositionMap::UpdateDepthRange(const Depths& depths, const VertexRegion& changed)
{
    // The range is that of the whole source, not only of the rectangle; the blocks outside the
    // rectangle keep what their last walk found, since only the rectangle's depths changed.
    const VertexRegion d = depths.region;
    if (!depths.IsValid()) {
        rangeRegion_ = VertexRegion{};
        return;
    }
    const int32_t columns = (d.w + kRangeBlock - 1) / kRangeBlock;
    const int32_t rows = (d.h + kRangeBlock - 1) / kRangeBlock;
    VertexRegion walk{0, 0, columns, rows}; // in blocks
    if (!(rangeRegion_ == d) || rangeBlocks_.Count() != uint32_t(columns) * uint32_t(rows)) {
        if (!rangeBlocks_.Resize(uint32_t(columns) * uint32_t(rows), DepthRange{})) {
            rangeRegion_ = VertexRegion{};
            return;
        }
        rangeRegion_ = d;
    } else if (changed.IsEmpty()) {
        walk = VertexRegion{};
    } else {
        const int32_t c0 = (changed.x - d.x) / kRangeBlock, r0 = (changed.y - d.y) / kRangeBlock;
        const int32_t c1 = (changed.x + changed.w - 1 - d.x) / kRangeBlock;
        const int32_t r1 = (changed.y + changed.h - 1 - d.y) / kRangeBlock;
        walk = {c0, r0, c1 - c0 + 1, r1 - r0 + 1};
    }

    // An unset depth counts as 0, which the range always holds, so the loop needs no branch.
    auto walkRows = [&](const Qel::Threading::Range<int>& blockRows) {
        for (int32_t br = blockRows.begin; br < blockRows.end; ++br) {
            for (int32_t bc = walk.x; bc < walk.x + walk.w; ++bc) {
                const int32_t x0 = bc * kRangeBlock, x1 = std::min(d.w, x0 + kRangeBlock);
                const int32_t y0 = br * kRangeBlock, y1 = std::min(d.h, y0 + kRangeBlock);
                double low = 0.0, high = 0.0;
                for (int32_t y = y0; y < y1; ++y) {
                    const double* row = depths.Row(y);
                    for (int32_t x = x0; x < x1; ++x) {
                        const double v = Qel::IsInvalidCoordinate(row[x]) ? 0.0 : row[x];
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                }
                rangeBlocks_[uint32_t(br) * uint32_t(columns) + uint32_t(bc)] = DepthRange{low, high};
            }
        }
    };
    const Qel::Threading::Range<int> blockRows{walk.y, walk.y + walk.h};
    if (walk.IsEmpty()) {
        // nothing changed
    } else if (Qel::Threading::ThreadPool* pool = walk.h > 1 ? Qel::GetSecondWorkerPool() : nullptr;
               !pool || !pool->RunParallelFor(blockRows, walkRows)) {
        walkRows(blockRows);
    }
    double low = 0.0, high = 0.0;
    for (const DepthRange& block : rangeBlocks_) {
        low = std::min(low, block.low);
        high = std::max(high, block.high);
    }
    depthMin = low;
    depthMax = high;
}

} // namespace Ostrel::Projects
