#pragma once
// Detail::Array<T, Owner>: an owner's counted child list (the project's footages and composites,
// a composite's layers) with undoable insert, erase, move and clear. Every edit records a
// command in the project's history and announces itself through the owner on the main thread.
//
// Locks, always in this order: the operation mutex (held for a whole edit, up to the delivery of
// its notice, so an edit made on another thread returns only after the main thread ran the
// owner's handling, and two edits of one array never interleave their notices), the item mutex
// (held only while the list itself is read or changed; released before any notice), then the
// history mutex. Both are recursive: an owner's own routines edit while holding the item mutex.
//
// What the owner provides, one overload per array it owns:
//   void OnArrayItemAdded(const Qel::IntrusivePtr<T>& item, const void* sender);
//   void OnArrayItemRemoved(const Qel::IntrusivePtr<T>& item, const void* sender);   // removal handling
//   void OnArrayItemMoved(const Qel::IntrusivePtr<T>& item, const void* sender);
// and what an item provides: SetOwner(Owner*), and, where items nest, T* GetParent() and
// T* SetParent(T*) returning the old parent (items without them are moved with a null parent).
//
// The commands count the owner, which keeps it alive while a step needs it, except where the
// owner is the project itself: the history the commands live in belongs to the project, so a
// counted link back would keep the project alive for ever.
#include <cstdint>
#include <type_traits>

#include "base/Array.h"
#include "base/Callback.h"
#include "base/Counted.h"
#include "base/Lock.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Command.h"
#include "projects/model/Instance.h"

namespace Ostrel::Projects::Detail {

template <typename T, typename Owner>
class Array {
public:
    using Item = Qel::IntrusivePtr<T>;
    using Items = Qel::Array<Item>;

    // Insert positions at or past the end append; this one always does.
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;

    // The item list, shared between the array and a clear command.
    class ItemList : public Qel::CountedBase<ItemList, Qel::Allocator, Qel::Threading::SafePolicy> {
    public:
        Items items;
    };
    using ItemListPtr = Qel::IntrusivePtr<ItemList>;

    class AddCommand;
    class EraseCommand;
    class Move1Command;
    class ClearCommand;

