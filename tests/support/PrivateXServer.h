#pragma once
// A virtual X server of the test's own, so that killing it disturbs nobody else. The server
// picks a free display number itself and writes it to a pipe once it takes connections, so test
// programs running side by side never share or remove one another's. Display() is empty when
// Xvfb did not start within 20 seconds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport {

class PrivateXServer {
public:
    // screen as Xvfb takes it: width x height x depth.
    explicit PrivateXServer(const std::string& screen = "1024x768x24")
    {
        using Clock = std::chrono::steady_clock;
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Ends with the test however the test ends (a crash, a time-out's kill): a server
            // nobody stops would hold its display number and memory for good.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != test)
                _exit(125);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            fcntl(ready[1], F_SETFD, 0);
            setsid(); // out of the test's process group
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   screen.c_str(), static_cast<char*>(nullptr));
            // Tests with stand-in programs keep PATH to their own folder; the package puts it here.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                  screen.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        for (const auto end = Clock::now() + std::chrono::seconds(20); pid_ > 0 && Clock::now() < end;) {
            pollfd p{ready[0], POLLIN, 0};
            if (poll(&p, 1, 100) != 1)
                continue;
            char c = 0;
            if (read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ready[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display_ = ":" + number;
        else if (pid_ > 0)
            Stop(SIGKILL);
    }
    ~PrivateXServer() { Stop(SIGTERM); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }

    // Ends the server with signal and waits for it; nothing once it has ended.
    void Stop(int signal)
    {
        if (pid_ > 0) {
            kill(pid_, signal);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            // A killed server leaves its lock and socket behind.
            if (!display_.empty()) {
                unlink(("/tmp/.X" + display_.substr(1) + "-lock").c_str());
                unlink(("/tmp/.X11-unix/X" + display_.substr(1)).c_str());
            }
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Points DISPLAY at a server of the test's own for as long as it lives: for tests that move the
// pointer or the focus, which tests running beside them on a shared server would disturb.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& screen = "1024x768x24") : server_(screen)
    {
        if (const char* display = std::getenv("DISPLAY"))
            previous_ = display;
        if (!server_.Display().empty())
            setenv("DISPLAY", server_.Display().c_str(), 1);
    }
    ~OwnDisplay()
    {
        if (previous_)
            setenv("DISPLAY", previous_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    bool Ok() const { return !server_.Display().empty(); }

private:
    PrivateXServer server_;
    std::optional<std::string> previous_;
};

} // namespace TestSupport
