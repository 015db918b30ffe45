// A crash inside the GL driver right after the X server went away is reported as the lost
// display it is; any other crash stays a crash. A request the X server refuses is said and
// survived.
#include "platform/AppWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/PrivateXServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::PrivateXServer;

std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds limit)
{
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// In a forked child: standard error into the pipe, and the private server as the only display.
void UseDisplayInChild(const PrivateXServer& server, int errorFd)
{
    dup2(errorFd, 2);
    setenv("DISPLAY", server.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

// Everything the child wrote to the pipe's read end so far (the child has ended).
std::string ReadWritten(int fd)
{
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

TEST(AppWindow, ARequestTheServerRefusesIsSaidAndTheProgramGoesOn)
{
    // As when a clipboard requestor's window is gone before the answer: Xlib's own handler
    // would end the program, unsaved work and all.
    PrivateXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    int error[2];
    ASSERT_EQ(pipe(error), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UseDisplayInChild(server, error[1]);
        if (!Platform::StartVideo())
            _exit(2);
        SDL_Window* window = SDL_CreateWindow("refused", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            _exit(3);
        ::Display* display = info.info.x11.display;
        // A window that has gone by the time the request arrives: BadWindow.
        const ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 4, 4, 0, 0, 0);
        XDestroyWindow(display, gone);
        const unsigned char name = 'x';
        XChangeProperty(display, gone, XA_WM_NAME, XA_STRING, 8, PropModeReplace, &name, 1);
        XSync(display, False);
        std::fprintf(stderr, "gone 0x%lx\nstill here\n", static_cast<unsigned long>(gone));
        std::fflush(stderr);
        _exit(0);
    }
    close(error[1]);
    const std::optional<int> status = WaitForExit(child, std::chrono::seconds(20));
    const std::string text = ReadWritten(error[0]);
    close(error[0]);
    ASSERT_TRUE(status) << "the child hung";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << text;
    const size_t at = text.find("gone 0x");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string id = text.substr(at + 5, text.find('\n', at) - at - 5);
    EXPECT_NE(text.find("ostrel: the X server refused a request (error 3, request 18.0, resource " + id + ")\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("still here\n"), std::string::npos) << text;
}

TEST(AppWindow, CrashAfterTheDisplayWentIsReportedAsTheLostDisplay)
{
    for (bool serverGone : {true, false}) {
        SCOPED_TRACE(serverGone ? "server gone" : "server still there");
        PrivateXServer server;
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        int started[2], go[2], error[2];
        ASSERT_EQ(pipe(started), 0);
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(error), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UseDisplayInChild(server, error[1]);
            const char ok = Platform::StartVideo() ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = write(started[1], &ok, 1);
            char c = 0;
            n = read(go[0], &c, 1);
            raise(SIGSEGV); // as the driver's null reply would
            _exit(3);
        }
        close(started[1]);
        close(go[0]);
        close(error[1]);
        char ok = 0;
        pollfd p{started[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 20000), 1);
        ASSERT_EQ(read(started[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y');
        if (serverGone)
            server.Stop(SIGKILL);
        const char c = 'g';
        ASSERT_EQ(write(go[1], &c, 1), 1);
        const std::optional<int> status = WaitForExit(child, std::chrono::seconds(10));
        ASSERT_TRUE(status) << "the crash handler hung";
        std::string text = ReadWritten(error[0]);
        close(started[0]);
        close(go[1]);
        close(error[0]);
        if (serverGone) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
            EXPECT_EQ(text, "ostrel: lost the connection to display " + server.Display() + "\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << *status;
            // Under qemu-i386 (a kernel that runs no 32-bit programs) the emulator reports the
            // crash itself; that line is the emulator's, not the program's.
            const std::string emulator = "qemu: uncaught target signal 11";
            if (text.compare(0, emulator.size(), emulator) == 0 && text.find('\n') == text.size() - 1)
                text.clear();
            EXPECT_EQ(text, "");
        }
    }
}
