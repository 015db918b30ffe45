// sanitize: address
#include "base/Geometry.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <vector>

using Qel::Array;
using Qel::IntersectRect;
using Qel::Point2i;
using Qel::PolygonSpans;
using Qel::RasterizeLine;
using Qel::Rect;
using Qel::RowSpan;
using Qel::Vector2;
using Qel::Vector3;

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxSize = std::numeric_limits<uint32_t>::max();

std::vector<Point2i> Raster(Point2i p, Point2i q)
{
    Array<Point2i> points;
    EXPECT_TRUE(RasterizeLine(points, p, q));
    return std::vector<Point2i>(points.begin(), points.end());
}

std::string Describe(Point2i p, Point2i q)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")-(" + std::to_string(q.x) + ","
        + std::to_string(q.y) + ")";
}

struct RectCase {
    const char* label;
    Rect a, b, expected;
};

TEST(IntersectRect, Cases)
{
    const RectCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {"overlap, swapped", {5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {"only y overlaps", {0, 0, 10, 10}, {20, 0, 5, 5}, {0, 0, 0, 5}},
        {"only x overlaps", {0, 0, 10, 10}, {2, 30, 3, 3}, {2, 0, 3, 0}},
        {"touching gives zero width", {0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 5}},
        {"b inside a", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {"a inside b", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
        {"same start, a longer", {0, 0, 10, 10}, {0, 0, 4, 4}, {0, 0, 4, 4}},
        {"negative positions", {-10, -10, 5, 5}, {-7, -20, 10, 12}, {-7, -10, 2, 2}},
        {"empty a inside b", {3, 3, 0, 0}, {0, 0, 10, 10}, {3, 3, 0, 0}},
        // Ends beyond the i32 range: pos + size is formed in 64 bits.
        {"ends past i32 max", {kMax - 5, kMax - 5, kMaxSize, kMaxSize}, {kMax - 2, 0, 10, kMaxSize},
         {kMax - 2, kMax - 5, 10, 0x80000005u}},
        {"whole range", {kMin, kMin, kMaxSize, kMaxSize}, {kMin, kMin, kMaxSize, kMaxSize},
         {kMin, kMin, kMaxSize, kMaxSize}},
        {"whole range and a far corner", {kMin, kMin, kMaxSize, kMaxSize}, {kMax - 1, kMax, 100, 100},
         {kMax - 1, 0, 1, 0}},
        {"min meets max", {kMin, 0, 1, 1}, {kMax, 0, kMaxSize, 1}, {0, 0, 0, 1}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.label);
        Rect out{1, 2, 3, 4};
        Rect& result = IntersectRect(out, c.a, c.b);
        EXPECT_EQ(&result, &out);
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
        EXPECT_EQ(out.w, c.expected.w);
        EXPECT_EQ(out.h, c.expected.h);
    }
}

struct LineCase {
    const char* label;
    Point2i p, q;
    std::vector<Point2i> expected;
};

TEST(RasterizeLine, Cases)
{
    const LineCase cases[] = {
        {"shallow", {0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"shallow, reversed", {3, 1}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"single point", {2, 2}, {2, 2}, {{2, 2}}},
        {"45 degrees steps along y from the lower end", {3, 3}, {0, 0}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"45 degrees falling", {0, 3}, {3, 0}, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {"steep", {0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"vertical", {5, 2}, {5, -1}, {{5, -1}, {5, 0}, {5, 1}, {5, 2}}},
        {"horizontal", {-1, 7}, {1, 7}, {{-1, 7}, {0, 7}, {1, 7}}},
        {"shallow falling", {0, 1}, {3, 0}, {{0, 1}, {1, 1}, {2, 0}, {3, 0}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Raster(c.p, c.q), c.expected);
    }
}

// Every segment between points of a small grid: max(dx, dy) + 1 points, each one step from
// the previous, the major axis advancing by exactly one, both end points, and the same list
// from both directions.
TEST(RasterizeLine, EverySmallSegmentIsAConnectedRasterOfItsEnds)
{
    constexpr int kReach = 6;
    for (int x0 = -kReach; x0 <= kReach; ++x0)
        for (int y0 = -kReach; y0 <= kReach; ++y0)
            for (int x1 = -kReach; x1 <= kReach; ++x1)
                for (int y1 = -kReach; y1 <= kReach; ++y1) {
                    const Point2i p{x0, y0}, q{x1, y1};
                    const std::vector<Point2i> points = Raster(p, q);
                    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
                    const bool steep = dx <= dy;
                    ASSERT_EQ(points.size(), size_t(std::max(dx, dy) + 1)) << Describe(p, q);
                    ASSERT_EQ(Raster(q, p), points) << Describe(p, q);
                    const bool startsAtP = points.front() == p;
                    ASSERT_TRUE(startsAtP ? points.back() == q : (points.front() == q && points.back() == p))
                        << Describe(p, q);
                    for (size_t i = 1; i < points.size(); ++i) {
                        const int stepX = std::abs(points[i].x - points[i - 1].x);
                        const int stepY = std::abs(points[i].y - points[i - 1].y);
                        ASSERT_EQ(steep ? points[i].y - points[i - 1].y : points[i].x - points[i - 1].x, 1)
                            << Describe(p, q);
                        ASSERT_LE(steep ? stepX : stepY, 1) << Describe(p, q);
                    }
                }
}

TEST(RasterizeLine, RefusesMorePointsThanTheCap)
{
    Array<Point2i> points;
    ASSERT_TRUE(RasterizeLine(points, {0, 0}, {1, 1}));
    EXPECT_FALSE(RasterizeLine(points, {kMin, 0}, {kMax, 0}));
    EXPECT_EQ(points.Count(), 0u);
    EXPECT_FALSE(RasterizeLine(points, {kMax, kMin}, {kMin, kMax}));
    EXPECT_EQ(points.Count(), 0u);
}

TEST(PolygonSpans, ResetSizesTheTable)
{
    PolygonSpans spans;
    EXPECT_FALSE(spans.Reset(5, 4));
    EXPECT_EQ(spans.RowCount(), 0u);
    ASSERT_TRUE(spans.Reset(5, 5));
    ASSERT_EQ(spans.RowCount(), 1u);
    EXPECT_TRUE(spans.Row(0).IsEmpty());
    EXPECT_EQ(spans.Row(0).min, kMax);
    EXPECT_EQ(spans.Row(0).max, kMin);
    // Row counts past the cap, or past i32, are refused without wrapping.
    EXPECT_FALSE(spans.Reset(kMin, kMax));
    EXPECT_EQ(spans.RowCount(), 0u);
    EXPECT_FALSE(spans.Reset(kMax, kMin));
    // Adding to an empty table does nothing.
    spans.AddEdge(0, {0, 0}, {10, 10});
    EXPECT_EQ(spans.RowCount(), 0u);
}

// The spans AddEdge must produce: the raster points of the segment, row by row.
std::map<int64_t, RowSpan> SpansFromRaster(Point2i p, Point2i q)
{
    std::map<int64_t, RowSpan> rows;
    for (const Point2i& point : Raster(p, q)) {
        RowSpan& span = rows[point.y];
        span.min = std::min(span.min, point.x);
        span.max = std::max(span.max, point.x);
    }
    return rows;
}

void ExpectSpansMatchRaster(Point2i p, Point2i q, int32_t tableFirst, int32_t tableLast)
{
    PolygonSpans spans;
    ASSERT_TRUE(spans.Reset(tableFirst, tableLast));
    spans.AddEdge(tableFirst, p, q);
    const std::map<int64_t, RowSpan> expected = SpansFromRaster(p, q);
    for (uint32_t row = 0; row < spans.RowCount(); ++row) {
        auto found = expected.find(int64_t(tableFirst) + row);
        const RowSpan want = found == expected.end() ? RowSpan() : found->second;
        ASSERT_EQ(spans.Row(row), want) << Describe(p, q) << " row " << (int64_t(tableFirst) + row);
    }
}

TEST(PolygonSpans, EdgeSpansMatchTheSegmentRaster)
{
    constexpr int kReach = 5;
    const std::pair<int32_t, int32_t> tables[] = {{-kReach - 2, kReach + 2}, {-1, 1}, {2, 3}, {-9, -6}};
    for (auto [first, last] : tables)
        for (int x0 = -kReach; x0 <= kReach; ++x0)
            for (int y0 = -kReach; y0 <= kReach; ++y0)
                for (int x1 = -kReach; x1 <= kReach; ++x1)
                    for (int y1 = -kReach; y1 <= kReach; ++y1)
                        ExpectSpansMatchRaster({x0, y0}, {x1, y1}, first, last);
}

TEST(PolygonSpans, LongEdgeSpansMatchTheSegmentRaster)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> coordinate(-3000, 3000);
    for (int i = 0; i < 300; ++i) {
        const Point2i p{coordinate(random), coordinate(random)};
        // Mostly shallow segments, whose rows hold long runs.
        const Point2i q{coordinate(random), p.y + coordinate(random) / 40};
        const int32_t first = std::min(p.y, q.y) + coordinate(random) / 300;
        ExpectSpansMatchRaster(p, q, first, first + 20);
        ExpectSpansMatchRaster(q, {p.x / 50, p.y}, first, first + 20);
    }
}

TEST(PolygonSpans, TriangleCoversItsRows)
{
    PolygonSpans spans;
    ASSERT_TRUE(spans.Reset(0, 4));
    const Point2i a{0, 0}, b{8, 4}, c{0, 4};
    spans.AddEdge(0, a, b);
    spans.AddEdge(0, b, c);
    spans.AddEdge(0, c, a);
    const RowSpan expected[] = {{0, 1}, {0, 3}, {0, 5}, {0, 7}, {0, 8}};
    for (uint32_t row = 0; row < 5; ++row)
        EXPECT_EQ(spans.Row(row), expected[row]) << "row " << row;
}

struct HugeEdgeCase {
    const char* label;
    Point2i p, q;
    int32_t tableFirst;
    RowSpan row0, row1;
};

// Only the table's rows are visited: a segment across the whole i32 range finishes at once.
TEST(PolygonSpans, EdgeAcrossTheWholeRangeFinishesAtOnce)
{
    const HugeEdgeCase cases[] = {
        // Error starts at (2^32 - 1) >> 1 and drops by one per column: the row changes at x = 0.
        {"shallow, two rows", {kMin, 0}, {kMax, 1}, 0, {kMin, -1}, {0, kMax}},
        {"shallow, reversed", {kMax, 1}, {kMin, 0}, 0, {kMin, -1}, {0, kMax}},
        {"45 degrees", {kMin, kMin}, {kMax, kMax}, 0, {0, 0}, {1, 1}},
        {"45 degrees, at the top", {kMin, kMin}, {kMax, kMax}, kMax - 1, {kMax - 1, kMax - 1}, {kMax, kMax}},
        {"vertical", {kMax, kMin}, {kMax, kMax}, -1, {kMax, kMax}, {kMax, kMax}},
        {"horizontal", {kMax, 5}, {kMin, 5}, 4, {}, {kMin, kMax}},
        {"table above the segment", {kMin, kMin}, {kMax, 10}, 11, {}, {}},
    };
    for (const HugeEdgeCase& c : cases) {
        SCOPED_TRACE(c.label);
        PolygonSpans spans;
        ASSERT_TRUE(spans.Reset(c.tableFirst, c.tableFirst + 1));
        const auto start = std::chrono::steady_clock::now();
        spans.AddEdge(c.tableFirst, c.p, c.q);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(spans.Row(0), c.row0);
        EXPECT_EQ(spans.Row(1), c.row1);
    }
}

TEST(Vector, InvalidComponents)
{
    const double twoTo1023 = std::ldexp(1.0, 1023);
    struct Case {
        const char* label;
        double value;
        bool invalid;
    } cases[] = {
        {"zero", 0.0, false},
        {"one", 1.0, false},
        {"negative", -12345.5, false},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), false},
        {"largest below 2^1023", std::nextafter(twoTo1023, 0.0), false},
        {"unset marker", Qel::kUnsetCoordinate, true},
        {"2^1023", twoTo1023, true},
        {"-2^1023", -twoTo1023, true},
        {"largest double", DBL_MAX, true},
        {"infinity", std::numeric_limits<double>::infinity(), true},
        {"-infinity", -std::numeric_limits<double>::infinity(), true},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), true},
    };
    EXPECT_EQ(Qel::kUnsetCoordinate, twoTo1023);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Qel::IsInvalidCoordinate(c.value), c.invalid);
        for (int component = 0; component < 3; ++component) {
            Vector3<double> v{1.0, 2.0, 3.0};
            (component == 0 ? v.x : component == 1 ? v.y : v.z) = c.value;
            EXPECT_EQ(v.IsInvalid(), c.invalid) << "component " << component;
            EXPECT_EQ(v.IsSet(), !c.invalid);
        }
        EXPECT_EQ((Vector2<double>{c.value, 0.0}.IsInvalid()), c.invalid);
        EXPECT_EQ((Vector2<double>{0.0, c.value}.IsInvalid()), c.invalid);
    }
    EXPECT_TRUE(Vector3<double>::Unset().IsInvalid());
}

