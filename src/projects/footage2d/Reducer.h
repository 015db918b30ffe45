#pragma once
// The mesh reducer of a 2D footage: instead of one quad per pixel cell of the merged position
// grid, one compact textured mesh. A reduction picks one of five modes, then runs seven stages
// in order (Reducer.cpp, ReducerStages.cpp):
//
//   mode 0  a re-sampled lattice of the merged grid, depths against a plane through the
//           centroid, lattice vertices without depth extrapolated, each cell made bilinear
//   mode 1  one quad over the whole grid: a single flat layer facing the camera; the texture is
//           the picture itself
//   mode 2  one quad shrunk onto the content: a single flat layer on a tilted plane
//   mode 3  the single layer's own depth lattice (Linear interpolation)
//   mode 4  the single layer's own depth primitives, as triangles
//
//   stages  reference plane, vertex selection, depths, positions, texel mapping,
//           triangulation, texture; the first failure resets the reducer
//
// Working memory: a photograph's grid has tens of millions of vertices, so the stages keep no
// grid they can do without. Where the positions are the footage's own grid unchanged (modes 1 to
// 4 as a rule), the stages read that grid instead of a copy; only a mode that must change some of
// them holds a position grid of its own. Mode 0 keeps its depths and makes each position from
// its depth when a stage reads it. Texel coordinates are never held per vertex either: they
// follow from each position (or pixel) through the texel mapping.
//
// The results (texture, vertices, indices, primitiveKind) are read by the mesh and the model
// export right after a reduction; every rebuild pass and every export ends with Reset. During
// Reduce the reducer holds counted references to its footage, the picture record and the single
// enabled layer, released when Reduce returns.
//
// Threads and locks: SetProperty, ApplyProperty and Invalidate run on the main thread (the
// footage property page, undo and redo); Reduce, Update, Reset and IsEnabled on the thread that
// processes footages, with the per-row work on the second worker pool. The data mutex guards
// the property, dirtyFlags and changedFlags; everything else belongs to the processing thread.
#include <cstdint>

#include "base/Array.h"
#include "base/Geometry.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageCache.h"
#include "imaging/RegionMask.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/model/ModelVertex.h"
#include "projects/model/PropertyMixin.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

namespace _2DFootageProperty {

// The reducer's settings. Not stored in the project file: every footage starts with these.
struct ReducerProperty {
    bool isEnable = true;                    // the footage wants a reduced mesh on screen
    bool isPriorityOriginalPrimitive = true; // allows modes 3 and 4
    double textureScale = 1.5;               // texel density factor of the resampled texture
    uint32_t resolution = 32;                // mode 0 lattice spacing in vertices
    bool isResolutionPow = true;             // resolution edits snap to powers of two
    Qel::Vector2<int32_t> offset{0, 0};      // mode 0 lattice offset in vertices

    // The record with isResolutionPow switched on: resolution clamped to 1 ... 512 and raised to
    // the next power of two.
    ReducerProperty WithResolutionPow() const;

    friend bool operator==(const ReducerProperty&, const ReducerProperty&) = default;
};

} // namespace _2DFootageProperty

