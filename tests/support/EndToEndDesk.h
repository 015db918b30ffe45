// The desk the end-to-end tests work at: their own X server, the real program on it, the user's
// hands through xdotool, screenshots read back from the server and a stand-in file chooser.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcesses.h"
#include "support/OutsideTools.h"
#include "support/PngReference.h"
#include "support/PrivateXServer.h"
#include "support/StandInDialogs.h"
#include "support/TempFolder.h"
// After the test's own headers: the X11 headers define words such as Below and None as macros.
#include "support/XdndSource.h"
#include "support/WindowCloseMessage.h"
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace EndToEnd {


using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using TestSupport::RunTool;

// The program's window is 1024 x 768, placed in the middle of the screen; positions below are
// in its client area, as the layout puts its panels at that size.
struct Point {
    int x, y;
};
struct Rect {
    int left, top, right, bottom; // right and bottom excluded
};
constexpr Rect kHint{164, 22, 628, 38};            // the hint line above the viewport
constexpr Rect kViewport{170, 44, 650, 535};       // the 3D view below it
constexpr Rect kSplashPicture{265, 432, 423, 470}; // the sky of the splash's lower picture
// How long the program's first picture (the splash) may take after its window appears: a poll's
// limit, ended by the picture; a machine with several builds beside the tests took over 15 s.
constexpr std::chrono::seconds kFirstPictureLimit{90};
constexpr Rect kPageLabel{746, 155, 771, 166};     // "1/10" in the tutorial's title row
constexpr Rect kPageNumber{746, 155, 754, 166};    // its first character cell
constexpr Rect kPageTotal{754, 155, 771, 166};     // "/10"
constexpr Rect kTutorialTop{240, 137, 640, 200};   // the tutorial's title bar and heading
constexpr Rect kTutorialPage{250, 180, 640, 400};  // the tutorial's page
constexpr Rect kProjectWindow{165, 60, 395, 130};  // the project settings window
constexpr Rect kFootageList{804, 62, 1012, 200};   // the explorer's footage list
constexpr Rect kLayerList{8, 612, 158, 660};       // the timeline's layer list
constexpr Point kTutorialNext{778, 161};
constexpr Point kTutorialClose{778, 145};
constexpr Point kProjectWindowClose{400, 48};
constexpr Point kParked{60, 470}; // an empty part of the toolbox, out of every region above
constexpr Rect kParkedArrow{kParked.x - 2, kParked.y - 2, kParked.x + 14, kParked.y + 22}; // the arrow there
// The width of the project's screen size: where the user clicks, and the field around it.
struct Field {
    Point at;
    Rect Area() const { return {at.x - 22, at.y - 6, at.x + 22, at.y + 6}; }
    operator Point() const { return at; }
};
constexpr Field kScreenWidthField{{312, 105}};
constexpr Rect kPictureArea{380, 220, 580, 350}; // the dropped picture in the view after F11
constexpr Rect kQuestion{425, 337, 600, 432};    // the question before changes are lost
constexpr Point kQuestionNo{502, 407}, kQuestionCancel{550, 407};
constexpr Point kFileMenu{20, 8}, kExportItem{24, 80};       // the main menu's File > Export
constexpr Point kModelTab{478, 229}, kExportPage{512, 444};  // in the export settings window
constexpr Point kStartExporting{437, 548};                   // once the page is scrolled down
constexpr Point kExportWindowClose{640, 211};
constexpr Point kSplashClick{344, 451}; // on the splash's lower picture: a click closes it at once


inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Any number other than zero among the numbers of a list such as "{0.0,-128.0,0.0}".
inline bool HasNonZero(const std::string& list)
{
    std::string number;
    for (const char c : list + ",") {
        if (c == ',' || c == '{' || c == '}') {
            if (!number.empty() && std::strtod(number.c_str(), nullptr) != 0.0)
                return true;
            number.clear();
        } else {
            number += c;
        }
    }
    return false;
}

// The numbers of a list such as "{0.0,-128.0,0.0}" or "{0,0,3,2}", in order.
inline std::vector<double> Numbers(const std::string& list)
{
    std::vector<double> numbers;
    std::string number;
    for (const char c : list + ",") {
        if (c == ',' || c == '{' || c == '}') {
            if (!number.empty())
                numbers.push_back(std::strtod(number.c_str(), nullptr));
            number.clear();
        } else {
            number += c;
        }
    }
    return numbers;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A screenshot of the whole screen (or a picture file decoded by libpng), in 8-bit RGB rows.
class ScreenImage {
public:
    ScreenImage() = default;
    ScreenImage(const std::string& file, Point origin) : origin_(origin)
    {
        const std::string bytes = ReadFile(file);
        image_ = TestSupport::ReadWithLibpng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        if (image_.ok && (image_.bitDepth != 8 || image_.colourType != 2))
            image_.ok = false;
    }
    // The pixels of the whole screen, read from the X server.
    ScreenImage(::Display* display, Point origin) : origin_(origin)
    {
        const Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        const unsigned w = unsigned(DisplayWidth(display, screen)), h = unsigned(DisplayHeight(display, screen));
        XImage* image = XGetImage(display, root, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image)
            return;
        image_.width = w;
        image_.height = h;
        image_.bitDepth = 8;
        image_.colourType = 2;
        image_.rows.assign(h, std::vector<uint8_t>(size_t(w) * 3));
        for (unsigned y = 0; y < h; ++y) {
            uint8_t* row = image_.rows[y].data();
            for (unsigned x = 0; x < w; ++x, row += 3) {
                const unsigned long p = XGetPixel(image, int(x), int(y));
                row[0] = uint8_t((p >> 16) & 255);
                row[1] = uint8_t((p >> 8) & 255);
                row[2] = uint8_t(p & 255);
            }
        }
        XDestroyImage(image);
        image_.ok = true;
    }
    // The picture as a PNG file.
    bool Save(const std::string& file) const
    {
        if (!image_.ok)
            return false;
        std::vector<uint8_t> rgb;
        rgb.reserve(size_t(image_.width) * image_.height * 3);
        for (const std::vector<uint8_t>& row : image_.rows)
            rgb.insert(rgb.end(), row.begin(), row.end());
        const std::vector<uint8_t> png = TestSupport::WriteWithLibpng(rgb, image_.width, image_.height);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return bool(out);
    }
    bool Ok() const { return image_.ok; }

    // Red, green and blue of a client position.
    const uint8_t* At(int x, int y) const
    {
        static const uint8_t black[3] = {0, 0, 0};
        const int sx = origin_.x + x, sy = origin_.y + y;
        if (!image_.ok || sx < 0 || sy < 0 || sx >= static_cast<int>(image_.width) ||
            sy >= static_cast<int>(image_.height))
            return black;
        return image_.rows[static_cast<size_t>(sy)].data() + static_cast<size_t>(sx) * 3;
    }

    // Pixels of r that pass the test.
    template <typename Test>
    int Count(const Rect& r, Test test) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint8_t* p = At(x, y);
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }

    // The mean difference per channel between r here and in other (0..255).
    double Difference(const ScreenImage& other, const Rect& r) const
    {
        double sum = 0;
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++n) {
                const uint8_t *a = At(x, y), *b = other.At(x, y);
                sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            }
        return n ? sum / (3.0 * n) : 0;
    }

    // Pixels of r whose brightness differs from other's by more than 100 per channel on average:
    // a glyph that changed, not its edges drawn a little differently.
    int Changed(const ScreenImage& other, const Rect& r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint8_t *a = At(x, y), *b = other.At(x, y);
                n += std::abs((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2])) > 300 ? 1 : 0;
            }
        return n;
    }

