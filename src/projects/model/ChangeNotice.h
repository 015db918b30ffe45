#pragma once
// The two halves of the change path that every mixin shares: recording a change's command in
// the project's history, and delivering the change notice on the main thread.
//
// A notice is a bound member call (the mixin's deliver operation, the object as a plain pointer,
// the sender by value). It runs through the main queue's PostOrRun: on the main thread after
// everything queued before it, from any other thread posted and waited for, so the caller goes
// on only once the listeners have seen the change. The caller holds a counted reference to the
// object for the whole wait, which is what keeps the plain pointer valid. No lock of the changed
// object may be held here.
#include "base/BaseServices.h"
#include "base/Callback.h"
#include "projects/model/Command.h"
#include "projects/model/CommandHistory.h"

namespace Ostrel::Projects::Detail {

template <typename Notice>
void DeliverOnMainThread(const Notice& notice)
{
    if (Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue()) {
        mainQueue->PostOrRun(notice);
        return;
    }
    // No dispatch queues at all (tools and tests without the frame): the caller is the only
    // thread there is.
    Notice copy(notice);
    copy.Run();
}

// Hands a new command to the history of project. A command that could not be built (null) is
// simply not recorded; the change itself stands. The steps it pushes out land in dropped, which
// the caller declares before taking the object's data mutex so they are released after it.
template <typename ProjectPtr, typename CommandPointer>
void RecordInHistory(const ProjectPtr& project, const CommandPointer& command, CommandHistory::DroppedSteps& dropped)
{
    if (project && command)
        project->GetCommandHistory().Record(CommandPtr(command.Get()), dropped);
}

} // namespace Ostrel::Projects::Detail
