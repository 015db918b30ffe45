// sanitize: thread
// sanitize: address
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Path.h"
#include "projects/model/FileNameMixin.h"
#include "projects/model/Instance.h"
#include "projects/model/NameMixin.h"
#include "projects/model/Project.h"
#include "projects/model/PropertyMixin.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/ModelTesting.h"
#include "support/RecordingTreeRow.h"
#include "support/ThreadTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::NoticeLog;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

struct Settings {
    int value = 0;
    bool operator==(const Settings&) const = default;
};

// A model object with all three kinds of editable state, bound to a project. Its hooks and its
// listeners write to one trace, so their order shows.
class Thing final
    : public Detail::PropertyMixin<Settings,
                                   Detail::FileNameMixin<Detail::NameMixin<Detail::InstanceBindBase<Thing, Project>>>> {
public:
    std::vector<std::string> trace; // main thread only

protected:
    void OnNameChanged(const void*) override { trace.push_back("OnNameChanged"); }
    void OnFileNameChanged(const void*) override { trace.push_back("OnFileNameChanged"); }
    void OnChanged(const void*) override { trace.push_back("OnChanged"); }
    void OnPropertyChanged(const void*) override { trace.push_back("OnPropertyChanged"); }
};

struct MixinCase {
    const char* name;
    std::function<void(Thing&, const std::string&, const void* sender)> change;
    std::function<std::string(Thing&)> read;
    std::function<void(Thing&, NoticeLog&)> connect;
    std::string first;
    std::string second;
    bool storedWhenUnbound;
    std::vector<std::string> trace; // of one notice
};

const std::vector<MixinCase>& MixinCases()
{
    static const std::vector<MixinCase> cases = {
        {"NameMixin",
         [](Thing& t, const std::string& v, const void* sender) { t.SetName(View(Utf16(v)), sender); },
         [](Thing& t) { return Utf8(t.GetName().View()); },
         [](Thing& t, NoticeLog& log) { t.NameChanged.Connect(&log, &NoticeLog::OnChanged<Thing>); }, "alpha",
         "beta", true, {"listener", "OnNameChanged"}},
        {"FileNameMixin",
         [](Thing& t, const std::string& v, const void* sender) { t.SetFileName(View(Utf16(v)), sender); },
         [](Thing& t) { return Utf8(t.GetFileName().View()); },
         [](Thing& t, NoticeLog& log) { t.FileNameChanged.Connect(&log, &NoticeLog::OnChanged<Thing>); },
         "/pictures/a.png", "/pictures/b.png", false, {"OnFileNameChanged", "listener", "OnChanged"}},
        {"PropertyMixin",
         [](Thing& t, const std::string& v, const void* sender) { t.SetProperty(Settings{std::stoi(v)}, sender); },
         [](Thing& t) { return std::to_string(t.GetProperty().value); },
         [](Thing& t, NoticeLog& log) { t.PropertyChanged.Connect(&log, &NoticeLog::OnChanged<Thing>); }, "7",
         "8", false, {"listener", "OnPropertyChanged"}},
    };
    return cases;
}

class ChangePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        thing = Qel::MakeCounted<Thing>();
        thing->SetOwner(project.Get());
    }

    CommandHistory& History() { return project->GetCommandHistory(); }
    // A listener that also marks its turn in the object's trace and reads the value.
    void Listen(const MixinCase& c, Thing& t, NoticeLog& log)
    {
        c.connect(t, log);
        log.read = [&c, &t] {
            t.trace.push_back("listener");
            return c.read(t);
        };
    }

    TestSupport::MainThreadServices services;
    const std::thread::id mainThread = std::this_thread::get_id();
    IntrusivePtr<Project> project;
    IntrusivePtr<Thing> thing;
    const int callerTag = 0;
    const void* const caller = &callerTag;
};

