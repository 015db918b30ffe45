#include "platform/AppWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

uint32_t g_destroyEventType = 0;
uint32_t g_dialogEventTypes = 0; // the open request; the save request is the next type
bool g_videoStarted = false;
std::string g_videoFailure;

// Wakes come from any thread. The mutex keeps a push from meeting the event queue while the
// video stops (SDL frees the queue's lock then); the flag keeps one Wake event queued at most,
// so a worker posting many results does not flood the queue.
std::mutex g_wakeMutex;
bool g_wakeOpen = false; // under g_wakeMutex: the queue takes events
std::atomic<uint32_t> g_wakeEventType{0};
std::atomic<bool> g_wakeQueued{false};

// The X server went away (killed, crashed, logged out). Xlib's own handler would call exit(),
// whose destructors and atexit handlers make X calls again and wait on the dead connection for
// ever; nothing can be shown or saved through it any more, so leave at once.
int OnLostXConnection(::Display* display)
{
    const char* name = display ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "ostrel: lost the connection to display %s\n", name && *name ? name : "(unknown)");
    std::_Exit(1);
}

// A request the server refused (a clipboard requestor's window gone before the answer came, a
// property set on a window another client has just destroyed). Xlib's own handler would end the
// program and the user's unsaved work with it; these races are no reason to stop, so say it on
// standard error (the first few) and go on.
std::atomic<uint32_t> g_protocolErrors{0};

int OnXProtocolError(::Display*, XErrorEvent* error)
{
    constexpr uint32_t kReported = 10;
    const uint32_t count = g_protocolErrors.fetch_add(1) + 1;
    if (count <= kReported) {
        std::fprintf(stderr, "ostrel: the X server refused a request (error %u, request %u.%u, resource 0x%lx)%s\n",
                     unsigned(error->error_code), unsigned(error->request_code), unsigned(error->minor_code),
                     static_cast<unsigned long>(error->resourceid), count == kReported ? "; later ones are not reported" : "");
    }
    return 0;
}

// Mesa's GLX reads its replies through XCB and can follow a null reply when the server has just
// gone, before Xlib notices and calls the handler above (seen while the window and its visual
// are being made). A crash once the program's connection to the local X server has been hung up,
// or, before that connection is known, while the server no longer takes connections, is that
// loss: report it as such. Any other crash goes on to the handler that was there before.
struct CrashGuard {
    bool installed = false;
    char socketPath[64] = {};
    size_t socketLength = 0;
    // The program's own connection to that server, once open: another server that takes the
    // display number after this one went would answer a new connection.
    int connection = -1;
    char line[160] = {};
    size_t lineLength = 0;
    struct sigaction previousSegv {};
    struct sigaction previousBus {};
};
CrashGuard g_crashGuard;

// Async-signal-safe: whether the server still takes a connection on its abstract or its
// file-system socket.
bool LocalServerAnswers()
{
    for (size_t abstract = 0; abstract < 2; ++abstract) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + abstract, g_crashGuard.socketPath, g_crashGuard.socketLength);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true; // cannot tell
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract + g_crashGuard.socketLength);
        const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        close(fd);
        if (answered)
            return true;
    }
    return false;
}

