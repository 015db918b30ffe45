#include "projects/footage2d/MeshLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Gl.h"

namespace Ostrel::Projects::Detail {

namespace {

constexpr uint32_t kUnset = UINT32_MAX;

// A vertex's column or row in its tile from its texture coordinate; false off the tile.
bool PlaceOf(float coordinate, uint32_t side, uint32_t& place)
{
    const float at = std::nearbyint(coordinate * float(side));
    if (!(at >= 0.0f && at <= float(side)))
        return false;
    place = uint32_t(at);
    return true;
}

// The vertex number at each place of a tile's (side + 1)^2 grid, kUnset where it has none.
class TileGrid {
public:
    bool Make(const TexturedVertexArray& vertices, uint32_t side)
    {
        side_ = side;
        const uint32_t across = side + 1;
        if (!numbers_.Resize(across * across, kUnset))
            return false;
        for (uint32_t n = 0; n < vertices.Count(); ++n) {
            uint32_t i = 0, j = 0;
            if (PlaceOf(vertices[n].s, side, i) && PlaceOf(vertices[n].t, side, j))
                numbers_[j * across + i] = n;
        }
        return true;
    }
    uint32_t At(uint32_t i, uint32_t j) const { return numbers_[j * (side_ + 1) + i]; }
    // Whether every place of [i0, i1] x [j0, j1] has a vertex.
    bool AllSet(uint32_t i0, uint32_t j0, uint32_t i1, uint32_t j1) const
    {
        for (uint32_t j = j0; j <= j1; ++j) {
            for (uint32_t i = i0; i <= i1; ++i) {
                if (At(i, j) == kUnset)
                    return false;
            }
        }
        return true;
    }

private:
    Qel::Array<uint32_t> numbers_;
    uint32_t side_ = 0;
};

// Appends a quad wound as the tile's own: bottom left, bottom right, top right, top left.
bool PushQuad(IndexArray& out, uint32_t bl, uint32_t br, uint32_t tr, uint32_t tl)
{
    return out.PushBack(bl) && out.PushBack(br) && out.PushBack(tr) && out.PushBack(tl);
}

// Whether the coarse cell at (x0, y0) of size k is drawn as one quad.
bool IsCoarseCell(const TileGrid& grid, uint32_t side, uint32_t k, uint32_t x0, uint32_t y0)
{
    return x0 + k <= side && y0 + k <= side && grid.AllSet(x0, y0, x0 + k, y0 + k);
}

// A cell drawn from its finest quads beside one drawn coarse: along their shared side the fine
// quads bend through vertices that the coarse quad's straight edge passes by, which leaves a
// sliver open. Each side that could border a coarse cell (one inside the tile that is, or any
// side on the tile's edge, whose neighbour tile may be) gets a fan of triangles from its first
// vertex over the others, which fills that sliver with the same texels. Each triangle goes in
// both windings (as a quad with its last vertex repeated), since the view culls back faces.
bool CloseSides(const TileGrid& grid, uint32_t side, uint32_t level, uint32_t x0, uint32_t y0, IndexArray& out)
{
    const uint32_t k = uint32_t(1) << level;
    if (k < 2)
        return true;
    struct Side {
        bool exists;
        uint32_t x, y;   // first vertex
        uint32_t dx, dy; // step along the side
        bool coarseBeyond;
    };
    const bool across = x0 + k <= side, down = y0 + k <= side;
    const Side sides[4] = {
        {across, x0, y0, 1, 0, y0 == 0 || IsCoarseCell(grid, side, k, x0, y0 - k)},
        {across && down, x0, y0 + k, 1, 0, y0 + k == side || IsCoarseCell(grid, side, k, x0, y0 + k)},
        {down, x0, y0, 0, 1, x0 == 0 || IsCoarseCell(grid, side, k, x0 - k, y0)},
        {across && down, x0 + k, y0, 0, 1, x0 + k == side || IsCoarseCell(grid, side, k, x0 + k, y0)},
    };
    for (const Side& s : sides) {
        if (!s.exists || !s.coarseBeyond)
            continue;
        bool whole = true;
        for (uint32_t n = 0; n <= k && whole; ++n)
            whole = grid.At(s.x + n * s.dx, s.y + n * s.dy) != kUnset;
        if (!whole)
            continue; // no coarse quad can have this side
        const uint32_t first = grid.At(s.x, s.y);
        for (uint32_t n = 1; n + 1 <= k; ++n) {
            const uint32_t a = grid.At(s.x + n * s.dx, s.y + n * s.dy);
            const uint32_t b = grid.At(s.x + (n + 1) * s.dx, s.y + (n + 1) * s.dy);
            if (!PushQuad(out, first, a, b, b) || !PushQuad(out, first, b, a, a))
                return false;
        }
    }
    return true;
}

bool MakeLevelFrom(const TileGrid& grid, uint32_t side, uint32_t level, IndexArray& out)
{
    out.RemoveAll();
    const uint32_t k = uint32_t(1) << level;
    for (uint32_t y0 = 0; y0 < side; y0 += k) {
        for (uint32_t x0 = 0; x0 < side; x0 += k) {
            const uint32_t x1 = x0 + k, y1 = y0 + k;
            if (IsCoarseCell(grid, side, k, x0, y0)) {
                if (!PushQuad(out, grid.At(x0, y1), grid.At(x1, y1), grid.At(x1, y0), grid.At(x0, y0)))
                    return false;
                continue;
            }
            // A cell with a hole or past the edge keeps its finest quads, and closes the gaps
            // towards coarse neighbours.
            if (!CloseSides(grid, side, level, x0, y0, out))
                return false;
            for (uint32_t j = y0; j < std::min(y1, side); ++j) {
                for (uint32_t i = x0; i < std::min(x1, side); ++i) {
                    const uint32_t tl = grid.At(i, j), tr = grid.At(i + 1, j);
                    const uint32_t bl = grid.At(i, j + 1), br = grid.At(i + 1, j + 1);
                    if (tl == kUnset || tr == kUnset || bl == kUnset || br == kUnset)
                        continue;
                    if (!PushQuad(out, bl, br, tr, tl))
                        return false;
                }
            }
        }
    }
    return true;
}

float Distance(const PositionVertex& a, const PositionVertex& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Row r (0 x, 1 y, 3 w) of a column-major 4 x 4 matrix.
void RowOf(const double m[16], int r, double out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = m[c * 4 + r];
}

double Length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// max over sigma in [-1, 1] of |a - sigma w| (linear parts only): at an end, since it is convex.
double LargestStretch(const double a[4], const double w[4])
{
    const double plus[3] = {a[0] - w[0], a[1] - w[1], a[2] - w[2]};
    const double minus[3] = {a[0] + w[0], a[1] + w[1], a[2] + w[2]};
    return std::max(Length3(plus), Length3(minus));
}

// The extent of count vertices: position(n) gives vertex n's place in space, place(n, i, j) its
// column and row in the tile (false: off the grid).
template <class PositionOf, class PlaceOf>
TileExtent Measure(uint32_t count, uint32_t side, PositionOf position, PlaceOf place)
{
    TileExtent extent;
    // The vertex last seen in each column, for its neighbour in the next row.
    Qel::Array<uint32_t> aboveRow, aboveNumber;
    const bool columns = aboveRow.Resize(side + 1, kUnset) && aboveNumber.Resize(side + 1, kUnset);
    float step = 0.0f;
    uint32_t lastRow = kUnset, lastColumn = kUnset;
    for (uint32_t n = 0; n < count; ++n) {
        const PositionVertex p = position(n);
        const float xyz[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            extent.low[a] = extent.isEmpty ? xyz[a] : std::min(extent.low[a], xyz[a]);
            extent.high[a] = extent.isEmpty ? xyz[a] : std::max(extent.high[a], xyz[a]);
        }
        extent.isEmpty = false;
        uint32_t i = 0, j = 0;
        if (!place(n, i, j) || !columns) {
            // A vertex off the grid: no neighbours known, so no step is small enough.
            step = std::numeric_limits<float>::infinity();
            continue;
        }
        if (j == lastRow && i == lastColumn + 1)
            step = std::max(step, Distance(p, position(n - 1)));
        if (aboveRow[i] != kUnset && aboveRow[i] + 1 == j)
            step = std::max(step, Distance(p, position(aboveNumber[i])));
        aboveRow[i] = j;
        aboveNumber[i] = n;
        lastRow = j;
        lastColumn = i;
    }
    extent.step = step;
    return extent;
}

} // namespace

TileExtent MeasureTile(const TexturedVertexArray& vertices, uint32_t side)
{
    return Measure(
        vertices.Count(), side,
        [&](uint32_t n) {
            const TexturedVertex& v = vertices[n];
            return PositionVertex{v.x, v.y, v.z};
        },
        [&](uint32_t n, uint32_t& i, uint32_t& j) {
            return PlaceOf(vertices[n].s, side, i) && PlaceOf(vertices[n].t, side, j);
        });
}

TileExtent MeasureFullTile(const PositionVertexArray& positions, uint32_t side)
{
    const uint64_t across = uint64_t(side) + 1;
    return Measure(
        positions.Count(), side, [&](uint32_t n) { return positions[n]; },
        [&](uint32_t n, uint32_t& i, uint32_t& j) {
            i = uint32_t(n % across);
            j = uint32_t(n / across);
            return j <= side;
        });
}

bool MakeFullTileLevel(uint32_t side, uint32_t level, IndexArray& out)
{
    out.RemoveAll();
    const uint32_t k = uint32_t(1) << level;
    const uint32_t across = side + 1;
    const uint32_t cells = side / k;
    if (cells == 0 || !out.Reserve(cells * cells * 4))
        return false;
    for (uint32_t y = 0; y < cells; ++y) {
        for (uint32_t x = 0; x < cells; ++x) {
            const uint32_t a = y * k * across + x * k, d = a + k * across;
            PushQuad(out, d, d + k, a + k, a);
        }
    }
    return true;
}

bool MakeTileLevel(const TexturedVertexArray& vertices, uint32_t side, uint32_t level, IndexArray& out)
{
    TileGrid grid;
    if (level >= 31 || !grid.Make(vertices, side))
        return false;
    return MakeLevelFrom(grid, side, level, out);
}

bool MakeTileLevels(const TexturedVertexArray& vertices, uint32_t side, IndexArray (&out)[kMeshLevelCount])
{
    TileGrid grid;
    if (!grid.Make(vertices, side))
        return false;
    out[0].RemoveAll();
    for (uint32_t level = 1; level < kMeshLevelCount; ++level) {
        if (!MakeLevelFrom(grid, side, level, out[level]))
            return false;
    }
    return true;
}

void TileLevels::Upload(const TexturedVertexArray& vertices, uint32_t side, bool isTile, bool isFullTile)
{
    extent = isTile ? MeasureTile(vertices, side) : TileExtent{};
    IndexArray made[kMeshLevelCount];
    if (!isTile || isFullTile || !MakeTileLevels(vertices, side, made)) {
        Release();
        return;
    }
    for (uint32_t level = 1; level < kMeshLevelCount; ++level) {
        UploadIndexBuffer(buffers[level], made[level]);
        counts[level] = buffers[level] != 0 ? made[level].Count() : 0;
    }
}

void TileLevels::UploadFullTile(const PositionVertexArray& positions, uint32_t side)
{
    extent = MeasureFullTile(positions, side);
    Release();
}

void TileLevels::Release()
{
    for (uint32_t level = 0; level < kMeshLevelCount; ++level) {
        if (buffers[level] != 0)
            QueueBufferDeletion(buffers[level]);
        counts[level] = 0;
    }
}

ViewScale ViewScale::FromGl()
{
    GLfloat modelView[16], projection[16];
    GLint viewport[4] = {0, 0, 0, 0};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    return FromMatrices(modelView, projection, viewport[2], viewport[3]);
}

ViewScale ViewScale::FromMatrices(const float modelView[16], const float projection[16], int32_t width, int32_t height)
{
    ViewScale scale;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(projection[k * 4 + r]) * double(modelView[c * 4 + k]);
            scale.clip_[c * 4 + r] = sum;
        }
    }
    double x[4], y[4], w[4];
    RowOf(scale.clip_, 0, x);
    RowOf(scale.clip_, 1, y);
    RowOf(scale.clip_, 3, w);
    // A step d moves x / w by (x . d - (x / w) (w . d)) / w; in view |x / w| <= 1.
    scale.pixelsX_ = double(std::max(width, 0)) * 0.5 * LargestStretch(x, w);
    scale.pixelsY_ = double(std::max(height, 0)) * 0.5 * LargestStretch(y, w);
    // A perspective projection (glFrustum's last row): nothing nearer than the near plane shows.
    const float* p = projection;
    if (p[3] == 0.0f && p[7] == 0.0f && p[11] == -1.0f && p[15] == 0.0f && p[10] != 1.0f) {
        const double n = double(p[14]) / (double(p[10]) - 1.0);
        scale.nearW_ = n > 0.0 ? n : 0.0;
    }
    return scale;
}

