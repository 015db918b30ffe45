#pragma once
// The background thread: it owns the background queue and runs its procedures (loading, saving,
// exports, footage processing) one at a time, sleeping between posts. Start and Stop are called
// on the thread that owns the main queue, which Start adopts for that thread.
#include "base/ProcedureQueue.h"
#include "base/Thread.h"
#include "platform/Event.h"

namespace Qel {

class BackgroundThread {
public:
    BackgroundThread(ProcedureQueue& mainQueue, ProcedureQueue& backgroundQueue);
    // Stops a thread that is still running.
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // Makes the calling thread the owner of the main queue, starts the thread and waits until
    // it has adopted the background queue. False when the thread cannot be started (the main
    // queue is then left without an owner again). True at once when it already runs.
    bool Start();
    // Serves the main queue until both queues are idle (the background thread may be waiting
    // for the main thread), then ends the thread and runs whatever is still pending in the
    // background queue and then the main queue on the calling thread, leaving both ownerless.
    void Stop();
    bool IsRunning() { return thread_.IsRunning(); }

private:
    void Body();

    ProcedureQueue& mainQueue_;
    ProcedureQueue& backgroundQueue_;
    Threading::Thread thread_;
    Platform::Event ready_;
    Platform::Event quit_;
};

} // namespace Qel
