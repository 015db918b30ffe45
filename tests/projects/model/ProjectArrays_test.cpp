// sanitize: address
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/ModelTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// Every footage and composite event of a project as "added A", with sender and thread checked.
struct EventLog {
    std::vector<std::string> events;
    std::vector<const void*> senders;
    std::thread::id mainThread = std::this_thread::get_id();
    bool offMainThread = false;

    void Note(const char* what, const std::u16string& name, const void* sender)
    {
        events.push_back(std::string(what) + " " + Utf8(name));
        senders.push_back(sender);
        if (std::this_thread::get_id() != mainThread)
            offMainThread = true;
    }
    void FootageAdded(Project&, const FootagePtr& f, const void* s) { Note("added", Name(*f), s); }
    void FootageRemoved(Project&, const FootagePtr& f, const void* s) { Note("removed", Name(*f), s); }
    void FootageMoved(Project&, const FootagePtr& f, const void* s) { Note("moved", Name(*f), s); }
    void CompositeAdded(Project&, const CompositePtr& c, const void* s) { Note("added", Name(*c), s); }
    void CompositeRemoved(Project&, const CompositePtr& c, const void* s) { Note("removed", Name(*c), s); }
    void CompositeMoved(Project&, const CompositePtr& c, const void* s) { Note("moved", Name(*c), s); }
    void CurrentChanged(Project&, const CompositePtr& c, const void* s)
    {
        Note("current", c ? Name(*c) : u"null", s);
    }

    template <typename T>
    static std::u16string Name(const T& object)
    {
        return std::u16string(object.GetName().View());
    }
    void Connect(Project& p)
    {
        p.OnFootageAdded.Connect(this, &EventLog::FootageAdded);
        p.OnFootageRemoved.Connect(this, &EventLog::FootageRemoved);
        p.OnFootageMoved.Connect(this, &EventLog::FootageMoved);
        p.OnCompositeAdded.Connect(this, &EventLog::CompositeAdded);
        p.OnCompositeRemoved.Connect(this, &EventLog::CompositeRemoved);
        p.OnCompositeMoved.Connect(this, &EventLog::CompositeMoved);
        p.OnCurrentCompositeChanged.Connect(this, &EventLog::CurrentChanged);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        senders.clear();
        return taken;
    }
};

FootagePtr NewFolder(Project& project, const char* name)
{
    // Named before it is bound, so the name is no step of the history.
    FootagePtr folder = Qel::MakeCounted<FootageSet>(nullptr, nullptr);
    folder->SetName(View(Utf16(name)));
    folder->SetOwner(&project);
    return folder;
}

// The names of the project's footages in array order.
std::string Order(Project& project)
{
    std::string names;
    for (const FootagePtr& f : project.GetFootages().Snapshot())
        names += Utf8(f->GetName().View());
    return names;
}

struct ProjectWithFour : testing::Test {
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    EventLog log;
    void SetUp() override
    {
        for (const char* name : {"A", "B", "C", "D"})
            project->GetFootages().Add(NewFolder(*project, name));
        log.Connect(*project);
    }
    CommandHistory& history() { return project->GetCommandHistory(); }
};

TEST(Project, NewProjectHasOneEmptyCurrentCompositeAndNothingElse)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    ASSERT_EQ(project->GetComposites().GetCount(), 1u);
    const CompositePtr composite = project->GetComposites().At(0);
    EXPECT_EQ(project->GetCurrentComposite(), composite);
    EXPECT_TRUE(composite->IsKindOf(&Composite::kTypeTag));
    EXPECT_EQ(composite->GetOwner().Get(), project.Get());
    EXPECT_EQ(composite->GetLayers().GetCount(), 0u);
    EXPECT_EQ(project->GetFootages().GetCount(), 0u);
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 0u);
    EXPECT_EQ(project->GetCommandHistory().GetRedoCount(), 0u);
    EXPECT_FALSE(project->GetCommandHistory().IsModified());
    EXPECT_TRUE(project->IsProcessEnabled());
    EXPECT_NE(project->GetMovieExporter(), nullptr);
    EXPECT_NE(project->GetModelExporter(), nullptr);
}

