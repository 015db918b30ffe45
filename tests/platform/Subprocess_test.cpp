// The helper-program runner: arguments reach the program untouched (no shell), its output
// comes back, its end is reported, and it inherits no descriptor but the standard three.
#include "platform/Subprocess.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Platform::ProcessResult;
using Platform::RunProcess;

TEST(Subprocess, ArgumentsArriveAsGivenWithoutAShell)
{
    const std::vector<std::string> args = {"printf", "%s|", "a b", "$HOME", "; echo no", "'q'", "*", ""};
    ProcessResult run = RunProcess(args);
    ASSERT_EQ(run.outcome, ProcessResult::Outcome::kExited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "a b|$HOME|; echo no|'q'|*||");
}

TEST(Subprocess, ReportsHowTheProgramEnded)
{
    struct Case {
        std::vector<std::string> argv;
        ProcessResult::Outcome outcome;
        int status;
    };
    const Case cases[] = {
        {{"sh", "-c", "exit 3"}, ProcessResult::Outcome::kExited, 3},
        {{"sh", "-c", "kill -9 $$"}, ProcessResult::Outcome::kKilled, -1},
        {{"ostrel-no-such-program-anywhere"}, ProcessResult::Outcome::kNotFound, -1},
        {{}, ProcessResult::Outcome::kStartFailed, -1},
        {{"/"}, ProcessResult::Outcome::kStartFailed, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv.back());
        ProcessResult run = RunProcess(c.argv);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.exitStatus, c.status);
    }
}

TEST(Subprocess, OnlyTheStandardDescriptorsReachTheChild)
{
    // A descriptor opened without close-on-exec, as a careless library might.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    ProcessResult run = RunProcess({"sh", "-c", "ls /proc/$$/fd; read line && echo read"});
    ::close(leaked);
    ASSERT_EQ(run.outcome, ProcessResult::Outcome::kExited);
    // The shell holds 0, 1, 2 (and maybe one of its own, 10 and up); stdin reads nothing.
    std::string expectedPrefix = "0\n1\n2\n";
    EXPECT_EQ(run.output.substr(0, expectedPrefix.size()), expectedPrefix) << run.output;
    EXPECT_EQ(run.output.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("read"), std::string::npos);
}

TEST(Subprocess, StandardErrorIsCollectedOnlyWhenAsked)
{
    const std::vector<std::string> args = {"sh", "-c", "echo out; echo err >&2; echo again"};
    ProcessResult shared = RunProcess(args);
    ASSERT_EQ(shared.outcome, ProcessResult::Outcome::kExited);
    EXPECT_EQ(shared.output, "out\nagain\n");
    ProcessResult collected =
        RunProcess(args, Platform::kDefaultMaxProcessOutput, {}, Platform::StandardError::kCollected);
    ASSERT_EQ(collected.outcome, ProcessResult::Outcome::kExited);
    EXPECT_EQ(collected.output, "out\nerr\nagain\n");
}

TEST(Subprocess, LongOutputIsCappedWithoutBlockingTheChild)
{
    ProcessResult run = RunProcess({"head", "-c", "1000000", "/dev/zero"}, 1000);
    ASSERT_EQ(run.outcome, ProcessResult::Outcome::kExited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.size(), 1000u);
    EXPECT_TRUE(run.outputTruncated);
}

} // namespace

TEST(Subprocess, WhileWaitingIsCalledUntilTheProgramEnds)
{
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string output;
    };
    const Case cases[] = {
        {"quiet until it ends", {"sh", "-c", "sleep 0.3; echo done"}, "done\n"},
        // The output closes first; the wait for the end still answers.
        {"output closed early", {"sh", "-c", "exec >&-; sleep 0.3"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const auto start = std::chrono::steady_clock::now();
        ProcessResult run = RunProcess(c.argv, Platform::kDefaultMaxProcessOutput, [&] { ++calls; });
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(run.outcome, ProcessResult::Outcome::kExited);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, c.output);
        // About one call per interval of the wait (at least the 300 ms; longer on a loaded
        // machine), never a busy loop; scheduling may lose a few.
        EXPECT_GE(calls, 2);
        EXPECT_LE(calls, waited / Platform::kProcessWaitIntervalMs + 4) << waited << " ms";
    }
}
