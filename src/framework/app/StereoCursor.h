#pragma once
// The program's own cursor while the mouse is captured: a textured quad on the interface plane at
// the UI-plane distance in front of the camera, so both eyes of a stereo display see it at the
// interface's depth. It stands under the program's pointer, which is the system's, every frame.
// Its 3D position is what the root windows hit-test. Main thread.
#include <cstdint>

namespace Zorbel::StereoCursor {

struct State {
    float position[3] = {0, 0, -6.0f};
    uint32_t syncedCaptureCount = 0;
    uint32_t quadBuffer = 0;
    uint32_t quadShape = 0;
};

State& GetState();

// Per due frame, after camera navigation.
void Update();
// Per due frame, after the root windows' layout: rebuilds the quad when the shape changed.
void RefreshQuad();
// In the interface pass, after the root windows; only while the mouse is captured.
void Draw();
// GL set-up: the cursor straight ahead on the interface plane.
void Reset();
// GL teardown: deletes the quad buffer.
void DeleteQuad();

struct Cell {
    float s0, t0, s1, t1;
};
// The texture rectangle of the requested shape (0 arrow, 1 drop allowed, 2 drop refused, 3 move,
// 4 to 7 resize).
Cell GetShapeCell();
Cell GetCell(uint32_t shape);

} // namespace Zorbel::StereoCursor
