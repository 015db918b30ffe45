// The main window without a display: its tree and show operations, dropped files, Ctrl+S, the
// progress window, the save question's flows and failed loads, driven through the scripted
// input driver.
#include "support/MainWindowTesting.h"

#include "framework/app/DroppedFiles.h"
#include "framework/app/FileDialog.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Edit.h"
#include "projects/model/Composite.h"
#include "support/RecordingWindow.h"
#include "support/StandInDialogs.h"
#include "windows/shell/ConfirmSaveWindow.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/ExplorerWindow.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/FunctionHelpWindow.h"
#include "windows/shell/MainmenuWindow.h"
#include "windows/shell/ProgressWindow.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/SplashWindow.h"
#include "windows/shell/StatusbarWindow.h"
#include "windows/shell/TimelineWindow.h"
#include "windows/shell/ToolboxWindow.h"
#include "windows/shell/TutorialWindow.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
using Zorbel::Windows::IWindow;
namespace K = Zorbel::Keys;
using Result = Project::OperationResult;

constexpr uint8_t kKeyS = 'S';
constexpr uint8_t kKeyZ = 'Z';
constexpr uint8_t kKeyY = 'Y';

std::vector<IWindow*> ChildrenOf(IWindow* window)
{
    std::vector<IWindow*> children;
    for (uint32_t i = 0; i < window->ChildCount(); ++i)
        children.push_back(window->ChildAt(i));
    return children;
}

bool IsAttached(IWindow* window) { return window && window->GetParent(); }

size_t FootageCount(Project& project) { return project.GetFootages().GetCount(); }

size_t LayerCount(Project& project)
{
    const auto composite = project.GetCurrentComposite();
    return composite ? composite->GetLayers().GetCount() : 0;
}

// Records a project's footage-added notices: the thread they ran on and their sender.
struct FootageNotices {
    std::vector<std::pair<std::thread::id, const void*>> seen;
    void On(Project&, const Ostrel::Projects::FootagePtr&, const void* sender)
    {
        seen.emplace_back(std::this_thread::get_id(), sender);
    }
};

// ---- Structure -------------------------------------------------------------------------------

TEST(MainWindow, BuildsItsTreeAndShowsEachWindowOnceWithoutReordering)
{
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        run.script.Do([&] {
            ASSERT_TRUE(main.GetProject());
            EXPECT_EQ(main.GetProject()->GetMainWindow(), static_cast<Ostrel::Projects::IMainWindow*>(&main));
            const std::vector<IWindow*> top = ChildrenOf(&main);
            ASSERT_EQ(top.size(), 7u);
            EXPECT_EQ(top[0], main.mainmenuWindow.Get());
            const std::vector<IWindow*> middle = ChildrenOf(top[1]);
            EXPECT_EQ(middle, (std::vector<IWindow*>{main.toolboxWindow.Get(), main.workArea.Get(),
                                                      main.timelineWindow.Get()}));
            EXPECT_EQ(top[2], main.explorerWindow.Get());
            EXPECT_EQ(top[3], main.windowLayer.Get());
            EXPECT_EQ(top[4], main.statusbarWindow.Get());
            EXPECT_EQ(top[5], main.controlHelpWindow.Get());
            EXPECT_EQ(top[6], main.projectWindow.Get());
            EXPECT_EQ(main.windowLayer->ChildCount(), 0u);

            // Showing again neither adds nor moves; the others attach at the end of their parent.
            main.ShowControlHelpWindow();
            main.ShowProjectWindow();
            EXPECT_EQ(ChildrenOf(&main), top);
            main.ShowExporterWindow();
            main.ShowExporterWindow();
            main.ShowTutorialWindow();
            main.ShowSplashWindow();
            main.ShowTutorialWindow();
            EXPECT_EQ(main.ChildCount(), 8u);
            EXPECT_EQ(main.ChildAt(7), main.exporterWindow.Get());
            EXPECT_EQ(ChildrenOf(main.windowLayer.Get()),
                      (std::vector<IWindow*>{main.tutorialWindow.Get(), main.splashWindow.Get()}));

            main.ShowFunctionHelp(4);
            main.ShowFunctionHelp(2);
            EXPECT_EQ(main.windowLayer->ChildCount(), 3u);
            EXPECT_EQ(main.windowLayer->ChildAt(2), main.functionHelpWindow.Get());
        });
    });
}

