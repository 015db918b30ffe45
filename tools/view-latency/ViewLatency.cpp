// Measures how fast the program answers, as a user sees it, for scripts/measure-turn.sh: input is
// sent through the X server (XTest, absolute positions, as tablets and remote desktops give it) and
// the answer is the first change of a rectangle of the window's pixels, read back from the server.
//
//   view-latency turn WINDOW X Y W H [TURNS]
//     Camera turns (Ctrl held, one absolute move of the pointer over the view at X Y): for each
//     turn, the seconds until the view's rectangle changes, then their median; then the changes
//     of the view per second while the camera keeps turning for five seconds.
//   view-latency click WINDOW PX PY X Y W H [CLICKS] [BUTTON]
//     Quick clicks (press and release within a few milliseconds) at PX PY: for each, the seconds
//     until the rectangle changes (a menu opening, say); a second click on the same place closes
//     what the first opened before the next one.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Display* g_display = nullptr;
Window g_window = 0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The rectangle's pixels, or an empty vector when the window cannot be read.
std::vector<uint32_t> Grab(const Rect& r)
{
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(g_display, g_window, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.resize(size_t(r.w) * size_t(r.h));
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            pixels[size_t(y) * size_t(r.w) + size_t(x)] = uint32_t(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

// Waits until the rectangle has not changed for `quiet`, at most `limit`; its last picture.
std::vector<uint32_t> WaitForRest(const Rect& r, Clock::duration quiet, Clock::duration limit)
{
    const Clock::time_point end = Clock::now() + limit;
    std::vector<uint32_t> last = Grab(r);
    Clock::time_point since = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<uint32_t> now = Grab(r);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            break;
        }
    }
    return last;
}

// Seconds from `from` until the rectangle differs from `before`; negative after `limit`.
double WaitForChange(const Rect& r, const std::vector<uint32_t>& before, Clock::time_point from, Clock::duration limit)
{
    while (Clock::now() - from < limit) {
        if (Grab(r) != before)
            return Seconds(Clock::now() - from);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

void ScreenPoint(int x, int y, int& sx, int& sy)
{
    Window child = 0;
    XTranslateCoordinates(g_display, g_window, DefaultRootWindow(g_display), x, y, &sx, &sy, &child);
}

void MoveTo(int x, int y)
{
    int sx = 0, sy = 0;
    ScreenPoint(x, y, sx, sy);
    XTestFakeMotionEvent(g_display, -1, sx, sy, CurrentTime);
    XFlush(g_display);
}

void Key(KeySym sym, bool down)
{
    XTestFakeKeyEvent(g_display, XKeysymToKeycode(g_display, sym), down ? True : False, CurrentTime);
    XFlush(g_display);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintRun(const char* what, const std::vector<double>& times)
{
    std::printf("%s:", what);
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf(" s; median %.3f s\n", Median(times));
}

int Turn(const Rect& view, int turns)
{
    const int cx = view.x + view.w / 2, cy = view.y + view.h / 2;
    MoveTo(cx, cy);
    std::vector<double> times;
    for (int i = 0; i < turns; ++i) {
        WaitForRest(view, std::chrono::milliseconds(1500), std::chrono::seconds(60));
        // A held key makes the frames busy, and a busy frame of a costly scene may draw it
        // coarser than the rest did: the turn is timed from the picture the held key settled on.
        Key(XK_Control_L, true);
        const std::vector<uint32_t> held = WaitForRest(view, std::chrono::milliseconds(400), std::chrono::seconds(20));
        const Clock::time_point start = Clock::now();
        MoveTo(cx + ((i % 2) ? -12 : 12), cy);
        times.push_back(WaitForChange(view, held, start, std::chrono::seconds(30)));
        Key(XK_Control_L, false);
        MoveTo(cx, cy);
    }
    PrintRun("turn to changed view", times);

    // Keeps turning: one move as soon as the view has changed, for five seconds.
    WaitForRest(view, std::chrono::milliseconds(1500), std::chrono::seconds(60));
    Key(XK_Control_L, true);
    std::vector<uint32_t> last = WaitForRest(view, std::chrono::milliseconds(400), std::chrono::seconds(20));
    int changes = 0, step = 0;
    const Clock::time_point start = Clock::now();
    MoveTo(cx + 4, cy);
    while (Clock::now() - start < std::chrono::seconds(5)) {
        std::vector<uint32_t> now = Grab(view);
        if (now != last) {
            ++changes;
            last = std::move(now);
            MoveTo(cx + ((++step % 2) ? -4 : 4), cy);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double elapsed = Seconds(Clock::now() - start);
    Key(XK_Control_L, false);
    std::printf("while turning: %d changes of the view in %.1f s, %.1f a second\n", changes, elapsed,
                changes / elapsed);
    return 0;
}

int Click(int px, int py, const Rect& area, int clicks, unsigned button)
{
    std::vector<double> times;
    for (int i = 0; i < clicks; ++i) {
        MoveTo(px, py);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<uint32_t> before = Grab(area);
        const Clock::time_point start = Clock::now();
        XTestFakeButtonEvent(g_display, button, True, CurrentTime);
        XFlush(g_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        XTestFakeButtonEvent(g_display, button, False, CurrentTime);
        XFlush(g_display);
        times.push_back(WaitForChange(area, before, start, std::chrono::seconds(60)));
        // Whatever opened closes again before the next click: a second click on the same place
        // (a menu title closes its menu so).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<uint32_t> opened = Grab(area);
        XTestFakeButtonEvent(g_display, button, True, CurrentTime);
        XTestFakeButtonEvent(g_display, button, False, CurrentTime);
        XFlush(g_display);
        WaitForChange(area, opened, Clock::now(), std::chrono::seconds(60));
        WaitForRest(area, std::chrono::milliseconds(500), std::chrono::seconds(30));
    }
    PrintRun("click to changed area", times);
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: view-latency turn WINDOW X Y W H [TURNS]\n"
                         "       view-latency click WINDOW PX PY X Y W H [CLICKS] [BUTTON]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "view-latency: no display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(g_display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "view-latency: the X server has no XTest\n");
        return 1;
    }
    g_window = Window(std::strtoul(argv[2], nullptr, 0));
    const std::string mode = argv[1];
    if (mode == "turn" && argc >= 7) {
        const Rect view{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
        return Turn(view, argc > 7 ? std::atoi(argv[7]) : 8);
    }
    if (mode == "click" && argc >= 9) {
        const Rect area{std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8])};
        return Click(std::atoi(argv[3]), std::atoi(argv[4]), area, argc > 9 ? std::atoi(argv[9]) : 6,
                     argc > 10 ? unsigned(std::atoi(argv[10])) : 1u);
    }
    return Usage();
}
