#pragma once
// Fills a 2D footage's merged and unmasked position grids as its rebuild pass would for one flat
// layer facing the camera at a given forward depth: every vertex of the region un-projected
// through the footage's own camera. The listed holes are unset in the merged grid only, as the
// draw image's mask would unset them. Call it where the footage's processing runs (or before
// handing the footage to that thread); the rebuild writes these grids without a lock.
#include <cstdint>
#include <utility>
#include <vector>

#include "projects/depth/UnProjector.h"
#include "projects/footage2d/_2DFootage.h"

namespace TestSupport {

inline bool FillFootageGrids(Ostrel::Projects::_2DFootage& footage, const Ostrel::Projects::Detail::VertexRegion& region,
                             double depth, const std::vector<std::pair<int32_t, int32_t>>& holes = {})
{
    using namespace Ostrel::Projects;
    _2DFootageProperty::UnProjectionParam camera = footage.GetUnProjectionParam();
    if (camera.imageSize.x == 0 || camera.imageSize.y == 0)
        camera.imageSize = {uint32_t(region.x + region.w - 1), uint32_t(region.y + region.h - 1)};
    const Ostrel::Projects::Detail::UnProjector unprojector(camera, {0.0, 0.0, -1.0}, {0.0, 0.0, depth});
    if (!footage.unmaskedGrid.Reset(region))
        return false;
    for (int32_t j = 0; j < region.h; ++j) {
        Qel::Vector3<double>* row = footage.unmaskedGrid.Row(j);
        for (int32_t i = 0; i < region.w; ++i)
            row[i] = unprojector.UnprojectPixel(region.x + i, region.y + j);
    }
    if (!footage.mergedGrid.Assign(footage.unmaskedGrid))
        return false;
    for (auto [x, y] : holes)
        footage.mergedGrid.FillRect({x, y, 1, 1}, Qel::Vector3<double>::Unset());
    return true;
}

} // namespace TestSupport
