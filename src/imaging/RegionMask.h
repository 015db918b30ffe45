#pragma once
// A rectangle of pixel or grid-vertex cells with one bit per cell, shared by the image loader
// (content and outline masks) and the depth and mesh stages, and the region arithmetic of the
// depth lattice: a lattice of resolution r puts node (i, j) on vertex (i*r + ox, j*r + oy).
//
// Regions, resolutions and offsets come from project files and picks, so every sum and product
// below is formed in 64 bits; a result that leaves int32, or whose cell count exceeds the block
// cap, is the empty region, never a wrapped one.
#include <cstddef>
#include <cstdint>

#include "base/Array.h"
#include "base/Geometry.h"
#include "base/Limits.h"

namespace Ostrel::Projects::Detail {

// The lattice offset as it places nodes: offset rem r, moved into (0, r] for a negative offset,
// so an offset of -r gives r (the same vertices as 0, node numbers one lower). Every mapping
// from lattice nodes to vertices uses this. Meaningful for r >= 2 only.
constexpr int32_t NormalizeLatticeOffset(int32_t offset, int32_t resolution)
{
    const int32_t remainder = int32_t(int64_t(offset) % int64_t(resolution));
    return offset < 0 ? resolution + remainder : remainder;
}

// The vertex coordinate of lattice node `node` (r >= 2, normalised offset). 64 bits: nodes of
// a lattice read from a file may lie far outside int32 once scaled.
constexpr int64_t LatticeNodeToVertex(int64_t node, int32_t resolution, int32_t normalizedOffset)
{
    return node * int64_t(resolution) + normalizedOffset;
}

// An integer rectangle in pixel or grid-vertex units; empty is {0, 0, 0, 0}.
struct VertexRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    friend bool operator==(const VertexRegion&, const VertexRegion&) = default;

    bool IsEmpty() const { return w <= 0 || h <= 0; }
    uint64_t CellCount() const { return IsEmpty() ? 0 : uint64_t(w) * uint64_t(h); }

    // The region {x, y, w, h} given in 64 bits, or the empty region when an origin, an extent or
    // an end leaves int32, an extent is not positive, or the cells exceed the block cap (counted
    // as one byte each: no grid holds less per cell than a bit, and none is useful beyond it).
    static VertexRegion FromWide(int64_t x, int64_t y, int64_t w, int64_t h)
    {
        auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        if (w <= 0 || h <= 0 || !fits(x) || !fits(y) || !fits(w) || !fits(h) || !fits(x + w) || !fits(y + h))
            return {};
        if (!Qel::FitsBlockCap(uint64_t(w) * uint64_t(h)))
            return {};
        return {int32_t(x), int32_t(y), int32_t(w), int32_t(h)};
    }

    // The vertices of a pixel rectangle: {x, y, w + 1, h + 1}; empty for a zero width or height.
    static VertexRegion FromPixelRect(const Qel::Rect& pixels)
    {
        if (pixels.w == 0 || pixels.h == 0)
            return {};
        return FromWide(pixels.x, pixels.y, int64_t(pixels.w) + 1, int64_t(pixels.h) + 1);
    }

    // The overlap of a and b through Qel::IntersectRect; a region with a negative extent
    // overlaps nothing. Empty results have a zero width or height.
    static VertexRegion Intersect(const VertexRegion& a, const VertexRegion& b)
    {
        if (a.w < 0 || a.h < 0 || b.w < 0 || b.h < 0)
            return {};
        Qel::Rect out;
        Qel::IntersectRect(out, Qel::Rect{a.x, a.y, uint32_t(a.w), uint32_t(a.h)},
                           Qel::Rect{b.x, b.y, uint32_t(b.w), uint32_t(b.h)});
        return {out.x, out.y, int32_t(out.w), int32_t(out.h)};
    }

    // The bounding region of a and b; an empty (zero-extent) operand gives the other. A negative
    // extent first turns round (x moves to the far edge). Empty when the union leaves int32.
    static VertexRegion Unite(const VertexRegion& a, const VertexRegion& b)
    {
        if (a.w == 0 || a.h == 0)
            return b;
        if (b.w == 0 || b.h == 0)
            return a;
        struct Span {
            int64_t start, end;
        };
        auto span = [](int32_t origin, int32_t extent) {
            return extent < 0 ? Span{int64_t(origin) + extent, origin} : Span{origin, int64_t(origin) + extent};
        };
        const Span ax = span(a.x, a.w), bx = span(b.x, b.w), ay = span(a.y, a.h), by = span(b.y, b.h);
        const int64_t x0 = ax.start < bx.start ? ax.start : bx.start;
        const int64_t x1 = ax.end > bx.end ? ax.end : bx.end;
        const int64_t y0 = ay.start < by.start ? ay.start : by.start;
        const int64_t y1 = ay.end > by.end ? ay.end : by.end;
        return FromWide(x0, y0, x1 - x0, y1 - y0);
    }

