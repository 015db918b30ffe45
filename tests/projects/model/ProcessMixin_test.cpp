// sanitize: thread
// sanitize: address
#include "projects/model/ProcessMixin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "projects/model/Instance.h"
#include "projects/model/Project.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::BackgroundGate;
using TestSupport::Eventually;

// What the runs saw, kept outside the object so it can be read after the object is gone.
struct RunRecord {
    std::atomic<int> full{0};
    std::atomic<int> incremental{0};
    std::atomic<int> release{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> ranAfterDestruction{false};
    std::atomic<std::thread::id> runThread{};
};

class Worker final : public Detail::ProcessMixin<Detail::InstanceBindBase<Worker, Project>> {
public:
    explicit Worker(RunRecord* record) : record_(record) {}
    ~Worker() override { record_->destroyed = true; }

protected:
    void Process() override { Note(record_->full); }
    void ProcessIncremental() override { Note(record_->incremental); }
    void ReleaseDerived() override { Note(record_->release); }

private:
    void Note(std::atomic<int>& counter)
    {
        if (record_->destroyed)
            record_->ranAfterDestruction = true;
        record_->runThread = std::this_thread::get_id();
        ++counter;
    }
    RunRecord* record_;
};

TEST(ProcessMixin, RunsFoldWhileQueuedAndThePendingCountReturnsToZero)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    RunRecord record;
    IntrusivePtr<Worker> worker = Qel::MakeCounted<Worker>(&record);

    worker->RequestProcess();
    EXPECT_EQ(worker->GetPendingProcessCount(), 0) << "no request before processing is enabled";
    {
        BackgroundGate gate;
        worker->EnableProcess();
        worker->EnableProcess();
        worker->RequestProcess();
        worker->RequestProcess();
        worker->RequestProcess();
        EXPECT_TRUE(worker->IsProcessEnabled());
        EXPECT_EQ(worker->GetPendingProcessCount(), 2) << "one full run and one folded incremental run";
        EXPECT_EQ(Qel::GetBackgroundQueue()->PendingCount(), 2u);
    }
    ASSERT_TRUE(Eventually([&] { return worker->GetPendingProcessCount() == 0; }));
    EXPECT_EQ(record.full.load(), 1);
    EXPECT_EQ(record.incremental.load(), 1);
    EXPECT_NE(record.runThread.load(), std::this_thread::get_id()) << "runs belong to the background thread";

    worker->RequestProcess(); // the queued flag was cleared by the run
    ASSERT_TRUE(Eventually([&] { return worker->GetPendingProcessCount() == 0; }));
    EXPECT_EQ(record.incremental.load(), 2);

    {
        BackgroundGate gate;
        worker->DisableProcess();
        worker->DisableProcess();
        worker->RequestProcess();
        EXPECT_FALSE(worker->IsProcessEnabled());
        EXPECT_EQ(worker->GetPendingProcessCount(), 1) << "one release run, no request once disabled";
    }
    ASSERT_TRUE(Eventually([&] { return worker->GetPendingProcessCount() == 0; }));
    EXPECT_EQ(record.release.load(), 1);
    EXPECT_EQ(record.incremental.load(), 2);
}

TEST(ProcessMixin, AQueuedRunKeepsItsObjectAlive)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    RunRecord record;
    {
        BackgroundGate gate;
        IntrusivePtr<Worker> worker = Qel::MakeCounted<Worker>(&record);
        worker->EnableProcess();
        worker->RequestProcess();
        worker.Reset(); // the last outside reference goes before either run
        EXPECT_FALSE(record.destroyed.load());
    }
    ASSERT_TRUE(Eventually([&] { return record.destroyed.load(); }));
    EXPECT_EQ(record.full.load(), 1);
    EXPECT_EQ(record.incremental.load(), 1);
    EXPECT_FALSE(record.ranAfterDestruction.load());
}

} // namespace