TEST_F(ProjectWithFour, MoveThatChangesNothingRecordsNothing)
{
    for (uint32_t from : {0u, 2u, 3u}) {
        for (uint32_t to : {from, from + 1}) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            EXPECT_TRUE(project->GetFootages().Move(to, from, nullptr, this));
            EXPECT_EQ(Order(*project), "ABCD");
            EXPECT_EQ(history().GetUndoCount(), 0u);
            EXPECT_TRUE(log.Take().empty());
        }
    }
}

TEST_F(ProjectWithFour, MoveToPositionThreeLandsAtTwoAndUndoRestores)
{
    EXPECT_TRUE(project->GetFootages().Move(3, 0, nullptr, this));
    EXPECT_EQ(Order(*project), "BCAD");
    EXPECT_EQ(log.Take(), std::vector<std::string>{"moved A"});
    EXPECT_EQ(history().GetUndoCount(), 1u);
    TestSupport::PressUndo(history());
    EXPECT_EQ(Order(*project), "ABCD");
    TestSupport::PressRedo(history());
    EXPECT_EQ(Order(*project), "BCAD");
    // Backwards too: D to the front, then back.
    EXPECT_TRUE(project->GetFootages().Move(0, 3, nullptr, this));
    EXPECT_EQ(Order(*project), "DBCA");
    TestSupport::PressUndo(history());
    EXPECT_EQ(Order(*project), "BCAD");
}

TEST_F(ProjectWithFour, MoveToTheEndPutsLastAndUndoRestoresIndexAndParent)
{
    const FootagePtr folder = project->GetFootages().At(3);
    const FootagePtr b = project->GetFootages().At(1);
    EXPECT_TRUE(project->GetFootages().Move(kEnd, 1, folder.Get(), this));
    EXPECT_EQ(Order(*project), "ACDB");
    EXPECT_EQ(b->GetParent(), folder.Get());
    TestSupport::PressUndo(history());
    EXPECT_EQ(Order(*project), "ABCD");
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(log.senders, (std::vector<const void*>{this, nullptr}));
    log.Take();
    TestSupport::PressRedo(history());
    EXPECT_EQ(Order(*project), "ACDB");
    EXPECT_EQ(b->GetParent(), folder.Get());
    EXPECT_EQ(log.senders, std::vector<const void*>{nullptr}) << "redo announces with a null sender";
    EXPECT_EQ(log.Take(), std::vector<std::string>{"moved B"});
}

TEST_F(ProjectWithFour, MoveInPlaceIntoAnotherFolderIsStillAStep)
{
    const FootagePtr a = project->GetFootages().At(0);
    const FootagePtr d = project->GetFootages().At(3);
    EXPECT_TRUE(project->GetFootages().Move(1, 0, d.Get(), this));
    EXPECT_EQ(Order(*project), "ABCD");
    EXPECT_EQ(a->GetParent(), d.Get());
    EXPECT_EQ(history().GetUndoCount(), 1u);
    TestSupport::PressUndo(history());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(Order(*project), "ABCD");
}

TEST(ProjectArrays, MoveInAnEmptyArrayIsRefused)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    EXPECT_FALSE(project->GetFootages().Move(3, 0, nullptr, nullptr));
}

TEST_F(ProjectWithFour, InsertEraseMoveEachFireOnceWithTheCallersSenderAsOneStep)
{
    int sender = 0;
    const FootagePtr e = NewFolder(*project, "E");
    ASSERT_TRUE(project->GetFootages().Insert(e, 1, &sender));
    EXPECT_EQ(Order(*project), "AEBCD");
    EXPECT_EQ(e->GetOwner().Get(), project.Get());
    EXPECT_TRUE(project->GetFootages().Move(0, 1, nullptr, &sender));
    project->GetFootages().Erase(e.Get(), &sender);
    EXPECT_EQ(e->GetOwner().Get(), nullptr) << "erasing unbinds";
    EXPECT_EQ(Order(*project), "ABCD");
    EXPECT_EQ(log.events, (std::vector<std::string>{"added E", "moved E", "removed E"}));
    EXPECT_EQ(log.senders, (std::vector<const void*>{&sender, &sender, &sender}));
    EXPECT_FALSE(log.offMainThread);
    EXPECT_EQ(history().GetUndoCount(), 3u);
    EXPECT_TRUE(history().IsModified());

    // Erasing what is not there does nothing.
    log.Take();
    project->GetFootages().Erase(e.Get(), &sender);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(history().GetUndoCount(), 3u);

    // Undo of the erase binds it again and announces it with a null sender.
    TestSupport::PressUndo(history());
    EXPECT_EQ(Order(*project), "EABCD");
    EXPECT_EQ(e->GetOwner().Get(), project.Get());
    EXPECT_EQ(log.events, std::vector<std::string>{"added E"});
    EXPECT_EQ(log.senders, std::vector<const void*>{nullptr});
}

