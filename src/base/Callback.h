#pragma once
// Bound calls: an object and one of its member functions, optionally with bound arguments.
// Event lists clone them into fixed slots of their holders, the dispatch queues and parallel
// loops carry them by value. A callback never frees its own storage: whoever built it in place
// destroys it in place.
//
//   ICallback                    the untyped interface (clone, identity, Run)
//   ITypedCallback<R, Args...>   adds Invoke(Args...) -> R; ICallback0..ICallback3 name it by arity
//   MemFnCallback<T, R, Args...> object->member(args); MemFnCallback0..MemFnCallback3
//   BoundMemFnCallback<...>      the same with every argument bound at construction, so Run() and
//                                InvokeWithBound<K>() can call without (all) arguments;
//                                MemFnCallback1R..MemFnCallback4R
//   PMemFnCallback<T, R, ...>    holds a counted reference to its object, which it keeps alive
//                                while it is queued or connected; PMemFnCallback0..PMemFnCallback2
#include <cstddef>
#include <cstdint>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/Counted.h"

namespace Qel {

// Bytes of the in-place slot of an event list's holder, the same in every build. The largest
// callback the program connects, a member function with four bound pointer arguments, is eight
// pointer-sized words: the vtable pointer, the object, the member-function pointer (two words
// with g++) and the four arguments. That is exactly 64 bytes on 64-bit targets and 32 bytes on
// 32-bit ones, so the slot is sized for the wider build.
inline constexpr uint32_t kCallbackSlotBytes = 64;
inline constexpr uint32_t kCallbackSlotAlign = 16;

template <typename C>
inline constexpr bool kFitsCallbackSlot = sizeof(C) <= kCallbackSlotBytes && alignof(C) <= kCallbackSlotAlign;

class ICallback {
public:
    virtual ~ICallback() = default;
    // Calls the target with the arguments bound at construction; nothing when none are bound.
    virtual void Run() {}
    // Builds a copy at buffer when buffer is not null and capacity is large enough (buffer
    // aligned to kCallbackSlotAlign); always returns the size the copy needs.
    virtual uint32_t Clone(void* buffer, uint32_t capacity) const = 0;
    // True when the callback calls into object.
    virtual bool IsBoundTo(const void* object) const { return false; }
    // True when other is the same kind of callback on the same object and member function.
    virtual bool Equals(const ICallback& other) const { return false; }
    // A callback reporting true is dropped from event lists before their next fire.
    virtual bool IsExpired() const { return false; }
    // The target object; null in the base.
    virtual const void* GetObject() const { return nullptr; }
    // Identifies the concrete kind of callback, for Equals.
    virtual const void* GetKindTag() const { return nullptr; }

protected:
    ICallback() = default;
    ICallback(const ICallback&) = default;
    ICallback& operator=(const ICallback&) = default;
};

template <typename R, typename... Args>
class ITypedCallback : public ICallback {
public:
    using Result = R;
    virtual R Invoke(Args... args) = 0;
};

template <typename R>
using ICallback0 = ITypedCallback<R>;
template <typename R, typename A>
using ICallback1 = ITypedCallback<R, A>;
template <typename R, typename A, typename B>
using ICallback2 = ITypedCallback<R, A, B>;
template <typename R, typename A, typename B, typename C>
using ICallback3 = ITypedCallback<R, A, B, C>;

namespace Detail {

// One distinct address per type, used as a kind tag.
template <typename T>
struct KindTag {
    static constexpr char tag = 0;
};

inline const void* ObjectAddress(const void* object) { return object; }
template <typename T>
const void* ObjectAddress(const IntrusivePtr<T>& object)
{
    return object.Get();
}
template <typename T>
T* ObjectPointer(T* object)
{
    return object;
}
template <typename T>
T* ObjectPointer(const IntrusivePtr<T>& object)
{
    return object.Get();
}

// How a bound argument is kept: by value, or as a pointer when the argument is a reference.
template <typename A>
using BoundSlot = std::conditional_t<std::is_reference_v<A>, std::remove_reference_t<A>*, std::decay_t<A>>;
template <typename A>
BoundSlot<A> ToSlot(A&& value)
{
    if constexpr (std::is_reference_v<A>)
        return &value;
    else
        return value;
}

} // namespace Detail

// Identity of a member callback: the object slot (a plain or a counted pointer) and the member.
// Implements IsBoundTo, Equals and GetObject for every member callback.
template <typename Self, typename ObjectSlot, typename Member, typename Base>
class MemFnCallbackMixin : public Base {
public:
    bool IsBoundTo(const void* object) const override { return object && Detail::ObjectAddress(object_) == object; }
    bool Equals(const ICallback& other) const override
    {
        if (other.GetKindTag() != GetKindTag())
            return false;
        const auto& same = static_cast<const MemFnCallbackMixin&>(other);
        return other.GetObject() == GetObject() && same.member_ == member_;
    }
    const void* GetObject() const override { return Detail::ObjectAddress(object_); }
    const void* GetKindTag() const override { return &Detail::KindTag<Self>::tag; }
    uint32_t Clone(void* buffer, uint32_t capacity) const override
    {
        if (buffer && capacity >= sizeof(Self))
            ::new (buffer) Self(static_cast<const Self&>(*this));
        return uint32_t(sizeof(Self));
    }

protected:
    MemFnCallbackMixin(Member member, ObjectSlot object) : member_(member), object_(std::move(object)) {}

