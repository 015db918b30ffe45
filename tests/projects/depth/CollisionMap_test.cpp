// A layer's collision map: its block grid and reach, the triangle and distance pieces, the three
// ray queries against a reference that walks the blocks one at a time, incremental rebuilds
// against full ones, and the plane fallback of PickVertex and GetPosition.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "base/ThreadPool.h"
#include "support/CollisionTesting.h"

using namespace Ostrel::Projects;
using TestSupport::CollisionLayer;
using TestSupport::Normalised;
using CollisionMap = _2DFootage::CollisionMap;
using Region = Detail::VertexRegion;
using Vector3 = Qel::Vector3<double>;
using Ray = CollisionMap::Ray;
using Vertex = CollisionMap::Vertex;

namespace {

bool IsSet(double v) { return !Qel::IsInvalidCoordinate(v); }

// ---- The reference: the rules written out plainly, one block at a time on one thread ----------

struct Reference {
    const Detail::PositionValueMap& p;

    bool Has(int32_t x, int32_t y) const
    {
        return x >= p.region.x && y >= p.region.y && x < p.region.x + p.region.w && y < p.region.y + p.region.h &&
               p.At(x, y).IsSet();
    }
    double Reach(int32_t x, int32_t y) const
    {
        if (!Has(x, y))
            return Qel::kUnsetCoordinate;
        const Vector3 c = p.At(x, y);
        double longest = -1;
        const int32_t around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : around) {
            if (!Has(n[0], n[1]))
                continue;
            const Vector3 q = p.At(n[0], n[1]);
            longest = std::max(longest, (q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y) + (q.z - c.z) * (q.z - c.z));
        }
        return longest < 0 ? Qel::kUnsetCoordinate : 2.25 * longest;
    }
    // Centre and squared radius of block (bi, bj), over its vertices and their direct
    // neighbours; radius unset without positions.
    std::pair<Vector3, double> Sphere(int32_t bi, int32_t bj) const
    {
        Vector3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        bool any = false;
        const int32_t bx = p.region.x + bi * 16, by = p.region.y + bj * 16;
        for (int32_t y = by; y < by + 16; ++y)
            for (int32_t x = bx; x < bx + 16; ++x)
                any = any || Has(x, y);
        for (int32_t y = by - 1; y <= by + 16; ++y) {
            for (int32_t x = bx - 1; x <= bx + 16; ++x) {
                if (!Has(x, y))
                    continue;
                const Vector3 v = p.At(x, y);
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
        }
        if (!any)
            return {{0, 0, 0}, Qel::kUnsetCoordinate};
        const double hx = (hi.x - lo.x) * 1.01 * 0.5, hy = (hi.y - lo.y) * 1.01 * 0.5, hz = (hi.z - lo.z) * 1.01 * 0.5;
        return {{(lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5}, hx * hx + hy * hy + hz * hz};
    }
    double NearVertex(int32_t x, int32_t y, const Ray& ray) const
    {
        const int32_t quads[4][2] = {{x - 1, y - 1}, {x, y - 1}, {x - 1, y}, {x, y}};
        for (const auto& q : quads) {
            const int32_t qx = q[0], qy = q[1];
            if (!Has(qx, qy) || !Has(qx + 1, qy) || !Has(qx, qy + 1) || !Has(qx + 1, qy + 1))
                continue;
            for (const auto& t : {CollisionMap::IntersectRayTriangle(ray, p.At(qx, qy), p.At(qx + 1, qy), p.At(qx, qy + 1)),
                                  CollisionMap::IntersectRayTriangle(ray, p.At(qx + 1, qy), p.At(qx + 1, qy + 1),
                                                                     p.At(qx, qy + 1))}) {
                if (t.code == 0)
                    return t.t;
            }
        }
        return Qel::kUnsetCoordinate;
    }
    int32_t BlocksAcross() const { return (p.region.w + 15) / 16; }
    int32_t BlocksDown() const { return (p.region.h + 15) / 16; }

    std::optional<Vertex> HitTest(const Ray& ray) const
    {
        std::optional<Vertex> winner;
        double winnerDistance = 0;
        for (int32_t bj = 0; bj < BlocksDown(); ++bj) {
            for (int32_t bi = 0; bi < BlocksAcross(); ++bi) {
                const auto [centre, radiusSq] = Sphere(bi, bj);
                const double d = IsSet(radiusSq) ? CollisionMap::DistanceSqToRay(centre, ray) : Qel::kUnsetCoordinate;
                if (!IsSet(d) || d > radiusSq)
                    continue;
                std::optional<Vertex> best;
                double bestT = 0;
                for (int32_t y = p.region.y + bj * 16; y < std::min(p.region.y + bj * 16 + 16, p.region.y + p.region.h); ++y) {
                    for (int32_t x = p.region.x + bi * 16; x < std::min(p.region.x + bi * 16 + 16, p.region.x + p.region.w);
                         ++x) {
                        const double reach = Reach(x, y);
                        if (!IsSet(reach))
                            continue;
                        const double dv = CollisionMap::DistanceSqToRay(p.At(x, y), ray);
                        if (!IsSet(dv) || dv > reach)
                            continue;
                        const double t = NearVertex(x, y, ray);
                        if (IsSet(t) && (!best || t < bestT)) {
                            best = Vertex{x, y};
                            bestT = t;
                        }
                    }
                }
                if (best && (!winner || bestT < winnerDistance)) {
                    winner = best;
                    winnerDistance = bestT;
                }
            }
        }
        return winner;
    }
    bool IntersectsRay(const Ray& ray) const
    {
        for (int32_t bj = 0; bj < BlocksDown(); ++bj) {
            for (int32_t bi = 0; bi < BlocksAcross(); ++bi) {
                const auto [centre, radiusSq] = Sphere(bi, bj);
                if (!IsSet(radiusSq))
                    continue;
                const double d = CollisionMap::DistanceSqToRay(centre, ray);
                if (IsSet(d) && d <= radiusSq)
                    return true;
            }
        }
        return false;
    }
};

// The ray from the camera through image point (x, y) of the layer's plane, in the viewing frame.
Ray CameraRay(CollisionLayer& c, double x, double y)
{
    Vector3 n, q;
    {
        Qel::Threading::ScopedLock lock(c.plane->GetMutex());
        n = c.plane->GetDirection();
        q = c.plane->GetPosition();
    }
    // Already in the viewing frame.
    const Vector3 point = Detail::UnProjector(c.Camera(), n, q).UnprojectToPlane(x, y);
    return {{0, 0, 0}, Normalised(point)};
}

// ---- The examples ------------------------------------------------------------------------------

TEST(CollisionMap, ToBlockRegionCases)
{
    const struct {
        Region grid, v;
        int32_t size;
        Region expected;
    } cases[] = {
        {{5, 3, 2, 2}, {20, 10, 3, 3}, 16, {0, 0, 2, 1}}, // columns 20..22 touch blocks 0 and 1
        {{5, 3, 2, 2}, {5, 3, 32, 32}, 16, {0, 0, 2, 2}},
        {{5, 3, 2, 2}, {37, 3, 4, 4}, 16, {}},            // past the covered vertices
        {{5, 3, 2, 2}, {0, 0, 5, 5}, 16, {}},             // before them
        {{5, 3, 2, 2}, {0, 0, 6, 4}, 16, {0, 0, 1, 1}},
        {{5, 3, 0, 2}, {5, 3, 4, 4}, 16, {}},
        {{5, 3, 2, 2}, {5, 3, 0, 4}, 16, {}},
        {{5, 3, 2, 2}, {5, 3, 4, 4}, 0, {}},
        {{0, 0, 3, 3}, {16, 16, 16, 16}, 16, {1, 1, 1, 1}},
        {{0, 0, 3, 3}, {15, 31, 2, 2}, 16, {0, 1, 2, 2}},
        {{INT32_MAX - 20, 0, 4, 1}, {INT32_MAX - 5, 0, 5, 1}, 16, {0, 0, 2, 1}}, // far edge past int32
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollisionMap::ToBlockRegion(c.grid, c.v, c.size), c.expected)
            << c.v.x << "," << c.v.y << " " << c.v.w << "x" << c.v.h;
    }
}

TEST(CollisionMap, DistanceAndTrianglePieces)
{
    const Ray down{{0, 0, 0}, {0, 0, -1}};
    EXPECT_DOUBLE_EQ(CollisionMap::DistanceSqToRay({3, 4, -10}, down), 25.0);
    EXPECT_DOUBLE_EQ(CollisionMap::DistanceSqToRay({0, 0, 0}, down), 0.0);   // at the origin
    EXPECT_FALSE(IsSet(CollisionMap::DistanceSqToRay({3, 4, 1}, down)));    // behind the origin

    const struct {
        const char* what;
        Vector3 k0, k1, k2;
        int code;
        double t;
    } cases[] = {
        {"front facing", {-1, -1, -5}, {2, -1, -5}, {-1, 2, -5}, 0, 5.0},
        {"back facing", {-1, -1, -5}, {-1, 2, -5}, {2, -1, -5}, 0, 5.0},
        {"beside", {1, 1, -5}, {3, 1, -5}, {1, 3, -5}, 1, 5.0},
        {"behind the origin still hits", {-1, -1, 5}, {2, -1, 5}, {-1, 2, 5}, 0, -5.0},
        {"parallel", {-1, 0, -1}, {1, 0, -1}, {0, 0, -3}, -1, 0.0},
    };
    for (const auto& c : cases) {
        const CollisionMap::TriangleHit hit = CollisionMap::IntersectRayTriangle(down, c.k0, c.k1, c.k2);
        EXPECT_EQ(hit.code, c.code) << c.what;
        EXPECT_DOUBLE_EQ(hit.t, c.t) << c.what;
        if (c.code == -1) {
            EXPECT_TRUE(hit.u == 0 && hit.v == 0) << c.what;
        }
    }
}

TEST(CollisionMap, BlockGridAndReach)
{
    CollisionLayer c;
    // 20 x 20 vertices at (5, 3), each at (x, y, 0).
    c.Positions().Reset({5, 3, 20, 20}, Vector3::Unset());
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            c.Positions().Row(y)[x] = {double(5 + x), double(3 + y), 0.0};
    c.Positions().Row(10)[10] = Vector3::Unset();
    // An island: (1, 1) has a position but all four neighbours lack one.
    for (const auto& [x, y] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}})
        c.Positions().Row(y)[x] = Vector3::Unset();
    c.BuildAll();

    Qel::Threading::ScopedLock lock(c.map->GetMutex());
    EXPECT_EQ(c.map->GetBlocks().region, (Region{5, 3, 2, 2}));
    // Block (1, 1) covers vertices 21..24 and 19..22; its sphere also bounds their neighbours
    // 20 and 18, so that the quads across the block's edges lie inside it.
    const CollisionMap::Block& b = c.map->GetBlocks().Row(1)[1];
    EXPECT_DOUBLE_EQ(b.center.x, 22.0);
    EXPECT_DOUBLE_EQ(b.center.y, 20.0);
    EXPECT_DOUBLE_EQ(b.radiusSq, 2 * (2 * 1.01) * (2 * 1.01));
    EXPECT_FALSE(IsSet(b.hitDistance));

    const CollisionMap::Reach& reach = c.map->GetReach();
    EXPECT_EQ(reach.region, (Region{5, 3, 20, 20}));
    EXPECT_DOUBLE_EQ(reach.At(12, 12), 2.25);
    EXPECT_FALSE(IsSet(reach.At(15, 13))); // no position
    EXPECT_FALSE(IsSet(reach.At(6, 4)));   // no neighbour with one
    EXPECT_DOUBLE_EQ(reach.At(14, 13), 2.25);
}

