#include "projects/depth/DepthUnprojection.h"

namespace Ostrel::Projects::Detail {

void UnprojectDepthMap(IUnProjectionPlaneGeometry& plane, const _2DFootageProperty::UnProjectionParam& param,
                       PositionValueMap& positions, const DepthValueMap& depths, const VertexRegion& rect)
{
    const VertexRegion area =
        VertexRegion::Intersect(VertexRegion::Intersect(rect, positions.region), depths.region);
    if (area.IsEmpty() || !positions.IsValid() || !depths.IsValid())
        return;
    Qel::Vector3<double> normal, point;
    {
        Qel::Threading::ScopedLock lock(plane.GetDataMutex());
        normal = plane.GetDirection();
        point = plane.GetPosition();
    }
    UnprojectDepthMap(UnProjector(param, normal, point), positions, depths, area);
}

void UnprojectDepthMap(const UnProjector& camera, PositionValueMap& positions, const DepthValueMap& depths,
                       const VertexRegion& rect)
{
    const VertexRegion area =
        VertexRegion::Intersect(VertexRegion::Intersect(rect, positions.region), depths.region);
    if (area.IsEmpty() || !positions.IsValid() || !depths.IsValid())
        return;
    const Qel::Vector3<double> unset = Qel::Vector3<double>::Unset();
    for (int32_t y = area.y; y < area.y + area.h; ++y) {
        Qel::Vector3<double>* out = positions.Row(y - positions.region.y) + (area.x - positions.region.x);
        const double* in = depths.Row(y - depths.region.y) + (area.x - depths.region.x);
        if (camera.isFlat) {
            const double k = camera.pixelScale;
            const double dy = -(double(y) - camera.anchoredCenter.y) * k;
            for (int32_t i = 0; i < area.w; ++i) {
                const double depth = in[i];
                if (Qel::IsInvalidCoordinate(depth)) {
                    out[i] = unset;
                    continue;
                }
                const double z = camera.planeDepth - depth;
                const double dx = (double(area.x + i) - camera.anchoredCenter.x) * k;
                out[i] = {dx * z, dy * z, -z};
            }
        } else {
            for (int32_t i = 0; i < area.w; ++i)
                out[i] = camera.UnprojectPixelAtDepth(area.x + i, y, in[i]);
        }
    }
}

} // namespace Ostrel::Projects::Detail
