#pragma once
// A thread's dispatch queue. Any thread may post a procedure; the owner thread runs them one at
// a time, oldest first, when it drains the queue (the main thread once per frame, the
// background thread whenever it is woken). PostOrRun waits until its procedure has run on the
// owner thread, which is how notices raised elsewhere reach the owner before the raiser goes on.
//
// Locks: waitMutex (held by one waiting poster from its post until its procedure has run) is
// taken before itemMutex; itemMutex guards the items, the drain depth and the owner, and is
// never held while a procedure runs, so a procedure may post to any queue and take any lock.
#include <atomic>
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/Lock.h"
#include "base/Memory.h"
#include "platform/Event.h"

namespace Qel {

// A counted procedure. The poster and the owner thread drop their references on different
// threads, possibly at the same moment, so the count is atomic (SafePolicy).
class IProcedureCallback : public CountedBase<IProcedureCallback, Allocator, Threading::SafePolicy> {
public:
    // Called right after Run.
    virtual void Done() {}
    virtual ~IProcedureCallback() = default;
    virtual void Run() = 0;
};

// A procedure whose poster waits for it: Done signals the poster's event.
class IWaitableProcedureCallback : public IProcedureCallback {
public:
    void SetDoneEvent(Platform::Event* event) { doneEvent_ = event; }
    void Done() override
    {
        if (doneEvent_ != nullptr)
            doneEvent_->Set();
    }

private:
    Platform::Event* doneEvent_ = nullptr;
};

// Holds a copy of a bound callback (anything with Run(), such as the member callbacks of
// Callback.h) and runs it.
template <typename Callback, typename Base = IProcedureCallback>
class _ProcedureCallback final : public Base {
public:
    explicit _ProcedureCallback(const Callback& callback) : callback_(callback) {}
    void Run() override { callback_.Run(); }

private:
    Callback callback_;
};

class ProcedureQueue {
public:
    using Item = IntrusivePtr<IProcedureCallback, Threading::SafePolicy>;

    // Slots reserved when a thread adopts the queue, so that posting does not allocate in
    // normal operation.
    static constexpr uint32_t kReservedItems = 1024;

    ProcedureQueue();
    // Runs whatever is still pending on the destroying thread.
    ~ProcedureQueue();
    ProcedureQueue(const ProcedureQueue&) = delete;
    ProcedureQueue& operator=(const ProcedureQueue&) = delete;

    // Appends item; false for a null item or when no room can be had. On the owner thread the
    // item runs at the next Drain, never inside Post.
    bool Post(const Item& item);
    // Wraps a copy of callback in a procedure and posts it; false when that fails.
    template <typename Callback>
    bool PostCallback(const Callback& callback);

    // Runs pending procedures, oldest first, including those posted while draining. False when
    // it stopped because the queue was empty (true only after 0xFFFFFFFF procedures in one go).
    bool Drain();

    // Runs callback on the owner thread and returns once it has run. On the owner thread
    // everything posted earlier runs first, then the callback. A queue without an owner (not
    // adopted yet, or detached) runs its pending items and the callback on the caller, since
    // nobody else ever would. When the procedure cannot be allocated, nothing happens.
    template <typename Callback>
    void PostOrRun(const Callback& callback);

    // Makes the calling thread the owner: runs what was posted before, then reserves room.
    void Adopt();
    // Runs whatever is pending and leaves the queue without an owner.
    void Detach();

    bool IsOwnerThread() const;
    bool HasOwner() const { return ownerThreadId_.load(std::memory_order_acquire) != 0; }
    // No items and nobody draining.
    bool IsIdle();
    uint32_t PendingCount();

    // Set after every successful post; the owner thread sleeps on it between drains.
    Platform::Event& PostEvent() { return postEvent_; }
    // Called on the poster's thread after every successful post (null: none). An owner that
    // sleeps elsewhere than on PostEvent (the main thread, in the window system's wait) is
    // woken through it.
    void SetPostHook(void (*hook)()) { postHook_.store(hook, std::memory_order_release); }

private:
    enum class PostOutcome { Posted, Failed, NoOwner };

    // Post for a waiting poster: the owner check and the append happen under one lock, so a
    // concurrent Detach either runs the item or is seen to have left the queue ownerless.
    PostOutcome PostToOwner(const Item& item);
    bool PostImpl(const Item& item, bool requireOwner, PostOutcome& outcome);
    void RunOne(Item& item);
    void PostOrRunItem(IWaitableProcedureCallback* procedure);

    Threading::Mutex itemMutex_;
    Threading::Mutex waitMutex_;
    Platform::Event doneEvent_;
    Platform::Event postEvent_;
    std::atomic<uint32_t> ownerThreadId_{0};
    std::atomic<void (*)()> postHook_{nullptr};
    Array<Item> items_;
    // Depth of nested drains (a procedure may drain its own queue through PostOrRun).
    uint32_t running_ = 0;
};

template <typename Callback>
bool ProcedureQueue::PostCallback(const Callback& callback)
{
    return Post(Item(New<_ProcedureCallback<Callback>>(callback)));
}

template <typename Callback>
void ProcedureQueue::PostOrRun(const Callback& callback)
{
    if (IsOwnerThread()) {
        Drain();
        Callback copy(callback);
        copy.Run();
        return;
    }
    Item keep(New<_ProcedureCallback<Callback, IWaitableProcedureCallback>>(callback));
    if (!keep)
        return;
    PostOrRunItem(static_cast<IWaitableProcedureCallback*>(keep.Get()));
}

} // namespace Qel
