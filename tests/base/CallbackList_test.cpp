// sanitize: address
#include "base/CallbackList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Qel;

using BoolList = CallbackList<bool(int)>;

// One listener: logs its id when called, answers its result and runs its action once.
struct Listener {
    int id = 0;
    bool result = true;
    std::vector<int>* log = nullptr;
    std::function<void(Listener&)> action;
    bool acted = false;

    bool On(int value)
    {
        log->push_back(id);
        if (action && !acted) {
            acted = true;
            action(*this);
        }
        return result;
    }
    bool Other(int) { return On(0); }
};

// A callback that reports itself expired.
class ExpiredCallback final : public ITypedCallback<bool, int> {
public:
    explicit ExpiredCallback(int* calls) : calls_(calls) {}
    bool Invoke(int) override { return ++*calls_, true; }
    uint32_t Clone(void* buffer, uint32_t capacity) const override
    {
        if (buffer && capacity >= sizeof(*this))
            new (buffer) ExpiredCallback(*this);
        return sizeof(*this);
    }
    bool IsExpired() const override { return true; }

private:
    int* calls_;
};

struct Scene {
    BoolList list;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<int> log;

    Listener& Add(int id, bool result = true)
    {
        listeners.push_back(std::make_unique<Listener>());
        Listener& l = *listeners.back();
        l.id = id;
        l.result = result;
        l.log = &log;
        list.Connect(&l, &Listener::On);
        return l;
    }
    Listener& At(int id) { return *listeners[size_t(id)]; }
};

TEST(CallbackList, ScenariosOfListenersChangingTheListDuringAFire)
{
    struct Case {
        const char* name;
        std::vector<bool> results;                 // one listener per entry, ids 0, 1, ...
        std::function<void(Scene&)> arrange;        // actions and extra holders
        std::vector<int> firstFire;
        bool firstResult;
        std::vector<int> secondFire;
    };
    const Case cases[] = {
        {"empty list", {}, nullptr, {}, false, {}},
        {"true then false answers false", {true, false}, nullptr, {0, 1}, false, {0, 1}},
        {"false then true answers true", {false, true}, nullptr, {0, 1}, true, {0, 1}},
        {"self-disconnect", {true, true, true, true},
         [](Scene& s) { s.At(1).action = [&s](Listener& l) { s.list.DisconnectObject(&l); }; },
         {0, 1, 2, 3}, true, {0, 2, 3}},
        {"last one disconnects itself", {false, true},
         [](Scene& s) { s.At(1).action = [&s](Listener& l) { s.list.DisconnectObject(&l); }; },
         {0, 1}, true, {0}},
        {"erase a later listener", {true, true, true, true},
         [](Scene& s) { s.At(1).action = [&s](Listener&) { s.list.DisconnectObject(&s.At(3)); }; },
         {0, 1, 2}, true, {0, 1, 2}},
        {"erase the last listener ends the walk", {true, true},
         [](Scene& s) { s.At(0).action = [&s](Listener&) { s.list.DisconnectObject(&s.At(1)); }; },
         {0}, false, {0}},
        {"erase an earlier listener", {true, true, true},
         [](Scene& s) { s.At(1).action = [&s](Listener&) { s.list.DisconnectObject(&s.At(0)); }; },
         {0, 1, 2}, true, {1, 2}},
        {"append during a middle call", {true, true, true},
         [](Scene& s) { s.At(1).action = [&s](Listener&) { s.Add(7, false); }; },
         {0, 1, 2, 7}, false, {0, 1, 2, 7}},
        {"append during the last call", {true, true},
         [](Scene& s) { s.At(1).action = [&s](Listener&) { s.Add(7, false); }; },
         {0, 1}, true, {0, 1, 7}},
        {"empty the list", {true, true, true},
         [](Scene& s) { s.At(1).action = [&s](Listener&) { s.list.RemoveAll(); }; },
         {0, 1}, false, {}},
        {"empty the list and subscribe again", {true, true, true},
         [](Scene& s) {
             s.At(1).action = [&s](Listener&) {
                 s.list.RemoveAll();
                 s.list.Connect(&s.At(2), &Listener::On);
             };
         },
         {0, 1}, false, {2}},
        {"expired holder is dropped before the walk", {true, false},
         [](Scene& s) {
             static int expiredCalls;
             expiredCalls = 0;
             s.list.Connect(ExpiredCallback(&expiredCalls));
         },
         {0, 1}, false, {0, 1}},
    };
    for (const Case& c : cases) {
        Scene scene;
        for (size_t i = 0; i < c.results.size(); ++i)
            scene.Add(int(i), c.results[i]);
        if (c.arrange)
            c.arrange(scene);
        EXPECT_EQ(scene.list.FireLast1(5), c.firstResult) << c.name;
        EXPECT_EQ(scene.log, c.firstFire) << c.name;
        scene.log.clear();
        scene.list.Fire(5);
        EXPECT_EQ(scene.log, c.secondFire) << c.name;
    }
}

struct DerivedListener : Listener {};

