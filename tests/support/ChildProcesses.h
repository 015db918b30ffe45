#pragma once
// Running the built program as a child process of the test: its environment, a wait for its end
// bounded by a limit, and the processes it left below itself.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace TestSupport {

// The environment of this process with some names set (value) or removed (nullopt); the
// software GL renderer always, since the tests run without a GPU.
inline std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes)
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

// The texts as the null-ended pointer array that execve takes; valid while texts lives.
inline std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Waits for the child to end; the wait status, or nothing when it is still running after limit.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit,
                                      const std::function<void()>& whileWaiting = {})
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

inline void KillAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What the ended program wrote; does not wait for anyone else who may hold the pipe open.
inline std::string ReadAll(int fd)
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

// The state letter, the parent and the processor time of a process, from /proc; nothing once it
// has gone. A process that is ending can vanish between the open and the read, leaving a short
// or empty text: that counts as gone, never as a fault.
struct ProcessStat {
    char state = 0;
    pid_t parent = 0;
    std::optional<long long> cpuTicks; // of all its threads, user and system, in clock ticks
};
inline std::optional<ProcessStat> ReadProcessStat(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "pid (name) state parent ...": the name may hold spaces and brackets, so the last ')' ends it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    ProcessStat result;
    if (!(fields >> result.state >> result.parent))
        return std::nullopt;
    // Then group, session, terminal, its group, flags and four fault counts; then user and system time.
    long long skipped = 0, user = 0, system = 0;
    for (int i = 0; i < 9; ++i)
        fields >> skipped;
    if (fields >> user >> system)
        result.cpuTicks = user + system;
    return result;
}

// Every process below pid, from the parent links in /proc.
inline std::set<pid_t> Descendants(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> links; // (pid, parent)
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t child = std::atoi(entry->d_name);
            if (child <= 0)
                continue;
            if (const std::optional<ProcessStat> stat = ReadProcessStat(entry->d_name))
                links.emplace_back(child, stat->parent);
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

// Whether the process has ended: no longer listed, or only waiting for its parent to collect
// the status (a zombie, or dead while being collected).
inline bool Gone(pid_t pid)
{
    const std::optional<ProcessStat> stat = ReadProcessStat(std::to_string(pid));
    return !stat || stat->state == 'Z' || stat->state == 'X' || stat->state == 'x';
}

// Whether the process has ended within limit: one that was just signalled still runs its exit
// for a moment, longer on a loaded machine.
inline bool GoneWithin(pid_t pid, std::chrono::milliseconds limit)
{
    for (const auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        if (Gone(pid))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
    }
}

} // namespace TestSupport
