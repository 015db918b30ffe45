// sanitize: thread
// sanitize: address
#include "projects/depth/DepthInterpolation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "base/Memory.h"
#include "base/ThreadPool.h"

namespace {

using Ostrel::Projects::kDepthMapInterpCubicSpline;
using Ostrel::Projects::kDepthMapInterpLinear;
using Ostrel::Projects::Detail::DepthMap;
using Ostrel::Projects::Detail::VertexRegion;
using Map = DepthMap::Map;
using Settings = DepthMap::Settings;
using Qel::Threading::ThreadPool;

Settings MakeSettings(int32_t r, uint32_t method, int32_t offX = 0, int32_t offY = 0)
{
    Settings s;
    s.resolution = r;
    s.offset = {offX, offY};
    s.depthMapInterp = method;
    return s;
}

Map Lattice(const VertexRegion& region, std::initializer_list<double> values)
{
    Map map;
    EXPECT_TRUE(map.Reset(region));
    uint32_t i = 0;
    for (double v : values)
        map.values[i++] = v;
    return map;
}

// The vertex map of `lattice` interpolated in full: NaN everywhere first, so an unwritten vertex
// shows.
Map InterpolateAll(const Map& lattice, const Settings& s, const VertexRegion& vertexRegion, ThreadPool* pool)
{
    Map vertices;
    EXPECT_TRUE(vertices.Reset(vertexRegion, std::numeric_limits<double>::quiet_NaN()));
    VertexRegion all = lattice.region;
    DepthMap::InterpolateRegion(vertices, s, lattice, all, pool);
    return vertices;
}

bool SameBits(const Map& a, const Map& b)
{
    return a.region == b.region && a.values.Count() == b.values.Count() &&
           std::memcmp(a.values.Data(), b.values.Data(), a.values.Count() * sizeof(double)) == 0;
}

TEST(DepthInterpolationTest, LinearCell)
{
    ThreadPool pool(2);
    // Nodes a = 0, b = 8 on top, c = 0, d = 8 below; r = 4.
    const Map lattice = Lattice({0, 0, 2, 2}, {0, 8, 0, 8});
    const Map v = InterpolateAll(lattice, MakeSettings(4, kDepthMapInterpLinear), {0, 0, 5, 5}, &pool);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(v.At(x, y), 2.0 * x) << x << "," << y; // edges and corner included
    EXPECT_EQ(v.At(2, 2), 4.0);

    // A vertical ramp through the bottom edge pass and the corner.
    const Map ramp = Lattice({0, 0, 2, 2}, {0, 0, 4, 12});
    const Map w = InterpolateAll(ramp, MakeSettings(4, kDepthMapInterpLinear), {0, 0, 5, 5}, &pool);
    const double expected[5][5] = {{0, 0, 0, 0, 0},
                                   {1, 1.5, 2, 2.5, 3},
                                   {2, 3, 4, 5, 6},
                                   {3, 4.5, 6, 7.5, 9},
                                   {4, 6, 8, 10, 12}};
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_DOUBLE_EQ(w.At(x, y), expected[y][x]) << x << "," << y;
}

// A lattice one node wide or high has no cells: only the edge passes write.
TEST(DepthInterpolationTest, LinearSingleRowAndColumn)
{
    ThreadPool pool(3);
    const Settings s = MakeSettings(2, kDepthMapInterpLinear);
    const Map row = InterpolateAll(Lattice({0, 0, 3, 1}, {0, 4, 8}), s, {0, 0, 5, 1}, &pool);
    const Map column = InterpolateAll(Lattice({0, 0, 1, 3}, {0, 4, 8}), s, {0, 0, 1, 5}, &pool);
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(row.At(k, 0), 2.0 * k) << k;
        EXPECT_EQ(column.At(0, k), 2.0 * k) << k;
    }
}

