// A crash inside the GL driver right after the X server went away is reported as the lost
// display it is; any other crash stays a crash.
#include "platform/AppWindow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

} // namespace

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
            dup2(error[1], 2);
            setenv("DISPLAY", server.Display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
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
        fcntl(error[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(error[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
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
