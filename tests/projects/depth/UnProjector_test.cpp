// sanitize: thread
#include "projects/depth/UnProjector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "base/ThreadPool.h"
#include "projects/depth/DepthUnprojection.h"

namespace {

using Ostrel::Projects::_2DFootageProperty::UnProjectionParam;
using Ostrel::Projects::Detail::DepthValueMap;
using Ostrel::Projects::Detail::IUnProjectionPlaneGeometry;
using Ostrel::Projects::Detail::PositionValueMap;
using Ostrel::Projects::Detail::SolveLinear3;
using Ostrel::Projects::Detail::UnProjector;
using Ostrel::Projects::Detail::VertexRegion;
using Vec3 = Qel::Vector3<double>;

constexpr double kTan22_5 = 0.41421356237309503;

UnProjectionParam HdCamera()
{
    UnProjectionParam p;
    p.imageSize = {1920, 1080};
    return p;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, double relative, const char* what)
{
    const double scale = std::max({1.0, std::fabs(expected.x), std::fabs(expected.y), std::fabs(expected.z)});
    EXPECT_NEAR(actual.x, expected.x, relative * scale) << what;
    EXPECT_NEAR(actual.y, expected.y, relative * scale) << what;
    EXPECT_NEAR(actual.z, expected.z, relative * scale) << what;
}

// A plane double that counts how often its geometry is read (always under its data mutex, so
// the count is safe from worker threads).
class TestPlane final : public IUnProjectionPlaneGeometry {
public:
    TestPlane(Vec3 n, Vec3 q) : normal(n), point(q) {}
    Qel::Threading::Mutex& GetDataMutex() override { return mutex; }
    Vec3 GetDirection() const override { return Checked(normal); }
    Vec3 GetPosition() const override { return Checked(point); }

