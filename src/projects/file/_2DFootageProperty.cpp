#include "projects/file/_2DFootageProperty.h"

#include <cmath>

namespace Ostrel::Projects::_2DFootageProperty {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Exact comparison in which NaN differs from everything, itself included.
bool Differs(double a, double b) { return !(a == b); }

// 1 / half the reference screen along the measured side; 0 for a zero-sized side.
double ScreenScale(const UnProjectionParam& p)
{
    const double half = p.measureScreenSize != 0 ? p.screenSize.y * 0.5 : p.screenSize.x * 0.5;
    return half == 0.0 ? 0.0 : 1.0 / half;
}

} // namespace

bool UnProjectionParam::MergeProjection(const ProjectProperty& project)
{
    const ProjectProperty::ProjectionParam& camera = project.projectionParam;
    bool changed = false;
    if (!isEnableScreenSize && (screenSize.x != camera.screenSize.x || screenSize.y != camera.screenSize.y)) {
        screenSize = camera.screenSize;
        changed = true;
    }
    if (!isEnableMeasureScreenSize && measureScreenSize != camera.measureScreenSize) {
        measureScreenSize = camera.measureScreenSize;
        changed = true;
    }
    if (!isEnableFov && Differs(fov, camera.fov)) {
        fov = camera.fov;
        changed = true;
    }
    if (!isEnableBanishingPoint &&
        (Differs(banishingPoint.x, camera.banishingPoint.x) || Differs(banishingPoint.y, camera.banishingPoint.y))) {
        banishingPoint = camera.banishingPoint;
        changed = true;
    }
    if (!isEnableAnchorPoint && (Differs(anchorPoint.x, 0.0) || Differs(anchorPoint.y, 0.0))) {
        anchorPoint = {0.0, 0.0};
        changed = true;
    }
    if (!isEnablePosition && (Differs(position.x, 0.0) || Differs(position.y, 0.0))) {
        position = {0.0, 0.0};
        changed = true;
    }
    return changed;
}

Qel::Vector2<double> UnProjectionParam::ProjectToImage(const Qel::Vector3<double>& point) const
{
    const double t = std::tan(fov * 0.5 * kRadiansPerDegree);
    const double ax = imageSize.x * 0.5 + anchorPoint.x - position.x;
    const double ay = imageSize.y * 0.5 + anchorPoint.y - position.y;
    const double m = t * ScreenScale(*this) * point.z;
    if (m == 0.0)
        return {ax, ay};
    return {point.x / m + ax, ay - point.y / m};
}

} // namespace Ostrel::Projects::_2DFootageProperty
