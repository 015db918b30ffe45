#pragma once
// How much memory the machine has: the ceiling for the grids a picture needs, which are checked
// before they are allocated because Linux grants more than it can give and the out-of-memory
// killer ends the program later instead of failing the allocation.
#include <cstddef>
#include <cstdint>

namespace Platform {

// Physical memory of the machine in bytes; 0 when it cannot be read.
uint64_t PhysicalMemoryBytes();

// Asks the kernel to back the whole 2 MB spans of a freshly allocated block with huge pages
// where it keeps them for blocks that ask (transparent huge pages in "madvise" mode). A grid of
// hundreds of megabytes then costs hundreds of page faults on first touch instead of tens of
// thousands; under a hypervisor each small fault is dearly paid. Contents are not changed; a
// kernel without the feature ignores the advice.
void AdviseHugePages(void* block, size_t bytes);

// Gives the pages of freed blocks back to the kernel. Blocks freed on another thread than the
// one that allocated them go back to the allocating thread's heap, where the C library keeps
// them resident (a photograph's tiles, built on the workers and freed once the main thread has
// handed them to GL, stayed resident beside their GL copies: up to a third of the peak).
void ReturnFreedPages();

// The program's allocator keeps the pages of a large block it frees for the next block of that
// size, rather than giving them back at every free (ReturnFreedPages still gives them back when
// asked). A software GL allocates and frees buffers of megabytes for every block it draws, and
// each fresh page then costs a fault: the frames of a turning view spent most of their time so.
// Called once at start, before any thread but the first runs.
void KeepFreedPagesForReuse();

} // namespace Platform