TEST(Vector, Normalize)
{
    struct Case {
        Vector3<double> in, out;
    } cases[] = {
        {{3, 0, 4}, {0.6, 0, 0.8}},
        {{0, 0, 1e-17}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, -2, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        Vector3<double> v = c.in;
        EXPECT_EQ(&v.Normalize(), &v);
        EXPECT_NEAR(v.x, c.out.x, 1e-15);
        EXPECT_NEAR(v.y, c.out.y, 1e-15);
        EXPECT_NEAR(v.z, c.out.z, 1e-15);
    }
}

} // namespace

namespace {

TEST(Vector, CountInvalidAgreesWithIsInvalid)
{
    const double special[] = {Qel::kUnsetCoordinate, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -Qel::kUnsetCoordinate,
                              std::nextafter(Qel::kUnsetCoordinate, 0.0), DBL_MAX, 0.0, -1.5};
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, 11);
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(1001)}) {
        std::vector<Vector3<double>> cells(count);
        uint64_t expected = 0;
        for (auto& cell : cells) {
            for (double* component : {&cell.x, &cell.y, &cell.z}) {
                int choice = pick(random);
                *component = choice < 8 ? special[choice] : double(choice) * 3.25;
            }
            expected += cell.IsInvalid();
        }
        EXPECT_EQ(Qel::CountInvalid(cells.data(), cells.size()), expected) << count << " cells";
    }
    EXPECT_EQ(Qel::CountInvalid(nullptr, 0), 0u);
}

} // namespace