// Async-signal-safe: whether the server has gone.
bool LocalServerGone()
{
    if (g_crashGuard.connection < 0)
        return !LocalServerAnswers();
    pollfd p {g_crashGuard.connection, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void OnCrashSignal(int signal, siginfo_t* info, void*)
{
    // A server that is shutting down may take connections for a moment longer.
    for (int look = 0; look < 20; ++look) {
        if (LocalServerGone()) {
            [[maybe_unused]] const ssize_t written = write(2, g_crashGuard.line, g_crashGuard.lineLength);
            _exit(1);
        }
        const timespec pause {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    sigaction(signal, signal == SIGSEGV ? &g_crashGuard.previousSegv : &g_crashGuard.previousBus, nullptr);
    // A fault repeats once this returns and meets the restored handler; a sent signal is sent again.
    if (!info || info->si_code <= 0)
        raise(signal);
}

// Only for a local display (":N", ":N.S", "unix:N"): its server's socket can be asked directly.
void InstallCrashGuard(const char* display)
{
    if (g_crashGuard.installed || !display)
        return;
    const char* colon = std::strrchr(display, ':');
    if (!colon || !(colon == display || (std::strncmp(display, "unix:", 5) == 0 && colon == display + 4)))
        return;
    const char* digits = colon + 1;
    size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9' && count < 8)
        ++count;
    if (count == 0 || (digits[count] != '\0' && digits[count] != '.'))
        return;
    const int path = std::snprintf(g_crashGuard.socketPath, sizeof g_crashGuard.socketPath, "/tmp/.X11-unix/X%.*s",
                                   static_cast<int>(count), digits);
    const int line = std::snprintf(g_crashGuard.line, sizeof g_crashGuard.line,
                                   "ostrel: lost the connection to display %s\n", display);
    if (path <= 0 || line <= 0 || static_cast<size_t>(line) >= sizeof g_crashGuard.line)
        return;
    g_crashGuard.socketLength = static_cast<size_t>(path);
    g_crashGuard.lineLength = static_cast<size_t>(line);
    struct sigaction action {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_crashGuard.previousSegv);
    sigaction(SIGBUS, &action, &g_crashGuard.previousBus);
    g_crashGuard.installed = true;
}

// Once the connection is open: finds it among the program's sockets by the server's address.
void NoteCrashGuardConnection()
{
    if (!g_crashGuard.installed)
        return;
    rlimit limit {};
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 65536) : 1024;
    for (int fd = 3; fd < static_cast<int>(last); ++fd) {
        sockaddr_un peer {};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        const size_t path = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
        // The abstract address starts with a zero byte; the file-system one may end with one.
        const size_t at = path > 0 && peer.sun_path[0] == '\0' ? 1 : 0;
        if (path >= at + g_crashGuard.socketLength &&
            std::memcmp(peer.sun_path + at, g_crashGuard.socketPath, g_crashGuard.socketLength) == 0 &&
            (path == at + g_crashGuard.socketLength || peer.sun_path[at + g_crashGuard.socketLength] == '\0')) {
            g_crashGuard.connection = fd;
            return;
        }
    }
}

void RemoveCrashGuard()
{
    g_crashGuard.connection = -1;
    if (!g_crashGuard.installed)
        return;
    sigaction(SIGSEGV, &g_crashGuard.previousSegv, nullptr);
    sigaction(SIGBUS, &g_crashGuard.previousBus, nullptr);
    g_crashGuard.installed = false;
}

// The window systems worth trying, in SDL's hint form, from what the session offers. SDL would
// otherwise fall back to its off-screen driver and run with no window at all.
std::string RealVideoDrivers()
{
    std::string drivers;
    if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11)
        drivers = "x11";
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

std::string DescribeDisplays()
{
    std::string text;
    if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11)
        text = std::string("display ") + x11;
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        text += (text.empty() ? "Wayland display " : " nor Wayland display ") + std::string(wayland);
    return text;
}

uint32_t DestroyEventType()
{
    if (g_destroyEventType == 0) {
        uint32_t type = SDL_RegisterEvents(1);
        g_destroyEventType = type == static_cast<uint32_t>(-1) ? 0 : type;
    }
    return g_destroyEventType;
}

uint32_t WakeEventType()
{
    if (g_wakeEventType.load(std::memory_order_relaxed) == 0) {
        uint32_t type = SDL_RegisterEvents(1);
        g_wakeEventType.store(type == static_cast<uint32_t>(-1) ? 0 : type, std::memory_order_relaxed);
    }
    return g_wakeEventType.load(std::memory_order_relaxed);
}

uint32_t DialogEventTypes()
{
    if (g_dialogEventTypes == 0) {
        uint32_t type = SDL_RegisterEvents(2);
        g_dialogEventTypes = type == static_cast<uint32_t>(-1) ? 0 : type;
    }
    return g_dialogEventTypes;
}

void PushOwnEvent(uint32_t type)
{
    if (type == 0)
        return;
    SDL_Event raw{};
    raw.type = type;
    SDL_PushEvent(&raw);
}

void ApplyAttributes(const GlFormat& format)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.colourBits >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_STEREO, format.stereo ? 1 : 0);
}

} // namespace