TEST_F(ChangePath, ABoundChangeRecordsStoresAndFiresWithTheCallersSender)
{
    for (const MixinCase& c : MixinCases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        NoticeLog log;
        Listen(c, *thing, log);

        c.change(*thing, c.first, caller);
        EXPECT_EQ(c.read(*thing), c.first);
        EXPECT_EQ(History().GetUndoCount(), 1u);
        EXPECT_TRUE(History().IsModified());
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].thread, mainThread);
        EXPECT_EQ(log.entries[0].sender, caller);
        EXPECT_EQ(log.entries[0].object, thing.Get());
        EXPECT_EQ(log.entries[0].seen, c.first) << "the listener sees the new value";
        EXPECT_EQ(thing->trace, c.trace) << "hooks and list in their order";

        c.change(*thing, c.second, caller);
        History().SetModified(false);
        PressUndo(History());
        EXPECT_EQ(c.read(*thing), c.first);
        PressRedo(History());
        EXPECT_EQ(c.read(*thing), c.second);
        EXPECT_EQ(History().GetUndoCount(), 2u) << "undo then redo leaves the sizes as they were";
        EXPECT_EQ(History().GetRedoCount(), 0u);
        EXPECT_FALSE(History().IsModified());
        ASSERT_EQ(log.entries.size(), 4u);
        for (size_t i : {2u, 3u}) {
            EXPECT_EQ(log.entries[i].sender, nullptr) << "undo and redo announce without a sender";
            EXPECT_EQ(log.entries[i].thread, mainThread);
        }
        EXPECT_EQ(log.entries[2].seen, c.first);
        EXPECT_EQ(log.entries[3].seen, c.second);
    }
}

TEST_F(ChangePath, AnUnboundObjectAnnouncesButStoresOnlyItsName)
{
    for (const MixinCase& c : MixinCases()) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Thing> loose = Qel::MakeCounted<Thing>();
        NoticeLog log;
        Listen(c, *loose, log);
        const std::string before = c.read(*loose);
        c.change(*loose, c.first, caller);
        EXPECT_EQ(c.read(*loose), c.storedWhenUnbound ? c.first : before);
        ASSERT_EQ(log.entries.size(), 1u) << "the change is announced all the same";
        EXPECT_EQ(log.entries[0].sender, caller);
        EXPECT_EQ(log.entries[0].thread, mainThread);
        EXPECT_EQ(loose->RefCount(), 1u) << "no command was kept: an unbound object has no history";
        EXPECT_EQ(History().GetUndoCount(), 0u);
        EXPECT_FALSE(History().IsModified());
    }
}

TEST_F(ChangePath, AChangeInsideAnOpenGroupJoinsIt)
{
    for (const MixinCase& c : MixinCases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string initial = c.read(*thing);
        History().BeginGroup();
        c.change(*thing, c.first, caller);
        c.change(*thing, c.second, caller);
        EXPECT_EQ(History().GetUndoCount(), 0u);
        History().EndGroup();
        EXPECT_EQ(History().GetUndoCount(), 1u);
        PressUndo(History());
        EXPECT_EQ(c.read(*thing), initial) << "both changes undone as one step";
    }
}

TEST_F(ChangePath, AValueEqualToTheCurrentOneIsStillAStep)
{
    thing->SetProperty(thing->GetProperty(), caller);
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_TRUE(History().IsModified());
}

// A step keeps the object it changed alive, so undo still works once everybody else let go.
TEST_F(ChangePath, AStepKeepsItsObjectAlive)
{
    thing->SetProperty(Settings{5}, caller);
    Thing* raw = thing.Get();
    thing.Reset();
    EXPECT_EQ(raw->RefCount(), 1u) << "only the history holds it";
    PressUndo(History());
    EXPECT_EQ(raw->GetProperty().value, 0);
    PressRedo(History());
    EXPECT_EQ(raw->GetProperty().value, 5);
}

TEST_F(ChangePath, ABackgroundChangeReturnsOnlyAfterTheMainThreadFiredTheList)
{
    for (const MixinCase& c : MixinCases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        NoticeLog log;
        c.connect(*thing, log);
        log.read = [&] { return c.read(*thing); };
        std::atomic<bool> done{false};
        size_t seenOnReturn = 0;
        TestSupport::BoundedThread background([&] {
            c.change(*thing, c.first, caller);
            seenOnReturn = log.entries.size();
            done = true;
        });
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return done.load(); }));
        ASSERT_TRUE(background.Join());
        EXPECT_EQ(seenOnReturn, 1u);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].thread, mainThread);
        EXPECT_EQ(log.entries[0].sender, caller);
        EXPECT_EQ(log.entries[0].seen, c.first);
    }
}

