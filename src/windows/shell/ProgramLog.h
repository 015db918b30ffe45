#pragma once
// Where the program's log lines go while the frame runs: standard error, where a user who
// started the program from a terminal reads them, and the overlay's log window, which the
// console's "show log" brings up. Every line the program writes (the banner, a skipped
// argument, a failed rebuild) goes through Qel::WriteLogLine, so both places see the same lines.
namespace Ostrel::ProgramLog {

// Points the base library's log at both places; from another thread a line reaches the window
// through the main thread's queue.
void Install();
// Back to standard error alone (before the overlay goes).
void Remove();

} // namespace Ostrel::ProgramLog
