// Runs the built program in processes of its own, as a user would: with no display, with a
// display that goes away under it, and with Ctrl-C in a terminal. Each must end it promptly,
// with the right status and one clear line, and leave no process behind.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcesses.h"
#include "support/Emulation.h"
#include "support/PrivateXServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::ChildEnvironment;
using TestSupport::Descendants;
using TestSupport::GoneWithin;
using TestSupport::KillAndReap;
using TestSupport::Pointers;
using TestSupport::PrivateXServer;
using TestSupport::ReadAll;
using TestSupport::WaitForExit;
constexpr int kTries = 3;
// Without a display the program ends at once rather than waiting for one to come; at once is
// generous, as a busy machine takes seconds to start and end any program (3.5 s seen with
// several builds beside the tests), and a program that waits for a display waits far longer.
constexpr auto kPromptly = std::chrono::seconds(10);

// A display number that no server uses now (for a display that is not there).
std::string FreeDisplay()
{
    for (int n = 987; n < 1100; ++n) {
        struct stat st;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":1099";
}

// Whether the server shows a mapped top-level window within the limit.
bool WaitForViewableWindow(const std::string& display, std::chrono::milliseconds limit)
{
    // The program's windows come and go while they are looked at (the splash): a question about
    // one that has just gone fails with BadWindow, which Xlib's own handler answers by ending
    // this process. The failed question simply finds nothing.
    const XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    struct Restore {
        XErrorHandler handler;
        ~Restore() { XSetErrorHandler(handler); }
    } restore{previous};
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    bool found = false;
    for (const auto end = Clock::now() + limit; !found && Clock::now() < end;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                found = XGetWindowAttributes(connection, children[i], &attributes) && attributes.map_state == IsViewable;
            }
            XFree(children);
        }
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(connection);
    return found;
}

// The program, its standard error read through a pipe.
struct Program {
    pid_t pid = -1;
    int errorFd = -1;

    explicit Program(std::vector<std::string> env)
    {
        int error[2];
        if (pipe(error) != 0)
            return;
        std::string path = OSTREL_PROGRAM;
        pid = fork();
        if (pid == 0) {
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(error[1], 2);
            close(error[0]);
            std::vector<char*> envp = Pointers(env);
            char* argv[] = {path.data(), nullptr};
            execve(path.c_str(), argv, envp.data());
            _exit(127);
        }
        close(error[1]);
        errorFd = error[0];
    }
    ~Program()
    {
        if (pid > 0 && kill(pid, 0) == 0)
            KillAndReap(pid);
        if (errorFd >= 0)
            close(errorFd);
    }
};

long CountLines(const std::string& text)
{
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Standard error without the log's banner, which a started program writes there first: what is
// left says why the program ended.
std::string WithoutBanner(const std::string& text)
{
    std::string rest = text;
    for (const char* start : {"Varnix Ostrel\n", "Build Time:"}) {
        if (rest.compare(0, std::strlen(start), start) == 0)
            rest.erase(0, rest.find('\n') == std::string::npos ? rest.size() : rest.find('\n') + 1);
    }
    return rest;
}

} // namespace

