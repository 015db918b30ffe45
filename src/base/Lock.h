#pragma once
// The one kind of lock in the program: a recursive mutex (the owning thread may lock it again;
// each lock needs its own unlock), always taken without a time-out and released by a scoped
// guard, so every early return unlocks.
#include <mutex>

namespace Qel::Threading {

class Mutex {
public:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mutex_.lock(); }
    bool TryLock() { return mutex_.try_lock(); }
    void Unlock() { mutex_.unlock(); }

    // The standard names, so that std::unique_lock and std::condition_variable_any work too.
    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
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
