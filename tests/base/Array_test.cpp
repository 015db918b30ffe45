// sanitize: address
#include "base/Array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Counted.h"

namespace {

using Qel::Array;
using Qel::IntrusivePtr;
constexpr uint32_t kGone = Array<int>::kInvalidIndex;

Array<int> Make(std::initializer_list<int> values)
{
    Array<int> a;
    for (int v : values)
        a.PushBack(v);
    return a;
}

std::vector<int> Values(const Array<int>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(Array, AppendGrowsToTheNextPowerOfTwo)
{
    struct Case {
        uint32_t count, capacity, grown;
    };
    const Case cases[] = {
        {0, 0, 1}, {1, 1, 2}, {2, 2, 4}, {3, 4, 4}, {4, 4, 8}, {5, 5, 8}, {6, 6, 8}, {8, 8, 16}, {17, 17, 32},
    };
    for (const Case& c : cases) {
        Array<uint32_t> a;
        if (c.capacity) {
            ASSERT_NE(a.Reserve(c.capacity), nullptr);
        }
        a.Resize(c.count);
        ASSERT_EQ(a.Capacity(), c.capacity);
        ASSERT_NE(a.PushBack(7), nullptr);
        EXPECT_EQ(a.Capacity(), c.grown) << c.count << "/" << c.capacity;
        EXPECT_EQ(a.Count(), c.count + 1);
        EXPECT_EQ(a[c.count], 7u);
    }
}

TEST(Array, ReserveAndResizeAllocateExactly)
{
    Array<double> a;
    EXPECT_NE(a.Reserve(5), nullptr);
    EXPECT_EQ(a.Capacity(), 5u);
    EXPECT_NE(a.Reserve(3), nullptr); // smaller: nothing changes
    EXPECT_EQ(a.Capacity(), 5u);

    const double unset = 8.98846567431158e307;
    double* data = a.Resize(7, unset);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(a.Capacity(), 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(a[i], unset);

    Array<uint32_t> zeros;
    zeros.Resize(3);
    EXPECT_EQ(zeros[0] | zeros[1] | zeros[2], 0u);

    // Resize(0) answers null and keeps the storage.
    EXPECT_EQ(a.Resize(0), nullptr);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 7u);
    EXPECT_NE(a.Data(), nullptr);
}

TEST(Array, EraseInsertAndPop)
{
    struct Case {
        const char* name;
        std::function<void(Array<int>&)> edit;
        std::vector<int> result;
    };
    const Case cases[] = {
        {"erase run clipped", [](Array<int>& a) { a.Erase(1, 100); }, {1}},
        {"erase past end", [](Array<int>& a) { a.Erase(3); }, {1, 2, 3}},
        {"erase nothing", [](Array<int>& a) { a.Erase(0, 0); }, {1, 2, 3}},
        {"erase middle", [](Array<int>& a) { a.Erase(1); }, {1, 3}},
        {"pop front", [](Array<int>& a) { a.PopFront(); }, {2, 3}},
        {"insert front", [](Array<int>& a) { a.Insert(0, 9); }, {9, 1, 2, 3}},
        {"insert middle", [](Array<int>& a) { a.Insert(2, 9); }, {1, 2, 9, 3}},
        {"insert past end appends", [](Array<int>& a) { a.Insert(50, 9); }, {1, 2, 3, 9}},
        {"remove all", [](Array<int>& a) { a.RemoveAll(); }, {}},
        {"shrink", [](Array<int>& a) { a.Resize(1); }, {1}},
        {"push own element while full", [](Array<int>& a) { a.Reserve(3); a.PushBack(a[0]); }, {1, 2, 3, 1}},
        {"insert own element while full", [](Array<int>& a) { a.Reserve(3); a.Insert(0, a[2]); }, {3, 1, 2, 3}},
        {"insert own element shifted", [](Array<int>& a) { a.Reserve(8); a.Insert(0, a[0]); }, {1, 1, 2, 3}},
        {"fill from own element", [](Array<int>& a) { a.Resize(5, a[1]); }, {1, 2, 3, 2, 2}},
    };
    for (const Case& c : cases) {
        Array<int> a = Make({1, 2, 3});
        c.edit(a);
        EXPECT_EQ(Values(a), c.result) << c.name;
    }
}

// A walk as event lists do it: from Begin to End, advancing after each element, also stopping
// once the position passes the count.
std::vector<int> Walk(Array<int>& a, int trigger, const std::function<void(Array<int>&)>& edit)
{
    std::vector<int> visited;
    Array<int>::Iterator it, end;
    a.Begin(it);
    a.End(end);
    bool done = false;
    while (it != end && it.Index() < a.Count()) {
        const int value = *it;
        visited.push_back(value);
        if (value == trigger && !done) {
            done = true;
            edit(a);
        }
        it.Advance();
    }
    return visited;
}

TEST(Array, WalksSurviveEditsAroundTheWalker)
{
    struct Case {
        const char* name;
        std::initializer_list<int> start;
        int trigger;
        std::function<void(Array<int>&)> edit;
        std::vector<int> visited;
    };
    const Array<int> replacement = Make({7, 8});
    const Case cases[] = {
        {"erase the next one", {1, 2, 3}, 1, [](Array<int>& a) { a.Erase(1); }, {1, 3}},
        {"erase the current one", {1, 2, 3}, 1, [](Array<int>& a) { a.Erase(0); }, {1, 2, 3}},
        {"erase current and next", {1, 2, 3}, 1, [](Array<int>& a) { a.Erase(0, 2); }, {1, 3}},
        {"erase an earlier one", {1, 2, 3}, 2, [](Array<int>& a) { a.PopFront(); }, {1, 2, 3}},
        {"erase the last one", {1, 2, 3}, 2, [](Array<int>& a) { a.Erase(2); }, {1, 2}},
        {"erase everything", {1, 2, 3, 4}, 2, [](Array<int>& a) { a.Erase(0, 4); }, {1, 2}},
        {"erase the rest", {1, 2, 3, 4}, 1, [](Array<int>& a) { a.Erase(1, 100); }, {1}},
        {"append on the last", {1, 2, 3}, 3, [](Array<int>& a) { a.PushBack(9); }, {1, 2, 3}},
        {"append before the last", {1, 2, 3}, 2, [](Array<int>& a) { a.PushBack(9); }, {1, 2, 3, 9}},
        {"insert before the walker", {1, 2, 3}, 2, [](Array<int>& a) { a.Insert(0, 9); }, {1, 2, 3}},
        {"insert at the next position", {1, 2, 3}, 2, [](Array<int>& a) { a.Insert(2, 9); }, {1, 2, 3}},
        {"insert after the next position", {1, 2, 3, 4}, 2, [](Array<int>& a) { a.Insert(3, 9); }, {1, 2, 3, 9, 4}},
        {"erase self, then append", {1, 2, 3}, 3, [](Array<int>& a) { a.Erase(2); a.PushBack(9); }, {1, 2, 3}},
        {"grow by resize", {1, 2, 3}, 2, [](Array<int>& a) { a.Resize(5, 9); }, {1, 2, 3, 9, 9}},
        {"grow by resize on the last", {1, 2, 3}, 3, [](Array<int>& a) { a.Resize(5, 9); }, {1, 2, 3}},
        {"shrink by resize", {1, 2, 3, 4}, 1, [](Array<int>& a) { a.Resize(2); }, {1, 2}},
        {"remove all", {1, 2, 3}, 2, [](Array<int>& a) { a.RemoveAll(); }, {1, 2}},
        // Elements added after the contents were dropped or replaced wait for the next walk.
        {"remove all, then append", {1, 2, 3}, 2, [](Array<int>& a) { a.RemoveAll(); a.PushBack(9); }, {1, 2}},
        {"assign", {1, 2, 3}, 1, [&](Array<int>& a) { a.Assign(replacement); }, {1}},
        {"assign, then append", {1, 2, 3}, 1, [&](Array<int>& a) { a.Assign(replacement); a.PushBack(9); }, {1}},
    };
    for (const Case& c : cases) {
        Array<int> a = Make(c.start);
        EXPECT_EQ(Walk(a, c.trigger, c.edit), c.visited) << c.name;
    }
}

TEST(Array, IteratorPositionsFollowTheFixUpRules)
{
    struct Case {
        const char* name;
        uint32_t index, nextIndex; // walker position on [0..5] before the change
        std::function<void(Array<int>&)> edit;
        uint32_t newIndex, newNextIndex;
    };
    const Array<int> three = Make({7, 8, 9});
    const Case cases[] = {
        {"insert before", 2, 3, [](Array<int>& a) { a.Insert(1, 0); }, 3, 4},
        {"insert at index", 2, 3, [](Array<int>& a) { a.Insert(2, 0); }, 3, 4},
        {"insert at next", 2, 3, [](Array<int>& a) { a.Insert(3, 0); }, 2, 4},
        {"insert after", 2, 3, [](Array<int>& a) { a.Insert(4, 0); }, 2, 3},
        {"append", 2, 3, [](Array<int>& a) { a.PushBack(0); }, 2, 3},
        {"erase run holding index", 2, 3, [](Array<int>& a) { a.Erase(1, 2); }, kGone, 1},
        {"erase run holding both", 2, 3, [](Array<int>& a) { a.Erase(2, 2); }, kGone, 2},
        {"erase below", 2, 3, [](Array<int>& a) { a.Erase(0, 2); }, 0, 1},
        {"erase above", 2, 3, [](Array<int>& a) { a.Erase(4, 1); }, 2, 3},
        {"erase next only", 2, 3, [](Array<int>& a) { a.Erase(3, 1); }, 2, 3},
        {"resize below", 3, 4, [](Array<int>& a) { a.Resize(2); }, kGone, 2},
        {"resize above", 2, 3, [](Array<int>& a) { a.Resize(8); }, 2, 3},
        {"remove all", 2, 3, [](Array<int>& a) { a.RemoveAll(); }, kGone, 0},
        {"assign", 2, 3, [&](Array<int>& a) { a.Assign(three); }, kGone, 3},
        {"already gone stays gone", kGone, 0, [](Array<int>& a) { a.Insert(0, 0); a.Erase(0, 1); }, kGone, 3},
    };
    for (const Case& c : cases) {
        Array<int> a = Make({0, 1, 2, 3, 4});
        Array<int>::Iterator it, end;
        a.Begin(it);
        a.End(end);
        // Put the walker where the case wants it.
        while (c.index != kGone && it.Index() != c.index && it.Index() < a.Count())
            it.Advance();
        if (c.index == kGone)
            a.Erase(0, 1); // the walker's element goes: index gone, next 0
        const uint32_t before = a.Count();
        if (c.index != kGone) {
            ASSERT_EQ(it.NextIndex(), c.nextIndex) << c.name;
        }
        c.edit(a);
        if (c.index != kGone) {
            EXPECT_EQ(it.Index(), c.newIndex) << c.name;
            EXPECT_EQ(it.NextIndex(), c.newNextIndex) << c.name;
        } else {
            EXPECT_EQ(it.Index(), kGone) << c.name;
        }
        // The end iterator stays at the end through every change.
        EXPECT_EQ(end.Index(), a.Count()) << c.name << " (count before " << before << ")";
    }
}

TEST(Array, ClearDetachesIterators)
{
    Array<int>::Iterator outlives;
    {
        Array<int> a = Make({1, 2, 3});
        Array<int>::Iterator it;
        a.Begin(it);
        a.Begin(outlives);
        Array<int>::Iterator copy(it); // a copy is attached as well
        EXPECT_TRUE(copy.IsAttached());
        a.Clear();
        EXPECT_FALSE(it.IsAttached());
        EXPECT_FALSE(copy.IsAttached());
        EXPECT_EQ(it.Index(), kGone);
        EXPECT_EQ(it.NextIndex(), kGone);
        EXPECT_EQ(a.Capacity(), 0u);
        EXPECT_EQ(a.Data(), nullptr);
        a.PushBack(4);
        a.Begin(outlives);
    }
    // The array died first: the iterator was detached and its destructor does nothing.
    EXPECT_FALSE(outlives.IsAttached());
}

// A counted element that knows how many references it has and can run code when it dies.
struct Item : Qel::CountedBase<Item> {
    explicit Item(int v) : value(v) { ++alive; }
    ~Item()
    {
        --alive;
        if (onDestroy)
            onDestroy();
    }
    int value;
    std::function<void()> onDestroy;
    const Qel::Array<IntrusivePtr<Item>>* source = nullptr;
    static int alive;
};
int Item::alive = 0;

using ItemPtr = IntrusivePtr<Item, Qel::Threading::UnsafePolicy>;

TEST(Array, CountedElementsBalanceTheirReferences)
{
    struct Case {
        const char* name;
        std::function<void(Array<ItemPtr>&, const std::vector<ItemPtr>&)> edit;
    };
    const Case cases[] = {
        {"push back", [](Array<ItemPtr>& a, const std::vector<ItemPtr>& items) { a.PushBack(items[0]); }},
        {"insert front", [](Array<ItemPtr>& a, const std::vector<ItemPtr>& items) { a.Insert(0, items[3]); }},
        {"insert middle", [](Array<ItemPtr>& a, const std::vector<ItemPtr>& items) { a.Insert(1, items[1]); }},
        {"erase", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Erase(1); }},
        {"erase run", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Erase(0, 2); }},
        {"pop front", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.PopFront(); }},
        {"grow with nulls", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Resize(9); }},
        {"grow with fill", [](Array<ItemPtr>& a, const std::vector<ItemPtr>& items) { a.Resize(6, items[2]); }},
        {"shrink", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Resize(1); }},
        {"reserve", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Reserve(40); }},
        {"remove all", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.RemoveAll(); }},
        {"clear", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Clear(); }},
        {"assign longer",
         [](Array<ItemPtr>& a, const std::vector<ItemPtr>& items) {
             Array<ItemPtr> source;
             for (const ItemPtr& p : items)
                 source.PushBack(p);
             source.PushBack(items[0]);
             a.Assign(source);
         }},
        {"assign shorter",
         [](Array<ItemPtr>& a, const std::vector<ItemPtr>& items) {
             Array<ItemPtr> source;
             source.PushBack(items[3]);
             a.Assign(source);
         }},
        {"assign empty", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { a.Assign(Array<ItemPtr>()); }},
        {"copy and drop", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { Array<ItemPtr> copy(a); }},
        {"move away", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { Array<ItemPtr> moved(std::move(a)); }},
        {"front", [](Array<ItemPtr>& a, const std::vector<ItemPtr>&) { ItemPtr first = a.Front(); }},
    };
    for (const Case& c : cases) {
        std::vector<ItemPtr> items;
        for (int i = 0; i < 4; ++i)
            items.push_back(ItemPtr(Qel::New<Item>(i)));
        {
            Array<ItemPtr> a;
            for (int i = 0; i < 3; ++i)
                a.PushBack(items[i]);
            c.edit(a, items);
            // Every object holds one reference from the test plus one per slot of the array.
            for (const ItemPtr& item : items) {
                uint32_t slots = 0;
                for (const ItemPtr& p : a)
                    slots += p == item ? 1 : 0;
                EXPECT_EQ(item->RefCount(), 1 + slots) << c.name << " item " << item->value;
            }
        }
        for (const ItemPtr& item : items)
            EXPECT_EQ(item->RefCount(), 1u) << c.name;
        items.clear();
        EXPECT_EQ(Item::alive, 0) << c.name;
    }
}

