#pragma once
// The brush footprint of the depth tools: a filled disc of image vertices, d vertices across,
// laid into a RegionMask around the vertex under the pointer. Diameters 1 to 4 are drawn from
// fixed shapes; larger ones from a midpoint walk over one octant, mirrored eight ways and filled
// row by row, so every footprint is symmetric about the centre of its d x d square.
#include <cstdint>

#include "base/Geometry.h"
#include "imaging/RegionMask.h"

namespace Ostrel::Projects {

// The mask covers {cx - d/2, cy - d/2, d, d} (d/2 rounded down) with the disc's bits set.
// False, with the mask emptied, for diameter 0 or a square that does not fit int32 or the
// block cap (the brush size comes from project files), or when memory runs out.
bool RasteriseBrushCircle(Detail::RegionMask& mask, const Qel::Point2i& centre, uint32_t diameter);

} // namespace Ostrel::Projects
