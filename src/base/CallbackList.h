#pragma once
// Event lists: an array (allocated with the first listener) of counted holders, each holding one cloned callback. Firing walks the
// list with live iterators, so listeners may connect and disconnect (themselves or others) while
// it fires:
//   - every listener present when its turn comes is called, in order; no result stops the walk;
//   - a listener erased before its turn is not called;
//   - a listener appended during the call of one that is not the last is called in the same
//     fire; one appended during the call of the last listener is not;
//   - a fire with a result returns the result of the last listener called when it was the last
//     one of the list, and a value-initialised result (false) otherwise;
//   - a listener may empty the list or destroy its owner (and the list) during a fire: the walk
//     then ends without touching the list again.
// A list has no lock: it is fired, changed and destroyed on its owner's thread.
#include <cstdint>
#include <type_traits>

#include "base/Array.h"
#include "base/Callback.h"
#include "base/Counted.h"

namespace Qel {

// The element of an event list: one callback cloned into a fixed slot, counted plainly.
class CallbackHolder : public CountedBase<CallbackHolder, Allocator, Threading::UnsafePolicy> {
public:
    // Clones callback into the slot; a callback that does not fit leaves the holder empty.
    explicit CallbackHolder(const ICallback& callback)
    {
        if (callback.Clone(storage_, kCallbackSlotBytes) <= kCallbackSlotBytes)
            callback_ = std::launder(reinterpret_cast<ICallback*>(storage_));
    }
    ~CallbackHolder()
    {
        if (callback_)
            callback_->~ICallback();
    }
    CallbackHolder(const CallbackHolder&) = delete;
    CallbackHolder& operator=(const CallbackHolder&) = delete;

    // The held callback, null when it did not fit.
    ICallback* Get() const { return callback_; }

    // A new holder for a callback, or null when memory ran out or the callback does not fit.
    static IntrusivePtr<CallbackHolder> Make(const ICallback& callback)
    {
        IntrusivePtr<CallbackHolder> holder(New<CallbackHolder>(callback));
        if (holder && !holder->Get())
            holder.Reset();
        return holder;
    }

private:
    alignas(kCallbackSlotAlign) unsigned char storage_[kCallbackSlotBytes];
    ICallback* callback_ = nullptr;
};

using CallbackHolderPtr = IntrusivePtr<CallbackHolder, Threading::UnsafePolicy>;

template <typename Signature>
class CallbackList;

// An event list whose listeners take Args... and return R, for example
// CallbackList<void(IFootage&, const void*)> for a change event (object, sender).
template <typename R, typename... Args>
class CallbackList<R(Args...)> {
public:
    using Callback = ITypedCallback<R, Args...>;

    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;
    // Holders are released from the last to the first; a fire still walking the list stops.
    ~CallbackList() { Delete(holders_); }

    // Subscribes object->member (member may belong to a base class of the object's class).
    // False when the holder could not be allocated (nothing added). The listener is identified
    // by the object pointer converted to the member's class: DisconnectObject must get the same
    // address.
    template <typename T, typename U>
        requires std::is_convertible_v<U*, T*>
    bool Connect(U* object, R (T::*member)(Args...))
    {
        static_assert(kFitsCallbackSlot<MemFnCallback<T, R, Args...>>);
        return Connect(MemFnCallback<T, R, Args...>(static_cast<T*>(object), member));
    }
    // Subscribes a clone of callback.
    template <typename C>
        requires std::is_base_of_v<Callback, C>
    bool Connect(const C& callback)
    {
        static_assert(kFitsCallbackSlot<C>, "callback does not fit an event list's holder slot");
        CallbackHolderPtr holder = CallbackHolder::Make(callback);
        Array<CallbackHolderPtr>* holders = holder ? Storage() : nullptr;
        return holders && holders->PushBack(holder) != nullptr;
    }
    // Subscribes an already built holder; refused (false) when its callback has another
    // signature than this list's.
    bool PushBack(const CallbackHolderPtr& holder)
    {
        if (!holder || !dynamic_cast<Callback*>(holder->Get()))
            return false;
        Array<CallbackHolderPtr>* holders = Storage();
        return holders && holders->PushBack(holder) != nullptr;
    }

