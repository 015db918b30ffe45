#pragma once
// A pool of worker threads for per-row and per-block work. ParallelFor cuts a range into equal
// chunks of ceil(n / workers), hands chunk k to worker k and returns; the caller then waits on
// the idle event until every chunk is done. Workers without a chunk are not woken.
//
// Caller protocol (RunParallelFor does all of it):
//   ScopedLock lock(pool.GetMutex());      one job per pool at a time
//   if (pool.ParallelFor(range, callback))
//       pool.WaitIdle();
//
// The callback is copied into each worker's job and called once per chunk with the chunk's range
// as its first argument: a member callback with its other arguments bound (MemFnCallback1R ...
// MemFnCallback4R, the first bound argument being the range), a MemFnCallback1, or any copyable
// object callable with the range. Jobs may write the caller's data without locks, each on its own
// rows: the caller is blocked until all of them are done. A job must not start a batch on its own
// pool (it would wait for itself).
//
// A batch started from abandonable work (base/WorkAbandon.h) is abandonable on the workers too:
// once the program's end raises the flag, its chunks that have not begun are skipped, and the
// callback's own row loops can ask ShouldAbandonWork() on the worker as on the caller.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "base/Callback.h"
#include "base/Lock.h"
#include "base/Memory.h"
#include "base/Thread.h"
#include "base/WorkAbandon.h"
#include "platform/Event.h"

namespace Qel::Threading {

// The half-open range [begin, end); T is int or unsigned.
template <typename T>
struct Range {
    T begin;
    T end;
};

namespace Detail {

// A chunk's job, built in place in a worker's job buffer.
class _ICallback {
public:
    virtual ~_ICallback() = default;
    virtual void Run() = 0;
};

template <typename C, typename T>
void InvokeChunk(C& callback, const Range<T>& chunk)
{
    if constexpr (std::is_invocable_v<C&, const Range<T>&>)
        callback(chunk);
    else
        callback.Invoke(chunk);
}
// A member callback with bound arguments: the chunk replaces the first one, the rest are bound.
template <typename Obj, typename R, typename A, typename... Rest, typename T>
void InvokeChunk(BoundMemFnCallback<Obj, R, A, Rest...>& callback, const Range<T>& chunk)
{
    callback.template InvokeWithBound<sizeof...(Rest)>(chunk);
}

// Marks the calling thread as running a chunk for as long as it lives (see IsRunningChunk).
class ChunkScope {
public:
    ChunkScope();
    ~ChunkScope();
    ChunkScope(const ChunkScope&) = delete;
    ChunkScope& operator=(const ChunkScope&) = delete;
};

template <typename C, typename T>
class _ParalellCallback final : public _ICallback {
public:
    _ParalellCallback(const C& callback, const Range<T>& range)
        : callback_(callback), range_(range), abandonable_(IsInAbandonableWork()), givenUp_(GetGiveUpFlag())
    {
    }
    void Run() override
    {
        ChunkScope chunk;
        AbandonableWork scope(abandonable_, givenUp_);
        if (!ShouldAbandonWork())
            InvokeChunk(callback_, range_);
    }

private:
    C callback_;
    Range<T> range_;
    bool abandonable_; // the starting thread's state, carried to the worker
    const std::atomic<bool>* givenUp_;
};

} // namespace Detail

class ThreadPool {
public:
    // Pools never have more workers than this, whatever the processor count says.
    static constexpr uint32_t kMaxWorkers = 1024;

    // One worker per processor.
    ThreadPool();
    // workerCount workers (at least 1, at most kMaxWorkers). When a worker cannot be started the
    // pool is left without workers and runs every range on the calling thread.
    explicit ThreadPool(uint32_t workerCount);
    // Waits for the batch in progress, then ends and joins every worker.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Starts one batch over range (the caller holds GetMutex()). Waits first for the previous
    // batch to end. True means the whole range will have been processed once WaitIdle returns:
    // an empty range does nothing, a pool without workers runs the range here, and a chunk whose
    // job cannot be allocated runs here too. False only for a reversed range (nothing runs).
    // Abandonable work that the program's end gives up is the one exception: its chunks that
    // have not begun are skipped, and the callers check the flag before using the result.
    template <typename T, typename C>
    bool ParallelFor(const Range<T>& range, const C& callback);

    // The whole caller protocol: lock, ParallelFor, wait, unlock.
    template <typename T, typename C>
    bool RunParallelFor(const Range<T>& range, const C& callback);