TEST_F(ProjectWithFour, UndoOfInsertRunsRemovalHandlingAndRedoAnnounces)
{
    int sender = 0;
    const IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>(project.Get(), nullptr);
    footage->SetName(u"E");
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, &sender));
    footage->Draw(false); // processing enabled
    ASSERT_TRUE(footage->IsProcessEnabled());
    log.Take();
    TestSupport::PressUndo(history());
    EXPECT_EQ(log.events, std::vector<std::string>{"removed E"});
    EXPECT_EQ(log.senders, std::vector<const void*>{nullptr});
    EXPECT_EQ(footage->GetOwner().Get(), nullptr);
    EXPECT_FALSE(footage->IsProcessEnabled()) << "the removal handling disables processing";
    log.Take();
    TestSupport::PressRedo(history());
    EXPECT_EQ(log.events, std::vector<std::string>{"added E"});
    EXPECT_EQ(log.senders, std::vector<const void*>{nullptr});
    EXPECT_EQ(Order(*project), "ABCDE");
    EXPECT_EQ(footage->GetOwner().Get(), project.Get());
}

TEST_F(ProjectWithFour, ErasingAFootageDisablesItsProcessing)
{
    const IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>(project.Get(), nullptr);
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    footage->Draw(false);
    ASSERT_TRUE(footage->IsProcessEnabled());
    project->GetFootages().Erase(footage.Get(), nullptr);
    EXPECT_FALSE(footage->IsProcessEnabled());
}

TEST_F(ProjectWithFour, UndoOfClearRestoresEveryItemInOrderBoundWithOneEventEach)
{
    std::vector<FootagePtr> before;
    for (const FootagePtr& f : project->GetFootages().Snapshot()) {
        f->SetOwner(project.Get());
        before.push_back(f);
    }
    project->GetFootages().Clear();
    EXPECT_EQ(project->GetFootages().GetCount(), 0u);
    EXPECT_EQ(log.events, (std::vector<std::string>{"removed A", "removed B", "removed C", "removed D"}));
    EXPECT_EQ(log.senders, (std::vector<const void*>(4, nullptr)));
    for (const FootagePtr& f : before)
        EXPECT_EQ(f->GetOwner().Get(), nullptr);
    EXPECT_EQ(history().GetUndoCount(), 1u);

    log.Take();
    TestSupport::PressUndo(history());
    EXPECT_EQ(Order(*project), "ABCD");
    EXPECT_EQ(log.events, (std::vector<std::string>{"added A", "added B", "added C", "added D"}));
    EXPECT_EQ(log.senders, (std::vector<const void*>(4, nullptr)));
    for (const FootagePtr& f : before)
        EXPECT_EQ(f->GetOwner().Get(), project.Get());

    log.Take();
    TestSupport::PressRedo(history());
    EXPECT_EQ(project->GetFootages().GetCount(), 0u);
    EXPECT_EQ(log.events, (std::vector<std::string>{"removed A", "removed B", "removed C", "removed D"}));
    EXPECT_EQ(log.senders, (std::vector<const void*>(4, nullptr)));
    for (const FootagePtr& f : before)
        EXPECT_EQ(f->GetOwner().Get(), nullptr);
}

