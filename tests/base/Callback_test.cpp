// sanitize: address
#include "base/Callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Qel;

struct Target {
    int Add(int a, int b) { return total += a + b; }
    int Twice(int a) { return total += 2 * a; }
    void Note(std::string& log, const std::string& word, int n) { log += word + std::to_string(n); }
    void Ping() { ++pings; }
    int total = 0;
    int pings = 0;
};

struct CountedTarget : CountedBase<CountedTarget> {
    explicit CountedTarget(bool* destroyed) : destroyed(destroyed) {}
    ~CountedTarget() { *destroyed = true; }
    void Ping() { ++pings; }
    bool* destroyed;
    int pings = 0;
};

struct alignas(kCallbackSlotAlign) Slot {
    unsigned char bytes[kCallbackSlotBytes];
};

TEST(Callback, MemberCallbackInvokesAndClones)
{
    Target t;
    MemFnCallback2<Target, int, int, int> add(&t, &Target::Add);
    EXPECT_EQ(add.Invoke(2, 3), 5);
    EXPECT_EQ(t.total, 5);

    // Clone reports its size always and builds a copy only when the buffer is large enough.
    Slot slot;
    std::memset(slot.bytes, 0xAB, sizeof(slot.bytes));
    EXPECT_EQ(add.Clone(nullptr, 0), sizeof(add));
    EXPECT_EQ(add.Clone(slot.bytes, uint32_t(sizeof(add)) - 1), sizeof(add));
    EXPECT_EQ(slot.bytes[0], 0xAB); // untouched
    ASSERT_EQ(add.Clone(slot.bytes, kCallbackSlotBytes), sizeof(add));
    auto* copy = std::launder(reinterpret_cast<ICallback2<int, int, int>*>(slot.bytes));
    EXPECT_EQ(copy->Invoke(1, 1), 7);
    EXPECT_TRUE(copy->Equals(add));
    EXPECT_TRUE(add.Equals(*copy));
    copy->~ICallback2<int, int, int>();
}

TEST(Callback, IdentityComparesObjectAndMember)
{
    Target a, b;
    const MemFnCallback1<Target, int, int> twiceA(&a, &Target::Twice);
    const MemFnCallback1<Target, int, int> twiceA2(&a, &Target::Twice);
    const MemFnCallback1<Target, int, int> twiceB(&b, &Target::Twice);
    const MemFnCallback2<Target, int, int, int> addA(&a, &Target::Add);
    const MemFnCallback0<Target, void> pingA(&a, &Target::Ping);

    EXPECT_TRUE(twiceA.Equals(twiceA2));
    EXPECT_FALSE(twiceA.Equals(twiceB));   // other object
    EXPECT_FALSE(twiceA.Equals(addA));     // other member (and signature)
    EXPECT_TRUE(twiceA.IsBoundTo(&a));
    EXPECT_FALSE(twiceA.IsBoundTo(&b));
    EXPECT_FALSE(twiceA.IsBoundTo(nullptr));
    EXPECT_EQ(pingA.GetObject(), &a);
    EXPECT_FALSE(pingA.IsExpired());
}

TEST(Callback, BoundArgumentsServeRunAndTrailingInvokers)
{
    Target t;
    std::string log;
    const std::string word = "w";
    MemFnCallback3R<Target, void, std::string&, const std::string&, int> note(&t, &Target::Note, log, word, 1);
    note.Run();                                  // every argument bound
    note.InvokeWithBound<1>(log, word);          // the last one bound
    note.InvokeWithBound<2>(log);                // the last two bound
    note.InvokeWithBound<0>(log, word, 9);       // none bound
    note.Invoke(log, std::string("x"), 2);       // the typed interface
    EXPECT_EQ(log, "w1w1w1w9x2");

    // Reference arguments are bound by address, values by copy.
    MemFnCallback2R<Target, int, int, int> add(&t, &Target::Add, 4, 5);
    add.Run();
    EXPECT_EQ(t.total, 9);

    // Copies keep their own bound values.
    Slot slot;
    add.Clone(slot.bytes, kCallbackSlotBytes);
    auto* copy = std::launder(reinterpret_cast<MemFnCallback2R<Target, int, int, int>*>(slot.bytes));
    EXPECT_EQ(copy->InvokeWithBound<1>(10), 24);
    copy->~BoundMemFnCallback();

    MemFnCallback0<Target, void> ping(&t, &Target::Ping);
    ping.Run();
    EXPECT_EQ(t.pings, 1);
}

TEST(Callback, CountedCallbackKeepsItsObjectAlive)
{
    bool destroyed = false;
    CountedTarget* raw = New<CountedTarget>(&destroyed);
    {
        IntrusivePtr<CountedTarget> owner(raw);
        PMemFnCallback0<CountedTarget, void> ping(raw, &CountedTarget::Ping);
        EXPECT_EQ(raw->RefCount(), 2u);
        Slot slot;
        ping.Clone(slot.bytes, kCallbackSlotBytes); // a copy takes its own reference
        EXPECT_EQ(raw->RefCount(), 3u);
        owner.Reset();
        auto* copy = std::launder(reinterpret_cast<ICallback0<void>*>(slot.bytes));
        copy->Run();
        EXPECT_TRUE(copy->IsBoundTo(raw));
        copy->~ICallback0<void>();
        EXPECT_EQ(raw->RefCount(), 1u);
        EXPECT_FALSE(destroyed);
        ping.Invoke();
        EXPECT_EQ(raw->pings, 2);
    }
    EXPECT_TRUE(destroyed);
}

} // namespace