class _2DFootage::Reducer final
    : public Detail::PropertyMixin<_2DFootageProperty::ReducerProperty, Detail::InstanceBindBase<Reducer, _2DFootage>> {
public:
    using Property = _2DFootageProperty::ReducerProperty;
    using PixelPoint = Detail::PixelPoint;
    using VertexRegion = Detail::VertexRegion;
    using RegionMask = Detail::RegionMask;
    using DepthMap2 = Detail::ValueMap<VertexRegion, double>;
    using PositionMap2 = Detail::ValueMap<VertexRegion, Qel::Vector3<double>>;
    using ImagePtr = ImageCache::EntryPtr;

    static constexpr uint32_t kDirty = 1;
    // primitiveKind
    static constexpr uint32_t kNoPrimitives = 0;
    static constexpr uint32_t kQuads = 1;
    static constexpr uint32_t kTriangles = 2;
    // Texture pixel formats.
    static constexpr uint32_t kArgb8 = 21;
    static constexpr uint32_t kArgb16 = 36;
    // Corner order of the quad modes.
    enum Corner : uint32_t { kBottomLeft, kBottomRight, kTopRight, kTopLeft };

    explicit Reducer(_2DFootage* owner = nullptr);
    // A duplicated footage's reducer: the property only (taken under the source's data mutex).
    Reducer(const Reducer& source, _2DFootage* owner);
    ~Reducer() override;

    // Sets bit 0 of dirtyFlags, then asks the owning footage for an incremental pass.
    void Invalidate();
    // The renderer toolbox's reducer switch and the property's isEnable; false without a
    // project or a renderer toolbox. Never holds both data mutexes at once.
    bool IsEnabled() const;
    // Incremental pass: moves bit 0 of dirtyFlags into changedFlags; resets when not enabled;
    // reduces when the reducer changed, the footage's pass is a full one (rebuildFlags bit 0)
    // or the caller says the merged grid changed. True when the results are current now (fresh,
    // or empty after a failure or when disabled); false when nothing changed and nothing ran,
    // so the caller keeps the reduced block it already has.
    bool Update(bool gridChanged = false);
    // The same with the switch as the caller's pass found it (its grids were merged for that).
    bool Update(bool gridChanged, bool enabled);
    // The whole reduction; true when every stage succeeded (else the reducer is reset).
    bool Reduce();
    // The stage chain over what is held now (footage, image, layer, settings, mode), as Reduce
    // runs it after gathering them: on success the held references are released and the
    // results stay; the first failing stage resets everything.
    bool RunStages();
    // Drops every result and all working data and releases what the reduction held.
    void Reset();

    // The mode of the single layer held in `layer` and the working settings (0 without a layer).
    uint32_t ChooseMode() const;

    // ---- What mode choice reads, gathered so it can be decided in one place ----
    struct ModeFacts {
        bool hasLayer = false;
        bool hasPlane = false;
        Qel::Vector3<double> direction{0.0, 0.0, -1.0};
        uint32_t depthType = 0;
        bool hasDepthSource = false; // a depth map for type 0, depth primitives for type 1
        bool isFlat = false;         // the depth source's values all within the epsilon of 0
        uint32_t interpolation = 0;  // the depth map's depthMapInterp
        bool isPriorityOriginalPrimitive = true;
    };
    static uint32_t ChooseMode(const ModeFacts& facts);
    ModeFacts GatherModeFacts() const;

    // ---- Stages (processing thread); each answers success ----
    bool ComputeReferencePlane();
    bool SelectVertices();
    bool ComputeDepths();
    bool ComputePositions();
    // The texel mapping over the positions; false when no vertex has a texel or the texels span
    // no area.
    bool ComputeTexCoords();
    bool BuildTexture();
    bool Triangulate();

    // How a vertex's texel coordinates follow from it. Mode 1: its pixel in the picture, for the
    // vertices with a position inside the picture's vertices. The other modes: its position's
    // (x, -y), moved so that the texels start at 0 and multiplied by scale.
    struct TexelMapping {
        bool isValid = false;
        bool isFromPixels = false;
        VertexRegion pixelArea;   // mode 1: the vertices with a texel (footage vertex coordinates)
        PixelPoint pixelOrigin;   // mode 1: the picture's first vertex
        double minU = 0.0, minV = 0.0, scale = 1.0;

        // The texel of the vertex at footage vertex (x, y) with position p; unset when the vertex
        // has none.
        Qel::Vector2<double> TexelOf(const Qel::Vector3<double>& p, int64_t x, int64_t y) const
        {
            if (!isValid || !p.IsSet())
                return {Qel::kUnsetCoordinate, Qel::kUnsetCoordinate};
            if (isFromPixels) {
                const VertexRegion& a = pixelArea;
                if (x < a.x || y < a.y || x >= int64_t(a.x) + a.w || y >= int64_t(a.y) + a.h)
                    return {Qel::kUnsetCoordinate, Qel::kUnsetCoordinate};
                return {double(x - pixelOrigin.x), double(y - pixelOrigin.y)};
            }
            return {(p.x - minU) * scale, (-p.y - minV) * scale};
        }
    };
    // Mode 0's positions: each made from its vertex's depth against the reference plane, as the
    // camera sees it.
    struct DepthUnprojection {
        bool isValid = false;
        double pixelScale = 0.0, centerX = 0.0, centerY = 0.0, planeZ = 0.0;

        // The position of the vertex at footage vertex (x, y) with the given depth; unset where
        // the depth is.
        Qel::Vector3<double> PositionOf(double depth, int64_t x, int64_t y) const
        {
            if (Qel::IsInvalidCoordinate(depth))
                return Qel::Vector3<double>::Unset();
            const double z = planeZ - depth;
            return {(double(x) - centerX) * pixelScale * z, -(double(y) - centerY) * pixelScale * z, -z};
        }
    };

    // What the stages after ComputePositions read, over the working region (vertexMask's): a grid
    // of positions (the footage's own, shared, or the reducer's), or mode 0's depths.
    const PositionMap2* PositionGrid() const
    {
        return sharedPositions ? sharedPositions : positions.IsValid() ? &positions : nullptr;
    }
    VertexRegion PositionRegion() const;
    // The position of the vertex at row r, column c of that region (both within it).
    Qel::Vector3<double> PositionAt(int32_t r, int32_t c) const;
    // The texel coordinates of the vertex at row r, column c of that region; unset where the
    // vertex has none.
    Qel::Vector2<double> TexelAt(int32_t r, int32_t c) const;
    // Those of a whole row of it, into out (one per column).
    void TexelRow(int32_t r, Qel::Vector2<double>* out) const;

    // Working helpers of the stages, public for their tests.
    bool CellHasContent(PixelPoint origin, int32_t size) const;
    void ComputeDepthRows(const Qel::Threading::Range<int>& rows);
    double ExtrapolateDepth(int32_t x, int32_t y) const;
    // Mode 0's lattice fill over depths and vertexMask (same region): extrapolated depths for
    // selected vertices without one, then every cell made bilinear.
    bool FillLattice();
    static double ExtrapolateAlongLine(PixelPoint v, double dF, PixelPoint f, double dP, PixelPoint p);
    // Texel rows [firstRow, firstRow + rowCount) of texture, each texel from its sixteen
    // sub-cells of coverage: 4 * rowCount sub-rows of 4W entries, each the source pixel as an
    // offset in pixels from source.pixels (row * pitch / pixel size + column), or kNoSourcePixel.
    static constexpr uint32_t kNoSourcePixel = UINT32_MAX;
    static void DownsampleArgb8(Qel::Imaging::BitmapInfo& texture, const Qel::Imaging::BitmapInfo& source,
                                const uint32_t* coverage, uint32_t firstRow, uint32_t rowCount);
    static void DownsampleArgb16(Qel::Imaging::BitmapInfo& texture, const Qel::Imaging::BitmapInfo& source,
                                 const uint32_t* coverage, uint32_t firstRow, uint32_t rowCount);
    // Texel rows per band of the texture stage; 0 (the default) sizes bands to a few megabytes.
    // Tests set it to show that the band size does not change the texture.
    static uint32_t textureBandRows;
    // Mode 4's triangulation over the given work vertices and triangles.
    bool TriangulatePrimitiveSet(const Qel::Array<DepthPrim::Vertex>& workVertices,
                                 const Qel::Array<DepthPrim::Triangle>& workTriangles);

    // ---- Guarded by the data mutex ----
    uint32_t dirtyFlags = 0;   // bit 0: invalidated since the last update
    uint32_t changedFlags = 0; // bit 0: the last update began with bit 0 of dirtyFlags set

    // ---- The processing thread's own ----
    Property settings;                 // working copy for the current reduction
    Qel::IntrusivePtr<_2DFootage> footage;
    ImagePtr image;                    // the draw image's picture record
    Qel::IntrusivePtr<Layer> layer;    // the only enabled layer, or null
    uint32_t mode = 0;
    uint32_t primitiveKind = kNoPrimitives; // result
    PixelPoint corners[4];             // modes 1 and 2, relative to vertexMask's region
    Qel::Vector3<double> planeNormal{0.0, 0.0, -1.0};
    Qel::Vector3<double> planePoint{0.0, 0.0, 0.0};
    DepthMap2 depths;
    PositionMap2 positions;                        // own positions: a grid with points changed
    const PositionMap2* sharedPositions = nullptr; // else the footage grid read as it is
    DepthUnprojection depthUnprojection;           // or, in mode 0, positions from the depths
    TexelMapping texelMapping;
    Qel::Imaging::Bitmap<Qel::Allocator> texture; // result
    RegionMask vertexMask;
    Qel::Array<PixelPoint> vertexCells;
    Qel::Array<ModelVertex> vertices; // result
    Qel::Array<uint32_t> indices;     // result

protected:
    void FollowUpPropertyChange() override { Invalidate(); }

private:
    // The grid the stages read: the footage's merged position grid.
    const PositionMap2* FootageGrid() const;
    // Calls body(column, position) for each vertex of row r of the working region.
    template <class Body>
    void ForEachPositionOfRow(int32_t r, Body&& body) const;
    Qel::IntrusivePtr<Layer> FindSingleEnabledLayer() const;
    bool ShrinkOutline(const VertexRegion& region);
    bool TriangulateLattice();
};

} // namespace Ostrel::Projects
