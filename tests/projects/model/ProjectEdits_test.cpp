// sanitize: address
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "projects/footage2d/DrawImage.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;
const int kSenderTag = 0;
const void* const kSender = &kSenderTag;

template <typename T>
std::string NameOf(const T* item)
{
    return item ? Utf8(item->GetName().View()) : std::string("-");
}

// "name<parent" for every footage in array order.
std::string Tree(Project& project)
{
    std::string text;
    for (const FootagePtr& f : project.GetFootages().Snapshot())
        text += NameOf(f.Get()) + "<" + NameOf(f->GetParent()) + " ";
    return text;
}

std::string CompositeTree(Project& project)
{
    std::string text;
    for (const CompositePtr& c : project.GetComposites().Snapshot())
        text += NameOf(c.Get()) + "<" + NameOf(c->GetParent()) + " ";
    return text;
}

// Every removal and current-composite notice, with the thread and sender checked.
struct Notices {
    std::vector<std::string> events;
    std::thread::id mainThread = std::this_thread::get_id();
    bool wrongThread = false;
    std::vector<const void*> senders;

    void Note(const std::string& what, const void* sender)
    {
        events.push_back(what);
        senders.push_back(sender);
        wrongThread |= std::this_thread::get_id() != mainThread;
    }
    void FootageRemoved(Project&, const FootagePtr& f, const void* s) { Note("removed " + NameOf(f.Get()), s); }
    void CompositeRemoved(Project&, const CompositePtr& c, const void* s) { Note("removed " + NameOf(c.Get()), s); }
    void FootageAdded(Project&, const FootagePtr& f, const void* s) { Note("added " + NameOf(f.Get()), s); }
    void CurrentChanged(Project&, const CompositePtr& c, const void* s) { Note("current " + NameOf(c.Get()), s); }
    void Connect(Project& p)
    {
        p.OnFootageRemoved.Connect(this, &Notices::FootageRemoved);
        p.OnCompositeRemoved.Connect(this, &Notices::CompositeRemoved);
        p.OnFootageAdded.Connect(this, &Notices::FootageAdded);
        p.OnCurrentCompositeChanged.Connect(this, &Notices::CurrentChanged);
    }
};

struct ProjectEdits : testing::Test {
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    CommandHistory& history() { return project->GetCommandHistory(); }

    // A named footage folder inserted with the edit operation; the name is set before any step.
    FootagePtr Folder(const char* name, IFootage* parent = nullptr, IFootage* before = nullptr)
    {
        const FootagePtr folder = project->AddFootageSet(parent, before);
        EXPECT_TRUE(folder);
        folder->SetName(View(Utf16(name)), nullptr);
        return folder;
    }
    CompositePtr CompositeFolder(const char* name, IComposite* parent = nullptr)
    {
        const CompositePtr folder = Qel::MakeCounted<CompositeSet>(project.Get(), parent);
        folder->SetName(View(Utf16(name)), nullptr);
        EXPECT_TRUE(project->GetComposites().Insert(folder, project->FindCompositeInsertIndex(parent, nullptr), nullptr));
        return folder;
    }
    CompositePtr NamedComposite(const char* name, IComposite* parent = nullptr)
    {
        const CompositePtr composite = Qel::MakeCounted<Composite>(project.Get(), parent);
        composite->SetName(View(Utf16(name)), nullptr);
        EXPECT_TRUE(
            project->GetComposites().Insert(composite, project->FindCompositeInsertIndex(parent, nullptr), nullptr));
        return composite;
    }
    void ForgetHistory() { history().Clear(); }
};

// --- New footages ----------------------------------------------------------------------------

