#pragma once
// The close button of a window's frame, as a window manager presses it: a WM_DELETE_WINDOW
// message of the WM_PROTOCOLS sent to the window. Xvfb has no window manager, so tests send it.
#include <X11/Xlib.h>

namespace TestSupport {

inline bool SendWindowClose(::Display* display, ::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

} // namespace TestSupport
