// sanitize: thread
// The project's background operations: one at a time, their notices on the main thread, what
// opening and saving do to the history and the modified flag, refused files, requests made from
// end listeners, and runs while the main thread keeps drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "base/BaseServices.h"
#include "base/WorkAbandon.h"
#include "framework/app/GlStateStack.h"
#include "platform/AtomicFile.h"
#include "projects/footage2d/Layer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/GlCallRecorder.h"
#include "support/ModelTesting.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"
#include "support/ThreadTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Result = Project::OperationResult;
using TestSupport::ReadBytes;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

class ProjectWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        log.Connect(*project);
    }
    void TearDown() override
    {
        Platform::AtomicFileWriter::FailCommitForTesting(false);
        project.Reset();
    }

    // Serves the main queue until ends end notices arrived in all and the project is idle.
    bool Finish(size_t ends = 1)
    {
        return TestSupport::ServeMainQueueUntil([&] {
            return log.Count("load end") + log.Count("save end") + log.Count("export end") >= ends &&
                   !project->IsBusy();
        });
    }
    std::u16string Path(const std::string& name) { return Utf16(folder.File(name)); }
    // A project file holding every kind, written by another project.
    std::string MakeFile(const std::string& name, bool withComposites = true)
    {
        const IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
        TestSupport::FillWithEveryKind(*source);
        if (!withComposites)
            source->GetComposites().Clear();
        const std::string path = folder.File(name);
        EXPECT_TRUE(source->SaveFile(View(Utf16(path))));
        return path;
    }

    TestSupport::MainThreadServices services;
    TestSupport::TempFolder folder;
    IntrusivePtr<Project> project;
    TestSupport::OperationLog log;
};

// Each operation: begin with 1, progress with 0, then the end, once each, on the main thread,
// while the worker holds none of the project's locks.
TEST_F(ProjectWorker, EachRunAnnouncesBeginProgressAndEndOnceOnTheMainThread)
{
    const std::string file = MakeFile("every.ostprj");
    std::atomic<int> lockedByWorker{0};
    auto probe = [&](Project& p, uint32_t) {
        if (!p.GetMutex().TryLock() || !p.GetComposites().GetItemMutex().TryLock()) {
            ++lockedByWorker;
            return;
        }
        p.GetComposites().GetItemMutex().Unlock();
        p.GetMutex().Unlock();
    };
    TestSupport::Listener<Project&, uint32_t> probeListener(probe);
    for (auto* list : {&project->OnLoadBegin, &project->OnSaveBegin, &project->OnExportBegin})
        probeListener.ListenTo(*list);

    struct Case {
        const char* name;
        std::function<void()> request;
        const char* kind;
    };
    const Case cases[] = {
        {"open", [&] { project->Open(View(Utf16(file))); }, "load"},
        {"save as", [&] { project->SaveAs(View(Path("as.ostprj"))); }, "save"},
        {"save", [&] { project->Save(); }, "save"},
        {"model export", [&] { project->ExportModel(View(Path("scene.obj"))); }, "export"},
        {"movie export without a composite", [&] {
             project->SetCurrentComposite({}, nullptr);
             project->ExportMovie(View(Path("movie.avi")));
         }, "export"},
    };
    const std::thread::id main = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        c.request();
        ASSERT_TRUE(Finish());
        const std::string kind = c.kind;
        ASSERT_EQ(log.entries.size(), 3u);
        EXPECT_EQ(log.entries[0].what, kind + " begin");
        EXPECT_EQ(log.entries[0].value, 1u);
        EXPECT_EQ(log.entries[1].what, kind + " progress");
        EXPECT_EQ(log.entries[1].value, 0u);
        EXPECT_EQ(log.entries[2].what, kind + " end");
        for (const auto& entry : log.entries)
            EXPECT_EQ(entry.thread, main);
    }
    EXPECT_EQ(lockedByWorker.load(), 0);
}

