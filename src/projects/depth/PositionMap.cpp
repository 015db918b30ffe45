#include "projects/depth/PositionMap.h"

#include <algorithm>

#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/PartOwners.h"

namespace Ostrel::Projects {

namespace {

Detail::ILayerPartsOwner& Parts(_2DFootage::Layer& layer)
{
    return layer;
}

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
    positions.Clear();
    validMask.Resize({});
    dirtyRegion = VertexRegion{};
    depthMin = 0.0;
    depthMax = 0.0;
    depthType = kNoDepthType;
}

bool _2DFootage::PositionMap::Prepare(const VertexRegion& region, uint32_t type)
{
    depthMin = 0.0;
    depthMax = 0.0;
    if (region.w < 1 || region.h < 1 || !positions.Reset(region, Qel::Vector3<double>{0.0, 0.0, 0.0}))
        positions.Clear();
    validMask.Resize(region);
    if (positions.IsValid() && !validMask.words.IsEmpty()) {
        dirtyRegion = region;
        depthType = type;
        return true;
    }
    positions.Clear();
    validMask.Resize({});
    dirtyRegion = VertexRegion{};
    depthType = kNoDepthType;
    return false;
}

void _2DFootage::PositionMap::Build(_2DFootage& footage, Layer& layer)
{
    depthMin = 0.0;
    depthMax = 0.0;
    if (dirtyRegion.w == 0 || dirtyRegion.h == 0 || positions.values.IsEmpty())
        return;
    Detail::ILayerFootage& merge = footage;
    Detail::ILayerPartsOwner& parts = layer;
    const _2DFootageProperty::UnProjectionParam camera = merge.GetUnProjectionParam();

    // Every vertex of the rectangle loses its point first, so one that the source no longer
    // covers (or that lies outside it) ends unset.
    positions.FillRect(dirtyRegion, Qel::Vector3<double>::Unset());
    validMask.ClearRect(dirtyRegion);

    Qel::IntrusivePtr<DepthMap> mapHolder;
    Qel::IntrusivePtr<DepthPrim> primHolder;
    const Source source = TakeSource(layer, depthType, mapHolder, primHolder);
    const Qel::IntrusivePtr<UnProjectionPlane> plane = layer.GetUnProjectionPlane();
    if (plane && source.depths) {
        dirtyRegion = VertexRegion::Intersect(dirtyRegion, source.depths->region);
        const VertexRegion rows = dirtyRegion;
        const Depths& depths = *source.depths;
        auto band = [&](const Qel::Threading::Range<int>& range) {
            plane->UnprojectDepthMap(camera, positions, depths, {rows.x, range.begin, rows.w, range.end - range.begin});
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

    if (isDirty) {
        merge.SetLayersChanged();
        parts.MarkCollisionMapDirty();
    } else {
        merge.AddDirtyRect(dirtyRegion);
        parts.AddCollisionMapDirtyRegion(dirtyRegion);
    }
    dirtyRegion = VertexRegion{};
    isDirty = false;
    parts.MarkDepthOverlayDirty(depthType);

    if (!source.depths)
        return;
    // Over the whole source, not only the rectangle. An unset depth counts as 0, which the range
    // always holds, so the loop needs no branch.
    double low = 0.0, high = 0.0;
    for (const double value : source.depths->values) {
        const double v = Qel::IsInvalidCoordinate(value) ? 0.0 : value;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    depthMin = low;
    depthMax = high;
}

} // namespace Ostrel::Projects
