#include "framework/app/Application.h"

#include "base/Clipboard.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FileDialog.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlDevice.h"
#include "framework/app/Input.h"
#include "platform/AppWindow.h"

#include <cstdio>

namespace Zorbel::Application {

namespace {

Callbacks g_callbacks;
State g_state;
bool g_running = false;
bool g_created = false;        // the window's creation handling brought up the GL device
bool g_busy = false;           // the window is being created or a pass of the frame runs
bool g_destroyPending = false; // a destroy was asked for while busy

bool g_dropOpen = false;       // a drop's paths are arriving (its DropComplete not yet seen)

// One drop, its paths up to its DropComplete, is one list: the first path of a new drop
// replaces whatever an earlier drop left. Bytes that are not UTF-8 become U+FFFD, so the path
// still arrives and its reader can tell that it names no file it could open.
void OnDropFile(const std::string& utf8Path)
{
    if (!g_dropOpen)
        DroppedFiles::Clear();
    g_dropOpen = true;
    Qel::String<char16_t> path;
    if (!Qel::Utf8ToUtf16(path, Qel::ConstString<char>(utf8Path.data(), static_cast<uint32_t>(utf8Path.size()))))
        return;
    DroppedFiles::Append(path);
}

// The clipboard watcher's share of the window's events.
void WatchClipboard(const Platform::WindowEvent& event)
{
    switch (event.kind) {
    case Platform::WindowEventKind::Created:
        HandleClipboardMessage(ClipboardMessage::WindowCreated);
        break;
    case Platform::WindowEventKind::Destroyed:
        HandleClipboardMessage(ClipboardMessage::WindowDestroyed);
        break;
    case Platform::WindowEventKind::ClipboardUpdate:
        HandleClipboardMessage(ClipboardMessage::Changed);
        break;
    case Platform::WindowEventKind::FocusGained:
        HandleClipboardMessage(ClipboardMessage::FocusGained);
        break;
    default:
        break;
    }
}

// What the window does when it comes into being, after the hook, input and clipboard have seen
// it: drops, input, the GL device (which ends with the application's initialisation).
void OnCreate()
{
    Platform::EnableFileDrops(g_state.acceptDroppedFiles);
    g_dropOpen = false;
    TraceStep("start input");
    Input::Start();
    g_created = GlDevice::Create();
}

void OnDestroy()
{
    // First, so that a close or destroy asked for during the teardown (by the application's
    // finalisation or the work it drains) finds the window already going.
    g_running = false;
    GlDevice::Destroy();
    TraceStep("shut input down");
    Input::Shutdown();
    GlDevice::ReleaseWindow();
}

Platform::WindowEvent FrameEvent(Platform::WindowEventKind kind)
{
    Platform::WindowEvent event;
    event.kind = kind;
    return event;
}

// The one way the window goes: its destruction passes through the window procedure.
void DestroyWindow()
{
    if (!g_running)
        return;
    if (g_busy) {
        g_destroyPending = true;
        return;
    }
    g_destroyPending = false;
    HandleEvent(FrameEvent(Platform::WindowEventKind::Destroyed));
    // The window goes even when the message hook kept the event to itself: a loop left running
    // without a window would never end.
    if (g_running)
        OnDestroy();
}

} // namespace

Callbacks& GetCallbacks() { return g_callbacks; }
State& GetState() { return g_state; }
Platform::AppWindow* GetWindow() { return GlDevice::GetWindow(); }

void PostQuitRequest()
{
    Platform::PostDestroyRequest();
}

void RestoreWindow()
{
    if (Platform::AppWindow* window = GetWindow())
        window->Restore();
}

intptr_t HandleEvent(const Platform::WindowEvent& event)
{
    if (g_callbacks.messageHook) {
        uint32_t handled = 0;
        intptr_t result = g_callbacks.messageHook(GetWindow(), event, &handled);
        if (handled)
            return result;
    }
    FrameSeams& seams = GetFrameSeams();
    if (seams.inputOnMessage)
        seams.inputOnMessage(event);
    WatchClipboard(event);
    if (event.kind == Platform::WindowEventKind::DropFile)
        OnDropFile(event.text);
    else if (event.kind == Platform::WindowEventKind::DropComplete)
        g_dropOpen = false;
    // Outside any frame: the loop hands events over only between passes.
    ShowFileDialog(GetWindow(), event);

    switch (event.kind) {
    // Only the frame makes these two; one handed in from elsewhere must not build a second
    // device or tear the device down under a running pass.
    case Platform::WindowEventKind::Created:
        if (!GlDevice::IsCreated())
            OnCreate();
        return 0;
    case Platform::WindowEventKind::Destroyed:
        if (g_busy)
            g_destroyPending = g_running;
        else if (g_running)
            OnDestroy();
        return 0;
    case Platform::WindowEventKind::CloseRequest:
        if (g_state.closeGuard)
            g_state.closeRequested = true;
        else
            DestroyWindow();
        return 0;
    case Platform::WindowEventKind::EndSession:
    case Platform::WindowEventKind::DestroyRequest:
        DestroyWindow();
        return 0;
    case Platform::WindowEventKind::Minimised:
        g_state.minimised = true;
        return 0;
    case Platform::WindowEventKind::Restored:
        g_state.minimised = false;
        return 0;
    default:
        return 0;
    }
}

int Run()
{
    if (!Platform::StartVideo()) {
        std::fprintf(stderr, "ostrel: %s\n", Platform::VideoFailure().c_str());
        return 1;
    }
    g_running = true;
    g_created = false;
    g_destroyPending = false;
    g_busy = true;
    HandleEvent(FrameEvent(Platform::WindowEventKind::Created));
    g_busy = false;
    if (!g_created) {
        const bool noThread = GlDevice::GetCreateFailure() == GlDevice::CreateFailure::NoBackgroundThread;
        DestroyWindow();
        Platform::StopVideo();
        std::fprintf(stderr, noThread ? "ostrel: the background thread could not be started\n"
                                      : "ostrel: no OpenGL window could be created\n");
        return 1;
    }
    if (g_destroyPending)
        DestroyWindow(); // asked for during the application's initialisation
    if (Platform::AppWindow* window = GetWindow())
        window->Show();

    Platform::WindowEvent event;
    while (g_running) {
        if (Platform::PollEvent(event)) {
            FrameTimer::NoteActivity();
            HandleEvent(event);
            continue;
        }
        g_busy = true;
        const bool updated = GlDevice::Frame();
        g_busy = false;
        if (g_destroyPending) {
            DestroyWindow();
            continue;
        }
        // While anything happens every pass draws, as the loop always did. Where the buffer swap
        // waits for the display, the next slot has begun by the time it returns; where it does
        // not (a virtual X server, a driver without vertical sync), a pass that found no update
        // due is followed by a wait for the next slot or the next event, instead of drawing the
        // same frame again and again. Once nothing has happened for a while the loop rests: it
        // sleeps until an event (input, the window system, a wake from another thread) or the
        // next beat, so an idle program leaves the processor free.
        if (FrameTimer::IsResting())
            Platform::WaitForEvent(FrameTimer::MsToNextBeat());
        else if (!updated)
            Platform::WaitForEvent(FrameTimer::MsToNextDue());
    }
    // Events still queued belong to the window that is gone.
    while (Platform::PollEvent(event)) {
    }
    Platform::StopVideo();
    return 0;
}

} // namespace Zorbel::Application
