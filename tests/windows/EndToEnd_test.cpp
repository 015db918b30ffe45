// The whole program along the road a new user takes, driven only through the X server as a user
// would: started, the tutorial paged and closed, a picture dropped in, saved through the desktop's
// chooser, closed and opened again from its file. What the user sees is read back from the
// server's screen, what the program wrote is checked by outside tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#undef None
#undef Bool
#undef Status

namespace {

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


std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A screenshot of the whole screen, read back by ImageMagick and decoded by libpng.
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

bool IsRed(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
bool IsWhite(int r, int g, int b) { return r > 170 && g > 170 && b > 170; }
bool IsBright(int r, int g, int b) { return r + g + b > 300; }
bool IsSky(int r, int g, int b) { return b > 150 && b > r + 40; }
// The colours of the dropped picture's pattern (pure green and pure magenta quarters), allowing
// for the filtering and shading of the view.
bool IsPatternGreen(int r, int g, int b) { return g > 150 && r < 100 && b < 100; }
bool IsPatternMagenta(int r, int g, int b) { return r > 150 && b > 150 && g < 100; }

// The 320 x 180 picture the user drops: four quarters (green, magenta, blue, yellow) with a white
// cross through the middle.
std::string PatternPng()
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
        pid_ = fork();
        if (pid_ == 0) {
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
        display_ = XOpenDisplay(server_.Display().c_str());
    }
    ~Desk()
    {
        if (display_)
            XCloseDisplay(display_);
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
    void Close()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &event);
        XFlush(display_);
    }

    // The program takes the mouse once the pointer moves over its focused window, and from then
    // on reads only its motion, two pixels of the view per count; it gives the mouse back when the
    // window loses the focus. So the pointer enters anew at a known place: the focus goes away
    // and comes back, and the pointer comes in from outside the window.
    void Enter(Point at)
    {
        XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(150ms);
        Xdo({"mousemove", "2", "2"});
        Xdo({"windowfocus", std::to_string(window_)});
        std::this_thread::sleep_for(250ms);
        Xdo({"mousemove", std::to_string(origin_.x + at.x), std::to_string(origin_.y + at.y)});
        std::this_thread::sleep_for(250ms);
        pointer_ = at;
    }
    void MoveTo(Point to)
    {
        int cx = (to.x - pointer_.x) / 2, cy = (to.y - pointer_.y) / 2;
        pointer_.x += 2 * cx;
        pointer_.y += 2 * cy;
        std::vector<std::string> args;
        while (cx != 0 || cy != 0) {
            const int sx = std::clamp(cx, -6, 6), sy = std::clamp(cy, -6, 6);
            args.insert(args.end(), {"mousemove_relative", "--", std::to_string(sx), std::to_string(sy), "sleep", "0.005"});
            cx -= sx;
            cy -= sy;
        }
        if (!args.empty())
            Xdo(args);
        std::this_thread::sleep_for(150ms);
    }
    void Click(Point at)
    {
        Enter(at);
        Xdo({"mousedown", "1", "sleep", "0.08", "mouseup", "1"});
        std::this_thread::sleep_for(250ms);
    }
    // Notches of the wheel towards the user, over a place.
    void Wheel(Point at, int notches)
    {
        Enter(at);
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

    // The screen now; kept as name.png in OSTREL_TEST_OUTPUT when that is set.
    ScreenImage Shot(const std::string& name)
    {
        TestSupport::TempFolder scratch;
        std::string file = scratch.File(name + ".png");
        if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT"))
            file = std::string(keep) + "/" + name + ".png";
        RunTool({"import", "-window", "root", "PNG24:" + file});
        ScreenImage screen(file, origin_);
        EXPECT_TRUE(screen.Ok()) << "the screenshot " << name << " did not decode";
        return screen;
    }

private:
    void Xdo(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        const Platform::ProcessResult run = RunTool(args);
        EXPECT_EQ(run.exitStatus, 0) << args[1];
    }

    TestSupport::PrivateXServer server_;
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

std::string UnzipList(const std::string& project)
{
    const Platform::ProcessResult run = RunTool({"unzip", "-Z1", project}, Platform::StandardError::kCollected);
    return run.output + TestSupport::FailureNote(run);
}

// Project.xml of the project through Python's zipfile.
std::string ProjectDocument(const std::string& project)
{
    const Platform::ProcessResult run = RunTool(
        {"python3", "-c", "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('Project.xml').decode('utf-8'))",
         project},
        Platform::StandardError::kCollected);
    return run.output + TestSupport::FailureNote(run);
}

// The first value of attribute in the first element named element; nothing when absent.
std::optional<std::string> Attribute(const std::string& document, const std::string& element, const std::string& attribute)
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

} // namespace

TEST(EndToEnd, NewUserDropsSavesReopensAndQuits)
{
    Desk desk;
    ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
    Chooser chooser;
    TestSupport::TempFolder folder;
    const std::string home = folder.File("home"), work = folder.File("work"), elsewhere = folder.File("elsewhere");
    for (const std::string& f : {home, work, elsewhere, work + "/pictures", work + "/projects"})
        std::filesystem::create_directories(f);
    const std::string picture = work + "/pictures/pattern.png";
    WriteFile(picture, PatternPng());
    const std::string project = work + "/projects/road.ostprj";
    const auto env = [&](const std::string& lang) {
        return TestSupport::ChildEnvironment({{"DISPLAY", std::getenv("DISPLAY")},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"LANG", lang},
                                              {"LC_ALL", std::nullopt},
                                              {"LC_MESSAGES", std::nullopt},
                                              {"HOME", home},
                                              {"XDG_CONFIG_HOME", home + "/.config"},
                                              {"PATH", chooser.Path()}});
    };