TEST(MainWindow, DestroyingItLeavesNoListenerInTheProject)
{
    MainThreadServices services;
    Qel::IntrusivePtr<Project> project;
    {
        Zorbel::Windows::RootPtr root(Qel::MakeCounted<MainWindow>());
        project = static_cast<MainWindow*>(root.Get())->GetProject();
        ASSERT_TRUE(project);
        EXPECT_EQ(project->OnLoadBegin.Count(), 1u) << "the window listens before it goes";
        EXPECT_EQ(project->OnSaveEnd.Count(), 1u);
    }
    EXPECT_EQ(project->GetMainWindow(), nullptr);
    for (auto* list : {&project->OnLoadBegin, &project->OnSaveBegin, &project->OnExportBegin, &project->OnLoadProgress,
                       &project->OnSaveProgress, &project->OnExportProgress})
        EXPECT_EQ(list->Count(), 0u);
    for (auto* list : {&project->OnLoadEnd, &project->OnSaveEnd, &project->OnExportEnd})
        EXPECT_EQ(list->Count(), 0u);
}

// ---- Dropped files ---------------------------------------------------------------------------

TEST(MainWindow, ThreeDroppedPicturesAreOneUndoStep)
{
    TempFolder folder;
    std::vector<std::string> paths;
    for (const char* name : {"a.png", "b.PNG", "c.png"}) {
        paths.push_back(folder.File(name));
        ASSERT_TRUE(WriteSmallPng(paths.back()));
    }
    FootageNotices notices;
    const std::thread::id mainThread = std::this_thread::get_id();
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        project.OnFootageAdded.Connect(&notices, &FootageNotices::On);
        run.script.DropFiles(paths).Frames(2);
        run.script.Do([&] {
            EXPECT_EQ(FootageCount(project), 3u);
            EXPECT_EQ(LayerCount(project), 3u);
            ASSERT_EQ(notices.seen.size(), 3u);
            for (const auto& [thread, sender] : notices.seen) {
                EXPECT_EQ(thread, mainThread);
                EXPECT_EQ(sender, static_cast<const void*>(&main));
            }
            EXPECT_EQ(ReadContent(project).footageImages,
                      (std::vector<std::string>{paths[0], paths[1], paths[2]}));
            EXPECT_EQ(Zorbel::DroppedFiles::GetCount(), 0u);
        });
        run.script.Chord({K::kLeftControl}, kKeyZ).Frames(1);
        run.script.Do([&] {
            EXPECT_EQ(FootageCount(project), 0u) << "one undo takes the whole drop back";
            EXPECT_EQ(LayerCount(project), 0u);
        });
        run.script.Chord({K::kLeftControl}, kKeyY).Frames(1);
        run.script.Do([&] {
            EXPECT_EQ(FootageCount(project), 3u);
            EXPECT_EQ(LayerCount(project), 3u);
        });
    });
}

TEST(MainWindow, DroppedProjectFileEndsTheListAndWaitsForTheQuestion)
{
    TempFolder folder;
    const std::string a = folder.File("a.png"), b = folder.File("b.ostprj"), c = folder.File("c.png");
    ASSERT_TRUE(WriteSmallPng(a));
    ASSERT_TRUE(WriteSmallPng(c));
    ASSERT_TRUE(WriteBytes(b, "not opened yet"));
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        run.script.DropFiles({a, b, c}).Frames(2);
        run.script.Do([&] {
            EXPECT_EQ(ReadContent(project).footageImages, std::vector<std::string>{a});
            // The drop modified the work, so the remembered project waits for the answer.
            EXPECT_EQ(std::u16string(main.pendingPath.CStr()), Utf16(b));
            EXPECT_EQ(main.pendingAction, MainWindow::OpenAfterAsk);
            EXPECT_TRUE(IsAttached(main.confirmSaveWindow.Get()));
            EXPECT_TRUE(project.GetFilePath().IsEmpty());
            EXPECT_EQ(Zorbel::DroppedFiles::GetCount(), 0u) << "c.png is dropped with the rest";
        });
    });
}

TEST(MainWindow, DroppedFolderAddsItsOwnPicturesOnly)
{
    TempFolder folder;
    const std::string dir = folder.File("pictures");
    std::filesystem::create_directories(dir + "/sub");
    // A folder named like a picture is still a folder: it is not searched, nor taken as a file.
    std::filesystem::create_directories(dir + "/w.png");
    ASSERT_TRUE(WriteSmallPng(dir + "/w.png/inside.png"));
    ASSERT_TRUE(WriteSmallPng(dir + "/x.PNG"));
    ASSERT_TRUE(WriteBytes(dir + "/y.txt", "text"));
    ASSERT_TRUE(WriteSmallPng(dir + "/sub/z.png"));
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        run.script.DropFiles({dir}).Frames(2);
        run.script.Do([&] { EXPECT_EQ(ReadContent(project).footageImages, std::vector<std::string>{dir + "/x.PNG"}); });
    });
}