bool StartVideo()
{
    if (g_videoStarted)
        return true;
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Closing the window is a request the program may turn down; SDL must not turn it into a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // While a button is held, SDL holds the pointer for the window, so that a drag past the
    // window's edge keeps reporting where the pointer goes and is let go wherever it ends; without
    // that SDL drops every report from outside the window, the release included. The hold
    // confines nothing: the pointer stays free to leave. Forced, so that a setting in the
    // environment cannot leave a drag stuck at the edge.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "1", SDL_HINT_OVERRIDE);
    const std::string drivers = RealVideoDrivers();
    if (drivers.empty()) {
        g_videoFailure = "no display to open: DISPLAY is not set";
        return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    // Before the connection opens: the server can go while SDL is still setting up.
    if (drivers.compare(0, 3, "x11") == 0) {
        XSetIOErrorHandler(&OnLostXConnection);
        XSetErrorHandler(&OnXProtocolError);
        InstallCrashGuard(std::getenv("DISPLAY"));
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        RemoveCrashGuard();
        // SDL's own reason tells a refused connection from a missing GL or a full server.
        const std::string reason = SDL_GetError();
        g_videoFailure = "could not open " + DescribeDisplays() + (reason.empty() ? "" : " (" + reason + ")");
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11") {
        RemoveCrashGuard();
    } else {
        // SDL's set-up puts a handler of its own in front, which puts every display back to its
        // desktop mode before handing the error on, since it expects the program to end. It
        // goes on here, so a harmless error must not undo the head-mounted display's mode.
        XSetErrorHandler(&OnXProtocolError);
        NoteCrashGuardConnection();
    }
    g_videoFailure.clear();
    g_videoStarted = true;
    DestroyEventType();
    {
        // Registered here, on the main thread: SDL's registration is not safe from others.
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        WakeEventType();
        g_wakeQueued.store(false);
        g_wakeOpen = true;
    }
    return true;
}

std::string VideoFailure()
{
    return g_videoFailure;
}

void StopVideo()
{
    if (!g_videoStarted)
        return;
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_wakeOpen = false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    RemoveCrashGuard();
    g_videoStarted = false;
}

std::unique_ptr<AppWindow> AppWindow::Create(const std::string& titleUtf8, const GlFormat& format)
{
    if (!StartVideo())
        return nullptr;
    ApplyAttributes(format);
    SDL_Window* window = SDL_CreateWindow(titleUtf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window)
        return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    std::unique_ptr<AppWindow> result(new AppWindow());
    result->window_ = window;
    result->context_ = context;
    if (!result->MakeCurrent())
        return nullptr;
    // Without it nothing paces the loop but the frame's own wait; a refusal is not an error.
    SDL_GL_SetSwapInterval(1);
    return result;
}

AppWindow::~AppWindow()
{
    DeleteContext();
    if (window_)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void AppWindow::Show()
{
    SDL_ShowWindow(static_cast<SDL_Window*>(window_));
}

void AppWindow::Restore()
{
    SDL_RestoreWindow(static_cast<SDL_Window*>(window_));
}

bool AppWindow::MakeCurrent()
{
    return context_ && SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_) == 0;
}

void AppWindow::ReleaseCurrent()
{
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
}

void AppWindow::SwapBuffers()
{
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void AppWindow::DeleteContext()
{
    if (!context_)
        return;
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
}

void AppWindow::GetDrawableSize(int& width, int& height) const
{
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width, &height);
}

GlFormatReport AppWindow::Report() const
{
    GlFormatReport report;
    int r = 0, g = 0, b = 0, a = 0, value = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
    report.colourBits = r + g + b + a;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &report.depthBits);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &report.stencilBits);
    SDL_GL_GetAttribute(SDL_GL_STEREO, &value);
    report.stereo = value != 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &value);
    report.doubleBuffered = value != 0;
    return report;
}

uint32_t AppWindow::Id() const
{
    return SDL_GetWindowID(static_cast<SDL_Window*>(window_));
}

unsigned long AppWindow::X11WindowId() const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window_ || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_), &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

bool AppWindow::ReadScreenPixel(int x, int y, uint32_t& rgb) const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Display* display = info.info.x11.display;
    XSync(display, False);
    // A window that is not viewable makes XGetImage fail with an X error: expected here, so it
    // is kept out of the handler that reports refused requests, and the answer is false.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    rgb = static_cast<uint32_t>(pixel & 0xFFFFFFu);
    XDestroyImage(image);
    return true;
}

void AppWindow::MakeBorderless(int x, int y, int width, int height)
{
    SDL_Window* window = static_cast<SDL_Window*>(window_);
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window, SDL_TRUE);
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x, y);
}

bool AppWindow::SwitchDisplayMode(int width, int height)
{
    SDL_Window* window = static_cast<SDL_Window*>(window_);
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode desktop;
    if (display < 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0)
        return false;
    // Only an exact mode at the desktop's pixel depth: SDL would otherwise pick the closest
    // larger one, and the display would not show what the head-mounted display expects.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w != width || mode.h != height ||
            SDL_BITSPERPIXEL(mode.format) != SDL_BITSPERPIXEL(desktop.format))
            continue;
        if (SDL_SetWindowDisplayMode(window, &mode) == 0 && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0)
            return true;
        SDL_SetWindowFullscreen(window, 0);
        return false;
    }
    return false;
}

bool AppWindow::IsBorderless() const
{
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_BORDERLESS) != 0;
}

void AppWindow::GetSize(int& width, int& height) const
{
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &width, &height);
}

