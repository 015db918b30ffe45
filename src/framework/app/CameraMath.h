#pragma once
// Single-precision helpers shared by camera navigation, picking, the stereo cursor, the interface
// plane and the movie exporter's gaze. Matrices are 16 floats in OpenGL's column-major order
// (m[4 * column + row]), the form glMultMatrixf takes.
namespace Qel {

struct SineCosine {
    float s = 0.0f;
    float c = 1.0f;
};

struct PitchYaw {
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// v = m * v, the vector taken as a column.
void MultiplyVector4Matrix4(float v[4], const float m[16]);
// A rotation about Y by the angle whose sine and cosine are given.
void MakeRotationYMatrix4(float m[16], const SineCosine& angle);
// The pitch (about X) and yaw (about Y) that turn the +Z axis towards direction.
PitchYaw ComputeYawPitch(const float direction[3]);

} // namespace Qel
