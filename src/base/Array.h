#pragma once
// The growable sequence of the program, with live iterators: every iterator in use is linked
// into its array, and every insert, erase, resize or clear moves the positions of all attached
// iterators. Code can walk an array while the visited code adds or removes elements (listeners
// that unsubscribe while an event fires, windows that close while their siblings are visited)
// without skipping or repeating elements and without touching freed storage.
//
// Appending grows the capacity to the next power of two; Reserve and Resize allocate exactly
// what they are asked for. Nothing throws: a growing operation that cannot get its memory
// returns null or false and leaves the array unchanged.
//
// Element destructors may run code that edits the same array (a released window that
// unsubscribes itself): every operation finishes its own bookkeeping before it lets an element
// go, so such re-entrant edits see a consistent array.
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "base/BulkWork.h"
#include "base/Memory.h"

namespace Qel {

template <typename T, typename Alloc = Allocator>
class Array {
public:
    using Element = T;
    // The position of an iterator whose element was removed.
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

    // A live iterator: lives on the walking code's stack, attached by Begin or End.
    // A walk:   Array<T>::Iterator it, end;
    //           for (a.Begin(it), a.End(end); it != end && it.Index() < a.Count(); ++it) ...
    class Iterator {
    public:
        Iterator() = default;
        // A copy of an attached iterator is attached to the same array.
        Iterator(const Iterator& other) : index_(other.index_), nextIndex_(other.nextIndex_)
        {
            if (other.array_)
                other.array_->Link(*this);
        }
        Iterator& operator=(const Iterator& other)
        {
            if (this != &other) {
                Detach();
                index_ = other.index_;
                nextIndex_ = other.nextIndex_;
                if (other.array_)
                    other.array_->Link(*this);
            }
            return *this;
        }
        ~Iterator() { Detach(); }

        // Unlinks the iterator from its array; positions stay as they are.
        void Detach()
        {
            if (array_)
                array_->Unlink(*this);
        }

        bool IsAttached() const { return array_ != nullptr; }
        Array* GetArray() const { return array_; }
        uint32_t Index() const { return index_; }
        uint32_t NextIndex() const { return nextIndex_; }
        // True while the iterator stands on an element of its array.
        bool IsValid() const { return array_ && index_ < array_->count_; }

        void Advance()
        {
            index_ = nextIndex_;
            nextIndex_ = index_ + 1;
        }
        Iterator& operator++()
        {
            Advance();
            return *this;
        }
        T& operator*() const { return array_->data_[index_]; }
        T* operator->() const { return array_->data_ + index_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        friend class Array;
        Array* array_ = nullptr;
        Iterator* prev_ = nullptr;
        Iterator* next_ = nullptr;
        uint32_t index_ = kInvalidIndex;
        uint32_t nextIndex_ = kInvalidIndex;
    };

    Array() = default;
    // Copying cannot report failure: a copy that cannot get its memory is empty.
    Array(const Array& other) { Assign(other); }
    // Takes the storage; iterators of the source are detached.
    Array(Array&& other) noexcept { TakeStorage(other); }
    ~Array() { Clear(); }
    Array& operator=(const Array& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            Clear();
            TakeStorage(other);
        }
        return *this;
    }

    // --- Reading ---
    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T& operator[](uint32_t i) const { return data_[i]; }
    T& Back() { return data_[count_ - 1]; }
    const T& Back() const { return data_[count_ - 1]; }
    // Plain pointers for range-for over an array that the loop does not change; use live
    // iterators wherever the visited code may edit the array.
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }
    // A copy of element 0 (a new reference for counted elements), or an empty value.
    T Front() const { return count_ ? data_[0] : T(); }
    // Position of the first element equal to value, or kInvalidIndex.
    uint32_t IndexOf(const T& value) const
    {
        for (uint32_t i = 0; i < count_; ++i)
            if (data_[i] == value)
                return i;
        return kInvalidIndex;
    }