TEST(MainWindow, BadDroppedPathsEndCleanlyAndTheRestIsHandled)
{
    TempFolder folder;
    const std::string missing = folder.File("missing.png");
    const std::string unreadable = folder.File("unreadable.png");
    const std::string corrupt = folder.File("corrupt.png");
    const std::string namedLikeAPicture = folder.File("d.png");
    const std::string notUtf8 = folder.File("bad\xFF.png");
    const std::string good = folder.File("good.png");
    ASSERT_TRUE(WriteSmallPng(unreadable));
    ::chmod(unreadable.c_str(), 0);
    ASSERT_TRUE(WriteBytes(corrupt, "\x89PNG\r\n\x1a\n broken"));
    std::filesystem::create_directory(namedLikeAPicture);
    ASSERT_TRUE(WriteSmallPng(notUtf8));
    ASSERT_TRUE(WriteSmallPng(good));
    LogCapture log;
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        run.script.DropFiles({missing, unreadable, corrupt, namedLikeAPicture, notUtf8, good}).Frames(2);
        run.script.Do([&] {
            // The unreadable and the corrupt picture keep their footages (without a picture).
            EXPECT_EQ(ReadContent(project).footageImages, (std::vector<std::string>{unreadable, corrupt, good}));
            EXPECT_EQ(LayerCount(project), 3u);
            EXPECT_EQ(CountLogLines(log, "not UTF-8"), 1u);
            EXPECT_EQ(Zorbel::DroppedFiles::GetCount(), 0u);
        });
        run.script.Chord({K::kLeftControl}, kKeyZ).Frames(1);
        run.script.Do([&] { EXPECT_EQ(FootageCount(project), 0u) << "still one step"; });
    });
}

// ---- Ctrl+S ----------------------------------------------------------------------------------

TEST(MainWindow, CtrlSSavesOrAsksForAPathWhereverTheFocusIs)
{
    enum class Focus { None, Window, EditField };
    struct Case {
        const char* name;
        bool hasPath;
        Focus focus;
        bool loading;
        bool expectSave;
        bool expectChooser;
    };
    const Case cases[] = {
        {"new project", false, Focus::None, false, false, true},
        {"with a path", true, Focus::None, false, true, false},
        {"focus in a window", true, Focus::Window, false, true, false},
        {"focus in an edit field", true, Focus::EditField, false, true, false},
        {"during a load", true, Focus::None, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.File("work.ostprj");
        EventLog events;
        OperationLog operations;
        LogCapture log;
        RecordingPtr field;
        Qel::IntrusivePtr<Zorbel::Windows::Controls::Edit, Qel::Threading::UnsafePolicy> edit;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            operations.Connect(project);
            if (c.hasPath)
                project.SetFilePath(View(Utf16(path)));
            // Both in the window layer, with nothing floating above them.
            main.projectWindow->RemoveFromParent();
            main.controlHelpWindow->RemoveFromParent();
            field = RecordingWindow::MakeAt("field", &events, -0.1f, -0.1f, 0.2f, 0.1f);
            field->SetStyleBits(Zorbel::Windows::Style::kFocusable, true);
            main.windowLayer->InsertChild(0xFFFFFFFFu, field);
            edit = Qel::MakeCounted<Zorbel::Windows::Controls::Edit>(0u);
            edit->SetPositionSpec(0, {Zorbel::Windows::Unit::kAt, -0.1f});
            edit->SetPositionSpec(1, {Zorbel::Windows::Unit::kAt, -0.4f});
            edit->SetSizeSpec(0, {Zorbel::Windows::Unit::kAbsolute, 0.3f});
            main.windowLayer->InsertChild(0xFFFFFFFFu, edit);
            if (c.focus == Focus::Window)
                run.script.PointAt(field.Get()).Frames(1).Click().Frames(1);
            if (c.focus == Focus::EditField)
                run.script.PointAt(edit.Get()).Frames(1).Click().Frames(1);
            if (c.loading)
                run.script.Do([&] { project.OnLoadBegin.Fire(project, 1); });
            run.script.Chord({K::kLeftControl}, kKeyS).Frames(1);
            run.script.Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(operations.Count("save end"), c.expectSave ? 1u : 0u);
                EXPECT_TRUE(AllOnThread(operations, std::this_thread::get_id()));
                EXPECT_EQ(std::filesystem::exists(path), c.expectSave);
                EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), c.expectChooser ? 1u : 0u);
                if (c.focus == Focus::Window) {
                    EXPECT_EQ(main.focus, field.Get());
                    EXPECT_EQ(events.Count("field:keyPressed(83)"), 1u) << "the key went on to the focus";
                }
                if (c.focus == Focus::EditField) {
                    EXPECT_TRUE(edit->IsFocusWithin()) << "the edit field kept the focus";
                }
                if (c.loading) {
                    EXPECT_TRUE(main.HasState(Zorbel::Windows::State::kDisabled)) << "the load disabled the tree";
                    project.OnLoadEnd.Fire(project, Result::kFailed);
                }
            });
            run.script.Do([&] { field->log = nullptr; });
        });
    }
}

