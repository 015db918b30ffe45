#pragma once
// The small thread object behind the background thread and every pool worker: one system thread
// at a time, whose entry is a callback cloned into the object's own storage, so starting a
// thread allocates nothing but the thread itself.
#include <cstddef>
#include <cstdint>
#include <thread>

#include "base/Callback.h"
#include "base/Lock.h"

namespace Qel::Threading {

// The usual thread entry: a plain function with one bound argument (a worker's loop with its
// record, the background body with its owner).
class FunctionCallback final : public ICallback {
public:
    using Function = void (*)(void* argument);
    FunctionCallback(Function function, void* argument) : function_(function), argument_(argument) {}

    void Run() override { function_(argument_); }
    uint32_t Clone(void* buffer, uint32_t capacity) const override
    {
        if (buffer != nullptr && capacity >= sizeof(FunctionCallback))
            ::new (buffer) FunctionCallback(*this);
        return uint32_t(sizeof(FunctionCallback));
    }
    bool IsBoundTo(const void* object) const override { return object != nullptr && object == argument_; }
    const void* GetObject() const override { return argument_; }

private:
    Function function_;
    void* argument_;
};

class Thread {
public:
    // Room for the entry callback; a callback that needs more is refused.
    static constexpr uint32_t kEntryStorageBytes = 64;

    Thread() = default;
    // Waits for a running thread to end.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Waits for a thread started earlier, then starts a new one that runs entry.Run(). False when
    // the callback does not fit the storage or the system refuses a new thread; no thread runs then.
    bool Start(const ICallback& entry);
    // Waits for the running thread (if any) to end and forgets it. A thread that joins itself
    // only forgets it (it cannot wait for its own end).
    void Join();

    bool IsRunning();
    // The started thread's id as Platform::CurrentThreadId reports it inside that thread; 0 when
    // no thread was started.
    uint32_t GetId();

    // Test hook: lets `successes` more starts (in any Thread) succeed, then makes every further
    // one fail as if the system had no room for a thread. Negative turns it off.
    static void SetStartFailureCountdown(int64_t successes);

private:
    static void ThreadMain(ICallback* entry, uint32_t id);
    void JoinLocked();
    void DestroyEntry();

    Mutex mutex_;
    std::thread handle_;
    uint32_t threadId_ = 0;
    alignas(kCallbackSlotAlign) unsigned char storage_[kEntryStorageBytes];
    ICallback* entry_ = nullptr;
};

// Lets `successes` more thread starts succeed for the lifetime of the scope, then fails them.
class ScopedThreadStartFailure {
public:
    explicit ScopedThreadStartFailure(int64_t successes = 0) { Thread::SetStartFailureCountdown(successes); }
    ~ScopedThreadStartFailure() { Thread::SetStartFailureCountdown(-1); }
    ScopedThreadStartFailure(const ScopedThreadStartFailure&) = delete;
    ScopedThreadStartFailure& operator=(const ScopedThreadStartFailure&) = delete;
};

} // namespace Qel::Threading