TEST(Array, GrowingOperationsLeaveArrayUnchangedWhenMemoryRunsOut)
{
    struct Case {
        const char* name;
        std::function<bool(Array<ItemPtr>&, const ItemPtr&)> grow;
    };
    const Case cases[] = {
        {"push back", [](Array<ItemPtr>& a, const ItemPtr& p) { return a.PushBack(p) != nullptr; }},
        {"push back own element", [](Array<ItemPtr>& a, const ItemPtr&) { return a.PushBack(a[0]) != nullptr; }},
        {"insert", [](Array<ItemPtr>& a, const ItemPtr& p) { return a.Insert(1, p) != nullptr; }},
        {"reserve", [](Array<ItemPtr>& a, const ItemPtr&) { return a.Reserve(100) != nullptr; }},
        {"resize", [](Array<ItemPtr>& a, const ItemPtr& p) { return a.Resize(10, p) != nullptr; }},
        {"assign", [](Array<ItemPtr>& a, const ItemPtr& p) { return a.Assign(*p->source); }},
    };
    for (const Case& c : cases) {
        const ItemPtr extra(Qel::New<Item>(99));
        // Assign's source is built before memory runs out: five references to extra.
        Array<ItemPtr> source;
        for (int i = 0; i < 5; ++i)
            source.PushBack(extra);
        extra->source = &source;
        const uint32_t extraRefs = extra->RefCount();
        std::vector<ItemPtr> items;
        Array<ItemPtr> a;
        for (int i = 0; i < 4; ++i) {
            items.push_back(ItemPtr(Qel::New<Item>(i)));
            a.PushBack(items.back()); // full: capacity 4, count 4
        }
        ASSERT_EQ(a.Capacity(), a.Count());
        bool grew;
        {
            Qel::ScopedAllocationFailure failing;
            grew = c.grow(a, extra);
        }
        EXPECT_FALSE(grew) << c.name;
        ASSERT_EQ(a.Count(), 4u) << c.name;
        EXPECT_EQ(a.Capacity(), 4u) << c.name;
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(a[i], items[i]) << c.name;
            EXPECT_EQ(items[i]->RefCount(), 2u) << c.name;
        }
        EXPECT_EQ(extra->RefCount(), extraRefs) << c.name;
        // Memory back: the same operation succeeds.
        EXPECT_TRUE(c.grow(a, extra)) << c.name;
    }
}

