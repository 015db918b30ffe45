#pragma once
// Running one of the desktop's dialog programs (zenity or kdialog) and reading its one-line
// answer: a missing program, a failed start, a signal, the cancel status and any other failing
// status are told apart, and the line end the program adds is cut off. What the answer must look
// like is the caller's to check. Failures are reported on standard error.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Zorbel {

// How one dialog ended.
enum class DialogAnswer { kText, kCancelled, kFailed, kMissing };

// What the program printed, without the one line end it adds (a line feed before that one is
// part of the answer); truncated: it printed more than maxOutput bytes.
struct DialogText {
    std::string text;
    bool truncated = false;
};

// Both dialog programs exit with 1 when the user cancels or closes the dialog.
inline constexpr int kDialogCancelStatus = 1;

// Writes "Ostrel: line" on standard error.
void ReportDialogTrouble(const std::string& line);

// Runs argv (argv[0] is the program) and waits for it, calling whileWaiting as the platform's
// RunProcess does. `what` names the dialog in the reported lines ("file dialog"); kText fills
// answer, the other outcomes leave it untouched. A missing program is not reported: the caller
// may try the other one.
DialogAnswer AskDialogProgram(const std::vector<std::string>& argv, const char* what, size_t maxOutput,
                              const std::function<void()>& whileWaiting, DialogText& answer);

} // namespace Zorbel
