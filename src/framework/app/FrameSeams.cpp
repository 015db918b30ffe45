#include "framework/app/FrameSeams.h"

#include "framework/app/Camera.h"
#include "framework/app/Input.h"
#include "framework/app/Skin.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/RootWindow.h"

namespace Zorbel {

namespace {

// The parts of the frame that exist are installed from the start; tests replace them.
FrameSeams DefaultSeams()
{
    FrameSeams seams;
    seams.inputOnMessage = Input::OnMessage;
    seams.startInput = Input::Start;
    seams.shutdownInput = Input::Shutdown;
    seams.isImeComposing = Input::IsImeComposing;
    seams.pollInput = Input::Poll;
    seams.navigateCamera = Camera::Navigate;
    seams.updateStereoCursor = StereoCursor::Update;
    seams.rebuildCursorQuad = StereoCursor::RefreshQuad;
    seams.isMouseCaptured = Input::IsCaptured;
    seams.loadSkin = Skin::Load;
    seams.resetFrameState = [] {
        Camera::Reset();
        StereoCursor::Reset();
    };
    seams.deleteCursorAndSkin = [] {
        StereoCursor::DeleteQuad();
        Skin::Delete();
    };
    seams.drawStereoCursor = StereoCursor::Draw;
    seams.updateRoots = Windows::UpdateRoots;
    seams.layoutRoots = Windows::LayoutRoots;
    seams.createOverlayRoot = Windows::CreateOverlayRoot;
    seams.releaseRoots = Windows::ReleaseRoots;
    seams.drawRoots = Windows::RenderRoots;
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