bool ViewScale::IsOutside(const TileExtent& extent) const
{
    if (extent.isEmpty)
        return false;
    // Every corner beyond the same one of the six planes -w <= x, y, z <= w.
    uint32_t beyond[6] = {0, 0, 0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1) ? extent.high[0] : extent.low[0], (corner & 2) ? extent.high[1] : extent.low[1],
                             (corner & 4) ? extent.high[2] : extent.low[2]};
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = clip_[r] * p[0] + clip_[4 + r] * p[1] + clip_[8 + r] * p[2] + clip_[12 + r];
        for (int a = 0; a < 3; ++a) {
            beyond[2 * a] += c[a] > c[3] ? 1u : 0u;
            beyond[2 * a + 1] += c[a] < -c[3] ? 1u : 0u;
        }
    }
    for (uint32_t count : beyond) {
        if (count == 8)
            return true;
    }
    return false;
}

float ViewScale::PixelStep(const TileExtent& extent) const
{
    if (extent.isEmpty)
        return 0.0f;
    double nearest = std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1) ? extent.high[0] : extent.low[0], (corner & 2) ? extent.high[1] : extent.low[1],
                             (corner & 4) ? extent.high[2] : extent.low[2]};
        nearest = std::min(nearest, clip_[3] * p[0] + clip_[7] * p[1] + clip_[11] * p[2] + clip_[15]);
    }
    nearest = std::max(nearest, nearW_);
    if (!(nearest > 1e-12))
        return std::numeric_limits<float>::infinity();
    return float(double(extent.step) * std::max(pixelsX_, pixelsY_) / nearest);
}

uint32_t ChooseMeshLevel(float pixelStep)
{
    if (!std::isfinite(pixelStep) || pixelStep < 0.0f)
        return 0;
    uint32_t level = 0;
    while (level + 1 < kMeshLevelCount && pixelStep * float(uint32_t(2) << level) <= kMeshLevelPixels)
        ++level;
    return level;
}

} // namespace Ostrel::Projects::Detail