TEST(DepthInterpolationTest, SplineValues)
{
    struct Case {
        const char* name;
        int32_t r;
        std::initializer_list<double> nodes; // one column
        int32_t segment;
        std::initializer_list<double> between;
    };
    const Case cases[] = {
        {"a line stays a line", 4, {0, 1, 2, 3}, 1, {1.25, 1.5, 1.75}},
        {"a step", 4, {0, 0, 1, 1}, 1, {0.21875, 0.5, 0.78125}},
        {"a step of 8", 4, {0, 0, 8, 8}, 1, {1.75, 4.0, 6.25}},
        {"first segment repeats the first node", 4, {5, 9, 9}, 0, {5.875, 7.0, 8.125}},
        {"r = 2 evaluates the middle only", 2, {0, 0, 1, 1}, 1, {0.5}},
    };
    ThreadPool pool(3);
    for (const Case& c : cases) {
        const int32_t n = int32_t(c.nodes.size());
        // Down a node column (pass 1), and along vertex rows (pass 2) with two equal node rows.
        const Map column = Lattice({0, 0, 1, n}, c.nodes);
        Map rowLattice;
        ASSERT_TRUE(rowLattice.Reset({0, 0, n, 2}));
        int32_t i = 0;
        for (double v : c.nodes) {
            rowLattice.values[uint32_t(i)] = v;
            rowLattice.values[uint32_t(n + i)] = v;
            ++i;
        }
        const Settings s = MakeSettings(c.r, kDepthMapInterpCubicSpline);
        const int32_t length = (n - 1) * c.r + 1;
        const Map down = InterpolateAll(column, s, {0, 0, 1, length}, &pool);
        const Map across = InterpolateAll(rowLattice, s, {0, 0, length, c.r + 1}, &pool);
        int32_t k = 1;
        for (double expected : c.between) {
            EXPECT_NEAR(down.At(0, c.segment * c.r + k), expected, 1e-12) << c.name << " k=" << k;
            for (int32_t y = 0; y <= c.r; ++y)
                EXPECT_NEAR(across.At(c.segment * c.r + k, y), expected, 1e-12) << c.name << " k=" << k;
            ++k;
        }
        for (int32_t node = 0; node < n; ++node)
            EXPECT_EQ(down.At(0, node * c.r), column.values[uint32_t(node)]) << c.name;
    }
}