    // ---- the first start: splash, tutorial, project settings and the red hint ----
    const std::string firstLog = folder.File("first.log");
    std::optional<Program> program;
    program.emplace(env("en_US.UTF-8"), work, firstLog, std::vector<std::string>{});
    const auto started = Clock::now();
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(firstLog);
    std::this_thread::sleep_for(1500ms);
    const ScreenImage first = desk.Shot("01-start");
    EXPECT_GT(first.Count(kSplashPicture, IsSky), 300) << "the splash shows its pictures";
    EXPECT_GT(first.Count(kHint, IsRed), 100) << "the hint asks for the project settings in red";
    EXPECT_GT(first.Count(kPageLabel, IsBright), 20) << "the tutorial shows its page";
    EXPECT_GT(first.Count(kProjectWindow, IsBright), 200) << "the project settings window is open";

    std::this_thread::sleep_for(started + 6s - Clock::now());
    const ScreenImage afterSplash = desk.Shot("02-after-splash");
    EXPECT_LT(afterSplash.Count(kSplashPicture, IsSky), 20) << "the splash has gone after 5 s";
    EXPECT_GT(afterSplash.Count(kTutorialTop, IsBright), 300) << "the tutorial is open";

    desk.Click(kTutorialNext);
    const ScreenImage second = desk.Shot("03-tutorial-next");
    EXPECT_GE(second.Changed(afterSplash, kPageNumber), 5) << "the page number changed";
    EXPECT_LE(second.Changed(afterSplash, kPageTotal), 3) << "out of the same ten pages";
    EXPECT_GT(second.Difference(afterSplash, kTutorialPage), 5.0) << "the next page shows";

    desk.Click(kTutorialClose);

    // ---- the screen size typed in, undone and redone ----
    const ScreenImage beforeTyping = desk.Shot("04a-before-typing");
    desk.Click(kScreenWidthField);
    desk.Key("ctrl+a");
    desk.Type("320");
    desk.Key("Return");
    const ScreenImage typed = desk.Shot("04b-typed");
    EXPECT_GE(typed.Changed(beforeTyping, kScreenWidthField.Area()), 30) << "the field shows 320";
    desk.Key("ctrl+z");
    const ScreenImage typingUndone = desk.Shot("04c-typing-undone");
    // (The caret may blink in the field.)
    EXPECT_LE(typingUndone.Changed(beforeTyping, kScreenWidthField.Area()), 20) << "Ctrl+Z shows 1920 again";
    EXPECT_GE(typingUndone.Changed(typed, kScreenWidthField.Area()), 30) << "Ctrl+Z shows 1920 again";
    desk.Key("ctrl+y");
    const ScreenImage typingRedone = desk.Shot("04d-typing-redone");
    EXPECT_LE(typingRedone.Changed(typed, kScreenWidthField.Area()), 20) << "Ctrl+Y shows 320 again";
    EXPECT_GE(typingRedone.Changed(beforeTyping, kScreenWidthField.Area()), 30) << "Ctrl+Y shows 320 again";