private:
    TestSupport::LibpngImage image_;
    Point origin_{0, 0};
};

inline bool IsRed(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
inline bool IsWhite(int r, int g, int b) { return r > 170 && g > 170 && b > 170; }
inline bool IsBright(int r, int g, int b) { return r + g + b > 300; }
inline bool IsSky(int r, int g, int b) { return b > 150 && b > r + 40; }
// The program draws its arrow where the pointer is, at its next frame: a shot to compare others
// with waits until the arrow has been drawn at its parked place, away from what is compared.
inline bool IsArrowParked(const ScreenImage& s) { return s.Count(kParkedArrow, IsBright) >= 60; }
// The colours of the dropped picture's pattern (pure green and pure magenta quarters), allowing
// for the filtering and shading of the view.
inline bool IsPatternGreen(int r, int g, int b) { return g > 150 && r < 100 && b < 100; }
inline bool IsPatternMagenta(int r, int g, int b) { return r > 150 && b > 150 && g < 100; }
// The Pen's brush, translucent red, over the pattern's blue or yellow quarter or its white cross:
// colours that neither the pattern nor the view's lines have while the view draws the picture
// unlit (over blue it is magenta at half brightness).
inline bool IsBrushTinted(int r, int g, int b)
{
    const bool overBlue = r > 80 && r < 180 && g < 60 && b > 80 && b < 180;
    const bool overYellow = r > 200 && g > 90 && g < 170 && b < 60;
    const bool overWhite = r > 200 && g > 90 && g < 170 && b > 90 && b < 170;
    return overBlue || overYellow || overWhite;
}

// The 320 x 180 picture the user drops: four quarters (green, magenta, blue, yellow) with a white
// cross through the middle.
inline std::string PatternPng()
{
    constexpr uint32_t w = 320, h = 180;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const uint8_t quarters[4][3] = {{0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};
            const uint8_t* c = quarters[(bottom ? 2 : 0) + (right ? 1 : 0)];
            const bool cross = (x >= w / 2 - 4 && x < w / 2 + 4) || (y >= h / 2 - 4 && y < h / 2 + 4);
            p[0] = cross ? 255 : c[0];
            p[1] = cross ? 255 : c[1];
            p[2] = cross ? 255 : c[2];
        }
    const std::vector<uint8_t> png = TestSupport::WriteWithLibpng(rgb, w, h);
    return std::string(png.begin(), png.end());
}

// The program in a process of its own on the test's X server, its standard error in a file.
class Program {
public:
    Program(const std::vector<std::string>& env, const std::string& folder, const std::string& errorFile,
            const std::vector<std::string>& arguments)
    {
        std::vector<std::string> envCopy = env;
        std::vector<std::string> argv = {OSTREL_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Ends with the test however the test ends (a crash, a time-out's kill), so no
            // program is left on a server nobody watches.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test)
                _exit(125);
            const int devnull = open("/dev/null", O_RDWR);
            const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(error, 2);
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            std::vector<char*> envp = TestSupport::Pointers(envCopy);
            std::vector<char*> args = TestSupport::Pointers(argv);
            execve(argv[0].c_str(), args.data(), envp.data());
            _exit(127);
        }
    }
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }

    // The wait status once it has ended within limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit)
    {
        if (pid_ <= 0)
            return status_;
        status_ = TestSupport::WaitForExit(pid_, limit);
        if (status_)
            pid_ = -1;
        return status_;
    }

    // Waits until it rests, which it does once it has done what the input asked for: at most one
    // clock tick of processor time in each of two half seconds in a row (its loop keeps the full
    // frame rate for a second after the last input). A pass building the relief or the frames that
    // upload it take far more, on a busy machine too, while the screen can stay the same between
    // two shots. Not while a text field has the focus: its caret's blink asks for frames. Whether
    // it rested within limit; a program that has ended never does.
    bool WaitForRest(std::chrono::milliseconds limit = 60s)
    {
        const auto ticks = [&]() -> std::optional<long long> {
            if (TestSupport::Gone(pid_))
                return std::nullopt;
            const std::optional<TestSupport::ProcessStat> stat = TestSupport::ReadProcessStat(std::to_string(pid_));
            return stat ? stat->cpuTicks : std::optional<long long>();
        };
        std::optional<long long> before = ticks();
        int quiet = 0;
        for (const auto end = Clock::now() + limit; before && Clock::now() < end;) {
            std::this_thread::sleep_for(500ms);
            const std::optional<long long> after = ticks();
            if (!after)
                return false;
            quiet = *after >= *before && *after - *before <= 1 ? quiet + 1 : 0;
            if (quiet == 2)
                return true;
            before = after;
        }
        return false;
    }

    // Ends it and every process it started.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        for (pid_t child : TestSupport::Descendants(pid_))
            kill(child, SIGKILL);
        TestSupport::KillAndReap(pid_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The test's screen, the program on it and the user's hands.
class Desk {
public:
    Desk() : server_("1600x1000x24")
    {
        if (server_.Display().empty())
            return;
        ::setenv("DISPLAY", server_.Display().c_str(), 1);
        // Windows come and go while the desk looks at them (the splash, menus, the chooser): a
        // request about one that has just gone fails with BadWindow, which Xlib's own handler
        // answers by ending this process, the program and its server left running. The requests
        // report the failure through their results instead.
        previousHandler_ = XSetErrorHandler(&Desk::OnXError);
        display_ = XOpenDisplay(server_.Display().c_str());
    }
    ~Desk()
    {
        if (display_)
            XCloseDisplay(display_);
        if (!server_.Display().empty())
            XSetErrorHandler(previousHandler_);
    }

    bool Ok() const { return display_ != nullptr; }

    // The program's top-level window once it is viewable; 0 when none came within limit.
    unsigned long WaitForWindow(std::chrono::milliseconds limit)
    {
        for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
                continue;
            ::Window found = 0;
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                char* name = nullptr;
                if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
                    XFetchName(display_, children[i], &name) && name) {
                    if (std::string(name).rfind("Varnix Ostrel", 0) == 0)
                        found = children[i];
                }
                if (name)
                    XFree(name);
            }
            XFree(children);
            if (found) {
                int x = 0, y = 0;
                ::Window child = 0;
                XTranslateCoordinates(display_, found, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
                window_ = found;
                origin_ = {x, y};
                return found;
            }
        }
        return 0;
    }

    unsigned long Window() const { return window_; }

    // The close button of the window's frame: what a window manager sends.
    void Close() { TestSupport::SendWindowClose(display_, window_); }

    // The program's pointer is the system's: an absolute move puts it anywhere at once, as a
    // tablet, a touch screen or a remote desktop does, and the first move over the window takes
    // the mouse. Enter is the same move, kept for the places that start a gesture with it.
    void Enter(Point at) { MoveTo(at); }
    void MoveTo(Point to)
    {
        Xdo({"mousemove", std::to_string(origin_.x + to.x), std::to_string(origin_.y + to.y)});
        std::this_thread::sleep_for(150ms);
        pointer_ = to;
    }
    // A drag with the left button in small steps, each waited on until the program has drawn it
    // (its arrow, and the brush under it, moved), as a hand paints watching the brush: the program
    // applies a depth tool once a frame, so steps quicker than its frames leave gaps in the
    // stroke, and a software frame on a busy machine takes long.
    void Drag(Point from, Point to)
    {
        MoveTo(from);
        Xdo({"mousedown", "1"});
        std::this_thread::sleep_for(100ms);
        constexpr int kStep = 4, kAround = 24;
        constexpr int kMovedPixels = 8;  // the arrow moved by a step changes far more
        constexpr auto kStepLimit = 5s;  // a bound for a program that draws nothing there
        int steps = 0, unseen = 0;
        while (pointer_.x != to.x || pointer_.y != to.y) {
            const Point next{pointer_.x + std::clamp(to.x - pointer_.x, -kStep, kStep),
                             pointer_.y + std::clamp(to.y - pointer_.y, -kStep, kStep)};
            const Rect around{std::min(pointer_.x, next.x) - kAround, std::min(pointer_.y, next.y) - kAround,
                              std::max(pointer_.x, next.x) + kAround, std::max(pointer_.y, next.y) + kAround};
            const std::optional<std::vector<uint32_t>> before = ReadPixels(display_, origin_, around);
            Xdo({"mousemove", std::to_string(origin_.x + next.x), std::to_string(origin_.y + next.y)});
            pointer_ = next;
            ++steps;
            bool drawn = false;
            for (const auto end = Clock::now() + kStepLimit; before && !drawn && Clock::now() < end;) {
                std::this_thread::sleep_for(5ms);
                const std::optional<std::vector<uint32_t>> now = ReadPixels(display_, origin_, around);
                drawn = now && CountDiffering(*before, *now) >= kMovedPixels;
            }
            unseen += drawn ? 0 : 1;
        }
        Xdo({"mouseup", "1"});
        std::this_thread::sleep_for(150ms);
        // Said for a stroke that later checks find thin: those steps went on without their frame.
        if (unseen > 0)
            std::cout << "the drag went on without seeing " << unseen << " of its " << steps << " steps drawn\n";
    }
    // The pointer moved with a key held ("shift" moves the camera, "ctrl" turns it), by as many
    // pixels as from and to lie apart.
    void Hold(const std::string& key, Point from, Point to)
    {
        MoveTo(from);
        Xdo({"keydown", key});
        std::this_thread::sleep_for(100ms);
        Glide(to, 6, "0.01");
        std::this_thread::sleep_for(100ms);
        Xdo({"keyup", key});
        std::this_thread::sleep_for(250ms);
    }
    void Click(Point at)
    {
        MoveTo(at);
        Xdo({"mousedown", "1", "sleep", "0.08", "mouseup", "1"});
        std::this_thread::sleep_for(250ms);
    }
    // A click as a mouse gives it, with its absolute move: the move, the press and the release
    // come within a few milliseconds, however slow the program's frames are.
    void QuickClick(Point at, int button = 1)
    {
        Xdo({"mousemove", std::to_string(origin_.x + at.x), std::to_string(origin_.y + at.y), "click",
             std::to_string(button)});
        pointer_ = at;
    }
    // A key chord pressed and released at once (each key down, then each up, within milliseconds).
    void QuickKey(const std::string& keys) { Xdo({"key", keys}); }
    // Notches of the wheel towards the user, over a place.
    void Wheel(Point at, int notches)
    {
        MoveTo(at);
        Xdo({"click", "--repeat", std::to_string(notches), "--delay", "50", "5"});
        std::this_thread::sleep_for(300ms);
    }
    // A key chord as xdotool names it ("ctrl+z", "Return", "F11"), held for a moment as a hand
    // does: the program reads the keys once per frame, and the release must come in a later one.
    void Key(const std::string& keys)
    {
        Xdo({"keydown", keys, "sleep", "0.1", "keyup", keys});
        std::this_thread::sleep_for(250ms);
    }
    void Type(const std::string& text)
    {
        Xdo({"type", "--delay", "60", text});
        std::this_thread::sleep_for(250ms);
    }

    // The screen now, read straight from the server (a screenshot tool's encoding and the
    // decoding after it took a third of a second a shot, most of the whole-program tests' time);
    // kept as name.png in OSTREL_TEST_OUTPUT when that is set.
    ScreenImage Shot(const std::string& name)
    {
        ScreenImage screen(display_, origin_);
        EXPECT_TRUE(screen.Ok()) << "the screenshot " << name << " could not be read";
        if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT"); keep && screen.Ok()) {
            EXPECT_TRUE(screen.Save(std::string(keep) + "/" + name + ".png")) << name;
        }
        return screen;
    }

    // The screen once ready(screen) holds, polled; the last one taken when it did not within limit.
    template <typename Ready>
    ScreenImage ShotWhen(const std::string& name, Ready ready, std::chrono::milliseconds limit = 15s)
    {
        const auto end = Clock::now() + limit;
        ScreenImage screen = Shot(name);
        while (!ready(screen) && Clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            screen = Shot(name);
        }
        return screen;
    }

    // The screen once r shows the same in two shots in a row: for a picture that the next
    // checks compare against, taken after the program has drawn what the last input did. The
    // shots lie further apart than a frame of the slow-frame road or of a software renderer on a
    // busy machine: two shots within one frame show the same before the frame has drawn.
    ScreenImage ShotSettled(const std::string& name, const Rect& r, std::chrono::milliseconds limit = 15s)
    {
        constexpr auto kApart = 300ms;
        const auto end = Clock::now() + limit;
        ScreenImage previous = Shot(name);
        for (;;) {
            std::this_thread::sleep_for(kApart);
            ScreenImage screen = Shot(name);
            if (screen.Changed(previous, r) == 0 || Clock::now() >= end)
                return screen;
            previous = std::move(screen);
        }
    }

    // Watches r on a connection of its own, every few milliseconds, until at least minimum of its
    // pixels pass test or limit has passed: for what shows too briefly for a screenshot. Started
    // before the action that should show it; the result says whether it was seen.
    std::future<bool> Watch(const Rect& r, bool (*test)(int, int, int), int minimum, std::chrono::milliseconds limit)
    {
        const char* name = DisplayString(display_);
        return std::async(std::launch::async, [display = std::string(name), r, test, minimum, limit, origin = origin_] {
            ::Display* own = XOpenDisplay(display.c_str());
            if (!own)
                return false;
            bool seen = false;
            for (const auto end = Clock::now() + limit; !seen && Clock::now() < end; std::this_thread::sleep_for(2ms)) {
                const std::optional<std::vector<uint32_t>> pixels = ReadPixels(own, origin, r);
                if (!pixels)
                    continue;
                int n = 0;
                for (const uint32_t p : *pixels)
                    n += test(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)) ? 1 : 0;
                seen = n >= minimum;
            }
            XCloseDisplay(own);
            return seen;
        });
    }

