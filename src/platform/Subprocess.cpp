#include "platform/Subprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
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
void CollectOutput(int fd, size_t maxBytes, ProcessResult& result)
{
    char buffer[4096];
    for (;;) {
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

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, size_t maxOutputBytes)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty())
        return result;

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
        || posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3) != 0)
        return result;

    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environ);
    writeEnd.Close();
    if (error != 0) {
        result.outcome = error == ENOENT ? ProcessResult::Outcome::kNotFound
                                         : ProcessResult::Outcome::kStartFailed;
        return result;
    }

    CollectOutput(readEnd.fd, maxOutputBytes, result);
    readEnd.Close();

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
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
