#include "projects/depth/UnProjectionPlane.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "support/GlTestContext.h"
#include "support/PlaneOwnerDouble.h"

namespace {

using namespace Ostrel::Projects;
using TestSupport::PlaneOwnerDouble;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kBlack = 0x000000;

struct UnProjectionPlaneDraw : TestSupport::GlTestContext {};

TEST_F(UnProjectionPlaneDraw, GlRotateEulerLeavesRyTimesRxOnTheMatrix)
{
    using Matrix = std::array<std::array<double, 3>, 3>;
    auto times = [](const Matrix& a, const Matrix& b) {
        Matrix m{};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                for (int k = 0; k < 3; ++k)
                    m[row][column] += a[row][k] * b[k][column];
        return m;
    };
    const float x = 0.3f, y = -0.7f;
    const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const Matrix rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Matrix ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    // The third angle turns about z last, so it acts first on a vector: Ry(y) · Rx(x) · Rz(z).
    for (const float z : {0.0f, 0.4f}) {
        const double cz = std::cos(z), sz = std::sin(z);
        const Matrix rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
        const Matrix expected = times(times(ry, rx), rz);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        Detail::GlRotateEuler(x, y, z);
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(m[column * 4 + row], expected[row][column], 1e-5) << z << ": " << row << ", " << column;
    }
    glLoadIdentity();
}

TEST_F(UnProjectionPlaneDraw, ThePlaneDrawsTheProjectsTripodAtItsRealPositionTurnedToIt)
{
    const ProjectPtr project = Qel::MakeCounted<Project>();
    PlaneOwnerDouble layer(project);
    const Qel::IntrusivePtr<UnProjectionPlane> plane = Qel::MakeCounted<UnProjectionPlane>(&layer);
    const struct {
        const char* name;
        Qel::Vector2<double> rotation;
        // Window points on the x, y and z axes' pictures (NaN: not visible).
        float xAxis[2], yAxis[2], zAxis[2];
    } cases[] = {
        // Facing the camera: x right, y up, z into the screen.
        {"facing", {0, 0}, {140, 60.5f}, {60.5f, 120}, {NAN, NAN}},
        // Turned by 90 degrees about y: the z axis runs to the left.
        {"turned", {0, 90}, {NAN, NAN}, {60.5f, 120}, {20, 60.5f}},
    };
    for (const auto& c : cases) {
        BeginFrame();
        UnProjectionPlane::Property p = plane->GetProperty();
        p.realPosition = {60.5, 60.5, 0};
        p.rotation = c.rotation;
        p.direction = Detail::DirectionFromRotation(c.rotation);
        plane->ApplyProperty(p);
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        plane->Draw();
        GLint after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(after, depth) << c.name;
        Capture(std::string("plane-tripod-") + c.name);
        if (!std::isnan(c.xAxis[0])) {
            EXPECT_TRUE(pixels.AnyNear(c.xAxis[0], c.xAxis[1], kBlue)) << c.name;
        } else {
            EXPECT_TRUE(pixels.Is(140, 60.5f, kBlack)) << c.name;
        }
        EXPECT_TRUE(pixels.AnyNear(c.yAxis[0], c.yAxis[1], kGreen)) << c.name;
        if (!std::isnan(c.zAxis[0])) {
            EXPECT_TRUE(pixels.AnyNear(c.zAxis[0], c.zAxis[1], kRed)) << c.name;
        } else {
            EXPECT_TRUE(pixels.Is(20, 60.5f, kBlack)) << c.name;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Without a project there is no tripod to draw.
    BeginFrame();
    layer.hasFootage = false;
    plane->Draw();
    Capture("plane-without-project");
    EXPECT_TRUE(pixels.Is(140, 60.5f, kBlack));
    plane->SetOwner(nullptr);
    project->GetAxisTripod().ReleaseBuffers();
}

} // namespace
