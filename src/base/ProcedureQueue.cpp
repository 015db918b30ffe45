#include "base/ProcedureQueue.h"

#include <thread>

#include "platform/ThreadSupport.h"

namespace Qel {

namespace {
// Drain stops after this many procedures in one call and reports it.
constexpr uint32_t kMaxItemsPerDrain = 0xFFFFFFFFu;
} // namespace

ProcedureQueue::ProcedureQueue() = default;

ProcedureQueue::~ProcedureQueue()
{
    Detach();
    items_.Clear();
}

bool ProcedureQueue::IsOwnerThread() const
{
    return ownerThreadId_.load(std::memory_order_acquire) == Platform::CurrentThreadId();
}

bool ProcedureQueue::IsIdle()
{
    Threading::ScopedLock lock(itemMutex_);
    return items_.IsEmpty() && running_ == 0;
}

uint32_t ProcedureQueue::PendingCount()
{
    Threading::ScopedLock lock(itemMutex_);
    return items_.Count();
}

void ProcedureQueue::RunOne(Item& item)
{
    item->Run();
    item->Done();
    item.Reset();
}

bool ProcedureQueue::Post(const Item& item)
{
    PostOutcome outcome;
    return PostImpl(item, false, outcome);
}

ProcedureQueue::PostOutcome ProcedureQueue::PostToOwner(const Item& item)
{
    PostOutcome outcome;
    PostImpl(item, true, outcome);
    return outcome;
}

bool ProcedureQueue::PostImpl(const Item& item, bool requireOwner, PostOutcome& outcome)
{
    outcome = PostOutcome::Failed;
    if (!item)
        return false;
    for (;;) {
        Item oldest;
        {
            Threading::ScopedLock lock(itemMutex_);
            uint32_t owner = ownerThreadId_.load(std::memory_order_relaxed);
            if (requireOwner && owner == 0) {
                outcome = PostOutcome::NoOwner;
                return false;
            }
            if (items_.PushBack(item) != nullptr) {
                outcome = PostOutcome::Posted;
            } else if (items_.IsEmpty()) {
                return false;
            } else if (owner == 0 || owner == Platform::CurrentThreadId()) {
                // Only a drain frees room. The owner (or anyone, while there is no owner) makes
                // that room itself by running the oldest item.
                oldest = items_.Front();
                items_.PopFront();
            }
        }
        if (outcome == PostOutcome::Posted) {
            postEvent_.Set();
            if (void (*hook)() = postHook_.load(std::memory_order_acquire))
                hook();
            return true;
        }
        if (oldest)
            RunOne(oldest);
        else
            std::this_thread::yield(); // the owner is draining; try again
    }
}

bool ProcedureQueue::Drain()
{
    {
        Threading::ScopedLock lock(itemMutex_);
        ++running_;
    }
    bool result = false;
    uint32_t ran = 0;
    for (;;) {
        if (ran == kMaxItemsPerDrain) {
            result = true;
            break;
        }
        Item item;
        {
            Threading::ScopedLock lock(itemMutex_);
            if (items_.IsEmpty())
                break;
            item = items_.Front();
            items_.PopFront();
        }
        RunOne(item);
        ++ran;
    }
    Threading::ScopedLock lock(itemMutex_);
    --running_;
    return result;
}

void ProcedureQueue::PostOrRunItem(IWaitableProcedureCallback* procedure)
{
    Item item(procedure);
    Threading::ScopedLock waitLock(waitMutex_);
    procedure->SetDoneEvent(&doneEvent_);
    switch (PostToOwner(item)) {
    case PostOutcome::Posted:
        doneEvent_.Wait();
        break;
    case PostOutcome::NoOwner:
        // Nobody would ever drain it: run what is pending, then the procedure, right here.
        procedure->SetDoneEvent(nullptr);
        Drain();
        RunOne(item);
        break;
    case PostOutcome::Failed:
        break;
    }
}

void ProcedureQueue::Adopt()
{
    // The emptiness check and the change of owner happen under one lock; the procedures run
    // without it, like every drain, so a procedure may post to any queue.
    for (;;) {
        Drain();
        Threading::ScopedLock lock(itemMutex_);
        if (items_.IsEmpty()) {
            ownerThreadId_.store(Platform::CurrentThreadId(), std::memory_order_release);
            items_.Reserve(kReservedItems);
            return;
        }
    }
}

void ProcedureQueue::Detach()
{
    // Nothing can be posted for the leaving owner after the last look: a waiting poster appends
    // under the same lock only while the queue has an owner, and runs its call itself otherwise.
    for (;;) {
        Drain();
        Threading::ScopedLock lock(itemMutex_);
        if (items_.IsEmpty()) {
            ownerThreadId_.store(0, std::memory_order_release);
            return;
        }
    }
}

} // namespace Qel
