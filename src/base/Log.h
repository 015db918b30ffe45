#pragma once
// The program's log: one line at a time, for failures the user should hear about but that need
// no answer (a footage whose grids did not fit in memory). Lines go to standard error until the
// program points the sink elsewhere (the log window); any thread may write.
namespace Qel {

// Receives one line of UTF-8 text without its line break. It may be called on any thread.
using LogSink = void (*)(const char* line);

// Replaces the sink; null restores standard error.
void SetLogSink(LogSink sink);

// Hands one line to the sink.
void WriteLogLine(const char* line);

} // namespace Qel
