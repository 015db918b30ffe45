#include "projects/depth/DepthClipboard.h"

#include <utility>

#include "base/Geometry.h"
#include "projects/depth/DepthMap.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using Map = Detail::ValueMap<Detail::VertexRegion, double>;

namespace {

void Store(const Map& published)
{
    if (!published.IsValid())
        return;
    const Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Qel::MakeCounted<Clipboard2DFootageDepthMapData>();
    if (!payload)
        return;
    payload->raster.Assign(published);
    // The primitives' raster marks vertices it holds no depth for (beyond the picture and the
    // triangles); they travel as 0.0, so that a lattice pasted from them gets no such marker as
    // a depth.
    for (double& value : payload->raster.values) {
        if (Qel::IsInvalidCoordinate(value))
            value = 0.0;
    }
    Zorbel::SetClipboardData(payload.Get());
}

// An undo or redo step's change of the current lattice under its mutex: change returns false to
// leave the lattice alone; otherwise the whole lattice counts as changed. Nothing when the
// lattice is not current any more.
template <class Change>
void ChangeLattice(_2DFootage::DepthMap& map, Change&& change)
{
    {
        ScopedLock lock(map.GetMutex());
        const _2DFootage::DepthMap::LatticePtr lattice = map.GetLattice();
        if (!map.IsLatticeCurrent() || !lattice || !change(*lattice))
            return;
        map.ClearPublishedDepth();
    }
    map.MarkLatticeChanged();
}

// Copies the lattice's values into the same-sized lattice (an undo step's saved state).
void RestoreLattice(_2DFootage::DepthMap& map, const Map& saved)
{
    ChangeLattice(map, [&](auto& lattice) {
        if (!(lattice.region == saved.region) || lattice.values.Count() != saved.values.Count())
            return false;
        for (uint32_t i = 0; i < saved.values.Count(); ++i)
            lattice.values[i] = saved.values[i];
        return true;
    });
}

void ZeroLattice(_2DFootage::DepthMap& map)
{
    ChangeLattice(map, [](auto& lattice) {
        for (double& value : lattice.values)
            value = 0.0;
        return true;
    });
}

// A change of the primitives' vertex depths under their mutex, told to the owner.
template <class Change>
void ChangeDepths(_2DFootage::DepthPrim& prim, Change&& change)
{
    {
        ScopedLock lock(prim.GetMutex());
        change();
        prim.isModified = true;
    }
    prim.NotifyOwner();
}

void ZeroDepths(_2DFootage::DepthPrim& prim)
{
    ChangeDepths(prim, [&] {
        for (_2DFootage::DepthPrim::Vertex& v : prim.vertices)
            v.depth = 0.0;
    });
}

} // namespace

// --- Payload -------------------------------------------------------------------------------------

void Clipboard2DFootageDepthMapData::StoreDepthMap(const _2DFootage::DepthMap& map)
{
    Map published;
    if (map.CopyPublished(&published, nullptr))
        Store(published);
}

void Clipboard2DFootageDepthMapData::StoreDepthPrim(const _2DFootage::DepthPrim& prim)
{
    Store(prim.GetPublishedDepth());
}

Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> Clipboard2DFootageDepthMapData::GetCurrent()
{
    const Qel::IntrusivePtr<Zorbel::IClipboardData> data = Zorbel::GetClipboardData();
    if (!data || !data->IsKindOf(&kTypeTag))
        return {};
    return Qel::IntrusivePtr<Clipboard2DFootageDepthMapData>(static_cast<Clipboard2DFootageDepthMapData*>(data.Get()));
}

// --- Lattice commands ----------------------------------------------------------------------------

void Detail::LatticeDepthCommand::Undo()
{
    if (depthMap)
        RestoreLattice(*depthMap, before);
}

// --- Lattice cut ---------------------------------------------------------------------------------

bool _2DFootageDepthMapCutCommand::Execute(_2DFootage::DepthMap& map)
{
    {
        ScopedLock lock(map.GetMutex());
        Map published;
        const _2DFootage::DepthMap::LatticePtr lattice = map.GetLattice();
        if (!map.IsLatticeCurrent() || !lattice || !map.CopyPublished(&published, nullptr))
            return false;
        if (!before.Assign(*lattice))
            return false;
        depthMap = Qel::IntrusivePtr<_2DFootage::DepthMap>(&map);
        Store(published);
        map.ClearPublishedDepth();
        for (double& value : lattice->values)
            value = 0.0;
    }
    map.MarkLatticeChanged();
    return true;
}

void _2DFootageDepthMapCutCommand::Redo()
{
    if (depthMap)
        ZeroLattice(*depthMap);
}

