#include "base/BaseServices.h"

#include <atomic>

#include "base/Clipboard.h"
#include "base/Memory.h"

namespace Qel {

namespace {

// Set on the main thread before any other thread can look at them; read from any thread.
std::atomic<ProcedureQueue*> g_mainQueue{nullptr};
std::atomic<ProcedureQueue*> g_backgroundQueue{nullptr};
std::atomic<BackgroundThread*> g_backgroundThread{nullptr};
std::atomic<Threading::ThreadPool*> g_firstPool{nullptr};
std::atomic<Threading::ThreadPool*> g_secondPool{nullptr};
std::atomic<GlBufferDeletion*> g_glBuffers{nullptr};

// Rounds of running one queue's leftovers and then the other's at shutdown, for procedures that
// post to the other queue; a procedure that keeps re-posting itself is cut off after this.
constexpr int kMaxShutdownRounds = 64;

template <typename T>
void DestroyGlobal(std::atomic<T*>& global)
{
    // The accessor answers null before the object goes, so code that runs during its
    // destruction (pending procedures) cannot reach it half torn down.
    Delete(global.exchange(nullptr, std::memory_order_acq_rel));
}

void RunLeftovers(ProcedureQueue* mainQueue, ProcedureQueue* backgroundQueue)
{
    for (int round = 0; round < kMaxShutdownRounds; ++round) {
        if (mainQueue->IsIdle() && backgroundQueue->IsIdle())
            return;
        backgroundQueue->Detach();
        mainQueue->Detach();
    }
}

} // namespace

bool StartBaseServices()
{
    if (g_mainQueue.load() != nullptr)
        return true;
    ProcedureQueue* mainQueue = New<ProcedureQueue>();
    ProcedureQueue* backgroundQueue = New<ProcedureQueue>();
    BackgroundThread* background =
        mainQueue && backgroundQueue ? New<BackgroundThread>(*mainQueue, *backgroundQueue) : nullptr;
    Threading::ThreadPool* first = New<Threading::ThreadPool>();
    Threading::ThreadPool* second = New<Threading::ThreadPool>();
    GlBufferDeletion* glBuffers = New<GlBufferDeletion>();
    if (!mainQueue || !backgroundQueue || !background || !first || !second || !glBuffers) {
        Delete(background);
        Delete(backgroundQueue);
        Delete(mainQueue);
        Delete(second);
        Delete(first);
        Delete(glBuffers);
        return false;
    }
    g_mainQueue.store(mainQueue);
    g_backgroundQueue.store(backgroundQueue);
    g_backgroundThread.store(background);
    g_firstPool.store(first);
    g_secondPool.store(second);
    g_glBuffers.store(glBuffers);
    return true;
}

void ShutdownBaseServices()
{
    ProcedureQueue* mainQueue = g_mainQueue.load();
    ProcedureQueue* backgroundQueue = g_backgroundQueue.load();
    if (mainQueue == nullptr)
        return;
    // The clipboard payload goes first: it may hold model objects whose release posts to the
    // queues or hands GL names to the deletion list, all of which must still be there.
    Zorbel::ClearClipboardData();
    StopBackgroundThread();
    DestroyGlobal(g_backgroundThread);
    RunLeftovers(mainQueue, backgroundQueue);
    DestroyGlobal(g_mainQueue);
    DestroyGlobal(g_backgroundQueue);
    DestroyGlobal(g_firstPool);
    DestroyGlobal(g_secondPool);
    DeletePendingGlBuffers();
    DestroyGlobal(g_glBuffers);
}

bool StartBackgroundThread()
{
    BackgroundThread* background = g_backgroundThread.load();
    return background != nullptr && background->Start();
}

void StopBackgroundThread()
{
    if (BackgroundThread* background = g_backgroundThread.load())
        background->Stop();
}

void RunFrameServices()
{
    if (ProcedureQueue* mainQueue = g_mainQueue.load())
        mainQueue->Drain();
    DeletePendingGlBuffers();
}

ProcedureQueue* GetMainQueue() { return g_mainQueue.load(std::memory_order_acquire); }
ProcedureQueue* GetBackgroundQueue() { return g_backgroundQueue.load(std::memory_order_acquire); }
Threading::ThreadPool* GetFirstWorkerPool() { return g_firstPool.load(std::memory_order_acquire); }
Threading::ThreadPool* GetSecondWorkerPool() { return g_secondPool.load(std::memory_order_acquire); }
GlBufferDeletion* GetGlBufferDeletion() { return g_glBuffers.load(std::memory_order_acquire); }

} // namespace Qel