TEST_F(ProjectWithFour, UndoTakesOutTheCommandsOwnItemWhereverItIs)
{
    // Appended with the end position; then another item is appended without a step (as loading
    // does). Undo must take out E, not whatever is last now.
    const FootagePtr e = NewFolder(*project, "E");
    ASSERT_TRUE(project->GetFootages().Insert(e, kEnd, nullptr));
    project->GetFootages().Add(NewFolder(*project, "F"));
    TestSupport::PressUndo(history());
    EXPECT_EQ(Order(*project), "ABCDF");
    EXPECT_EQ(e->GetOwner().Get(), nullptr);
    // Redo puts it back at the end; after a clear and its undo the insert's undo still finds E.
    TestSupport::PressRedo(history());
    EXPECT_EQ(Order(*project), "ABCDFE");
    project->GetFootages().Clear();
    log.Take();
    TestSupport::PressUndo(history()); // the clear
    TestSupport::PressUndo(history()); // the insert of E, found by identity
    EXPECT_EQ(Order(*project), "ABCDF");
}

TEST(ProjectArrays, ErasingTheCurrentCompositeLeavesNoneAndUndoDoesNotMakeItCurrent)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    EventLog log;
    log.Connect(*project);
    const CompositePtr first = project->GetCurrentComposite();
    first->SetName(u"First");
    const CompositePtr second = Qel::MakeCounted<Composite>(project.Get(), nullptr);
    second->SetName(u"Second");
    int sender = 0;
    ASSERT_TRUE(project->GetComposites().Insert(second, kEnd, &sender));
    log.Take();

    project->GetComposites().Erase(second.Get(), &sender);
    EXPECT_EQ(project->GetCurrentComposite(), first) << "another composite leaves the current one";
    EXPECT_EQ(log.Take(), std::vector<std::string>{"removed Second"});

    project->GetComposites().Erase(first.Get(), &sender);
    EXPECT_EQ(project->GetCurrentComposite(), nullptr);
    EXPECT_EQ(log.events, (std::vector<std::string>{"current null", "removed First"}));
    EXPECT_EQ(log.senders, (std::vector<const void*>{&sender, &sender}));
    EXPECT_EQ(first->GetOwner().Get(), nullptr);

    TestSupport::PressUndo(project->GetCommandHistory());
    EXPECT_EQ(project->GetComposites().GetCount(), 1u);
    EXPECT_EQ(project->GetCurrentComposite(), nullptr);
    EXPECT_EQ(first->GetOwner().Get(), project.Get());
    EXPECT_EQ(project->GetActiveFootage(), nullptr);
}

TEST(ProjectArrays, CompositeArrayEditsFireTheCompositeLists)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    EventLog log;
    log.Connect(*project);
    project->GetCurrentComposite()->SetName(u"A");
    const CompositePtr folder = Qel::MakeCounted<CompositeSet>(project.Get(), nullptr);
    folder->SetName(u"F");
    int sender = 0;
    ASSERT_TRUE(project->GetComposites().Insert(folder, 0, &sender));
    EXPECT_TRUE(project->GetComposites().Move(kEnd, 0, nullptr, &sender));
    project->GetComposites().Clear();
    EXPECT_EQ(log.events, (std::vector<std::string>{"added F", "moved F", "current null", "removed A", "removed F"}));
    EXPECT_EQ(log.senders, (std::vector<const void*>{&sender, &sender, nullptr, nullptr, nullptr}));
    EXPECT_EQ(folder->GetOwner().Get(), nullptr);
}

TEST(ProjectSettings, AChangeEqualToTheRecordStillRecordsAndAnnounces)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    TestSupport::NoticeLog notices;
    project->PropertyChanged.Connect(&notices, &TestSupport::NoticeLog::OnChanged<Project>);
    const ProjectProperty record = project->GetProperty();
    EXPECT_EQ(record.projectProfile, 1u);
    EXPECT_EQ(record.projectionParam.screenSize.x, 1920u);
    EXPECT_EQ(record.projectionParam.screenSize.y, 1080u);
    EXPECT_EQ(record.projectionParam.fov, 45.0);
    EXPECT_EQ(record.projectionParam.distance, 2318.0);
    int sender = 0;
    project->SetProperty(record, &sender);
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 1u);
    ASSERT_EQ(notices.entries.size(), 1u);
    EXPECT_EQ(notices.entries[0].sender, &sender);
    EXPECT_EQ(notices.entries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(notices.entries[0].object, project.Get());
}

} // namespace
