#include "projects/model/RequestsBesidePasses.h"

#include <utility>

#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

// The scope of a pass -------------------------------------------------------------------------

PassScope::PassScope(Qel::IntrusivePtr<Project> project) : project_(std::move(project))
{
    if (project_)
        scope_.emplace(project_->GetPassesStopFlag(), static_cast<Qel::WorkAside&>(*project_));
    else
        scope_.emplace();
}

PassScope::~PassScope() = default;

bool PassScope::IsStoppedForRequest()
{
    return Qel::ShouldAbandonWork() && !Qel::IsWorkAbandoned();
}

// Requests marked waiting (main thread) and cleared (background thread) ------------------------

void Project::MarkRequestWaiting(uint32_t operation)
{
    if (operation == kMovieExportOperation || operation == kNoOperation)
        return;
    passesStop_.store(operation == kLoadOperation, std::memory_order_relaxed);
    waitingRequest_.store(operation, std::memory_order_release);
    requestWaits_.Set();
}

void Project::WakeUploadWaitsForRequest()
{
    if (!ArePassesLeavingTilesForLater())
        return;
    // A pass waiting for the frames to take its tiles hears it at once.
    for (const FootagePtr& footage : footages_.Snapshot()) {
        if (footage && footage->GetKind() == IFootage::k2D) {
            if (const Qel::IntrusivePtr<_2DFootage::Mesh> mesh = static_cast<_2DFootage&>(*footage).GetMesh())
                mesh->WakeUploadWaits();
        }
    }
}

void Project::ClearRequestWaiting()
{
    waitingRequest_.store(kNoOperation, std::memory_order_release);
    passesStop_.store(false, std::memory_order_relaxed);
}

bool Project::ArePassesLeavingTilesForLater() const
{
    const uint32_t waiting = waitingRequest_.load(std::memory_order_acquire);
    return waiting == kLoadOperation || waiting == kModelExportOperation;
}

// At a pass's checkpoint (background thread, no lock held) ------------------------------------

void Project::RunWaitingWork()
{
    switch (waitingRequest_.load(std::memory_order_acquire)) {
    case kSaveOperation:
        WriteWaitingSaveInsidePass();
        break;
    case kModelExportOperation:
        BeginWaitingExportInsidePass();
        break;
    default: // an open stops the pass through its flag; nothing else waits
        break;
    }
}

void Project::WriteWaitingSaveInsidePass()
{
    // A save finishes whole, also inside a pass that the program's end gives up; and nothing runs
    // at the save's own checkpoints.
    const Qel::AbandonableWork whole(false);
    uint64_t request = 0;
    {
        ScopedLock lock(GetMutex());
        if (pendingOperation_ != kSaveOperation)
            return;
        request = requestNumber_;
    }
    RunPendingOperation(request);
}

void Project::BeginWaitingExportInsidePass()
{
    uint32_t operation = kNoOperation;
    {
        ScopedLock lock(GetMutex());
        operation = pendingOperation_;
    }
    // The notices are delivered once; the export itself runs in its own run, once the passes
    // asked before it have built the stages it reads.
    if (operation == kModelExportOperation)
        DeliverBeginOnce(operation);
}

} // namespace Ostrel::Projects
