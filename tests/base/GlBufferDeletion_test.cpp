// sanitize: thread
#include "base/GlBufferDeletion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/BaseServices.h"
#include "base/Memory.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using Qel::GlBufferDeletion;
using TestSupport::BoundedThread;

namespace {

// Stands in for glDeleteBuffers: records every call with the thread it came on.
struct DeleteRecord {
    int32_t count;
    uint32_t name;
    uint32_t thread;
};
std::mutex g_recordMutex;
std::vector<DeleteRecord> g_records;

void RecordDelete(int32_t count, const uint32_t* names)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    for (int32_t i = 0; i < count; ++i)
        g_records.push_back({count, names[i], Platform::CurrentThreadId()});
}

std::vector<DeleteRecord> TakeRecords()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    std::vector<DeleteRecord> taken;
    taken.swap(g_records);
    return taken;
}

std::vector<uint32_t> Names(const std::vector<DeleteRecord>& records)
{
    std::vector<uint32_t> names;
    for (const auto& r : records)
        names.push_back(r.name);
    return names;
}

TEST(GlBufferDeletion, DeletesQueuedNamesOnceEachAndSkipsZero)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> queued;
        bool installed;
        std::vector<uint32_t> deleted;
        uint32_t left;
    };
    const Case cases[] = {
        {"nothing queued", {}, true, {}, 0},
        {"names in queuing order", {7, 3, 9}, true, {7, 3, 9}, 0},
        {"zero is queued but not deleted", {0, 5, 0}, true, {5}, 0},
        {"the same name twice is deleted twice", {4, 4}, true, {4, 4}, 0},
        {"no delete function yet: names wait", {1, 2}, false, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeRecords();
        GlBufferDeletion list;
        for (uint32_t name : c.queued)
            ASSERT_TRUE(list.Queue(name));
        if (c.installed)
            list.SetDeleteFunction(&RecordDelete);
        list.DeletePending();
        auto records = TakeRecords();
        EXPECT_EQ(Names(records), c.deleted);
        for (const auto& r : records)
            EXPECT_EQ(r.count, 1) << "one call per name";
        EXPECT_EQ(list.PendingCount(), c.left);
        list.DeletePending();
        EXPECT_TRUE(TakeRecords().empty()) << "a second drain deletes nothing again";
    }
}

TEST(GlBufferDeletion, QueueAndClearEmptiesTheHolder)
{
    GlBufferDeletion list;
    list.SetDeleteFunction(&RecordDelete);
    TakeRecords();
    uint32_t holder = 42;
    ASSERT_TRUE(list.QueueAndClear(holder));
    EXPECT_EQ(holder, 0u);
    list.DeletePending();
    EXPECT_EQ(Names(TakeRecords()), std::vector<uint32_t>({42}));
}

TEST(GlBufferDeletion, QueueFailsCleanlyWithoutMemory)
{
    GlBufferDeletion list;
    {
        Qel::ScopedAllocationFailure failing(0);
        EXPECT_FALSE(list.Queue(1));
    }
    EXPECT_EQ(list.PendingCount(), 0u);
}

// Names released on eight threads while the main thread runs its frames reach the delete function
// exactly once each, on the main thread only, including those still queued at shutdown.
TEST(GlBufferDeletion, NamesFromManyThreadsAreDeletedOnTheDrainingThread)
{
    constexpr uint32_t kThreads = 8;
    constexpr uint32_t kEach = 300;
    constexpr uint32_t kLate = 10;
    BoundedThread mainThread([&] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::SetGlDeleteBuffersFunction(&RecordDelete));
        TakeRecords();
        const uint32_t mainId = Platform::CurrentThreadId();
        std::atomic<uint32_t> finished{0};
        std::vector<std::unique_ptr<BoundedThread>> releasers;
        for (uint32_t t = 0; t < kThreads; ++t) {
            releasers.push_back(std::make_unique<BoundedThread>([&, t] {
                for (uint32_t i = 1; i <= kEach; ++i)
                    EXPECT_TRUE(Qel::QueueGlBufferDeletion(t * kEach + i));
                finished.fetch_add(1);
            }));
        }
        // The frame loop's stand-in, stopped while names may still be arriving.
        while (finished.load() < kThreads / 2)
            Qel::RunFrameServices();
        for (auto& r : releasers)
            ASSERT_TRUE(r->Join());
        // Some released after the last frame: only the shutdown deletes these.
        BoundedThread late([&] {
            for (uint32_t i = 1; i <= kLate; ++i)
                EXPECT_TRUE(Qel::QueueGlBufferDeletion(kThreads * kEach + i));
        });
        ASSERT_TRUE(late.Join());
        EXPECT_GE(Qel::GetGlBufferDeletion()->PendingCount(), kLate);
        Qel::ShutdownBaseServices();
        EXPECT_EQ(Qel::GetGlBufferDeletion(), nullptr);

        auto records = TakeRecords();
        for (const auto& r : records)
            ASSERT_EQ(r.thread, mainId);
        auto names = Names(records);
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), size_t(kThreads * kEach + kLate));
        for (uint32_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(names[i], i + 1);
    });
    ASSERT_TRUE(mainThread.Join());
}

} // namespace
