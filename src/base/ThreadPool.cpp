#include "base/ThreadPool.h"

#include "platform/ThreadSupport.h"

namespace Qel::Threading {

namespace {

// Chunks being run by this thread (a caller's chunk may itself run a pool's batch inline).
thread_local uint32_t t_chunkDepth = 0;
// The pool whose batch this thread waits for while it runs work beside it.
thread_local const ThreadPool* t_waitedPool = nullptr;

// How often a batch wait looks again for waiting work it had to leave while another thread
// waited for its work.
constexpr uint32_t kAwaitedWorkSliceMs = 20;

} // namespace

Detail::ChunkScope::ChunkScope()
{
    ++t_chunkDepth;
}

Detail::ChunkScope::~ChunkScope()
{
    --t_chunkDepth;
}

bool ThreadPool::IsRunningChunk()
{
    return t_chunkDepth != 0;
}

bool ThreadPool::IsWaitedOnByThisThread() const
{
    return t_waitedPool == this;
}

ThreadPool::ThreadPool() : ThreadPool(Platform::ProcessorCount()) {}

ThreadPool::ThreadPool(uint32_t workerCount)
{
    StartWorkers(workerCount);
}

ThreadPool::~ThreadPool()
{
    WaitIdle();
    StopWorkers();
}

void ThreadPool::WaitIdle()
{
    idleEvent_.Wait();
}

void ThreadPool::WaitIdleRunningWorkAside()
{
    WorkAside* aside = GetWorkAside();
    if (aside == nullptr || Threading::LocksHeldByThisThread() != 0) {
        idleEvent_.Wait();
        return;
    }
    Platform::Event* events[] = {&idleEvent_, &aside->GetWaitingEvent()};
    for (;;) {
        const int released = Platform::Event::WaitAny(events, 2);
        if (released == 1) {
            const ThreadPool* outer = t_waitedPool;
            t_waitedPool = this;
            const bool ran = RunWorkAside(*aside);
            t_waitedPool = outer;
            if (ran)
                continue;
            // Another thread waits for this work: what waits beside it runs once that wait is
            // over, looked for again a slice later (a rare moment: a picture read twice at once).
            if (idleEvent_.Wait(kAwaitedWorkSliceMs))
                return;
            aside->GetWaitingEvent().Set();
            continue;
        }
        if (released != 0)
            idleEvent_.Wait();
        return;
    }
}

void ThreadPool::StartWorkers(uint32_t count)
{
    if (count == 0)
        count = 1;
    if (count > kMaxWorkers)
        count = kMaxWorkers;
    workers_ = static_cast<Worker*>(MemAlloc(CheckedBytes(count, sizeof(Worker))));
    if (workers_ == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        Worker* worker = ::new (&workers_[i]) Worker(this, i);
        workerCount_ = i + 1;
        FunctionCallback entry([](void* record) { static_cast<Worker*>(record)->Loop(); }, worker);
        if (!worker->thread.Start(entry)) {
            // All or nothing: a pool short of workers would cut ranges unevenly for no gain.
            StopWorkers();
            return;
        }
    }
}

void ThreadPool::StopWorkers()
{
    {
        ScopedLock lock(countersMutex_);
        stopping_ = true;
    }
    for (uint32_t i = 0; i < workerCount_; ++i)
        workers_[i].wake.Set();
    for (uint32_t i = 0; i < workerCount_; ++i) {
        workers_[i].thread.Join();
        workers_[i].~Worker();
    }
    MemFree(workers_);
    workers_ = nullptr;
    workerCount_ = 0;
}

void* ThreadPool::JobBuffer(Worker& worker, uint32_t bytes)
{
    if (worker.jobCapacity >= bytes)
        return worker.jobBuffer;
    // Grown to exactly the size asked; kept between batches.
    MemFree(worker.jobBuffer);
    worker.jobBuffer = MemAlloc(bytes);
    worker.jobCapacity = worker.jobBuffer != nullptr ? bytes : 0;
    return worker.jobBuffer;
}

void ThreadPool::Release(uint32_t chunks)
{
    uint32_t jobs = 0;
    for (uint32_t k = 0; k < chunks; ++k)
        jobs += workers_[k].chunkOnCaller ? 0 : 1;
    if (jobs == 0)
        return;
    {
        ScopedLock lock(countersMutex_);
        jobCount_ = jobs;
        finishedCount_ = 0;
        idleEvent_.Reset();
    }
    for (uint32_t k = 0; k < chunks; ++k) {
        if (!workers_[k].chunkOnCaller)
            workers_[k].wake.Set();
    }
}

void ThreadPool::Finished()
{
    ScopedLock lock(countersMutex_);
    if (++finishedCount_ == jobCount_) {
        jobCount_ = 0;
        finishedCount_ = 0;
        idleEvent_.Set();
    }
}

void ThreadPool::Worker::Loop()
{
    for (;;) {
        wake.Wait();
        {
            ScopedLock lock(pool->countersMutex_);
            if (pool->stopping_)
                return;
        }
        if (job != nullptr) {
            job->Run();
            job->~_ICallback();
            job = nullptr;
        }
        pool->Finished();
    }
}

} // namespace Qel::Threading