    desk.Click(kProjectWindowClose);
    desk.Enter(kParked);
    const ScreenImage closed = desk.Shot("04-windows-closed");
    EXPECT_EQ(closed.Count(kHint, IsRed), 0) << "no red hint once the windows are closed";
    EXPECT_GT(closed.Count(kHint, IsWhite), 100) << "the hint is white";
    EXPECT_LT(closed.Count(kProjectWindow, IsBright), 20) << "the project settings window has gone";
    EXPECT_LT(closed.Count(kTutorialTop, IsBright), 20) << "the tutorial has gone";
    EXPECT_LT(closed.Count(kTutorialPage, IsBright), 20) << "the tutorial has gone";

    // ---- the picture dropped in, undone and redone ----
    const ScreenImage empty = closed;
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    std::this_thread::sleep_for(2500ms);
    const ScreenImage dropped = desk.Shot("05-dropped");
    EXPECT_GT(dropped.Count(kFootageList, IsBright), empty.Count(kFootageList, IsBright) + 20)
        << "a footage row in the explorer";
    EXPECT_GT(dropped.Count(kLayerList, IsBright), empty.Count(kLayerList, IsBright) + 20)
        << "a layer row in the timeline";
    EXPECT_GT(dropped.Count(kViewport, IsPatternGreen), 500) << "the view shows the picture";
    EXPECT_GT(dropped.Count(kViewport, IsPatternMagenta), 500) << "the view shows the picture";

    desk.Key("ctrl+z");
    // Undo and redo wait while the view is rebuilt.
    std::this_thread::sleep_for(3000ms);
    const ScreenImage undone = desk.Shot("06-drop-undone");
    EXPECT_LT(undone.Count(kViewport, IsPatternGreen), 20) << "Ctrl+Z took the picture out";
    EXPECT_LT(undone.Difference(empty, kFootageList), 1.0) << "the footage row has gone";
    desk.Key("ctrl+y");
    std::this_thread::sleep_for(3000ms);
    const ScreenImage redone = desk.Shot("07-drop-redone");
    EXPECT_GT(redone.Count(kViewport, IsPatternGreen), 500) << "Ctrl+Y put the picture back";
    EXPECT_LT(redone.Difference(dropped, kFootageList), 1.0) << "the footage row is back";

