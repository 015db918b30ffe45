// sanitize: thread
// sanitize: address
#include "base/Counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Qel::IntrusivePtr;
using Qel::Threading::SafePolicy;
using Qel::Threading::UnsafePolicy;

struct Tracked : Qel::CountedBase<Tracked, Qel::Allocator, UnsafePolicy> {
    explicit Tracked(int* destroyed) : destroyed(destroyed) {}
    ~Tracked() { ++*destroyed; }
    int* destroyed;
    IntrusivePtr<Tracked> child; // an object kept alive only through this one
};

// A counted interface whose last release must run the most derived destructor and free the
// block the object was built in, also when the interface is not the first base.
struct IShape : Qel::CountedBase<IShape, Qel::Allocator, SafePolicy> {
    virtual ~IShape() = default;
};
struct Padding {
    virtual ~Padding() = default;
    char bytes[24] = {};
};
struct Circle : Padding, IShape {
    explicit Circle(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~Circle() override { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
};

TEST(Counted, CountStartsAtZeroAndLastReleaseDestroys)
{
    int destroyed = 0;
    Tracked* raw = Qel::New<Tracked>(&destroyed);
    EXPECT_EQ(raw->RefCount(), 0u);
    {
        IntrusivePtr<Tracked> a(raw);
        EXPECT_EQ(raw->RefCount(), 1u);
        IntrusivePtr<Tracked> b = a;
        EXPECT_EQ(raw->RefCount(), 2u);
        IntrusivePtr<Tracked> c = std::move(b);
        EXPECT_EQ(raw->RefCount(), 2u);
        EXPECT_FALSE(b);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Counted, ReleaseRawGivesBackADetachedReference)
{
    int destroyed = 0;
    IntrusivePtr<Tracked> a(Qel::New<Tracked>(&destroyed));
    IntrusivePtr<Tracked> b = a;
    Tracked* raw = b.Detach();
    EXPECT_EQ(raw->RefCount(), 2u);
    IntrusivePtr<Tracked>::ReleaseRaw(raw);
    EXPECT_EQ(raw->RefCount(), 1u);
    IntrusivePtr<Tracked>::ReleaseRaw(a.Detach());
    EXPECT_EQ(destroyed, 1);
    IntrusivePtr<Tracked>::ReleaseRaw(nullptr);
}

TEST(Counted, AssignAndResetEdgeCases)
{
    int destroyed = 0;

    // Assign of the pointer already held changes no count.
    IntrusivePtr<Tracked, UnsafePolicy> first(Qel::New<Tracked>(&destroyed));
    first.Assign(first.Get());
    EXPECT_EQ(first->RefCount(), 1u);
    first = first; // self-assignment through the copy operator
    EXPECT_EQ(first->RefCount(), 1u);

    // Assign(null) releases the old object and leaves the pointer null.
    IntrusivePtr<Tracked> p(first);
    EXPECT_EQ(first->RefCount(), 2u);
    p.Assign(nullptr);
    EXPECT_FALSE(p);
    EXPECT_EQ(first->RefCount(), 1u);

    // The new object is referenced before the old one is released: a child kept alive only
    // through its parent survives being assigned over its parent.
    int childDestroyed = 0;
    IntrusivePtr<Tracked> holder(Qel::New<Tracked>(&destroyed));
    holder->child = IntrusivePtr<Tracked>(Qel::New<Tracked>(&childDestroyed));
    holder.Assign(holder->child.Get());
    EXPECT_EQ(destroyed, 1); // the parent is gone
    EXPECT_EQ(childDestroyed, 0);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->RefCount(), 1u);

    holder.Reset();
    EXPECT_EQ(childDestroyed, 1);
    holder.Reset(); // resetting an empty pointer does nothing
    EXPECT_FALSE(holder);

    // Detach hands the reference over; Attach takes one over without adding another.
    Tracked* raw = first.Detach();
    EXPECT_EQ(raw->RefCount(), 1u);
    IntrusivePtr<Tracked> adopted;
    adopted.Attach(raw);
    EXPECT_EQ(raw->RefCount(), 1u);
    adopted.Reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(Counted, PolymorphicObjectsFreeTheirWholeBlock)
{
    std::atomic<int> destroyed{0};
    {
        IntrusivePtr<IShape, SafePolicy> shape(Qel::New<Circle>(&destroyed));
        IntrusivePtr<IShape, SafePolicy> second = shape;
    }
    EXPECT_EQ(destroyed.load(), 1); // AddressSanitizer reports a mismatched free otherwise
    auto made = Qel::MakeCounted<Circle>(&destroyed);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->RefCount(), 1u);
}

TEST(Counted, MakeCountedReturnsNullWhenMemoryRunsOut)
{
    std::atomic<int> destroyed{0};
    Qel::ScopedAllocationFailure failing;
    EXPECT_FALSE(Qel::MakeCounted<Circle>(&destroyed));
    EXPECT_EQ(destroyed.load(), 0);
}

TEST(Counted, ConcurrentCopiesLeaveTheCountWhereItStarted)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 100000;
    std::atomic<int> destroyed{0};
    IntrusivePtr<IShape, SafePolicy> shared(Qel::New<Circle>(&destroyed));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                IntrusivePtr<IShape, SafePolicy> copy(shared);
                IntrusivePtr<IShape, SafePolicy> another;
                another = copy;
            }
        });
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared->RefCount(), 1u);
    EXPECT_EQ(destroyed.load(), 0);
}