TEST_F(ProjectEdits, DroppedImageIsOneStepThatUndoesAndRedoesTheSameObjects)
{
    const CompositePtr composite = project->GetCurrentComposite();
    Notices notices;
    notices.Connect(*project);

    // The drop: the new footage, then the caller's file name, inside the caller's group.
    history().BeginGroup();
    const IntrusivePtr<_2DFootage> footage = project->AddFootageToActiveComposite(nullptr, nullptr, kSender);
    ASSERT_TRUE(footage);
    footage->GetDrawImage()->SetFileName(View(Utf16("/pictures/a.png")), kSender);
    history().EndGroup();
    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_EQ(notices.events, std::vector<std::string>{"added "});
    EXPECT_EQ(notices.senders, std::vector<const void*>{kSender});
    EXPECT_FALSE(notices.wrongThread);

    ASSERT_EQ(project->GetFootages().GetCount(), 1u);
    ASSERT_EQ(footage->GetLayers().GetCount(), 1u);
    const _2DFootage::LayerPtr depthLayer = footage->GetLayers().At(0);
    EXPECT_EQ(footage->GetCurrentLayer(), depthLayer);
    ASSERT_EQ(composite->GetLayers().GetCount(), 1u);
    const IntrusivePtr<ILayer> layer = composite->GetLayers().At(0);
    EXPECT_EQ(layer->GetBindFootage(), FootagePtr(footage));
    ASSERT_TRUE(layer->FindFrame(0));
    const FramePtr key = layer->FindFrame(0);

    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(project->GetFootages().GetCount(), 0u);
    EXPECT_EQ(composite->GetLayers().GetCount(), 0u);
    EXPECT_EQ(footage->GetLayers().GetCount(), 0u);
    EXPECT_EQ(footage->GetDrawImage()->GetFileName().Length(), 0u);

    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(project->GetFootages().At(0), FootagePtr(footage));
    EXPECT_EQ(footage->GetLayers().At(0), depthLayer);
    EXPECT_EQ(composite->GetLayers().At(0), layer);
    EXPECT_EQ(layer->GetBindFootage(), FootagePtr(footage));
    EXPECT_EQ(layer->FindFrame(0), key);
    EXPECT_EQ(Utf8(footage->GetDrawImage()->GetFileName().View()), "/pictures/a.png");
}

TEST_F(ProjectEdits, WithoutACompositeToShowItTheFootageAndItsDepthLayerAreStillAdded)
{
    const CompositePtr first = project->GetCurrentComposite();
    const CompositePtr folder = CompositeFolder("F");
    for (const CompositePtr& current : {CompositePtr(), folder}) {
        SCOPED_TRACE(current ? "folder active" : "no active composite");
        project->SetCurrentComposite(current, nullptr);
        ForgetHistory();
        const IntrusivePtr<_2DFootage> footage = project->AddFootageToActiveComposite(nullptr, nullptr, kSender);
        ASSERT_TRUE(footage);
        EXPECT_EQ(footage->GetLayers().GetCount(), 1u);
        EXPECT_EQ(first->GetLayers().GetCount(), 0u);
        EXPECT_EQ(folder->GetLayers().GetCount(), 0u);
        EXPECT_EQ(history().GetUndoCount(), 1u);
        ASSERT_TRUE(PressUndo(history()));
        EXPECT_EQ(project->GetFootages().GetCount(), 0u);
    }
}

TEST_F(ProjectEdits, InsertPositions)
{
    const FootagePtr f = Folder("F");
    const FootagePtr g = Folder("G");
    EXPECT_EQ(project->FindFootageInsertIndex(f.Get(), nullptr), kEnd) << "a folder without children";
    Folder("a", f.Get()); // goes to the end
    const FootagePtr z = Folder("z");
    Folder("b", f.Get()); // after F's last child
    EXPECT_EQ(Tree(*project), "F<- G<- a<F b<F z<- ");

    Folder("d", nullptr, g.Get()); // at G's place
    Folder("e");                   // at the end
    Folder("h", z.Get());
    Folder("i", z.Get()); // z's last child is the last item: appended
    EXPECT_EQ(Tree(*project), "F<- d<- G<- a<F b<F z<- e<- h<z i<z ");
    Folder("c", f.Get());
    EXPECT_EQ(Tree(*project), "F<- d<- G<- a<F b<F c<F z<- e<- h<z i<z ");

    // A before item that is not in the array appends.
    const FootagePtr stranger = Qel::MakeCounted<FootageSet>(nullptr, nullptr);
    EXPECT_EQ(project->FindFootageInsertIndex(nullptr, stranger.Get()), kEnd);
    // New folders are steps of their own, without a sender.
    EXPECT_GE(history().GetUndoCount(), 8u);
}

// --- Duplication ---------------------------------------------------------------------------