// ---- Progress ----------------------------------------------------------------------------------

TEST(MainWindow, OneProgressWindowAndNoInputFromBeginToEnd)
{
    for (const Result result : {Result::kSucceeded, Result::kFailed}) {
        SCOPED_TRACE(int(result));
        EventLog events;
        LogCapture log;
        RecordingPtr target;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            main.projectWindow->RemoveFromParent();
            main.controlHelpWindow->RemoveFromParent();
            target = RecordingWindow::MakeAt("target", &events, -0.1f, -0.1f, 0.2f, 0.1f);
            main.windowLayer->InsertChild(0xFFFFFFFFu, target);
            run.script.PointAt(target.Get()).Frames(1).Click().Frames(1);
            run.script.Do([&] {
                EXPECT_TRUE(events.Count("target:buttonPressed(0)") != 0) << "input arrives before the work";
                events.Clear();
                // A step to undo: the undo keys must leave it alone while the worker runs.
                ASSERT_TRUE(project.AddFootageToActiveComposite(nullptr, nullptr, nullptr));
                project.OnSaveBegin.Fire(project, 1);
                project.OnSaveProgress.Fire(project, 0);
                project.OnExportBegin.Fire(project, 1);
                size_t shown = 0;
                for (IWindow* w : ChildrenOf(&main))
                    shown += w == main.progressWindow.Get();
                EXPECT_EQ(shown, 1u);
            });
            // The overlay takes the input and gives it back: still nothing reaches the tree.
            run.script.Chord({K::kLeftControl}, K::kF12).Chord({K::kLeftControl}, K::kF12);
            run.script.Click().Chord({K::kLeftControl}, 'A').Chord({K::kLeftControl}, kKeyZ).Frames(1);
            run.script.Do([&] {
                EXPECT_FALSE(events.Count("target:buttonPressed(0)") != 0);
                EXPECT_FALSE(!events.With("target:keyPressed").empty());
                EXPECT_EQ(FootageCount(project), 1u) << "no undo while the project works";
                project.OnSaveEnd.Fire(project, result);
                EXPECT_FALSE(IsAttached(main.progressWindow.Get()));
                EXPECT_FALSE(main.HasState(Zorbel::Windows::State::kDisabled));
            });
            run.script.Click().Chord({K::kLeftControl}, kKeyZ).Frames(1);
            run.script.Do([&] {
                EXPECT_TRUE(events.Count("target:buttonPressed(0)") != 0) << "input works again";
                EXPECT_EQ(FootageCount(project), 0u) << "and so does undo";
                target->log = nullptr;
            });
        });
    }
}

// ---- The save question -----------------------------------------------------------------------

