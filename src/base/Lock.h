#pragma once
// The one kind of lock in the program: a recursive mutex (the owning thread may lock it again;
// each lock needs its own unlock), always taken without a time-out and released by a scoped
// guard, so every early return unlocks.
//
// Each thread counts the locks it holds. Work that another thread may be waiting on (a save run
// at a pass's checkpoint waits for the main thread's notices) starts only where the count is 0:
// a lock held across it could be the one the waited-for thread needs.
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace Qel::Threading {

// The locks the calling thread holds now (each recursive lock counted), those made uncounted
// left out.
uint32_t LocksHeldByThisThread();

namespace Detail {
extern thread_local uint32_t t_locksHeld;
}

class Mutex {
public:
    // An uncounted mutex guards only its owner's bookkeeping, never anything another thread
    // waits for while it is held (a worker pool's batch lock).
    enum class Counting { kCounted, kUncounted };

    Mutex() = default;
    explicit Mutex(Counting counting) : counted_(counting == Counting::kCounted) {}
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock()
    {
        mutex_.lock();
        Detail::t_locksHeld += counted_;
    }
    bool TryLock()
    {
        if (!mutex_.try_lock())
            return false;
        Detail::t_locksHeld += counted_;
        return true;
    }
    void Unlock()
    {
        Detail::t_locksHeld -= counted_;
        mutex_.unlock();
    }

    // The standard names, so that std::unique_lock and std::condition_variable_any work too.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
    uint32_t counted_ = 1;
};

// A lock that many readers may hold at once (a published grid or depth map), counted with the
// others while held either way. The standard names, for std::unique_lock and std::shared_lock.
class SharedMutex {
public:
    SharedMutex() = default;
    // Uncounted: nobody ever waits for it (its readers only try it).
    explicit SharedMutex(Mutex::Counting counting) : counted_(counting == Mutex::Counting::kCounted) {}
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock()
    {
        mutex_.lock();
        Detail::t_locksHeld += counted_;
    }
    bool try_lock()
    {
        if (!mutex_.try_lock())
            return false;
        Detail::t_locksHeld += counted_;
        return true;
    }
    void unlock()
    {
        Detail::t_locksHeld -= counted_;
        mutex_.unlock();
    }
    void lock_shared()
    {
        mutex_.lock_shared();
        Detail::t_locksHeld += counted_;
    }
    bool try_lock_shared()
    {
        if (!mutex_.try_lock_shared())
            return false;
        Detail::t_locksHeld += counted_;
        return true;
    }
    void unlock_shared()
    {
        Detail::t_locksHeld -= counted_;
        mutex_.unlock_shared();
    }

private:
    std::shared_mutex mutex_;
    uint32_t counted_ = 1;
};

// Holds a mutex for the lifetime of the guard.
class ScopedLock {
public:
    explicit ScopedLock(Mutex& mutex) : mutex_(&mutex) { mutex_->Lock(); }
    ~ScopedLock() { mutex_->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex* mutex_;
};

// A stand-in with the same interface that locks nothing (objects owned by one thread).
class NullMutex {
public:
    void Lock() {}
    bool TryLock() { return true; }
    void Unlock() {}
    void lock() {}
    bool try_lock() { return true; }
    void unlock() {}
};

} // namespace Qel::Threading
