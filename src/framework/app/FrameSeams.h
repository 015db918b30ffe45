#pragma once
// The steps of the frame that tests replace, each installed with its landed function from the
// start: the input layer's share of the window's events, the stereo cursor's update, and the
// drawing of the roots and the cursor in view 1. Every other step of the window procedure, the
// frame function and GL set-up and teardown is a direct call; the callers fix the order.
//
// A trace function, when set, receives the name of every step as it runs (set-up, frame and
// teardown alike); tests compare it with the documented order.
#include "framework/app/InputSample.h"

#include <cstdint>
#include <functional>

namespace Platform {
struct WindowEvent;
}

namespace Zorbel {

struct FrameSeams {
    // Window procedure.
    void (*inputOnMessage)(const Platform::WindowEvent&) = nullptr;
    // Update half of a frame.
    void (*updateStereoCursor)() = nullptr;
    // Rendering of view 1 in every pass, after the application's own drawing of the view: the
    // application root and then the overlay root, then the stereo cursor.
    void (*drawRoots)() = nullptr;
    void (*drawStereoCursor)() = nullptr;
};

FrameSeams& GetFrameSeams();

void SetFrameTrace(std::function<void(const char*)> trace);
void TraceStep(const char* step);

// Runs a step if installed, tracing its name either way.
inline void RunStep(const char* name, void (*step)())
{
    TraceStep(name);
    if (step)
        step();
}

// The same for an application callback, whose result the frame ignores.
inline void RunStep(const char* name, bool (*callback)())
{
    TraceStep(name);
    if (callback)
        callback();
}

// Frame-wide state shared with the input and window code (main thread only).
struct FrameState {
    uint32_t requestedCursor = 0;  // 0 = arrow; windows ask for another shape during their update
    bool inputConsumed = false;    // set by whoever handled this frame's keyboard input
    bool cameraNavigation = false; // whether camera navigation runs this frame
    // Set during an update by whatever moves on its own without input (a timed close, a
    // script): the loop then keeps the full frame rate instead of resting. Cleared at the start
    // of every due frame.
    bool animating = false;
    InputSample input;             // keys, typed text and mouse of this due frame
};

FrameState& GetFrameState();

} // namespace Zorbel
