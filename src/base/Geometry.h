#pragma once
// Small integer and floating-point geometry shared by the imaging, depth and mesh code:
// rectangle intersection, scan conversion of segments and polygons, and the 2D/3D vectors
// that hold positions. Position grids mark cells without a position with an "unset" value
// (see kUnsetCoordinate); IsInvalid is how every user of such a grid recognises it.
//
// Coordinates often come from files and picks, so every sum or difference of two of them is
// formed in 64 bits; nothing here overflows for any i32/u32 input.
#include <bit>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/Array.h"

namespace Qel {

// Half-open on both axes: covers x ... x + w - 1 and y ... y + h - 1.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point2i {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Point2i&, const Point2i&) = default;
    // Ascending by x, then by y (the order in which segment endpoints are stored).
    friend auto operator<=>(const Point2i&, const Point2i&) = default;
};

// The covered columns min ... max of one row. A row nothing touched holds the empty span
// (min above max), so the first point widens it to exactly that point.
struct RowSpan {
    int32_t min = std::numeric_limits<int32_t>::max();
    int32_t max = std::numeric_limits<int32_t>::min();

    bool IsEmpty() const { return min > max; }
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// Per axis the overlap of a and b. The axes are independent: when only one axis overlaps,
// that one is filled and the other stays {0, 0}, so an empty result always has a zero width
// or height. Returns out.
Rect& IntersectRect(Rect& out, const Rect& a, const Rect& b);

// Scan conversion of a polygon into one span per row: Reset over the polygon's rows, then one
// AddEdge per edge; each touched row then covers min ... max inclusive.
class PolygonSpans {
public:
    // Empties the table and sizes it to y1 - y0 + 1 empty rows; false when that count is not
    // positive or the storage cannot be had (the table is then empty).
    bool Reset(int32_t y0, int32_t y1);
    // Widens the span of every table row that the raster of segment p-q touches; y0 is the
    // table's first row. Only the rows inside the table are visited, so the cost follows the
    // table's height, not the segment's length.
    void AddEdge(int32_t y0, Point2i p, Point2i q);

    uint32_t RowCount() const { return m_rows.Count(); }
    const RowSpan& Row(uint32_t row) const { return m_rows[row]; }
    Array<RowSpan>& Rows() { return m_rows; }
    const Array<RowSpan>& Rows() const { return m_rows; }

private:
    Array<RowSpan> m_rows;
};

// Replaces points with the raster points of segment p-q: max(dx, dy) + 1 points, each one
// step from the previous, from the lower end of the major axis, so both directions of a
// segment give the same list. False (points left empty) when the list would exceed the
// block cap or cannot be allocated.
bool RasterizeLine(Array<Point2i>& points, Point2i p, Point2i q);

// The value of an unset position component: 2^1023, bits 0x7FE0000000000000.
inline constexpr uint64_t kUnsetCoordinateBits = 0x7FE0000000000000ull;
inline constexpr double kUnsetCoordinate = std::bit_cast<double>(kUnsetCoordinateBits);

// A component is invalid when its exponent field is 0x7FE or 0x7FF: the unset marker, any
// magnitude of at least 2^1023, infinities and NaN. Written as a mask test so that scans over
// whole grids stay branch-free.
inline bool IsInvalidCoordinate(double value)
{
    return (std::bit_cast<uint64_t>(value) & kUnsetCoordinateBits) == kUnsetCoordinateBits;
}

template <class T>
struct Vector2 {
    T x{};
    T y{};

    bool IsInvalid() const
        requires std::same_as<T, double>
    {
        // Bitwise or, not ||: no branch per component.
        return IsInvalidCoordinate(x) | IsInvalidCoordinate(y);
    }

    friend bool operator==(const Vector2&, const Vector2&) = default;
};

template <class T>
struct Vector3 {
    T x{};
    T y{};
    T z{};

    // A position whose three components hold the unset marker.
    static constexpr Vector3 Unset()
        requires std::same_as<T, double>
    {
        return {kUnsetCoordinate, kUnsetCoordinate, kUnsetCoordinate};
    }

    bool IsInvalid() const
        requires std::same_as<T, double>
    {
        return IsInvalidCoordinate(x) | IsInvalidCoordinate(y) | IsInvalidCoordinate(z);
    }
    bool IsSet() const
        requires std::same_as<T, double>
    {
        return !IsInvalid();
    }

    // Scales to unit length; a vector not longer than the double epsilon becomes (0, 0, 0),
    // because its direction carries no information. Returns the vector.
    Vector3& Normalize()
        requires std::floating_point<T>
    {
        T length = std::sqrt(x * x + y * y + z * z);
        if (length > std::numeric_limits<T>::epsilon()) {
            T inverse = T(1) / length;
            x *= inverse;
            y *= inverse;
            z *= inverse;
        } else {
            x = y = z = T(0);
        }
        return *this;
    }

    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// The number of cells of a position grid for which IsInvalid is true. Faster than testing
// cell by cell: grids have millions of cells and are scanned after every rebuild.
uint64_t CountInvalid(const Vector3<double>* cells, size_t count);

} // namespace Qel