TEST(CollisionMap, EmptyPositionMapAnswersFalseAndFallsBackToThePlane)
{
    CollisionLayer c;
    c.BuildAll();
    const Ray ray = CameraRay(c, 10.25, 7.5);
    Vertex v{-1, -1};
    EXPECT_FALSE(c.map->HitTest(ray, v));
    EXPECT_FALSE(c.map->IntersectsRay(ray));
    ASSERT_TRUE(c.map->PickVertex(ray, v));
    EXPECT_EQ(v, (Vertex{10, 7}));
    Vector3 point;
    ASSERT_TRUE(c.map->GetPosition(10, 7, point));
    // Where the plane's own un-projection puts that vertex.
    c.MakeFlat({10, 7, 1, 1});
    const Vector3 expected = c.Positions().values[0];
    EXPECT_NEAR(point.x, expected.x, 1e-9);
    EXPECT_NEAR(point.y, expected.y, 1e-9);
    EXPECT_NEAR(point.z, expected.z, 1e-9);
    // Without a plane there is nothing to fall back to.
    c.layer->SetUnProjectionPlane(nullptr);
    EXPECT_FALSE(c.map->PickVertex(ray, v));
    EXPECT_FALSE(c.map->GetPosition(10, 7, point));
}

TEST(CollisionMap, GetPositionsTakesTheSurfaceAndThePlaneElsewhere)
{
    CollisionLayer c;
    c.MakeFlat({0, 0, 8, 8});
    for (Vector3& p : c.Positions().values)
        p.z -= 1.0; // off the plane, so the two sources differ
    c.Positions().Row(2)[3] = Vector3::Unset();
    c.BuildAll();
    Detail::PositionValueMap out;
    out.Reset({2, 1, 10, 3}, Vector3::Unset());
    Detail::RegionMask mask;
    mask.Resize({0, 0, 12, 12});
    for (int32_t x = 0; x < 12; ++x)
        mask.Set(2, x); // row y = 2 only
    c.map->GetPositions(out, mask);
    CollisionLayer plane;
    plane.MakeFlat({0, 0, 12, 12});
    for (int32_t x = 2; x < 12; ++x) {
        const Vector3 got = out.At(x, 2);
        const Vector3 expected = (x < 8 && x != 3) ? c.Positions().At(x, 2) : plane.Positions().At(x, 2);
        EXPECT_NEAR(got.z, expected.z, 1e-9) << x;
        EXPECT_NEAR(got.x, expected.x, 1e-9) << x;
        EXPECT_FALSE(out.At(x, 1).IsSet()) << x; // mask bit clear
    }
}