TEST(ProgramSession, WithoutAUsableDisplayItEndsAtOnceSayingWhich)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    const std::string missing = FreeDisplay();
    struct Case { const char* name; std::optional<std::string> display; std::string named; };
    const Case cases[] = {
        {"a display that is not there", missing, missing},
        {"no DISPLAY at all", std::nullopt, "DISPLAY"},
        {"an empty DISPLAY", std::string(), "DISPLAY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(ChildEnvironment({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", std::nullopt},
                                          {"SDL_VIDEODRIVER", std::string("offscreen")}}));
        ASSERT_GT(program.pid, 0);
        const auto started = Clock::now();
        const std::optional<int> status = WaitForExit(program.pid, std::chrono::seconds(20));
        ASSERT_TRUE(status) << "still running: it runs hidden";
        program.pid = -1;
        EXPECT_LT(Clock::now() - started, kPromptly);
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string error = ReadAll(program.errorFd);
        EXPECT_EQ(CountLines(error), 1) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST(ProgramSession, LosingTheDisplayEndsTheProgramWithOneLine)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    for (int signal : {SIGKILL, SIGTERM}) {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", try " + std::to_string(attempt));
            PrivateXServer server;
            ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
            Program program(ChildEnvironment({{"DISPLAY", server.Display()}, {"WAYLAND_DISPLAY", std::nullopt}}));
            ASSERT_GT(program.pid, 0);
            ASSERT_TRUE(WaitForViewableWindow(server.Display(), std::chrono::seconds(90))) << server.Display();
            server.Stop(signal);
            // The wait is the limit: on a busy machine a program that ends at once still takes
            // seconds to be scheduled through its teardown, so a shorter bound measures the load.
            const std::optional<int> status = WaitForExit(program.pid, std::chrono::seconds(20));
            ASSERT_TRUE(status) << "the program kept running without its display";
            program.pid = -1;
            EXPECT_TRUE(WIFEXITED(*status));
            EXPECT_EQ(WEXITSTATUS(*status), 1);
            const std::string error = ReadAll(program.errorFd);
            EXPECT_EQ(error.find("Build Time:"), error.find('\n') + 1) << "the banner came first: " << error;
            EXPECT_EQ(CountLines(WithoutBanner(error)), 1) << error;
            EXPECT_NE(error.find(server.Display()), std::string::npos) << error;
        }
    }
}

TEST(ProgramSession, CtrlCInATerminalEndsTheRunAndLeavesNothingBehind)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    // As ./run.sh starts it: through the script that provides a display when there is none.
    // Without a display the script starts its own X server, which must outlive the program's
    // teardown and then go too.
    const std::string script = std::string(OSTREL_SOURCE_DIR) + "/scripts/with-display.sh";
    for (bool ownDisplay : {false, true}) {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            SCOPED_TRACE(std::string(ownDisplay ? "with DISPLAY" : "without DISPLAY") + ", try " + std::to_string(attempt));
            std::optional<PrivateXServer> server;
            if (ownDisplay) {
                server.emplace();
                ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
            }
            std::vector<std::string> env = ChildEnvironment(
                {{"DISPLAY", ownDisplay ? std::optional<std::string>(server->Display()) : std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt}});
            int terminal = -1;
            const pid_t shell = forkpty(&terminal, nullptr, nullptr, nullptr);
            ASSERT_GE(shell, 0);
            if (shell == 0) {
                std::vector<char*> envp = Pointers(env);
                std::string bash = "bash", program = OSTREL_PROGRAM;
                char* argv[] = {bash.data(), const_cast<char*>(script.c_str()), program.data(), nullptr};
                execve("/bin/bash", argv, envp.data());
                _exit(127);
            }
            std::string output;
            auto drain = [&] {
                pollfd p{terminal, POLLIN, 0};
                char buffer[1024];
                while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
                    const ssize_t n = read(terminal, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    output.append(buffer, static_cast<size_t>(n));
                }
            };
            // The program has started once it has printed its banner; give it a moment to open its
            // window (earlier, Ctrl-C would simply end it before anything was set up).
            for (const auto end = Clock::now() + std::chrono::seconds(30);
                 output.find("Build Time") == std::string::npos && Clock::now() < end;) {
                drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_NE(output.find("Build Time"), std::string::npos) << output;
            for (const auto end = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < end;) {
                drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::set<pid_t> run = Descendants(shell);
            EXPECT_EQ(run.size(), ownDisplay ? 0u : 2u) << "the script runs the program itself and, without a display, Xvfb";
            run.insert(shell);

            const char interrupt = 3; // what the terminal turns into SIGINT for its foreground group
            ASSERT_EQ(write(terminal, &interrupt, 1), 1);
            const std::optional<int> status = WaitForExit(shell, std::chrono::seconds(20), drain);
            if (!status) {
                KillAndReap(shell);
                for (pid_t pid : run)
                    kill(pid, SIGKILL);
            }
            close(terminal);
            ASSERT_TRUE(status) << "the terminal never came back:\n" << output;
            ASSERT_TRUE(WIFEXITED(*status)) << output;
            EXPECT_TRUE(WEXITSTATUS(*status) == 0 || WEXITSTATUS(*status) == 130) << WEXITSTATUS(*status) << "\n" << output;
            for (pid_t pid : run)
                EXPECT_TRUE(GoneWithin(pid, std::chrono::seconds(10))) << "process " << pid << " of the run is still there";
        }
    }
}
