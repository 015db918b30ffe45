// sanitize: thread
#include "base/ProcedureQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Callback.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using Qel::ProcedureQueue;
using TestSupport::BoundedThread;
using TestSupport::Call;
using TestSupport::Eventually;

namespace {

// What ran, in which order, on which thread.
class Journal {
public:
    struct Entry {
        int value;
        uint32_t thread;
    };
    void Record(int value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({value, Platform::CurrentThreadId()});
    }
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::vector<int> Values()
    {
        std::vector<int> values;
        for (const Entry& e : Entries())
            values.push_back(e.value);
        return values;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// A member callback with its argument bound, the kind that the program posts.
using RecordCall = Qel::MemFnCallback1R<Journal, void, int>;
RecordCall Record(Journal& journal, int value)
{
    return RecordCall(&journal, &Journal::Record, value);
}

// A stand-in for the thread that owns a queue: adopts it and drains it whenever woken.
class OwnerLoop {
public:
    explicit OwnerLoop(ProcedureQueue& queue)
        : queue_(queue), thread_([this] {
              queue_.Adopt();
              id_.store(Platform::CurrentThreadId());
              while (!stop_.load()) {
                  queue_.PostEvent().Wait(5);
                  queue_.Drain();
              }
              queue_.Detach();
          })
    {
        EXPECT_TRUE(Eventually([this] { return id_.load() != 0; }));
    }
    ~OwnerLoop()
    {
        stop_.store(true);
        queue_.PostEvent().Set();
        EXPECT_TRUE(thread_.Join());
    }
    uint32_t Id() const { return id_.load(); }

private:
    ProcedureQueue& queue_;
    std::atomic<uint32_t> id_{0};
    std::atomic<bool> stop_{false};
    BoundedThread thread_;
};

struct Scenario {
    const char* name;
    void (*run)();
};

const Scenario kScenarios[] = {
    {"a post from the owner runs at the next drain, not during the post",
     [] {
         ProcedureQueue queue;
         Journal journal;
         queue.Adopt();
         ASSERT_TRUE(queue.PostCallback(Record(journal, 1)));
         EXPECT_TRUE(journal.Values().empty());
         EXPECT_FALSE(queue.Drain()) << "stops because the queue is empty";
         EXPECT_EQ(journal.Values(), std::vector<int>({1}));
         queue.Detach();
     }},
    {"items posted while draining run in the same drain",
     [] {
         ProcedureQueue queue;
         Journal journal;
         queue.Adopt();
         queue.PostCallback(Call{[&] {
             journal.Record(1);
             queue.PostCallback(Call{[&] {
                 journal.Record(2);
                 queue.PostCallback(Record(journal, 3));
             }});
         }});
         queue.Drain();
         EXPECT_EQ(journal.Values(), std::vector<int>({1, 2, 3}));
         EXPECT_TRUE(queue.IsIdle());
         queue.Detach();
     }},
    {"PostOrRun on the owner runs earlier items first",
     [] {
         ProcedureQueue queue;
         Journal journal;
         queue.Adopt();
         queue.PostCallback(Record(journal, 1));
         queue.PostCallback(Record(journal, 2));
         queue.PostOrRun(Record(journal, 3));
         EXPECT_EQ(journal.Values(), std::vector<int>({1, 2, 3}));
         queue.Detach();
     }},
    {"PostOrRun from another thread runs on the owner before it returns",
     [] {
         ProcedureQueue queue;
         Journal journal;
         OwnerLoop owner(queue);
         queue.PostOrRun(Record(journal, 7));
         auto entries = journal.Entries();
         ASSERT_EQ(entries.size(), 1u);
         EXPECT_EQ(entries[0].thread, owner.Id());
     }},
    {"four threads calling PostOrRun at once are each served on the owner, in their own order",
     [] {
         constexpr int kPosters = 4;
         constexpr int kEach = 100;
         ProcedureQueue queue;
         Journal journal;
         OwnerLoop owner(queue);
         std::atomic<int> notServedOnReturn{0};
         std::vector<std::unique_ptr<BoundedThread>> posters;
         for (int t = 0; t < kPosters; ++t) {
             posters.push_back(std::make_unique<BoundedThread>([&, t] {
                 for (int i = 0; i < kEach; ++i) {
                     std::atomic<bool> ran{false};
                     queue.PostOrRun(Call{[&, t, i] {
                         journal.Record(t * kEach + i);
                         ran.store(true);
                     }});
                     if (!ran.load())
                         notServedOnReturn.fetch_add(1);
                 }
             }));
         }
         for (auto& p : posters)
             ASSERT_TRUE(p->Join());
         EXPECT_EQ(notServedOnReturn.load(), 0);
         auto entries = journal.Entries();
         ASSERT_EQ(entries.size(), size_t(kPosters * kEach));
         int last[kPosters] = {-1, -1, -1, -1};
         for (const auto& e : entries) {
             EXPECT_EQ(e.thread, owner.Id());
             int t = e.value / kEach;
             EXPECT_GT(e.value % kEach, last[t]) << "thread " << t << " out of order";
             last[t] = e.value % kEach;
         }
     }},
    {"posts before adoption wait and run on the adopting thread",
     [] {
         ProcedureQueue queue;
         Journal journal;
         queue.PostCallback(Record(journal, 1));
         queue.PostCallback(Record(journal, 2));
         EXPECT_TRUE(journal.Values().empty());
         uint32_t adopter = 0;
         BoundedThread thread([&] {
             adopter = Platform::CurrentThreadId();
             queue.Adopt();
             EXPECT_TRUE(queue.IsOwnerThread());
             queue.Detach();
         });
         ASSERT_TRUE(thread.Join());
         auto entries = journal.Entries();
         ASSERT_EQ(entries.size(), 2u);
         EXPECT_EQ(entries[0].thread, adopter);
         EXPECT_EQ(entries[1].value, 2);
     }},
    {"PostOrRun on a queue without an owner runs pending items and the call on the caller",
     [] {
         ProcedureQueue queue;
         Journal journal;
         queue.PostCallback(Record(journal, 1));
         queue.PostOrRun(Record(journal, 2));
         auto entries = journal.Entries();
         ASSERT_EQ(entries.size(), 2u);
         EXPECT_EQ(entries[0].value, 1);
         EXPECT_EQ(entries[1].value, 2);
         EXPECT_EQ(entries[1].thread, Platform::CurrentThreadId());
         // And after the owner has left.
         {
             OwnerLoop owner(queue);
         }
         EXPECT_FALSE(queue.HasOwner());
         queue.PostOrRun(Record(journal, 3));
         EXPECT_EQ(journal.Values(), std::vector<int>({1, 2, 3}));
     }},
    {"Detach runs whatever is pending and leaves the queue ownerless",
     [] {
         ProcedureQueue queue;
         Journal journal;
         queue.Adopt();
         queue.PostCallback(Record(journal, 1));
         queue.PostCallback(Call{[&] { queue.PostCallback(Record(journal, 3)); journal.Record(2); }});
         queue.Detach();
         EXPECT_EQ(journal.Values(), std::vector<int>({1, 2, 3}));
         EXPECT_FALSE(queue.HasOwner());
         EXPECT_FALSE(queue.IsOwnerThread());
     }},
    {"the destructor runs whatever is pending",
     [] {
         Journal journal;
         {
             ProcedureQueue queue;
             queue.PostCallback(Record(journal, 1));
             queue.PostCallback(Record(journal, 2));
         }
         EXPECT_EQ(journal.Values(), std::vector<int>({1, 2}));
     }},
    {"a null item is refused",
     [] {
         ProcedureQueue queue;
         EXPECT_FALSE(queue.Post(ProcedureQueue::Item()));
         EXPECT_EQ(queue.PendingCount(), 0u);
     }},
    {"a procedure that cannot be allocated is neither posted nor run",
     [] {
         ProcedureQueue queue;
         Journal journal;
         {
             Qel::ScopedAllocationFailure failing(0);
             EXPECT_FALSE(queue.PostCallback(Record(journal, 1)));
             queue.PostOrRun(Record(journal, 2));
         }
         queue.Drain();
         EXPECT_TRUE(journal.Values().empty());
     }},
    {"with no room left, a post runs the oldest item to make room, and fails only on an empty queue",
     [] {
         ProcedureQueue queue; // not adopted, so no room is reserved
         Journal journal;
         ProcedureQueue::Item first(Qel::New<Qel::_ProcedureCallback<RecordCall>>(Record(journal, 1)));
         ProcedureQueue::Item second(Qel::New<Qel::_ProcedureCallback<RecordCall>>(Record(journal, 2)));
         {
             Qel::ScopedAllocationFailure failing(0);
             EXPECT_FALSE(queue.Post(first)) << "no room and nothing to run";
         }
         ASSERT_TRUE(queue.Post(first)); // room for exactly one
         EXPECT_EQ(first->RefCount(), 2u);
         {
             Qel::ScopedAllocationFailure failing(0);
             EXPECT_TRUE(queue.Post(second));
         }
         EXPECT_EQ(journal.Values(), std::vector<int>({1}));
         EXPECT_EQ(first->RefCount(), 1u) << "the queue let its reference go";
         EXPECT_EQ(queue.PendingCount(), 1u);
         queue.Drain();
         EXPECT_EQ(journal.Values(), std::vector<int>({1, 2}));
     }},
};

TEST(ProcedureQueue, Scenarios)
{
    // Each scenario runs on a thread of its own, so one that hangs fails instead of blocking.
    for (const Scenario& s : kScenarios) {
        BoundedThread thread([&s] {
            SCOPED_TRACE(s.name);
            s.run();
        });
        EXPECT_TRUE(thread.Join()) << "hung: " << s.name;
    }
}

// Posters racing with the owner's Detach: every PostOrRun returns, and its call ran exactly once,
// either on the owner (posted in time) or on the poster (the queue had no owner any more).
TEST(ProcedureQueue, PostOrRunRacingDetachNeverHangs)
{
    constexpr int kRounds = 50;
    constexpr int kPosters = 3;
    for (int round = 0; round < kRounds; ++round) {
        ProcedureQueue queue;
        std::atomic<int> ran{0};
        std::atomic<bool> adopted{false};
        BoundedThread owner([&] {
            queue.Adopt();
            adopted.store(true);
            for (int i = 0; i < 3; ++i) {
                queue.PostEvent().Wait(1);
                queue.Drain();
            }
            queue.Detach();
        });
        ASSERT_TRUE(Eventually([&] { return adopted.load(); }));
        std::vector<std::unique_ptr<BoundedThread>> posters;
        for (int t = 0; t < kPosters; ++t)
            posters.push_back(std::make_unique<BoundedThread>([&] {
                for (int i = 0; i < 5; ++i)
                    queue.PostOrRun(Call{[&] { ran.fetch_add(1); }});
            }));
        for (auto& p : posters)
            ASSERT_TRUE(p->Join()) << "a poster hung in round " << round;
        ASSERT_TRUE(owner.Join());
        EXPECT_EQ(ran.load(), kPosters * 5);
    }
}

// A posted procedure is released by the poster and by the draining thread at about the same
// time; under the thread sanitizer this shows whether its count is changed safely.
TEST(ProcedureQueue, ProcedureCountSurvivesConcurrentRelease)
{
    ProcedureQueue queue;
    OwnerLoop owner(queue);
    std::atomic<int> ran{0};
    BoundedThread poster([&] {
        for (int i = 0; i < 2000; ++i) {
            ProcedureQueue::Item item(Qel::New<Qel::_ProcedureCallback<Call>>(Call{[&] { ran.fetch_add(1); }}));
            ASSERT_TRUE(queue.Post(item));
        }
    });
    ASSERT_TRUE(poster.Join());
    EXPECT_TRUE(Eventually([&] { return ran.load() == 2000; }));
}

} // namespace