TEST_F(ChangePath, FileNamesAreResolvedAgainstTheProjectFile)
{
    const std::string cwd = Utf8(Zorbel::GetAbsolutePath(View(u".")).View());
    struct Case {
        const char* projectPath;
        const char* given;
        std::string stored;
    } cases[] = {
        {"/home/ann/work/p.ostprj", "img/a.png", "/home/ann/work/img/a.png"},
        {"/home/ann/work/p.ostprj", "img\\a.png", "/home/ann/work/img/a.png"},
        {"/home/ann/work/p.ostprj", "../b.png", "/home/ann/b.png"},
        {"/home/ann/work/p.ostprj", "/data/c.png", "/data/c.png"},
        {"/home/ann/work/p.ostprj", "", ""},
        {"", "d.png", cwd + "/d.png"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.projectPath) + " + " + c.given);
        project->SetFilePath(View(Utf16(c.projectPath)));
        thing->SetFileName(u"/elsewhere/x.png", nullptr);
        thing->SetFileName(View(Utf16(c.given)), nullptr);
        EXPECT_EQ(Utf8(thing->GetFileName().View()), c.stored);
        PressUndo(History());
        EXPECT_EQ(Utf8(thing->GetFileName().View()), "/elsewhere/x.png");
        PressRedo(History());
        EXPECT_EQ(Utf8(thing->GetFileName().View()), c.stored) << "the command holds the resolved name";
    }
}

// A step that falls off the history may hold the last reference to an object whose destructor
// takes another object's data mutex (as an owner clearing its children's links does). The change
// path records under the changed object's data mutex, so the steps it pushes out must be released
// only after that mutex is let go: otherwise two such changes take two data mutexes in opposite
// orders.
struct Watched final : Detail::PropertyMixin<Settings, Detail::InstanceBindBase<Watched, Project>> {
    const void* watcher = nullptr; // guarded by the data mutex
};

struct Watcher final : Detail::PropertyMixin<Settings, Detail::InstanceBindBase<Watcher, Project>> {
    Watcher(Watched* watched, Watched* changed, bool* changedWasLocked)
        : watched(watched), changed(changed), changedWasLocked(changedWasLocked)
    {
        Qel::Threading::ScopedLock lock(watched->GetMutex());
        watched->watcher = this;
    }
    ~Watcher() override
    {
        // Whether the object whose change dropped this watcher's step still had its lock held.
        std::thread probe([this] {
            *changedWasLocked = !changed->GetMutex().TryLock();
            if (!*changedWasLocked)
                changed->GetMutex().Unlock();
        });
        probe.join();
        Qel::Threading::ScopedLock lock(watched->GetMutex());
        watched->watcher = nullptr;
    }
    IntrusivePtr<Watched> watched;
    IntrusivePtr<Watched> changed;
    bool* changedWasLocked;
};

TEST_F(ChangePath, StepsPushedOutAreReleasedAfterTheDataMutex)
{
    IntrusivePtr<Watched> first = Qel::MakeCounted<Watched>();
    IntrusivePtr<Watched> second = Qel::MakeCounted<Watched>();
    for (Watched* w : {first.Get(), second.Get()})
        w->SetOwner(project.Get());
    // Changing first drops the only step holding a watcher of second, then the other way round.
    for (const auto& [changed, watched] : {std::pair{first, second}, std::pair{second, first}}) {
        bool changedWasLocked = false;
        {
            IntrusivePtr<Watcher> watcher = Qel::MakeCounted<Watcher>(watched.Get(), changed.Get(), &changedWasLocked);
            watcher->SetOwner(project.Get());
            History().Clear();
            watcher->SetProperty(Settings{1}, caller); // the oldest step
        }
        while (History().GetUndoCount() < CommandHistory::kMaxSteps)
            thing->SetProperty(Settings{2}, caller);
        changed->SetProperty(Settings{3}, caller); // the 129th step
        {
            Qel::Threading::ScopedLock lock(watched->GetMutex());
            EXPECT_EQ(watched->watcher, nullptr) << "the step and its watcher are gone";
        }
        EXPECT_FALSE(changedWasLocked) << "the step was released under the changed object's data mutex";
    }
    History().Clear();
}

// A footage camera record that differs from the default one.
_2DFootageProperty::UnProjectionParam ChangedCamera()
{
    _2DFootageProperty::UnProjectionParam camera;
    camera.fov = 30.0;
    return camera;
}