TEST_F(ProjectWorker, RequestsWhileAnExportRunsAreDropped)
{
    const std::string other = MakeFile("other.ostprj");
    project->SetFilePath(View(Path("mine.ostprj")));
    bool busyInBegin = false;
    TestSupport::Listener<Project&, uint32_t> meddler([&](Project& p, uint32_t) {
        busyInBegin = p.IsBusy();
        p.Save();
        p.Open(View(Utf16(other)));
        p.SaveAs(View(Path("as.ostprj")));
        p.ExportMovie(View(Path("movie.avi")));
    });
    meddler.ListenTo(project->OnExportBegin);
    project->ExportModel(View(Path("scene.obj")));
    project->Save(); // queued behind nothing: the export is pending already
    ASSERT_TRUE(Finish());
    // Give a wrongly queued run the chance to show itself.
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([] { return Qel::GetBackgroundQueue()->IsIdle(); }));
    EXPECT_TRUE(busyInBegin);
    EXPECT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.Count("export end"), 1u);
    EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    EXPECT_EQ(Utf8(project->GetFilePath().View()), folder.File("mine.ostprj"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("mine.ostprj")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("as.ostprj")));
    EXPECT_EQ(project->GetFootages().GetCount(), 0u);
}

TEST_F(ProjectWorker, OpenEmptiesTheHistoryAndMakesTheFirstCompositeCurrent)
{
    const std::string file = MakeFile("every.ostprj");
    const std::string empty = MakeFile("none.ostprj", false);
    TestSupport::FillWithEveryKind(*project); // edits to lose
    ASSERT_TRUE(project->GetCommandHistory().IsModified());
    int currentChanges = 0;
    const std::thread::id main = std::this_thread::get_id();
    TestSupport::Listener<Project&, const CompositePtr&, const void*> currentListener(
        [&](Project&, const CompositePtr& composite, const void* sender) {
            EXPECT_EQ(composite, nullptr);
            EXPECT_EQ(sender, nullptr);
            EXPECT_EQ(std::this_thread::get_id(), main);
            ++currentChanges;
        });
    currentListener.ListenTo(project->OnCurrentCompositeChanged);
    CompositePtr currentAtEnd;
    TestSupport::Listener<Project&, Result> endListener([&](Project& p, Result) { currentAtEnd = p.GetCurrentComposite(); });
    endListener.ListenTo(project->OnLoadEnd);

    project->Open(View(Utf16(file)));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    EXPECT_EQ(currentChanges, 1);
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 0u);
    EXPECT_EQ(project->GetCommandHistory().GetRedoCount(), 0u);
    EXPECT_FALSE(project->GetCommandHistory().IsModified());
    EXPECT_EQ(project->GetFootages().GetCount(), 5u);
    ASSERT_EQ(project->GetComposites().GetCount(), 3u);
    EXPECT_EQ(currentAtEnd, project->GetComposites().At(0));
    EXPECT_EQ(project->GetCurrentComposite(), project->GetComposites().At(0));
    EXPECT_EQ(Utf8(project->GetFilePath().View()), file);

    project->Open(View(Utf16(empty)));
    ASSERT_TRUE(Finish(2));
    EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    EXPECT_EQ(project->GetComposites().GetCount(), 0u);
    EXPECT_EQ(project->GetCurrentComposite(), nullptr);
    EXPECT_EQ(project->GetFootages().GetCount(), 5u);
}

