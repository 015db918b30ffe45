#include "base/Memory.h"

#include <atomic>
#include <cstdlib>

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
    Platform::ReturnFreedPages();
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
