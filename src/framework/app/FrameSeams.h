#pragma once
// The points where the window procedure, the frame function and GL set-up call into parts of the
// frame that are not there yet (input, camera, cursor, skin, root windows, dialogs).
// Each is null until its owner installs it, and a null step is skipped; the order in which the
// steps run is fixed by the callers, not here.
//
// A trace function, when set, receives the name of every step as it runs (set-up, frame and
// teardown alike), whether or not the step has an implementation; tests compare it with the
// documented order.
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
    void (*dialogRunner)(const Platform::WindowEvent&) = nullptr;
    void (*startInput)() = nullptr;
    void (*shutdownInput)() = nullptr;

    // Update half of a frame.
    bool (*isImeComposing)() = nullptr;
    void (*pollInput)() = nullptr;
    void (*navigateCamera)() = nullptr;
    void (*updateStereoCursor)() = nullptr;
    void (*updateRoots)() = nullptr;
    void (*layoutRoots)() = nullptr;
    void (*rebuildCursorQuad)() = nullptr;
    bool (*isMouseCaptured)() = nullptr;

    // GL set-up and teardown.
    void (*loadSkin)() = nullptr;
    void (*deleteCursorAndSkin)() = nullptr;
    void (*resetFrameState)() = nullptr;
    void (*createOverlayRoot)() = nullptr;
    void (*releaseRoots)() = nullptr;

    // Rendering of view 1 in every pass, after the application's own drawing of the view: the
    // application root and then the overlay root, then the stereo cursor.
    void (*drawRoots)() = nullptr;
    void (*drawStereoCursor)() = nullptr;
};

FrameSeams& GetFrameSeams();

void SetFrameTrace(std::function<void(const char*)> trace);
void TraceStep(const char* step);

// Runs a seam if installed, tracing its name either way.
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
    InputSample input;             // keys, typed text and mouse of this due frame
};

FrameState& GetFrameState();

} // namespace Zorbel
