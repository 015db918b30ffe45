#pragma once
// A footage seen through its own camera, as the view shows a new footage: the projection that
// maps a chosen rectangle of the picture onto the viewport, and a relief of varying depth for its
// layer. Shared by the tests and the benchmark of the mesh's levels of detail.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/Gl.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/Layer.h"
#include "projects/footage2d/_2DFootage.h"

namespace TestSupport {

// The nearest and farthest distance of the footage's merged positions from its camera; 1 and 2
// when it has none.
inline void FootageDepthRange(const Ostrel::Projects::_2DFootage& footage, double& nearest, double& farthest)
{
    nearest = std::numeric_limits<double>::max();
    farthest = 0.0;
    for (const Qel::Vector3<double>& v : footage.mergedGrid.values) {
        if (v.IsSet()) {
            nearest = std::min(nearest, -v.z);
            farthest = std::max(farthest, -v.z);
        }
    }
    if (farthest <= 0.0 || nearest <= 0.0) {
        nearest = 1.0;
        farthest = 2.0;
    }
}

// Viewport width x height, identity model-view and the footage camera's frustum through the
// picture's pixels [x0, x1) x [y0, y1) (rows downwards), so that they fill the viewport; near
// and far around the distances given.
inline void LookThroughFootageCamera(const Ostrel::Projects::_2DFootage& footage, int width, int height, double x0,
                                     double y0, double x1, double y1, double nearest, double farthest)
{
    const Ostrel::Projects::_2DFootageProperty::UnProjectionParam p = footage.GetUnProjectionParam();
    const double cx = p.imageSize.x * 0.5 + p.anchorPoint.x - p.position.x;
    const double cy = p.imageSize.y * 0.5 + p.anchorPoint.y - p.position.y;
    const double half = p.measureScreenSize != 0 ? p.screenSize.y * 0.5 : p.screenSize.x * 0.5;
    const double scale = std::tan(p.fov * 0.5 * 3.14159265358979323846 / 180.0) / half;
    const double n = nearest * 0.5;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum((x0 - cx) * scale * n, (x1 - cx) * scale * n, (cy - y1) * scale * n, (cy - y0) * scale * n, n,
              farthest * 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The distance of the layer's plane from the camera along its normal: the scale of depths.
inline double PlaneDistanceOf(const Ostrel::Projects::_2DFootage::LayerPtr& layer)
{
    const auto p = layer->GetUnProjectionPlane()->GetProperty();
    return std::fabs(p.position.x * p.direction.x + p.position.y * p.direction.y + p.position.z * p.direction.z);
}

// Every lattice node of the layer to a relief of up to `fraction` of the plane's distance: a
// slope, a hill and gentle waves, so that depth changes everywhere but smoothly. False when the
// layer has no lattice yet.
inline bool ShapeRelief(const Ostrel::Projects::_2DFootage::LayerPtr& layer, double fraction)
{
    const double d = PlaneDistanceOf(layer) * fraction;
    return layer->GetDepthMap()->EditLattice(
        {-1000, -1000, 4000, 4000}, [&](Ostrel::Projects::_2DFootage::DepthMap::Map& lattice) {
            const Ostrel::Projects::Detail::VertexRegion& r = lattice.region;
            for (int32_t y = 0; y < r.h; ++y) {
                for (int32_t x = 0; x < r.w; ++x) {
                    const double u = double(x) / std::max(1, r.w - 1), v = double(y) / std::max(1, r.h - 1);
                    const double hill = std::exp(-((u - 0.4) * (u - 0.4) + (v - 0.55) * (v - 0.55)) * 12.0);
                    lattice.Row(y)[x] =
                        d * (0.3 * u + 0.2 * v * v + 0.4 * hill + 0.1 * std::sin(u * 9.0) * std::cos(v * 7.0));
                }
            }
        });
}

} // namespace TestSupport
