#pragma once
// Un-projection of a whole depth grid into a position grid through a footage camera and a layer's
// plane, and the narrow view of the plane that it reads. The position map runs it once per row
// band from its parallel-for; bands write disjoint rows, so no lock is held while it loops.
#include "base/Geometry.h"
#include "base/Lock.h"
#include "projects/depth/UnProjector.h"
#include "projects/depth/ValueMap.h"

namespace Ostrel::Projects::Detail {

using DepthValueMap = ValueMap<VertexRegion, double>;
using PositionValueMap = ValueMap<VertexRegion, Qel::Vector3<double>>;

// What the un-projection reads of a layer's plane: its data mutex and, under it, the plane's
// normal (`direction`) and a point on it (`position`), both in the camera's forward frame.
class IUnProjectionPlaneGeometry {
public:
    virtual Qel::Threading::Mutex& GetDataMutex() = 0;
    // Read with the data mutex held.
    virtual Qel::Vector3<double> GetDirection() const = 0;
    virtual Qel::Vector3<double> GetPosition() const = 0;

protected:
    ~IUnProjectionPlaneGeometry() = default;
};

// Fills positions from depths over rect ∩ positions ∩ depths: with the flat normal the closed
// form ((x - cx') k z', -(y - cy') k z', -z'), z' = plane depth - D (no behind-the-camera test),
// otherwise UnprojectPixelAtDepth. Unset depths give unset points. The plane is read once, under
// its data mutex, which is released before the loop.
void UnprojectDepthMap(IUnProjectionPlaneGeometry& plane, const _2DFootageProperty::UnProjectionParam& param,
                       PositionValueMap& positions, const DepthValueMap& depths, const VertexRegion& rect);

// The loop itself, for a camera already built.
void UnprojectDepthMap(const UnProjector& camera, PositionValueMap& positions, const DepthValueMap& depths,
                       const VertexRegion& rect);

} // namespace Ostrel::Projects::Detail
