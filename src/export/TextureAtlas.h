#pragma once
// The two attach modes of a model export: every material's texture packed into one atlas
// (each in a cell with a one-pixel frame repeating its border), every group moved onto it;
// and, beyond that, every group merged into one. Both rewrite the exporter's lists whole or
// leave them exactly as they were.
#include <cstdint>

#include "export/ModelFiles.h"
#include "imaging/Bitmap.h"

namespace Ostrel::Projects::ModelFiles {

// Packs the textures of two or more materials into one atlas material named after the output
// (its texture file beside the model, the material file naming it by its bare name), moves
// every group's texture coordinates into its cell and keeps the atlas as the only material.
// True when it was built or there was nothing to pack; false, with the lists unchanged, when
// the atlas could not be had (memory, or no square up to the largest holds every cell). The
// atlas bitmap is its last allocation.
bool BuildAtlas(Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names);

// BuildAtlas, then every group merged into one named after the output, quads split into
// triangles when any group holds triangles or isTrianglePolygon asks. The groups are merged
// only when the atlas was built or there is a single material, since otherwise they address
// different textures. False when the atlas or the merged group could not be had.
bool MergeGroups(Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names);

// The rectangle of an atlas cell or a texture in it.
struct PixelRect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
};

// Each frame pixel of the cell takes the pixel beside it inside the cell, each corner its
// diagonal inner neighbour. For 3, 4, 6 and 8-byte pixels (formats 20, 21, 0x80000121 and
// 36); other formats and cells outside the block are left alone.
void FillCellFrame(const Qel::Imaging::BitmapInfo& atlas, const PixelRect& cell);

// Gives the transparent pixels of the rectangle the floored mean colour of their known (not
// transparent) neighbours inside it, two rounds deep; alpha stays 0, so filtering at cut-out
// edges does not bleed black. Formats 21 and 36 only. scratch holds at least w * h bytes.
void FixTransparentColours(const Qel::Imaging::BitmapInfo& atlas, const PixelRect& rect, uint8_t* scratch);

} // namespace Ostrel::Projects::ModelFiles
