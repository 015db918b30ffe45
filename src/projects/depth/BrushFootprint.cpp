#include "projects/depth/BrushFootprint.h"

#include <cmath>

namespace Ostrel::Projects {

namespace {

using Detail::RegionMask;

void SetCells(RegionMask& mask, const int32_t (*cells)[2], int count)
{
    for (int i = 0; i < count; ++i)
        mask.Set(cells[i][0], cells[i][1]);
}

// The shapes below 5, as {row, column}: the midpoint walk gives lumpy discs this small.
void DrawSmallDisc(RegionMask& mask, uint32_t d)
{
    static const int32_t kThree[][2] = {{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}};
    static const int32_t kFour[][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3},
                                       {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}};
    switch (d) {
    case 1:
        mask.Set(0, 0);
        break;
    case 2:
        mask.Set(0, 0);
        mask.Set(0, 1);
        mask.Set(1, 0);
        mask.Set(1, 1);
        break;
    case 3:
        SetCells(mask, kThree, 5);
        break;
    default:
        SetCells(mask, kFour, 12);
        break;
    }
}

// The outline by a midpoint walk over the octant from (h + 1, 0) to the diagonal: at each step
// x moves in when x - 1 lies nearer the circle of radius d / 2 (compared as 4 r^2 against d^2,
// so half-vertex radii stay integral). c0 and c1 put the mirrored octants so that the disc is
// symmetric about the square's centre for even and odd d alike.
void DrawLargeDisc(RegionMask& mask, int64_t d)
{
    const int64_t h = d / 2;
    const int64_t c0 = (d % 2 == 0) ? h - 1 : h;
    const int64_t c1 = h;
    const double dd = double(d) * double(d);
    auto set = [&mask](int64_t column, int64_t row) { mask.Set(int32_t(row), int32_t(column)); };
    int64_t x = h + 1;
    for (int64_t y = 0; y <= x; ++y) {
        const double e1 = std::fabs(double(4 * (x * x + y * y)) - dd);
        const double e2 = std::fabs(double(4 * (x - 1) * (x - 1) + 4 * y * y) - dd);
        if (e1 > e2)
            --x;
        set(c0 + x, c0 + y);
        set(c0 + y, c0 + x);
        set(c1 - y, c0 + x);
        set(c1 - x, c0 + y);
        set(c1 - x, c1 - y);
        set(c1 - y, c1 - x);
        set(c0 + y, c1 - x);
        set(c0 + x, c1 - y);
    }
    // Fill each row between its outermost bits.
    const int32_t w = mask.region.w;
    for (int32_t row = 0; row < mask.region.h; ++row) {
        int32_t left = 0;
        while (left < w && !mask.Get(row, left))
            ++left;
        int32_t right = w - 1;
        while (right > left && !mask.Get(row, right))
            --right;
        for (int32_t column = left + 1; column < right; ++column)
            mask.Set(row, column);
    }
}

} // namespace

bool RasteriseBrushCircle(RegionMask& mask, const Qel::Point2i& centre, uint32_t diameter)
{
    const int64_t d = diameter;
    const int64_t h = d / 2;
    // FromWide refuses a square that leaves int32 or exceeds the cap; Resize then fails too.
    const Detail::VertexRegion square = Detail::VertexRegion::FromWide(int64_t(centre.x) - h, int64_t(centre.y) - h, d, d);
    if (!mask.Resize(square))
        return false;
    if (d < 5)
        DrawSmallDisc(mask, diameter);
    else
        DrawLargeDisc(mask, d);
    return true;
}

} // namespace Ostrel::Projects