TEST(CollisionMap, EqualDistancesGoToTheFirstBlock)
{
    CollisionLayer c;
    c.Positions().Reset({0, 0, 40, 20}, Vector3::Unset());
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x)
            c.Positions().Row(y)[x] = {double(x), double(y), -10.0};
    c.BuildAll();
    // Through the quad between vertex columns 15 (block 0) and 16 (block 1): both blocks find
    // the same triangle at the same distance.
    Vertex v;
    ASSERT_TRUE(c.map->HitTest({{15.5, 5.3, 0}, {0, 0, -1}}, v));
    EXPECT_EQ(v, (Vertex{15, 5}));
    // A surface seen edge-on is never hit, however close the ray runs.
    ASSERT_FALSE(c.map->HitTest({{-5, 5.3, -10}, {1, 0, 0}}, v));
}

TEST(CollisionMap, BlockWithoutPositionsIsNeverMet)
{
    CollisionLayer c;
    c.Positions().Reset({0, 0, 32, 16}, Vector3::Unset());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            c.Positions().Row(y)[x] = {double(x), double(y), -10.0};
    c.BuildAll();
    Vertex v;
    // Inside the empty block's area, outside the filled block's sphere: far out, and near the
    // filled block's last column, which is the only ring of positions the empty block has.
    for (const Ray& intoEmpty : {Ray{{26, 8, 0}, {0, 0, -1}}, Ray{{21, 8, 0}, {0, 0, -1}}}) {
        EXPECT_FALSE(c.map->HitTest(intoEmpty, v)) << intoEmpty.origin.x;
        EXPECT_FALSE(c.map->IntersectsRay(intoEmpty)) << intoEmpty.origin.x;
    }
    EXPECT_TRUE(c.map->IntersectsRay({{8, 8, 0}, {0, 0, -1}}));
}