bool AppWindow::GetFocusedPointer(int& x, int& y) const
{
    SDL_Window* window = static_cast<SDL_Window*>(window_);
    if (!window || SDL_GetKeyboardFocus() != window)
        return false;
    int globalX = 0, globalY = 0, left = 0, top = 0, width = 0, height = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &width, &height);
    x = globalX - left;
    y = globalY - top;
    return x >= 0 && y >= 0 && x < width && y < height;
}

void AppWindow::WarpMouse(int x, int y)
{
    SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window_), x, y);
}

void AppWindow::ShowSystemCursor(bool on)
{
    SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

bool AppWindow::SetDesktopFullscreen(bool on)
{
    return SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool AppWindow::IsFullscreen() const
{
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void AppWindow::SetInputFocus()
{
    SDL_Window* window = static_cast<SDL_Window*>(window_);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

bool PollEvent(WindowEvent& event)
{
    static SDL_Event raw;
    if (SDL_PollEvent(&raw) == 0)
        return false;
    event = WindowEvent();
    event.nativeType = raw.type;
    event.native = &raw;
    switch (raw.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        event.kind = WindowEventKind::EndSession;
        break;
    case SDL_DROPFILE:
        event.kind = WindowEventKind::DropFile;
        if (raw.drop.file) {
            event.text = raw.drop.file;
            SDL_free(raw.drop.file);
            raw.drop.file = nullptr;
        }
        break;
    case SDL_DROPCOMPLETE:
        event.kind = WindowEventKind::DropComplete;
        break;
    case SDL_CLIPBOARDUPDATE:
        event.kind = WindowEventKind::ClipboardUpdate;
        break;
    case SDL_WINDOWEVENT:
        switch (raw.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event.kind = WindowEventKind::CloseRequest; break;
        case SDL_WINDOWEVENT_MINIMIZED: event.kind = WindowEventKind::Minimised; break;
        // Window managers that unmap a minimised window report its return only as SHOWN.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: event.kind = WindowEventKind::Restored; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event.kind = WindowEventKind::FocusGained; break;
        default: break;
        }
        break;
    default:
        if (g_destroyEventType != 0 && raw.type == g_destroyEventType)
            event.kind = WindowEventKind::DestroyRequest;
        else if (g_dialogEventTypes != 0 && raw.type == g_dialogEventTypes)
            event.kind = WindowEventKind::OpenDialogRequest;
        else if (g_dialogEventTypes != 0 && raw.type == g_dialogEventTypes + 1)
            event.kind = WindowEventKind::SaveDialogRequest;
        else if (const uint32_t wake = g_wakeEventType.load(std::memory_order_relaxed); wake != 0 && raw.type == wake) {
            // Cleared before the loop acts on it, so a wake asked for from now on queues anew.
            g_wakeQueued.store(false);
            event.kind = WindowEventKind::Wake;
        }
        break;
    }
    return true;
}

bool WaitForEvent(uint32_t timeoutMs)
{
    if (timeoutMs == 0)
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
    // With no event, SDL waits on the display connection itself; a signal or a new event ends
    // the wait early (an event pushed from another thread included: SDL then sends the window a
    // message of its own).
    return SDL_WaitEventTimeout(nullptr, timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs)) != 0;
}

void WakeEventLoop()
{
    if (g_wakeQueued.exchange(true))
        return;
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    const uint32_t type = g_wakeEventType.load(std::memory_order_relaxed);
    SDL_Event raw{};
    raw.type = type;
    if (!g_wakeOpen || type == 0 || SDL_PushEvent(&raw) != 1)
        g_wakeQueued.store(false);
}

bool HasCurrentGlContext()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr;
}

void PostDestroyRequest()
{
    PushOwnEvent(DestroyEventType());
}

void PostOpenDialogRequest()
{
    PushOwnEvent(DialogEventTypes());
}

void PostSaveDialogRequest()
{
    const uint32_t base = DialogEventTypes();
    PushOwnEvent(base == 0 ? 0 : base + 1);
}

void PumpEventsWithoutDispatch()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_PumpEvents();
    // Input meant for a window the user cannot reach while the dialog is up is dropped, as a
    // modal dialog's owner never sees it; everything else waits for the loop.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
}

void EnableFileDrops(bool on)
{
    SDL_EventState(SDL_DROPFILE, on ? SDL_ENABLE : SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    SDL_EventState(SDL_DROPBEGIN, on ? SDL_ENABLE : SDL_DISABLE);
    SDL_EventState(SDL_DROPCOMPLETE, on ? SDL_ENABLE : SDL_DISABLE);
}

void* GetGlProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

void GetScreenSize(uint32_t& width, uint32_t& height)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = static_cast<uint32_t>(mode.w);
        height = static_cast<uint32_t>(mode.h);
    } else {
        width = height = 0;
    }
}

} // namespace Platform