private:
    // The pixels of r (client positions, the window at origin) as the server holds them now,
    // 0x00RRGGBB row by row; none when the server refuses (r off the screen). A quick look, where
    // a screenshot through ImageMagick takes a good part of a second.
    static std::optional<std::vector<uint32_t>> ReadPixels(::Display* display, Point origin, const Rect& r)
    {
        const int w = r.right - r.left, h = r.bottom - r.top;
        XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x + r.left, origin.y + r.top, unsigned(w),
                                  unsigned(h), AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t(XGetPixel(image, x, y) & 0xffffffu);
        XDestroyImage(image);
        return pixels;
    }
    // How many pixels differ between two looks at one place by more than 48 in a channel (more
    // than the view's filtering changes from frame to frame).
    static int CountDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)) > 48) {
                    ++n;
                    break;
                }
        return n;
    }

    // Absolute moves of at most step pixels each towards to, with a pause (seconds) after each.
    void Glide(Point to, int step, const char* pause)
    {
        std::vector<std::string> args;
        while (pointer_.x != to.x || pointer_.y != to.y) {
            pointer_.x += std::clamp(to.x - pointer_.x, -step, step);
            pointer_.y += std::clamp(to.y - pointer_.y, -step, step);
            args.insert(args.end(), {"mousemove", std::to_string(origin_.x + pointer_.x),
                                     std::to_string(origin_.y + pointer_.y), "sleep", pause});
        }
        if (!args.empty())
            Xdo(args);
    }

    void Xdo(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        const Platform::ProcessResult run = RunTool(args);
        EXPECT_EQ(run.exitStatus, 0) << args[1];
    }

    static int OnXError(::Display*, XErrorEvent*) { return 0; }

    TestSupport::PrivateXServer server_;
    XErrorHandler previousHandler_ = nullptr;
    ::Display* display_ = nullptr;
    ::Window window_ = 0;
    Point origin_{0, 0};
    Point pointer_{0, 0};
};

