#pragma once
// Deferred work of a model object on the background thread: its full processing once it is
// enabled, incremental processing on request, and the release of what it derived once it is
// disabled. Requests made while an incremental run is queued fold into that run. Every posted
// run holds a counted reference to the object, so the object lives until its run has finished
// even when every other holder let go; pending counts the runs posted and not yet finished.
#include <cstdint>

#include "base/BaseServices.h"
#include "base/Callback.h"
#include "base/Lock.h"
#include "base/Memory.h"

namespace Ostrel::Projects::Detail {

template <typename Base>
class ProcessMixin : public Base {
public:
    // Posts the full run, once: nothing while already enabled.
    void EnableProcess()
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        if (enabled_)
            return;
        enabled_ = true;
        PostRun(&ProcessMixin::RunFull);
    }

    // Posts the release run, once: nothing while not enabled.
    void DisableProcess()
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        if (!enabled_)
            return;
        enabled_ = false;
        PostRun(&ProcessMixin::RunRelease);
    }

    // Posts an incremental run unless one is queued already; nothing while not enabled. True
    // when a run is queued now (this one or an earlier one); false when none will come.
    bool RequestProcess()
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        if (!enabled_)
            return false;
        if (queued_)
            return true;
        queued_ = true;
        if (!PostRun(&ProcessMixin::RunIncremental))
            queued_ = false;
        return queued_;
    }

    // Posts an incremental run for this call alone, even when one is queued already (each of
    // the project's requests gets its own run, in the order asked); nothing while not enabled.
    // True when it was posted.
    bool QueueOwnProcessRun()
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return enabled_ && PostRun(&ProcessMixin::RunOwn);
    }

    bool IsProcessEnabled() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return enabled_;
    }
    int32_t GetPendingProcessCount() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return pending_;
    }

protected:
    using Base::Base;

    // Enabled from the start without a full run (the project, while it is being built).
    void MarkProcessEnabled()
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        enabled_ = true;
    }

    // The runs, on the background thread, without the data mutex.
    virtual void Process() {}
    virtual void ProcessIncremental() {}
    virtual void ReleaseDerived() {}
    // The run QueueOwnProcessRun queues, once for each call.
    virtual void ProcessOwnRun() { ProcessIncremental(); }

private:
    using Run = void (ProcessMixin::*)();

    // Under the data mutex, so runs reach the queue in the order they were asked for.
    bool PostRun(Run run)
    {
        Qel::ProcedureQueue* queue = Qel::GetBackgroundQueue();
        ++pending_;
        if (queue != nullptr && queue->PostCallback(Qel::PMemFnCallback0<ProcessMixin, void>(this, run)))
            return true;
        --pending_; // lost: nothing will run
        return false;
    }
    void Finished()
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        --pending_;
    }

    void RunFull()
    {
        Process();
        Finished();
    }
    void RunIncremental()
    {
        {
            Qel::Threading::ScopedLock lock(this->GetMutex());
            queued_ = false;
        }
        ProcessIncremental();
        Finished();
    }
    void RunOwn()
    {
        ProcessOwnRun();
        Finished();
    }
    void RunRelease()
    {
        ReleaseDerived();
        // What it dropped was mostly the workers' blocks: their pages go back at the next rest.
        Qel::NoteReleasedPages();
        Finished();
    }

    bool enabled_ = false;
    bool queued_ = false;
    int32_t pending_ = 0;
};

} // namespace Ostrel::Projects::Detail
