// sanitize: thread
// sanitize: address
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectExporters.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::BoundedThread;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// Sees every footage notice on the main thread and checks that the array then holds exactly
// what the notices so far announced: no other edit slipped in between an edit and its notice.
struct AddedWatcher {
    std::mutex mutex;
    std::vector<const IFootage*> seen;
    int interleaved = 0;
    int offMainThread = 0;
    std::vector<const void*> senders;
    std::thread::id mainThread = std::this_thread::get_id();

    void Added(Project& project, const FootagePtr& footage, const void* sender)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(footage.Get());
        senders.push_back(sender);
        if (project.GetFootages().GetCount() != seen.size())
            ++interleaved;
        if (std::this_thread::get_id() != mainThread)
            ++offMainThread;
    }
    bool Seen(const IFootage* footage)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(seen.begin(), seen.end(), footage) != seen.end();
    }
};

TEST(ProjectThreads, BackgroundEditsReturnAfterTheMainThreadRanTheirNoticeAndNeverInterleave)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    AddedWatcher watcher;
    project->OnFootageAdded.Connect(&watcher, &AddedWatcher::Added);

    constexpr int kPerThread = 25;
    std::atomic<int> missing{0};
    std::atomic<int> finished{0};
    int senders[2] = {};
    auto body = [&](int which) {
        for (int i = 0; i < kPerThread; ++i) {
            const FootagePtr footage = Qel::MakeCounted<FootageSet>(project.Get(), nullptr);
            project->GetFootages().Insert(footage, kEnd, &senders[which]);
            if (!watcher.Seen(footage.Get()))
                ++missing;
        }
        ++finished;
    };
    BoundedThread first([&] { body(0); });
    BoundedThread second([&] { body(1); });
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return finished.load() == 2; }));
    ASSERT_TRUE(first.Join());
    ASSERT_TRUE(second.Join());

    EXPECT_EQ(missing.load(), 0) << "an edit returned before its notice ran";
    EXPECT_EQ(watcher.interleaved, 0);
    EXPECT_EQ(watcher.offMainThread, 0);
    EXPECT_EQ(watcher.seen.size(), size_t(2 * kPerThread));
    EXPECT_EQ(std::count(watcher.senders.begin(), watcher.senders.end(), &senders[0]), kPerThread);
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), uint32_t(2 * kPerThread));
}

TEST(ProjectThreads, AMovieExportRendersEachFrameOnTheMainThreadWhileTheWorkerWaits)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    project->SetExportComposite(project->GetCurrentComposite());
    Project::SimpleMovieExporter* exporter = project->GetMovieExporter();
    exporter->frameCount = 4;
    std::atomic<bool> done{false};
    std::atomic<int> seenAfterEachReturn{0};
    BoundedThread worker([&] {
        exporter->Export(u"/tmp/movie.avi");
        seenAfterEachReturn = exporter->framesRendered.load();
        done = true;
    });
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return done.load(); }));
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(seenAfterEachReturn.load(), 4);
    EXPECT_EQ(exporter->exports.load(), 1);
    EXPECT_EQ(project->GetRenderMode(), Project::kNotRendering);
}

TEST(ProjectThreads, DestroyingTheProjectLeavesAFootageHeldElsewhereWithoutOwner)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const FootagePtr footage = Qel::MakeCounted<_3DFootage>(project.Get(), nullptr);
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    footage->SetName(u"Kept"); // a step in the history that holds the footage too

    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::atomic<bool> ownerGone{false};
    BoundedThread worker([&] {
        FootagePtr mine = footage; // the background thread's own reference
        held = true;
        TestSupport::Eventually([&] { return released.load(); });
        ownerGone = !mine->GetOwner();
        mine->SetName(u"Still usable");
    });
    ASSERT_TRUE(TestSupport::Eventually([&] { return held.load(); }));
    project.Reset(); // the project's history steps do not keep it alive
    released = true;
    ASSERT_TRUE(worker.Join());
    EXPECT_TRUE(ownerGone.load());
    EXPECT_EQ(footage->GetOwner().Get(), nullptr);
}

} // namespace
