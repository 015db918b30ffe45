// What the depth tools work on: the current layer of the project's active 2D footage and its
// depth objects.
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

namespace {

_2DFootage::LayerPtr CurrentLayer(Project* project)
{
    if (!project)
        return _2DFootage::LayerPtr();
    const FootagePtr footage = project->GetActiveFootage();
    _2DFootage* footage2d = _2DFootage::CastFrom(footage.Get());
    return footage2d ? footage2d->GetCurrentLayer() : _2DFootage::LayerPtr();
}

uint32_t DepthTypeOf(const _2DFootage::Layer& layer)
{
    return layer.GetProperty().depthType;
}

} // namespace

Qel::IntrusivePtr<_2DFootage::DepthMap> _2DFootageToolbox::GetCurrentDepthMap(Project* project)
{
    const _2DFootage::LayerPtr layer = CurrentLayer(project);
    if (!layer || DepthTypeOf(*layer) != kDepthTypeMap)
        return Qel::IntrusivePtr<_2DFootage::DepthMap>();
    return layer->GetDepthMap();
}

Qel::IntrusivePtr<_2DFootage::DepthPrim> _2DFootageToolbox::GetCurrentDepthPrim(Project* project)
{
    const _2DFootage::LayerPtr layer = CurrentLayer(project);
    if (!layer || DepthTypeOf(*layer) != kDepthTypePrim)
        return Qel::IntrusivePtr<_2DFootage::DepthPrim>();
    return layer->GetDepthPrim();
}

Qel::IntrusivePtr<UnProjectionPlane> _2DFootageToolbox::GetCurrentUnProjectionPlane(Project* project)
{
    const _2DFootage::LayerPtr layer = CurrentLayer(project);
    return layer ? layer->GetUnProjectionPlane() : Qel::IntrusivePtr<UnProjectionPlane>();
}

} // namespace Ostrel::Projects