TEST(DepthInterpolationTest, UnknownMethodAndMismatchedMapsWriteNothing)
{
    ThreadPool pool(2);
    const Map lattice = Lattice({0, 0, 2, 2}, {1, 2, 3, 4});
    struct Case {
        const char* name;
        Settings settings;
        VertexRegion vertices;
    };
    const Case cases[] = {
        {"method 2", MakeSettings(4, 2), {0, 0, 5, 5}},
        {"vertex map too small", MakeSettings(4, kDepthMapInterpLinear), {0, 0, 4, 5}},
        {"vertex map shifted", MakeSettings(4, kDepthMapInterpCubicSpline), {1, 0, 5, 5}},
        {"offset moves the nodes out", MakeSettings(4, kDepthMapInterpLinear, 1, 0), {0, 0, 5, 5}},
        {"r = 2^31 - 1", MakeSettings(INT32_MAX, kDepthMapInterpLinear), {0, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        Map before;
        ASSERT_TRUE(before.Reset(c.vertices, -7.0));
        Map v;
        ASSERT_TRUE(v.Assign(before));
        VertexRegion nodes = lattice.region;
        DepthMap::InterpolateRegion(v, c.settings, lattice, nodes, &pool);
        EXPECT_TRUE(SameBits(v, before)) << c.name;
    }

    // A lattice near the int32 limits: its nodes' vertices are far outside any vertex map.
    Map far;
    ASSERT_TRUE(far.Reset({INT32_MAX - 3, INT32_MIN, 3, 3}, 5.0));
    Map v;
    ASSERT_TRUE(v.Reset({0, 0, 9, 9}, -7.0));
    for (uint32_t method : {kDepthMapInterpLinear, kDepthMapInterpCubicSpline}) {
        VertexRegion nodes = far.region;
        DepthMap::InterpolateRegion(v, MakeSettings(16, method, INT32_MIN, INT32_MAX), far, nodes, &pool);
        for (double value : v.values)
            ASSERT_EQ(value, -7.0);
    }
    // Empty maps: nothing happens.
    Map empty;
    VertexRegion nodes{0, 0, 2, 2};
    DepthMap::InterpolateRegion(empty, MakeSettings(4, kDepthMapInterpLinear), lattice, nodes, &pool);
    EXPECT_EQ(empty.values.Count(), 0u);
}

TEST(DepthInterpolationTest, SingleNodeAtHugeResolution)
{
    // A single node is its own vertex at any resolution. No table of r fractions is needed for
    // it: at r = 2^31 - 1 that table alone would be 16 GiB.
    ThreadPool pool(2);
    const Map node = Lattice({0, 0, 1, 1}, {5.0});
    Map one;
    ASSERT_TRUE(one.Reset({0, 0, 1, 1}, -7.0));
    VertexRegion all = node.region;
    Qel::ScopedAllocationFailure noMemory;
    DepthMap::InterpolateRegion(one, MakeSettings(INT32_MAX, kDepthMapInterpLinear), node, all, &pool);
    EXPECT_EQ(one.values[0], 5.0);
}

TEST(DepthInterpolationTest, DirtyNodesToVertexRegion)
{
    struct Case {
        const char* name;
        Settings settings;
        VertexRegion lattice, dirty, expected;
    };
    const VertexRegion L{0, 0, 20, 20};
    const Case cases[] = {
        {"linear interior", MakeSettings(8, kDepthMapInterpLinear), L, {10, 10, 1, 1}, {72, 72, 24, 24}},
        {"spline interior", MakeSettings(8, kDepthMapInterpCubicSpline), L, {10, 10, 1, 1}, {56, 56, 56, 56}},
        {"unknown method reaches 3", MakeSettings(8, 7), L, {10, 10, 1, 1}, {56, 56, 56, 56}},
        {"right and bottom edges", MakeSettings(8, kDepthMapInterpLinear), L, {19, 19, 1, 1}, {144, 144, 9, 9}},
        {"left edge clipped", MakeSettings(8, kDepthMapInterpCubicSpline), L, {0, 5, 2, 1}, {0, 16, 40, 56}},
        {"offset -r", MakeSettings(8, kDepthMapInterpLinear, -8, 3), {-2, -1, 20, 20}, {5, 5, 1, 1}, {40, 35, 24, 24}},
        {"r = 1 gives the nodes", MakeSettings(1, kDepthMapInterpLinear), L, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {"empty lattice", MakeSettings(8, kDepthMapInterpLinear), {}, {3, 4, 5, 6}, {}},
        {"empty change", MakeSettings(8, kDepthMapInterpLinear), L, {3, 4, 0, 6}, {}},
        {"change outside", MakeSettings(8, kDepthMapInterpLinear), L, {30, 4, 2, 2}, {}},
        {"past int32", MakeSettings(INT32_MAX, kDepthMapInterpLinear), L, {10, 10, 1, 1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DepthMap::DirtyNodesToVertexRegion(c.settings, c.lattice, c.dirty), c.expected) << c.name;
}

TEST(DepthInterpolationTest, Resample)
{
    Map old;
    ASSERT_TRUE(old.Reset({0, 0, 101, 51}));
    for (int32_t y = 0; y < 51; ++y)
        for (int32_t x = 0; x < 101; ++x)
            old.Row(y)[x] = x * 1000.0 + y;
    const Settings s = MakeSettings(16, kDepthMapInterpLinear);
    Map lattice;
    ASSERT_TRUE(lattice.Reset(VertexRegion::ToLatticeNodes(s, old.region), -1.0));
    ASSERT_EQ(lattice.region, (VertexRegion{-1, -1, 10, 7}));
    DepthMap::Resample(old, s, lattice);
    for (int32_t j = -1; j < 6; ++j)
        for (int32_t i = -1; i < 9; ++i) {
            const int32_t x = std::clamp(i * 16, 0, 100), y = std::clamp(j * 16, 0, 50);
            EXPECT_EQ(lattice.At(i, j), x * 1000.0 + y) << i << "," << j;
        }

    // An offset that is a negative multiple of r: the same vertices, node numbers one lower.
    const Settings shifted = MakeSettings(16, kDepthMapInterpLinear, -32, 0);
    Map other;
    ASSERT_TRUE(other.Reset(VertexRegion::ToLatticeNodes(shifted, old.region), -1.0));
    DepthMap::Resample(old, shifted, other);
    EXPECT_EQ(other.region, (VertexRegion{-2, -1, 10, 7}));
    EXPECT_TRUE(std::memcmp(other.values.Data(), lattice.values.Data(), 70 * sizeof(double)) == 0);

    // r < 2 copies over the overlap; an empty source or a mismatched target writes nothing.
    Map copy;
    ASSERT_TRUE(copy.Reset({99, 49, 4, 4}, -1.0));
    DepthMap::Resample(old, MakeSettings(1, kDepthMapInterpLinear), copy);
    EXPECT_EQ(copy.At(100, 50), 100050.0);
    EXPECT_EQ(copy.At(101, 50), -1.0);
    Map untouched;
    ASSERT_TRUE(untouched.Reset({0, 0, 3, 3}, -1.0));
    DepthMap::Resample(Map(), s, untouched);
    Map broken; // a region without its values
    broken.region = {0, 0, 3, 3};
    DepthMap::Resample(broken, s, untouched);
    for (double v : untouched.values)
        EXPECT_EQ(v, -1.0);
    Map huge;
    ASSERT_TRUE(huge.Reset({INT32_MAX - 2, INT32_MIN, 2, 2}, -1.0));
    DepthMap::Resample(old, MakeSettings(INT32_MAX, kDepthMapInterpLinear, INT32_MIN, INT32_MAX), huge);
    EXPECT_EQ(huge.At(INT32_MAX - 2, INT32_MIN), 100000.0); // clamped to the far corner
}

// Re-interpolating only the changed nodes gives the same bits as interpolating everything, and
// DirtyNodesToVertexRegion covers every vertex that changed; on a one-worker pool, a larger pool
// and the calling thread alike.
TEST(DepthInterpolationTest, PartialEqualsWhole)
{
    std::mt19937 random(19);
    ThreadPool one(1), many(4);
    ThreadPool* pools[] = {&one, &many};
    for (uint32_t method : {kDepthMapInterpLinear, kDepthMapInterpCubicSpline}) {
        for (int32_t r : {1, 2, 3, 16}) {
            for (int round = 0; round < 6; ++round) {
                std::uniform_int_distribution<int32_t> size(1, r == 16 ? 90 : 40), offset(-40, 40);
                const Settings s = MakeSettings(r, method, offset(random), offset(random));
                const VertexRegion image{offset(random), offset(random), size(random), size(random)};
                const VertexRegion nodes = VertexRegion::ToLatticeNodes(s, image);
                const VertexRegion vertices = VertexRegion::ToLattice(s, image);
                Map before;
                ASSERT_TRUE(before.Reset(nodes));
                std::uniform_real_distribution<double> depth(-100.0, 100.0);
                for (double& v : before.values)
                    v = depth(random);
                ThreadPool* pool = pools[round % 2];
                const Map old = InterpolateAll(before, s, vertices, pool);

                Map after;
                ASSERT_TRUE(after.Assign(before));
                std::uniform_int_distribution<int32_t> nx(0, nodes.w - 1), ny(0, nodes.h - 1);
                const int32_t x0 = nx(random), y0 = ny(random);
                const VertexRegion dirty{nodes.x + x0, nodes.y + y0, std::min(nx(random) % 3 + 1, nodes.w - x0),
                                         std::min(ny(random) % 3 + 1, nodes.h - y0)};
                for (int32_t y = dirty.y; y < dirty.y + dirty.h; ++y)
                    for (int32_t x = dirty.x; x < dirty.x + dirty.w; ++x)
                        after.Row(y - nodes.y)[x - nodes.x] = depth(random);

                const Map whole = InterpolateAll(after, s, vertices, pool);
                Map partial;
                ASSERT_TRUE(partial.Assign(old));
                VertexRegion grown = dirty;
                DepthMap::InterpolateRegion(partial, s, after, grown, pools[1 - round % 2]);
                ASSERT_TRUE(SameBits(partial, whole)) << "method " << method << " r " << r << " round " << round;
                Map onCaller; // no pool given and no services started: the calling thread
                ASSERT_TRUE(onCaller.Assign(old));
                grown = dirty;
                DepthMap::InterpolateRegion(onCaller, s, after, grown);
                ASSERT_TRUE(SameBits(onCaller, whole));

                const VertexRegion changed = DepthMap::DirtyNodesToVertexRegion(s, nodes, dirty);
                for (int32_t y = vertices.y; y < vertices.y + vertices.h; ++y)
                    for (int32_t x = vertices.x; x < vertices.x + vertices.w; ++x) {
                        const double a = old.At(x, y), b = whole.At(x, y);
                        if (std::memcmp(&a, &b, sizeof a) == 0)
                            continue;
                        ASSERT_TRUE(x >= changed.x && x < changed.x + changed.w && y >= changed.y &&
                                    y < changed.y + changed.h)
                            << "vertex " << x << "," << y << " method " << method << " r " << r;
                    }
                // Every vertex of the whole map was written.
                for (double v : whole.values)
                    ASSERT_FALSE(std::isnan(v)) << "method " << method << " r " << r;
            }
        }
    }
}

} // namespace
