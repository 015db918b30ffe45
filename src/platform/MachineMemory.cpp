#include "platform/MachineMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Platform {

uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    const uint64_t p = uint64_t(pages), s = uint64_t(pageSize);
    return p > UINT64_MAX / s ? UINT64_MAX : p * s;
}

void AdviseHugePages(void* block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20; // x86-64 and arm64 with 4 KB base pages
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (block != nullptr && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
    (void)block;
    (void)bytes;
#endif
}

void ReturnFreedPages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void KeepFreedPagesForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to the largest size the C library lets come from its heaps (32 MB, or 512 KB in
    // a 32-bit process), and a free top of the heap up to the trim size before it is given back.
    constexpr bool kWide = sizeof(void*) == 8;
    mallopt(M_MMAP_THRESHOLD, kWide ? 32 << 20 : 512 << 10);
    mallopt(M_TRIM_THRESHOLD, kWide ? 512 << 20 : 64 << 20);
#endif
}

} // namespace Platform
