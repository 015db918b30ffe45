#pragma once
// Cut, copy and paste of a layer's depth through the program's clipboard. What travels is the
// layer's published depth per image vertex, so depth can pass between a lattice (Map) layer
// and a primitive (Prim) layer: pasting samples the raster at the lattice's nodes or at the
// primitives' vertices. Cut and Paste are undo steps; Copy changes nothing in the model.
// Everything here runs on the main thread, with the target's data mutex held while it reads
// the published raster or changes depth.
#include "base/Array.h"
#include "base/Clipboard.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PhysicalDepthMap.h"
#include "projects/depth/ValueMap.h"
#include "projects/model/Command.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

// The clipboard payload of a depth cut or copy.
class Clipboard2DFootageDepthMapData final : public Zorbel::IClipboardData {
public:
    using Map = Detail::ValueMap<Detail::VertexRegion, double>;
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }

    // Each puts a payload holding a copy of the target's published vertex depths in the
    // clipboard (the caller holds the target's data mutex). A target that has published nothing
    // leaves the clipboard alone; a copy that cannot be had travels as an empty raster. Vertices
    // the raster holds no depth for travel as 0.0.
    static void StoreDepthMap(const _2DFootage::DepthMap& map);
    static void StoreDepthPrim(const _2DFootage::DepthPrim& prim);

    // The current payload when it is depth; null otherwise (empty, text, another kind).
    static Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> GetCurrent();

    // Depths per image vertex.
    Detail::PhysicalDepthMap raster;
};

namespace Detail {

// What the lattice's cut and paste share: the lattice they changed and its values before, which
// undo puts back (nothing when the lattice is not current any more or has another size).
class LatticeDepthCommand : public ICommand {
public:
    void Undo() override;

protected:
    Qel::IntrusivePtr<_2DFootage::DepthMap> depthMap;
    PhysicalDepthMap before;
};

} // namespace Detail

// Cut of a lattice: the clipboard takes the published depths and every node becomes 0.0.
class _2DFootageDepthMapCutCommand final : public Detail::LatticeDepthCommand {
public:
    // False (nothing changed) without a current lattice or published depths, or when the
    // lattice cannot be kept for undo.
    bool Execute(_2DFootage::DepthMap& map);
    void Redo() override;
};

// Cut of primitives: the clipboard takes the published depths and every vertex depth becomes
// 0.0; vertices, lines and triangles stay.
class _2DFootageDepthPrimCutCommand final : public Detail::ICommand {
public:
    bool Execute(_2DFootage::DepthPrim& prim);
    void Undo() override;
    void Redo() override;

private:
    Qel::IntrusivePtr<_2DFootage::DepthPrim> depthPrim;
    Detail::PhysicalDepthMap before;
};

// Paste into a lattice: each node takes the raster's depth at its vertex, clamped into the
// raster.
class _2DFootageDepthMapPasteCommand final : public Detail::LatticeDepthCommand {
public:
    // False without a current lattice, without depth in the clipboard, or when the lattice
    // cannot be kept for undo.
    bool Execute(_2DFootage::DepthMap& map);
    void Redo() override;

private:
    Detail::PhysicalDepthMap after;
};

// Paste into primitives: each vertex takes the raster's depth at its position, 0.0 outside.
class _2DFootageDepthPrimPasteCommand final : public Detail::ICommand {
public:
    bool Execute(_2DFootage::DepthPrim& prim);
    void Undo() override;
    void Redo() override;

private:
    void Apply(const Qel::Array<_2DFootage::DepthPrim::Vertex>& vertices,
               const Qel::Array<_2DFootage::DepthPrim::Line>& lines,
               const Qel::Array<_2DFootage::DepthPrim::Triangle>& triangles);

    Qel::IntrusivePtr<_2DFootage::DepthPrim> depthPrim;
    Qel::Array<_2DFootage::DepthPrim::Vertex> beforeVertices;
    Qel::Array<_2DFootage::DepthPrim::Line> beforeLines;
    Qel::Array<_2DFootage::DepthPrim::Triangle> beforeTriangles;
    Qel::Array<_2DFootage::DepthPrim::Vertex> afterVertices;
    Qel::Array<_2DFootage::DepthPrim::Line> afterLines;
    Qel::Array<_2DFootage::DepthPrim::Triangle> afterTriangles;
};

} // namespace Ostrel::Projects