    // ---- saved: the first time through the chooser, the second at once ----
    desk.Key("F11");
    std::this_thread::sleep_for(800ms);
    const ScreenImage beforeSave = desk.Shot("08-before-save");
    chooser.Answer(0, project);
    desk.Key("ctrl+s");
    for (const auto end = Clock::now() + 20s; !std::filesystem::exists(project) && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(std::filesystem::exists(project)) << chooser.Args() << ReadFile(firstLog);
    EXPECT_EQ(chooser.Calls(), 1u);
    EXPECT_NE(chooser.Args().find("--save"), std::string::npos) << chooser.Args();
    EXPECT_EQ(UnzipList(project), "Project.xml\n");
    const Platform::ProcessResult test = RunTool({"unzip", "-t", project}, Platform::StandardError::kCollected);
    EXPECT_EQ(test.exitStatus, 0) << test.output;
    const std::string document = ProjectDocument(project);
    EXPECT_NE(document.find("<Header"), std::string::npos) << document.substr(0, 400);
    EXPECT_EQ(Attribute(document, "DrawImage", "fileName").value_or("(none)"), "../pictures/pattern.png");
    const ScreenImage saved = desk.Shot("09-saved");
    EXPECT_LT(saved.Difference(beforeSave, kViewport), 2.0) << "the progress window has gone";

    const auto firstSave = std::filesystem::last_write_time(project);
    std::this_thread::sleep_for(1100ms); // a later modification time
    // The program takes keys while it holds the mouse; after a chooser a user's hand has moved it
    // back over the window.
    desk.Enter(kParked);
    desk.Key("ctrl+s");
    for (const auto end = Clock::now() + 20s;
         std::filesystem::last_write_time(project) == firstSave && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(std::filesystem::last_write_time(project), firstSave) << "the second Ctrl+S saved";
    EXPECT_EQ(chooser.Calls(), 1u) << "the second Ctrl+S saved without asking";

    desk.Close();
    std::optional<int> status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "the saved project did not close:\n" << ReadFile(firstLog);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(chooser.Calls(), 1u) << "closing the saved project asked nothing";
    program.reset();

    // ---- opened again from another folder with the project as the argument ----
    const std::string secondLog = folder.File("second.log");
    program.emplace(env("en_US.UTF-8"), elsewhere, secondLog, std::vector<std::string>{project});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(secondLog);
    std::this_thread::sleep_for(6000ms);
    const ScreenImage reopened = desk.Shot("10-reopened");
    EXPECT_LT(reopened.Count(kTutorialTop, IsBright), 20) << "no tutorial on a later start";
    EXPECT_LE(reopened.Changed(beforeSave, kPictureArea), 150) << "the view shows the saved work as it was";
    EXPECT_GT(reopened.Count(kPictureArea, IsPatternGreen), 1000) << "the view shows the saved work";

    // ---- the model exported through File > Export, Model tab ----
    const std::string model = elsewhere + "/model.obj";
    chooser.Answer(0, model);
    desk.Click(kFileMenu);
    desk.Click(kExportItem);
    std::this_thread::sleep_for(500ms);
    desk.Click(kModelTab);
    desk.Wheel(kExportPage, 10);
    desk.Click(kStartExporting);
    const std::string texture = elsewhere + "/model/pattern.png";
    for (const auto end = Clock::now() + 30s; !std::filesystem::exists(texture) && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(chooser.Calls(), 2u) << chooser.Args();
    const Platform::ProcessResult info =
        RunTool({"timeout", "60", "assimp", "info", model, "-r"}, Platform::StandardError::kCollected);
    EXPECT_EQ(info.exitStatus, 0) << info.output;
    EXPECT_EQ(TestSupport::AssimpCount(info.output, "Faces"), 320 * 180) << info.output;
    EXPECT_EQ(TestSupport::AssimpCount(info.output, "Materials"), 2) << "the picture's and assimp's default";
    EXPECT_NE(info.output.find("'DefaultMaterial'"), std::string::npos) << info.output;
    const std::string mtl = ReadFile(elsewhere + "/model.mtl");
    EXPECT_NE(mtl.find("map_Kd " + texture), std::string::npos) << mtl;
    const Platform::ProcessResult check = RunTool({"pngcheck", texture}, Platform::StandardError::kCollected);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    desk.Click(kExportWindowClose);

    // ---- bad files dropped: a corrupt picture beside a good one, a truncated project ----
    const std::string savedBytes = ReadFile(project);
    const std::string broken = work + "/pictures/broken.png";
    WriteFile(broken, PatternPng().substr(0, 60));
    const std::string truncated = elsewhere + "/truncated.ostprj";
    WriteFile(truncated, savedBytes.substr(0, savedBytes.size() / 2));
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {broken, picture}), "");
    std::this_thread::sleep_for(2500ms);
    const ScreenImage modified = desk.Shot("11-modified");
    const int oneRow = reopened.Count(kFootageList, IsBright);
    // (The corrupt one is listed too, as a footage whose picture cannot be read.)
    EXPECT_GE(modified.Count(kFootageList, IsBright), 2 * oneRow - oneRow / 5) << "the good picture was added";
    EXPECT_FALSE(program->WaitForExit(0ms)) << ReadFile(secondLog);

    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {truncated}), "");
    std::this_thread::sleep_for(1000ms);
    const ScreenImage askedOnDrop = desk.Shot("11a-asked-on-drop");
    EXPECT_GE(askedOnDrop.Changed(modified, kQuestion), 300) << "opening another project asks first";
    desk.Click(kQuestionNo);
    desk.MoveTo(kParked);
    std::this_thread::sleep_for(2000ms);
    EXPECT_NE(ReadFile(secondLog).find("Opening the project failed"), std::string::npos) << ReadFile(secondLog);
    const ScreenImage workKept = desk.Shot("11b-work-kept");
    EXPECT_LE(workKept.Changed(modified, kFootageList), 10) << "the work stays";
    EXPECT_GT(workKept.Count(kPictureArea, IsPatternGreen), 1000) << "the work stays";

    // ---- closing with unsaved changes: Cancel keeps everything, No ends without saving ----
    desk.Close();
    std::this_thread::sleep_for(1000ms);
    const ScreenImage asked = desk.Shot("12-asked");
    EXPECT_GE(asked.Changed(modified, kQuestion), 300) << "closing with changes asks";
    desk.Click(kQuestionCancel);
    EXPECT_FALSE(program->WaitForExit(1500ms)) << "Cancel keeps the program running";
    desk.MoveTo(kParked);
    const ScreenImage cancelled = desk.Shot("13-cancelled");
    EXPECT_LE(cancelled.Changed(modified, kQuestion), 40) << "the question has gone";
    desk.Close();
    std::this_thread::sleep_for(1000ms);
    const ScreenImage askedAgain = desk.Shot("14-asked-again");
    EXPECT_GE(askedAgain.Changed(modified, kQuestion), 300) << "still modified: a second close asks again";
    const std::set<pid_t> children = TestSupport::Descendants(program->Pid());
    desk.Click(kQuestionNo);
    status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "No did not end the program:\n" << ReadFile(secondLog);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(children.empty()) << children.size() << " processes below the program";
    for (pid_t child : children)
        EXPECT_TRUE(TestSupport::Gone(child)) << "process " << child << " was left behind";
    EXPECT_EQ(ReadFile(project), savedBytes) << "No left the project file as it was";
    EXPECT_EQ(chooser.Calls(), 2u) << "No asked for no file";

    // ---- a truncated project as the argument: an empty project without a path ----
    const std::string thirdLog = folder.File("third.log");
    program.emplace(env("en_US.UTF-8"), elsewhere, thirdLog, std::vector<std::string>{truncated});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(thirdLog);
    std::this_thread::sleep_for(6000ms);
    EXPECT_FALSE(program->WaitForExit(0ms)) << "the program runs on:\n" << ReadFile(thirdLog);
    const ScreenImage emptyProject = desk.Shot("15-truncated-argument");
    EXPECT_LT(emptyProject.Count(kViewport, IsPatternGreen), 20) << "nothing of the project shows";
    EXPECT_NE(ReadFile(thirdLog).find("Opening the project failed"), std::string::npos)
        << "the failure is logged:\n" << ReadFile(thirdLog);
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    std::this_thread::sleep_for(2500ms);
    // A folder that cannot be made, root or not: its parent is a regular file.
    const std::string underAFile = picture + "/road.ostprj";
    chooser.Answer(0, underAFile);
    desk.Enter(kParked);
    desk.Key("ctrl+s"); // no path: the chooser asks
    for (const auto end = Clock::now() + 10s; chooser.Calls() < 3 && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(chooser.Calls(), 3u) << "the project has no path, so saving asks for one";
    std::this_thread::sleep_for(2000ms);
    EXPECT_FALSE(program->WaitForExit(0ms)) << "a failed save quits nothing:\n" << ReadFile(thirdLog);
    EXPECT_FALSE(std::filesystem::exists(underAFile));
    const ScreenImage failedSave = desk.Shot("16-failed-save");
    EXPECT_GT(failedSave.Count(kViewport, IsPatternGreen), 500) << "the work stays";
    desk.Close();
    std::this_thread::sleep_for(1000ms);
    const ScreenImage stillModified = desk.Shot("17-still-modified");
    EXPECT_GE(stillModified.Changed(failedSave, kQuestion), 300) << "still modified after the failed save";
    desk.Click(kQuestionNo);
    status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "the empty project did not close:\n" << ReadFile(thirdLog);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(ReadFile(project), savedBytes);

    if (HasFailure())
        ADD_FAILURE() << "the first run's log:\n" << ReadFile(firstLog) << "the second run's log:\n" << ReadFile(secondLog)
                      << "the third run's log:\n" << ReadFile(thirdLog);
}