TEST(CollisionMap, RaysBetweenBlocksHitTheQuadsThatStraddleThem)
{
    // A flat sheet one unit a vertex: the quads where four blocks meet lie outside the spheres of
    // the blocks' own vertices; the spheres must still bound them, or the surface has holes.
    CollisionLayer c;
    c.Positions().Reset({0, 0, 48, 40}, Vector3::Unset());
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x)
            c.Positions().Row(y)[x] = {double(x), double(y), -10.0};
    c.BuildAll();
    for (const auto& [x, y] : {std::pair{15.5, 15.5}, {31.9, 15.1}, {15.1, 31.9}, {31.5, 31.5}, {15.5, 2.5}}) {
        Vertex v{-1, -1};
        ASSERT_TRUE(c.map->HitTest({{x, y, 0}, {0, 0, -1}}, v)) << x << "," << y;
        EXPECT_TRUE(v.x - int32_t(x) >= 0 && v.x - int32_t(x) <= 1 && v.y - int32_t(y) >= 0 && v.y - int32_t(y) <= 1)
            << x << "," << y << " picked " << v.x << "," << v.y;
        EXPECT_TRUE(c.map->IntersectsRay({{x, y, 0}, {0, 0, -1}})) << x << "," << y;
    }
}

TEST(CollisionMap, PickVertexTruncatesThePlanePointTowardZero)
{
    CollisionLayer c;
    c.BuildAll();
    Vertex v;
    ASSERT_TRUE(c.map->PickVertex(CameraRay(c, -0.5, 3.9), v));
    EXPECT_EQ(v, (Vertex{0, 3}));
    ASSERT_TRUE(c.map->PickVertex(CameraRay(c, -1.5, -2.25), v));
    EXPECT_EQ(v, (Vertex{-1, -2}));
    // A plane hit behind the ray's origin still gives a vertex.
    const Ray ahead = CameraRay(c, 20.5, 10.5);
    ASSERT_TRUE(c.map->PickVertex({ahead.origin, {-ahead.direction.x, -ahead.direction.y, -ahead.direction.z}}, v));
    EXPECT_EQ(v, (Vertex{20, 10}));
}