    // --- Iterators ---
    Iterator& Begin(Iterator& it)
    {
        Attach(it, 0, count_ ? 1 : 0);
        return it;
    }
    Iterator& End(Iterator& it)
    {
        Attach(it, count_, count_);
        return it;
    }

    // --- Growing ---
    // Storage for exactly n elements when the capacity is smaller; nothing otherwise.
    // Returns the storage, or null (array unchanged) when it cannot be had.
    T* Reserve(uint32_t n)
    {
        if (n <= capacity_)
            return data_;
        const size_t bytes = CheckedBytes(n, sizeof(T));
        if (bytes == 0)
            return nullptr;
        T* grown;
        if constexpr (std::is_trivially_copyable_v<T>) {
            grown = static_cast<T*>(Alloc::Realloc(data_, bytes));
            if (!grown)
                return nullptr;
        } else {
            grown = static_cast<T*>(Alloc::Alloc(bytes));
            if (!grown)
                return nullptr;
            for (uint32_t i = 0; i < count_; ++i) {
                ::new (grown + i) T(std::move(data_[i]));
                data_[i].~T();
            }
            Alloc::Free(data_);
        }
        data_ = grown;
        capacity_ = n;
        return data_;
    }

    // Appends a copy of value (which may be an element of this array). Returns the new element,
    // or null (array unchanged) when the storage cannot grow.
    T* PushBack(const T& value)
    {
        if (count_ < capacity_) {
            ::new (data_ + count_) T(value);
            return Appended();
        }
        // The value may live in the storage that growing moves: copy it first.
        T copy(value);
        if (!GrowForOneMore())
            return nullptr;
        ::new (data_ + count_) T(std::move(copy));
        return Appended();
    }
    T* PushBack(T&& value)
    {
        if (count_ < capacity_) {
            ::new (data_ + count_) T(std::move(value));
            return Appended();
        }
        T moved(std::move(value));
        if (!GrowForOneMore()) {
            value = std::move(moved);
            return nullptr;
        }
        ::new (data_ + count_) T(std::move(moved));
        return Appended();
    }

    // Inserts a copy of value before position; a position at or past the end appends.
    T* Insert(uint32_t position, const T& value)
    {
        if (position >= count_)
            return PushBack(value);
        T copy(value);
        if (count_ == capacity_ && !GrowForOneMore())
            return nullptr;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(data_ + position + 1), data_ + position,
                         size_t(count_ - position) * sizeof(T));
            ::new (data_ + position) T(std::move(copy));
        } else {
            ::new (data_ + count_) T(std::move(data_[count_ - 1]));
            for (uint32_t i = count_ - 1; i > position; --i)
                data_[i] = std::move(data_[i - 1]);
            data_[position] = std::move(copy);
        }
        ++count_;
        FixAfterInsert(position, 1);
        return data_ + position;
    }

    // Sets the count to n. Shrinking removes the elements from n on; growing reserves exactly n
    // and fills the new elements with fill (or zero / null). Returns the storage, which is null
    // for n == 0 (the storage is kept), or null on failure (array unchanged).
    T* Resize(uint32_t n) { return ResizeWith(n, nullptr); }
    T* Resize(uint32_t n, const T& fill) { return ResizeWith(n, &fill); }

    // Makes this array a copy of source. False (array unchanged) when memory ran out.
    bool Assign(const Array& source)
    {
        if (this == &source)
            return true;
        const uint32_t n = source.count_;
        if (n == 0) {
            RemoveAll();
            return true;
        }
        const uint32_t oldCount = count_;
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (!Reserve(n))
                return false;
            CopyBulk(data_, source.data_, n);
            count_ = n;
            FixAfterReplace(oldCount, n);
        } else {
            // Build the copies in fresh storage first, so that a failure changes nothing and the
            // old elements are let go only after the array is whole again.
            const uint32_t capacity = n > capacity_ ? n : capacity_;
            const size_t bytes = CheckedBytes(capacity, sizeof(T));
            T* fresh = bytes ? static_cast<T*>(Alloc::Alloc(bytes)) : nullptr;
            if (!fresh)
                return false;
            for (uint32_t i = 0; i < n; ++i)
                ::new (fresh + i) T(source.data_[i]);
            T* old = data_;
            data_ = fresh;
            capacity_ = capacity;
            count_ = n;
            FixAfterReplace(oldCount, n);
            DestroyBlock(old, oldCount);
        }
        return true;
    }

    // --- Removing ---
    // Removes n elements from position (clipped to the end); nothing when position >= count.
    void Erase(uint32_t position, uint32_t n = 1)
    {
        if (position >= count_ || n == 0)
            return;
        if (n > count_ - position)
            n = count_ - position;
        const uint32_t oldCount = count_;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(data_ + position), data_ + position + n,
                         size_t(oldCount - position - n) * sizeof(T));
        } else {
            // Move the survivors down by swapping, which lets no element go yet; the removed
            // elements end up behind the new count.
            for (uint32_t i = position; i + n < oldCount; ++i)
                std::swap(data_[i], data_[i + n]);
        }
        count_ = oldCount - n;
        FixAfterErase(position, n);
        ReleaseTail(count_, n);
    }
    void PopFront() { Erase(0); }

    // Removes every element and keeps the storage.
    void RemoveAll()
    {
        const uint32_t oldCount = count_;
        count_ = 0;
        // An end iterator stays at the end, so a walk over the emptied array stops.
        FixAfterReplace(oldCount, 0);
        ReleaseTail(0, oldCount);
    }

    // Detaches every iterator, removes every element and frees the storage.
    void Clear()
    {
        DetachAll();
        T* old = data_;
        const uint32_t oldCount = count_;
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
        DestroyBlock(old, oldCount);
    }

