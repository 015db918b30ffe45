#pragma once
// What a window manager does to the program's window, done through the X server so that SDL's
// own handling of it runs (a pushed SDL event would skip that): ask it to close, and minimise
// it. Xvfb has no window manager, so the test plays its part. Call while the window exists.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include "support/WindowCloseMessage.h"
// Names that the X11 headers take as macros and the program's headers use.
#undef RootWindow
#undef None
#undef Bool
#undef Status

#include "framework/app/Application.h"
#include "platform/AppWindow.h"

namespace TestSupport {

// The program window's X connection and window; false when it is not an X11 window.
inline bool GetX11Window(::Display*& display, ::Window& window)
{
    Platform::AppWindow* app = Zorbel::Application::GetWindow();
    SDL_Window* sdl = app ? SDL_GetWindowFromID(app->Id()) : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}

// The close button: WM_DELETE_WINDOW of the WM_PROTOCOLS.
inline bool SendWindowManagerClose()
{
    ::Display* display = nullptr;
    ::Window window = 0;
    if (!GetX11Window(display, window))
        return false;
    return SendWindowClose(display, window);
}

// Minimising as a window manager that unmaps iconic windows does it.
inline bool MinimiseLikeWindowManager()
{
    ::Display* display = nullptr;
    ::Window window = 0;
    if (!GetX11Window(display, window))
        return false;
    XUnmapWindow(display, window);
    XFlush(display);
    return true;
}

// Whether the window is mapped and viewable.
inline bool IsWindowViewable()
{
    ::Display* display = nullptr;
    ::Window window = 0;
    XWindowAttributes attributes;
    return GetX11Window(display, window) && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

} // namespace TestSupport