// A stand-in zenity that answers each call with the next line of a queue file: the exit
// status, a bar and what it prints ("0|/path"); an empty queue answers Cancel.
class Chooser {
public:
    Chooser()
    {
        const char* path = std::getenv("PATH");
        fullPath_ = path ? path : "/usr/bin:/bin";
        dialogs_.emplace();
        dialogs_->AddProgram("zenity", "q='" + Queue() + "'\n"
                                       "line=$(/usr/bin/head -n 1 \"$q\")\n"
                                       "/usr/bin/sed -i 1d \"$q\"\n"
                                       "status=${line%%|*}\n"
                                       "out=${line#*|}\n"
                                       "[ -n \"$out\" ] && printf '%s\\n' \"$out\"\n"
                                       "exit ${status:-1}");
        WriteFile(Queue(), "");
        // The tools the test runs stay on the path; the stand-in comes first.
        bin_ = dialogs_->Folder().File("bin");
        ::setenv("PATH", (bin_ + ":" + fullPath_).c_str(), 1);
    }

    std::string Path() const { return bin_ + ":" + fullPath_; }
    void Answer(int status, const std::string& output)
    {
        std::ofstream(Queue(), std::ios::app) << status << "|" << output << "\n";
    }
    size_t Calls() const { return dialogs_->Calls("zenity").size(); }
    std::string Args() const { return dialogs_->Args("zenity"); }
    std::string Left() const { return ReadFile(Queue()); }

private:
    std::string Queue() const { return dialogs_->Folder().File("zenity.queue"); }