TEST_F(ProjectWorker, RefusedOpenLeavesTheProjectAndAFollowingSaveWritesItsOwnPath)
{
    const std::string mine = folder.File("mine.ostprj");
    const std::string bad = folder.File("bad.ostprj");
    ASSERT_TRUE(TestSupport::WriteBytes(bad, "just some text\n"));
    project->SaveAs(View(Utf16(mine)));
    ASSERT_TRUE(Finish());
    project->GetComposites().At(0)->SetName(u"edited", nullptr);
    const CompositePtr current = project->GetCurrentComposite();

    project->Open(View(Utf16(bad)));
    ASSERT_TRUE(Finish(2));
    EXPECT_EQ(log.LastResult(), int(Result::kFailed));
    EXPECT_EQ(Utf8(project->GetFilePath().View()), mine);
    EXPECT_EQ(project->GetCurrentComposite(), current);
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 1u);
    EXPECT_TRUE(project->GetCommandHistory().IsModified());

    project->Save();
    ASSERT_TRUE(Finish(3));
    EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    EXPECT_EQ(ReadBytes(bad), "just some text\n");
    EXPECT_NE(TestSupport::ReadDocumentEntry(mine).find("name=\"edited\""), std::string::npos);
    EXPECT_FALSE(project->GetCommandHistory().IsModified());
}

// The modified flag after each kind of save.
TEST_F(ProjectWorker, SaveClearsTheModifiedFlagOnlyWhenWrittenAndUnchanged)
{
    const std::string mine = folder.File("mine.ostprj");
    ASSERT_TRUE(TestSupport::WriteBytes(mine, "previous project"));
    project->SetFilePath(View(Utf16(mine)));
    std::function<void()> duringSave;
    TestSupport::Listener<Project&, uint32_t> saveListener([&](Project&, uint32_t) {
        if (duringSave)
            duringSave();
    });
    saveListener.ListenTo(project->OnSaveBegin);
    auto edit = [&] { project->GetComposites().At(0)->SetName(u"x", nullptr); };

    struct Case {
        const char* name;
        bool modifiedBefore;
        std::function<void()> arrange;
        std::function<void()> during;
        bool saveAs;
        Result result;
        bool modifiedAfter;
    };
    const Case cases[] = {
        {"save", true, [] {}, {}, false, Result::kSucceeded, false},
        {"a change while saving", true, [] {}, edit, false, Result::kSucceeded, true},
        {"the disk is full", true, [] { Platform::AtomicFileWriter::FailCommitForTesting(true); }, {}, false,
         Result::kFailed, true},
        {"a write fails midway", true, [] { Platform::AtomicFileWriter::FailWriteForTesting(1); }, {}, false,
         Result::kFailed, true},
        {"save as, modified", true, [] {}, {}, true, Result::kSucceeded, true},
        {"save as, unmodified", false, [] {}, {}, true, Result::kSucceeded, false},
    };
    size_t ends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->GetCommandHistory().SetModified(c.modifiedBefore);
        const std::string before = ReadBytes(mine);
        c.arrange();
        duringSave = c.during;
        if (c.saveAs)
            project->SaveAs(View(Utf16(mine)));
        else
            project->Save();
        ASSERT_TRUE(Finish(++ends));
        Platform::AtomicFileWriter::FailCommitForTesting(false);
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        EXPECT_EQ(log.LastResult(), int(c.result));
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u) << "no temporary file is left";
        EXPECT_EQ(project->GetCommandHistory().IsModified(), c.modifiedAfter);
        if (c.result == Result::kFailed)
            EXPECT_EQ(ReadBytes(mine), before);
        else
            EXPECT_FALSE(TestSupport::ReadDocumentEntry(mine).empty());
    }
}

// A save into a folder that is missing or cannot be written: failure in the end notice, nothing
// created, and the project stays modified.
TEST_F(ProjectWorker, SaveIntoAFolderThatCannotBeWrittenReportsFailure)
{
    const std::filesystem::path locked = std::filesystem::path(folder.Path()) / "locked";
    ASSERT_TRUE(std::filesystem::create_directory(locked));
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A user who may write anywhere (root) writes into the read-only folder too: that case is
    // then only the missing folder.
    const bool lockedHolds = !TestSupport::WriteBytes((locked / "probe").string(), "x");
    struct Case {
        const char* name;
        std::filesystem::path target;
        bool applies;
    };
    const Case cases[] = {
        {"a missing folder", std::filesystem::path(folder.Path()) / "missing" / "p.ostprj", true},
        {"a read-only folder", locked / "p.ostprj", lockedHolds},
    };
    size_t ends = 0;
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        SCOPED_TRACE(c.name);
        project->SetFilePath(View(Utf16(c.target.string())));
        project->GetCommandHistory().SetModified(true);
        project->Save();
        ASSERT_TRUE(Finish(++ends));
        EXPECT_EQ(log.LastResult(), int(Result::kFailed));
        EXPECT_TRUE(project->GetCommandHistory().IsModified());
        EXPECT_FALSE(std::filesystem::exists(c.target));
    }
    EXPECT_EQ(TestSupport::CountEntries(locked.string()), lockedHolds ? 0u : 1u);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The main thread renames, adds and removes footages, layers and key frames while the worker