TEST(CollisionMap, PickVertexRefusesPointsOutsideInt32)
{
    CollisionLayer c;
    c.BuildAll();
    Vertex v{7, 7};
    const struct {
        const char* what;
        Vector3 direction;
    } rays[] = {
        {"parallel", {1, 0, 0}},
        {"almost parallel: far beyond int32", Normalised({1, 0, -1e-12})},
        {"almost parallel downwards", Normalised({0, -1, -1e-12})},
        {"not finite", {std::nan(""), 0, -1}},
    };
    for (const auto& r : rays) {
        EXPECT_FALSE(c.map->PickVertex({{0, 0, 0}, r.direction}, v)) << r.what;
        EXPECT_EQ(v, (Vertex{7, 7})) << r.what;
    }
}

// ---- Against the reference -----------------------------------------------------------------

TEST(CollisionMap, QueriesMatchTheReferenceOnOneAndManyWorkers)
{
    Qel::Threading::ThreadPool one(1);
    Qel::Threading::ThreadPool many(std::max(2u, std::thread::hardware_concurrency()));
    std::mt19937 random(2417);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int hits = 0, misses = 0;
    for (int surface = 0; surface < 6; ++surface) {
        CollisionLayer c;
        const Region region{int32_t(unit(random) * 10) - 5, int32_t(unit(random) * 10) - 5, 20 + int32_t(unit(random) * 40),
                            10 + int32_t(unit(random) * 40)};
        c.MakeRandom(region, random, 0.08);
        c.BuildAll();
        const Reference reference{c.Positions()};
        for (int r = 0; r < 60; ++r) {
            // Aimed at the sheet from above, or from anywhere in any direction.
            Ray ray;
            if (r % 3 != 2) {
                const Vector3 target{region.x + unit(random) * region.w, -(region.y + unit(random) * region.h), -50.0};
                ray.origin = {target.x + (unit(random) - 0.5) * 40, target.y + (unit(random) - 0.5) * 40, 0.0};
                ray.direction = Normalised({target.x - ray.origin.x, target.y - ray.origin.y, target.z - ray.origin.z});
            } else {
                ray.origin = {unit(random) * 60 - 10, -unit(random) * 60, unit(random) * 100 - 100};
                ray.direction = Normalised({unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5});
            }
            const std::optional<Vertex> expected = reference.HitTest(ray);
            (expected ? hits : misses)++;
            for (Qel::Threading::ThreadPool* pool : {&one, &many}) {
                c.map->SetPools(pool, nullptr);
                Vertex got{-99, -99};
                const bool hit = c.map->HitTest(ray, got);
                ASSERT_EQ(hit, expected.has_value()) << "surface " << surface << " ray " << r;
                if (hit) {
                    EXPECT_EQ(got, *expected) << "surface " << surface << " ray " << r;
                }
                EXPECT_EQ(c.map->IntersectsRay(ray), reference.IntersectsRay(ray)) << "surface " << surface << " ray " << r;
                Vertex picked{-99, -99};
                if (expected) {
                    ASSERT_TRUE(c.map->PickVertex(ray, picked));
                    EXPECT_EQ(picked, *expected);
                }
            }
        }
    }
    // The rays must exercise both answers.
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 20);
}