TEST_F(ProjectEdits, DuplicatingAFolderCopiesItsChildrenInOrderAsTheCallersOneStep)
{
    const FootagePtr f = Folder("F");
    for (const char* name : {"a", "b", "c"})
        Folder(name, f.Get());
    Folder("z");
    ForgetHistory();

    history().BeginGroup();
    const FootagePtr copy = project->DuplicateFootageTree(f.Get(), nullptr, nullptr, nullptr, kSender);
    history().EndGroup();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, f);
    EXPECT_EQ(Tree(*project), "F<- a<F b<F c<F z<- F<- a<F b<F c<F ");
    const auto items = project->GetFootages().Snapshot();
    for (uint32_t i = 6; i < 9; ++i)
        EXPECT_EQ(items[i]->GetParent(), copy.Get());
    EXPECT_EQ(history().GetUndoCount(), 1u);

    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Tree(*project), "F<- a<F b<F c<F z<- ");
}

TEST_F(ProjectEdits, DuplicatingAFolderIntoItselfCopiesTheOriginalChildrenOnce)
{
    const FootagePtr f = Folder("F");
    const FootagePtr g = Folder("G", f.Get());
    Folder("x", g.Get());
    Folder("y", f.Get());
    ForgetHistory();

    const FootagePtr copy = project->DuplicateFootageTree(f.Get(), nullptr, f.Get(), nullptr, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetParent(), f.Get());
    EXPECT_EQ(project->GetFootages().GetCount(), 8u);
    // The copy goes after F's last child, each inner copy after its new parent's last child:
    // the original subtree once more, below the copy.
    EXPECT_EQ(Tree(*project), "F<- G<F y<F F<F x<G G<F y<F x<G ");

    // Into a folder inside its own subtree it would never end: refused, nothing recorded.
    const uint32_t steps = history().GetUndoCount();
    EXPECT_FALSE(project->DuplicateFootageTree(f.Get(), nullptr, g.Get(), nullptr, nullptr));
    EXPECT_EQ(project->GetFootages().GetCount(), 8u);
    EXPECT_EQ(history().GetUndoCount(), steps);
    EXPECT_FALSE(project->DuplicateFootageTree(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ProjectEdits, CompositeFoldersDuplicateFromAnotherProject)
{
    IntrusivePtr<Project> other = Qel::MakeCounted<Project>();
    const CompositePtr folder = Qel::MakeCounted<CompositeSet>(other.Get(), nullptr);
    folder->SetName(View(Utf16("S")), nullptr);
    ASSERT_TRUE(other->GetComposites().Insert(folder, kEnd, nullptr));
    for (const char* name : {"p", "q"}) {
        const CompositePtr child = Qel::MakeCounted<Composite>(other.Get(), folder.Get());
        child->SetName(View(Utf16(name)), nullptr);
        ASSERT_TRUE(other->GetComposites().Insert(child, kEnd, nullptr));
    }
    project->GetComposites().At(0)->SetName(View(Utf16("main")), nullptr);

    const CompositePtr copy = project->DuplicateCompositeTree(folder.Get(), nullptr, nullptr, nullptr, kSender);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetOwner(), project);
    EXPECT_EQ(CompositeTree(*project), "main<- S<- p<S q<S ");
    EXPECT_EQ(other->GetComposites().GetCount(), 4u);
}

// --- Erasure -------------------------------------------------------------------------------

TEST_F(ProjectEdits, ErasingAFolderErasesItsSubtreeDepthFirstInOneStep)
{
    const FootagePtr f = Folder("F");
    const FootagePtr g = Folder("G", f.Get());
    Folder("x", g.Get());
    Folder("y", f.Get());
    Folder("z");
    ForgetHistory();
    const std::string before = Tree(*project);
    Notices notices;
    notices.Connect(*project);

    project->EraseFootage(f.Get(), kSender);
    EXPECT_EQ(notices.events, (std::vector<std::string>{"removed x", "removed G", "removed y", "removed F"}));
    EXPECT_EQ(notices.senders, std::vector<const void*>(4, kSender));
    EXPECT_FALSE(notices.wrongThread);
    EXPECT_EQ(Tree(*project), "z<- ");
    EXPECT_EQ(history().GetUndoCount(), 1u);

    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Tree(*project), before);
    for (const FootagePtr& item : project->GetFootages().Snapshot())
        EXPECT_EQ(item->GetOwner(), project);
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(Tree(*project), "z<- ");

    // An item that is not in the array erases nothing.
    const FootagePtr stranger = Qel::MakeCounted<FootageSet>(nullptr, nullptr);
    project->EraseFootage(stranger.Get(), nullptr);
    EXPECT_EQ(history().GetUndoCount(), 1u);
}

