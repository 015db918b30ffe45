// sanitize: thread
// sanitize: address
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "projects/model/Composite.h"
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

// Every footage and composite list of a project, noted with the thread it ran on and its sender.
struct ListWatcher {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<const void*> senders;
    int offMainThread = 0;
    std::thread::id mainThread = std::this_thread::get_id();

    void Note(const char* what, const void* sender)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what);
        senders.push_back(sender);
        if (std::this_thread::get_id() != mainThread)
            ++offMainThread;
    }
    void FootageRemoved(Project&, const FootagePtr&, const void* s) { Note("footage removed", s); }
    void FootageMoved(Project&, const FootagePtr&, const void* s) { Note("footage moved", s); }
    void CompositeAdded(Project&, const CompositePtr&, const void* s) { Note("composite added", s); }
    void CompositeRemoved(Project&, const CompositePtr&, const void* s) { Note("composite removed", s); }
    void CompositeMoved(Project&, const CompositePtr&, const void* s) { Note("composite moved", s); }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

TEST(ProjectThreads, EraseMoveAndClearFromTheBackgroundAnnounceOnTheMainThreadBeforeReturning)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    ListWatcher watcher;
    project->OnFootageRemoved.Connect(&watcher, &ListWatcher::FootageRemoved);
    project->OnFootageMoved.Connect(&watcher, &ListWatcher::FootageMoved);
    project->OnCompositeAdded.Connect(&watcher, &ListWatcher::CompositeAdded);
    project->OnCompositeRemoved.Connect(&watcher, &ListWatcher::CompositeRemoved);
    project->OnCompositeMoved.Connect(&watcher, &ListWatcher::CompositeMoved);
    std::vector<FootagePtr> footages;
    for (int i = 0; i < 3; ++i) {
        footages.push_back(Qel::MakeCounted<FootageSet>(project.Get(), nullptr));
        project->GetFootages().Add(footages.back());
    }

    int sender = 0;
    std::vector<size_t> seenOnReturn;
    std::atomic<bool> done{false};
    BoundedThread worker([&] {
        project->GetFootages().Erase(footages[0].Get(), &sender);
        seenOnReturn.push_back(watcher.Count());
        project->GetFootages().Move(kEnd, 0, nullptr, &sender);
        seenOnReturn.push_back(watcher.Count());
        const CompositePtr folder = Qel::MakeCounted<CompositeSet>(project.Get(), nullptr);
        project->GetComposites().Insert(folder, 0, &sender);
        seenOnReturn.push_back(watcher.Count());
        project->GetComposites().Move(kEnd, 0, nullptr, &sender);
        seenOnReturn.push_back(watcher.Count());
        project->GetFootages().Clear();
        seenOnReturn.push_back(watcher.Count());
        done = true;
    });
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return done.load(); }));
    ASSERT_TRUE(worker.Join());

    EXPECT_EQ(watcher.events, (std::vector<std::string>{"footage removed", "footage moved", "composite added",
                                                        "composite moved", "footage removed", "footage removed"}));
    EXPECT_EQ(watcher.senders,
              (std::vector<const void*>{&sender, &sender, &sender, &sender, nullptr, nullptr}));
    EXPECT_EQ(seenOnReturn, (std::vector<size_t>{1, 2, 3, 4, 6})) << "each edit returns after its notice ran";
    EXPECT_EQ(watcher.offMainThread, 0);
    for (const FootagePtr& footage : footages)
        EXPECT_EQ(footage->GetOwner().Get(), nullptr);
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 5u);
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