// Each row starts with a modified project, asks (close or open) and answers.
TEST(MainWindow, SaveQuestionFlows)
{
    enum class Answer { Yes, No, Cancel, CloseButton, CloseAgain };
    struct Case {
        const char* name;
        bool close;          // asked before closing, else before opening pendingPath
        bool hasPath;        // the project has a file path
        bool pathFails;      // that path lies under a regular file
        Answer answer;
        bool chooserCancels; // Yes without a path: the chooser's answer
        // Expected afterwards.
        int quits;
        uint32_t pending;
        bool questionShows;
        bool modified;
        bool fileWritten;
        bool opened;         // the remembered project was opened
    };
    using P = MainWindow::PendingAction;
    const Case cases[] = {
        {"yes with a path quits after the save", true, true, false, Answer::Yes, false, 1, P::None, true, false, true, false},
        {"yes without a path, chooser cancelled", true, false, false, Answer::Yes, true, 0, P::CloseAfterAsk, true, true, false, false},
        // Saving under a new name leaves the modified flag as it was.
        {"yes without a path, chooser answers", true, false, false, Answer::Yes, false, 1, P::None, true, true, true, false},
        {"no quits unwritten", true, true, false, Answer::No, false, 1, P::None, true, true, false, false},
        {"no opens the remembered path", false, true, false, Answer::No, false, 0, P::None, false, false, false, true},
        {"yes then opens the remembered path", false, true, false, Answer::Yes, false, 0, P::None, false, false, true, true},
        // The save chooser's answer leads on to the open.
        {"yes without a path, chooser answers, then opens", false, false, false, Answer::Yes, false, 0, P::None, false, false, true, true},
        {"yes without a path, chooser cancelled before an open", false, false, false, Answer::Yes, true, 0, P::OpenAfterAsk, true, true, false, false},
        {"cancel keeps the work", true, true, false, Answer::Cancel, false, 0, P::None, false, true, false, false},
        {"close button keeps the work", false, true, false, Answer::CloseButton, false, 0, P::None, false, true, false, false},
        {"a close during the question keeps it", false, true, false, Answer::CloseAgain, false, 0, P::OpenAfterAsk, true, true, false, false},
        {"a failed save neither quits nor opens", true, true, true, Answer::Yes, false, 0, P::CloseAfterAsk, true, true, false, false},
        {"a failed save before an open", false, true, true, Answer::Yes, false, 0, P::OpenAfterAsk, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string blocker = folder.File("file");
        ASSERT_TRUE(WriteBytes(blocker, "a regular file"));
        const std::string path = c.pathFails ? blocker + "/work.ostprj" : folder.File("work.ostprj");
        const std::string chosen = folder.File("chosen.ostprj");
        // The project to open: saved from another project beforehand.
        const std::string other = folder.File("other.ostprj");
        {
            Project source;
            ASSERT_TRUE(source.SaveFile(View(Utf16(other))));
        }
        StandInDialogs dialogs;
        dialogs.AddAnswering("zenity", {c.chooserCancels ? "" : chosen + "\n", c.chooserCancels ? 1 : 0});
        LogCapture log;
        OperationLog operations;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            operations.Connect(project);
            run.script.Do([&] {
                if (c.hasPath)
                    project.SetFilePath(View(Utf16(path)));
                ASSERT_TRUE(project.AddFootageToActiveComposite(nullptr, nullptr, nullptr));
                ASSERT_TRUE(project.GetCommandHistory().IsModified());
                if (!c.close)
                    main.pendingPath = Qel::String<char16_t>(View(Utf16(other)));
                EXPECT_TRUE(main.AskSaveChanges(c.close));
                EXPECT_EQ(main.pendingAction, c.close ? P::CloseAfterAsk : P::OpenAfterAsk);
                EXPECT_TRUE(project.GetCommandHistory().IsModified()) << "asking keeps the flag";
                ASSERT_TRUE(IsAttached(main.confirmSaveWindow.Get()));
                Ostrel::Windows::ConfirmSaveWindow& question = *main.confirmSaveWindow;
                switch (c.answer) {
                case Answer::Yes:
                    question.OnYes(*question.GetYesButton());
                    if (!c.hasPath) {
                        ASSERT_EQ(Zorbel::GetSaveDialogQueue().Count(), 1u);
                        ServeDialog(true);
                    }
                    break;
                case Answer::No:
                    question.OnNo(*question.GetNoButton());
                    break;
                case Answer::Cancel:
                    question.OnCancel(*question.GetCancelButton());
                    break;
                case Answer::CloseButton:
                    question.OnClose();
                    question.Close();
                    break;
                case Answer::CloseAgain:
                    EXPECT_TRUE(main.AskSaveChanges(true));
                    break;
                }
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            });
            run.script.Frames(2);
            run.script.Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(MainWindowRun::quits, c.quits);
                EXPECT_EQ(main.pendingAction, c.pending);
                EXPECT_EQ(IsAttached(main.confirmSaveWindow.Get()), c.questionShows);
                EXPECT_EQ(project.GetCommandHistory().IsModified(), c.modified);
                const std::string written = c.hasPath ? path : chosen;
                EXPECT_EQ(std::filesystem::exists(written), c.fileWritten);
                EXPECT_EQ(operations.Count("load end"), c.opened ? 1u : 0u);
                EXPECT_TRUE(AllOnThread(operations, std::this_thread::get_id()));
                if (c.opened) {
                    EXPECT_EQ(std::u16string(project.GetFilePath().CStr()), Utf16(other));
                    EXPECT_EQ(FootageCount(project), 0u);
                }
                if (c.answer == Answer::Cancel || c.answer == Answer::CloseButton) {
                    EXPECT_TRUE(main.pendingPath.IsEmpty()) << "the remembered project is forgotten";
                    EXPECT_TRUE(main.AskSaveChanges(true)) << "the next close asks again";
                    main.pendingAction = P::None;
                }
                if (c.pathFails) {
                    EXPECT_EQ(CountLogLines(log, "Saving the project failed"), 1u);
                    EXPECT_FALSE(main.pendingPath.IsEmpty() && !c.close) << "the remembered project stays";
                    // The question is answerable again: No now goes on.
                    main.confirmSaveWindow->OnNo(*main.confirmSaveWindow->GetNoButton());
                    EXPECT_EQ(MainWindowRun::quits, c.close ? 1 : 0);
                    ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                }
            });
        });
    }
}