TEST_F(ProjectEdits, ErasingAShownFootageUnbindsItsLayerAndUndoBindsItAgain)
{
    const IntrusivePtr<_2DFootage> footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
    ASSERT_TRUE(footage);
    const IntrusivePtr<ILayer> layer = project->GetCurrentComposite()->GetLayers().At(0);
    ForgetHistory();

    project->EraseFootage(footage.Get(), kSender);
    EXPECT_EQ(layer->GetBindFootage(), nullptr);
    EXPECT_FALSE(footage->IsProcessEnabled());
    EXPECT_EQ(history().GetUndoCount(), 1u);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(layer->GetBindFootage(), FootagePtr(footage));
}

TEST_F(ProjectEdits, ErasingTheCurrentCompositeLeavesNoneCurrent)
{
    const CompositePtr main = project->GetCurrentComposite();
    main->SetName(View(Utf16("main")), nullptr);
    const CompositePtr other = NamedComposite("other");
    ForgetHistory();
    Notices notices;
    notices.Connect(*project);

    project->EraseComposite(other.Get(), kSender);
    EXPECT_EQ(project->GetCurrentComposite(), main);
    EXPECT_EQ(notices.events, std::vector<std::string>{"removed other"});

    notices.events.clear();
    notices.senders.clear();
    project->EraseComposite(main.Get(), kSender);
    EXPECT_EQ(project->GetCurrentComposite(), nullptr);
    EXPECT_EQ(notices.events, (std::vector<std::string>{"current -", "removed main"}));
    EXPECT_EQ(notices.senders, (std::vector<const void*>{kSender, kSender}));
    EXPECT_FALSE(notices.wrongThread);

    // Undo brings it back without making it current again.
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(project->GetComposites().GetCount(), 1u);
    EXPECT_EQ(project->GetCurrentComposite(), nullptr);
}

TEST_F(ProjectEdits, ErasingACompositeFolderTakesItsCompositesAlong)
{
    project->GetCurrentComposite()->SetName(View(Utf16("main")), nullptr);
    const CompositePtr folder = CompositeFolder("F");
    NamedComposite("c", folder.Get());
    const CompositePtr inner = CompositeFolder("G", folder.Get());
    NamedComposite("d", inner.Get());
    ForgetHistory();
    project->EraseComposite(folder.Get(), nullptr);
    EXPECT_EQ(CompositeTree(*project), "main<- ");
    EXPECT_EQ(history().GetUndoCount(), 1u);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(CompositeTree(*project), "main<- F<- c<F G<F d<G ");
}

// --- Moves ---------------------------------------------------------------------------------

TEST_F(ProjectEdits, MovesChangeTheParentAndRefuseLoops)
{
    const FootagePtr f = Folder("F");
    const FootagePtr g = Folder("G", f.Get());
    const FootagePtr x = Folder("x");
    const FootagePtr y = Folder("y");
    ForgetHistory();

    // Into the folder: after its last child.
    EXPECT_EQ(project->MoveFootage(x.Get(), f.Get(), nullptr, kSender), x);
    EXPECT_EQ(Tree(*project), "F<- G<F x<F y<- ");
    // To the position right before itself, under another parent: only the parent changes.
    project->MoveFootage(y.Get(), g.Get(), nullptr, kSender);
    EXPECT_EQ(Tree(*project), "F<- G<F x<F y<G ");
    EXPECT_EQ(history().GetUndoCount(), 2u);

    // Under itself or under something inside it: refused, nothing recorded.
    project->MoveFootage(f.Get(), f.Get(), nullptr, kSender);
    project->MoveFootage(f.Get(), g.Get(), nullptr, kSender);
    EXPECT_EQ(Tree(*project), "F<- G<F x<F y<G ");
    EXPECT_EQ(history().GetUndoCount(), 2u);

    ASSERT_TRUE(PressUndo(history()));
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Tree(*project), "F<- G<F x<- y<- ");

    // Composites the same way.
    const CompositePtr folder = CompositeFolder("C");
    const CompositePtr inner = CompositeFolder("D", folder.Get());
    const uint32_t steps = history().GetUndoCount();
    project->MoveComposite(folder.Get(), inner.Get(), nullptr, nullptr);
    EXPECT_EQ(folder->GetParent(), nullptr);
    EXPECT_EQ(history().GetUndoCount(), steps);
    project->MoveComposite(project->GetComposites().At(0).Get(), folder.Get(), nullptr, nullptr);
    EXPECT_EQ(project->GetComposites().At(2)->GetParent(), folder.Get());
}