TEST(CallbackList, ConnectsMembersInheritedFromABase)
{
    std::vector<int> log;
    DerivedListener d;
    d.id = 4;
    d.log = &log;
    BoolList list;
    EXPECT_TRUE(list.Connect(&d, &Listener::On));
    EXPECT_TRUE(list.FireLast1(0));
    EXPECT_EQ(log, std::vector<int>{4});
    EXPECT_TRUE(list.Disconnect(&d, &Listener::On));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CallbackList, DisconnectObjectKeepsTheOrderOfTheRest)
{
    Scene scene;
    Listener& x = scene.Add(0);
    scene.Add(1);
    scene.list.Connect(&x, &Listener::Other);
    scene.Add(3);
    scene.list.Connect(&x, &Listener::On);
    ASSERT_EQ(scene.list.Count(), 5u);

    scene.list.DisconnectObject(&x);
    EXPECT_EQ(scene.list.Count(), 2u);
    scene.list.Fire(0);
    EXPECT_EQ(scene.log, (std::vector<int>{1, 3}));

    // Disconnecting an object with no listener changes nothing.
    scene.list.DisconnectObject(&x);
    scene.list.DisconnectObject(nullptr);
    EXPECT_EQ(scene.list.Count(), 2u);

    // Disconnect removes one subscription of one member only.
    Listener& y = scene.At(1);
    scene.list.Connect(&y, &Listener::Other);
    EXPECT_TRUE(scene.list.Disconnect(&y, &Listener::On));
    EXPECT_FALSE(scene.list.Disconnect(&y, &Listener::On));
    EXPECT_EQ(scene.list.Count(), 2u);
}

// An owner whose event list a listener may destroy, together with the owner, during a fire.
struct Owner {
    CallbackList<void(Owner*, const void*)> changed;
};

struct Destroyer {
    std::vector<int>* log;
    int id;
    void OnChanged(Owner* owner, const void* sender)
    {
        log->push_back(id);
        if (id == 1)
            delete owner; // the list that is firing goes with its owner
    }
};

TEST(CallbackList, ListenerMayDestroyTheListsOwnerDuringAFire)
{
    std::vector<int> log;
    Destroyer d0{&log, 0}, d1{&log, 1}, d2{&log, 2};
    auto* owner = new Owner;
    owner->changed.Connect(&d0, &Destroyer::OnChanged);
    owner->changed.Connect(&d1, &Destroyer::OnChanged);
    owner->changed.Connect(&d2, &Destroyer::OnChanged);
    owner->changed.Fire2(owner, nullptr);
    EXPECT_EQ(log, (std::vector<int>{0, 1})); // the walk ends with the list
}

TEST(CallbackList, ConnectFailsCleanlyWithoutMemory)
{
    Scene scene;
    scene.Add(0);
    Listener extra;
    extra.log = &scene.log;
    {
        ScopedAllocationFailure failing;
        EXPECT_FALSE(scene.list.Connect(&extra, &Listener::On));
    }
    EXPECT_EQ(scene.list.Count(), 1u);
    scene.list.Fire(1);
    EXPECT_EQ(scene.log, std::vector<int>{0});
}

TEST(CallbackList, SharedHoldersAndForeignSignatures)
{
    Scene scene;
    Listener& l = scene.Add(0);
    // One holder subscribed to a second list of the same signature.
    BoolList second;
    EXPECT_TRUE(second.PushBack(scene.list.Holders()[0]));
    EXPECT_EQ(scene.list.Holders()[0]->RefCount(), 2u);
    second.Fire(0);
    EXPECT_EQ(scene.log, std::vector<int>{0});
    // A holder of another signature is refused.
    CallbackList<void(int)> other;
    EXPECT_FALSE(other.PushBack(scene.list.Holders()[0]));
    EXPECT_FALSE(other.PushBack(CallbackHolderPtr()));
    (void)l;
}

// A callback bigger than the holder slot cannot be held.
class HugeCallback final : public ITypedCallback<void> {
public:
    void Invoke() override {}
    uint32_t Clone(void* buffer, uint32_t capacity) const override
    {
        if (buffer && capacity >= sizeof(*this))
            new (buffer) HugeCallback(*this);
        return sizeof(*this);
    }

    char payload[kCallbackSlotBytes] = {};
};

TEST(CallbackList, HolderRefusesCallbacksLargerThanItsSlot)
{
    EXPECT_FALSE(CallbackHolder::Make(HugeCallback()));
}

// Every kind of callback that the program connects fits a holder's slot.
struct Window : CountedBase<Window> {
    bool OnControl(Window& control, uint32_t value) { return true; }
    void OnItem(Window& owner, const IntrusivePtr<Window>& item, const void* sender) {}
    void OnChange(Window& object, const void* sender) {}
    void OnStart() {}
};
static_assert(kFitsCallbackSlot<MemFnCallback0<Window, void>>);
static_assert(kFitsCallbackSlot<MemFnCallback2<Window, bool, Window&, uint32_t>>);
static_assert(kFitsCallbackSlot<MemFnCallback2<Window, void, Window&, const void*>>);
static_assert(kFitsCallbackSlot<MemFnCallback3<Window, void, Window&, const IntrusivePtr<Window>&, const void*>>);
static_assert(kFitsCallbackSlot<PMemFnCallback0<Window, void>>);
static_assert(kFitsCallbackSlot<PMemFnCallback2<Window, void, Window&, const void*>>);
static_assert(kFitsCallbackSlot<MemFnCallback1R<Window, void, const void*>>);
static_assert(kFitsCallbackSlot<MemFnCallback3R<Window, void, Window&, const IntrusivePtr<Window>&, const void*>>);
static_assert(kFitsCallbackSlot<MemFnCallback4R<Window, void, void*, void*, void*, void*>>);
// The largest one is eight pointer-sized words in both builds: 64 bytes on 64-bit targets, the
// whole slot, and 32 bytes on 32-bit ones.
static_assert(sizeof(MemFnCallback4R<Window, void, void*, void*, void*, void*>) == 8 * sizeof(void*));
static_assert(8 * sizeof(void*) <= kCallbackSlotBytes);

} // namespace
