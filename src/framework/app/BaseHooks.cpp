#include "framework/app/BaseHooks.h"

#include "base/BaseServices.h"
#include "framework/app/GlEntryPoints.h"

namespace Zorbel {

namespace {

void DeleteBuffersThroughTable(int32_t count, const uint32_t* names)
{
    if (PFNGLDELETEBUFFERSARBPROC fn = GetBufferObjectTable().glDeleteBuffersARB)
        fn(count, names);
}

} // namespace

bool StartDispatch() { return Qel::StartBackgroundThread(); }

void StopDispatch() { Qel::StopBackgroundThread(); }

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
