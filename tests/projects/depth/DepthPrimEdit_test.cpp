// sanitize: address
// Editing depth primitives: the add rules, deleting with its sweep, moving and merging, the
// crossing test, the hit tests, and random edit sequences that must keep the set consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/Memory.h"
#include "projects/depth/DepthPrim.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::PixelPoint;
using Prim = _2DFootage::DepthPrim;

namespace {

using Points = std::vector<PixelPoint>;

Points Corners(const Prim::Triangle& t) { return {t.corners[0], t.corners[1], t.corners[2]}; }

std::vector<Points> Triangles(const Prim& prim)
{
    std::vector<Points> out;
    for (const Prim::Triangle& t : prim.triangles)
        out.push_back(Corners(t));
    return out;
}

std::vector<Points> Lines(const Prim& prim)
{
    std::vector<Points> out;
    for (const Prim::Line& l : prim.lines)
        out.push_back({l.a, l.b});
    return out;
}

// One click as the vertex tool makes it: the acceptance test, then the edit.
bool Click(Prim& prim, PixelPoint p, double depth = 0.0)
{
    if (!prim.CanAddVertex(p))
        return false;
    prim.AddVertex({p.x, p.y, depth});
    return true;
}

bool ClickLine(Prim& prim, const Prim::Line& line, PixelPoint p, double depth = 0.0)
{
    if (!prim.CanAddVertexOnLine(line, p))
        return false;
    prim.AddVertexOnLine(line, {p.x, p.y, depth});
    return true;
}

Prim::Line LineOf(PixelPoint p, PixelPoint q) { return Prim::MakeLine(p, q); }

int64_t Cross(PixelPoint o, PixelPoint a, PixelPoint b)
{
    return (int64_t(a.x) - o.x) * (int64_t(b.y) - o.y) - (int64_t(a.y) - o.y) * (int64_t(b.x) - o.x);
}

// Two lines from one shared end that lie along one another.
bool RunAlong(const Prim::Line& s, const Prim::Line& t)
{
    for (const PixelPoint& e : {s.a, s.b}) {
        const PixelPoint u = e == s.a ? s.b : s.a;
        if (e != t.a && e != t.b)
            continue;
        const PixelPoint w = e == t.a ? t.b : t.a;
        if (u != w && Cross(e, u, w) == 0 &&
            (int64_t(u.x) - e.x) * (int64_t(w.x) - e.x) + (int64_t(u.y) - e.y) * (int64_t(w.y) - e.y) > 0)
            return true;
    }
    return false;
}

// The invariants every edit keeps.
void ExpectConsistent(const Prim& prim)
{
    for (uint32_t i = 0; i < prim.lines.Count(); ++i) {
        for (uint32_t j = i + 1; j < prim.lines.Count(); ++j) {
            const Prim::Line &s = prim.lines[i], &t = prim.lines[j];
            EXPECT_FALSE(s.a == t.a && s.b == t.b) << "line stored twice";
            EXPECT_FALSE(Prim::LinesCross(s, t)) << "lines cross: (" << s.a.x << "," << s.a.y << ")-(" << s.b.x << ","
                                                 << s.b.y << ") and (" << t.a.x << "," << t.a.y << ")-(" << t.b.x
                                                 << "," << t.b.y << ")";
            EXPECT_FALSE(RunAlong(s, t)) << "lines along one another: (" << s.a.x << "," << s.a.y << ")-(" << s.b.x
                                         << "," << s.b.y << ") and (" << t.a.x << "," << t.a.y << ")-(" << t.b.x
                                         << "," << t.b.y << ")";
        }
    }
    for (uint32_t i = 0; i < prim.triangles.Count(); ++i) {
        const Prim::Triangle& t = prim.triangles[i];
        EXPECT_NE(Cross(t.corners[0], t.corners[1], t.corners[2]), 0) << "flat triangle";
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(prim.HasVertex(t.corners[k])) << "corner without a vertex";
            EXPECT_TRUE(prim.HasLine(t.corners[k], t.corners[(k + 1) % 3])) << "edge not stored";
        }
        for (uint32_t j = i + 1; j < prim.triangles.Count(); ++j)
            EXPECT_FALSE(Prim::SameCorners(t, prim.triangles[j].corners[0], prim.triangles[j].corners[1],
                                           prim.triangles[j].corners[2]))
                << "triangle stored twice";
    }
}

