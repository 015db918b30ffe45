#include "base/Thread.h"

#include <atomic>
#include <exception>

#include "platform/ThreadSupport.h"

namespace Qel::Threading {

namespace {

// -1: starts never fail on purpose. Otherwise the number of starts still allowed to succeed.
std::atomic<int64_t> g_startFailureCountdown{-1};

bool StartShouldFail()
{
    int64_t left = g_startFailureCountdown.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0)
            return true;
        if (g_startFailureCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return false;
    }
    return false;
}

} // namespace

void Thread::SetStartFailureCountdown(int64_t successes)
{
    g_startFailureCountdown.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

Thread::~Thread()
{
    ScopedLock lock(mutex_);
    JoinLocked();
}

void Thread::ThreadMain(ICallback* entry, uint32_t id)
{
    Platform::AdoptThreadId(id);
    entry->Run();
}

bool Thread::Start(const ICallback& entry)
{
    ScopedLock lock(mutex_);
    JoinLocked();

    if (entry.Clone(nullptr, 0) > kEntryStorageBytes)
        return false;
    entry.Clone(storage_, kEntryStorageBytes);
    entry_ = reinterpret_cast<ICallback*>(storage_);

    if (StartShouldFail()) {
        DestroyEntry();
        return false;
    }
    const uint32_t id = Platform::ReserveThreadId();
    try {
        handle_ = std::thread(&Thread::ThreadMain, entry_, id);
    } catch (const std::exception&) {
        DestroyEntry();
        return false;
    }
    threadId_ = id;
    return true;
}

void Thread::Join()
{
    ScopedLock lock(mutex_);
    JoinLocked();
}

bool Thread::IsRunning()
{
    ScopedLock lock(mutex_);
    return handle_.joinable();
}

uint32_t Thread::GetId()
{
    ScopedLock lock(mutex_);
    return threadId_;
}

void Thread::JoinLocked()
{
    if (handle_.joinable()) {
        if (handle_.get_id() == std::this_thread::get_id()) {
            // The thread is letting go of itself: it runs to its end on its own. Its entry
            // callback is still in use, so it is abandoned rather than destroyed.
            handle_.detach();
            threadId_ = 0;
            entry_ = nullptr;
            return;
        }
        handle_.join();
        threadId_ = 0;
    }
    DestroyEntry();
}

void Thread::DestroyEntry()
{
    if (entry_ != nullptr) {
        entry_->~ICallback();
        entry_ = nullptr;
    }
}

} // namespace Qel::Threading
