#pragma once
// Coarser sets of a tile's quads, for views in which its vertices stand closer than a pixel
// apart: level L draws every 2^L-th vertex of the tile's rows and columns as quads over the same
// vertex buffer, so the texture coordinates stay those of the pixels and only the relief between
// the kept vertices is flattened, below a pixel on the screen.
//
// One level serves the whole mesh in a frame: neighbouring tiles then keep the same vertices on
// their shared edges and no crack opens between them. The level comes from the largest spacing
// that any tile in view can have on the screen, so the finest level stays wherever part of the
// picture comes close to the eye.
#include <cstdint>

#include "framework/app/GlUploads.h"

namespace Ostrel::Projects::Detail {

// Level 0 draws every vertex; the coarsest, every 32nd (an 8 x 8 grid of quads per tile).
inline constexpr uint32_t kMeshLevelCount = 6;
// How far apart the kept vertices may stand on the screen, in pixels, by the bound of
// ViewScale, which stands above the true spacing (by under a tenth for a picture seen through
// its own camera): about a pixel.
inline constexpr float kMeshLevelPixels = 1.5f;

// Where a tile's vertices lie and how far apart neighbours stand, in the mesh's own coordinates.
struct TileExtent {
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    // The longest distance between two vertices next to each other in a row or a column.
    float step = 0;
    bool isEmpty = true;
};

// The extent of a tile's vertices; s and t give each vertex's place in the tile (s * side is its
// column, t * side its row), so it works for tiles with unset vertices too.
TileExtent MeasureTile(const TexturedVertexArray& vertices, uint32_t side);
// The same for a full tile's positions alone: vertex n stands in column n % (side + 1), row
// n / (side + 1).
TileExtent MeasureFullTile(const PositionVertexArray& positions, uint32_t side);

// The quads of a full tile (every vertex of its (side + 1)^2 grid set, in row order) at level:
// one quad per 2^level x 2^level cells, wound as the finest ones. Empty when memory ran out.
bool MakeFullTileLevel(uint32_t side, uint32_t level, IndexArray& out);

// The quads of any tile at level, from its vertices (in row order, unset positions left out, as
// the tile builds them; s and t give their places): a coarse quad where every vertex of its
// 2^level x 2^level cells is set, elsewhere (along a mask's edge, past the picture's edge) the
// finest quads of those cells, so nothing of the picture goes missing. False when memory ran
// out.
bool MakeTileLevel(const TexturedVertexArray& vertices, uint32_t side, uint32_t level, IndexArray& out);
// The same for every level from 1 on (out[0] stays empty: level 0 is the tile's own quads).
bool MakeTileLevels(const TexturedVertexArray& vertices, uint32_t side, IndexArray (&out)[kMeshLevelCount]);

// What a tile draws its coarser levels with (main thread): its extent, and for a tile with unset
// vertices its own index buffers (a full tile draws from the mesh's shared ones).
struct TileLevels {
    TileExtent extent;
    uint32_t buffers[kMeshLevelCount] = {}; // [0] unused: level 0 is the tile's index buffer
    uint32_t counts[kMeshLevelCount] = {};

    // From the vertices just uploaded: measures them and, unless the tile is full, makes and
    // uploads its own quads at each level (a level without memory for them stays 0, and the tile
    // then draws every vertex). A block that is no tile (the reducer's) gets nothing.
    void Upload(const TexturedVertexArray& vertices, uint32_t side, bool isTile, bool isFullTile);
    // The same for a full tile uploaded as positions alone.
    void UploadFullTile(const PositionVertexArray& positions, uint32_t side);
    // Hands the buffers to the pending-deletion list.
    void Release();
    TileLevels() = default;
    TileLevels(const TileLevels&) = delete;
    TileLevels& operator=(const TileLevels&) = delete;
    ~TileLevels() { Release(); }
};

// The camera, projection and viewport in use, read from GL when a view draws: how many pixels a
// step between vertices can cover on the screen.
class ViewScale {
public:
    // From the current model-view and projection matrices and the viewport.
    static ViewScale FromGl();
    // From column-major matrices, as GL keeps them, and the viewport's size in pixels.
    static ViewScale FromMatrices(const float modelView[16], const float projection[16], int32_t width, int32_t height);

    // Whether the whole box lies outside the view (beyond one side of the view volume).
    bool IsOutside(const TileExtent& extent) const;
    // An upper bound of the pixels on the screen between two of the tile's neighbouring vertices
    // anywhere in view; infinite when the box reaches the eye.
    float PixelStep(const TileExtent& extent) const;

private:
    double clip_[16] = {}; // projection x model-view, column-major
    double pixelsX_ = 0, pixelsY_ = 0;
    double nearW_ = 0; // the clip w of the near plane for a perspective projection, else 0
};

// The coarsest level whose kept vertices stand at most kMeshLevelPixels apart when neighbours
// stand pixelStep apart; 0 for a step that is not a finite number.
uint32_t ChooseMeshLevel(float pixelStep);

} // namespace Ostrel::Projects::Detail
