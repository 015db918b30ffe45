// sanitize: address
// Rasterising depth primitives: the primitive region, the row fill with its right-end rule,
// corner depths, overlapping triangles, full against depth-only updates and what each tells the
// position map, and primitives read from crafted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/XmlReader.h"
#include "support/LayerParts.h"
#include "support/DepthPrimTesting.h"
#include "support/ModelTesting.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::PixelPoint;
using Ostrel::Projects::Detail::VertexRegion;
using TestSupport::Bits;
using TestSupport::PrimLayer;
using TestSupport::Values;
using Prim = _2DFootage::DepthPrim;

namespace {

constexpr double kUnset = Qel::kUnsetCoordinate;

// The work grid as rows, for tables.
std::vector<std::vector<double>> Rows(const Prim::Map& map)
{
    std::vector<std::vector<double>> rows;
    for (int32_t y = 0; y < map.region.h; ++y)
        rows.emplace_back(map.Row(y), map.Row(y) + map.region.w);
    return rows;
}

TEST(DepthPrimRasterTest, PrimitiveRegion)
{
    struct Case {
        const char* name;
        bool bound;
        Qel::Rect content;
        std::vector<PixelPoint> vertices;
        VertexRegion region;
    };
    const Case cases[] = {
        {"picture only", true, {0, 0, 100, 50}, {}, {0, 0, 101, 51}},
        {"vertex outside the picture widens it", true, {0, 0, 100, 50}, {{120, 60}}, {0, 0, 121, 61}},
        {"vertices before the picture", true, {10, 10, 5, 5}, {{-3, 2}}, {-3, 2, 19, 14}},
        {"empty picture: the vertices' box", true, {0, 0, 0, 0}, {{2, 3}, {5, 1}}, {2, 1, 4, 3}},
        {"no footage", false, {0, 0, 100, 50}, {{1, 1}}, {}},
        {"box beyond int32", true, {0, 0, 4, 4}, {{-2147483647 - 1, 0}, {2147483647, 0}}, {}},
        {"union beyond the cap", true, {0, 0, 4, 4}, {{0, 0}, {2000000, 2000000}}, {}},
        // 7001^2 depths fit the cap, but the position grid of the same region would not.
        {"union whose positions pass the cap", true, {0, 0, 4, 4}, {{0, 0}, {7000, 7000}}, {}},
        {"union whose positions fit the cap", true, {0, 0, 4, 4}, {{0, 0}, {1000, 1000}}, {0, 0, 1001, 1001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrimLayer p;
        p.SetPicture(c.content);
        if (!c.bound)
            p.layer->SetOwner(nullptr);
        for (const PixelPoint& v : c.vertices)
            p.AddVertex(v.x, v.y, 1.0);
        p.prim->Update();
        EXPECT_EQ(p.prim->GetWorkDepth().region, c.region);
        EXPECT_EQ(p.prim->GetWorkMask().region, c.region);
        EXPECT_EQ(p.prim->GetWorkDepth().values.Count(), c.region.CellCount());
        if (c.region.IsEmpty()) {
            EXPECT_TRUE(p.prim->GetWorkMask().words.IsEmpty());
        }
    }
}

TEST(DepthPrimRasterTest, PictureContentGetsZeroElsewhereUnset)
{
    PrimLayer p;
    // Only the pixels of the left half of the picture are present.
    p.SetPicture({0, 0, 100, 50}, [](int32_t x, int32_t) { return x < 50; });
    p.prim->Update();
    const Prim::Map& depth = p.prim->GetWorkDepth();
    const Prim::RegionMask& mask = p.prim->GetWorkMask();
    ASSERT_EQ(depth.region, (VertexRegion{0, 0, 101, 51}));
    for (int32_t y = 0; y <= 50; ++y) {
        for (int32_t x = 0; x <= 100; ++x) {
            const bool covered = x <= 50;
            ASSERT_EQ(mask.IsSetAt(x, y), covered) << x << "," << y;
            ASSERT_EQ(depth.At(x, y), covered ? 0.0 : kUnset) << x << "," << y;
        }
    }
}

// Triangles over a picture without present pixels, so that every vertex the rows leave alone
// stays unset.
TEST(DepthPrimRasterTest, RowsFillUpToButNotIncludingTheirRightEnd)
{
    const double U = kUnset;
    struct Case {
        const char* name;
        std::vector<Prim::Vertex> vertices;
        PixelPoint corners[3];
        std::vector<std::vector<double>> rows;
    };
    // Depth = x in both triangles; the right end of each row is left out except at corners, and
    // the one-pixel row at the bottom writes only its corner.
    const std::vector<std::vector<double>> flatTop = {
        {0, 1, 2, 3, 4},
        {0, 1, 2, U, U},
        {0, 1, U, U, U},
        {0, U, U, U, U},
        {0, U, U, U, U},
    };
    const Case cases[] = {
        {"upper corners on one row, left first",
         {{0, 0, 0.0}, {4, 0, 4.0}, {0, 4, 0.0}},
         {{0, 0}, {4, 0}, {0, 4}},
         flatTop},
        {"upper corners on one row, right first",
         {{0, 0, 0.0}, {4, 0, 4.0}, {0, 4, 0.0}},
         {{4, 0}, {0, 0}, {0, 4}},
         flatTop},
        {"apex on top, long edge on the left",
         {{0, 0, 0.0}, {4, 4, 4.0}, {0, 4, 0.0}},
         {{0, 4}, {4, 4}, {0, 0}},
         {
             {0, U, U, U, U},
             {0, U, U, U, U},
             {0, 1, U, U, U},
             {0, 1, 2, U, U},
             {0, 1, 2, 3, 4},
         }},
        {"apex on top, long edge on the right",
         {{4, 0, 4.0}, {0, 4, 0.0}, {4, 4, 4.0}},
         {{4, 0}, {0, 4}, {4, 4}},
         {
             {U, U, U, U, 4},
             {U, U, U, 3, U},
             {U, U, 2, 3, U},
             {U, 1, 2, 3, U},
             {0, 1, 2, 3, 4},
         }},
        {"corner without a vertex counts 0.0",
         {{4, 0, 4.0}, {0, 4, 0.0}},
         {{0, 0}, {4, 0}, {0, 4}},
         flatTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrimLayer p;
        // A picture without present pixels fixes the region at {0, 0, 5, 5}.
        p.SetPicture({0, 0, 4, 4}, [](int32_t, int32_t) { return false; });
        for (const Prim::Vertex& v : c.vertices)
            p.AddVertex(v.x, v.y, v.depth);
        p.AddTriangle(c.corners[0], c.corners[1], c.corners[2]);
        p.prim->Update();
        ASSERT_EQ(p.prim->GetWorkDepth().region, (VertexRegion{0, 0, 5, 5}));
        EXPECT_EQ(Rows(p.prim->GetWorkDepth()), c.rows);
        const Prim::RegionMask& mask = p.prim->GetWorkMask();
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(mask.IsSetAt(x, y), c.rows[y][x] != U) << x << "," << y;
    }
}

TEST(DepthPrimRasterTest, RightEndKeepsThePictureValue)
{
    PrimLayer p;
    p.SetPicture({0, 0, 4, 4});
    p.AddVertex(0, 0, 0.0);
    p.AddVertex(4, 0, 4.0);
    p.AddVertex(0, 4, 0.0);
    p.AddTriangle({0, 0}, {4, 0}, {0, 4});
    p.prim->Update();
    const Prim::Map& depth = p.prim->GetWorkDepth();
    EXPECT_EQ(depth.At(2, 2), 0.0); // right end of row 2: the picture's 0.0
    EXPECT_EQ(depth.At(1, 2), 1.0);
    EXPECT_EQ(depth.At(3, 3), 0.0);
}

TEST(DepthPrimRasterTest, LaterTriangleWinsWhereTrianglesOverlap)
{
    for (const bool highLast : {true, false}) {
        PrimLayer p;
        p.SetPicture({0, 0, 0, 0});
        for (const PixelPoint v : {PixelPoint{0, 0}, {8, 0}, {0, 8}})
            p.AddVertex(v.x, v.y, 1.0);
        for (const PixelPoint v : {PixelPoint{8, 8}, {1, 1}, {1, 9}})
            p.AddVertex(v.x, v.y, 2.0);
        const Prim::Triangle low{{{0, 0}, {8, 0}, {0, 8}}};
        const Prim::Triangle high{{{8, 8}, {1, 1}, {1, 9}}};
        p.AddTriangle(highLast ? low.corners[0] : high.corners[0], highLast ? low.corners[1] : high.corners[1],
                      highLast ? low.corners[2] : high.corners[2]);
        p.AddTriangle(highLast ? high.corners[0] : low.corners[0], highLast ? high.corners[1] : low.corners[1],
                      highLast ? high.corners[2] : low.corners[2]);
        p.prim->Update();
        EXPECT_EQ(p.prim->GetWorkDepth().At(2, 3), highLast ? 2.0 : 1.0);
        EXPECT_EQ(p.prim->GetWorkDepth().At(1, 6), highLast ? 2.0 : 1.0);
    }
}

TEST(DepthPrimRasterTest, UpdatesAndWhatThePositionMapHears)
{
    PrimLayer p;
    const auto positionMap = p.layer->GetPositionMap();
    p.SetPicture({0, 0, 20, 20});
    for (const PixelPoint v : {PixelPoint{2, 2}, {10, 2}, {2, 10}, {12, 12}, {18, 18}})
        p.AddVertex(v.x, v.y, 1.0);
    p.AddTriangle({2, 2}, {10, 2}, {2, 10});
    p.AddTriangle({10, 2}, {2, 10}, {12, 12});

    // Full: published in full, the position map re-sizes.
    p.prim->Update();
    EXPECT_TRUE(positionMap->isDirty);
    {
        Qel::Threading::ScopedLock lock(p.prim->GetMutex());
        EXPECT_EQ(Values(p.prim->GetPublishedDepth()), Values(p.prim->GetWorkDepth()));
        EXPECT_EQ(Bits(p.prim->GetPublishedMask()), Bits(p.prim->GetWorkMask()));
        EXPECT_EQ(p.prim->GetPublishedTriangles().Count(), 2u);
        EXPECT_EQ(p.prim->GetPublishedVertices().Count(), 5u);
    }
    positionMap->isDirty = false;
    TestSupport::TakePositionMapDirtyRegion(*p.layer);

    // Nothing changed: nothing published, nothing reported.
    const std::vector<double> before = Values(p.prim->GetWorkDepth());
    p.prim->Update();
    EXPECT_FALSE(positionMap->isDirty);
    EXPECT_EQ(TestSupport::TakePositionMapDirtyRegion(*p.layer), VertexRegion{});
    EXPECT_EQ(Values(p.prim->GetWorkDepth()), before);

    // A shared vertex's depth: both triangles again, their corners' box plus one reported.
    p.SetDepth({10, 2}, 5.0);
    p.prim->Update();
    EXPECT_FALSE(positionMap->isDirty);
    EXPECT_EQ(TestSupport::TakePositionMapDirtyRegion(*p.layer), (VertexRegion{2, 2, 11, 11}));
    EXPECT_EQ(p.prim->GetWorkDepth().At(10, 2), 5.0);
    {
        Qel::Threading::ScopedLock lock(p.prim->GetMutex());
        EXPECT_EQ(Values(p.prim->GetPublishedDepth()), Values(p.prim->GetWorkDepth()));
        EXPECT_EQ(p.prim->GetPublishedVertices()[1].depth, 5.0);
    }

    // A vertex that no triangle uses changes nothing in the grid and reports an empty box.
    p.SetDepth({18, 18}, 3.0);
    p.prim->Update();
    EXPECT_EQ(TestSupport::TakePositionMapDirtyRegion(*p.layer), VertexRegion{});

    // A structural edit rebuilds in full.
    p.AddVertex(15, 15, 0.0);
    p.prim->Update();
    EXPECT_TRUE(positionMap->isDirty);

    p.prim->ReleaseDerived();
    EXPECT_TRUE(p.prim->GetWorkDepth().values.IsEmpty());
    EXPECT_TRUE(p.prim->GetWorkMask().words.IsEmpty());
    EXPECT_EQ(p.prim->GetWorkVertices().Count(), 0u);
    Qel::Threading::ScopedLock lock(p.prim->GetMutex());
    EXPECT_TRUE(p.prim->GetPublishedDepth().values.IsEmpty());
    EXPECT_EQ(p.prim->GetPublishedMask().region, VertexRegion{});
    EXPECT_EQ(p.prim->vertices.Count(), 6u);
}

// A layer drawn from its lattice keeps no raster, whatever edits came meanwhile; once it turns
// to primitives its next update rasterises in full, as a layer that always drew them.
TEST(DepthPrimRasterTest, ALatticeLayerKeepsNoRasterUntilItTurnsToPrimitives)
{
    auto build = [](PrimLayer& p) {
        p.SetPicture({0, 0, 20, 16}, [](int32_t x, int32_t y) { return x + y < 30; });
        for (const PixelPoint v : {PixelPoint{2, 2}, {10, 2}, {2, 10}, {24, 12}})
            p.AddVertex(v.x, v.y, 1.5);
        p.AddTriangle({2, 2}, {10, 2}, {2, 10});
        p.AddTriangle({10, 2}, {2, 10}, {24, 12});
    };
    PrimLayer always;
    build(always);
    always.prim->Update();

    PrimLayer p;
    auto record = p.layer->GetProperty();
    record.depthType = kDepthTypeMap;
    p.layer->ApplyProperty(record);
    build(p);
    p.prim->Update();
    p.SetDepth({10, 2}, 4.0); // a depth-only edit while no raster is kept
    p.prim->Update();
    p.SetDepth({10, 2}, 1.5);
    p.prim->Update();
    EXPECT_TRUE(p.prim->GetWorkDepth().values.IsEmpty());
    EXPECT_TRUE(p.prim->GetWorkMask().words.IsEmpty());
    EXPECT_EQ(p.prim->GetRasterRegion(), always.prim->GetWorkDepth().region);
    EXPECT_EQ(p.prim->GetRasterRegion(), (VertexRegion{0, 0, 25, 17}));
    {
        Qel::Threading::ScopedLock lock(p.prim->GetMutex());
        EXPECT_TRUE(p.prim->GetPublishedDepth().values.IsEmpty());
        EXPECT_EQ(p.prim->GetPublishedMask().region, VertexRegion{});
        EXPECT_EQ(p.prim->GetPublishedTriangles().Count(), 2u);
        EXPECT_EQ(p.prim->GetPublishedVertices().Count(), 4u);
    }

    record.depthType = kDepthTypePrim;
    p.layer->ApplyProperty(record);
    const auto positionMap = p.layer->GetPositionMap();
    positionMap->isDirty = false;
    p.prim->Update();
    EXPECT_TRUE(positionMap->isDirty);
    EXPECT_EQ(p.prim->GetRasterRegion(), p.prim->GetWorkDepth().region);
    EXPECT_EQ(Values(p.prim->GetWorkDepth()), Values(always.prim->GetWorkDepth()));
    EXPECT_EQ(Bits(p.prim->GetWorkMask()), Bits(always.prim->GetWorkMask()));
    Qel::Threading::ScopedLock lock(p.prim->GetMutex());
    EXPECT_EQ(Values(p.prim->GetPublishedDepth()), Values(always.prim->GetWorkDepth()));
    EXPECT_EQ(Bits(p.prim->GetPublishedMask()), Bits(always.prim->GetWorkMask()));
}

// Random triangle sets (overlapping and nested) under random depth-only edits: after each
// incremental update the grid, the mask and the published copies are those of a full rebuild of
// the same primitives, and the reported rectangle holds every vertex whose depth or bit changed.
TEST(DepthPrimRasterTest, DepthOnlyUpdatesEqualAFullRebuild)
{
    std::mt19937 rng(23);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        PrimLayer inc;
        inc.SetPicture({0, 0, 30, 24}, [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 != 0; });
        std::vector<PixelPoint> points;
        const int vertexCount = uniform(3, 14);
        for (int i = 0; i < vertexCount; ++i) {
            const PixelPoint v{uniform(-4, 34), uniform(-4, 28)};
            points.push_back(v);
            inc.AddVertex(v.x, v.y, uniform(-20, 20) * 0.25);
        }
        const int triangleCount = uniform(1, 12);
        for (int i = 0; i < triangleCount; ++i) {
            PixelPoint c[3];
            for (PixelPoint& corner : c)
                corner = uniform(0, 9) == 0 ? PixelPoint{uniform(-4, 34), uniform(-4, 28)}
                                            : points[size_t(uniform(0, vertexCount - 1))];
            inc.AddTriangle(c[0], c[1], c[2]);
            if (uniform(0, 2) == 0) { // a triangle nested inside the last one
                const PixelPoint m{int32_t((int64_t(c[0].x) + c[1].x + c[2].x) / 3),
                                   int32_t((int64_t(c[0].y) + c[1].y + c[2].y) / 3)};
                inc.AddVertex(m.x, m.y, 1.0);
                points.push_back(m);
                inc.AddTriangle(m, c[0], c[1]);
            }
        }
        inc.prim->Update();
        TestSupport::TakePositionMapDirtyRegion(*inc.layer);
        inc.layer->GetPositionMap()->isDirty = false;

        for (int step = 0; step < 6; ++step) {
            const std::vector<double> depthBefore = Values(inc.prim->GetWorkDepth());
            const std::vector<bool> maskBefore = Bits(inc.prim->GetWorkMask());
            const int edits = uniform(1, 3);
            for (int e = 0; e < edits; ++e)
                inc.SetDepth(points[size_t(uniform(0, int(points.size()) - 1))], uniform(-40, 40) * 0.125);
            inc.prim->Update();
            EXPECT_FALSE(inc.layer->GetPositionMap()->isDirty);
            const VertexRegion reported = TestSupport::TakePositionMapDirtyRegion(*inc.layer);

            PrimLayer full;
            full.SetPicture({0, 0, 30, 24}, [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 != 0; });
            {
                Qel::Threading::ScopedLock lock(inc.prim->GetMutex());
                full.prim->vertices.Assign(inc.prim->vertices);
                full.prim->triangles.Assign(inc.prim->triangles);
            }
            full.prim->Update();

            const Prim::Map& depth = inc.prim->GetWorkDepth();
            ASSERT_EQ(depth.region, full.prim->GetWorkDepth().region);
            ASSERT_EQ(Values(depth), Values(full.prim->GetWorkDepth()));
            ASSERT_EQ(Bits(inc.prim->GetWorkMask()), Bits(full.prim->GetWorkMask()));
            {
                Qel::Threading::ScopedLock lock(inc.prim->GetMutex());
                ASSERT_EQ(Values(inc.prim->GetPublishedDepth()), Values(full.prim->GetWorkDepth()));
                ASSERT_EQ(Bits(inc.prim->GetPublishedMask()), Bits(full.prim->GetWorkMask()));
            }
            const std::vector<double> depthAfter = Values(depth);
            const std::vector<bool> maskAfter = Bits(inc.prim->GetWorkMask());
            for (int32_t y = 0; y < depth.region.h; ++y) {
                for (int32_t x = 0; x < depth.region.w; ++x) {
                    const size_t i = size_t(y) * size_t(depth.region.w) + size_t(x);
                    if (depthBefore[i] == depthAfter[i] && maskBefore[i] == maskAfter[i])
                        continue;
                    const VertexRegion cell{depth.region.x + x, depth.region.y + y, 1, 1};
                    ASSERT_EQ(VertexRegion::Intersect(reported, cell), cell) << "changed vertex outside the report";
                }
            }
        }
    }
}

// The rasterisation written out step by step, independent of the span table: edges walked
// point by point with Qel::RasterizeLine, rows filled from their leftmost to one before their
// rightmost point, the side of the long edge from the line through the two upper corners (or,
// with both upper corners on one row, from whichever of them is further left).
struct ReferenceGrid {
    VertexRegion region;
    std::vector<double> depth;
    std::vector<bool> mask;

    bool Inside(int64_t x, int64_t y) const
    {
        return x >= region.x && x < int64_t(region.x) + region.w && y >= region.y && y < int64_t(region.y) + region.h;
    }
    size_t Index(int64_t x, int64_t y) const { return size_t((y - region.y) * region.w + (x - region.x)); }
    void Write(int64_t x, int64_t y, double value)
    {
        if (!Inside(x, y))
            return;
        depth[Index(x, y)] = value;
        mask[Index(x, y)] = true;
    }
};

double FirstDepth(const std::vector<Prim::Vertex>& vertices, PixelPoint p)
{
    for (const Prim::Vertex& v : vertices)
        if (v.x == p.x && v.y == p.y)
            return v.depth;
    return 0.0;
}

ReferenceGrid ReferenceRaster(const std::vector<Prim::Vertex>& vertices, const std::vector<Prim::Triangle>& triangles,
                              const Prim::RegionMask& picture, VertexRegion region)
{
    ReferenceGrid g{region, std::vector<double>(region.CellCount(), kUnset), std::vector<bool>(region.CellCount())};
    for (int32_t y = region.y; y < region.y + region.h; ++y)
        for (int32_t x = region.x; x < region.x + region.w; ++x)
            g.mask[g.Index(x, y)] = picture.IsSetAt(x, y);
    auto lerp = [](double p, double q, double t) { return (1 - t) * p + t * q; };
    for (const Prim::Triangle& t : triangles) {
        PixelPoint p[3] = {t.corners[0], t.corners[1], t.corners[2]};
        for (int i = 0; i < 2; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (p[i].y > p[j].y)
                    std::swap(p[i], p[j]);
        const double d0 = FirstDepth(vertices, p[0]), d1 = FirstDepth(vertices, p[1]), d2 = FirstDepth(vertices, p[2]);
        g.Write(p[0].x, p[0].y, d0);
        g.Write(p[1].x, p[1].y, d1);
        g.Write(p[2].x, p[2].y, d2);
        std::vector<std::pair<int64_t, int64_t>> spans(size_t(p[2].y - p[0].y + 1), {INT64_MAX, INT64_MIN});
        for (const auto& [a, b] : {std::pair{p[0], p[1]}, std::pair{p[1], p[2]}, std::pair{p[0], p[2]}}) {
            Qel::Array<Qel::Point2i> points;
            EXPECT_TRUE(Qel::RasterizeLine(points, a, b));
            for (const Qel::Point2i& q : points) {
                auto& span = spans[size_t(q.y - p[0].y)];
                span.first = std::min<int64_t>(span.first, q.x);
                span.second = std::max<int64_t>(span.second, q.x);
            }
        }
        bool swap;
        if (p[0].y != p[1].y) {
            const Prim::Line upper = Prim::MakeLine(p[0], p[1]);
            const double x = Prim::IsVerticalSlope(upper.slope) ? upper.intercept : (p[2].y - upper.intercept) / upper.slope;
            swap = p[2].x > x;
        } else {
            swap = p[1].x < p[0].x; // the long edge starts right of the short one
        }
        for (int64_t y = p[0].y; y <= p[2].y; ++y) {
            const double along = p[2].y == p[0].y ? d0 : lerp(d0, d2, double(y - p[0].y) / (p[2].y - p[0].y));
            const double other = y <= p[1].y ? (p[1].y == p[0].y ? d1 : lerp(d0, d1, double(y - p[0].y) / (p[1].y - p[0].y)))
                                             : (p[2].y == p[1].y ? d2 : lerp(d1, d2, double(y - p[1].y) / (p[2].y - p[1].y)));
            const double left = swap ? other : along, right = swap ? along : other;
            const auto [lo, hi] = spans[size_t(y - p[0].y)];
            if (lo >= hi)
                continue;
            for (int64_t x = lo; x < hi; ++x)
                g.Write(x, y, lerp(left, right, double(x - lo) / double(hi - lo)));
        }
    }
    for (size_t i = 0; i < g.depth.size(); ++i)
        if (g.mask[i] && Qel::IsInvalidCoordinate(g.depth[i]))
            g.depth[i] = 0.0;
    return g;
}

TEST(DepthPrimRasterTest, FullRebuildMatchesTheStepByStepRasterisation)
{
    std::mt19937 rng(4116);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        PrimLayer p;
        p.SetPicture({0, 0, 24, 20}, [](int32_t x, int32_t y) { return (x * 5 + y * 3) % 4 != 0; });
        std::vector<Prim::Vertex> vertices;
        std::vector<Prim::Triangle> triangles;
        const int vertexCount = uniform(3, 10);
        for (int i = 0; i < vertexCount; ++i) {
            vertices.push_back({uniform(-3, 27), uniform(-3, 23), uniform(-16, 16) * 0.25});
            // Shared rows and columns, so flat tops, flat bottoms and vertical edges come up often.
            if (i > 0 && uniform(0, 2) == 0)
                vertices.back().y = vertices[size_t(uniform(0, i - 1))].y;
            if (i > 0 && uniform(0, 3) == 0)
                vertices.back().x = vertices[size_t(uniform(0, i - 1))].x;
        }
        for (int i = uniform(1, 8); i > 0; --i) {
            Prim::Triangle t;
            for (PixelPoint& c : t.corners) {
                const Prim::Vertex& v = vertices[size_t(uniform(0, vertexCount - 1))];
                c = uniform(0, 12) == 0 ? PixelPoint{uniform(-6, 30), uniform(-6, 26)} : PixelPoint{v.x, v.y};
            }
            triangles.push_back(t);
        }
        for (const Prim::Vertex& v : vertices)
            p.AddVertex(v.x, v.y, v.depth);
        for (const Prim::Triangle& t : triangles)
            p.AddTriangle(t.corners[0], t.corners[1], t.corners[2]);
        p.prim->Update();

        int32_t x0 = vertices[0].x, x1 = x0, y0 = vertices[0].y, y1 = y0;
        for (const Prim::Vertex& v : vertices) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        const VertexRegion region{std::min(x0, 0), std::min(y0, 0), std::max(x1, 24) - std::min(x0, 0) + 1,
                                  std::max(y1, 20) - std::min(y0, 0) + 1};
        ASSERT_EQ(p.prim->GetWorkDepth().region, region);
        const ReferenceGrid expected = ReferenceRaster(vertices, triangles, p.footage->GetDrawImage()->vertexMask, region);
        ASSERT_EQ(Values(p.prim->GetWorkDepth()), expected.depth);
        ASSERT_EQ(Bits(p.prim->GetWorkMask()), expected.mask);
    }
}

TEST(DepthPrimRasterTest, CraftedPrimitivesRasteriseSafely)
{
    struct Case {
        const char* name;
        const char* xml;
        VertexRegion region;
    };
    const Case cases[] = {
        {"triangle rows near both ends of int32 naming absent vertices",
         "<DepthPrim><Vertices><Vertex xy=\"{1,1}\" depth=\"2\"/></Vertices><Triangles>"
         "<Triangle xy=\"{{0,-2147483648},{5,2147483647},{1,1}}\"/>"
         "<Triangle xy=\"{{-2147483648,0},{2147483647,3},{1,1}}\"/></Triangles></DepthPrim>",
         {0, 0, 9, 9}},
        {"vertices near both ends of int32",
         "<DepthPrim><Vertices><Vertex xy=\"{2147483647,2147483647}\"/><Vertex xy=\"{-2147483648,-2147483648}\"/>"
         "</Vertices><Triangles><Triangle xy=\"{{2147483647,2147483647},{-2147483648,-2147483648},{0,0}}\"/>"
         "</Triangles></DepthPrim>",
         {}},
        {"region above the cap",
         "<DepthPrim><Vertices><Vertex xy=\"{0,0}\"/><Vertex xy=\"{30000,30000}\"/></Vertices></DepthPrim>", {}},
        {"triangles without any vertex",
         "<DepthPrim><Triangles><Triangle xy=\"{{0,0},{8,0},{0,8}}\"/><Triangle /><Triangle xy=\"{{3}}\"/>"
         "</Triangles></DepthPrim>",
         {0, 0, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrimLayer p;
        p.SetPicture({0, 0, 8, 8});
        // A grid from earlier primitives, which a region that cannot be had must empty.
        p.AddVertex(2, 2, 1.0);
        p.prim->Update();
        ASSERT_FALSE(p.prim->GetWorkDepth().values.IsEmpty());
        Qel::XmlReader reader(c.xml);
        ASSERT_TRUE(reader.Next());
        p.prim->Load(reader);
        p.prim->Update();
        EXPECT_EQ(p.prim->GetWorkDepth().region, c.region);
        EXPECT_EQ(p.prim->GetWorkDepth().values.Count(), c.region.CellCount());
        EXPECT_EQ(p.prim->GetWorkMask().region, c.region);
        if (c.region.IsEmpty()) {
            EXPECT_TRUE(p.prim->GetWorkMask().words.IsEmpty());
            Qel::Threading::ScopedLock lock(p.prim->GetMutex());
            EXPECT_TRUE(p.prim->GetPublishedDepth().values.IsEmpty());
            EXPECT_TRUE(p.prim->GetPublishedMask().words.IsEmpty());
        }
    }
}

} // namespace
