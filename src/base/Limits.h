#pragma once
// The one cap on any block whose size comes from outside input (pixels, elements, points,
// archive entries). Sizes read from files are computed in 64 bits and checked here; anything
// above the cap is treated exactly like an allocation failure.
#include <cstdint>

namespace Qel {

// 1 GiB: a 16384 x 16384 ARGB picture is exactly this size.
inline constexpr uint64_t kMaxBlockBytes = uint64_t(1) << 30;

// The deepest nesting of footage or composite folders a project may hold: an item at the top
// is at level 1, one inside a top-level folder at level 2. A file nesting deeper is refused as
// damaged. The explorer mirrors the folders as nested windows, and the window tree is shown to
// handle this depth.
inline constexpr uint32_t kMaxFolderDepth = 1000;

// True when count elements of elementSize bytes stay within the cap (no 64-bit overflow either).
inline constexpr bool FitsBlockCap(uint64_t count, uint64_t elementSize = 1)
{
    if (elementSize == 0)
        return true;
    return count <= kMaxBlockBytes / elementSize;
}

// The grids and working blocks that the user's own pictures need (position grids, depth grids,
// the reducer's working data) are not held to the cap: they may be as large as the machine can
// hold. True when count elements of elementSize bytes stay within the machine's physical memory
// (Linux grants more than it can give, so a block beyond it would end the program later instead
// of failing here) and within the address space of this build.
bool FitsMachineMemory(uint64_t count, uint64_t elementSize = 1);

// Test hook: a lower ceiling for FitsMachineMemory, in bytes; 0 restores the machine's own.
void SetMachineMemoryCeiling(uint64_t bytes);

class ScopedMachineMemoryCeiling {
public:
    explicit ScopedMachineMemoryCeiling(uint64_t bytes) { SetMachineMemoryCeiling(bytes); }
    ~ScopedMachineMemoryCeiling() { SetMachineMemoryCeiling(0); }
    ScopedMachineMemoryCeiling(const ScopedMachineMemoryCeiling&) = delete;
    ScopedMachineMemoryCeiling& operator=(const ScopedMachineMemoryCeiling&) = delete;
};

} // namespace Qel
