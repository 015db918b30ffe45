#include "framework/app/BaseHooks.h"

#include "base/BaseServices.h"
#include "base/WorkAbandon.h"
#include "framework/app/GlEntryPoints.h"
#include "platform/AppWindow.h"

namespace Zorbel {

namespace {

void DeleteBuffersThroughTable(int32_t count, const uint32_t* names)
{
    if (PFNGLDELETEBUFFERSARBPROC fn = GetBufferObjectTable().glDeleteBuffersARB)
        fn(count, names);
}

} // namespace

bool StartDispatch()
{
    // The main thread rests in the window system's wait while nothing happens; whatever another
    // thread posts to it must end that rest, or the post would wait for the next slow beat.
    Qel::ProcedureQueue* queue = Qel::GetMainQueue();
    if (queue)
        queue->SetPostHook(&Platform::WakeEventLoop);
    // A window made again in the same process (the tests' applications) rebuilds in full.
    Qel::ResumeWork();
    if (Qel::StartBackgroundThread())
        return true;
    if (queue)
        queue->SetPostHook(nullptr);
    return false;
}

void StopDispatch()
{
    // The program is ending: a rebuild pass or an export still running gives up instead of
    // holding the end for as long as it takes (tens of seconds on a large picture). A save
    // finishes.
    Qel::AbandonWork();
    Qel::StopBackgroundThread();
    if (Qel::ProcedureQueue* queue = Qel::GetMainQueue())
        queue->SetPostHook(nullptr);
}

void DrainMainQueue()
{
    if (Qel::ProcedureQueue* queue = Qel::GetMainQueue())
        queue->Drain();
}

void DeleteQueuedGlBuffers() { Qel::DeletePendingGlBuffers(); }

void InstallGlBufferDeleter(PFNGLDELETEBUFFERSARBPROC deleter)
{
    Qel::SetGlDeleteBuffersFunction(deleter ? &DeleteBuffersThroughTable : nullptr);
}

} // namespace Zorbel
