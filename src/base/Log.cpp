#include "base/Log.h"

#include <atomic>
#include <cstdio>

namespace Qel {

namespace {

void WriteToStandardError(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

std::atomic<LogSink> g_sink{&WriteToStandardError};

} // namespace

void SetLogSink(LogSink sink)
{
    g_sink.store(sink ? sink : &WriteToStandardError, std::memory_order_release);
}

void WriteLogLine(const char* line)
{
    if (line)
        g_sink.load(std::memory_order_acquire)(line);
}

} // namespace Qel