TEST(CollisionMap, CameraRayThroughAPixelPicksOneOfItsCorners)
{
    Qel::Threading::ThreadPool many(std::max(2u, std::thread::hardware_concurrency()));
    CollisionLayer c(64, 48);
    c.MakeFlat({0, 0, 65, 49});
    c.BuildAll();
    c.map->SetPools(&many, nullptr);
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    for (int i = 0; i < 200; ++i) {
        const int32_t px = int32_t(random() % 64), py = int32_t(random() % 48);
        Vertex v;
        ASSERT_TRUE(c.map->PickVertex(CameraRay(c, px + unit(random), py + unit(random)), v));
        EXPECT_TRUE(v.x - px >= 0 && v.x - px <= 1 && v.y - py >= 0 && v.y - py <= 1)
            << "pixel " << px << "," << py << " picked " << v.x << "," << v.y;
        Vertex hit;
        EXPECT_TRUE(c.map->HitTest(CameraRay(c, px + 0.25, py + 0.3), hit)) << px << "," << py; // the mesh
    }
}

TEST(CollisionMap, IncrementalBuildPublishesWhatAFullBuildDoes)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Qel::Threading::ThreadPool pool(3);
    CollisionLayer c;
    const Region region{3, -2, 53, 37};
    c.MakeRandom(region, random, 0.05);
    c.map->SetPools(nullptr, &pool);
    c.BuildAll();
    // A second map over the same position map, rebuilt in full each time.
    const Qel::IntrusivePtr<CollisionMap> full = Qel::MakeCounted<CollisionMap>(c.layer.Get());
    for (int step = 0; step < 40; ++step) {
        const int rects = 1 + int(unit(random) * 3);
        for (int k = 0; k < rects; ++k) {
            const Region dirty{region.x - 4 + int32_t(unit(random) * (region.w + 4)),
                               region.y - 4 + int32_t(unit(random) * (region.h + 4)), 1 + int32_t(unit(random) * 12),
                               1 + int32_t(unit(random) * 12)};
            const Region inside = Region::Intersect(dirty, region);
            for (int32_t y = inside.y; y < inside.y + inside.h; ++y) {
                for (int32_t x = inside.x; x < inside.x + inside.w; ++x) {
                    Vector3& p = c.Positions().Row(y - region.y)[x - region.x];
                    p = unit(random) < 0.1 ? Vector3::Unset()
                                           : Vector3{double(x) + unit(random), double(-y), -50.0 + unit(random) * 20};
                }
            }
            c.map->dirtyRegion = Region::Unite(c.map->dirtyRegion, dirty);
        }
        c.map->Build();
        EXPECT_EQ(c.map->dirtyRegion, Region{});
        full->isDirty = true;
        full->Build();

        Qel::Threading::ScopedLock lockA(c.map->GetMutex());
        Qel::Threading::ScopedLock lockB(full->GetMutex());
        // Each call measures the whole reach map: take it once.
        const CollisionMap::Reach reachA = c.map->GetReach(), reachB = full->GetReach();
        ASSERT_EQ(reachA.region, reachB.region);
        for (uint32_t i = 0; i < reachB.values.Count(); ++i)
            ASSERT_EQ(reachA.values[i], reachB.values[i]) << "step " << step << " vertex " << i;
        ASSERT_EQ(c.map->GetBlocks().region, full->GetBlocks().region);
        for (uint32_t i = 0; i < full->GetBlocks().values.Count(); ++i) {
            const CollisionMap::Block& a = c.map->GetBlocks().values[i];
            const CollisionMap::Block& b = full->GetBlocks().values[i];
            ASSERT_TRUE(a.center == b.center && a.radiusSq == b.radiusSq) << "step " << step << " block " << i;
        }
        ASSERT_EQ(c.map->GetPublishedPositions().region, region);
        for (uint32_t i = 0; i < full->GetPublishedPositions().values.Count(); ++i)
            ASSERT_EQ(c.map->GetPublishedPositions().values[i], full->GetPublishedPositions().values[i]) << step;
    }
}

