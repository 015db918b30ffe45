#pragma once
// Events that threads wait on: auto-reset (one Set releases exactly one waiter, or the next one to
// come) and manual-reset (set until Reset, releasing every waiter). A thread may wait on one event
// or on any of several at once, with a time-out in milliseconds.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Platform {

// Time-out value that never expires.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Results of WaitAny besides the index of the event that released the waiter.
inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitFailed = -2;

class Event {
public:
    enum class Mode { AutoReset, ManualReset };

    explicit Event(Mode mode = Mode::AutoReset, bool initiallySet = false);
    // Nobody may still be waiting on an event that is destroyed.
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event released this thread, false when the time-out passed first.
    bool Wait(uint32_t timeoutMs = kWaitForever);
    // Non-blocking look at the state (for tests and diagnostics; it may change at once).
    bool IsSet() const;

    // Waits until one of events[0 .. count) releases this thread and returns its index; only that
    // one event is consumed (auto-reset), however many are set. kWaitTimedOut when the time-out
    // passed first; kWaitFailed for no events, too many, or a null entry.
    static int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs = kWaitForever);

    // Upper bound on the events of one WaitAny, like the system call this replaces.
    static constexpr size_t kMaxWaitObjects = 64;

private:
    struct Waiter;
    // One waiting thread's place in one event's queue; lives on the waiter's stack, so waiting
    // never allocates.
    struct Link {
        Link* prev;
        Link* next;
        Waiter* waiter;
        int index;
    };

    // Hands the signal to one waiter (auto-reset) or to all (manual-reset). Called with mutex_ held.
    void ReleaseWaiters();
    void Append(Link* link);
    void Unlink(Link* link);

    const Mode mode_;
    mutable std::mutex mutex_;
    bool set_;
    Link* head_ = nullptr; // oldest waiter first
    Link* tail_ = nullptr;
};

} // namespace Platform
