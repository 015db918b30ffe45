#include "platform/ThreadSupport.h"

#include <sched.h>

#include <atomic>
#include <thread>

namespace Platform {

namespace {
std::atomic<uint32_t> nextThreadId{1};
thread_local uint32_t currentThreadId = 0;
} // namespace

uint32_t ReserveThreadId()
{
    uint32_t id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    if (id == 0) // after four billion threads the counter wraps; 0 stays reserved
        id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

void AdoptThreadId(uint32_t id)
{
    currentThreadId = id;
}

uint32_t CurrentThreadId()
{
    if (currentThreadId == 0)
        currentThreadId = ReserveThreadId();
    return currentThreadId;
}

uint32_t ProcessorCount()
{
    // The affinity mask is what a container or taskset actually grants; the online count is the
    // fallback when it can't be read.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return uint32_t(count);
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

} // namespace Platform