// --- Primitive cut -------------------------------------------------------------------------------

bool _2DFootageDepthPrimCutCommand::Execute(_2DFootage::DepthPrim& prim)
{
    {
        ScopedLock lock(prim.GetMutex());
        const Map& published = prim.GetPublishedDepth();
        if (!published.IsValid() || !before.Assign(published))
            return false;
        depthPrim = Qel::IntrusivePtr<_2DFootage::DepthPrim>(&prim);
        Store(published);
    }
    ZeroDepths(prim);
    return true;
}

void _2DFootageDepthPrimCutCommand::Undo()
{
    if (depthPrim)
        ChangeDepths(*depthPrim, [&] { depthPrim->SetDepthsFromGrid(before); });
}

void _2DFootageDepthPrimCutCommand::Redo()
{
    if (depthPrim)
        ZeroDepths(*depthPrim);
}

// --- Lattice paste -------------------------------------------------------------------------------

bool _2DFootageDepthMapPasteCommand::Execute(_2DFootage::DepthMap& map)
{
    {
        ScopedLock lock(map.GetMutex());
        if (!map.IsLatticeCurrent())
            return false;
        const Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Clipboard2DFootageDepthMapData::GetCurrent();
        const _2DFootage::DepthMap::LatticePtr lattice = map.GetLattice();
        // Room for the state after is had first: a paste that could not be redone is not made.
        if (!payload || !lattice || !before.Assign(*lattice) ||
            (!lattice->values.IsEmpty() && !after.values.Reserve(lattice->values.Count())))
            return false;
        map.PasteRaster(payload->raster);
        if (!after.Assign(*lattice)) {
            for (uint32_t i = 0; i < before.values.Count(); ++i)
                lattice->values[i] = before.values[i];
            return false;
        }
        map.ClearPublishedDepth();
        depthMap = Qel::IntrusivePtr<_2DFootage::DepthMap>(&map);
    }
    map.MarkLatticeChanged();
    return true;
}

void _2DFootageDepthMapPasteCommand::Redo()
{
    if (depthMap)
        RestoreLattice(*depthMap, after);
}

// --- Primitive paste -----------------------------------------------------------------------------

bool _2DFootageDepthPrimPasteCommand::Execute(_2DFootage::DepthPrim& prim)
{
    {
        ScopedLock lock(prim.GetMutex());
        const Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Clipboard2DFootageDepthMapData::GetCurrent();
        if (!payload)
            return false;
        if (!beforeVertices.Assign(prim.vertices) || !beforeLines.Assign(prim.lines) ||
            !beforeTriangles.Assign(prim.triangles))
            return false;
        // The after arrays are reserved first, so nothing is changed that could not be undone.
        const auto reserve = [](auto& array, uint32_t n) { return n == 0 || array.Reserve(n) != nullptr; };
        if (!reserve(afterVertices, prim.vertices.Count()) || !reserve(afterLines, prim.lines.Count()) ||
            !reserve(afterTriangles, prim.triangles.Count()))
            return false;
        prim.SetDepthsFromGrid(payload->raster);
        prim.isModified = true;
        afterVertices.Assign(prim.vertices);
        afterLines.Assign(prim.lines);
        afterTriangles.Assign(prim.triangles);
        depthPrim = Qel::IntrusivePtr<_2DFootage::DepthPrim>(&prim);
    }
    prim.NotifyOwner();
    return true;
}

void _2DFootageDepthPrimPasteCommand::Apply(const Qel::Array<_2DFootage::DepthPrim::Vertex>& vertices,
                                            const Qel::Array<_2DFootage::DepthPrim::Line>& lines,
                                            const Qel::Array<_2DFootage::DepthPrim::Triangle>& triangles)
{
    if (!depthPrim)
        return;
    {
        ScopedLock lock(depthPrim->GetMutex());
        // A copy that cannot be had leaves the primitives as they are.
        Qel::Array<_2DFootage::DepthPrim::Vertex> v;
        Qel::Array<_2DFootage::DepthPrim::Line> l;
        Qel::Array<_2DFootage::DepthPrim::Triangle> t;
        if (!v.Assign(vertices) || !l.Assign(lines) || !t.Assign(triangles))
            return;
        depthPrim->vertices = std::move(v);
        depthPrim->lines = std::move(l);
        depthPrim->triangles = std::move(t);
        depthPrim->isModified = true;
    }
    depthPrim->NotifyOwner();
}

void _2DFootageDepthPrimPasteCommand::Undo() { Apply(beforeVertices, beforeLines, beforeTriangles); }

void _2DFootageDepthPrimPasteCommand::Redo() { Apply(afterVertices, afterLines, afterTriangles); }

} // namespace Ostrel::Projects