    std::optional<TestSupport::StandInDialogs> dialogs_;
    std::string fullPath_;
    std::string bin_;
};

// A user's session on the desk: its display, a language, a home of its own (no settings from
// earlier runs) and the path that finds the stand-in chooser first.
inline std::vector<std::string> UserEnvironment(const std::string& lang, const std::string& home, const Chooser& chooser)
{
    return TestSupport::ChildEnvironment({{"DISPLAY", std::getenv("DISPLAY")},
                                          {"WAYLAND_DISPLAY", std::nullopt},
                                          {"LANG", lang},
                                          {"LC_ALL", std::nullopt},
                                          {"LC_MESSAGES", std::nullopt},
                                          {"HOME", home},
                                          {"XDG_CONFIG_HOME", home + "/.config"},
                                          {"PATH", chooser.Path()}});
}

inline std::string UnzipList(const std::string& project)
{
    const Platform::ProcessResult run = RunTool({"unzip", "-Z1", project}, Platform::StandardError::kCollected);
    return run.output + TestSupport::FailureNote(run);
}

// Project.xml of the project through Python's zipfile.
inline std::string ProjectDocument(const std::string& project)
{
    const Platform::ProcessResult run = RunTool(
        {"python3", "-c", "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('Project.xml').decode('utf-8'))",
         project},
        Platform::StandardError::kCollected);
    return run.output + TestSupport::FailureNote(run);
}

// The first value of attribute in the first element named element; nothing when absent.
inline std::optional<std::string> Attribute(const std::string& document, const std::string& element, const std::string& attribute)
{
    const size_t start = document.find("<" + element);
    if (start == std::string::npos)
        return std::nullopt;
    const size_t end = document.find('>', start);
    const std::string tag = document.substr(start, end - start);
    const size_t at = tag.find(" " + attribute + "=\"");
    if (at == std::string::npos)
        return std::nullopt;
    const size_t from = at + attribute.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

} // namespace EndToEnd