    // The lattice that covers `region` with one node to spare on every side, as nodes
    // (ToLatticeNodes) or as the vertices those nodes span (ToLattice, whose first and last rows
    // and columns are node rows and columns). r < 2 makes every vertex a node: the region comes
    // back unchanged. Both are empty when either form would leave int32 or the cap, so a node
    // region is only ever handed out together with a usable vertex region.
    static VertexRegion ToLattice(int32_t resolution, int32_t offsetX, int32_t offsetY, const VertexRegion& region);
    static VertexRegion ToLatticeNodes(int32_t resolution, int32_t offsetX, int32_t offsetY, const VertexRegion& region);
    // The same from a lattice settings record (resolution, offset.x, offset.y).
    template <class Settings>
    static VertexRegion ToLattice(const Settings& s, const VertexRegion& region)
    {
        return ToLattice(s.resolution, s.offset.x, s.offset.y, region);
    }
    template <class Settings>
    static VertexRegion ToLatticeNodes(const Settings& s, const VertexRegion& region)
    {
        return ToLatticeNodes(s.resolution, s.offset.x, s.offset.y, region);
    }
};

// Both forms of a region's covering lattice, computed together so that each is empty when
// either one does not fit.
struct LatticeCover {
    VertexRegion nodes;
    VertexRegion vertices;
};

inline LatticeCover CoverWithLattice(int32_t resolution, int32_t offsetX, int32_t offsetY, const VertexRegion& region)
{
    if (region.w <= 0 || region.h <= 0)
        return {};
    if (resolution < 2)
        return {region, region};
    const int64_t r = resolution;
    const int64_t ox = NormalizeLatticeOffset(offsetX, resolution);
    const int64_t oy = NormalizeLatticeOffset(offsetY, resolution);
    // Floor and ceiling divisions: the first node at or before the first vertex, the first
    // node at or after the last vertex.
    auto floorDiv = [r](int64_t n) { return n >= 0 ? n / r : -((-n + r - 1) / r); };
    auto ceilDiv = [r](int64_t n) { return n >= 0 ? (n + r - 1) / r : -(-n / r); };
    const int64_t i0 = floorDiv(int64_t(region.x) - ox);
    const int64_t j0 = floorDiv(int64_t(region.y) - oy);
    const int64_t i1 = ceilDiv(int64_t(region.x) + region.w - 1 - ox);
    const int64_t j1 = ceilDiv(int64_t(region.y) + region.h - 1 - oy);
    LatticeCover cover;
    cover.nodes = VertexRegion::FromWide(i0 - 1, j0 - 1, i1 - i0 + 3, j1 - j0 + 3);
    cover.vertices = VertexRegion::FromWide(LatticeNodeToVertex(i0 - 1, resolution, int32_t(ox)),
                                            LatticeNodeToVertex(j0 - 1, resolution, int32_t(oy)),
                                            (i1 - i0 + 2) * r + 1, (j1 - j0 + 2) * r + 1);
    if (cover.nodes.IsEmpty() || cover.vertices.IsEmpty())
        return {};
    return cover;
}

inline VertexRegion VertexRegion::ToLattice(int32_t resolution, int32_t offsetX, int32_t offsetY,
                                            const VertexRegion& region)
{
    return CoverWithLattice(resolution, offsetX, offsetY, region).vertices;
}

inline VertexRegion VertexRegion::ToLatticeNodes(int32_t resolution, int32_t offsetX, int32_t offsetY,
                                                 const VertexRegion& region)
{
    return CoverWithLattice(resolution, offsetX, offsetY, region).nodes;
}

// Cell (row r, column c) is bit (r * w + c) & 31 of word (r * w + c) >> 5; region.w is the row
// stride. Bits past the last cell of the last word are kept 0 by every builder.
class RegionMask {
public:
    Qel::Array<uint32_t> words;
    VertexRegion region;

    // Covers `region` with every bit 0. False for an empty region, a region whose word block
    // would exceed the block cap, or when the words cannot be allocated; the mask is then
    // empty (no storage, region {0, 0, 0, 0}).
    bool Resize(const VertexRegion& newRegion)
    {
        words.RemoveAll();
        if (newRegion.w >= 1 && newRegion.h >= 1) {
            const uint64_t cells = uint64_t(newRegion.w) * uint64_t(newRegion.h); // no 32-bit wrap
            const uint64_t count = (cells + 31) / 32;
            if (Qel::FitsBlockCap(count, sizeof(uint32_t)) && count <= UINT32_MAX && words.Resize(uint32_t(count))) {
                region = newRegion;
                return true;
            }
        }
        words.Clear();
        region = VertexRegion{};
        return false;
    }

    // Cell index of (row, column) inside the region; no bounds check.
    size_t Index(int32_t row, int32_t column) const { return size_t(row) * size_t(region.w) + size_t(column); }

