// sanitize: thread
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/Callback.h"
#include "platform/Event.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using Qel::Threading::ScopedThreadStartFailure;
using Qel::Threading::Thread;

namespace {

struct Body {
    void Run()
    {
        seenId.store(Platform::CurrentThreadId());
        runs.fetch_add(1);
        release.Wait(20000);
    }
    void RunQuickly()
    {
        seenId.store(Platform::CurrentThreadId());
        runs.fetch_add(1);
    }
    std::atomic<uint32_t> seenId{0};
    std::atomic<int> runs{0};
    Platform::Event release{Platform::Event::Mode::ManualReset};
};

using BodyCall = Qel::MemFnCallback0<Body, void>;

// A callback that claims to need more room than a thread object keeps for its entry.
class OversizedCallback : public Qel::ICallback {
public:
    explicit OversizedCallback(std::atomic<int>* runs) : runs_(runs) {}
    void Run() override { runs_->fetch_add(1); }
    uint32_t Clone(void* buffer, uint32_t capacity) const override
    {
        constexpr uint32_t kClaimed = Thread::kEntryStorageBytes + 1;
        if (buffer && capacity >= kClaimed)
            ::new (buffer) OversizedCallback(runs_);
        return kClaimed;
    }

private:
    std::atomic<int>* runs_;
};

TEST(Thread, RunsTheEntryOnANewThreadWhoseIdIsKnownAtOnce)
{
    Body body;
    Thread thread;
    EXPECT_EQ(thread.GetId(), 0u);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(BodyCall(&body, &Body::Run)));
    const uint32_t id = thread.GetId();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, Platform::CurrentThreadId());
    EXPECT_TRUE(thread.IsRunning());
    body.release.Set();
    thread.Join();
    EXPECT_EQ(body.seenId.load(), id);
    EXPECT_EQ(body.runs.load(), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetId(), 0u);
    thread.Join(); // nothing to wait for
}

TEST(Thread, StartWaitsForThePreviousThread)
{
    Body first, second;
    Thread thread;
    ASSERT_TRUE(thread.Start(BodyCall(&first, &Body::RunQuickly)));
    ASSERT_TRUE(thread.Start(BodyCall(&second, &Body::RunQuickly)));
    // The first thread has ended: Start joined it before starting the second.
    EXPECT_EQ(first.runs.load(), 1);
    thread.Join();
    EXPECT_EQ(second.runs.load(), 1);
    EXPECT_NE(first.seenId.load(), second.seenId.load()) << "ids are never reused";
}

TEST(Thread, DestructorWaitsForTheThread)
{
    Body body;
    {
        Thread thread;
        ASSERT_TRUE(thread.Start(BodyCall(&body, &Body::RunQuickly)));
    }
    EXPECT_EQ(body.runs.load(), 1);
}

TEST(Thread, RefusedStartsRunNothing)
{
    struct Case {
        const char* name;
        bool oversized;
        int64_t failAfter; // -1: starts do not fail
    };
    const Case cases[] = {
        {"entry callback larger than the storage", true, -1},
        {"system refuses the thread", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> runs{0};
        Body body;
        Thread thread;
        bool started;
        {
            ScopedThreadStartFailure failing(c.failAfter);
            started = c.oversized ? thread.Start(OversizedCallback(&runs))
                                  : thread.Start(BodyCall(&body, &Body::RunQuickly));
        }
        EXPECT_FALSE(started);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(thread.GetId(), 0u);
        thread.Join();
        EXPECT_EQ(runs.load() + body.runs.load(), 0);
        // The object is still usable afterwards.
        ASSERT_TRUE(thread.Start(BodyCall(&body, &Body::RunQuickly)));
        thread.Join();
        EXPECT_EQ(body.runs.load(), 1);
    }
}

TEST(Thread, StartFailureCountdownLetsTheGivenNumberThrough)
{
    Body a, b, c;
    Thread ta, tb, tc;
    ScopedThreadStartFailure failing(2);
    EXPECT_TRUE(ta.Start(BodyCall(&a, &Body::RunQuickly)));
    EXPECT_TRUE(tb.Start(BodyCall(&b, &Body::RunQuickly)));
    EXPECT_FALSE(tc.Start(BodyCall(&c, &Body::RunQuickly)));
}

// A counted target stays alive while the thread's entry callback holds it.
TEST(Thread, EntryCallbackIsDestroyedAfterJoin)
{
    struct Target : Qel::CountedBase<Target, Qel::Allocator, Qel::Threading::SafePolicy> {
        void Run() { ran.store(true); }
        std::atomic<bool> ran{false};
    };
    Qel::IntrusivePtr<Target> target = Qel::MakeCounted<Target>();
    ASSERT_TRUE(target);
    Thread thread;
    ASSERT_TRUE(thread.Start(Qel::PMemFnCallback0<Target, void>(target.Get(), &Target::Run)));
    thread.Join();
    EXPECT_TRUE(target->ran.load());
    EXPECT_EQ(target->RefCount(), 1u) << "the entry callback's reference went with the join";
}

} // namespace
