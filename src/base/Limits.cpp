#include "base/Limits.h"

#include <atomic>
#include <cstddef>

#include "platform/MachineMemory.h"

namespace Qel {

namespace {

std::atomic<uint64_t> g_ceiling{0};

uint64_t Ceiling()
{
    const uint64_t forced = g_ceiling.load(std::memory_order_relaxed);
    if (forced != 0)
        return forced;
    static const uint64_t machine = Platform::PhysicalMemoryBytes();
    // Unknown: only the address space limits the block.
    return machine != 0 ? machine : UINT64_MAX;
}

} // namespace

bool FitsMachineMemory(uint64_t count, uint64_t elementSize)
{
    if (elementSize == 0 || count == 0)
        return true;
    if (count > uint64_t(PTRDIFF_MAX) / elementSize)
        return false;
    return count * elementSize <= Ceiling();
}

void SetMachineMemoryCeiling(uint64_t bytes)
{
    g_ceiling.store(bytes, std::memory_order_relaxed);
}

} // namespace Qel