    Vec3 normal, point;
    mutable Qel::Threading::Mutex mutex;
    mutable int reads = 0;

private:
    Vec3 Checked(const Vec3& v) const
    {
        ++reads;
        return v;
    }
};

TEST(UnProjectorTest, WorkedExamples)
{
    const UnProjector camera(HdCamera(), {0, 0, -1}, {0, 0, 1000});
    EXPECT_TRUE(camera.isFlat);
    EXPECT_FALSE(camera.isAnchored);
    EXPECT_DOUBLE_EQ(camera.pixelScale, kTan22_5 / 960.0);
    EXPECT_DOUBLE_EQ(camera.planeOffset, -1000.0);
    struct Case {
        const char* name;
        int32_t x, y;
        double depth;
        Vec3 expected;
    };
    const Case cases[] = {
        {"centre", 960, 540, 0.0, {0, 0, -1000}},
        {"right edge", 1920, 540, 0.0, {1000 * kTan22_5, 0, -1000}},
        {"depth 100", 1920, 540, 100.0, {900 * kTan22_5, 0, -900}},
        {"top edge, up is positive", 960, 0, 0.0, {0, 540 * kTan22_5 / 960 * 1000, -1000}},
        {"depth at the plane's distance puts the hit on the camera", 960, 540, 1000.0, Vec3::Unset()},
        {"depth past the camera", 960, 540, 1500.0, Vec3::Unset()},
        {"unset depth", 960, 540, Qel::kUnsetCoordinate, Vec3::Unset()},
    };
    for (const Case& c : cases) {
        const Vec3 p = camera.UnprojectPixelAtDepth(c.x, c.y, c.depth);
        if (c.expected.IsInvalid())
            EXPECT_EQ(p, Vec3::Unset()) << c.name;
        else
            ExpectNear(p, c.expected, 1e-12, c.name);
    }
    ExpectNear(camera.UnprojectPixel(1920, 540), {1000 * kTan22_5, 0, -1000}, 1e-12, "UnprojectPixel");

    // Measured vertically: k = tan(22.5 deg) / 540.
    UnProjectionParam vertical = HdCamera();
    vertical.measureScreenSize = 1;
    EXPECT_DOUBLE_EQ(UnProjector(vertical, {0, 0, -1}, {0, 0, 1}).pixelScale, kTan22_5 / 540.0);
    // A zero screen: every ray is the forward axis.
    UnProjectionParam noScreen = HdCamera();
    noScreen.screenSize = {0, 0};
    const UnProjector axis(noScreen, {0, 0, -1}, {0, 0, 50});
    EXPECT_EQ(axis.pixelScale, 0.0);
    EXPECT_EQ(axis.UnprojectPixel(0, 0), (Vec3{0, 0, -50}));
}

TEST(UnProjectorTest, MissesAndBehindTheCamera)
{
    // Edge-on: the normal is perpendicular to the ray through the centre.
    const UnProjector edgeOn(HdCamera(), {1, 0, 0}, {0, 0, 1000});
    EXPECT_EQ(edgeOn.UnprojectToPlane(960, 540), Vec3::Unset());
    EXPECT_EQ(edgeOn.UnprojectPixelAtDepth(960, 540, 5.0), Vec3::Unset());
    // A flat plane behind the camera: the solving forms refuse, the closed form does not test.
    const UnProjector behind(HdCamera(), {0, 0, -1}, {0, 0, -100});
    EXPECT_EQ(behind.UnprojectToPlane(100, 100), Vec3::Unset());
    EXPECT_EQ(behind.UnprojectPixel(100, 100), Vec3::Unset());
    EXPECT_EQ(behind.UnprojectPixelAtDepth(960, 540, 0.0), Vec3::Unset());
    TestPlane plane({0, 0, -1}, {0, 0, 100});
    DepthValueMap depths;
    ASSERT_TRUE(depths.Reset({960, 540, 1, 1}, 150.0));
    PositionValueMap positions;
    ASSERT_TRUE(positions.Reset({960, 540, 1, 1}));
    Ostrel::Projects::Detail::UnprojectDepthMap(plane, HdCamera(), positions, depths, {0, 0, 4000, 4000});
    EXPECT_EQ(positions.values[0], (Vec3{0, 0, 50})); // in front of the camera in the viewing frame
}

TEST(UnProjectorTest, AnchoredForms)
{
    UnProjectionParam p = HdCamera();
    p.banishingPoint = {100, -50};
    p.anchorPoint = {10, 20};
    p.position = {4, 8};
    const UnProjector camera(p, {0, 0, -1}, {0, 0, 1000});
    EXPECT_TRUE(camera.isAnchored);
    EXPECT_EQ(camera.center.x, 966.0);
    EXPECT_EQ(camera.center.y, 552.0);
    EXPECT_EQ(camera.anchoredCenter.x, 1066.0);
    EXPECT_EQ(camera.anchoredCenter.y, 502.0);
    // Depth from the plain ray, x and y from the anchored centre.
    const Vec3 a = camera.UnprojectPixel(1066, 502);
    ExpectNear(a, {0, 0, -1000}, 1e-12, "anchored centre");
    const Vec3 plain = camera.UnprojectToPlane(1066, 502);
    EXPECT_NE(plain.x, 0.0);
    // ProjectToImage inverts the plain form only.
    const Qel::Vector2<double> back = p.ProjectToImage({plain.x, plain.y, -plain.z});
    EXPECT_NEAR(back.x, 1066, 1e-9);
    EXPECT_NEAR(back.y, 502, 1e-9);
    const Qel::Vector2<double> notBack = p.ProjectToImage({a.x, a.y, -a.z});
    EXPECT_GT(std::fabs(notBack.x - 1066), 1.0);
    // m = 0: the centre.
    const Qel::Vector2<double> centre = p.ProjectToImage({5, 5, 0});
    EXPECT_EQ(centre.x, 966.0);
    EXPECT_EQ(centre.y, 552.0);
}

TEST(UnProjectorTest, ProjectToImageInvertsUnprojectToPlane)
{
    std::mt19937 random(104);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        UnProjectionParam p;
        p.imageSize = {uint32_t(200 + (random() % 3000)), uint32_t(200 + (random() % 3000))};
        p.screenSize = {uint32_t(100 + (random() % 4000)), uint32_t(100 + (random() % 4000))};
        p.measureScreenSize = random() % 2;
        p.fov = 5.0 + 150.0 * (unit(random) + 1.0) / 2.0;
        p.anchorPoint = {unit(random) * 300, unit(random) * 300};
        p.position = {unit(random) * 300, unit(random) * 300};
        Vec3 n{unit(random), unit(random), unit(random)};
        n.Normalize();
        const Vec3 q{unit(random) * 500, unit(random) * 500, 100 + 2000 * (unit(random) + 1)};
        const UnProjector camera(p, n, q);
        const double px = (unit(random) + 1) * 0.5 * p.imageSize.x, py = (unit(random) + 1) * 0.5 * p.imageSize.y;
        const Vec3 hit = camera.UnprojectToPlane(px, py);
        if (hit.IsInvalid())
            continue;
        const Qel::Vector2<double> back = p.ProjectToImage({hit.x, hit.y, -hit.z});
        EXPECT_NEAR(back.x, px, 1e-9 * std::max(1.0, std::fabs(px))) << i;
        EXPECT_NEAR(back.y, py, 1e-9 * std::max(1.0, std::fabs(py))) << i;
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

TEST(SolveLinear3Test, SolvesAndRefuses)
{
    double rows[3][4] = {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}};
    double x[3] = {7, 7, 7};
    ASSERT_TRUE(SolveLinear3(rows, x));
    EXPECT_NEAR(x[0], 2, 1e-12);
    EXPECT_NEAR(x[1], 3, 1e-12);
    EXPECT_NEAR(x[2], -1, 1e-12);

    struct Case {
        const char* name;
        double rows[3][4];
    };
    const Case singular[] = {
        {"equal rows", {{1, 2, 3, 4}, {1, 2, 3, 5}, {0, 1, 1, 1}}},
        {"zero column", {{0, 2, 3, 4}, {0, 1, 3, 5}, {0, 1, 1, 1}}},
        {"pivot below epsilon", {{1e-17, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
        {"NaN", {{std::nan(""), 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
    };
    for (const Case& c : singular) {
        double m[3][4];
        std::memcpy(m, c.rows, sizeof m);
        double out[3] = {7, 7, 7};
        EXPECT_FALSE(SolveLinear3(m, out)) << c.name;
        EXPECT_EQ(out[0], 7.0) << c.name;
    }
    // The pivot at exactly the epsilon is accepted.
    double edge[3][4] = {{2.220446049250313e-16, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    EXPECT_TRUE(SolveLinear3(edge, x));
}

// Elimination as specified, with the pivot chosen among equal magnitudes by `last`.
bool Reference(double m[3][4], double out[3], bool last)
{
    for (int k = 0; k < 3; ++k) {
        int p = k;
        for (int i = k + 1; i < 3; ++i)
            if (last ? std::fabs(m[i][k]) >= std::fabs(m[p][k]) : std::fabs(m[i][k]) > std::fabs(m[p][k]))
                p = i;
        if (std::fabs(m[p][k]) < 2.220446049250313e-16)
            return false;
        for (int j = 0; j < 4; ++j)
            std::swap(m[k][j], m[p][j]);
        for (int i = k + 1; i < 3; ++i)
            for (int j = 3; j >= k; --j)
                m[i][j] = m[i][j] - (m[k][j] * m[i][k]) / m[k][k];
    }
    for (int i = 2; i >= 0; --i) {
        double s = m[i][3];
        for (int j = i + 1; j < 3; ++j)
            s -= m[i][j] * out[j];
        out[i] = s / m[i][i];
    }
    return true;
}

TEST(SolveLinear3Test, TakesTheFirstLargestPivot)
{
    // Systems whose first column ties in magnitude; pick those where the choice shows in the bits.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    int distinguishing = 0;
    for (int i = 0; i < 5000 && distinguishing < 20; ++i) {
        const double lead = value(random);
        double m[3][4] = {{lead, value(random), value(random), value(random)},
                          {-lead, value(random), value(random), value(random)},
                          {lead * 0.5, value(random), value(random), value(random)}};
        double a[3][4], b[3][4], c[3][4];
        std::memcpy(a, m, sizeof m);
        std::memcpy(b, m, sizeof m);
        std::memcpy(c, m, sizeof m);
        double first[3], last[3], ours[3];
        if (!Reference(a, first, false) || !Reference(b, last, true))
            continue;
        if (std::memcmp(first, last, sizeof first) == 0)
            continue;
        ++distinguishing;
        ASSERT_TRUE(SolveLinear3(c, ours));
        EXPECT_EQ(std::memcmp(ours, first, sizeof ours), 0) << i;
    }
    EXPECT_GT(distinguishing, 0);
}

TEST(UnprojectDepthMapTest, ClosedFormAgreesWithSolving)
{
    UnProjectionParam p = HdCamera();
    p.banishingPoint = {30, -12};
    p.anchorPoint = {7, 3};
    TestPlane plane({0, 0, -1}, {0, 0, 1000});
    const UnProjector camera(p, plane.normal, plane.point);
    DepthValueMap depths;
    ASSERT_TRUE(depths.Reset({-10, -5, 400, 300}));
    std::mt19937 random(5);
    std::uniform_real_distribution<double> depth(-3000.0, 999.0);
    for (double& d : depths.values)
        d = depth(random);
    depths.values[17] = Qel::kUnsetCoordinate;
    PositionValueMap positions;
    ASSERT_TRUE(positions.Reset({0, 0, 500, 500}, {1, 2, 3}));
    const VertexRegion rect{-100, 10, 1000, 200};
    Ostrel::Projects::Detail::UnprojectDepthMap(plane, p, positions, depths, rect);
    EXPECT_EQ(plane.reads, 2); // once per call, not per vertex
    for (int32_t y = 0; y < 500; ++y)
        for (int32_t x = 0; x < 500; ++x) {
            const Vec3 got = positions.At(x, y);
            const bool inside = x < 390 && y >= 10 && y < 210 && y < 295;
            if (!inside) {
                ASSERT_EQ(got, (Vec3{1, 2, 3})) << x << "," << y;
                continue;
            }
            const Vec3 solved = camera.UnprojectPixelAtDepth(x, y, depths.At(x, y));
            if (solved.IsInvalid()) {
                ASSERT_TRUE(got.IsInvalid()) << x << "," << y;
                continue;
            }
            const double scale = std::max({std::fabs(solved.x), std::fabs(solved.y), std::fabs(solved.z)});
            ASSERT_NEAR(got.x, solved.x, 1e-9 * scale) << x << "," << y;
            ASSERT_NEAR(got.y, solved.y, 1e-9 * scale) << x << "," << y;
            ASSERT_NEAR(got.z, solved.z, 1e-9 * scale) << x << "," << y;
        }
}

TEST(UnprojectDepthMapTest, SameOnAnyPool)
{
    for (Vec3 normal : {Vec3{0, 0, -1}, Vec3{0.3, -0.2, -0.932737905308882}}) {
        TestPlane plane(normal, {10, -20, 800});
        const UnProjectionParam p = HdCamera();
        DepthValueMap depths;
        ASSERT_TRUE(depths.Reset({0, 0, 257, 131}));
        for (uint32_t i = 0; i < depths.values.Count(); ++i)
            depths.values[i] = double(i % 977) - 300.0;
        PositionValueMap results[2];
        Qel::Threading::ThreadPool one(1), many(4);
        Qel::Threading::ThreadPool* pools[] = {&one, &many};
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(results[k].Reset(depths.region));
            PositionValueMap* out = &results[k];
            const DepthValueMap* in = &depths;
            TestPlane* shared = &plane;
            pools[k]->RunParallelFor(Qel::Threading::Range<int>{0, 131}, [=](const Qel::Threading::Range<int>& rows) {
                Ostrel::Projects::Detail::UnprojectDepthMap(*shared, p, *out, *in,
                                                            {0, rows.begin, 257, rows.end - rows.begin});
            });
        }
        ASSERT_EQ(std::memcmp(results[0].values.Data(), results[1].values.Data(),
                              results[0].values.Count() * sizeof(Vec3)),
                  0);
    }
}

} // namespace
