#include "framework/app/Application.h"

#include "base/Clipboard.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "platform/AppWindow.h"

#include <cstdio>

namespace Zorbel::Application {

namespace {

Callbacks g_callbacks;
State g_state;
bool g_running = false;
int g_exitCode = 0;

void OnDropFile(const std::string& utf8Path)
{
    Qel::String<char16_t> path;
    if (!Qel::Utf8ToUtf16(path, Qel::ConstString<char>(utf8Path.data(), static_cast<uint32_t>(utf8Path.size()))))
        return;
    DroppedFiles::Append(path);
}

// The clipboard watcher's share of the window's events.
void WatchClipboard(const Platform::WindowEvent& event)
{
    switch (event.kind) {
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

// What the window does when it comes into being: drops, input, the GL device, the clipboard.
bool OnCreate()
{
    Platform::EnableFileDrops(g_state.acceptDroppedFiles);
    FrameSeams& seams = GetFrameSeams();
    RunStep("start input", seams.startInput);
    if (!GlDevice::Create())
        return false;
    HandleClipboardMessage(ClipboardMessage::WindowCreated);
    return true;
}

} // namespace

Callbacks& GetCallbacks() { return g_callbacks; }
State& GetState() { return g_state; }
Platform::AppWindow* GetWindow() { return GlDevice::GetWindow(); }

void DestroyWindow()
{
    if (!g_running)
        return;
    GlDevice::Destroy();
    FrameSeams& seams = GetFrameSeams();
    RunStep("shut input down", seams.shutdownInput);
    HandleClipboardMessage(ClipboardMessage::WindowDestroyed);
    GlDevice::ReleaseWindow();
    g_running = false;
    g_exitCode = 0;
}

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
    if (seams.dialogRunner)
        seams.dialogRunner(event);

    switch (event.kind) {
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
        std::fprintf(stderr, "ostrel: no display could be opened\n");
        return 1;
    }
    g_exitCode = 0;
    g_running = true;
    if (!OnCreate()) {
        DestroyWindow();
        Platform::StopVideo();
        if (GlDevice::GetCreateFailure() == GlDevice::CreateFailure::NoBackgroundThread)
            std::fprintf(stderr, "ostrel: the background thread could not be started\n");
        else
            std::fprintf(stderr, "ostrel: no OpenGL window could be created\n");
        return 1;
    }
    if (Platform::AppWindow* window = GetWindow())
        window->Show();

    Platform::WindowEvent event;
    while (g_running) {
        if (Platform::PollEvent(event))
            HandleEvent(event);
        else
            GlDevice::Frame();
    }
    // Events still queued belong to the window that is gone.
    while (Platform::PollEvent(event)) {
    }
    Platform::StopVideo();
    return g_exitCode;
}

} // namespace Zorbel::Application
