#include "projects/depth/BrushCommands.h"

#include <type_traits>

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

// _2DFootageDepthMapBrushCommand -----------------------------------------------------------------

bool _2DFootageDepthMapBrushCommand::Begin(const Qel::IntrusivePtr<_2DFootage::Layer>& layer)
{
    layer_ = layer;
    const Qel::IntrusivePtr<_2DFootage::DepthMap> map = layer ? layer->GetDepthMap() : nullptr;
    if (!map)
        return false;
    ScopedLock lock(map->GetMutex());
    const _2DFootage::DepthMap::LatticePtr lattice = map->GetLattice();
    if (!map->IsLatticeCurrent() || !lattice)
        return false;
    return before_.Assign(*lattice);
}

void _2DFootageDepthMapBrushCommand::Finish()
{
    if (!before_.values.IsEmpty() && !changedRegion_.IsEmpty() && afterChanged_.Reset(changedRegion_, 0.0)) {
        const Qel::IntrusivePtr<_2DFootage::DepthMap> map = layer_ ? layer_->GetDepthMap() : nullptr;
        if (map) {
            ScopedLock lock(map->GetMutex());
            if (const _2DFootage::DepthMap::LatticePtr lattice = map->GetLattice())
                afterChanged_.CopyFrom(*lattice);
        }
        if (beforeChanged_.Reset(changedRegion_, 0.0))
            beforeChanged_.CopyFrom(before_);
    }
    before_.Clear();
}

void _2DFootageDepthMapBrushCommand::Restore(const Map& raster)
{
    if (raster.values.IsEmpty() || !layer_)
        return;
    const Qel::IntrusivePtr<_2DFootage::DepthMap> map = layer_->GetDepthMap();
    if (!map)
        return;
    ScopedLock lock(map->GetMutex());
    const _2DFootage::DepthMap::LatticePtr lattice = map->GetLattice();
    if (!lattice || !lattice->IsValid())
        return;
    lattice->CopyFrom(raster);
    map->MarkLatticeChanged();
}

// _2DFootageDepthPrimBrushCommand ----------------------------------------------------------------

// Restore relies on copies into reserved room that cannot fail.
static_assert(std::is_trivially_copyable_v<_2DFootage::DepthPrim::Vertex> &&
              std::is_trivially_copyable_v<_2DFootage::DepthPrim::Line> &&
              std::is_trivially_copyable_v<_2DFootage::DepthPrim::Triangle>);

bool _2DFootageDepthPrimBrushCommand::Begin(const Qel::IntrusivePtr<_2DFootage::Layer>& layer)
{
    layer_ = layer;
    const Qel::IntrusivePtr<DepthPrim> prim = layer ? layer->GetDepthPrim() : nullptr;
    if (prim) {
        ScopedLock lock(prim->GetMutex());
        if (beforeVertices_.Assign(prim->vertices) && beforeLines_.Assign(prim->lines) &&
            beforeTriangles_.Assign(prim->triangles))
            return true;
    }
    beforeVertices_.RemoveAll();
    beforeLines_.RemoveAll();
    beforeTriangles_.RemoveAll();
    return false;
}

void _2DFootageDepthPrimBrushCommand::Finish()
{
    const Qel::IntrusivePtr<DepthPrim> prim = layer_ ? layer_->GetDepthPrim() : nullptr;
    if (!prim)
        return;
    ScopedLock lock(prim->GetMutex());
    hasAfter_ = afterVertices_.Assign(prim->vertices) && afterLines_.Assign(prim->lines) &&
                afterTriangles_.Assign(prim->triangles);
}

void _2DFootageDepthPrimBrushCommand::Restore(const Qel::Array<DepthPrim::Vertex>& vertices,
                                              const Qel::Array<DepthPrim::Line>& lines,
                                              const Qel::Array<DepthPrim::Triangle>& triangles)
{
    const Qel::IntrusivePtr<DepthPrim> prim = layer_ ? layer_->GetDepthPrim() : nullptr;
    if (!prim)
        return;
    {
        ScopedLock lock(prim->GetMutex());
        // All three or none: lines and triangles stand on the vertices, so a set restored in part
        // would leave them on points that are no vertex. Once the room is there, the copies
        // cannot fail.
        auto room = [](auto& array, uint32_t count) { return count == 0 || array.Reserve(count) != nullptr; };
        if (!room(prim->vertices, vertices.Count()) || !room(prim->lines, lines.Count()) ||
            !room(prim->triangles, triangles.Count()))
            return;
        prim->vertices.Assign(vertices);
        prim->lines.Assign(lines);
        prim->triangles.Assign(triangles);
        prim->isModified = true;
    }
    prim->NotifyOwner();
}

} // namespace Ostrel::Projects
