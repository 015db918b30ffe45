// sanitize: address
#include "base/InlineCallbackList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace Qel;

struct Handler {
    int id;
    std::vector<int>* log;
    std::function<void()> action;
    bool Done(int code)
    {
        log->push_back(id);
        if (action) {
            auto once = std::move(action);
            action = nullptr;
            once();
        }
        return code > 0;
    }
};

using Results = InlineCallbackList<bool(int), 3>;

TEST(InlineCallbackList, RunsInOrderAndReturnsTheLastResult)
{
    std::vector<int> log;
    Handler a{0, &log, nullptr}, b{1, &log, nullptr};
    Results list;
    EXPECT_FALSE(list.Fire(1)); // nothing to call
    EXPECT_EQ(list.Connect(&a, &Handler::Done), 0u);
    EXPECT_EQ(list.Connect(&b, &Handler::Done), 1u);
    EXPECT_TRUE(list.Fire(1));
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
    EXPECT_EQ(list.Count(), 2u);

    // Full lists refuse further handlers.
    Handler c{2, &log, nullptr}, d{3, &log, nullptr};
    EXPECT_NE(list.Connect(&c, &Handler::Done), Results::kNoSlot);
    EXPECT_EQ(list.Connect(&d, &Handler::Done), Results::kNoSlot);
}

TEST(InlineCallbackList, HandlersRemovedDuringTheWalk)
{
    struct Case {
        const char* name;
        int actor;       // handler whose call removes
        int removed;     // slot it removes
        std::vector<int> visited;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"itself", 1, 1, {0, 1, 2}, {0, 2}},
        {"the next one", 0, 1, {0, 2}, {0, 2}},
        {"the last one", 1, 2, {0, 1}, {0, 1}},
        {"an earlier one", 2, 0, {0, 1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<int> log;
        Handler h[3] = {{0, &log, nullptr}, {1, &log, nullptr}, {2, &log, nullptr}};
        Results list;
        for (Handler& x : h)
            list.Connect(&x, &Handler::Done);
        const int removed = c.removed;
        h[c.actor].action = [&list, removed] { list.Remove(uint32_t(removed)); };
        list.Fire(1);
        EXPECT_EQ(log, c.visited) << c.name;
        log.clear();
        list.Fire(1);
        EXPECT_EQ(log, c.after) << c.name;
    }
}

TEST(InlineCallbackList, ClearOrDestroyDuringTheWalkEndsIt)
{
    std::vector<int> log;
    Handler h[3] = {{0, &log, nullptr}, {1, &log, nullptr}, {2, &log, nullptr}};
    auto* list = new Results;
    for (Handler& x : h)
        list->Connect(&x, &Handler::Done);
    h[1].action = [list] { delete list; };
    list->Fire(1);
    EXPECT_EQ(log, (std::vector<int>{0, 1}));

    log.clear();
    Results kept;
    for (Handler& x : h)
        kept.Connect(&x, &Handler::Done);
    h[0].action = [&kept] { kept.Clear(); };
    kept.Fire(1);
    EXPECT_EQ(log, std::vector<int>{0});
    EXPECT_TRUE(kept.IsEmpty());
}

// A window-like target that unsubscribes itself from the list when it dies; the last reference
// to it is held by one of its own handlers.
struct SelfRemovingTarget : CountedBase<SelfRemovingTarget> {
    explicit SelfRemovingTarget(InlineCallbackList<bool(int), 4>* from) : list(from) {}
    ~SelfRemovingTarget() { list->DisconnectObject(this); }
    bool On(int) { return true; }
    InlineCallbackList<bool(int), 4>* list;
};

TEST(InlineCallbackList, HandlerWhoseTargetUnsubscribesWhileDyingDuringRemoval)
{
    using List = InlineCallbackList<bool(int), 4>;
    std::vector<int> log;
    Handler other{7, &log, nullptr};
    List list;
    IntrusivePtr<SelfRemovingTarget> target(New<SelfRemovingTarget>(&list));
    ASSERT_TRUE(target);
    SelfRemovingTarget* raw = target.Get();
    // The first handler holds the target; letting it go runs the target's destructor, which removes
    // the second handler while DisconnectObject is still walking the list.
    ASSERT_NE(list.Add(PMemFnCallback<SelfRemovingTarget, bool, int>(raw, &SelfRemovingTarget::On)), List::kNoSlot);
    ASSERT_NE(list.Connect(raw, &SelfRemovingTarget::On), List::kNoSlot);
    ASSERT_NE(list.Connect(&other, &Handler::Done), List::kNoSlot);
    target.Reset();

    list.DisconnectObject(raw);
    EXPECT_EQ(list.Count(), 1u);
    list.Fire(1);
    EXPECT_EQ(log, std::vector<int>{7});
    // The freed slots went back to the free list once each: exactly three more fit.
    Handler extra{8, &log, nullptr};
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(list.Connect(&extra, &Handler::Done), List::kNoSlot) << i;
    EXPECT_EQ(list.Connect(&extra, &Handler::Done), List::kNoSlot);
    EXPECT_EQ(list.Count(), 4u);
}

TEST(InlineCallbackList, CopiesCloneEveryHandlerInOrder)
{
    std::vector<int> log;
    Handler a{0, &log, nullptr}, b{1, &log, nullptr};
    Results list;
    list.Connect(&b, &Handler::Done);
    list.Connect(&a, &Handler::Done);
    Results copy(list);
    list.Clear();
    copy.Fire(0);
    EXPECT_EQ(log, (std::vector<int>{1, 0}));
    copy.DisconnectObject(&b);
    EXPECT_EQ(copy.Count(), 1u);
    Results assigned;
    assigned = copy;
    EXPECT_EQ(assigned.Count(), 1u);
}

} // namespace
