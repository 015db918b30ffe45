#include "base/Geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Limits.h"

namespace Qel {

namespace {

// One axis of IntersectRect, in 64 bits: pos + size of an i32 and a u32 does not fit in 32.
void IntersectAxis(int32_t aPos, uint32_t aSize, int32_t bPos, uint32_t bSize, int32_t& outPos, uint32_t& outSize)
{
    const int64_t aStart = aPos;
    const int64_t bStart = bPos;
    const int64_t aEnd = aStart + aSize;
    const int64_t bEnd = bStart + bSize;
    outPos = 0;
    outSize = 0;
    if (aStart >= bEnd || aEnd <= bStart)
        return;
    // The overlap lies inside both rectangles, so its size fits in either one's u32 size.
    if (aStart < bStart) {
        outPos = bPos;
        outSize = aEnd > bEnd ? bSize : uint32_t(aEnd - bStart);
    } else {
        outPos = aPos;
        outSize = aEnd > bEnd ? uint32_t(bEnd - aStart) : aSize;
    }
}

// The segment raster walks the major axis one unit per point; the minor axis advances when
// the error term, which starts at half the major length, drops below zero. With D the major
// length, d the minor length and h = D >> 1, the error after i steps stays within [0, D), so
// the minor offset after i steps is the smallest m with h - i*d + m*D >= 0:
//     m(i) = ceil((i*d - h) / D)
// and the first step whose minor offset reaches k (k >= 1) is
//     F(k) = ceil(((k - 1)*D + h + 1) / d).
// These closed forms let AddEdge visit only the rows inside its table. They fit in 64 bits
// without a wider type (which 32-bit targets lack): AddEdge passes D, d <= 2^32 - 1 (the span
// of two i32 coordinates) and i, k <= D, so i*d + D - 1 and (k - 1)*D + h + d stay below
// 2^64 - 2^32.
uint64_t MinorOffset(uint64_t i, uint64_t major, uint64_t minor)
{
    const uint64_t half = major >> 1;
    const uint64_t scaled = i * minor;
    if (scaled <= half)
        return 0;
    return (scaled - half + major - 1) / major;
}

// First step whose minor offset is at least k; minor > 0.
uint64_t FirstStepOfMinor(uint64_t k, uint64_t major, uint64_t minor)
{
    if (k == 0)
        return 0;
    const uint64_t numerator = (k - 1) * major + (major >> 1) + 1;
    return (numerator + minor - 1) / minor;
}

void Widen(RowSpan& span, int64_t x)
{
    span.min = std::min<int32_t>(span.min, int32_t(x));
    span.max = std::max<int32_t>(span.max, int32_t(x));
}

// Bit 63 of (bits & kUnsetCoordinateBits) + 2^53 is set exactly when the masked exponent bits
// are all set: adding the mask's lowest bit carries into bit 63 only from the full mask. This
// turns the per-component test into an and, an add and, per cell, two ors, with no compare.
constexpr uint64_t kMaskLowBit = uint64_t(1) << 53;

uint64_t InvalidFlag(double value)
{
    return (std::bit_cast<uint64_t>(value) & kUnsetCoordinateBits) + kMaskLowBit;
}

// Two lanes of 64 bits; the compilers' vector extension maps it onto SSE2 or NEON.
using Lanes = uint64_t __attribute__((vector_size(16)));

Lanes LoadLanes(const double* at)
{
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

} // namespace

uint64_t CountInvalid(const Vector3<double>* cells, size_t count)
{
    static_assert(sizeof(Vector3<double>) == 3 * sizeof(double), "cells are three packed doubles");
    const double* words = count != 0 ? &cells[0].x : nullptr;
    const Lanes mask = {kUnsetCoordinateBits, kUnsetCoordinateBits};
    const Lanes lowBit = {kMaskLowBit, kMaskLowBit};
    Lanes counts = {0, 0};
    size_t i = 0;
    // Two cells are six words in three lane pairs: (x0 y0) (z0 x1) (y1 z1). Regrouped as
    // (x0 y1) | (y0 z1) | (z0 x1), lane 0 holds cell 0 and lane 1 cell 1.
    for (; i + 2 <= count; i += 2) {
        const double* at = words + 3 * i;
        const Lanes a = (LoadLanes(at) & mask) + lowBit;
        const Lanes b = (LoadLanes(at + 2) & mask) + lowBit;
        const Lanes c = (LoadLanes(at + 4) & mask) + lowBit;
        const Lanes firsts = __builtin_shufflevector(a, c, 0, 2);
        const Lanes seconds = __builtin_shufflevector(a, c, 1, 3);
        counts += (firsts | seconds | b) >> 63;
    }
    uint64_t total = counts[0] + counts[1];
    for (; i < count; ++i)
        total += (InvalidFlag(cells[i].x) | InvalidFlag(cells[i].y) | InvalidFlag(cells[i].z)) >> 63;
    return total;
}

Rect& IntersectRect(Rect& out, const Rect& a, const Rect& b)
{
    Rect result;
    IntersectAxis(a.x, a.w, b.x, b.w, result.x, result.w);
    IntersectAxis(a.y, a.h, b.y, b.h, result.y, result.h);
    out = result;
    return out;
}

bool PolygonSpans::Reset(int32_t y0, int32_t y1)
{
    m_rows.RemoveAll();
    const int64_t count = int64_t(y1) - int64_t(y0) + 1;
    if (count <= 0 || !FitsBlockCap(uint64_t(count), sizeof(RowSpan)))
        return false;
    return m_rows.Resize(uint32_t(count), RowSpan()) != nullptr;
}

void PolygonSpans::AddEdge(int32_t y0, Point2i p, Point2i q)
{
    const uint32_t rowCount = m_rows.Count();
    if (rowCount == 0)
        return;
    const int64_t tableFirst = y0;
    const int64_t tableLast = tableFirst + rowCount - 1;
    const uint64_t dx = uint64_t(std::abs(int64_t(q.x) - p.x));
    const uint64_t dy = uint64_t(std::abs(int64_t(q.y) - p.y));

    if (dx <= dy) {
        // Steep: one point per row, from the lower end up.
        if (p.y > q.y)
            std::swap(p, q);
        const int64_t step = q.x > p.x ? 1 : -1;
        const int64_t first = std::max<int64_t>(p.y, tableFirst);
        const int64_t last = std::min<int64_t>(q.y, tableLast);
        for (int64_t y = first; y <= last; ++y) {
            const uint64_t i = uint64_t(y - p.y);
            const int64_t x = p.x + step * int64_t(MinorOffset(i, dy, dx));
            Widen(m_rows[uint32_t(y - tableFirst)], x);
        }
        return;
    }

    // Shallow: a run of columns per row, from the left end; the row moves by step.
    if (p.x > q.x)
        std::swap(p, q);
    const int64_t step = q.y > p.y ? 1 : -1;
    const int64_t first = std::max<int64_t>(std::min(p.y, q.y), tableFirst);
    const int64_t last = std::min<int64_t>(std::max(p.y, q.y), tableLast);
    for (int64_t y = first; y <= last; ++y) {
        const uint64_t k = uint64_t((y - p.y) * step);
        uint64_t firstStep = 0;
        uint64_t lastStep = dx;
        if (dy != 0) {
            firstStep = FirstStepOfMinor(k, dx, dy);
            if (k < dy)
                lastStep = FirstStepOfMinor(k + 1, dx, dy) - 1;
        }
        RowSpan& span = m_rows[uint32_t(y - tableFirst)];
        Widen(span, p.x + int64_t(firstStep));
        Widen(span, p.x + int64_t(lastStep));
    }
}

bool RasterizeLine(Array<Point2i>& points, Point2i p, Point2i q)
{
    points.RemoveAll();
    const int64_t dx = std::abs(int64_t(q.x) - p.x);
    const int64_t dy = std::abs(int64_t(q.y) - p.y);
    const bool steep = dx <= dy;
    const int64_t major = steep ? dy : dx;
    const int64_t minor = steep ? dx : dy;
    const uint64_t count = uint64_t(major) + 1;
    if (!FitsBlockCap(count, sizeof(Point2i)) || points.Resize(uint32_t(count)) == nullptr)
        return false;

    if (steep ? p.y > q.y : p.x > q.x)
        std::swap(p, q);
    int64_t x = p.x;
    int64_t y = p.y;
    int64_t& along = steep ? y : x;
    int64_t& across = steep ? x : y;
    const int64_t acrossStep = (steep ? q.x > p.x : q.y > p.y) ? 1 : -1;
    int64_t error = major >> 1;
    points[0] = Point2i{int32_t(x), int32_t(y)};
    for (uint64_t i = 1; i < count; ++i) {
        ++along;
        error -= minor;
        if (error < 0) {
            across += acrossStep;
            error += major;
        }
        points[uint32_t(i)] = Point2i{int32_t(x), int32_t(y)};
    }
    return true;
}

} // namespace Qel