TEST(DepthPrimEditTest, AddRulesMakeTheirTriangles)
{
    const Points clicks = {{0, 0}, {10, 0}, {5, 10}, {15, 10}, {10, 20}};
    const Points fan = {{0, 0}, {10, 0}, {12, 6}, {8, 12}, {-2, 10}};
    struct Case {
        uint32_t rule;
        Points clicks;
        std::vector<Points> triangles;
    } cases[] = {
        {Prim::kAddList, clicks, {{clicks[0], clicks[1], clicks[2]}}},
        {Prim::kAddStrip,
         clicks,
         {{clicks[0], clicks[1], clicks[2]}, {clicks[1], clicks[2], clicks[3]}, {clicks[2], clicks[3], clicks[4]}}},
        {Prim::kAddFan, fan, {{fan[0], fan[1], fan[2]}, {fan[0], fan[2], fan[3]}, {fan[0], fan[3], fan[4]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule);
        Prim prim;
        prim.addRule = c.rule;
        int changed = 0;
        for (const PixelPoint& p : c.clicks) {
            ASSERT_TRUE(prim.CanAddVertex(p));
            changed += prim.AddVertex({p.x, p.y, 0.0});
        }
        EXPECT_EQ(Triangles(prim), c.triangles);
        EXPECT_EQ(size_t(changed), c.triangles.size());
        EXPECT_TRUE(c.triangles.empty() || prim.isModified);
        ExpectConsistent(prim);
    }
}

TEST(DepthPrimEditTest, ListMakesThreeLinesAndStartsOverAfterwards)
{
    Prim prim;
    prim.addRule = Prim::kAddList;
    EXPECT_FALSE(prim.AddVertex({0, 0, 1.0}));
    EXPECT_FALSE(prim.AddVertex({10, 0, 2.0}));
    EXPECT_TRUE(prim.AddVertex({0, 10, 3.0}));
    EXPECT_EQ(Lines(prim), (std::vector<Points>{{{0, 0}, {10, 0}}, {{0, 10}, {10, 0}}, {{0, 0}, {0, 10}}}));
    // Only the completing click's vertex takes the click's depth; kept positions carry 0.0.
    EXPECT_EQ(prim.GetVertexDepth({0, 0}), 0.0);
    EXPECT_EQ(prim.GetVertexDepth({10, 0}), 0.0);
    EXPECT_EQ(prim.GetVertexDepth({0, 10}), 3.0);
    EXPECT_FALSE(prim.previous.hasVertex || prim.current.hasVertex);

    // A new triangle using an existing vertex keeps that vertex's depth.
    prim.vertices[0].depth = 7.0;
    EXPECT_FALSE(prim.AddVertex({0, 0, 9.0}));
    EXPECT_FALSE(prim.AddVertex({-10, 0, 9.0}));
    EXPECT_TRUE(Click(prim, {-5, -8}, 4.0));
    EXPECT_EQ(prim.GetVertexDepth({0, 0}), 7.0);
    EXPECT_EQ(prim.GetVertexDepth({-5, -8}), 4.0);
    EXPECT_EQ(prim.triangles.Count(), 2u);
}

TEST(DepthPrimEditTest, AcceptanceRefusesRepeatsCrossingsDuplicatesAndFlatTriangles)
{
    Prim prim;
    prim.addRule = Prim::kAddList;
    ASSERT_TRUE(Click(prim, {0, 0}) && Click(prim, {10, 0}) && Click(prim, {0, 10}));
    prim.addRule = Prim::kAddStrip;
    ASSERT_TRUE(Click(prim, {20, 20}));
    // Positions held by the sequence are refused.
    EXPECT_FALSE(prim.CanAddVertex({20, 20}));
    ASSERT_TRUE(Click(prim, {30, 20}));
    EXPECT_FALSE(prim.CanAddVertex({20, 20}));
    EXPECT_FALSE(prim.CanAddVertex({30, 20}));
    // Through the stored hypotenuse's inside: refused; beside it: accepted.
    EXPECT_FALSE(prim.CanAddVertex({2, 2}));
    EXPECT_TRUE(prim.CanAddVertex({25, 30}));
    // On the line of the two kept positions: no area.
    EXPECT_FALSE(prim.CanAddVertex({40, 20}));

    // The stored triangle clicked again is refused.
    prim.ResetAddState();
    prim.addRule = Prim::kAddList;
    ASSERT_TRUE(Click(prim, {0, 0}) && Click(prim, {10, 0}));
    EXPECT_FALSE(prim.CanAddVertex({0, 10}));
}

TEST(DepthPrimEditTest, CrossingTestComparesRangesOnBothAxes)
{
    struct Case {
        const char* name;
        PixelPoint s0, s1, t0, t1;
        bool cross;
    } cases[] = {
        {"proper crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"shared endpoint", {0, 0}, {10, 10}, {10, 10}, {20, 0}, false},
        {"same segment", {0, 0}, {10, 10}, {10, 10}, {0, 0}, false},
        {"endpoint on the other's inside", {0, 0}, {10, 0}, {5, 0}, {5, 10}, true},
        {"end touching a slanted inside", {0, 0}, {10, 10}, {5, 5}, {9, 1}, true},
        {"apart", {0, 0}, {10, 0}, {0, 5}, {10, 6}, false},
        {"x ranges apart", {0, 0}, {4, 4}, {5, 0}, {9, 9}, false},
        {"collinear overlap", {0, 0}, {10, 5}, {4, 2}, {20, 10}, true},
        {"horizontal through slanted", {0, 5}, {10, 5}, {2, 0}, {8, 10}, true},
        {"horizontal beside slanted", {0, 20}, {10, 20}, {2, 0}, {8, 10}, false},
        // A vertical segment meets only what passes within its own y range.
        {"vertical above a horizontal", {5, 0}, {5, 10}, {0, 100}, {10, 100}, false},
        {"vertical through a horizontal", {5, 0}, {5, 10}, {0, 5}, {10, 5}, true},
        {"vertical touched by an end", {5, 0}, {5, 10}, {0, 10}, {10, 20}, false},
        {"vertical ending on a slanted inside", {5, 5}, {5, 9}, {0, 0}, {10, 10}, true},
        {"vertical beside a slanted", {5, 6}, {5, 9}, {0, 0}, {10, 10}, false},
        {"two verticals apart on one column", {5, 0}, {5, 10}, {5, 20}, {5, 30}, false},
        {"two verticals overlapping", {5, 0}, {5, 10}, {5, 5}, {5, 30}, true},
        {"two verticals touching", {5, 0}, {5, 10}, {5, 10}, {5, 30}, false},
        {"two verticals on two columns", {5, 0}, {5, 10}, {6, 0}, {6, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prim::Line s = LineOf(c.s0, c.s1), t = LineOf(c.t0, c.t1);
        EXPECT_EQ(Prim::LinesCross(s, t), c.cross);
        EXPECT_EQ(Prim::LinesCross(t, s), c.cross);
    }
}

TEST(DepthPrimEditTest, CrossesAnyLineSkipsItsExclusions)
{
    Prim prim;
    prim.lines.PushBack(LineOf({0, 0}, {10, 10}));
    prim.lines.PushBack(LineOf({0, 10}, {10, 0}));
    const Prim::Line candidate = LineOf({0, 5}, {10, 5});
    EXPECT_TRUE(prim.CrossesAnyLine(candidate));
    Prim::CrossExclusions both;
    both.line1 = &prim.lines[0];
    both.line2 = &prim.lines[1];
    EXPECT_FALSE(prim.CrossesAnyLine(candidate, both));
    Prim::CrossExclusions byEnd;
    const PixelPoint p{0, 0}, q{0, 10};
    byEnd.p = &p;
    EXPECT_TRUE(prim.CrossesAnyLine(candidate, byEnd));
    byEnd.q = &q;
    EXPECT_FALSE(prim.CrossesAnyLine(candidate, byEnd));
    EXPECT_FALSE(Prim().CrossesAnyLine(candidate));
}

// Two triangles sharing the edge (10,0)-(10,10), and a third one apart.
void MakeSquare(Prim& prim)
{
    EXPECT_TRUE(prim.AddTriangle({0, 0, 1.0}, {10, 0, 2.0}, {10, 10, 3.0}));
    EXPECT_TRUE(prim.AddTriangle({10, 0, 0.0}, {20, 5, 4.0}, {10, 10, 0.0}));
    EXPECT_TRUE(prim.AddTriangle({40, 0, 0.0}, {50, 0, 0.0}, {45, 8, 0.0}));
}

TEST(DepthPrimEditTest, DeletesRemoveWhatDependsOnThem)
{
    struct Case {
        const char* name;
        bool line;
        PixelPoint p, q;
        size_t vertices, lines, triangles;
    } cases[] = {
        {"a corner of the lone triangle", false, {45, 8}, {}, 4, 5, 2},
        {"the shared corner", false, {10, 0}, {}, 0 + 3, 3, 1},
        {"an outer corner", false, {0, 0}, {}, 3 + 3, 3 + 3, 2},
        {"the shared edge", true, {10, 10}, {10, 0}, 3, 3, 1},
        {"an outer edge", true, {0, 0}, {10, 0}, 3 + 3, 3 + 3, 2},
        {"nowhere: only the sweep", false, {99, 99}, {}, 7, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim prim;
        MakeSquare(prim);
        // A stray vertex and a stray line (as a file may hold) go with any delete's sweep.
        prim.vertices.PushBack({70, 70, 0.0});
        prim.lines.PushBack(LineOf({40, 0}, {60, 30}));
        c.line ? prim.DeleteLine(LineOf(c.p, c.q)) : prim.DeleteVertex(c.p);
        EXPECT_EQ(prim.vertices.Count(), c.vertices);
        EXPECT_EQ(prim.lines.Count(), c.lines);
        EXPECT_EQ(prim.triangles.Count(), c.triangles);
        EXPECT_TRUE(prim.isModified);
        ExpectConsistent(prim);
    }
}

TEST(DepthPrimEditTest, MovesAndMerges)
{
    Prim prim;
        MakeSquare(prim);
    // Onto a neighbour of one of its triangles: refused. Nowhere, onto itself: refused.
    EXPECT_FALSE(prim.CanMoveVertex({0, 0}, {10, 0}));
    EXPECT_FALSE(prim.CanMoveVertex({0, 0}, {0, 0}));
    EXPECT_FALSE(prim.CanMoveVertex({1, 1}, {2, 2}));
    // Across the lone triangle's edges: refused; to an empty place nearby: accepted.
    EXPECT_FALSE(prim.CanMoveVertex({20, 5}, {45, 4}));
    ASSERT_TRUE(prim.CanMoveVertex({20, 5}, {25, 5}));
    prim.MoveVertex({20, 5}, {25, 5});
    EXPECT_TRUE(prim.HasVertex({25, 5}) && !prim.HasVertex({20, 5}));
    EXPECT_EQ(prim.GetVertexDepth({25, 5}), 4.0);
    EXPECT_TRUE(prim.HasLine({10, 0}, {25, 5}) && prim.HasTriangle({10, 0}, {25, 5}, {10, 10}));
    ExpectConsistent(prim);

    // Two triangles on one edge: merging the far corners makes them equal (corner sets; the
    // moved one is re-sorted); the earliest stays.
    Prim twin;
    ASSERT_TRUE(twin.AddTriangle({0, 0, 0.0}, {10, 0, 0.0}, {5, 8, 5.0}));
    ASSERT_TRUE(twin.AddTriangle({0, 0, 0.0}, {10, 0, 0.0}, {5, -8, 6.0}));
    ASSERT_TRUE(twin.CanMoveVertex({5, -8}, {5, 8}));
    twin.MoveVertex({5, -8}, {5, 8});
    EXPECT_EQ(Triangles(twin), (std::vector<Points>{{{0, 0}, {10, 0}, {5, 8}}}));
    EXPECT_EQ(twin.lines.Count(), 3u);
    EXPECT_EQ(twin.GetVertexDepth({5, 8}), 5.0) << "the vertex merged into keeps its depth";
    ExpectConsistent(twin);

    // Apart triangles merge at a corner.
    Prim apart;
    ASSERT_TRUE(apart.AddTriangle({0, 0, 1.0}, {10, 0, 2.0}, {5, 8, 0.0}));
    ASSERT_TRUE(apart.AddTriangle({20, 0, 3.0}, {30, 0, 0.0}, {25, 8, 0.0}));
    ASSERT_TRUE(apart.CanMoveVertex({20, 0}, {10, 0}));
    apart.MoveVertex({20, 0}, {10, 0});
    EXPECT_EQ(apart.vertices.Count(), 5u);
    EXPECT_EQ(apart.GetVertexDepth({10, 0}), 2.0);
    ExpectConsistent(apart);
}

TEST(DepthPrimEditTest, AMoveThatWouldLayLinesOverEachOtherIsRefused)
{
    // Lines sharing an end meet nowhere else unless they lie along one another; a move must not
    // make them, nor flatten a triangle.
    struct Case {
        const char* name;
        PixelPoint from, to;
        bool accepted;
    } cases[] = {
        {"the apex beyond a base corner, on the base's line", {5, 5}, {20, 0}, false},
        {"the apex beyond the other base corner", {5, 5}, {-7, 0}, false},
        {"a base corner along the other side's line", {10, 0}, {-5, -5}, false},
        {"the apex next to that line", {5, 5}, {20, 1}, true},
        {"a corner onto the far triangle's line, beyond its end", {45, 8}, {30, 0}, false},
        {"the apex across the base", {5, 5}, {5, -5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim prim;
        ASSERT_TRUE(prim.AddTriangle({0, 0, 0.0}, {10, 0, 0.0}, {5, 5, 0.0}));
        ASSERT_TRUE(prim.AddTriangle({40, 0, 0.0}, {50, 0, 0.0}, {45, 8, 0.0}));
        EXPECT_EQ(prim.CanMoveVertex(c.from, c.to), c.accepted);
        if (!c.accepted)
            continue;
        prim.MoveVertex(c.from, c.to);
        ExpectConsistent(prim);
    }
}

TEST(DepthPrimEditTest, MergingRemovesDuplicatesKeepingTheEarliest)
{
    Prim prim;
    const Prim::Line l1 = LineOf({0, 0}, {5, 5}), l2 = LineOf({0, 0}, {6, 6});
    prim.vertices.PushBack({0, 0, 0.0});
    prim.vertices.PushBack({5, 5, 1.0});
    prim.vertices.PushBack({6, 6, 2.0});
    prim.vertices.PushBack({0, 9, 0.0});
    prim.lines.PushBack(l1);
    prim.lines.PushBack(l2);
    prim.lines.PushBack(LineOf({0, 9}, {5, 5}));
    prim.lines.PushBack(LineOf({0, 9}, {6, 6}));
    prim.lines.PushBack(LineOf({0, 0}, {0, 9}));
    Prim::Triangle a, b;
    a.corners[0] = {0, 9}, a.corners[1] = {0, 0}, a.corners[2] = {5, 5};
    b.corners[0] = {0, 0}, b.corners[1] = {6, 6}, b.corners[2] = {0, 9};
    prim.triangles.PushBack(a);
    prim.triangles.PushBack(b);
    prim.MoveVertex({6, 6}, {5, 5});
    EXPECT_EQ(prim.vertices.Count(), 3u);
    EXPECT_EQ(Lines(prim), (std::vector<Points>{{{0, 0}, {5, 5}}, {{0, 9}, {5, 5}}, {{0, 0}, {0, 9}}}));
    ASSERT_EQ(prim.triangles.Count(), 1u);
    EXPECT_EQ(Corners(prim.triangles[0]), Corners(a)) << "the first triangle survives in its own order";
}

TEST(DepthPrimEditTest, HitTests)
{
    Prim prim;
    prim.vertices.PushBack({0, 0, 0.0});
    prim.vertices.PushBack({10, 0, 10.0});
    PixelPoint found;
    EXPECT_TRUE(prim.FindNearestVertex(found, {8, -2}, 3));
    EXPECT_EQ(found, (PixelPoint{10, 0}));
    EXPECT_FALSE(prim.FindNearestVertex(found, {13, 3}, 3)) << "18 > 9";
    EXPECT_EQ(found, (PixelPoint{int32_t(0x80000000u), int32_t(0x80000000u)}));
    EXPECT_TRUE(prim.FindNearestVertex(found, {10, 0}, 0));
    // A radius whose square needs 64 bits, and coordinates far apart.
    EXPECT_TRUE(prim.FindNearestVertex(found, {-1500000000, 1500000000}, 2147483647));
    EXPECT_EQ(found, (PixelPoint{0, 0}));
    EXPECT_FALSE(prim.FindNearestVertex(found, {5, 0}, -1));

    const Prim::Line line = LineOf({0, 0}, {10, 0});
    Prim::LineHit hit = prim.HitLine(line, 2.6, 1.0, 2.0, 4.0);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.point, (PixelPoint{2, 0}));
    EXPECT_DOUBLE_EQ(hit.depth, 2.6);
    EXPECT_DOUBLE_EQ(hit.distance, 1.0);
    hit = prim.HitLine(line, 11.0, 1.0, 2.0, 4.0);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.point, (PixelPoint{10, 0}));
    EXPECT_EQ(hit.depth, 10.0);
    EXPECT_DOUBLE_EQ(hit.distance, std::sqrt(2.0));
    EXPECT_FALSE(prim.HitLine(line, 12.0, 1.0, 2.0, 4.0).hit);
    EXPECT_FALSE(prim.HitLine(line, 5.0, 3.0, 2.0, 4.0).hit);
    EXPECT_DOUBLE_EQ(Prim::DistanceToLine(LineOf({5, 0}, {5, 9}), 2.0, 100.0), 3.0);
    EXPECT_DOUBLE_EQ(Prim::DistanceToLine(LineOf({0, 0}, {4, 4}), 0.0, 2.0), std::sqrt(2.0));

    prim.lines.PushBack(line);
    prim.lines.PushBack(LineOf({0, 3}, {10, 3}));
    PixelPoint a, b, point;
    double depth = -1.0;
    ASSERT_TRUE(prim.FindNearestLine(a, b, point, depth, {4, 2}, 2));
    EXPECT_EQ(a, (PixelPoint{0, 3}));
    EXPECT_EQ(point, (PixelPoint{4, 3}));
    EXPECT_FALSE(prim.FindNearestLine(a, b, point, depth, {4, 9}, 2));
    EXPECT_EQ(a, (PixelPoint{0, 0}));
    EXPECT_EQ(depth, 0.0);
    // The radius's square would overflow 32 bits.
    EXPECT_TRUE(prim.FindNearestLine(a, b, point, depth, {-99999, 1}, 100000));
}

TEST(DepthPrimEditTest, DivideReplacesATriangleInAnyCornerOrderByItsHalves)
{
    const PixelPoint A{0, 0}, B{10, 0}, O{5, 10};
    const Points orders[] = {{A, B, O}, {O, B, A}, {B, O, A}};
    for (const Points& order : orders) {
        Prim prim;
        ASSERT_TRUE(prim.AddTriangle({order[0].x, order[0].y, 0.0}, {order[1].x, order[1].y, 0.0},
                                     {order[2].x, order[2].y, 0.0}));
        prim.addRule = Prim::kAddDivide;
        EXPECT_FALSE(prim.CanAddVertex({50, 50})) << "a Divide sequence starts on a vertex";
        ASSERT_TRUE(Click(prim, O));
        const Prim::Line base = LineOf(A, B);
        EXPECT_FALSE(prim.CanAddVertexOnLine(base, A)) << "at the line's end";
        ASSERT_TRUE(ClickLine(prim, base, {4, 0}, 2.5));
        EXPECT_EQ(Triangles(prim), (std::vector<Points>{{O, {4, 0}, A}, {O, {4, 0}, B}}));
        EXPECT_TRUE(prim.HasLine(O, {4, 0}) && prim.HasLine(A, {4, 0}) && prim.HasLine({4, 0}, B));
        EXPECT_FALSE(prim.HasLine(A, B));
        EXPECT_EQ(prim.GetVertexDepth({4, 0}), 2.5);
        ExpectConsistent(prim);
    }
}

TEST(DepthPrimEditTest, DivideKeepsNeighboursWholeAndGoesOn)
{
    // Two triangles on the edge (10,0)-(10,10): a division of one divides the other too.
    Prim prim;
        MakeSquare(prim);
    prim.addRule = Prim::kAddDivide;
    ASSERT_TRUE(Click(prim, {0, 0}));
    const Prim::Line shared = LineOf({10, 0}, {10, 10});
    ASSERT_TRUE(ClickLine(prim, shared, {10, 4}));
    EXPECT_EQ(prim.triangles.Count(), 5u);
    EXPECT_TRUE(prim.HasTriangle({20, 5}, {10, 4}, {10, 0}) && prim.HasTriangle({20, 5}, {10, 4}, {10, 10}));
    ExpectConsistent(prim);
    // The far corner was divided already: the click only carries the sequence on...
    ASSERT_TRUE(prim.CanAddVertex({20, 5}));
    const size_t before = prim.triangles.Count();
    EXPECT_FALSE(prim.AddVertex({20, 5, 0.0}));
    EXPECT_EQ(prim.triangles.Count(), before);
    // ...and the next line click divides a triangle at that vertex.
    const Prim::Line edge = LineOf({10, 4}, {10, 10});
    ASSERT_TRUE(ClickLine(prim, edge, {10, 7}));
    EXPECT_TRUE(prim.HasTriangle({20, 5}, {10, 7}, {10, 4}));
    EXPECT_TRUE(prim.HasTriangle({0, 0}, {10, 7}, {10, 10}));
    ExpectConsistent(prim);

    // A sequence started on a line point divides at that point on the vertex click, then goes
    // on with line clicks from that vertex.
    Prim other;
    ASSERT_TRUE(other.AddTriangle({0, 0, 0.0}, {10, 0, 0.0}, {5, 10, 0.0}));
    other.addRule = Prim::kAddDivide;
    const Prim::Line base = LineOf({0, 0}, {10, 0});
    ASSERT_TRUE(ClickLine(other, base, {3, 0}));
    EXPECT_FALSE(other.CanAddVertexOnLine(LineOf({0, 0}, {5, 10}), {2, 4})) << "line after line";
    ASSERT_TRUE(Click(other, {5, 10}));
    EXPECT_EQ(other.triangles.Count(), 2u);
    EXPECT_TRUE(other.HasLine({5, 10}, {3, 0}));
    ASSERT_TRUE(ClickLine(other, LineOf({3, 0}, {10, 0}), {6, 0}));
    EXPECT_EQ(other.triangles.Count(), 3u);
    ExpectConsistent(other);
}

TEST(DepthPrimEditTest, LinePointsSplitTheirLine)
{
    Prim prim;
    ASSERT_TRUE(prim.AddTriangle({0, 0, 0.0}, {10, 0, 0.0}, {5, 10, 0.0}));
    prim.addRule = Prim::kAddList;
    ASSERT_TRUE(Click(prim, {0, -10}) && Click(prim, {10, -10}));
    ASSERT_TRUE(ClickLine(prim, LineOf({0, 0}, {10, 0}), {5, 0}));
    EXPECT_FALSE(prim.HasLine({0, 0}, {10, 0}));
    EXPECT_TRUE(prim.HasTriangle({5, 10}, {5, 0}, {0, 0}));
    ExpectConsistent(prim);
}

TEST(DepthPrimEditTest, AnEditThatRunsOutOfMemoryChangesNothing)
{
    // A completing Strip click that splits a line, and a Divide line click with a neighbour.
    struct Case {
        const char* name;
        uint32_t rule;
        Points clicks;
        PixelPoint last;
        bool onLine;
        Prim::Line line;
    } cases[] = {
        {"strip onto an outer line", Prim::kAddStrip, {{-5, 10}, {5, 15}}, {5, 5}, true, LineOf({0, 0}, {10, 10})},
        {"divide a shared line", Prim::kAddDivide, {{0, 0}}, {10, 4}, true, LineOf({10, 0}, {10, 10})},
        {"list", Prim::kAddList, {{30, 30}, {40, 30}}, {30, 40}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim model;
        MakeSquare(model);
        model.addRule = c.rule;
        for (const PixelPoint& p : c.clicks)
            ASSERT_TRUE(Click(model, p));
        const Prim::Line& line = c.line;
        for (int64_t successes = 0;; ++successes) {
            Prim prim(model, nullptr);
            prim.addRule = model.addRule;
            prim.previous = model.previous;
            prim.current = model.current;
            const std::vector<Points> lines = Lines(prim), triangles = Triangles(prim);
            const size_t vertices = prim.vertices.Count();
            bool done;
            {
                Qel::ScopedAllocationFailure failing(successes);
                done = c.onLine ? prim.CanAddVertexOnLine(line, c.last) &&
                                      prim.AddVertexOnLine(line, {c.last.x, c.last.y, 0.0})
                                : prim.CanAddVertex(c.last) && prim.AddVertex({c.last.x, c.last.y, 0.0});
            }
            if (done) {
                EXPECT_GT(successes, 0);
                EXPECT_TRUE(!c.onLine || !prim.HasLine(line.a, line.b)) << "the line is split";
                ExpectConsistent(prim);
                break;
            }
            ASSERT_LT(successes, 200) << "never completes";
            EXPECT_EQ(Lines(prim), lines);
            EXPECT_EQ(Triangles(prim), triangles);
            EXPECT_EQ(prim.vertices.Count(), vertices);
            EXPECT_EQ(prim.current.vertex, model.current.vertex);
            EXPECT_EQ(prim.previous.vertex, model.previous.vertex);
            EXPECT_EQ(prim.current.hasLine, model.current.hasLine);
        }
    }
}

TEST(DepthPrimEditTest, RandomEditsKeepTheSetConsistent)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int> coordinate(0, 12), choice(0, 99);
    for (int run = 0; run < 60; ++run) {
        Prim prim;
        for (int step = 0; step < 60; ++step) {
            const PixelPoint p{coordinate(random), coordinate(random)};
            const int what = choice(random);
            std::string op = "rule " + std::to_string(prim.addRule) + " what " + std::to_string(what) + " at " +
                             std::to_string(p.x) + "," + std::to_string(p.y);
            if (what < 4) {
                prim.ResetAddState();
            } else if (what < 8) {
                prim.DeleteVertex(p);
            } else if (what < 11 && !prim.lines.IsEmpty()) {
                prim.DeleteLine(prim.lines[uint32_t(choice(random)) % prim.lines.Count()]);
            } else if (what < 25 && !prim.vertices.IsEmpty()) {
                const Prim::Vertex& v = prim.vertices[uint32_t(choice(random)) % prim.vertices.Count()];
                const PixelPoint from{v.x, v.y};
                // Half of the moves aim at another vertex: merges.
                const PixelPoint to = what < 18 ? p : PixelPoint{prim.vertices[0].x, prim.vertices[0].y};
                op += " move " + std::to_string(from.x) + "," + std::to_string(from.y) + " to " +
                      std::to_string(to.x) + "," + std::to_string(to.y);
                if (prim.CanMoveVertex(from, to))
                    prim.MoveVertex(from, to);
            } else {
                if (prim.addRule == Prim::kNoAddRule)
                    prim.addRule = uint32_t(choice(random) % 4);
                PixelPoint a, b, point;
                double depth;
                if (what < 60 && prim.FindNearestLine(a, b, point, depth, p, 2) && !prim.HasVertex(point)) {
                    const Prim::Line line = Prim::MakeLine(a, b);
                    if (prim.CanAddVertexOnLine(line, point))
                        prim.AddVertexOnLine(line, {point.x, point.y, depth});
                } else if (what >= 60 || !prim.FindNearestVertex(point, p, 2)) {
                    Click(prim, p);
                } else {
                    Click(prim, point);
                }
            }
            ExpectConsistent(prim);
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << "run " << run << " step " << step << ": " << op;
                return;
            }
        }
    }
}

} // namespace
