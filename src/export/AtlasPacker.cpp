#include "export/AtlasPacker.h"

namespace Ostrel::Projects::AtlasPacker {

namespace {

// The ranges [a, a + l) and [b, b + m) share a pixel.
bool Overlap(uint64_t a, uint64_t l, uint64_t b, uint64_t m)
{
    return a < b + m && b < a + l;
}

// The first x >= from where a cell of width w in rows [y, y + h) meets none of the cells
// before `self`. Passing a cell moves x to that cell's right end, which is the first position
// it no longer blocks; x only grows, so a passed cell never blocks again.
uint64_t FirstFreeX(const Cell* cells, uint32_t self, uint64_t from, uint64_t w, uint64_t y, uint64_t h,
                    uint64_t limit)
{
    uint64_t x = from;
    bool moved = true;
    while (moved && x + w <= limit) {
        moved = false;
        for (uint32_t j = 0; j < self; ++j) {
            const Cell& c = cells[j];
            if (Overlap(y, h, c.y, c.h) && Overlap(x, w, c.x, c.w)) {
                x = uint64_t(c.x) + c.w;
                moved = true;
            }
        }
    }
    return x;
}

// The next row below y where the set of earlier cells beside rows [y, y + h) changes: a cell
// beside them stops being so at its bottom end, a cell below starts once the rows reach it.
// Zero when no such row exists.
uint64_t NextChange(const Cell* cells, uint32_t self, uint64_t y, uint64_t h)
{
    uint64_t next = 0;
    for (uint32_t j = 0; j < self; ++j) {
        const Cell& c = cells[j];
        uint64_t row = 0;
        if (Overlap(y, h, c.y, c.h))
            row = uint64_t(c.y) + c.h;
        else if (c.y >= y + h)
            row = uint64_t(c.y) - h + 1;
        if (row > y && (next == 0 || row < next))
            next = row;
    }
    return next;
}

} // namespace

bool PackIntoSquare(Cell* cells, uint32_t count, uint64_t side)
{
    for (uint32_t i = 0; i < count; ++i) {
        Cell& cell = cells[i];
        const uint64_t w = cell.w;
        const uint64_t h = cell.h;
        if (cell.x + w > side || cell.y + h > side)
            return false;
        uint64_t y = cell.y;
        uint64_t from = cell.x;
        // The row a cell would wrap into past the last row that holds it.
        const uint64_t pastLast = side - h + 1;
        for (;;) {
            const uint64_t x = FirstFreeX(cells, i, from, w, y, h, side);
            if (x + w <= side) {
                cell.x = uint32_t(x);
                cell.y = uint32_t(y);
                break;
            }
            uint64_t next;
            if (from != 0) {
                next = y + 1; // a slide that did not start at x = 0 is its row's own
            } else {
                next = NextChange(cells, i, y, h);
                if (next == 0)
                    next = pastLast;
            }
            if (next >= pastLast) {
                cell.x = 0;
                cell.y = uint32_t(pastLast);
                return false;
            }
            y = next;
            from = 0;
        }
    }
    return true;
}

bool Pack(Cell* cells, uint32_t count, uint64_t& side)
{
    for (side = kFirstSide; side < kGiveUpSide; side *= 2)
        if (PackIntoSquare(cells, count, side))
            return true;
    return false;
}

} // namespace Ostrel::Projects::AtlasPacker
