#pragma once
// A depth raster shared by counted reference: a layer's lattice (node units), which its undo
// steps keep alive after the depth map replaced it, and the snapshot or clipboard rasters of
// the depth tools (node or vertex units). A lattice is replaced, never resized.
#include "base/Counted.h"
#include "base/Memory.h"
#include "projects/depth/ValueMap.h"

namespace Ostrel::Projects::Detail {

class PhysicalDepthMap final : public Qel::CountedBase<PhysicalDepthMap, Qel::Allocator, Qel::Threading::SafePolicy>,
                               public ValueMap<VertexRegion, double> {
public:
    PhysicalDepthMap() = default;
    PhysicalDepthMap(const PhysicalDepthMap&) = delete;
    PhysicalDepthMap& operator=(const PhysicalDepthMap&) = delete;
};

using PhysicalDepthMapPtr = Qel::IntrusivePtr<PhysicalDepthMap, Qel::Threading::SafePolicy>;

} // namespace Ostrel::Projects::Detail