TEST(Array, PlainGrowthFailsCleanlyToo)
{
    Array<double> a;
    a.Resize(3, 1.5);
    Qel::ScopedAllocationFailure failing;
    EXPECT_EQ(a.PushBack(2.0), nullptr);
    EXPECT_EQ(a.Resize(16, 0.0), nullptr);
    EXPECT_EQ(a.Insert(0, 2.0), nullptr);
    Array<double> bigger;
    EXPECT_FALSE(bigger.Assign(a));
    EXPECT_EQ(bigger.Count(), 0u);
    ASSERT_EQ(a.Count(), 3u);
    EXPECT_EQ(a[0] + a[1] + a[2], 4.5);
}

TEST(Array, ElementDestructorMayEditTheSameArray)
{
    Array<ItemPtr> a;
    const ItemPtr keeper(Qel::New<Item>(100));
    for (int i = 0; i < 4; ++i) {
        ItemPtr p(Qel::New<Item>(i));
        // When item 1 dies it appends to the array that just released it, then erases the head.
        if (i == 1)
            p->onDestroy = [&a, &keeper] {
                a.PushBack(keeper);
                a.PopFront();
            };
        a.PushBack(p);
    }
    a.Erase(1, 2); // releases items 1 and 2 while the array is already consistent
    ASSERT_EQ(a.Count(), 2u);
    EXPECT_EQ(a[0]->value, 3);
    EXPECT_EQ(a[1]->value, 100);

    ItemPtr last(Qel::New<Item>(7));
    last->onDestroy = [&a] { a.RemoveAll(); };
    a.PushBack(last);
    last.Reset();
    a.Clear(); // the dying item empties the (already emptied) array again
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(keeper->RefCount(), 1u);
}


