#include "base/BulkWork.h"

#include <cstdint>

#include "base/BaseServices.h"
#include "base/ThreadPool.h"
#include "base/WorkAbandon.h"

namespace Qel {

bool RunBulkWork(size_t count, size_t bytesPerItem, BulkJob job, void* context)
{
    if (count < 2 || bytesPerItem == 0 || (uint64_t(count) >> 32) != 0 || count < kBulkWorkBytes / bytesPerItem)
        return false;
    ProcedureQueue* background = GetBackgroundQueue();
    Threading::ThreadPool* pool = GetSecondWorkerPool();
    if (!background || !pool || pool->GetWorkerCount() < 2 || !background->IsOwnerThread() ||
        Threading::ThreadPool::IsRunningChunk() || pool->IsWaitedOnByThisThread())
        return false;
    // Never waits for another thread's batch: a loop that can run here needs nobody.
    if (!pool->GetMutex().TryLock())
        return false;
    // A fill or copy always finishes, even in a pass the program's end gives up: its caller
    // takes the block as written, and it is short. What waits beside the pass runs meanwhile.
    bool started = false;
    {
        const AbandonableWork whole(false);
        const Threading::Range<uint32_t> all{0, uint32_t(count)};
        started = pool->ParallelFor(all, [job, context](const Threading::Range<uint32_t>& part) {
            job(context, part.begin, part.end);
        });
    }
    if (started)
        pool->WaitIdleRunningWorkAside();
    pool->GetMutex().Unlock();
    return started;
}

} // namespace Qel
