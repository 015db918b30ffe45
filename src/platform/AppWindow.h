#pragma once
// The program's one top-level window with its OpenGL context, and the event queue that feeds the
// frame loop. Events come out already sorted into what the frame cares about; the raw SDL event
// travels along for the input layer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

// What a context is asked for; one entry of the frame's fallback chain.
struct GlFormat {
    bool stereo = false;
    int colourBits = 32;  // 32: RGBA 8-8-8-8; 24: RGB 8-8-8
    int depthBits = 32;
    int stencilBits = 8;
};

// What the driver actually gave.
struct GlFormatReport {
    int colourBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool stereo = false;
    bool doubleBuffered = false;
};

enum class WindowEventKind {
    Other,          // anything the frame itself does not act on (keys, mouse, text, ...)
    CloseRequest,   // the user asked to close the window
    EndSession,     // termination signal, quit request or desktop logout: close without asking
    DestroyRequest, // the program's own request to destroy the window
    DropFile,       // one dropped path (UTF-8 in text)
    DropComplete,   // the end of one drop
    Minimised,
    Restored,       // restored, maximised or shown again: no longer minimised
    FocusGained,
    ClipboardUpdate,
    Created,        // sent by the frame itself: the window is being made
    Destroyed,      // sent by the frame itself: the window is being taken down
    OpenDialogRequest, // a window queued an open-file request (PostOpenDialogRequest)
    SaveDialogRequest, // a window queued a save-file request (PostSaveDialogRequest)
    Wake,           // another thread has work for the loop (WakeEventLoop)
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Other;
    uint32_t nativeType = 0;       // the SDL event type
    std::string text;              // the dropped path, UTF-8
    const void* native = nullptr;  // the SDL_Event, valid during dispatch only
};

// Starts and stops the video subsystem; StartVideo is idempotent and false when no display.
// Only a real window system is used (X11, or Wayland where the session has one): a program
// that cannot be seen must not run. Once started, losing the X connection ends the process
// at once with status 1 and one line on standard error, since nothing can be drawn or saved
// through a dead display and every further X call would wait on it.
bool StartVideo();
void StopVideo();
// Why StartVideo failed, as one line for the user (names the display it tried).
std::string VideoFailure();

class AppWindow {
public:
    // A hidden window created together with a current GL context of the given format; null when
    // either cannot be made (the window is then destroyed again). The context swaps on the
    // display's vertical blank where the driver offers that.
    static std::unique_ptr<AppWindow> Create(const std::string& titleUtf8, const GlFormat& format);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    void Show();
    void Restore();
    bool MakeCurrent();
    void ReleaseCurrent();
    void SwapBuffers();
    void DeleteContext();
    void GetDrawableSize(int& width, int& height) const;
    GlFormatReport Report() const;
    uint32_t Id() const;
    // The X11 window id, for helper programs whose dialogs stay above this window; 0 when the
    // window is not an X11 window.
    unsigned long X11WindowId() const;
    // What the X server shows of the window at (x, y) from its top-left corner, as 0x00RRGGBB:
    // a screenshot, independent of the GL buffers. False when the pixel cannot be read.
    bool ReadScreenPixel(int x, int y, uint32_t& rgb) const;

    // Display-mode calls of the head-mounted display.
    // A borderless, always-on-top window at (x, y) of the desktop with the given client size.
    void MakeBorderless(int x, int y, int width, int height);
    // Switches the display to width x height in full screen; false, with the window left as it
    // was, when the display offers no such mode or refuses it (as a virtual X server does).
    bool SwitchDisplayMode(int width, int height);
    bool IsBorderless() const;
    // The window's size in screen coordinates.
    void GetSize(int& width, int& height) const;

    // Input calls.
    // Puts the system cursor at a client position (pixels from the top left).
    void WarpMouse(int x, int y);
    // Where the system cursor is, in client pixels, when the window has the keyboard focus and
    // the cursor lies over its client area; false otherwise. Asks the window system itself, so
    // it holds also after events were passed over (a helper's dialog).
    bool GetFocusedPointer(int& x, int& y) const;
    void ShowSystemCursor(bool on);
    // Full screen at the desktop's own resolution, or back to the framed window.
    bool SetDesktopFullscreen(bool on);
    bool IsFullscreen() const;
    // Gives the window the keyboard focus (a window manager would do this on its own).
    void SetInputFocus();

private:
    AppWindow() = default;
    void* window_ = nullptr;
    void* context_ = nullptr;
};

// Takes one pending event without waiting; false when the queue is empty.
bool PollEvent(WindowEvent& event);
// Sleeps until an event is pending or timeoutMs have passed; leaves the event queued. True when
// an event is pending.
bool WaitForEvent(uint32_t timeoutMs);
// Any thread: ends a WaitForEvent at once, through one Wake event (wakes asked for while one is
// still queued fold into it). Nothing before StartVideo or after StopVideo.
void WakeEventLoop();
// Queues the program's own destroy request behind the events already waiting.
void PostDestroyRequest();
// Queue the file-dialog requests behind the events already waiting; each one event.
void PostOpenDialogRequest();
void PostSaveDialogRequest();
// Takes every pending event off the queue and answers the window system (expose, ping), but
// hands nothing to the program: used while a helper program's dialog is up, so the window keeps
// answering without a frame or a queued message running. Input is dropped; requests the program
// posted itself (destroy, dialogs) and the window-system requests to close stay queued.
void PumpEventsWithoutDispatch();
// Dropped files reach the queue only while this is on.
void EnableFileDrops(bool on);

// Whether this thread has a current OpenGL context (false before the video starts and after it
// stopped, as at exit).
bool HasCurrentGlContext();

// An OpenGL entry point of the current context's driver; null when it has none.
void* GetGlProcAddress(const char* name);

// The pixel count of the screen (the whole desktop of the window's display).
void GetScreenSize(uint32_t& width, uint32_t& height);

} // namespace Platform
