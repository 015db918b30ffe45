#pragma once
// The one camera that views the whole window: its rotation and position feed the model-view
// matrix of both views, picking shoots rays from it and the stereo cursor lives in its space.
// Navigation runs once per due frame while the application says the pointer is over its 3D
// view: Shift with the mouse or wheel moves, Ctrl turns, PageUp / PageDown (or the bracket keys)
// move along the view or roll, F10 toggles full screen, F11 resets, and a head tracker, when
// open, sets the rotation every frame (F12 re-centres it). Main thread only, single precision.
#include <cstdint>

namespace Zorbel::Camera {

struct State {
    float position[3] = {0, 0, 0};
    float pitch = 0, yaw = 0, roll = 0; // radians about X, Y, Z
    float forward[3] = {0, 0, -1};      // the camera's -Z axis in the world
    // W = Ry(yaw) Rx(pitch) Rz(roll) and V = W^-1, column-major, no translation.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Half the camera's screen width in pixels (height when the field of view spans the
    // height), set by the application at every layout.
    float navigationScale = 1.0f;
    bool navigating = false; // Shift or Ctrl moved or turned the camera this frame
};

State& GetState();

void Navigate();
void SetRotation(float pitch, float yaw, float roll);
void Reset();

struct Ray {
    double origin[3];
    double through[3];
};
// The ray from the camera through the program's pointer, on view 0.
Ray GetPickRay();

// Whether the window is in its framed (not full-screen) state as the program set it.
bool IsFramed();

} // namespace Zorbel::Camera
