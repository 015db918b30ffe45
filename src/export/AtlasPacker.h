#pragma once
// Places the cells of a texture atlas: a slide on integer rectangles into squares of side 32,
// 64, 128 and so on. A cell slides right past the earlier cells it meets and, at the right
// edge, wraps to x = 0 one pixel row lower; a square that cannot hold every cell is given up
// for one twice as wide, each cell starting where the failed attempt left it.
#include <cstdint>

namespace Ostrel::Projects::AtlasPacker {

// One cell: its top-left corner in the atlas and its size.
struct Cell {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
};

// The first square tried, and the side at which packing gives up.
inline constexpr uint64_t kFirstSide = 32;
inline constexpr uint64_t kGiveUpSide = uint64_t(1) << 31;

// One attempt into a side x side square, cells in order. False when a cell does not fit; that
// cell is left where the slide stopped and the cells after it are not touched.
//
// The result is the one of sliding pixel by pixel, got without the pixel rows: a slide only
// ever passes positions that an earlier cell blocks, so it stops at the first free position
// of its row, and once a cell has wrapped to x = 0, every row until the set of earlier cells
// beside it changes gives the same slide, so those rows are skipped together.
bool PackIntoSquare(Cell* cells, uint32_t count, uint64_t side);

// Attempts squares from kFirstSide on, doubling; false (positions as the last attempt left
// them) when the side would reach kGiveUpSide. side is the square that held every cell.
bool Pack(Cell* cells, uint32_t count, uint64_t& side);

} // namespace Ostrel::Projects::AtlasPacker
