#pragma once
// A type-erased holder of one typed pointer, plain or counted, as a window's bind key keeps it:
// a row keyed by a model object finds the object again without the caller keeping the row.
//
//   AnyClass<Policy>            the interface: clone into a buffer, identity, the static type
//   AnyClass<Policy>::_RawPtr<T> a plain pointer (keys built only to look a row up, tabs)
//   AnyClass<Policy>::_IntPtr<T> a counted pointer: the holder and each clone hold a reference
//
// Two holders are equal when they hold the same address, so the plain and the counted form of
// one object find the same row. Only the thread that owns the held objects uses a holder.
#include <cstdint>
#include <new>
#include <type_traits>

#include "base/Counted.h"

namespace Qel {

namespace Detail {
template <typename T>
struct AnyClassTag {
    static constexpr char tag = 0;
};
} // namespace Detail

template <typename Policy = Threading::UnsafePolicy>
class AnyClass {
public:
    virtual ~AnyClass() = default;

    // Builds a copy at buffer when capacity is large enough (buffer aligned for a pointer);
    // always returns the size the copy needs.
    virtual uint32_t Clone(void* buffer, uint32_t capacity) const = 0;
    // The address of the held object; null for an empty holder.
    virtual const void* Identity() const = 0;
    // The tag of the held pointer's static type.
    virtual const void* TypeTag() const = 0;

    // The held pointer when T is the held pointer's static type, else null.
    template <typename T>
    T* Get() const
    {
        return TypeTag() == &Detail::AnyClassTag<T>::tag ? static_cast<T*>(const_cast<void*>(Identity())) : nullptr;
    }

    friend bool operator==(const AnyClass& a, const AnyClass& b) { return a.Identity() == b.Identity(); }

    template <typename T>
    class _RawPtr;
    template <typename T>
    class _IntPtr;

protected:
    AnyClass() = default;
    AnyClass(const AnyClass&) = default;
    AnyClass& operator=(const AnyClass&) = default;

    template <typename Self>
    static uint32_t CloneAs(const Self& self, void* buffer, uint32_t capacity)
    {
        static_assert(alignof(Self) <= alignof(void*) * 2);
        if (buffer && capacity >= sizeof(Self))
            new (buffer) Self(self);
        return sizeof(Self);
    }
};

template <typename Policy>
template <typename T>
class AnyClass<Policy>::_RawPtr final : public AnyClass<Policy> {
public:
    explicit _RawPtr(T* object = nullptr) : object_(object) {}
    uint32_t Clone(void* buffer, uint32_t capacity) const override { return this->CloneAs(*this, buffer, capacity); }
    const void* Identity() const override { return object_; }
    const void* TypeTag() const override { return &Detail::AnyClassTag<T>::tag; }

private:
    T* object_;
};

template <typename Policy>
template <typename T>
class AnyClass<Policy>::_IntPtr final : public AnyClass<Policy> {
public:
    explicit _IntPtr(T* object = nullptr) : object_(object) {}
    explicit _IntPtr(const IntrusivePtr<T, Policy>& object) : object_(object) {}
    uint32_t Clone(void* buffer, uint32_t capacity) const override { return this->CloneAs(*this, buffer, capacity); }
    const void* Identity() const override { return object_.Get(); }
    const void* TypeTag() const override { return &Detail::AnyClassTag<T>::tag; }

private:
    IntrusivePtr<T, Policy> object_;
};

} // namespace Qel
