// sanitize: thread
// The history and the change path under two threads at once: the main thread groups, undoes and
// redoes while the background thread keeps changing the same object. Each run is bounded: a
// deadlock fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "projects/model/Instance.h"
#include "projects/model/NameMixin.h"
#include "projects/model/Project.h"
#include "projects/model/PropertyMixin.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::BoundedThread;

struct Settings {
    int value = 0;
};

class Thing final
    : public Detail::PropertyMixin<Settings, Detail::NameMixin<Detail::InstanceBindBase<Thing, Project>>> {};

struct Listener {
    std::thread::id mainThread;
    int notices = 0;
    int offMainThread = 0;
    void OnChanged(Thing& thing, const void*)
    {
        ++notices;
        if (std::this_thread::get_id() != mainThread)
            ++offMainThread;
        (void)thing.GetProperty(); // listeners may read the object
    }
};

// Runs body as the main thread (owner of the main queue) on a thread of its own.
void AsMainThread(const std::function<void()>& body)
{
    BoundedThread main([&] {
        TestSupport::MainThreadServices services;
        ASSERT_TRUE(services.Started());
        body();
    });
    ASSERT_TRUE(main.Join(std::chrono::seconds(60))) << "deadlock";
}

constexpr auto kStressTime = std::chrono::milliseconds(1500);

void Stress(bool backgroundGroups)
{
    AsMainThread([backgroundGroups] {
        IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        IntrusivePtr<Thing> x = Qel::MakeCounted<Thing>();
        x->SetOwner(project.Get());
        CommandHistory& history = project->GetCommandHistory();
        Listener listener{std::this_thread::get_id()};
        x->PropertyChanged.Connect(&listener, &Listener::OnChanged);

        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::atomic<int> backgroundChanges{0};
        const int backgroundTag = 0;
        std::thread background([&] {
            for (int i = 1; !stop.load(); ++i) {
                if (backgroundGroups)
                    history.BeginGroup();
                x->SetProperty(Settings{-i}, &backgroundTag);
                if (i % 7 == 0)
                    x->SetName(u"background");
                if (backgroundGroups)
                    history.EndGroup();
                ++backgroundChanges;
            }
            done = true;
        });

        const int mainTag = 0;
        const auto end = std::chrono::steady_clock::now() + kStressTime;
        for (int i = 1; std::chrono::steady_clock::now() < end || backgroundChanges.load() < 10; ++i) {
            Qel::GetMainQueue()->Drain();
            history.BeginGroup();
            x->SetProperty(Settings{i}, &mainTag);
            if (i % 3 == 0) {
                history.BeginGroup();
                x->SetName(u"main");
                history.EndGroup();
            }
            history.EndGroup();
            if (i % 2 == 0)
                TestSupport::PressUndo(history);
            else
                TestSupport::PressRedo(history);
            (void)history.IsModified();
        }
        stop = true;
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return done.load(); }));
        background.join();

        EXPECT_EQ(listener.offMainThread, 0);
        EXPECT_GT(listener.notices, 0);
        EXPECT_LE(history.GetUndoCount() + history.GetRedoCount(), CommandHistory::kMaxSteps);
        EXPECT_EQ(history.GetGroupDepth(), 0);
        x->PropertyChanged.DisconnectObject(&listener);
    });
}

TEST(ChangePathThreads, MainThreadGroupsAndUndoesWhileTheBackgroundChangesTheSameObject)
{
    Stress(false);
}

// The main thread's BeginGroup waits for the background thread's group, whose change waits for
// its notice to run on the main thread: the main thread serves its queue while it waits.
TEST(ChangePathThreads, BothThreadsGroupTheirChanges)
{
    Stress(true);
}

} // namespace
