#include "platform/MachineMemory.h"

#include <unistd.h>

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

} // namespace Platform