// The follow-up steps of the 2D footage's parts, each bound into a project through one to three
// links (the step recorded in the history shows the project was found).
TEST(ChangePathFollowUp, EachInstanceRunsItsFollowUpStep)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    // What one change (or its undo) left behind: the footage or the layer marked for the next
    // pass, the layer's row relabelled, the footage announced on the project.
    struct Counts {
        int footageDirty, layerDirty, relabels, footageNotices;
        bool operator==(const Counts&) const = default;
    };
    struct Case {
        const char* name;
        std::function<void(_2DFootage&, _2DFootage::Layer&, const void* sender)> change;
        Counts afterChange;
        Counts afterUndo; // undo applies the old value through the same follow-up
    };
    struct FootageNotices {
        std::vector<const void*> senders;
        void OnChanged(Project&, const FootagePtr&, const void* sender) { senders.push_back(sender); }
    };
    const int senderTag = 0;
    const void* const sender = &senderTag;
    const Case cases[] = {
        {"footage settings: mark dirty",
         [](_2DFootage& f, _2DFootage::Layer&, const void* s) { f.SetProperty(ChangedCamera(), s); },
         {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"footage settings with the third argument: nothing follows",
         [](_2DFootage& f, _2DFootage::Layer&, const void* s) { f.SetProperty(ChangedCamera(), s, true); },
         {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"draw image file name: footage reloads and reprocesses, and announces its change",
         [](_2DFootage& f, _2DFootage::Layer&, const void* s) { f.GetDrawImage()->SetFileName(u"/p/a.png", s); },
         {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"mask image file name: footage two links up marked dirty, layer relabelled",
         [](_2DFootage&, _2DFootage::Layer& l, const void* s) { l.GetMaskImage()->SetFileName(u"/p/m.png", s); },
         {1, 0, 1, 0}, {1, 0, 1, 0}},
        {"depth map settings: its layer invalidated",
         [](_2DFootage&, _2DFootage::Layer& l, const void* s) {
             l.GetDepthMap()->SetProperty(_2DFootageProperty::DepthMapProperty{16, {0, 0}, 1, true}, s);
         },
         {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"layer settings: the layer invalidated",
         [](_2DFootage&, _2DFootage::Layer& l, const void* s) { l.SetProperty(_2DFootageProperty::LayerProperty{false, 1}, s); },
         {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"layer name: relabelled, nothing invalidated",
         [](_2DFootage&, _2DFootage::Layer& l, const void* s) { l.SetName(u"Depth", s); }, {0, 0, 1, 0}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
        IntrusivePtr<_2DFootage::Layer> layer = Qel::MakeCounted<_2DFootage::Layer>();
        footage->AddLayer(layer);
        footage->SetOwner(project.Get());
        TestSupport::RecordingTreeItem row;
        layer->SetTreeItem(&row);
        FootageNotices notices;
        project->OnFootageChanged.Connect(&notices, &FootageNotices::OnChanged);

        size_t relabelsBefore = 0;
        size_t noticesBefore = 0;
        auto phase = [&] {
            const Counts n{footage->TakeDirty() ? 1 : 0, layer->TakeDirty() ? 1 : 0,
                           int(row.labels.size() - relabelsBefore), int(notices.senders.size() - noticesBefore)};
            relabelsBefore = row.labels.size();
            noticesBefore = notices.senders.size();
            return n;
        };
        auto show = [](const Counts& n) {
            return "footage dirty " + std::to_string(n.footageDirty) + ", layer dirty " + std::to_string(n.layerDirty) +
                   ", relabels " + std::to_string(n.relabels) + ", footage notices " + std::to_string(n.footageNotices);
        };
        c.change(*footage, *layer, sender);
        EXPECT_EQ(show(phase()), show(c.afterChange));
        if (c.afterChange.footageNotices > 0) {
            EXPECT_EQ(notices.senders.back(), sender);
        }
        EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 1u) << "the project was found";

        PressUndo(project->GetCommandHistory());
        EXPECT_EQ(show(phase()), show(c.afterUndo));
        if (c.afterUndo.footageNotices > 0) {
            EXPECT_EQ(notices.senders.back(), nullptr);
        }
        project->OnFootageChanged.DisconnectObject(&notices);
        layer->SetTreeItem(nullptr);
        footage->SetOwner(nullptr);
    }
}

TEST(ChangePathFollowUp, ImagesMarkThemselvesForReload)
{
    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
    IntrusivePtr<_2DFootage::Layer> layer = Qel::MakeCounted<_2DFootage::Layer>();
    footage->AddLayer(layer);
    footage->SetOwner(project.Get());
    EXPECT_FALSE(footage->GetDrawImage()->NeedsReload());
    EXPECT_FALSE(layer->GetMaskImage()->NeedsReload());
    footage->GetDrawImage()->SetFileName(u"/p/a.png", nullptr);
    layer->GetMaskImage()->SetFileName(u"/p/m.png", nullptr);
    EXPECT_TRUE(footage->GetDrawImage()->NeedsReload());
    EXPECT_TRUE(layer->GetMaskImage()->NeedsReload());
    EXPECT_TRUE(footage->IsDirty());
    footage->SetOwner(nullptr);
}

} // namespace
