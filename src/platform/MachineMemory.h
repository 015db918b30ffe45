#pragma once
// How much memory the machine has: the ceiling for the grids a picture needs, which are checked
// before they are allocated because Linux grants more than it can give and the out-of-memory
// killer ends the program later instead of failing the allocation.
#include <cstdint>

namespace Platform {

// Physical memory of the machine in bytes; 0 when it cannot be read.
uint64_t PhysicalMemoryBytes();

} // namespace Platform