    // The call itself. Object and member are read into locals first: g++'s vptr sanitizer checks
    // a garbage address when the member pointer is applied straight to this->object_.
    template <typename... A>
    decltype(auto) CallMember(A&&... args) const
    {
        auto* object = Detail::ObjectPointer(object_);
        const Member member = member_;
        return (object->*member)(std::forward<A>(args)...);
    }

    Member member_;
    ObjectSlot object_;
};

template <typename T, typename R, typename... Args>
class MemFnCallback final
    : public MemFnCallbackMixin<MemFnCallback<T, R, Args...>, T*, R (T::*)(Args...), ITypedCallback<R, Args...>> {
    using Mixin = MemFnCallbackMixin<MemFnCallback, T*, R (T::*)(Args...), ITypedCallback<R, Args...>>;

public:
    using Member = R (T::*)(Args...);
    MemFnCallback(T* object, Member member) : Mixin(member, object) {}

    R Invoke(Args... args) override { return this->CallMember(std::forward<Args>(args)...); }
    void Run() override
    {
        if constexpr (sizeof...(Args) == 0)
            Invoke();
    }
};

template <typename T, typename R>
using MemFnCallback0 = MemFnCallback<T, R>;
template <typename T, typename R, typename A>
using MemFnCallback1 = MemFnCallback<T, R, A>;
template <typename T, typename R, typename A, typename B>
using MemFnCallback2 = MemFnCallback<T, R, A, B>;
template <typename T, typename R, typename A, typename B, typename C>
using MemFnCallback3 = MemFnCallback<T, R, A, B, C>;

// A member callback with every argument bound at construction. Arguments are kept by value;
// reference arguments are kept as pointers, so their targets must outlive the callback.
template <typename T, typename R, typename... Args>
class BoundMemFnCallback final
    : public MemFnCallbackMixin<BoundMemFnCallback<T, R, Args...>, T*, R (T::*)(Args...), ITypedCallback<R, Args...>> {
    using Mixin = MemFnCallbackMixin<BoundMemFnCallback, T*, R (T::*)(Args...), ITypedCallback<R, Args...>>;
    static constexpr size_t kCount = sizeof...(Args);

public:
    using Member = R (T::*)(Args...);
    BoundMemFnCallback(T* object, Member member, Args... bound)
        : Mixin(member, object), bound_(Detail::ToSlot<Args>(std::forward<Args>(bound))...)
    {
    }

    // Calls with every argument given.
    R Invoke(Args... args) override { return this->CallMember(std::forward<Args>(args)...); }
    // Calls with every bound argument.
    void Run() override { InvokeWithBound<kCount>(); }
    // Calls with the leading arguments given and the last K taken from the bound ones.
    template <size_t K, typename... Lead>
    R InvokeWithBound(Lead&&... lead)
    {
        static_assert(K <= kCount && sizeof...(Lead) + K == kCount, "leading plus bound arguments must make all");
        return CallTail<kCount - K>(std::make_index_sequence<K>(), std::forward<Lead>(lead)...);
    }

private:
    template <size_t First, size_t... I, typename... Lead>
    R CallTail(std::index_sequence<I...>, Lead&&... lead)
    {
        return this->CallMember(std::forward<Lead>(lead)..., Bound<First + I>()...);
    }
    template <size_t I>
    decltype(auto) Bound()
    {
        using A = std::tuple_element_t<I, std::tuple<Args...>>;
        if constexpr (std::is_reference_v<A>)
            return static_cast<A>(*std::get<I>(bound_));
        else
            return static_cast<const std::decay_t<A>&>(std::get<I>(bound_));
    }

    std::tuple<Detail::BoundSlot<Args>...> bound_;
};

template <typename T, typename R, typename A>
using MemFnCallback1R = BoundMemFnCallback<T, R, A>;
template <typename T, typename R, typename A, typename B>
using MemFnCallback2R = BoundMemFnCallback<T, R, A, B>;
template <typename T, typename R, typename A, typename B, typename C>
using MemFnCallback3R = BoundMemFnCallback<T, R, A, B, C>;
template <typename T, typename R, typename A, typename B, typename C, typename D>
using MemFnCallback4R = BoundMemFnCallback<T, R, A, B, C, D>;

// A member callback that holds a counted reference to its object (T derives CountedBase): the
// object lives at least as long as the callback and each of its copies.
template <typename T, typename R, typename... Args>
class PMemFnCallback final : public MemFnCallbackMixin<PMemFnCallback<T, R, Args...>, IntrusivePtr<T>,
                                                       R (T::*)(Args...), ITypedCallback<R, Args...>> {
    using Mixin =
        MemFnCallbackMixin<PMemFnCallback, IntrusivePtr<T>, R (T::*)(Args...), ITypedCallback<R, Args...>>;

public:
    using Member = R (T::*)(Args...);
    PMemFnCallback(T* object, Member member) : Mixin(member, IntrusivePtr<T>(object)) {}
    PMemFnCallback(IntrusivePtr<T> object, Member member) : Mixin(member, std::move(object)) {}

    R Invoke(Args... args) override { return this->CallMember(std::forward<Args>(args)...); }
    void Run() override
    {
        if constexpr (sizeof...(Args) == 0)
            Invoke();
    }
};

template <typename T, typename R>
using PMemFnCallback0 = PMemFnCallback<T, R>;
template <typename T, typename R, typename A>
using PMemFnCallback1 = PMemFnCallback<T, R, A>;
template <typename T, typename R, typename A, typename B>
using PMemFnCallback2 = PMemFnCallback<T, R, A, B>;

} // namespace Qel
