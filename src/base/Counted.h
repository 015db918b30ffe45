#pragma once
// Intrusive reference counting. A counted object derives CountedBase (as its first base); it
// lives while a counted pointer holds it and is destroyed by the release that takes its count
// from 1 to 0: its destructor runs, then its memory goes back to the allocator it came from.
// Counted objects are therefore built with Qel::New (or MakeCounted), never with plain new.
//
// Two policies decide how the count changes:
//   Threading::SafePolicy    for objects that several threads hold at once (the project model,
//                            commands, key frames): the count is atomic, a leaf that guards
//                            nothing else.
//   Threading::UnsafePolicy  for objects that one thread owns (windows, callback holders,
//                            clipboard payloads): a plain counter.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/Memory.h"

namespace Qel::Threading {

struct SafePolicy {
    using Counter = std::atomic<uint32_t>;
    static void Increment(Counter& c) { c.fetch_add(1, std::memory_order_relaxed); }
    // Returns the value before the decrement. acq_rel: the thread that destroys sees every write
    // that other holders made before they released.
    static uint32_t Decrement(Counter& c) { return c.fetch_sub(1, std::memory_order_acq_rel); }
    static uint32_t Read(const Counter& c) { return c.load(std::memory_order_acquire); }
    // Increments only a count above zero, in one atomic step: a count that reached zero belongs
    // to an object being destroyed, and must stay there.
    static bool IncrementIfAlive(Counter& c)
    {
        uint32_t seen = c.load(std::memory_order_relaxed);
        while (seen != 0) {
            // acquire on success: the new holder sees what earlier holders wrote.
            if (c.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        }
        return false;
    }
};

struct UnsafePolicy {
    using Counter = uint32_t;
    static void Increment(Counter& c) { ++c; }
    static uint32_t Decrement(Counter& c) { return c--; }
    static uint32_t Read(const Counter& c) { return c; }
    static bool IncrementIfAlive(Counter& c)
    {
        if (c == 0)
            return false;
        ++c;
        return true;
    }
};

} // namespace Qel::Threading

namespace Qel {

// T is the class whose destructor the last release runs: the object's own class, or an
// interface with a virtual destructor.
template <typename T, typename Alloc = Allocator, typename Policy = Threading::UnsafePolicy>
class CountedBase {
public:
    using CountPolicy = Policy;
    using CountAllocator = Alloc;

    void AddRef() const noexcept { Policy::Increment(count_); }
    // Adds a reference only while the count is above zero; false (nothing changed) once the
    // last release has begun destroying the object. For code that reaches an object through a
    // plain pointer (an owner back-pointer) that another thread's last release may race with.
    // The memory must still be valid to look at: whoever hands out the plain pointer clears it
    // under a lock that the object's destructor also takes.
    [[nodiscard]] bool TryAddRef() const noexcept { return Policy::IncrementIfAlive(count_); }
    void Release() const noexcept
    {
        // The decision is made on the value read by this one decrement: exactly one release
        // destroys, and the count is never read again after it.
        if (Policy::Decrement(count_) == 1)
            Destroy();
    }
    // For tests and assertions only: the count may change at any moment under SafePolicy.
    uint32_t RefCount() const noexcept { return Policy::Read(count_); }

protected:
    CountedBase() noexcept = default;
    // A copied object starts uncounted: counts belong to objects, not to values.
    CountedBase(const CountedBase&) noexcept {}
    CountedBase& operator=(const CountedBase&) noexcept { return *this; }
    ~CountedBase() = default;

private:
    void Destroy() const noexcept
    {
        T* self = static_cast<T*>(const_cast<CountedBase*>(this));
        void* block = self;
        if constexpr (std::is_polymorphic_v<T>)
            block = dynamic_cast<void*>(self);
        self->~T();
        Alloc::Free(block);
    }

    mutable typename Policy::Counter count_{0};
};

namespace Detail {

template <typename T>
class IntrusivePtrImpl {
public:
    using Element = T;

    IntrusivePtrImpl() noexcept = default;
    IntrusivePtrImpl(std::nullptr_t) noexcept {}
    // Takes a new reference to object (which may be null).
    IntrusivePtrImpl(T* object) noexcept : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    IntrusivePtrImpl(const IntrusivePtrImpl& other) noexcept : IntrusivePtrImpl(other.object_) {}
    IntrusivePtrImpl(IntrusivePtrImpl&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    IntrusivePtrImpl(const IntrusivePtrImpl<U>& other) noexcept : IntrusivePtrImpl(static_cast<T*>(other.Get()))
    {
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    IntrusivePtrImpl(IntrusivePtrImpl<U>&& other) noexcept : object_(other.Detach())
    {
    }
    ~IntrusivePtrImpl()
    {
        if (object_)
            object_->Release();
    }

    IntrusivePtrImpl& operator=(const IntrusivePtrImpl& other) noexcept
    {
        Assign(other.object_);
        return *this;
    }
    IntrusivePtrImpl& operator=(IntrusivePtrImpl&& other) noexcept
    {
        if (this != &other) {
            T* old = object_;
            object_ = other.object_;
            other.object_ = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }
    IntrusivePtrImpl& operator=(T* object) noexcept
    {
        Assign(object);
        return *this;
    }

    // The new object gains its reference before the old one loses its own, so an object kept
    // alive only through the old one survives.
    void Assign(T* object) noexcept
    {
        if (object == object_)
            return;
        if (object)
            object->AddRef();
        T* old = object_;
        object_ = object;
        if (old)
            old->Release();
    }
    void Reset() noexcept
    {
        T* old = object_;
        object_ = nullptr;
        if (old)
            old->Release();
    }
    // Hands the reference to the caller without releasing it.
    T* Detach() noexcept
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    // Takes over a reference that the caller already owns.
    void Attach(T* object) noexcept
    {
        T* old = object_;
        object_ = object;
        if (old)
            old->Release();
    }

    // Gives back a reference held as a raw pointer (one that Detach handed out); null does
    // nothing.
    static void ReleaseRaw(T* object) noexcept
    {
        if (object)
            object->Release();
    }

    T* Get() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    friend bool operator==(const IntrusivePtrImpl& a, const IntrusivePtrImpl& b) noexcept
    {
        return a.object_ == b.object_;
    }
    friend bool operator==(const IntrusivePtrImpl& a, const T* b) noexcept { return a.object_ == b; }
    friend bool operator==(const IntrusivePtrImpl& a, std::nullptr_t) noexcept { return !a.object_; }

private:
    T* object_ = nullptr;
};

} // namespace Detail

// A counted pointer. How the count changes is decided by the object's own CountedBase policy;
// the Policy argument names it at the place of use and does not make a different type, so
// IntrusivePtr<T>, IntrusivePtr<T, SafePolicy> and IntrusivePtr<T, UnsafePolicy> are one type.
template <typename T, typename Policy = void>
using IntrusivePtr = Detail::IntrusivePtrImpl<T>;

// A counted pointer to object when its count is still above zero (CountedBase::TryAddRef);
// null when object is null or already being destroyed. Never revives an object.
template <typename T>
Detail::IntrusivePtrImpl<T> TryRef(T* object) noexcept
{
    Detail::IntrusivePtrImpl<T> held;
    if (object && object->TryAddRef())
        held.Attach(object);
    return held;
}

// Builds a counted object and hands back its first reference; null when memory ran out.
template <typename T, typename... Args>
IntrusivePtr<T> MakeCounted(Args&&... args)
{
    return IntrusivePtr<T>(New<T, typename T::CountAllocator>(std::forward<Args>(args)...));
}

} // namespace Qel