TEST(MainWindow, OpenChosenWhileModifiedAsksFirst)
{
    TempFolder folder;
    const std::string other = folder.File("other.ostprj");
    {
        Project source;
        ASSERT_TRUE(source.SaveFile(View(Utf16(other))));
    }
    StandInDialogs dialogs;
    dialogs.AddAnswering("zenity", {other + "\n", 0});
    OperationLog operations;
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        operations.Connect(project);
        run.script.Do([&] {
            ASSERT_TRUE(project.AddFootageToActiveComposite(nullptr, nullptr, nullptr));
            main.RequestFileDialog(MainWindow::kOpenProject, MainWindow::None);
            ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 1u);
            ServeDialog(false);
        });
        run.script.Frames(2);
        run.script.Do([&] {
            EXPECT_EQ(main.pendingAction, MainWindow::OpenAfterAsk);
            EXPECT_TRUE(IsAttached(main.confirmSaveWindow.Get()));
            EXPECT_EQ(operations.Count("load begin"), 0u) << "nothing replaced unasked";
            EXPECT_EQ(FootageCount(project), 1u);
            main.ContinueWithoutSaving();
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            EXPECT_EQ(operations.Count("load end"), 1u);
            EXPECT_EQ(FootageCount(project), 0u);
        });
    });
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(MainWindow, SavedAndLoadedProjectShowsTheSameWorkInNewWindows)
{
    TempFolder folder;
    const std::string a = folder.File("a.png"), b = folder.File("b.png");
    ASSERT_TRUE(WriteSmallPng(a));
    ASSERT_TRUE(WriteSmallPng(b));
    const std::string path = folder.File("work.ostprj");
    ProjectContent before;
    Zorbel::Windows::WindowPtr oldExplorer, oldWorkArea;
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        run.script.DropFiles({a, b}).Frames(2);
        run.script.Do([&] {
            main.ShowTutorialWindow();
            before = ReadContent(project);
            ASSERT_EQ(before.footageImages.size(), 2u);
            project.SaveAs(View(Utf16(path)));
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            ASSERT_TRUE(std::filesystem::exists(path));
            oldExplorer = main.explorerWindow.Get();
            oldWorkArea = main.workArea.Get();
            // A new project in between, so that the load has something to replace.
            project.GetCommandHistory().SetModified(false);
            main.pendingPath = Qel::String<char16_t>(View(Utf16(path)));
        });
        run.script.Frames(1);
        run.script.Do([&] {
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            EXPECT_EQ(ReadContent(project), before);
            EXPECT_NE(main.explorerWindow.Get(), oldExplorer.Get());
            EXPECT_NE(main.workArea.Get(), oldWorkArea.Get());
            EXPECT_TRUE(IsAttached(main.explorerWindow.Get()));
            EXPECT_FALSE(IsAttached(main.controlHelpWindow.Get()));
            EXPECT_FALSE(IsAttached(main.projectWindow.Get()));
            EXPECT_TRUE(IsAttached(main.windowLayer.Get()));
            EXPECT_EQ(main.tutorialWindow->GetParent(), main.windowLayer.Get()) << "the window layer keeps its windows";
            EXPECT_FALSE(main.HasState(Zorbel::Windows::State::kDisabled));
        });
    });
}

