#pragma once
// A rectangle of pixel or grid-vertex cells with one bit per cell, shared by the image loader
// (content and outline masks) and the depth and mesh stages.
#include <cstddef>
#include <cstdint>

#include "base/Array.h"
#include "base/Limits.h"

namespace Ostrel::Projects::Detail {

// An integer rectangle in pixel or grid-vertex units; empty is {0, 0, 0, 0}.
struct VertexRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    friend bool operator==(const VertexRegion&, const VertexRegion&) = default;
};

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
};

} // namespace Ostrel::Projects::Detail
