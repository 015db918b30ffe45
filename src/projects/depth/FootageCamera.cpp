#include "projects/depth/FootageCamera.h"

namespace Ostrel::Projects::Detail {

_2DFootageProperty::UnProjectionParam GetUnProjectionParam(IUnProjectionFootage& footage)
{
    using _2DFootageProperty::UnProjectionParam;
    UnProjectionParam stored;
    {
        Qel::Threading::ScopedLock lock(footage.GetDataMutex());
        stored = footage.GetStoredUnProjectionParam();
    }
    ProjectProperty project;
    if (!footage.CopyProjectProperty(project))
        return stored;

    UnProjectionParam result; // defaults: 1920 x 1080, horizontal, 45 degrees, zero pairs, no locks
    result.MergeProjection(project);
    uint32_t width = 0, height = 0;
    if (footage.GetDrawImageSize(width, height))
        result.imageSize = {width, height};
    else
        result.imageSize = {0, 0};
    if (stored.isEnableScreenSize)
        result.screenSize = stored.screenSize;
    // The measured side always comes from the footage's own record, which follows the project
    // through the merge whenever the project's settings change.
    result.measureScreenSize = stored.measureScreenSize;
    if (stored.isEnableFov)
        result.fov = stored.fov;
    if (stored.isEnableBanishingPoint)
        result.banishingPoint = stored.banishingPoint;
    result.anchorPoint = stored.isEnableAnchorPoint ? stored.anchorPoint : Qel::Vector2<double>{0.0, 0.0};
    result.position = stored.isEnablePosition ? stored.position : Qel::Vector2<double>{0.0, 0.0};
    return result;
}

} // namespace Ostrel::Projects::Detail
