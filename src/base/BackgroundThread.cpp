#include "base/BackgroundThread.h"


namespace Qel {

namespace {
// While stopping, the main thread wakes at least this often to look at both queues again; a
// post to the main queue wakes it at once.
constexpr uint32_t kStopPollMs = 2;
} // namespace

BackgroundThread::BackgroundThread(ProcedureQueue& mainQueue, ProcedureQueue& backgroundQueue)
    : mainQueue_(mainQueue), backgroundQueue_(backgroundQueue)
{
}

BackgroundThread::~BackgroundThread()
{
    Stop();
}

bool BackgroundThread::Start()
{
    if (thread_.IsRunning())
        return true;
    mainQueue_.Adopt();
    quit_.Reset();
    ready_.Reset();
    Threading::FunctionCallback body([](void* self) { static_cast<BackgroundThread*>(self)->Body(); }, this);
    if (!thread_.Start(body)) {
        mainQueue_.Detach();
        return false;
    }
    ready_.Wait();
    return true;
}

void BackgroundThread::Body()
{
    backgroundQueue_.Adopt();
    ready_.Set();
    Platform::Event* events[] = {&backgroundQueue_.PostEvent(), &quit_};
    for (;;) {
        int which = Platform::Event::WaitAny(events, 2);
        if (which != 0)
            return; // quit, or a failed wait
        backgroundQueue_.Drain();
    }
}

void BackgroundThread::Stop()
{
    if (!thread_.IsRunning())
        return;
    // Only emptiness counts for the main queue: this thread is its owner, so a drain in
    // progress there can only be the one that called Stop.
    for (;;) {
        const bool mainEmpty = mainQueue_.PendingCount() == 0;
        if (mainEmpty && backgroundQueue_.IsIdle())
            break;
        if (mainEmpty)
            mainQueue_.PostEvent().Wait(kStopPollMs);
        else
            mainQueue_.Drain();
    }
    quit_.Set();
    thread_.Join();
    backgroundQueue_.Detach();
    mainQueue_.Detach();
}

} // namespace Qel
