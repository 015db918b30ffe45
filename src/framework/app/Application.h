#pragma once
// The program's one window and its message loop. The application plugs in through a table of
// callbacks filled before Run; the loop handles every pending event and, whenever none is
// waiting, runs one pass of the frame. While anything happens it waits only after a pass that
// found no update due, and then no longer than until the next update or event; once nothing
// has happened for a second (FrameTimer::IsResting) it waits for the next event or beat.
#include <cstdint>

namespace Platform {
class AppWindow;
struct WindowEvent;
} // namespace Platform

namespace Zorbel::Application {

struct Callbacks {
    // Called first for every event; setting *handled to nonzero stops all further handling.
    intptr_t (*messageHook)(Platform::AppWindow* window, const Platform::WindowEvent& event, uint32_t* handled) = nullptr;
    bool (*onInitialize)() = nullptr;
    bool (*preUpdate)() = nullptr;
    bool (*update)() = nullptr;
    bool (*postUpdate)() = nullptr;
    bool (*renderBegin)(uint32_t eye) = nullptr; // 1 both eyes, 2 first eye, 3 second eye
    bool (*renderView0)() = nullptr;
    bool (*renderView1)() = nullptr;
    bool (*afterViews)() = nullptr;
    bool (*onFinalize)() = nullptr;
};

// State shared between the frame and the application (main thread only).
struct State {
    const char16_t* title = u"Varnix Zorbel";
    bool acceptDroppedFiles = false;
    bool closeGuard = false;     // set by the application once it wants to be asked before closing
    bool closeRequested = false; // a close request arrived while the guard was set
    bool minimised = false;
};

Callbacks& GetCallbacks();
State& GetState();

// Opens the window, runs the loop until the window is destroyed and returns the exit status:
// 0 after an orderly close; 1 when no display, window, GL context or background thread could
// be had (after one line on standard error).
int Run();

// The window, or null before creation and after destruction.
Platform::AppWindow* GetWindow();

// Handles one event exactly as the loop does (the window procedure). The window's creation and
// destruction pass through here too, as Created and Destroyed events. A request to destroy the
// window made while the window is being created or a pass of the frame runs takes effect once
// that is over, so nothing is torn down under a running frame.
intptr_t HandleEvent(const Platform::WindowEvent& event);

// Asks for the window to be destroyed at the next pass of the loop.
void PostQuitRequest();
// Brings a minimised window back (the application does this before asking the user something).
void RestoreWindow();

} // namespace Zorbel::Application