private:
    void Attach(Iterator& it, uint32_t index, uint32_t nextIndex)
    {
        if (it.array_ != this) {
            it.Detach();
            Link(it);
        }
        it.index_ = index;
        it.nextIndex_ = nextIndex;
    }
    void Link(Iterator& it)
    {
        it.array_ = this;
        it.prev_ = nullptr;
        it.next_ = iterators_;
        if (iterators_)
            iterators_->prev_ = &it;
        iterators_ = &it;
    }
    void Unlink(Iterator& it)
    {
        if (it.prev_)
            it.prev_->next_ = it.next_;
        else
            iterators_ = it.next_;
        if (it.next_)
            it.next_->prev_ = it.prev_;
        it.array_ = nullptr;
        it.prev_ = it.next_ = nullptr;
    }
    void DetachAll()
    {
        Iterator* it = iterators_;
        iterators_ = nullptr;
        while (it) {
            Iterator* next = it->next_;
            it->array_ = nullptr;
            it->prev_ = it->next_ = nullptr;
            it->index_ = kInvalidIndex;
            it->nextIndex_ = kInvalidIndex;
            it = next;
        }
    }
    void TakeStorage(Array& other) noexcept
    {
        other.DetachAll();
        data_ = other.data_;
        count_ = other.count_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.count_ = other.capacity_ = 0;
    }

    // Capacity for appending one more element: the smallest power of two above count, or
    // 0xFFFFFFFF when count + 1 is above 2^31.
    bool GrowForOneMore()
    {
        if (count_ == 0xFFFFFFFFu)
            return false;
        const uint64_t need = uint64_t(count_) + 1;
        uint64_t capacity = 1;
        while (capacity < need && capacity < (uint64_t(1) << 31))
            capacity <<= 1;
        if (capacity < need)
            capacity = 0xFFFFFFFFu;
        return Reserve(uint32_t(capacity)) != nullptr;
    }

    T* Appended()
    {
        const uint32_t position = count_++;
        FixAfterInsert(position, 1);
        return data_ + position;
    }

    T* ResizeWith(uint32_t n, const T* fill)
    {
        const uint32_t c = count_;
        if (n < c) {
            Erase(n, c - n);
        } else if (n > c) {
            // The fill value may be an element of this array, which growing moves.
            T value = fill ? T(*fill) : T();
            if (!Reserve(n))
                return nullptr;
            FillBulk(data_ + c, n - c, value);
            count_ = n;
            FixAfterInsert(c, n - c);
        }
        return n ? data_ : nullptr;
    }

    // Builds n copies of value at out. Grids of whole pictures are filled on the worker pool
    // (see BulkWork.h): their first touch is most of what a fill costs.
    static void FillBulk(T* out, uint32_t n, const T& value)
    {
        const auto fill = [out, &value](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                ::new (out + i) T(value);
        };
        if constexpr (std::is_trivially_copyable_v<T>)
            RunBulkWorkOrHere(n, sizeof(T), fill);
        else
            fill(0, n);
    }
    static void CopyBulk(T* out, const T* in, uint32_t n)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        RunBulkWorkOrHere(n, sizeof(T), [out, in](size_t first, size_t last) {
            std::memcpy(static_cast<void*>(out + first), in + first, (last - first) * sizeof(T));
        });
    }

    // After n elements were put in at position: iterators at or behind it move along with their
    // elements.
    void FixAfterInsert(uint32_t position, uint32_t n)
    {
        for (Iterator* it = iterators_; it; it = it->next_) {
            if (it->index_ != kInvalidIndex && it->index_ >= position)
                it->index_ += n;
            if (it->nextIndex_ >= position)
                it->nextIndex_ += n;
        }
    }
    void FixAfterErase(uint32_t position, uint32_t n)
    {
        const uint32_t stop = position + n;
        for (Iterator* it = iterators_; it; it = it->next_) {
            if (it->index_ != kInvalidIndex) {
                if (it->index_ >= stop)
                    it->index_ -= n;
                else if (it->index_ >= position)
                    it->index_ = kInvalidIndex;
            }
            if (it->nextIndex_ >= stop)
                it->nextIndex_ -= n;
            else if (it->nextIndex_ >= position)
                it->nextIndex_ = position;
        }
    }
    // After the whole contents were replaced: an end iterator moves to the new end, every other
    // one loses its element and continues at the new end.
    void FixAfterReplace(uint32_t oldCount, uint32_t newCount)
    {
        for (Iterator* it = iterators_; it; it = it->next_) {
            if (it->index_ == oldCount) {
                it->index_ = newCount;
                it->nextIndex_ = newCount;
            } else {
                it->index_ = kInvalidIndex;
                it->nextIndex_ = newCount;
            }
        }
    }

    // Lets go of n elements that already lie behind the count, from the back. The array is
    // consistent before the first destructor runs; the elements are first moved out of the
    // storage, so that a destructor that appends to this array cannot write over them.
    void ReleaseTail(uint32_t from, uint32_t n)
    {
        if constexpr (std::is_trivially_destructible_v<T>) {
            return;
        } else {
            if (n == 0)
                return;
            if (n == 1) {
                T gone(std::move(data_[from]));
                data_[from].~T();
                return;
            }
            const size_t bytes = CheckedBytes(n, sizeof(T));
            T* block = bytes ? static_cast<T*>(Alloc::Alloc(bytes)) : nullptr;
            if (!block) {
                // No room to move them out: let them go in place, from the back.
                for (uint32_t i = n; i-- > 0;)
                    data_[from + i].~T();
                return;
            }
            for (uint32_t i = 0; i < n; ++i) {
                ::new (block + i) T(std::move(data_[from + i]));
                data_[from + i].~T();
            }
            DestroyBlock(block, n);
        }
    }
    // Destroys count elements of a block that no array refers to any more, from the back, and
    // frees it.
    static void DestroyBlock(T* block, uint32_t count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (uint32_t i = count; i-- > 0;)
                block[i].~T();
        Alloc::Free(block);
    }

    T* data_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    Iterator* iterators_ = nullptr;
};

} // namespace Qel
