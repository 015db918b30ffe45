#pragma once
// Stand-in for a layer's depth primitives until the primitive code exists: the object with its
// owner link and data mutex, and the per-vertex depth raster that the rebuild would publish
// (filled by tests here). The real primitives replace this file.
#include "projects/depth/ValueMap.h"
#include "projects/model/Instance.h"
#include "projects/model/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::DepthPrim final : public Detail::InstanceBindBase<DepthPrim, Layer> {
public:
    using Map = Detail::ValueMap<Detail::VertexRegion, double>;

    explicit DepthPrim(Layer* owner = nullptr) : InstanceBindBase(owner) {}

    // The published depth raster; guarded by the data mutex.
    Map depthValues;
};

} // namespace Ostrel::Projects
