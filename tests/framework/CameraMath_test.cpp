// The shared single-precision camera helpers.
#include "framework/app/CameraMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float kPi = 3.14159265f;
}

TEST(CameraMath, YawPitchTable)
{
    struct Case {
        const char* name;
        float direction[3];
        float pitch, yaw;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, 1}, 0, 0},
        {"to the side", {1, 0, 0}, 0, kPi / 2},
        {"up", {0, 1, 0}, -kPi / 2, 0},
        {"zero vector", {0, 0, 0}, 0, 0},
        {"behind", {0, 0, -1}, 0, kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Qel::PitchYaw r = Qel::ComputeYawPitch(c.direction);
        EXPECT_NEAR(r.pitch, c.pitch, 1e-6f);
        EXPECT_NEAR(r.yaw, c.yaw, 1e-6f);
    }
}

TEST(CameraMath, RotationAndProduct)
{
    float m[16];
    Qel::MakeRotationYMatrix4(m, {0.0f, 1.0f});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    // A quarter turn about Y takes +X to -Z; the translation column applies to w = 1.
    Qel::MakeRotationYMatrix4(m, {1.0f, 0.0f});
    m[12] = 5.0f;
    float v[4] = {1, 0, 0, 1};
    Qel::MultiplyVector4Matrix4(v, m);
    EXPECT_FLOAT_EQ(v[0], 5.0f);
    EXPECT_FLOAT_EQ(v[2], -1.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
}
