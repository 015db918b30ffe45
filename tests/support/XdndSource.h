#pragma once
// A drag-and-drop source of our own for tests under Xvfb: it drops a list of files onto an X11
// window through the XDND protocol (version 5) as a file manager does, offering them as
// text/uri-list. It runs on its own display connection, usually on a thread of its own, while
// the program's loop answers on the main thread.
//
//   Enter -> Position -> (Status from the target) -> Drop -> the target converts the selection,
//   which the source answers with the list -> Finished from the target.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class XdndSource {
    // X11's None and Success, which other test headers take back out of the macro space.
    static constexpr unsigned long kNoAtom = 0;
    static constexpr int kXSuccess = 0;

public:
    // A file path as a file URI: every byte outside the unreserved set percent-encoded, so that
    // any bytes (not UTF-8 too) go through.
    static std::string FileUri(const std::string& path)
    {
        static const char* const hex = "0123456789ABCDEF";
        std::string uri = "file://";
        for (unsigned char c : path) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
            if (plain) {
                uri += static_cast<char>(c);
            } else {
                uri += '%';
                uri += hex[c >> 4];
                uri += hex[c & 15];
            }
        }
        return uri;
    }

    // Drops paths onto the middle of target. Returns an empty text on success, else what went
    // wrong; gives up after timeout.
    static std::string Drop(unsigned long target, const std::vector<std::string>& paths,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return "no display";
        std::string list;
        for (const std::string& path : paths)
            list += FileUri(path) + "\r\n";
        std::string error;
        {
            // Gone, with its window, before the connection closes.
            XdndSource source(display, target);
            error = source.Run(list, timeout);
        }
        XCloseDisplay(display);
        return error;
    }

private:
    XdndSource(Display* display, Window target) : display_(display), target_(target)
    {
        aware_ = Intern("XdndAware");
        enter_ = Intern("XdndEnter");
        position_ = Intern("XdndPosition");
        status_ = Intern("XdndStatus");
        drop_ = Intern("XdndDrop");
        finished_ = Intern("XdndFinished");
        leave_ = Intern("XdndLeave");
        selection_ = Intern("XdndSelection");
        copy_ = Intern("XdndActionCopy");
        uriList_ = Intern("text/uri-list");
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~XdndSource() { XDestroyWindow(display_, window_); }

    Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

    void Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display_;
        e.xclient.window = target_;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(window_);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(display_, target_, False, NoEventMask, &e);
        XFlush(display_);
    }

    // Waits for a client message of type to our window, answering selection requests meanwhile.
    bool WaitFor(Atom type, const std::string& list, std::chrono::steady_clock::time_point deadline, XEvent& got)
    {
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == SelectionRequest)
                    AnswerSelection(e.xselectionrequest, list);
                else if (e.type == ClientMessage && e.xclient.message_type == type) {
                    got = e;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    void AnswerSelection(const XSelectionRequestEvent& request, const std::string& list)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = kNoAtom;
        if (request.selection == selection_ && request.target == uriList_ && request.property != kNoAtom) {
            XChangeProperty(display_, request.requestor, request.property, uriList_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.xselection.property = request.property;
            ++answered_;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    std::string Run(const std::string& list, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The target's protocol version, from its XdndAware property.
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        long version = 0;
        if (XGetWindowProperty(display_, target_, aware_, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                kXSuccess &&
            data && count == 1)
            version = static_cast<long>(*reinterpret_cast<Atom*>(data));
        if (data)
            XFree(data);
        if (version == 0)
            return "the target window takes no drops (no XdndAware)";
        if (version > 5)
            version = 5;
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);

        XWindowAttributes attributes;
        XGetWindowAttributes(display_, target_, &attributes);
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display_, target_, DefaultRootWindow(display_), attributes.width / 2,
                              attributes.height / 2, &rootX, &rootY, &child);

        Send(enter_, version << 24, static_cast<long>(uriList_), 0, 0);
        Send(position_, 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime, static_cast<long>(copy_));
        XEvent status;
        if (!WaitFor(status_, list, deadline, status)) {
            Send(leave_, 0, 0, 0, 0);
            return "no XdndStatus from the target";
        }
        if ((status.xclient.data.l[1] & 1) == 0) {
            Send(leave_, 0, 0, 0, 0);
            return "the target refused the drop";
        }
        Send(drop_, 0, CurrentTime, 0, 0);
        XEvent finished;
        if (!WaitFor(finished_, list, deadline, finished))
            return "no XdndFinished from the target";
        if (answered_ == 0)
            return "the target never asked for the list";
        return std::string();
    }

    Display* display_;
    Window target_;
    Window window_;
    int answered_ = 0;
    Atom aware_, enter_, position_, status_, drop_, finished_, leave_, selection_, copy_, uriList_;
};

} // namespace TestSupport
