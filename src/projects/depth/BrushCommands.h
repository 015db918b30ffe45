#pragma once
// The undo steps of the pointer tool's strokes: one command per stroke, made when the stroke
// begins and recorded (after the change, like every command) only when the stroke changed
// something.
//
//   _2DFootageDepthMapBrushCommand   a lattice stroke: snapshots the whole lattice at Begin and
//                                    keeps only the changed node rectangle, before and after,
//                                    once Finish has run
//   _2DFootageDepthPrimBrushCommand  a primitive stroke: the vertex, line and triangle arrays
//                                    before and after the stroke
//
// Main thread. Lattices are read and written under their depth map's data mutex, primitive
// arrays under their primitive set's.
#include "base/Array.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/ValueMap.h"
#include "projects/model/Command.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootageDepthMapBrushCommand final : public Detail::ICommand {
public:
    using Map = Detail::ValueMap<Detail::VertexRegion, double>;
    using VertexRegion = Detail::VertexRegion;

    _2DFootageDepthMapBrushCommand() = default;

    // Binds the layer and takes a deep copy of its lattice; false without a depth map, with a
    // lattice that is missing or outdated, or when the copy cannot be had.
    bool Begin(const Qel::IntrusivePtr<_2DFootage::Layer>& layer);
    // The stroke widens this with every node rectangle it changed.
    void AddChangedRegion(const VertexRegion& nodes) { changedRegion_ = VertexRegion::Unite(changedRegion_, nodes); }
    // Keeps the changed rectangle of the lattice before and after the stroke and drops the
    // snapshot. A crop that cannot be had stays empty and its undo or redo does nothing.
    void Finish();

    void Undo() override { Restore(beforeChanged_); }
    void Redo() override { Restore(afterChanged_); }

    const Qel::IntrusivePtr<_2DFootage::Layer>& GetLayer() const { return layer_; }
    const VertexRegion& GetChangedRegion() const { return changedRegion_; }
    const Map& GetBefore() const { return before_; }
    const Map& GetBeforeChanged() const { return beforeChanged_; }
    const Map& GetAfterChanged() const { return afterChanged_; }

private:
    // Writes the raster over its overlap with the layer's current lattice, which then counts as
    // changed as a whole.
    void Restore(const Map& raster);

    Qel::IntrusivePtr<_2DFootage::Layer> layer_;
    Map before_;
    Map beforeChanged_;
    Map afterChanged_;
    VertexRegion changedRegion_;
};

class _2DFootageDepthPrimBrushCommand final : public Detail::ICommand {
public:
    using DepthPrim = _2DFootage::DepthPrim;

    _2DFootageDepthPrimBrushCommand() = default;

    // Binds the layer and copies its primitive arrays; false (the copies emptied) without
    // primitives or when a copy cannot be had.
    bool Begin(const Qel::IntrusivePtr<_2DFootage::Layer>& layer);
    // Copies the arrays as the stroke left them.
    void Finish();

    const Qel::IntrusivePtr<_2DFootage::Layer>& GetLayer() const { return layer_; }

    void Undo() override { Restore(beforeVertices_, beforeLines_, beforeTriangles_); }
    // Nothing when Finish could not copy the arrays: redo would otherwise wipe the primitives.
    void Redo() override
    {
        if (hasAfter_)
            Restore(afterVertices_, afterLines_, afterTriangles_);
    }

private:
    // The arrays become the given ones and the primitives are rebuilt in full; the vertex-add
    // state is left alone.
    void Restore(const Qel::Array<DepthPrim::Vertex>& vertices, const Qel::Array<DepthPrim::Line>& lines,
                 const Qel::Array<DepthPrim::Triangle>& triangles);

    Qel::IntrusivePtr<_2DFootage::Layer> layer_;
    Qel::Array<DepthPrim::Vertex> beforeVertices_;
    Qel::Array<DepthPrim::Vertex> afterVertices_;
    Qel::Array<DepthPrim::Line> beforeLines_;
    Qel::Array<DepthPrim::Line> afterLines_;
    Qel::Array<DepthPrim::Triangle> beforeTriangles_;
    Qel::Array<DepthPrim::Triangle> afterTriangles_;
    bool hasAfter_ = false; // Finish copied all three arrays
};

} // namespace Ostrel::Projects