// --- Settings ------------------------------------------------------------------------------

struct SettingsProject : ProjectEdits {
    CompositePtr free;
    CompositePtr locked;
    IntrusivePtr<_2DFootage> followingFootage;
    IntrusivePtr<_2DFootage> lockedFootage;
    int freeNotices = 0;
    int lockedNotices = 0;
    TestSupport::TempFolder folder;
    void CountFree(Composite&, const void*) { ++freeNotices; }
    void CountLocked(Composite&, const void*) { ++lockedNotices; }

    void SetUp() override
    {
        free = project->GetCurrentComposite();
        locked = NamedComposite("locked");
        Composite* lockedComposite = Composite::Cast(locked.Get());
        CompositeProperty record = lockedComposite->GetProperty();
        record.projectionParam.isEnableFov = record.projectionParam.isEnableDistance = true;
        record.projectionParam.isEnableZNear = record.projectionParam.isEnableZFar = true;
        lockedComposite->SetProperty(record, nullptr);
        Composite::Cast(free.Get())->PropertyChanged.Connect(this, &SettingsProject::CountFree);
        lockedComposite->PropertyChanged.Connect(this, &SettingsProject::CountLocked);

        followingFootage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        lockedFootage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        _2DFootageProperty::UnProjectionParam camera = lockedFootage->GetProperty();
        camera.isEnableFov = true;
        lockedFootage->SetProperty(camera, nullptr, true);
        project->AddFootageSet(nullptr, nullptr);
        // The planes are placed through the footage's camera, which takes its size from the
        // picture.
        TestImageFiles::BmpLayout layout;
        layout.width = 64;
        layout.height = 48;
        const std::vector<uint8_t> bmp = TestImageFiles::BuildBmp(layout, TestImageFiles::BmpLogicalRows(layout));
        ASSERT_TRUE(TestSupport::WriteBytes(folder.File("a.bmp"), std::string(bmp.begin(), bmp.end())));
        for (const IntrusivePtr<_2DFootage>& footage : {followingFootage, lockedFootage})
            footage->GetDrawImage()->SetFileName(View(Utf16(folder.File("a.bmp"))), nullptr);
        ForgetHistory();
        for (const IntrusivePtr<_2DFootage>& footage : {followingFootage, lockedFootage})
            footage->TakeDirty();
    }
};

TEST_F(SettingsProject, UnchangedSettingsRecordOnlyTheProjectsOwnStep)
{
    project->ApplyProjectSettings(project->GetProperty(), kSender);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_EQ(freeNotices + lockedNotices, 0);
    EXPECT_EQ(history().GetUndoCount(), 1u) << "no plane was realigned";
    EXPECT_FALSE(followingFootage->TakeDirty());
    EXPECT_FALSE(lockedFootage->TakeDirty());
}