    Array() : list_(Qel::MakeCounted<ItemList>()) {}
    // Unbinds every item: an item that outlives its owner (held by another thread, a window)
    // must not point at it.
    ~Array()
    {
        Qel::Threading::ScopedLock lock(itemMutex_);
        if (list_)
            for (const Item& item : list_->items)
                item->SetOwner(nullptr);
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    void SetOwner(Owner* owner) { owner_ = owner; }
    Owner* GetOwner() const { return owner_; }

    // Readers hold this while they read the list, or take a Snapshot.
    Qel::Threading::Mutex& GetItemMutex() const { return itemMutex_; }

    // 0 without a list; reads without locking.
    uint32_t GetCount() const { return list_ ? list_->items.Count() : 0; }

    // Counted copies of every item, in order, taken under the item mutex.
    Items Snapshot() const
    {
        Qel::Threading::ScopedLock lock(itemMutex_);
        Items copy;
        if (list_)
            copy.Assign(list_->items);
        return copy;
    }
    // The item at index, or null; under the item mutex.
    Item At(uint32_t index) const
    {
        Qel::Threading::ScopedLock lock(itemMutex_);
        return list_ && index < list_->items.Count() ? list_->items[index] : Item();
    }
    // The index of item (first match by identity), kEnd when absent; under the item mutex.
    uint32_t IndexOf(const T* item) const
    {
        Qel::Threading::ScopedLock lock(itemMutex_);
        return FindLocked(item);
    }

    // Appends without a command, a notice or a change of the item's owner (loading).
    Item Add(const Item& item)
    {
        if (!item)
            return Item();
        Qel::Threading::ScopedLock operation(operationMutex_);
        Qel::Threading::ScopedLock lock(itemMutex_);
        if (!list_ || list_->items.PushBack(item) == nullptr)
            return Item();
        return item;
    }

    // Inserts at index (kEnd or any index past the end appends), records an AddCommand and
    // announces the item on the main thread. The item must already carry its owner.
    Item Insert(const Item& item, uint32_t index, const void* sender)
    {
        if (!item)
            return Item();
        CommandHistory::DroppedSteps dropped; // released after the locks below
        Qel::Threading::ScopedLock operation(operationMutex_);
        {
            Qel::Threading::ScopedLock lock(itemMutex_);
            if (!InsertLocked(item, index))
                return Item();
            RecordInHistory(FindProject(), Qel::MakeCounted<AddCommand>(this, owner_, item, index), dropped);
        }
        DeliverOnMainThread(ItemNotice(this, &Array::DeliverAdded, item, sender));
        return item;
    }
    template <typename Derived>
        requires(std::is_convertible_v<Derived*, T*> && !std::is_same_v<Derived, T>)
    Qel::IntrusivePtr<Derived> Insert(const Qel::IntrusivePtr<Derived>& item, uint32_t index, const void* sender)
    {
        return Insert(Item(item), index, sender) ? item : Qel::IntrusivePtr<Derived>();
    }

    // Removes the item (found by identity; nothing when absent) as one undo step together with
    // whatever the owner's removal handling records, then unbinds it.
    void Erase(const T* item, const void* sender)
    {
        CommandHistory::DroppedSteps dropped; // released after the locks below
        Qel::Threading::ScopedLock operation(operationMutex_);
        Item erased;
        uint32_t index = kEnd;
        {
            Qel::Threading::ScopedLock lock(itemMutex_);
            index = FindLocked(item);
            if (index == kEnd)
                return;
            erased = list_->items[index];
            list_->items.Erase(index);
        }
        const auto project = FindProject();
        if (project) {
            project->GetCommandHistory().BeginGroup();
            RecordInHistory(project, Qel::MakeCounted<EraseCommand>(this, owner_, erased, index), dropped);
        }
        DeliverOnMainThread(ItemNotice(this, &Array::DeliverRemoved, erased, sender));
        erased->SetOwner(nullptr);
        if (project)
            project->GetCommandHistory().EndGroup();
    }

    // Moves the item at from to the insert position to (counted before the removal; kEnd puts
    // it last) and makes newParent its parent. A move that leaves both place and parent as they
    // are does nothing; one that only changes the parent is still a step. False when there was
    // nothing to move.
    bool Move(uint32_t to, uint32_t from, T* newParent, const void* sender)
    {
        // Items without parents (a footage's depth layers): a move onto its own place is known
        // before the list is looked at, whatever the list holds.
        if constexpr (!kHasParent) {
            if (to == from || (to > from && to == from + 1))
                return true;
        }
        CommandHistory::DroppedSteps dropped; // released after the locks below
        Qel::Threading::ScopedLock operation(operationMutex_);
        Item moved;
        T* oldParent = nullptr;
        {
            Qel::Threading::ScopedLock lock(itemMutex_);
            if (!list_ || list_->items.IsEmpty())
                return false;
            if (from >= list_->items.Count())
                from = list_->items.Count() - 1;
            if ((to == from || to == from + 1) && ParentOf(*list_->items[from]) == newParent)
                return true;
            moved = MoveLocked(to, from, newParent, oldParent);
            if (!moved)
                return false;
            RecordInHistory(FindProject(), Qel::MakeCounted<Move1Command>(this, owner_, to, from, newParent, oldParent), dropped);
        }
        DeliverOnMainThread(ItemNotice(this, &Array::DeliverMoved, moved, sender));
        return true;
    }

    // Empties the array as one undo step (opening a project); the owner's removal handling runs
    // for every item with a null sender, then the items are unbound.
    void Clear()
    {
        CommandHistory::DroppedSteps dropped; // released after the locks below
        Qel::Threading::ScopedLock operation(operationMutex_);
        ItemListPtr old = ReplaceList(Qel::MakeCounted<ItemList>());
        if (!old)
            return; // no room for a new list: nothing was cleared
        const auto project = FindProject();
        if (project) {
            project->GetCommandHistory().BeginGroup();
            RecordInHistory(project, Qel::MakeCounted<ClearCommand>(this, owner_, old), dropped);
        }
        if (!old->items.IsEmpty())
            DeliverOnMainThread(ListNotice(this, &Array::DeliverCleared, &old->items, nullptr));
        if (project)
            project->GetCommandHistory().EndGroup();
    }

private:
    static constexpr bool kHasParent = requires(T& item) { item.GetParent(); };
    static T* ParentOf(T& item)
    {
        if constexpr (kHasParent)
            return item.GetParent();
        else
            return nullptr;
    }

    using ItemNotice = Qel::MemFnCallback2R<Array, void, const Item&, const void*>;
    using ListNotice = Qel::MemFnCallback2R<Array, void, const Items*, const void*>;
    // A plain pointer when the owner is the project, a counted one otherwise (see the top).
    template <typename O>
    using OwnerRef = std::conditional_t<std::is_base_of_v<ProjectRoot, O>, O*, Qel::IntrusivePtr<O>>;

    // The project whose history records this array's edits: the owner itself, or the owner's.
    auto FindProject() const
    {
        if constexpr (std::is_base_of_v<ProjectRoot, Owner>) {
            return owner_;
        } else {
            using Result = decltype(owner_->GetProject());
            return owner_ ? owner_->GetProject() : Result();
        }
    }

    uint32_t FindLocked(const T* item) const
    {
        if (!list_ || !item)
            return kEnd;
        for (uint32_t i = 0; i < list_->items.Count(); ++i)
            if (list_->items[i].Get() == item)
                return i;
        return kEnd;
    }
    bool InsertLocked(const Item& item, uint32_t index)
    {
        if (!list_)
            return false;
        if (index > list_->items.Count())
            index = list_->items.Count();
        return list_->items.Insert(index, item) != nullptr;
    }
    // Under the item mutex. Takes the item at from (clipped to the last one), gives it newParent
    // and puts it at to. Null when the list is empty.
    Item MoveLocked(uint32_t to, uint32_t& from, T* newParent, T*& oldParent)
    {
        if (!list_ || list_->items.IsEmpty())
            return Item();
        if (from >= list_->items.Count())
            from = list_->items.Count() - 1;
        Item item = list_->items[from];
        if constexpr (kHasParent)
            oldParent = item->SetParent(newParent);
        else
            oldParent = nullptr;
        list_->items.Erase(from);
        InsertLocked(item, from < to ? to - 1 : to);
        return item;
    }
    ItemListPtr ReplaceList(const ItemListPtr& list)
    {
        if (!list)
            return ItemListPtr();
        Qel::Threading::ScopedLock lock(itemMutex_);
        ItemListPtr old = list_;
        list_ = list;
        return old;
    }

    // The bodies that commands share, run on the calling thread (undo and redo), null sender.
    void InsertAt(const Item& item, uint32_t index)
    {
        Qel::Threading::ScopedLock operation(operationMutex_);
        bool inserted = false;
        {
            Qel::Threading::ScopedLock lock(itemMutex_);
            item->SetOwner(owner_);
            inserted = InsertLocked(item, index);
            if (!inserted)
                item->SetOwner(nullptr);
        }
        if (inserted)
            owner_->OnArrayItemAdded(item, nullptr);
    }
    // Removes the command's item: the entry at index when it is that item, else wherever the
    // item is; nothing when it is not in the list.
    void EraseAt(const Item& item, uint32_t index)
    {
        Qel::Threading::ScopedLock operation(operationMutex_);
        {
            Qel::Threading::ScopedLock lock(itemMutex_);
            if (!list_ || index >= list_->items.Count() || list_->items[index] != item)
                index = FindLocked(item.Get());
            if (index == kEnd)
                return;
            list_->items.Erase(index);
        }
        owner_->OnArrayItemRemoved(item, nullptr);
        item->SetOwner(nullptr);
    }
    void MoveAt(uint32_t to, uint32_t from, T* parent)
    {
        Qel::Threading::ScopedLock operation(operationMutex_);
        Item moved;
        {
            Qel::Threading::ScopedLock lock(itemMutex_);
            T* ignored = nullptr;
            moved = MoveLocked(to, from, parent, ignored);
        }
        if (moved)
            owner_->OnArrayItemMoved(moved, nullptr);
    }
    void RestoreList(const ItemListPtr& contents)
    {
        Qel::Threading::ScopedLock operation(operationMutex_);
        ReplaceList(contents);
        for (const Item& item : contents->items)
            item->SetOwner(owner_);
        for (const Item& item : contents->items)
            owner_->OnArrayItemAdded(item, nullptr);
    }
    void ClearAgain()
    {
        Qel::Threading::ScopedLock operation(operationMutex_);
        ItemListPtr old = ReplaceList(Qel::MakeCounted<ItemList>());
        if (old)
            DeliverCleared(&old->items, nullptr);
    }

    // The notices, on the main thread.
    void DeliverAdded(const Item& item, const void* sender) { owner_->OnArrayItemAdded(item, sender); }
    void DeliverRemoved(const Item& item, const void* sender) { owner_->OnArrayItemRemoved(item, sender); }
    void DeliverMoved(const Item& item, const void* sender) { owner_->OnArrayItemMoved(item, sender); }
    void DeliverCleared(const Items* items, const void* sender)
    {
        for (const Item& item : *items)
            owner_->OnArrayItemRemoved(item, sender);
        for (const Item& item : *items)
            item->SetOwner(nullptr);
    }

    ItemListPtr list_;
    Owner* owner_ = nullptr;
    mutable Qel::Threading::Mutex itemMutex_;
    Qel::Threading::Mutex operationMutex_;
};

template <typename T, typename Owner>
class Array<T, Owner>::AddCommand final : public ICommand {
public:
    AddCommand(Array* array, Owner* owner, const Item& item, uint32_t index)
        : array_(array), owner_(owner), item_(item), index_(index)
    {
    }
    void Undo() override { array_->EraseAt(item_, index_); }
    void Redo() override { array_->InsertAt(item_, index_); }

private:
    Array* array_;
    OwnerRef<Owner> owner_;
    Item item_;
    uint32_t index_;
};

template <typename T, typename Owner>
class Array<T, Owner>::EraseCommand final : public ICommand {
public:
    EraseCommand(Array* array, Owner* owner, const Item& item, uint32_t index)
        : array_(array), owner_(owner), item_(item), index_(index)
    {
    }
    void Undo() override { array_->InsertAt(item_, index_); }
    void Redo() override { array_->EraseAt(item_, index_); }

private:
    Array* array_;
    OwnerRef<Owner> owner_;
    Item item_;
    uint32_t index_;
};

template <typename T, typename Owner>
class Array<T, Owner>::Move1Command final : public ICommand {
public:
    Move1Command(Array* array, Owner* owner, uint32_t to, uint32_t from, T* newParent, T* oldParent)
        : array_(array), owner_(owner), to_(to), from_(from), newParent_(newParent), oldParent_(oldParent)
    {
        if (to == kEnd) {
            undoTo_ = from;
            undoFrom_ = kEnd; // the last item
        } else if (to <= from) {
            undoTo_ = from + 1;
            undoFrom_ = to;
        } else {
            undoTo_ = from;
            undoFrom_ = to - 1;
        }
    }
    void Undo() override { array_->MoveAt(undoTo_, undoFrom_, oldParent_); }
    void Redo() override { array_->MoveAt(to_, from_, newParent_); }

private:
    Array* array_;
    OwnerRef<Owner> owner_;
    uint32_t to_;
    uint32_t from_;
    uint32_t undoTo_ = 0;
    uint32_t undoFrom_ = 0;
    T* newParent_;
    T* oldParent_;
};

template <typename T, typename Owner>
class Array<T, Owner>::ClearCommand final : public ICommand {
public:
    ClearCommand(Array* array, Owner* owner, const ItemListPtr& contents)
        : array_(array), owner_(owner), contents_(contents)
    {
    }
    void Undo() override { array_->RestoreList(contents_); }
    void Redo() override { array_->ClearAgain(); }

private:
    Array* array_;
    OwnerRef<Owner> owner_;
    ItemListPtr contents_;
};

} // namespace Ostrel::Projects::Detail
