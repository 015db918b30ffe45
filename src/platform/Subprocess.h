#pragma once
// Runs a helper program (the desktop's chooser dialogs) and collects what it prints. The
// program is looked up on PATH as execvp would and started with posix_spawn and an argument
// vector, never through a shell, so nothing in an argument is ever interpreted. Its standard
// input reads /dev/null, its standard output comes back through a pipe, its standard error is
// shared with ours unless the caller collects it too, and no other descriptor of this process
// reaches it.
#include <cstddef>
#include <functional>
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

// How often a wait calls its whileWaiting function.
inline constexpr int kProcessWaitIntervalMs = 50;

// Where the child's standard error goes: to ours, or into the collected output, interleaved
// with its standard output in the order the child wrote them.
enum class StandardError { kShared, kCollected };

// Starts argv[0] (looked up on PATH) with argv and waits until it has ended; the child is
// always reaped. Output beyond maxOutputBytes is read and dropped so that the child never
// blocks on a full pipe. An empty argv gives kStartFailed. While the child runs, whileWaiting
// (when set) is called about every kProcessWaitIntervalMs, so that a caller with a window can
// keep it answering during a helper program's dialog.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         size_t maxOutputBytes = kDefaultMaxProcessOutput,
                         const std::function<void()>& whileWaiting = {},
                         StandardError standardError = StandardError::kShared);

} // namespace Platform