TEST_F(SettingsProject, NewProjectionReachesExactlyWhatIsNotLockedInOneStep)
{
    const CompositeProperty freeBefore = Composite::Cast(free.Get())->GetProperty();
    const auto cameraBefore = followingFootage->GetProperty();
    const auto planeBefore = followingFootage->GetLayers().At(0)->GetUnProjectionPlane()->GetProperty();
    const auto lockedPlaneBefore = lockedFootage->GetLayers().At(0)->GetUnProjectionPlane()->GetProperty();

    ProjectProperty settings = project->GetProperty();
    settings.projectionParam.fov = 60.0;
    settings.projectionParam.distance = 1663.0;
    project->ApplyProjectSettings(settings, kSender);

    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_EQ(project->GetProperty(), settings);
    EXPECT_EQ(Composite::Cast(free.Get())->GetProperty().projectionParam.fov, 60.0);
    EXPECT_EQ(freeNotices, 1);
    EXPECT_EQ(lockedNotices, 0);
    EXPECT_EQ(Composite::Cast(locked.Get())->GetProperty().projectionParam.fov, 45.0);
    EXPECT_EQ(followingFootage->GetProperty().fov, 60.0);
    EXPECT_EQ(lockedFootage->GetProperty().fov, 45.0);
    EXPECT_EQ(lockedFootage->GetLayers().At(0)->GetUnProjectionPlane()->GetProperty(), lockedPlaneBefore)
        << "the locked footage's planes were not realigned";
    EXPECT_TRUE(followingFootage->TakeDirty()) << "processing asked for";
    EXPECT_FALSE(lockedFootage->TakeDirty());
    // The plane followed the new camera.
    EXPECT_NE(followingFootage->GetLayers().At(0)->GetUnProjectionPlane()->GetProperty(), planeBefore);

    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Composite::Cast(free.Get())->GetProperty(), freeBefore);
    EXPECT_EQ(followingFootage->GetProperty(), cameraBefore);
    EXPECT_EQ(followingFootage->GetLayers().At(0)->GetUnProjectionPlane()->GetProperty(), planeBefore);
    EXPECT_EQ(project->GetProperty(), ProjectProperty());
}

// --- File names ----------------------------------------------------------------------------

// Which pictures the project names: the whole name a 2D footage shows, as it holds it, while the
// footage is in the project; a folder names none, and an erased footage no longer counts.
TEST_F(ProjectEdits, NamesAPictureWhileAFootageShowsIt)
{
    const FootagePtr folder = Folder("f");
    const auto footage = project->AddFootageToActiveComposite(folder.Get(), nullptr, nullptr);
    ASSERT_TRUE(footage);
    footage->GetDrawImage()->SetFileName(View(Utf16("/pictures/a.png")), nullptr);
    const struct {
        const char* path;
        bool named;
    } cases[] = {
        {"/pictures/a.png", true},
        {"", false},
        {"/pictures/a", false},        // the footage's own name is the stem, not the picture
        {"/pictures/a.png.bak", false},
        {"/pictures/A.png", false},    // names differ by case on Linux
        {"/other/a.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(project->NamesPicture(View(Utf16(c.path))), c.named);
    }
    project->EraseFootage(footage.Get(), nullptr);
    EXPECT_FALSE(project->NamesPicture(View(Utf16("/pictures/a.png")))) << "erased";
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_TRUE(project->NamesPicture(View(Utf16("/pictures/a.png")))) << "back with the undo";
}

TEST_F(ProjectEdits, FileNamesAreStoredRelativeToTheProjectFile)
{
    EXPECT_EQ(project->MakeProjectRelativePath(View(Utf16(""))).Length(), 0u);
    // Without a path of its own the project keeps names absolute, and reads them back as such.
    const Qel::String<char> kept = project->MakeProjectRelativePath(View(Utf16("/pictures/a.png")));
    EXPECT_EQ(std::string(kept.View()), "/pictures/a.png");
    EXPECT_EQ(Utf8(project->ResolveProjectPath(kept).View()), "/pictures/a.png");

    project->SetFilePath(View(Utf16("/work/p/scene.ostprj")));
    struct Case {
        const char* absolute;
        const char* stored;
    } cases[] = {
        {"/work/p/img/a.png", "./img/a.png"},
        {"/work/q/x.png", "../q/x.png"},
        {"/work/p/\xE7\x94\xBB.png", "./\xE7\x94\xBB.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.absolute);
        const Qel::String<char> stored = project->MakeProjectRelativePath(View(Utf16(c.absolute)));
        EXPECT_EQ(std::string(stored.View()), c.stored);
        EXPECT_EQ(Utf8(project->ResolveProjectPath(stored).View()), c.absolute);
    }
    EXPECT_EQ(Utf8(project->ResolveProjectPath("img\\b.png").View()), "/work/p/img/b.png");
    EXPECT_EQ(Utf8(project->ResolveProjectPath("/abs/c.png").View()), "/abs/c.png");
}

} // namespace