TEST(MainWindow, BadProjectFileLeavesTheWorkAsItWas)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool dropped; // else chosen in the open chooser
    };
    std::string truncated;
    {
        TempFolder scratch;
        Project source;
        ASSERT_TRUE(source.SaveFile(View(Utf16(scratch.File("whole.ostprj")))));
        truncated = ReadBytes(scratch.File("whole.ostprj"));
        truncated.resize(truncated.size() / 2);
    }
    const Case cases[] = {
        {"corrupt, dropped", "PK\x03\x04 this is no archive at all", true},
        {"truncated, chosen", truncated, false},
        {"not an archive, chosen", "plain text", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string own = folder.File("own.ostprj");
        const std::string bad = folder.File("bad.ostprj");
        ASSERT_TRUE(WriteBytes(bad, c.bytes));
        StandInDialogs dialogs;
        dialogs.AddAnswering("zenity", {bad + "\n", 0});
        LogCapture log;
        OperationLog operations;
        Zorbel::Windows::WindowPtr explorer;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            operations.Connect(project);
            run.script.Do([&] {
                project.SetFilePath(View(Utf16(own)));
                ASSERT_TRUE(project.AddFootageToActiveComposite(nullptr, nullptr, nullptr));
                explorer = main.explorerWindow.Get();
            });
            if (c.dropped) {
                run.script.DropFiles({bad}).Frames(2);
            } else {
                run.script.Do([&] {
                    main.RequestFileDialog(MainWindow::kOpenProject, MainWindow::None);
                    ServeDialog(false);
                });
                run.script.Frames(2);
            }
            run.script.Do([&] {
                ASSERT_TRUE(IsAttached(main.confirmSaveWindow.Get())) << "the modified work asks first";
                main.ContinueWithoutSaving();
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(operations.Count("load end"), 1u);
                EXPECT_EQ(operations.LastResult(), int(Result::kFailed));
                EXPECT_TRUE(AllOnThread(operations, std::this_thread::get_id()));
                EXPECT_EQ(FootageCount(project), 1u);
                EXPECT_EQ(std::u16string(project.GetFilePath().CStr()), Utf16(own));
                EXPECT_TRUE(project.GetCommandHistory().IsModified());
                EXPECT_EQ(main.explorerWindow.Get(), explorer.Get()) << "the windows are not rebuilt";
                EXPECT_EQ(CountLogLines(log, "Opening the project failed"), 1u);
                EXPECT_FALSE(main.HasState(Zorbel::Windows::State::kDisabled));
            });
            run.script.Chord({K::kLeftControl}, kKeyS).Frames(1);
            run.script.Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_TRUE(std::filesystem::exists(own)) << "Ctrl+S saves to the work's own path";
                EXPECT_EQ(ReadBytes(bad), c.bytes);
            });
        });
    }
}

// The project named on the command line opens without the question; one that does not load is
// named in the log, and the new project stays as it was, without a path.
TEST(MainWindow, ProjectFromTheCommandLineThatFailsIsLoggedWithItsName)
{
    TempFolder folder;
    const std::string bad = folder.File("bad.ostprj");
    ASSERT_TRUE(WriteBytes(bad, "plain text"));
    LogCapture log;
    OperationLog operations;
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        operations.Connect(project);
        run.script.Do([&] { main.OpenProjectFile(View(Utf16(bad))); });
        run.script.Frames(2);
        run.script.Do([&] {
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            EXPECT_EQ(operations.Count("load end"), 1u) << "the load ran";
            EXPECT_EQ(operations.LastResult(), int(Result::kFailed));
            EXPECT_EQ(CountLogLines(log, "Opening the project failed: " + bad), 1u);
            EXPECT_TRUE(project.GetFilePath().IsEmpty());
            EXPECT_FALSE(project.GetCommandHistory().IsModified());
            EXPECT_FALSE(IsAttached(main.confirmSaveWindow.Get())) << "nothing was asked";
            EXPECT_FALSE(main.HasState(Zorbel::Windows::State::kDisabled));
        });
    });
}

// ---- Requests ----------------------------------------------------------------------------------