// saves again and again; every save finishes and its file loads.
TEST_F(ProjectWorker, SavingWhileTheMainThreadEditsFinishesAndTheFileLoads)
{
    TestSupport::FillWithEveryKind(*project);
    const std::string path = folder.File("busy.ostprj");
    project->SetFilePath(View(Utf16(path)));
    const CompositePtr scene = project->GetComposites().At(2);
    ASSERT_TRUE(scene);
    // A footage whose depth layers change under the save: added, renamed, switched between
    // depth types, copied, moved and erased.
    const auto layered = Qel::MakeCounted<_2DFootage>(project.Get());
    ASSERT_TRUE(project->GetFootages().Insert(layered, 0xFFFFFFFFu, nullptr));
    ASSERT_TRUE(layered->AddNewLayer(nullptr));
    constexpr int kSaves = 4;
    size_t ends = 0;
    int edit = 0;
    for (int round = 0; round < kSaves; ++round) {
        project->Save();
        ++ends;
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
            ++edit;
            const FootagePtr footage = project->GetFootages().At(uint32_t(edit % 5));
            if (footage)
                footage->SetName(edit % 2 ? u"odd" : u"even", nullptr);
            const auto flat = Qel::MakeCounted<_2DFootage>(project.Get());
            project->GetFootages().Insert(flat, 0xFFFFFFFFu, nullptr);
            const auto layer = Qel::MakeCounted<_2DLayer>(scene.Get());
            scene->GetLayers().Insert(layer, 0xFFFFFFFFu, nullptr);
            layer->SetBindFootage(flat, nullptr);
            layer->PutFrame(Qel::MakeCounted<_2DFrame>(FramePositionOf(uint32_t(edit % 7))), nullptr);
            if (const _2DFootage::LayerPtr depth = layered->AddNewLayer(nullptr)) {
                depth->SetName(edit % 2 ? u"odd layer" : u"even layer");
                _2DFootageProperty::LayerProperty record = depth->GetProperty();
                record.depthType = edit % 2 ? kDepthTypePrim : kDepthTypeMap;
                depth->SetProperty(record, nullptr);
                layered->CopyLayer(depth, nullptr, layered->GetLayers().At(0), nullptr);
                layered->MoveLayer(depth, layered->GetLayers().At(0), nullptr);
                if (edit % 2 == 0)
                    layered->EraseLayer(depth, nullptr);
            }
            if (edit % 3 == 0) {
                scene->GetLayers().Erase(layer.Get(), nullptr);
                project->GetFootages().Erase(flat.Get(), nullptr);
            }
            return log.Count("save end") >= ends && !project->IsBusy();
        }));
        EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    }
    const IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
    EXPECT_TRUE(loaded->LoadFile(View(Utf16(path))));
    EXPECT_GE(loaded->GetFootages().GetCount(), 5u);
    // The layered footage came back with depth layers.
    bool hasLayers = false;
    for (const FootagePtr& footage : loaded->GetFootages().Snapshot())
        if (_2DFootage* flat = _2DFootage::CastFrom(footage.Get()))
            hasLayers = hasLayers || flat->GetLayers().GetCount() > 0;
    EXPECT_TRUE(hasLayers);
}

