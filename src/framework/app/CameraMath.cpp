#include "framework/app/CameraMath.h"

#include <cmath>

namespace Qel {

void MultiplyVector4Matrix4(float v[4], const float m[16])
{
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
    for (int j = 0; j < 4; ++j)
        v[j] = r[j];
}

void MakeRotationYMatrix4(float m[16], const SineCosine& a)
{
    const float values[16] = {a.c, 0, -a.s, 0, 0, 1, 0, 0, a.s, 0, a.c, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
}

PitchYaw ComputeYawPitch(const float direction[3])
{
    PitchYaw result;
    result.yaw = std::atan2(direction[0], direction[2]);
    float m[16];
    MakeRotationYMatrix4(m, {std::sin(-result.yaw), std::cos(-result.yaw)});
    float v[4] = {direction[0], direction[1], direction[2], 1.0f};
    MultiplyVector4Matrix4(v, m);
    result.pitch = std::atan2(-v[1], v[2]);
    return result;
}

} // namespace Qel
