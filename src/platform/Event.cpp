#include "platform/Event.h"

#include <chrono>

namespace Platform {

namespace {
// A waiter's result while nothing has released it yet.
constexpr int kStillWaiting = -3;
} // namespace

// One thread inside WaitAny. Lock order: an event's mutex before a waiter's mutex.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    int result = kStillWaiting;
};

Event::Event(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    ReleaseWaiters();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool Event::Wait(uint32_t timeoutMs)
{
    Event* self = this;
    return WaitAny(&self, 1, timeoutMs) == 0;
}

void Event::ReleaseWaiters()
{
    // Waiters already released by another event (or timed out) stay linked until they unlink
    // themselves; they are skipped so that an auto-reset signal is not wasted on them.
    for (Link* link = head_; link != nullptr && set_; link = link->next) {
        Waiter& waiter = *link->waiter;
        std::lock_guard<std::mutex> lock(waiter.mutex);
        if (waiter.result != kStillWaiting)
            continue;
        waiter.result = link->index;
        if (mode_ == Mode::AutoReset)
            set_ = false;
        waiter.wake.notify_one();
    }
}

void Event::Append(Link* link)
{
    link->prev = tail_;
    link->next = nullptr;
    if (tail_ != nullptr)
        tail_->next = link;
    else
        head_ = link;
    tail_ = link;
}

void Event::Unlink(Link* link)
{
    if (link->prev != nullptr)
        link->prev->next = link->next;
    else
        head_ = link->next;
    if (link->next != nullptr)
        link->next->prev = link->prev;
    else
        tail_ = link->prev;
    link->prev = link->next = nullptr;
}

int Event::WaitAny(Event* const* events, size_t count, uint32_t timeoutMs)
{
    if (events == nullptr || count == 0 || count > kMaxWaitObjects)
        return kWaitFailed;
    for (size_t i = 0; i < count; ++i) {
        if (events[i] == nullptr)
            return kWaitFailed;
    }

    Waiter waiter;
    Link links[kMaxWaitObjects];
    size_t linked = 0;

    // Take a signal that is already there, else queue on each event in turn. An event set while
    // the later ones are visited may release this waiter before the walk ends.
    for (size_t i = 0; i < count; ++i) {
        Event& event = *events[i];
        std::lock_guard<std::mutex> eventLock(event.mutex_);
        std::lock_guard<std::mutex> waiterLock(waiter.mutex);
        if (waiter.result != kStillWaiting)
            break;
        if (event.set_) {
            waiter.result = int(i);
            if (event.mode_ == Mode::AutoReset)
                event.set_ = false;
            break;
        }
        links[i].waiter = &waiter;
        links[i].index = int(i);
        event.Append(&links[i]);
        linked = i + 1;
    }

    {
        std::unique_lock<std::mutex> lock(waiter.mutex);
        auto released = [&waiter] { return waiter.result != kStillWaiting; };
        if (timeoutMs == kWaitForever) {
            waiter.wake.wait(lock, released);
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            if (!waiter.wake.wait_until(lock, deadline, released))
                waiter.result = kWaitTimedOut; // from now on no event can claim this waiter
        }
    }

    for (size_t i = 0; i < linked; ++i) {
        std::lock_guard<std::mutex> eventLock(events[i]->mutex_);
        events[i]->Unlink(&links[i]);
    }
    return waiter.result;
}

} // namespace Platform
