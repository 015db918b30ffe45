#pragma once
// Keyboard, typed text and mouse, sampled once per due frame into the frame state's input
// sample (FrameSeams.h). The window procedure hands every event to OnMessage; the tables are
// built from those events only. While the pointer is over the active window the program
// captures the mouse: its pointer is the system's pointer in client pixels (absolute positions,
// so tablets, touch screens and remote desktops work as a mouse does), motion is the change of
// that position, the system cursor is hidden over the window (never held inside it) and the
// program draws its own; the keyboard is enabled by capture. Main thread only.
#include <cstdint>

namespace Platform {
struct WindowEvent;
}

namespace Zorbel::Input {

// Presses that came between two polls and were released again still count as down.
void Start();
void Shutdown();
void OnMessage(const Platform::WindowEvent& event);

// In this order at the start of every due frame.
void PollKeyboard();
void TakeText();
void CheckPointer();
void PollMouse();
// All four.
void Poll();

void Capture();
void Release();
// What losing the focus does to the input: the mouse released, the keyboard disabled and every
// held key and button forgotten (their releases happen elsewhere and never come back). Also
// run before a helper program's dialog takes the user's attention.
void ReleaseAll();
// After a helper program's dialog has closed: when the window has the focus again with the
// pointer over it, the input is taken back as a mouse move would (the system does not report
// the pointer that the dialog's window uncovered), so keys work without moving the mouse first.
void Regain();

// Input that came in one burst and waits for later frames (a mouse event after a press or
// release, a press or release after the pointer moved, a modifier let go after another key or a
// button went down, and the mouse, key, wheel and text events behind one of these), so that each
// frame sees one press or release where it happened and a shortcut with its modifier: the loop
// keeps running until they are through.
bool HasHeldOverInput();

bool IsCaptured();
bool IsKeyboardEnabled();
bool IsWindowActive();
bool IsImeComposing();
bool HasReadFailed();
// +1 at every capture.
uint32_t GetCaptureCount();
// Whether the system cursor is shown (hidden while captured).
bool IsSystemCursorShown();
// Where the system cursor was last put or seen, in client pixels.
void GetSystemPointer(int32_t& x, int32_t& y);
// Whether this frame's pointer lies in the client area: while a button is held the mouse stays
// the program's wherever the pointer goes, so the frame can see it past the window's edge, and a
// window can take the button brought back held for the press a mouse given back out there and
// taken again would read.
bool IsPointerInClient();

// Moves the program's pointer and the system cursor with it.
void SetPointer(int32_t x, int32_t y);

// Test hook: the mouse device cannot be had (capture marks the mouse captured, the next poll
// fails and releases it).
void SetDeviceFailure(bool fail);

// Test setting for frames run without a window: the window counts as active and the mouse as
// captured (hiding the system cursor needs a window), with the keyboard enabled, until it is
// switched off.
void SetHeadlessCapture(bool on);

} // namespace Zorbel::Input
