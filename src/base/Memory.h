#pragma once
// Every container, string and counted object of the program takes its memory here: plain
// malloc/realloc/free, so that blocks can move between owners that only know the C heap.
// Nothing here throws; a failed allocation is a null result.
//
// Tests can make allocations fail on purpose (SetAllocationFailureCountdown) to check that
// every growing operation leaves its object unchanged when memory runs out.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Qel {

void* MemAlloc(size_t bytes);
// Like realloc: on failure the old block stays valid and untouched.
void* MemRealloc(void* block, size_t bytes);
void MemFree(void* block);
// Hands the pages of freed blocks back to the system (see Platform::ReturnFreedPages): for a
// thread that has just freed many large blocks that other threads allocated.
void ReturnFreedPages();

// The same, on a thread kept for it: the caller returns at once and never waits for the C
// library's walk over every heap, which after a photograph has gone gives back hundreds of
// megabytes page range by page range (a frame held for a sixth of a second). Asks that come while
// a return runs fold into one more return after it. Where no thread can be had, the pages go
// back on the caller's thread.
void ReturnFreedPagesInBackground();
// Waits until every return asked for so far has run; false when timeoutMs passed first. For
// whoever must see the pages gone (tests that read the resident memory).
bool WaitForFreedPageReturns(uint32_t timeoutMs);
// Test hook: what a return (either of the two above) runs in place of giving the pages back, on
// the thread that returns them; null restores the C library's return.
void SetFreedPageReturnForTesting(void (*returnPages)());

// A release freed a picture's blocks (a footage's derived data, a footage, a project), most of
// them allocated on the workers: their pages wait to go back. Any thread may note it; the frame
// loop gives them back once when it next comes to rest, as it does after uploads, and not at
// once: while work goes on the heaps keep free pages for the next blocks of that size.
void NoteReleasedPages();
// True once after any release was noted, and clears the note: the caller gives the pages back.
bool TakeReleasedPages();

// Test hook: after `successes` more allocations (MemAlloc or MemRealloc) succeed, every further
// one fails until the countdown is reset. A negative value turns failure injection off. The hook
// is process-wide: it affects allocations on every thread.
void SetAllocationFailureCountdown(int64_t successes);

// Turns failure injection on for one scope and off again when the scope ends.
class ScopedAllocationFailure {
public:
    explicit ScopedAllocationFailure(int64_t successes = 0) { SetAllocationFailureCountdown(successes); }
    ~ScopedAllocationFailure() { SetAllocationFailureCountdown(-1); }
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

// The allocator type that containers and counted objects take as a parameter.
struct Allocator {
    static void* Alloc(size_t bytes) { return MemAlloc(bytes); }
    static void* Realloc(void* block, size_t bytes) { return MemRealloc(block, bytes); }
    static void Free(void* block) { MemFree(block); }
};

// Bytes for count elements of elementSize, or 0 when the product does not fit a size_t.
// Callers treat 0 for a non-zero count as an allocation failure.
inline size_t CheckedBytes(uint64_t count, uint64_t elementSize)
{
    if (elementSize != 0 && count > uint64_t(PTRDIFF_MAX) / elementSize)
        return 0;
    return size_t(count * elementSize);
}

// Builds an object in memory from Allocator; null when the memory cannot be had. Objects built
// this way are destroyed with Delete (or by the last release of a counted pointer).
template <typename T, typename Alloc = Allocator, typename... Args>
T* New(Args&&... args)
{
    void* block = Alloc::Alloc(sizeof(T));
    if (!block)
        return nullptr;
    return ::new (block) T(std::forward<Args>(args)...);
}

template <typename T, typename Alloc = Allocator>
void Delete(T* object)
{
    if (!object)
        return;
    void* block = object;
    if constexpr (std::is_polymorphic_v<T>)
        block = dynamic_cast<void*>(object);
    object->~T();
    Alloc::Free(block);
}

} // namespace Qel
