#include "framework/app/FrameSeams.h"

namespace Zorbel {

namespace {
FrameSeams g_seams;
FrameState g_frameState;
std::function<void(const char*)> g_trace;
} // namespace

FrameSeams& GetFrameSeams() { return g_seams; }
FrameState& GetFrameState() { return g_frameState; }

void SetFrameTrace(std::function<void(const char*)> trace) { g_trace = std::move(trace); }

void TraceStep(const char* step)
{
    if (g_trace)
        g_trace(step);
}

} // namespace Zorbel