    // Waits until no batch is in progress.
    void WaitIdle();
    // The same for the thread that started the batch: meanwhile it runs what waits beside its
    // work (base/WorkAbandon.h) each time some starts to wait, the workers going on.
    void WaitIdleRunningWorkAside();
    Mutex& GetMutex() { return poolMutex_; }
    // True while the calling thread runs a chunk of any pool's batch, as a worker or as a caller
    // making up for a worker: such a thread must not start a batch of its own.
    static bool IsRunningChunk();
    // True while the calling thread waits for a batch of this pool and runs work beside it
    // meanwhile: that work must not start a batch of its own here (it would wait for the first).
    bool IsWaitedOnByThisThread() const;
    // Workers running; 0 when they could not be started.
    uint32_t GetWorkerCount() const { return workerCount_; }

private:
    struct Worker {
        Worker(ThreadPool* owner, uint32_t position) : pool(owner), index(position) {}
        ~Worker() { MemFree(jobBuffer); }
        void Loop();

        ThreadPool* pool;
        uint32_t index; // creation order, which is also chunk order
        Thread thread;
        Platform::Event wake; // auto-reset: one batch per Set
        void* jobBuffer = nullptr;
        uint32_t jobCapacity = 0;
        Detail::_ICallback* job = nullptr; // written by the caller before wake, cleared by the worker
        bool chunkOnCaller = false;        // the caller's own note: this batch's chunk runs on it
    };

    void StartWorkers(uint32_t count);
    void StopWorkers();
    // Makes room for a job of the given size in worker's buffer; null when it cannot be had.
    static void* JobBuffer(Worker& worker, uint32_t bytes);
    // Wakes those of the first `chunks` workers that got a job.
    void Release(uint32_t chunks);
    void Finished();
    template <typename T, typename C>
    bool BuildJob(Worker& worker, const C& callback, const Range<T>& chunk);

    // Uncounted: work run beside a batch (WaitIdleRunningWorkAside) may start while the batch
    // lock is held. Only the background thread starts batches on the second pool and others only
    // try its lock (RunBulkWork), so no thread that such work waits for waits for this lock.
    Mutex poolMutex_{Mutex::Counting::kUncounted};
    Worker* workers_ = nullptr;
    uint32_t workerCount_ = 0;
    Platform::Event idleEvent_{Platform::Event::Mode::ManualReset, true};
    Mutex countersMutex_{Mutex::Counting::kUncounted};
    uint32_t jobCount_ = 0;
    uint32_t finishedCount_ = 0;
    bool stopping_ = false;
};

template <typename T, typename C>
bool ThreadPool::BuildJob(Worker& worker, const C& callback, const Range<T>& chunk)
{
    using Job = Detail::_ParalellCallback<C, T>;
    static_assert(alignof(Job) <= alignof(std::max_align_t), "job buffers are malloc-aligned");
    void* buffer = JobBuffer(worker, uint32_t(sizeof(Job)));
    worker.chunkOnCaller = buffer == nullptr;
    if (buffer == nullptr)
        return false;
    worker.job = ::new (buffer) Job(callback, chunk);
    return true;
}

template <typename T, typename C>
bool ThreadPool::ParallelFor(const Range<T>& range, const C& callback)
{
    WaitIdle();
    if (range.end < range.begin)
        return false;
    // 64-bit arithmetic: a range over all of int or unsigned has 2^32 - 1 elements.
    const uint64_t n = uint64_t(int64_t(range.end) - int64_t(range.begin));
    if (n == 0)
        return true;
    auto chunkRange = [&](uint64_t first, uint64_t last) {
        return Range<T>{T(int64_t(range.begin) + int64_t(first)), T(int64_t(range.begin) + int64_t(last))};
    };
    const uint32_t workers = workerCount_;
    if (workers == 0) {
        Detail::_ParalellCallback<C, T> job(callback, range);
        job.Run();
        return true;
    }
    const uint64_t chunk = (n + workers - 1) / workers;
    uint32_t jobs = 0;
    for (uint64_t offset = 0; offset < n; offset += chunk, ++jobs) {
        const uint64_t last = offset + chunk < n ? offset + chunk : n;
        // A worker left without a job in this batch (no buffer) is made up for below.
        BuildJob(workers_[jobs], callback, chunkRange(offset, last));
    }
    Release(jobs);
    for (uint32_t k = 0; k < jobs; ++k) {
        if (!workers_[k].chunkOnCaller)
            continue;
        workers_[k].chunkOnCaller = false;
        const uint64_t first = uint64_t(k) * chunk;
        const uint64_t last = first + chunk < n ? first + chunk : n;
        Detail::_ParalellCallback<C, T> job(callback, chunkRange(first, last));
        job.Run();
    }
    return true;
}

template <typename T, typename C>
bool ThreadPool::RunParallelFor(const Range<T>& range, const C& callback)
{
    ScopedLock lock(poolMutex_);
    if (!ParallelFor(range, callback))
        return false;
    WaitIdleRunningWorkAside();
    return true;
}

} // namespace Qel::Threading
