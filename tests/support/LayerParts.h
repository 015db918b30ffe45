#pragma once
// Reading (and clearing) what a depth layer's parts were told to redo, for tests of the parts
// that tell them: the position map's and the collision map's dirty regions.
#include "projects/depth/CollisionMap.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/_2DFootage.h"

namespace TestSupport {

inline Ostrel::Projects::Detail::VertexRegion TakePositionMapDirtyRegion(Ostrel::Projects::_2DFootage::Layer& layer)
{
    const auto map = layer.GetPositionMap();
    if (!map)
        return {};
    const Ostrel::Projects::Detail::VertexRegion taken = map->dirtyRegion;
    map->dirtyRegion = {};
    return taken;
}

inline Ostrel::Projects::Detail::VertexRegion TakeCollisionMapDirtyRegion(Ostrel::Projects::_2DFootage::Layer& layer)
{
    const auto map = layer.GetCollisionMap();
    if (!map)
        return {};
    const Ostrel::Projects::Detail::VertexRegion taken = map->dirtyRegion;
    map->dirtyRegion = {};
    return taken;
}

} // namespace TestSupport
