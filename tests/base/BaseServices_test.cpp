// sanitize: thread
// sanitize: address
#include "base/BaseServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "base/Clipboard.h"
#include "base/Memory.h"
#include "base/Thread.h"
#include "platform/ThreadSupport.h"
#include "support/ThreadTesting.h"

using TestSupport::BoundedThread;
using TestSupport::Call;
using TestSupport::Eventually;

namespace {

bool AllAccessorsNull()
{
    return !Qel::GetMainQueue() && !Qel::GetBackgroundQueue() && !Qel::GetFirstWorkerPool() &&
           !Qel::GetSecondWorkerPool() && !Qel::GetGlBufferDeletion();
}

// Each test plays the program's main thread on a thread of its own, so a hang fails the test.
void AsMainThread(std::function<void()> body)
{
    BoundedThread main(std::move(body));
    ASSERT_TRUE(main.Join()) << "the main thread hung";
}

TEST(BaseServices, StartAndShutdownInAnyState)
{
    AsMainThread([] {
        EXPECT_TRUE(AllAccessorsNull());
        EXPECT_FALSE(Qel::StartBackgroundThread()) << "nothing to start before the services exist";
        Qel::StopBackgroundThread();
        Qel::RunFrameServices();
        Qel::ShutdownBaseServices(); // nothing started: nothing happens

        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(Qel::StartBaseServices());
            ASSERT_NE(Qel::GetMainQueue(), nullptr);
            ASSERT_NE(Qel::GetBackgroundQueue(), nullptr);
            ASSERT_NE(Qel::GetFirstWorkerPool(), nullptr);
            ASSERT_NE(Qel::GetSecondWorkerPool(), nullptr);
            ASSERT_NE(Qel::GetGlBufferDeletion(), nullptr);
            EXPECT_NE(Qel::GetFirstWorkerPool(), Qel::GetSecondWorkerPool());
            EXPECT_GE(Qel::GetFirstWorkerPool()->GetWorkerCount(), 1u);
            EXPECT_TRUE(Qel::StartBaseServices()) << "a second start keeps what runs";
            if (round == 1) {
                ASSERT_TRUE(Qel::StartBackgroundThread()); // shut down without a stop first
            }
            Qel::ShutdownBaseServices();
            EXPECT_TRUE(AllAccessorsNull());
        }
    });
}

TEST(BaseServices, FailedStartLeavesNothingBehind)
{
    AsMainThread([] {
        // Fail each allocation of the start-up in turn.
        for (int64_t successes = 0; successes < 8; ++successes) {
            bool started;
            {
                Qel::ScopedAllocationFailure failing(successes);
                started = Qel::StartBaseServices();
            }
            if (started) {
                Qel::ShutdownBaseServices();
                continue;
            }
            EXPECT_TRUE(AllAccessorsNull()) << successes;
        }
    });
}

TEST(BaseServices, BackgroundThreadThatCannotStartIsReported)
{
    AsMainThread([] {
        ASSERT_TRUE(Qel::StartBaseServices());
        {
            Qel::Threading::ScopedThreadStartFailure failing(0);
            EXPECT_FALSE(Qel::StartBackgroundThread());
        }
        Qel::ShutdownBaseServices();
    });
}

// What the frame loop does: the main thread drains its queue once per frame, which is what a
// background procedure waiting on the main queue relies on.
TEST(BaseServices, FramesServeTheBackgroundThread)
{
    AsMainThread([] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        const uint32_t mainId = Platform::CurrentThreadId();
        std::atomic<int> notices{0};
        std::atomic<bool> done{false};
        std::atomic<uint32_t> wrongThread{0};
        Qel::GetBackgroundQueue()->PostCallback(Call{[&] {
            for (int i = 0; i < 20; ++i) {
                Qel::GetMainQueue()->PostOrRun(Call{[&] {
                    if (Platform::CurrentThreadId() != mainId)
                        wrongThread.fetch_add(1);
                    notices.fetch_add(1);
                }});
            }
            done.store(true);
        }});
        while (!done.load())
            Qel::RunFrameServices();
        EXPECT_EQ(notices.load(), 20);
        EXPECT_EQ(wrongThread.load(), 0u);
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
    });
}

