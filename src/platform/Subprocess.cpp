#include "platform/Subprocess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

// Closes a descriptor once, on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    bool ready = false;
    ~SpawnActions()
    {
        if (ready)
            posix_spawn_file_actions_destroy(&actions);
    }
};

// Reads the pipe until the child closes its end, keeping at most maxBytes.
void CollectOutput(int fd, size_t maxBytes, ProcessResult& result, const std::function<void()>& whileWaiting)
{
    char buffer[4096];
    for (;;) {
        if (whileWaiting) {
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, kProcessWaitIntervalMs);
            if (polled == 0 || (polled < 0 && errno == EINTR)) {
                whileWaiting();
                continue;
            }
        }
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        size_t room = maxBytes - result.output.size();
        size_t keep = size_t(got) < room ? size_t(got) : room;
        result.output.append(buffer, keep);
        if (keep < size_t(got))
            result.outputTruncated = true;
    }
}

enum class Lookup { kFound, kNotFound, kNotRunnable };

// A regular file that we may execute; anything else there is "found but cannot be started".
Lookup Probe(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Lookup::kNotFound : Lookup::kNotRunnable;
    if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return Lookup::kNotRunnable;
    return Lookup::kFound;
}

// Finds the program as execvp would: a name with a '/' is taken as it is, any other is looked
// for in each folder of PATH (the C library's default when PATH is unset). The lookup is ours
// rather than posix_spawnp's because where the spawn runs under user-mode emulation (the
// 32-bit build under qemu-i386) a failed exec in the child never reaches the parent: it would
// show as a program that exited with 127 instead of one that is missing.
Lookup FindProgram(const std::string& name, std::string& path)
{
    if (name.find('/') != std::string::npos) {
        path = name;
        return Probe(path);
    }
    const char* variable = std::getenv("PATH");
    const std::string folders = variable != nullptr ? variable : "/bin:/usr/bin";
    Lookup outcome = Lookup::kNotFound;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        // An empty entry stands for the working directory, as execvp reads it.
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        const Lookup found = Probe(candidate);
        if (found == Lookup::kFound) {
            path = candidate;
            return found;
        }
        if (found == Lookup::kNotRunnable)
            outcome = found;
        if (end == folders.size())
            return outcome;
        start = end + 1;
    }
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, size_t maxOutputBytes,
                         const std::function<void()>& whileWaiting, StandardError standardError)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty())
        return result;
    std::string program;
    switch (FindProgram(argv[0], program)) {
    case Lookup::kFound:
        break;
    case Lookup::kNotFound:
        result.outcome = ProcessResult::Outcome::kNotFound;
        return result;
    case Lookup::kNotRunnable:
        return result;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return result;
    Descriptor readEnd{ends[0]};
    Descriptor writeEnd{ends[1]};

    SpawnActions spawn;
    if (posix_spawn_file_actions_init(&spawn.actions) != 0)
        return result;
    spawn.ready = true;
    // dup2 clears close-on-exec on the copy, so only 0, 1 and 2 survive into the child; the
    // closefrom drops any descriptor a library opened without O_CLOEXEC.
    if (posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0) != 0
        || posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, 1) != 0
        || (standardError == StandardError::kCollected
            && posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, 2) != 0)
        || posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3) != 0)
        return result;

    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), &spawn.actions, nullptr, args.data(), environ);
    writeEnd.Close();
    if (error != 0) {
        result.outcome = error == ENOENT ? ProcessResult::Outcome::kNotFound
                                         : ProcessResult::Outcome::kStartFailed;
        return result;
    }

    CollectOutput(readEnd.fd, maxOutputBytes, result, whileWaiting);
    readEnd.Close();

    int status = 0;
    pid_t waited;
    for (;;) {
        // A child may close its output before it ends; the caller still gets its calls.
        waited = ::waitpid(pid, &status, whileWaiting ? WNOHANG : 0);
        if (waited < 0 && errno == EINTR)
            continue;
        if (waited == 0) {
            whileWaiting();
            ::poll(nullptr, 0, kProcessWaitIntervalMs);
            continue;
        }
        break;
    }
    if (waited != pid) {
        result.outcome = ProcessResult::Outcome::kStartFailed;
        return result;
    }
    if (WIFEXITED(status)) {
        result.outcome = ProcessResult::Outcome::kExited;
        result.exitStatus = WEXITSTATUS(status);
    } else {
        result.outcome = ProcessResult::Outcome::kKilled;
    }
    return result;
}

} // namespace Platform
