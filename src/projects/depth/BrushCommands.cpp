#include "projects/depth/BrushCommands.h"

#include <utility>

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
        // All three copies are had before any array changes: restoring some arrays and not the
        // others would leave triangles without their lines or vertices.
        Qel::Array<DepthPrim::Vertex> v;
        Qel::Array<DepthPrim::Line> l;
        Qel::Array<DepthPrim::Triangle> t;
        if (!v.Assign(vertices) || !l.Assign(lines) || !t.Assign(triangles))
            return;
        prim->vertices = std::move(v);
        prim->lines = std::move(l);
        prim->triangles = std::move(t);
        prim->isModified = true;
    }
    prim->NotifyOwner();
}

} // namespace Ostrel::Projects