TEST(BaseServices, ShutdownRunsWhatIsStillQueued)
{
    AsMainThread([] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        Qel::StopBackgroundThread();
        std::atomic<int> ran{0};
        // Left in both queues after the stop; one of them posts to the other queue.
        Qel::GetBackgroundQueue()->PostCallback(Call{[&] {
            ran.fetch_add(1);
            if (Qel::ProcedureQueue* main = Qel::GetMainQueue())
                main->PostCallback(Call{[&] { ran.fetch_add(1); }});
        }});
        Qel::GetMainQueue()->PostCallback(Call{[&] {
            ran.fetch_add(1);
            Qel::GetBackgroundQueue()->PostCallback(Call{[&] { ran.fetch_add(1); }});
        }});
        Qel::ShutdownBaseServices();
        EXPECT_EQ(ran.load(), 4);
    });
}

// A payload that holds a GL buffer and tells the main thread when it goes, as model objects
// on the clipboard (key frames, tree nodes) will.
std::atomic<int> g_payloadNoticesRun{0};
std::vector<uint32_t> g_deletedBuffers;
constexpr uint32_t kPayloadBuffer = 77;

void RecordDeletedBuffers(int32_t count, const uint32_t* names)
{
    g_deletedBuffers.insert(g_deletedBuffers.end(), names, names + count);
}

class BufferPayload : public Zorbel::IClipboardData {
public:
    ~BufferPayload() override
    {
        Qel::ProcedureQueue* main = Qel::GetMainQueue();
        EXPECT_NE(main, nullptr) << "payload released after the main queue";
        if (main)
            main->PostCallback(Call{[] { g_payloadNoticesRun.fetch_add(1); }});
        EXPECT_TRUE(Qel::QueueGlBufferDeletion(kPayloadBuffer)) << "payload released after the GL list";
    }
};

TEST(BaseServices, ShutdownReleasesTheClipboardPayloadWhileEverythingElseStillRuns)
{
    AsMainThread([] {
        g_payloadNoticesRun = 0;
        g_deletedBuffers.clear();
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::SetGlDeleteBuffersFunction(&RecordDeletedBuffers));
        ASSERT_TRUE(Qel::StartBackgroundThread());
        Zorbel::SetClipboardData(Qel::New<BufferPayload>());
        ASSERT_TRUE(Zorbel::GetClipboardData());

        Qel::ShutdownBaseServices();
        EXPECT_FALSE(Zorbel::GetClipboardData());
        EXPECT_EQ(g_payloadNoticesRun.load(), 1);
        EXPECT_EQ(g_deletedBuffers, std::vector<uint32_t>{kPayloadBuffer});
        EXPECT_TRUE(AllAccessorsNull());
    });
}

TEST(BaseServices, PoolsRunParallelForsFromTheBackgroundThread)
{
    AsMainThread([] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        std::vector<int> rows(257, 0);
        Qel::GetBackgroundQueue()->PostOrRun(Call{[&] {
            auto body = [&](const Qel::Threading::Range<int>& r) {
                for (int i = r.begin; i < r.end; ++i)
                    rows[size_t(i)] += 1;
            };
            EXPECT_TRUE(Qel::GetSecondWorkerPool()->RunParallelFor(Qel::Threading::Range<int>{0, 257}, body));
            EXPECT_TRUE(Qel::GetFirstWorkerPool()->RunParallelFor(Qel::Threading::Range<int>{0, 257}, body));
        }});
        for (int v : rows)
            ASSERT_EQ(v, 2);
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
    });
}

} // namespace