TEST_F(ProjectWorker, FailedSaveAsKeepsTheFormerPath)
{
    project->SetFilePath(View(Path("mine.ostprj")));
    project->SaveAs(View(Path("missing/as.ostprj")));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(log.LastResult(), int(Result::kFailed));
    EXPECT_EQ(Utf8(project->GetFilePath().View()), folder.File("mine.ostprj"));
}

// The main window's pattern: save, then open a file remembered before, from the save's end.
TEST_F(ProjectWorker, ARequestFromAnEndListenerRunsAfterTheCurrentOperation)
{
    const std::string remembered = MakeFile("remembered.ostprj");
    bool busyAtEnd = true;
    TestSupport::Listener<Project&, Result> endListener([&](Project& p, Result) {
        busyAtEnd = p.IsBusy();
        p.Open(View(Utf16(remembered)));
    });
    endListener.ListenTo(project->OnSaveEnd);
    project->SaveAs(View(Path("mine.ostprj")));
    ASSERT_TRUE(Finish(2));
    EXPECT_FALSE(busyAtEnd);
    std::vector<std::string> order;
    for (const auto& entry : log.entries)
        order.push_back(entry.what);
    EXPECT_EQ(order, (std::vector<std::string>{"save begin", "save progress", "save end", "load begin",
                                               "load progress", "load end"}));
    EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    EXPECT_EQ(Utf8(project->GetFilePath().View()), remembered);
    EXPECT_EQ(project->GetFootages().GetCount(), 5u);
}

TEST_F(ProjectWorker, ExportsTakeTheCurrentCompositeAtItsCurrentFrame)
{
    // Without a current composite: a null export composite, and the run ends as usual.
    project->SetCurrentComposite({}, nullptr);
    project->ExportModel(View(Path("none.obj")));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(log.LastResult(), int(Result::kFailed));
    EXPECT_EQ(project->GetExportComposite(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.obj")));

    const CompositePtr composite = project->GetComposites().At(0);
    project->SetCurrentComposite(composite, nullptr);
    composite->SetCurrentFrame(12);
    project->ExportModel(View(Path("scene.obj")));
    ASSERT_TRUE(Finish(2));
    EXPECT_EQ(log.LastResult(), int(Result::kSucceeded));
    EXPECT_EQ(project->GetExportComposite(), composite);
    EXPECT_EQ(composite->GetExportFrame(), 12);
    EXPECT_TRUE(std::filesystem::exists(folder.File("scene.obj")));
}

// Giving up from the begin notice, while the worker waits for it, so the run's work starts
// given up: an export (the main window's close, or the program's end) ends as cancelled with the
// previous model and nothing else in its folder; a save while the program ends writes its file
// whole, and a close's give-up does not reach it. Neither outlasts its run: the next export of
// the same model writes it.
TEST_F(ProjectWorker, AGivenUpExportKeepsThePreviousModelWhileASaveFinishes)
{
    const CompositePtr composite = project->GetComposites().At(0);
    ASSERT_TRUE(composite);
    project->SetCurrentComposite(composite, nullptr);
    const std::string model = folder.File("scene.obj"), saved = folder.File("mine.ostprj");
    project->SetFilePath(View(Utf16(saved)));
    enum class How { kClose, kProgramEnd };
    const struct Case {
        const char* name;
        bool save;
        How how;
        Result expected;
    } cases[] = {
        {"export, window closed", false, How::kClose, Result::kCancelled},
        {"export, the program ends", false, How::kProgramEnd, Result::kCancelled},
        {"save, window closed", true, How::kClose, Result::kSucceeded},
        {"save, the program ends", true, How::kProgramEnd, Result::kSucceeded},
    };
    size_t ends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::WriteBytes(model, "previous model"));
        std::filesystem::remove(saved);
        bool givenUp = false;
        TestSupport::Listener<Project&, uint32_t> closer([&](Project& p, uint32_t) {
            if (c.how == How::kClose)
                givenUp = p.GiveUpExport();
            else
                Qel::AbandonWork();
        });
        closer.ListenTo(c.save ? project->OnSaveBegin : project->OnExportBegin);
        if (c.save)
            project->Save();
        else
            project->ExportModel(View(Utf16(model)));
        ASSERT_TRUE(Finish(++ends));
        Qel::ResumeWork();
        (c.save ? project->OnSaveBegin : project->OnExportBegin).DisconnectObject(&closer);
        EXPECT_EQ(log.LastResult(), int(c.expected));
        EXPECT_EQ(givenUp, c.how == How::kClose && !c.save) << "only an export is given up";
        EXPECT_EQ(ReadBytes(model), "previous model");
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), c.save ? 2u : 1u) << "no temporary is left";
        if (c.save) {
            const IntrusivePtr<Project> reread = Qel::MakeCounted<Project>();
            EXPECT_TRUE(reread->LoadFile(View(Utf16(saved)))) << "the file was written whole";
        }
        project->ExportModel(View(Utf16(model)));
        ASSERT_TRUE(Finish(++ends));
        EXPECT_EQ(log.LastResult(), int(Result::kSucceeded)) << "the next export is not given up";
        EXPECT_NE(ReadBytes(model), "previous model");
        for (const char* written : {"scene.obj", "scene.mtl"})
            std::filesystem::remove(folder.File(written));
    }
}

