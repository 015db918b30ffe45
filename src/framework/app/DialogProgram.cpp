#include "framework/app/DialogProgram.h"

#include <cstdio>
#include <utility>

#include "platform/Subprocess.h"

namespace Zorbel {

void ReportDialogTrouble(const std::string& line)
{
    std::fprintf(stderr, "Ostrel: %s\n", line.c_str());
    std::fflush(stderr);
}

DialogAnswer AskDialogProgram(const std::vector<std::string>& argv, const char* what, size_t maxOutput,
                              const std::function<void()>& whileWaiting, DialogText& answer)
{
    Platform::ProcessResult run = Platform::RunProcess(argv, maxOutput, whileWaiting);
    const std::string dialog = std::string("the ") + what + " (" + (argv.empty() ? std::string() : argv[0]) + ")";
    switch (run.outcome) {
    case Platform::ProcessResult::Outcome::kNotFound:
        return DialogAnswer::kMissing;
    case Platform::ProcessResult::Outcome::kStartFailed:
        ReportDialogTrouble(dialog + " could not be started");
        return DialogAnswer::kFailed;
    case Platform::ProcessResult::Outcome::kKilled:
        ReportDialogTrouble(dialog + " was ended by a signal");
        return DialogAnswer::kFailed;
    case Platform::ProcessResult::Outcome::kExited:
        break;
    }
    if (run.exitStatus == kDialogCancelStatus)
        return DialogAnswer::kCancelled;
    if (run.exitStatus != 0) {
        ReportDialogTrouble(dialog + " failed with status " + std::to_string(run.exitStatus));
        return DialogAnswer::kFailed;
    }
    answer.text = std::move(run.output);
    if (!answer.text.empty() && answer.text.back() == '\n')
        answer.text.pop_back();
    answer.truncated = run.outputTruncated;
    return DialogAnswer::kText;
}

} // namespace Zorbel
