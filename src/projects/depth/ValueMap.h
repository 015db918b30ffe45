#pragma once
// One value per vertex of a VertexRegion, stored in row order: the depth lattices, the vertex
// depths and the 3D position grids of the depth and mesh stages. No locking: the owner guards a
// map with its own data mutex.
//
// Every bulk operation works on an intersection computed once and walks it row by row through
// row pointers, so the inner loops are plain copies. The rows of a whole picture's grid are
// shared out over the worker pool when the pass's thread asks (see base/BulkWork.h).
#include <cstdint>

#include "base/Array.h"
#include "base/BulkWork.h"
#include "base/Counted.h"
#include "base/Limits.h"
#include "imaging/RegionMask.h"

namespace Ostrel::Projects::Detail {

// Policy is the threading policy of the template's family; every map uses UnsafePolicy (none).
template <class Region, class T, class Policy = Qel::Threading::UnsafePolicy>
class ValueMap {
public:
    Qel::Array<T> values;
    Region region;

    // Drops every value; for a region with w >= 1 and h >= 1 whose block fits in the machine's
    // memory, holds w * h copies of fill and answers true. Otherwise (empty or negative extent,
    // too large, allocation failure) the map is left empty with region {0, 0, 0, 0} and false
    // returned. A grid is sized from a picture, not from a file, so the block cap does not hold
    // it back: readers of files check their sizes against the cap first.
    bool Reset(const Region& newRegion, const T& fill = T())
    {
        values.RemoveAll();
        if (newRegion.w >= 1 && newRegion.h >= 1) {
            const uint64_t cells = uint64_t(newRegion.w) * uint64_t(newRegion.h);
            if (Qel::FitsMachineMemory(cells, sizeof(T)) && cells <= UINT32_MAX && values.Resize(uint32_t(cells), fill)) {
                region = newRegion;
                return true;
            }
        }
        Clear();
        return false;
    }

    // Copies values and region; on failure the map is left empty and false returned.
    bool Assign(const ValueMap& other)
    {
        if (this == &other)
            return true;
        if (!values.Assign(other.values)) {
            Clear();
            return false;
        }
        region = other.region;
        return true;
    }

    void Clear()
    {
        values.Clear();
        region = Region{};
    }

    // True when the map holds exactly one value per vertex of a non-empty region; the bulk
    // operations do nothing with a map that does not (a half-built or mismatched one).
    bool IsValid() const { return region.w >= 1 && region.h >= 1 && values.Count() == region.CellCount(); }

    // The value at vertex (x, y); T() (0.0 for depths) for any vertex outside the region.
    T At(int32_t x, int32_t y) const
    {
        const uint64_t column = uint64_t(int64_t(x) - region.x);
        const uint64_t row = uint64_t(int64_t(y) - region.y);
        if (column >= uint64_t(uint32_t(region.w)) || row >= uint64_t(uint32_t(region.h)) || !IsValid())
            return T();
        return values[uint32_t(row * uint32_t(region.w) + column)];
    }

    // The first value of vertex row y, region-relative (0 is the region's first row). No checks.
    T* Row(int32_t row) { return values.Data() + size_t(row) * size_t(region.w); }
    const T* Row(int32_t row) const { return values.Data() + size_t(row) * size_t(region.w); }

    // Over this ∩ source: each value := the source value at the same vertex.
    void CopyFrom(const ValueMap& source) { CopyArea(source, Region::Intersect(region, source.region)); }
    // As CopyFrom, further clipped to rect.
    void CopyFromInRect(const ValueMap& source, const Region& rect)
    {
        CopyArea(source, Region::Intersect(Region::Intersect(region, source.region), rect));
    }
    // Over source ∩ mask ∩ this: each value whose mask bit is set := the source value.
    void CopyMasked(const ValueMap& source, const RegionMask& mask)
    {
        CopyMaskedArea(source, mask, Region::Intersect(Region::Intersect(region, source.region), mask.region));
    }
    // As CopyMasked, further clipped to rect.
    void CopyMaskedInRect(const ValueMap& source, const RegionMask& mask, const Region& rect)
    {
        CopyMaskedArea(source, mask,
                       Region::Intersect(Region::Intersect(Region::Intersect(region, source.region), mask.region), rect));
    }
    // Over rect ∩ this: each value := value.
    void FillRect(const Region& rect, const T& value)
    {
        const Region area = Region::Intersect(region, rect);
        if (area.IsEmpty() || !IsValid())
            return;
        Qel::RunBulkWorkOrHere(size_t(area.h), size_t(area.w) * sizeof(T), [&](size_t first, size_t last) {
            for (int32_t y = area.y + int32_t(first); y < area.y + int32_t(last); ++y) {
                T* out = Row(y - region.y) + (area.x - region.x);
                for (int32_t i = 0; i < area.w; ++i)
                    out[i] = value;
            }
        });
    }

private:
    // area lies inside both regions.
    void CopyArea(const ValueMap& source, const Region& area)
    {
        if (area.IsEmpty() || !IsValid() || !source.IsValid() || this == &source)
            return;
        Qel::RunBulkWorkOrHere(size_t(area.h), size_t(area.w) * sizeof(T), [&](size_t first, size_t last) {
            for (int32_t y = area.y + int32_t(first); y < area.y + int32_t(last); ++y) {
                T* out = Row(y - region.y) + (area.x - region.x);
                const T* in = source.Row(y - source.region.y) + (area.x - source.region.x);
                for (int32_t i = 0; i < area.w; ++i)
                    out[i] = in[i];
            }
        });
    }

    void CopyMaskedArea(const ValueMap& source, const RegionMask& mask, const Region& area)
    {
        if (area.IsEmpty() || !IsValid() || !source.IsValid() || mask.words.IsEmpty())
            return;
        Qel::RunBulkWorkOrHere(size_t(area.h), size_t(area.w) * sizeof(T), [&](size_t first, size_t last) {
            for (int32_t y = area.y + int32_t(first); y < area.y + int32_t(last); ++y) {
                T* out = Row(y - region.y) + (area.x - region.x);
                const T* in = source.Row(y - source.region.y) + (area.x - source.region.x);
                const int32_t maskRow = y - mask.region.y;
                const int32_t maskColumn = area.x - mask.region.x;
                for (int32_t i = 0; i < area.w; ++i) {
                    if (mask.Get(maskRow, maskColumn + i))
                        out[i] = in[i];
                }
            }
        });
    }
};

} // namespace Ostrel::Projects::Detail
