#include "framework/app/FrameSeams.h"

#include "framework/app/Input.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/RootWindow.h"

namespace Zorbel {

namespace {

// Tests replace these; the program runs them as installed here.
FrameSeams DefaultSeams()
{
    FrameSeams seams;
    seams.inputOnMessage = Input::OnMessage;
    seams.updateStereoCursor = StereoCursor::Update;
    seams.drawRoots = Windows::RenderRoots;
    seams.drawStereoCursor = StereoCursor::Draw;
    return seams;
}

FrameSeams g_seams = DefaultSeams();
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
