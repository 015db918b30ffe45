#pragma once
// Runs a helper program (the desktop's chooser dialogs) and collects what it prints. The
// program is looked up on PATH as execvp would and started with posix_spawn and an argument
// vector, never through a shell, so nothing in an argument is ever interpreted. Its standard
// input reads /dev/null, its standard output comes back through a pipe, its standard error is
// shared with ours, and no other descriptor of this process reaches it.
#include <cstddef>
#include <string>
#include <vector>

namespace Platform {

struct ProcessResult {
    enum class Outcome {
        kNotFound,    // no program of that name on PATH
        kStartFailed, // found but could not be started, or the pipe could not be made
        kExited,      // ran and exited; exitStatus holds its status
        kKilled,      // ended by a signal
    };
    Outcome outcome = Outcome::kStartFailed;
    int exitStatus = -1;
    std::string output;       // standard output, at most maxOutputBytes of it
    bool outputTruncated = false;
};

// Default cap on the collected output: the dialogs print one short line.
inline constexpr size_t kDefaultMaxProcessOutput = 64 * 1024;

// Starts argv[0] (looked up on PATH) with argv and waits until it has ended; the child is
// always reaped. Output beyond maxOutputBytes is read and dropped so that the child never
// blocks on a full pipe. An empty argv gives kStartFailed.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         size_t maxOutputBytes = kDefaultMaxProcessOutput);

} // namespace Platform