// Loads and saves while the main thread drains its queue and draws through the render-state
// stack, as the frame does.
TEST_F(ProjectWorker, LoadsAndSavesRunWhileTheMainThreadDraws)
{
    const std::string file = MakeFile("every.ostprj");
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    stack.Clear();
    stack.Push(Zorbel::GlStateRecord::Default());
    {
        TestSupport::GlCallRecorder recorder;
        size_t ends = 0;
        for (int round = 0; round < 3; ++round) {
            project->Open(View(Utf16(file)));
            ++ends;
            const bool loaded = TestSupport::ServeMainQueueUntil([&] {
                project->RenderView();
                return log.Count("load end") + log.Count("save end") >= ends && !project->IsBusy();
            });
            ASSERT_TRUE(loaded);
            project->SaveAs(View(Path("copy.ostprj")));
            ++ends;
            ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
                project->RenderView();
                return log.Count("save end") + log.Count("load end") >= ends && !project->IsBusy();
            }));
        }
        recorder.Take();
    }
    stack.Clear();
    EXPECT_EQ(log.Count("load end"), 3u);
    EXPECT_EQ(TestSupport::ReadDocumentEntry(folder.File("copy.ostprj")), TestSupport::ReadDocumentEntry(file));
}

// Stopping the background thread while a load or an export is in flight serves the main queue
// until the run has ended; the whole sequence runs on a bounded thread that acts as the main one.
TEST(ProjectWorkerShutdown, StoppingTheBackgroundThreadMidRunEnds)
{
    TestSupport::TempFolder folder;
    const std::string file = folder.File("every.ostprj");
    for (int operation : {Project::kLoadOperation, Project::kMovieExportOperation}) {
        SCOPED_TRACE(operation);
        std::atomic<bool> ended{false};
        TestSupport::BoundedThread main([&] {
            TestSupport::MainThreadServices services;
            if (!services.Started())
                return;
            {
                const IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
                TestSupport::FillWithEveryKind(*source);
                source->SaveFile(View(Utf16(file)));
            }
            const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
            TestSupport::OperationLog log;
            log.Connect(*project);
            project->SetCurrentComposite({}, nullptr);
            if (operation == Project::kLoadOperation)
                project->Open(View(Utf16(file)));
            else
                project->ExportMovie(View(Utf16(folder.File("movie.avi"))));
            Qel::StopBackgroundThread();
            ended = log.Count("load end") + log.Count("export end") == 1 && !project->IsBusy();
        });
        ASSERT_TRUE(main.Join()) << "stopping deadlocked";
        EXPECT_TRUE(ended.load());
    }
}

} // namespace