TEST(Counted, TwoLastReleasesOnTwoThreadsDestroyOnce)
{
    constexpr int kRepeats = 500;
    std::atomic<int> destroyed{0};
    for (int r = 0; r < kRepeats; ++r) {
        IntrusivePtr<IShape, SafePolicy> a(Qel::New<Circle>(&destroyed));
        IntrusivePtr<IShape, SafePolicy> b(a);
        std::atomic<int> ready{0};
        auto drop = [&ready](IntrusivePtr<IShape, SafePolicy>& p) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            p.Reset();
        };
        std::thread first(drop, std::ref(a));
        std::thread second(drop, std::ref(b));
        first.join();
        second.join();
    }
    EXPECT_EQ(destroyed.load(), kRepeats);
}

TEST(Counted, TryRefTakesAReferenceOnlyWhileTheCountIsAboveZero)
{
    int destroyed = 0;
    Tracked* raw = Qel::New<Tracked>(&destroyed);
    {
        IntrusivePtr<Tracked> first(raw);
        IntrusivePtr<Tracked> second = Qel::TryRef(raw);
        EXPECT_EQ(second.Get(), raw);
        EXPECT_EQ(raw->RefCount(), 2u);
        EXPECT_FALSE(Qel::TryRef<Tracked>(nullptr));
    }
    EXPECT_EQ(destroyed, 1);

    // A count of zero is never raised: the object stays as it is, nobody holds it.
    Tracked* unheld = Qel::New<Tracked>(&destroyed);
    EXPECT_FALSE(unheld->TryAddRef());
    EXPECT_FALSE(Qel::TryRef(unheld));
    EXPECT_EQ(unheld->RefCount(), 0u);
    EXPECT_EQ(destroyed, 1);
    IntrusivePtr<Tracked> adopt(unheld); // the first reference is the plain one
}

// An owner that children reach through a plain back-pointer, as owner look-ups do: the child's
// destructor clears the pointer under the owner's lock, and a look-up takes a reference under
// the same lock.
struct Registry {
    std::mutex lock;
    struct Child* current = nullptr;
};

struct Child : Qel::CountedBase<Child, Qel::Allocator, SafePolicy> {
    Child(Registry* registry, std::atomic<int>* destroyed) : registry(registry), destroyed(destroyed) {}
    ~Child()
    {
        {
            std::lock_guard<std::mutex> guard(registry->lock);
            if (registry->current == this)
                registry->current = nullptr;
        }
        destroyed->fetch_add(1);
    }
    Registry* registry;
    std::atomic<int>* destroyed;
};

TEST(Counted, TryRefRacingTheLastReleaseNeverRevivesTheObject)
{
    constexpr int kRepeats = 5000;
    Registry registry;
    std::atomic<int> destroyed{0};
    std::atomic<int> revived{0};
    std::atomic<int> round{0};
    std::atomic<int> lookedUp{0};

    std::thread looker([&] {
        for (int r = 1; r <= kRepeats; ++r) {
            while (round.load(std::memory_order_acquire) < r)
                std::this_thread::yield();
            {
                IntrusivePtr<Child> held;
                {
                    std::lock_guard<std::mutex> guard(registry.lock);
                    held = Qel::TryRef(registry.current);
                }
                if (held)
                    revived.fetch_add(1);
                // Dropping held may be the last release: it destroys here, once.
            }
            lookedUp.store(r, std::memory_order_release);
        }
    });

    for (int r = 1; r <= kRepeats; ++r) {
        IntrusivePtr<Child> owner(Qel::New<Child>(&registry, &destroyed));
        {
            std::lock_guard<std::mutex> guard(registry.lock);
            registry.current = owner.Get();
        }
        round.store(r, std::memory_order_release);
        owner.Reset(); // races the look-up
        while (lookedUp.load(std::memory_order_acquire) < r)
            std::this_thread::yield();
        EXPECT_EQ(destroyed.load(), r) << "round " << r;
    }
    looker.join();
    EXPECT_EQ(destroyed.load(), kRepeats);
    // Both outcomes of the race are fine; only a revival of a dying object would be a fault.
    RecordProperty("lookUpsThatWon", revived.load());
}

} // namespace
