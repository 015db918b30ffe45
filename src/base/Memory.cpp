#include "base/Memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/MachineMemory.h"

namespace Qel {

namespace {

// -1: no failure injection. Otherwise the number of allocations still allowed to succeed.
std::atomic<int64_t> g_failureCountdown{-1};

std::atomic<bool> g_releasedPages{false};

// Blocks from this size on are the grids and bitmaps of whole pictures, written through soon
// after they are allocated: they ask for huge pages (see Platform::AdviseHugePages).
constexpr size_t kHugePageAdviceBytes = size_t(4) << 20;

bool ShouldFail()
{
    int64_t left = g_failureCountdown.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0)
            return true;
        if (g_failureCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return false;
    }
    return false;
}

std::atomic<void (*)()> g_pageReturnForTesting{nullptr};

void GivePagesBack()
{
    if (void (*const returnPages)() = g_pageReturnForTesting.load(std::memory_order_acquire))
        returnPages();
    else
        Platform::ReturnFreedPages();
}

// The thread that gives pages back for others. It waits on its own lock only, which no caller
// holds for longer than it takes to count an ask. The object is never destroyed and its thread
// never joined: it waits for asks until the process ends, and an end during a return does not
// wait for it.
class PageReturner {
public:
    // False when the thread could not be started; nothing was asked then.
    bool Ask()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            try {
                std::thread(&PageReturner::Run, this).detach();
            } catch (const std::system_error&) {
                return false;
            }
            started_ = true;
        }
        ++asked_;
        wake_.notify_one();
        return true;
    }

    bool WaitDone(uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t target = asked_;
        return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return returned_ >= target; });
    }

private:
    [[noreturn]] void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return asked_ != returned_; });
            // One return serves every ask made before it began.
            const uint64_t serving = asked_;
            lock.unlock();
            GivePagesBack();
            lock.lock();
            returned_ = serving;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool started_ = false;
    uint64_t asked_ = 0;
    uint64_t returned_ = 0;
};

PageReturner& Returner()
{
    // Built in place on first use and never destroyed (see above).
    alignas(PageReturner) static unsigned char storage[sizeof(PageReturner)];
    static PageReturner* const returner = ::new (storage) PageReturner;
    return *returner;
}

} // namespace

void* MemAlloc(size_t bytes)
{
    if (ShouldFail())
        return nullptr;
    // malloc(0) may answer null; callers treat null as failure, so ask for one byte instead.
    void* block = std::malloc(bytes ? bytes : 1);
    if (bytes >= kHugePageAdviceBytes)
        Platform::AdviseHugePages(block, bytes);
    return block;
}

void* MemRealloc(void* block, size_t bytes)
{
    if (ShouldFail())
        return nullptr;
    void* grown = std::realloc(block, bytes ? bytes : 1);
    if (bytes >= kHugePageAdviceBytes)
        Platform::AdviseHugePages(grown, bytes);
    return grown;
}

void MemFree(void* block)
{
    std::free(block);
}

void ReturnFreedPages()
{
    GivePagesBack();
}

void ReturnFreedPagesInBackground()
{
    if (!Returner().Ask())
        GivePagesBack();
}

bool WaitForFreedPageReturns(uint32_t timeoutMs) { return Returner().WaitDone(timeoutMs); }

void SetFreedPageReturnForTesting(void (*returnPages)())
{
    g_pageReturnForTesting.store(returnPages, std::memory_order_release);
}

void NoteReleasedPages()
{
    g_releasedPages.store(true, std::memory_order_release);
}

bool TakeReleasedPages()
{
    return g_releasedPages.exchange(false, std::memory_order_acq_rel);
}

void SetAllocationFailureCountdown(int64_t successes)
{
    g_failureCountdown.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

} // namespace Qel