    bool Get(int32_t row, int32_t column) const
    {
        const size_t i = Index(row, column);
        return (words[uint32_t(i >> 5)] >> (i & 31)) & 1;
    }

    void Set(int32_t row, int32_t column)
    {
        const size_t i = Index(row, column);
        words[uint32_t(i >> 5)] |= uint32_t(1) << (i & 31);
    }

    // Get with cells outside the region reading as clear.
    bool GetOrClear(int32_t row, int32_t column) const
    {
        if (row < 0 || column < 0 || row >= region.h || column >= region.w)
            return false;
        return Get(row, column);
    }

    void Put(int32_t row, int32_t column, bool value)
    {
        const size_t i = Index(row, column);
        const uint32_t bit = uint32_t(1) << (i & 31);
        uint32_t& word = words[uint32_t(i >> 5)];
        word = value ? (word | bit) : (word & ~bit);
    }

    // The bit of vertex (x, y), in the region's own coordinates; clear outside the region.
    bool IsSetAt(int32_t x, int32_t y) const
    {
        return GetOrClear(int32_t(int64_t(y) - region.y), int32_t(int64_t(x) - region.x));
    }

    // Copies words and region; on failure the mask is left empty and false returned.
    bool Assign(const RegionMask& other)
    {
        if (this == &other)
            return true;
        if (!words.Assign(other.words)) {
            words.Clear();
            region = VertexRegion{};
            return false;
        }
        region = other.region;
        return true;
    }

    // Over this ∩ source, every bit takes the source's bit at the same vertex.
    void CopyFrom(const RegionMask& source) { CopyBits(source, VertexRegion::Intersect(region, source.region)); }
    // As CopyFrom, further clipped to rect.
    void CopyFromInRect(const RegionMask& source, const VertexRegion& rect)
    {
        CopyBits(source, VertexRegion::Intersect(VertexRegion::Intersect(region, source.region), rect));
    }
    // Over rect ∩ this, every bit is cleared.
    void ClearRect(const VertexRegion& rect)
    {
        const VertexRegion area = VertexRegion::Intersect(region, rect);
        if (area.IsEmpty() || words.IsEmpty())
            return;
        // Word by word: a photograph's mask has 48 million bits, which one by one take a
        // rebuild pass's stage a fifth of a second.
        for (int32_t y = area.y; y < area.y + area.h; ++y) {
            const size_t first = Index(y - region.y, area.x - region.x);
            ClearBits(first, first + size_t(area.w));
        }
    }

private:
    // area lies inside both masks' regions.
    void CopyBits(const RegionMask& source, const VertexRegion& area)
    {
        if (area.IsEmpty() || words.IsEmpty() || source.words.IsEmpty())
            return;
        for (int32_t y = area.y; y < area.y + area.h; ++y) {
            const int32_t row = y - region.y;
            const int32_t sourceRow = y - source.region.y;
            const size_t first = Index(row, area.x - region.x);
            const size_t sourceFirst = source.Index(sourceRow, area.x - source.region.x);
            if ((first & 31) == (sourceFirst & 31)) {
                // The same place in their words (masks of one region): whole words at once.
                CopyAlignedBits(source, first, sourceFirst, size_t(area.w));
                continue;
            }
            for (int32_t x = area.x; x < area.x + area.w; ++x)
                Put(row, x - region.x, source.Get(sourceRow, x - source.region.x));
        }
    }

    // Cells [first, last) cleared: the words between the partial ones at either end at once.
    void ClearBits(size_t first, size_t last)
    {
        for (; first < last && (first & 31) != 0; ++first)
            words[uint32_t(first >> 5)] &= ~(uint32_t(1) << (first & 31));
        for (; first + 32 <= last; first += 32)
            words[uint32_t(first >> 5)] = 0;
        for (; first < last; ++first)
            words[uint32_t(first >> 5)] &= ~(uint32_t(1) << (first & 31));
    }

    // count cells from first take source's cells from sourceFirst, both at the same bit of
    // their words.
    void CopyAlignedBits(const RegionMask& source, size_t first, size_t sourceFirst, size_t count)
    {
        const auto copyBit = [&](size_t to, size_t from) {
            const uint32_t bit = uint32_t(1) << (to & 31);
            uint32_t& word = words[uint32_t(to >> 5)];
            word = ((source.words[uint32_t(from >> 5)] >> (from & 31)) & 1) ? (word | bit) : (word & ~bit);
        };
        const size_t last = first + count;
        for (; first < last && (first & 31) != 0; ++first, ++sourceFirst)
            copyBit(first, sourceFirst);
        for (; first + 32 <= last; first += 32, sourceFirst += 32)
            words[uint32_t(first >> 5)] = source.words[uint32_t(sourceFirst >> 5)];
        for (; first < last; ++first, ++sourceFirst)
            copyBit(first, sourceFirst);
    }
};

} // namespace Ostrel::Projects::Detail
