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

#include "support/PrivateXServer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::PrivateXServer;
constexpr int kTries = 3;
constexpr auto kPromptly = std::chrono::seconds(2);

// The environment of this process with some names set (value) or removed (nullopt).
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& change : changes)
            changed = changed || change.first == name;
        if (!changed)
            env.push_back(entry);
    }
    for (const auto& change : changes)
        if (change.second)
            env.push_back(change.first + "=" + *change.second);
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Waits for the child to end; the wait status, or nothing when it is still running after limit.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& whileWaiting = {})
{
    const auto end = Clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return std::nullopt;
}

void KillAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What the ended program wrote; does not wait for anyone else who may hold the pipe open.
std::string ReadAll(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return text;
    }
}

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

// Every process below pid, from the parent links in /proc.
std::set<pid_t> Descendants(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> links; // (pid, parent)
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t child = std::atoi(entry->d_name);
            if (child <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            links.emplace_back(child, parent);
        }
        closedir(proc);
    }
    std::set<pid_t> found{pid};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [child, parent] : links)
            if (found.count(parent) && found.insert(child).second)
                grew = true;
    }
    found.erase(pid);
    return found;
}

bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    // A zombie has ended; it only waits for its parent to collect the status.
    return text.empty() || (close != std::string::npos && text.compare(close + 2, 1, "Z") == 0);
}

} // namespace

TEST(ProgramSession, WithoutAUsableDisplayItEndsAtOnceSayingWhich)
{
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
    for (int signal : {SIGKILL, SIGTERM}) {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", try " + std::to_string(attempt));
            PrivateXServer server;
            ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
            Program program(ChildEnvironment({{"DISPLAY", server.Display()}, {"WAYLAND_DISPLAY", std::nullopt}}));
            ASSERT_GT(program.pid, 0);
            ASSERT_TRUE(WaitForViewableWindow(server.Display(), std::chrono::seconds(20))) << server.Display();
            server.Stop(signal);
            const auto stopped = Clock::now();
            const std::optional<int> status = WaitForExit(program.pid, std::chrono::seconds(20));
            ASSERT_TRUE(status) << "the program kept running without its display";
            program.pid = -1;
            EXPECT_LT(Clock::now() - stopped, kPromptly);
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
                EXPECT_TRUE(Gone(pid)) << "process " << pid << " of the run is still there";
        }
    }
}