TEST(MainWindow, RequestsCarryTheModesFilterAndExtension)
{
    struct Case {
        uint32_t mode;
        bool save;
        const char* extension;
        const char* matches;   // a name the filter shows
        const char* refuses;   // and one it does not
    };
    const Case cases[] = {
        {MainWindow::kOpenProject, false, "", "A.OSTPRJ", "a.avi"},
        {MainWindow::kSaveProject, true, "ostprj", "a.ostprj", "a.obj"},
        {MainWindow::kSaveProjectAs, true, "ostprj", "b.OstPrj", "b.ostprj.txt"},
        {MainWindow::kExportMovie, true, "avi", "M.AVI", "m.ostprj"},
        {MainWindow::kExportModel, true, "obj", "m.Obj", "m.avi"},
    };
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        run.script.Do([&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.mode);
                main.RequestFileDialog(c.mode, MainWindow::CloseAfterAsk);
                EXPECT_EQ(main.pendingAction, MainWindow::CloseAfterAsk);
                Zorbel::FileDialogQueue& queue = c.save ? Zorbel::GetSaveDialogQueue() : Zorbel::GetOpenDialogQueue();
                ASSERT_EQ(queue.Count(), 1u);
                const Zorbel::FileDialogParam& request = queue[0];
                EXPECT_EQ(request.tag, c.mode);
                EXPECT_EQ(std::u16string(request.defaultExtension.CStr()), Utf16(c.extension));
                // description NUL pattern NUL NUL
                const std::u16string filter(request.filter.CStr(), request.filter.Length());
                ASSERT_EQ(filter.size() >= 3 ? filter.substr(filter.size() - 2) : u"", std::u16string(2, u'\0'));
                const size_t firstNul = filter.find(u'\0');
                ASSERT_NE(firstNul, std::u16string::npos);
                const std::u16string pattern = filter.substr(firstNul + 1, filter.size() - firstNul - 3);
                Qel::String<char> utf8;
                Qel::Utf16ToUtf8(utf8, View(pattern));
                EXPECT_EQ(::fnmatch(utf8.CStr(), c.matches, 0), 0) << utf8.CStr();
                EXPECT_NE(::fnmatch(utf8.CStr(), c.refuses, 0), 0) << utf8.CStr();
                queue.PopFront();
            }
            main.pendingAction = MainWindow::None;
        });
    });
}

// The chosen path as the requests' callbacks receive it.
struct PathRecorder {
    std::u16string path;
    void On(Zorbel::FileDialogParam&, const Qel::ConstString<char16_t>& chosen)
    {
        path.assign(chosen.Text(), chosen.Length());
    }
};

TEST(MainWindow, SaveChooserNameWithoutExtensionGetsTheModesOne)
{
    struct Case {
        uint32_t mode;
        const char* written;
    };
    const Case cases[] = {{MainWindow::kSaveProject, "scene.ostprj"}, {MainWindow::kExportMovie, "scene.avi"},
                          {MainWindow::kExportModel, "scene.obj"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TempFolder folder;
        StandInDialogs dialogs;
        // The path, then a cancel for the movie export's own compressor question.
        dialogs.AddAnswering("zenity", std::vector<StandInDialogs::Answer>{{folder.File("scene") + "\n", 0}, {"", 1}});
        LogCapture log;
        OperationLog operations;
        PathRecorder recorder;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            operations.Connect(project);
            run.script.Do([&] {
                main.RequestFileDialog(c.mode, MainWindow::None);
                ASSERT_EQ(Zorbel::GetSaveDialogQueue().Count(), 1u);
                Zorbel::GetSaveDialogQueue()[0].resultCallbacks.Connect(&recorder, &PathRecorder::On);
                ServeDialog(true);
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(recorder.path, Utf16(folder.File(c.written)));
                // The main window acted on it: a save or an export ran.
                EXPECT_EQ(operations.Count("save end") + operations.Count("export end"), 1u);
                EXPECT_TRUE(AllOnThread(operations, std::this_thread::get_id()));
                if (c.mode == MainWindow::kSaveProject) {
                    EXPECT_EQ(std::u16string(project.GetFilePath().CStr()), Utf16(folder.File(c.written)));
                    EXPECT_TRUE(std::filesystem::exists(folder.File(c.written)));
                }
            });
        });
    }
}

// ---- Camera navigation -------------------------------------------------------------------------

// The switch only; the camera itself moves in the test with a real window (a pointer pinned
// during navigation needs the window's pixels).
TEST(MainWindow, CameraNavigationOnlyOverTheWorkArea)
{
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        run.script.Do([&] {
            // Out of the way of the pointer: only the three windows of the flow matter here.
            main.controlHelpWindow->RemoveFromParent();
            main.projectWindow->RemoveFromParent();
        });
        for (IWindow* target : {static_cast<IWindow*>(main.explorerWindow.Get()),
                                static_cast<IWindow*>(main.timelineWindow.Get()), static_cast<IWindow*>(main.workArea.Get())}) {
            const bool overWorkArea = target == main.workArea.Get();
            run.script.PointInto(target).Frames(1);
            run.script.Do([&, target, overWorkArea] {
                bool inside = false;
                for (Zorbel::Windows::IWindow* w = main.hover; w && !inside; w = w->GetParent())
                    inside = w == target;
                EXPECT_TRUE(inside) << "the pointer arrived";
                EXPECT_EQ(main.IsWorkAreaHovered(), overWorkArea);
                EXPECT_EQ(Zorbel::GetFrameState().cameraNavigation, overWorkArea);
            });
        }
    });
}

} // namespace