TEST(CollisionMap, NothingDirtyBuildsNothingAndClearEmpties)
{
    CollisionLayer c;
    c.MakeFlat({0, 0, 10, 10});
    c.BuildAll();
    Vertex v;
    const Ray ray = CameraRay(c, 4.5, 4.5);
    ASSERT_TRUE(c.map->HitTest(ray, v));
    // Positions change without a dirty mark: the blocks keep the spheres measured before.
    std::vector<CollisionMap::Block> before;
    {
        Qel::Threading::ScopedLock lock(c.map->GetMutex());
        before.assign(c.map->GetBlocks().values.begin(), c.map->GetBlocks().values.end());
    }
    const std::vector<Vector3> kept(c.Positions().values.begin(), c.Positions().values.end());
    for (Vector3& p : c.Positions().values)
        p = Vector3{0.0, 0.0, 0.0};
    c.map->Build();
    {
        Qel::Threading::ScopedLock lock(c.map->GetMutex());
        ASSERT_EQ(c.map->GetBlocks().values.Count(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(c.map->GetBlocks().values[uint32_t(i)].center, before[i].center) << i;
            EXPECT_EQ(c.map->GetBlocks().values[uint32_t(i)].radiusSq, before[i].radiusSq) << i;
        }
    }
    std::copy(kept.begin(), kept.end(), c.Positions().values.begin());
    EXPECT_TRUE(c.map->HitTest(ray, v));
    c.map->Clear();
    EXPECT_FALSE(c.map->HitTest(ray, v));
    EXPECT_FALSE(c.map->IntersectsRay(ray));
    Qel::Threading::ScopedLock lock(c.map->GetMutex());
    EXPECT_TRUE(c.map->GetReach().values.IsEmpty());
    EXPECT_EQ(c.map->GetBlocks().region, Region{});
    EXPECT_EQ(c.map->GetDepthMax(), 0.0);
}

// The queries read the position map's own grid, not a copy of it: what a rebuild of a rectangle
// wrote is what they see, and a grid re-sized to another region is not read until the blocks
// follow (a query that comes during a write: CollisionMapThreads).
TEST(CollisionMap, QueriesReadThePositionMapsGrid)
{
    CollisionLayer c;
    c.MakeFlat({0, 0, 40, 30});
    c.BuildAll();
    Vertex v;
    const Ray ray = CameraRay(c, 20.5, 14.5);
    ASSERT_TRUE(c.map->HitTest(ray, v));
    EXPECT_EQ(&c.map->GetPublishedPositions(), &c.Positions());

    // A rectangle rebuilt by the position map: moved towards the camera and marked, as its
    // incremental rebuild marks it.
    const Region rect{18, 12, 5, 5};
    Vector3 moved;
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
        for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
            Vector3& p = c.Positions().Row(y)[x];
            p = Vector3{p.x * 0.5, p.y * 0.5, p.z * 0.5};
        }
    }
    ASSERT_TRUE(c.map->GetPosition(20, 14, moved));
    EXPECT_EQ(moved, c.Positions().At(20, 14));
    static_cast<Detail::ILayerPartsOwner&>(*c.layer).AddCollisionMapDirtyRegion(rect);
    c.map->Build();
    ASSERT_TRUE(c.map->HitTest(ray, v));
    EXPECT_EQ(v, (Vertex{20, 14}));

    // A full update re-sizes (re-allocates) the grid: the blocks are those of the old region, so
    // the queries miss until the next Build.
    c.MakeFlat({0, 0, 50, 30});
    EXPECT_FALSE(c.map->HitTest(ray, v));
    EXPECT_FALSE(c.map->IntersectsRay(ray));
    c.BuildAll();
    ASSERT_TRUE(c.map->HitTest(ray, v));
    EXPECT_EQ(&c.map->GetPublishedPositions(), &c.Positions());
}

TEST(CollisionMap, PositionMapMarksReachTheCollisionMap)
{
    CollisionLayer c;
    Detail::ILayerPartsOwner& parts = *c.layer;
    parts.MarkCollisionMapDirty();
    EXPECT_TRUE(c.map->isDirty);
    parts.AddCollisionMapDirtyRegion({1, 2, 3, 4});
    parts.AddCollisionMapDirtyRegion({10, 2, 1, 1});
    EXPECT_EQ(c.map->dirtyRegion, (Region{1, 2, 10, 4}));
}

} // namespace
