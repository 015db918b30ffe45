#pragma once
// A callback list kept inside its owner in fixed slots, without holders, for owners that keep
// one handler or a few (the result handlers of a file dialog's parameters). Handlers run in the
// order they were added; a handler may remove itself or others while the list runs, and the
// list may be cleared or destroyed by a handler: the walk then ends without touching it again.
// Copying the list clones every handler into the copy, in order.
#include <cstdint>
#include <new>
#include <type_traits>

#include "base/Callback.h"

namespace Qel {

template <typename Signature, uint32_t kSlots = 1>
class InlineCallbackList;

template <typename R, typename... Args, uint32_t kSlots>
class InlineCallbackList<R(Args...), kSlots> {
    static_assert(kSlots >= 1 && kSlots < 0xFFFFu);

public:
    using Callback = ITypedCallback<R, Args...>;
    // Returned by Add when no slot is free or the callback does not fit.
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    InlineCallbackList() { ResetLinks(); }
    InlineCallbackList(const InlineCallbackList& other) : InlineCallbackList() { CopyFrom(other); }
    InlineCallbackList& operator=(const InlineCallbackList& other)
    {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    ~InlineCallbackList() { Clear(); }

    // Adds a clone of callback; returns its slot, or kNoSlot when the list is full.
    template <typename C>
        requires std::is_base_of_v<Callback, C>
    uint32_t Add(const C& callback)
    {
        static_assert(kFitsCallbackSlot<C>, "callback does not fit an inline slot");
        if (free_ == kNone)
            return kNoSlot;
        const uint32_t slot = TakeFreeSlot();
        callback.Clone(storage_[slot], kCallbackSlotBytes);
        Append(slot);
        return slot;
    }
    template <typename T, typename U>
        requires std::is_convertible_v<U*, T*>
    uint32_t Connect(U* object, R (T::*member)(Args...))
    {
        return Add(MemFnCallback<T, R, Args...>(static_cast<T*>(object), member));
    }

    // Removes the handler in slot; a slot that holds none is ignored.
    void Remove(uint32_t slot)
    {
        uint32_t previous = kNone;
        uint32_t node = head_;
        while (node != kNone && node != slot) {
            previous = node;
            node = links_[node];
        }
        if (node == kNone)
            return;
        RemoveNode(node, previous);
    }
    // Removes every handler bound to object.
    void DisconnectObject(const void* object)
    {
        RemoveWhere([object](const Callback& callback) { return callback.IsBoundTo(object); });
    }
    // Detaches every cursor, destroys every handler and empties the list.
    void Clear()
    {
        for (Cursor* c = cursors_; c;) {
            Cursor* next = c->nextCursor;
            c->list = nullptr;
            c->prevCursor = c->nextCursor = nullptr;
            c = next;
        }
        cursors_ = nullptr;
        // Emptied (with no free slot) before any destructor runs.
        uint32_t node = head_;
        head_ = kNone;
        free_ = kNone;
        while (node != kNone) {
            const uint32_t next = links_[node];
            At(node)->~Callback();
            node = next;
        }
        ResetLinks();
    }

    uint32_t Count() const
    {
        uint32_t n = 0;
        for (uint32_t node = head_; node != kNone; node = links_[node])
            ++n;
        return n;
    }
    bool IsEmpty() const { return head_ == kNone; }

    // Calls every handler in order (expired ones are removed first); returns the result of the
    // last handler called, or a value-initialised result when none was.
    R Fire(Args... args)
    {
        RemoveExpired();
        Cursor cursor(this);
        if constexpr (std::is_void_v<R>) {
            while (cursor.list && cursor.next != kNone) {
                cursor.current = cursor.next;
                cursor.next = links_[cursor.current];
                At(cursor.current)->Invoke(args...);
            }
        } else {
            R result = R();
            while (cursor.list && cursor.next != kNone) {
                cursor.current = cursor.next;
                cursor.next = links_[cursor.current];
                result = At(cursor.current)->Invoke(args...);
            }
            return result;
        }
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // A walk's position, linked into the list while the walk runs; the list detaches it (list
    // null) when it is cleared or destroyed.
    struct Cursor {
        explicit Cursor(InlineCallbackList* owner) : list(owner), nextCursor(owner->cursors_), next(owner->head_)
        {
            if (nextCursor)
                nextCursor->prevCursor = this;
// g++ cannot see that the destructor unlinks the cursor again before the walk returns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
            owner->cursors_ = this;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        }
        ~Cursor()
        {
            if (list)
                list->Unlink(*this);
        }
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;

        InlineCallbackList* list;
        Cursor* prevCursor = nullptr;
        Cursor* nextCursor;
        uint32_t current = kNone;
        uint32_t next;
    };

    Callback* At(uint32_t slot) { return std::launder(reinterpret_cast<Callback*>(storage_[slot])); }
    const Callback* At(uint32_t slot) const
    {
        return std::launder(reinterpret_cast<const Callback*>(storage_[slot]));
    }

    void ResetLinks()
    {
        head_ = kNone;
        free_ = 0;
        for (uint32_t i = 0; i < kSlots; ++i)
            links_[i] = i + 1 < kSlots ? i + 1 : kNone;
    }
    void CopyFrom(const InlineCallbackList& other)
    {
        for (uint32_t node = other.head_; node != kNone; node = other.links_[node]) {
            const uint32_t slot = TakeFreeSlot();
            other.At(node)->Clone(storage_[slot], kCallbackSlotBytes);
            Append(slot);
        }
    }
    // Only with a free slot left (free_ != kNone).
    uint32_t TakeFreeSlot()
    {
        const uint32_t slot = free_;
        free_ = links_[slot];
        return slot;
    }
    // Links slot in behind the last used node.
    void Append(uint32_t slot)
    {
        links_[slot] = kNone;
        if (head_ == kNone) {
            head_ = slot;
        } else {
            uint32_t last = head_;
            while (links_[last] != kNone)
                last = links_[last];
            links_[last] = slot;
        }
    }
    void RemoveNode(uint32_t node, uint32_t previous)
    {
        const uint32_t successor = links_[node];
        for (Cursor* c = cursors_; c; c = c->nextCursor) {
            if (c->current == node)
                c->current = kNone;
            if (c->next == node)
                c->next = successor;
        }
        if (previous == kNone)
            head_ = successor;
        else
            links_[previous] = successor;
        // Unlinked before its destructor runs, so code run by that destructor sees a whole list,
        // and freed only after it, so that code cannot build a new handler over it.
        links_[node] = kNone;
        At(node)->~Callback();
        links_[node] = free_;
        free_ = node;
    }
    void RemoveExpired()
    {
        RemoveWhere([](const Callback& callback) { return callback.IsExpired(); });
    }
    template <typename Predicate>
    void RemoveWhere(Predicate matches)
    {
        // Walks with a cursor: a removed handler's destructor may release its target, and a
        // target that dies may remove further handlers (the next one included) from this list.
        Cursor cursor(this);
        while (cursor.list && cursor.next != kNone) {
            const uint32_t node = cursor.next;
            cursor.next = links_[node];
            if (matches(*At(node)))
                Remove(node);
        }
    }
    void Unlink(Cursor& cursor)
    {
        if (cursor.prevCursor)
            cursor.prevCursor->nextCursor = cursor.nextCursor;
        else
            cursors_ = cursor.nextCursor;
        if (cursor.nextCursor)
            cursor.nextCursor->prevCursor = cursor.prevCursor;
        cursor.list = nullptr;
    }

    alignas(kCallbackSlotAlign) unsigned char storage_[kSlots][kCallbackSlotBytes];
    uint32_t links_[kSlots];
    uint32_t head_ = kNone;
    uint32_t free_ = 0;
    Cursor* cursors_ = nullptr;
};

} // namespace Qel