// Records what an array asks for and gives nothing, so that no test allocates gigabytes.
struct RefusingAllocator {
    static inline std::vector<size_t> requests;
    static void* Alloc(size_t bytes)
    {
        requests.push_back(bytes);
        return nullptr;
    }
    static void* Realloc(void*, size_t bytes) { return Alloc(bytes); }
    static void Free(void* block) { Qel::MemFree(block); }
};

// 4 GiB + 4 KiB of elements: a size_t of 32 bits would wrap that to one page. A 32-bit build
// refuses it before asking; a 64-bit one asks for all of it.
TEST(Array, CountWhoseBytesPassSizeTIsRefusedWithoutWrapping)
{
    struct Page {
        unsigned char bytes[4096];
    };
    const uint32_t count = (uint32_t(1) << 20) + 1;
    const uint64_t bytes = uint64_t(count) * sizeof(Page);
    RefusingAllocator::requests.clear();
    Array<Page, RefusingAllocator> pages;
    EXPECT_EQ(pages.Reserve(count), nullptr);
    EXPECT_EQ(pages.Resize(count), nullptr);
    EXPECT_EQ(pages.Count(), 0u);
    EXPECT_EQ(pages.Capacity(), 0u);
    const bool wide = sizeof(size_t) == 8;
    const std::vector<size_t> asked = wide ? std::vector<size_t>{size_t(bytes), size_t(bytes)} : std::vector<size_t>{};
    EXPECT_EQ(RefusingAllocator::requests, asked);
}

} // namespace
