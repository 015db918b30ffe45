#pragma once
// A window's bind key: what the window stands for (a combo item, a list row, a tab page), so that
// it is found again from a number, an object or a typed value (FindChildByKey in Window.h).
// The value is a copy of a Qel::AnyClass holder in 24 bytes of inline storage; a holder that does
// not fit is refused at compile time. Main thread only.
#include "base/AnyClass.h"
#include "base/Counted.h"

#include <cstdint>

namespace Zorbel::Windows {

// The application object a key may hold: anything counted on the main thread.
class BindObject : public Qel::CountedBase<BindObject, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    virtual ~BindObject() = default;
};

using AnyValue = Qel::AnyClass<Qel::Threading::UnsafePolicy>;

class BindKey {
public:
    static constexpr uint32_t kValueBytes = 24;

    BindKey() = default;
    explicit BindKey(uint32_t key, BindObject* object = nullptr) : key(key), object(object) {}
    BindKey(const BindKey& other) { Assign(other); }
    BindKey& operator=(const BindKey& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    // The value copy is destroyed with the key, so a counted value gives its reference back.
    ~BindKey() { ClearValue(); }

    template <typename Holder>
        requires std::is_base_of_v<AnyValue, Holder>
    void SetValue(const Holder& holder)
    {
        static_assert(sizeof(Holder) <= kValueBytes, "a bind-key value holds at most 24 bytes");
        static_assert(alignof(Holder) <= alignof(void*));
        ClearValue();
        // A holder handed over as the interface may be larger than its static type: the clone
        // tells, and copies nothing then.
        if (holder.Clone(storage_, kValueBytes) <= kValueBytes)
            value_ = std::launder(reinterpret_cast<AnyValue*>(storage_));
    }
    void ClearValue()
    {
        if (value_)
            value_->~AnyValue();
        value_ = nullptr;
    }
    const AnyValue* Value() const { return value_; }
    // The held value's address; null without a value.
    const void* ValueIdentity() const { return value_ ? value_->Identity() : nullptr; }

    // Equal key numbers, the same object and the same value identity.
    friend bool operator==(const BindKey& a, const BindKey& b)
    {
        return a.key == b.key && a.object == b.object && a.ValueIdentity() == b.ValueIdentity();
    }

    uint32_t key = 0;
    Qel::IntrusivePtr<BindObject> object;

private:
    void Assign(const BindKey& other)
    {
        key = other.key;
        object = other.object;
        ClearValue();
        if (other.value_ && other.value_->Clone(storage_, kValueBytes) <= kValueBytes)
            value_ = std::launder(reinterpret_cast<AnyValue*>(storage_));
    }

    alignas(void*) unsigned char storage_[kValueBytes];
    AnyValue* value_ = nullptr;
};

} // namespace Zorbel::Windows