    // Removes the first listener that is object->member; false when there is none.
    template <typename T, typename U>
        requires std::is_convertible_v<U*, T*>
    bool Disconnect(U* object, R (T::*member)(Args...))
    {
        if (!holders_)
            return false;
        const MemFnCallback<T, R, Args...> probe(static_cast<T*>(object), member);
        Array<CallbackHolderPtr>& holders = *holders_;
        for (uint32_t i = 0; i < holders.Count(); ++i) {
            if (probe.Equals(*holders[i]->Get())) {
                holders.Erase(i);
                return true;
            }
        }
        return false;
    }
    // Removes every listener bound to object, keeping the order of the others.
    void DisconnectObject(const void* object)
    {
        RemoveWhere([object](const ICallback& c) { return c.IsBoundTo(object); });
    }
    // Removes every listener whose callback reports itself expired.
    void RemoveExpired()
    {
        RemoveWhere([](const ICallback& c) { return c.IsExpired(); });
    }
    void RemoveAll()
    {
        if (holders_)
            holders_->RemoveAll();
    }

    uint32_t Count() const { return holders_ ? holders_->Count() : 0u; }
    bool IsEmpty() const { return !holders_ || holders_->IsEmpty(); }
    // The holders, for tests and for subscribing one holder to several lists.
    const Array<CallbackHolderPtr>& Holders() const
    {
        static const Array<CallbackHolderPtr> none;
        return holders_ ? *holders_ : none;
    }

    // Calls every listener in order with args (see the rules at the top of this file).
    R Fire(Args... args)
    {
        // Most lists of a large window tree are empty and fired every frame.
        if (IsEmpty())
            return R();
        RemoveExpired();
        // Read through this reference only while the iterator is attached: a listener may
        // destroy the list, and the array with it.
        Array<CallbackHolderPtr>& holders = *holders_;
        Array<CallbackHolderPtr>::Iterator it, end;
        holders.Begin(it);
        holders.End(end);
        for (;;) {
            // A detached iterator means the list itself is gone: touch nothing of it.
            if (!it.IsAttached() || it == end || it.Index() >= holders.Count())
                return R();
            const CallbackHolderPtr holder = holders[it.Index()];
            auto* callback = static_cast<Callback*>(holder->Get());
            if (it.NextIndex() == end.Index())
                return callback->Invoke(args...);
            callback->Invoke(args...);
            if (!it.IsAttached())
                return R();
            it.Advance();
        }
    }
    // The names under which the program fires its lists, by arity.
    R Fire1(Args... args) requires(sizeof...(Args) == 1) { return Fire(args...); }
    R Fire2(Args... args) requires(sizeof...(Args) == 2) { return Fire(args...); }
    R Fire3(Args... args) requires(sizeof...(Args) == 3) { return Fire(args...); }
    R FireLast1(Args... args) requires(sizeof...(Args) == 1) { return Fire(args...); }
    R FireLast2(Args... args) requires(sizeof...(Args) == 2) { return Fire(args...); }
    R FireLast3(Args... args) requires(sizeof...(Args) == 3) { return Fire(args...); }

private:
    template <typename Test>
    void RemoveWhere(Test test)
    {
        // The count is read on every step: releasing a holder can run code that edits this list.
        if (!holders_)
            return;
        Array<CallbackHolderPtr>& holders = *holders_;
        uint32_t i = 0;
        while (i < holders.Count()) {
            const ICallback* callback = holders[i]->Get();
            if (!callback || test(*callback))
                holders.Erase(i);
            else
                ++i;
        }
    }

    // Allocated with the first listener: most lists of a large window tree never get one, and
    // an empty list then costs a pointer in every window instead of a whole array.
    Array<CallbackHolderPtr>* Storage()
    {
        if (!holders_)
            holders_ = New<Array<CallbackHolderPtr>>();
        return holders_;
    }

    Array<CallbackHolderPtr>* holders_ = nullptr;
};

} // namespace Qel
