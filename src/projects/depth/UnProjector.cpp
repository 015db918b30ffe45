#include "projects/depth/UnProjector.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Ostrel::Projects::Detail {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon(); // 2.220446049250313e-16

} // namespace

bool SolveLinear3(double rows[3][4], double out[3])
{
    for (int k = 0; k < 3; ++k) {
        int pivot = k;
        for (int i = k + 1; i < 3; ++i) {
            if (std::fabs(rows[i][k]) > std::fabs(rows[pivot][k])) // strict: the first on ties
                pivot = i;
        }
        // Also refuses NaN pivots: the comparison below is false for them.
        if (!(std::fabs(rows[pivot][k]) >= kEpsilon))
            return false;
        if (pivot != k) {
            for (int j = 0; j < 4; ++j)
                std::swap(rows[k][j], rows[pivot][j]);
        }
        for (int i = k + 1; i < 3; ++i) {
            // From the right, so that rows[i][k] is still the original factor until last.
            for (int j = 3; j >= k; --j)
                rows[i][j] = rows[i][j] - (rows[k][j] * rows[i][k]) / rows[k][k];
        }
    }
    double x[3];
    for (int i = 2; i >= 0; --i) {
        double sum = rows[i][3];
        for (int j = i + 1; j < 3; ++j)
            sum -= rows[i][j] * x[j];
        x[i] = sum / rows[i][i];
    }
    out[0] = x[0];
    out[1] = x[1];
    out[2] = x[2];
    return true;
}

UnProjector::UnProjector(const UnProjectionParam& p, const Qel::Vector3<double>& n, const Qel::Vector3<double>& q)
{
    center = {p.imageSize.x * 0.5 + p.anchorPoint.x - p.position.x, p.imageSize.y * 0.5 + p.anchorPoint.y - p.position.y};
    isAnchored = p.banishingPoint.x != 0.0 || p.banishingPoint.y != 0.0;
    anchoredCenter = isAnchored ? Qel::Vector2<double>{center.x + p.banishingPoint.x, center.y + p.banishingPoint.y}
                                : center;
    planeDepth = q.z;
    isFlat = n.x == 0.0 && n.y == 0.0 && n.z == -1.0;
    const double half = p.measureScreenSize != 0 ? p.screenSize.y * 0.5 : p.screenSize.x * 0.5;
    scale = half == 0.0 ? 0.0 : 1.0 / half;
    pixelScale = std::tan(p.fov * 0.5 * kRadiansPerDegree) * scale;
    planeDepthScale = pixelScale * q.z;
    normal = n;
    planeOffset = q.x * n.x + q.y * n.y + q.z * n.z;
}

bool UnProjector::Intersect(double px, double py, double offset, double& X, double& Y, double& T) const
{
    const double a = (px - center.x) * pixelScale;
    const double b = -(py - center.y) * pixelScale;
    double rows[3][4] = {
        {-1.0, 0.0, a, 0.0},
        {0.0, -1.0, b, 0.0},
        {normal.x, normal.y, normal.z, offset},
    };
    double solution[3];
    if (!SolveLinear3(rows, solution))
        return false;
    X = solution[0];
    Y = solution[1];
    T = solution[2];
    return T > 0.0; // NaN fails too
}

Qel::Vector3<double> UnProjector::UnprojectToPlane(double px, double py) const
{
    double X, Y, T;
    if (!Intersect(px, py, planeOffset, X, Y, T))
        return Qel::Vector3<double>::Unset();
    return {X, Y, -T};
}

Qel::Vector3<double> UnProjector::Anchored(double px, double py, double offset) const
{
    double X, Y, T;
    if (!Intersect(px, py, offset, X, Y, T))
        return Qel::Vector3<double>::Unset();
    if (isAnchored) {
        X = (px - anchoredCenter.x) * pixelScale * T;
        Y = -(py - anchoredCenter.y) * pixelScale * T;
    }
    return {X, Y, -T};
}

Qel::Vector3<double> UnProjector::UnprojectToPlaneAnchored(double px, double py) const
{
    return Anchored(px, py, planeOffset);
}

Qel::Vector3<double> UnProjector::UnprojectPixel(int32_t x, int32_t y) const
{
    return Anchored(double(x), double(y), planeOffset);
}

Qel::Vector3<double> UnProjector::UnprojectPixelAtDepth(int32_t x, int32_t y, double depth) const
{
    if (Qel::IsInvalidCoordinate(depth))
        return Qel::Vector3<double>::Unset();
    return Anchored(double(x), double(y), planeOffset + depth);
}

} // namespace Ostrel::Projects::Detail
