#pragma once
// The pinhole camera of a 2D footage turned round: a grid vertex with a depth becomes a 3D point
// by casting the camera ray through the vertex and meeting the layer's plane moved by the depth.
//
// Frames: the plane (normal n, point q) lives in the camera's forward frame (x right, y up,
// z into the picture, camera at the origin). Pixel coordinates grow right and down. Results are
// in the viewing frame, the forward frame with z negated: (X, Y, -T) for forward depth T. A ray
// that misses the plane, a hit behind the camera and an unset depth give the unset point.
#include <cstdint>

#include "base/Geometry.h"
#include "projects/file/_2DFootageProperty.h"

namespace Ostrel::Projects::Detail {

// Gaussian elimination with partial pivoting of the augmented 3 x 4 system rows (in place):
// each column's pivot is the first row, from the current one down, with the largest magnitude.
// False (out untouched) when a pivot is below the double epsilon: no unique solution.
bool SolveLinear3(double rows[3][4], double out[3]);

// The per-plane set-up of every un-projection; built on demand, never cached.
class UnProjector {
public:
    using UnProjectionParam = _2DFootageProperty::UnProjectionParam;

    UnProjector(const UnProjectionParam& param, const Qel::Vector3<double>& normal, const Qel::Vector3<double>& point);

    // The plain ray through `center` met with the plane.
    Qel::Vector3<double> UnprojectToPlane(double px, double py) const;
    // Depth from the plain ray; x and y measured from `anchoredCenter` when a banishing point
    // is set.
    Qel::Vector3<double> UnprojectToPlaneAnchored(double px, double py) const;
    Qel::Vector3<double> UnprojectPixel(int32_t x, int32_t y) const;
    // As UnprojectPixel with the plane moved by `depth` along its normal (with the flat normal a
    // positive depth comes towards the camera); an unset depth gives the unset point.
    Qel::Vector3<double> UnprojectPixelAtDepth(int32_t x, int32_t y, double depth) const;

    Qel::Vector2<double> center;
    Qel::Vector2<double> anchoredCenter;
    double planeDepth;
    bool isFlat;     // normal exactly (0, 0, -1): the closed form applies
    bool isAnchored; // a banishing point is set
    double scale;    // 1 / half the reference screen; 0 for a zero-sized screen
    double pixelScale; // k: ray slope per pixel
    double planeDepthScale;
    Qel::Vector3<double> normal;
    double planeOffset; // q . n

private:
    // Forward depth T of the ray through (px, py) on the plane n . P = offset; false when the ray
    // misses the plane or meets it on or behind the camera.
    bool Intersect(double px, double py, double offset, double& X, double& Y, double& T) const;
    Qel::Vector3<double> Anchored(double px, double py, double offset) const;
};

} // namespace Ostrel::Projects::Detail
