#pragma once
// Memory-bound loops over whole-picture blocks (the fills and copies of grids of hundreds of
// megabytes) shared out over the second worker pool. A new picture's first pass writes every
// such block for the first time, and on a machine where each first touch of a page is paid for
// (page faults, and under a hypervisor the host's own), one thread alone spends most of the pass
// there.
//
// Only the thread that runs the passes (the background thread) shares its loops out: it is the
// one that already runs the pool's batches between its stages, and holds no lock that a batch
// of another thread could be waiting for. Everywhere else, and for small loops, the caller runs
// the loop itself, so this is safe to call from any code, pool jobs included.
#include <cstddef>

namespace Qel {

// Loops of fewer bytes than this stay on the caller: a batch costs a few wake-ups.
inline constexpr size_t kBulkWorkBytes = size_t(4) << 20;

// A part [first, last) of a loop over [0, count).
using BulkJob = void (*)(void* context, size_t first, size_t last);

// Runs job over disjoint parts covering [0, count) on the second worker pool and returns true
// once every part has run. False, with nothing run, when the loop should stay on the caller:
// count * bytesPerItem below kBulkWorkBytes, a caller other than the background thread, no pool,
// or a pool busy with another thread's batch.
bool RunBulkWork(size_t count, size_t bytesPerItem, BulkJob job, void* context);

// The same for any callable f(first, last); the caller runs f(0, count) itself when this
// answers false.
template <typename F>
bool RunBulkWork(size_t count, size_t bytesPerItem, const F& f)
{
    return RunBulkWork(
        count, bytesPerItem,
        [](void* context, size_t first, size_t last) { (*static_cast<const F*>(context))(first, last); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// Loops with the fallback built in: the whole range on the caller when it is not shared out.
template <typename F>
void RunBulkWorkOrHere(size_t count, size_t bytesPerItem, const F& f)
{
    if (!RunBulkWork(count, bytesPerItem, f))
        f(size_t(0), count);
}

} // namespace Qel
