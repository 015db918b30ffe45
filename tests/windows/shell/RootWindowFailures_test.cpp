// Failures said on screen: a save into a full or read-only folder, a refused project (a folder, a
// FIFO, /dev/zero, a truncated file, the command line's project, a dropped one), a failed export
// and a picture that a loaded project names but that cannot be read (deleted, become a folder,
// damaged). Each puts its line, in the interface language, with its cause and naming the file,
// into the status bar in red, keeps its line in the log, and leaves the work as it was. A later
// success of the same kind takes the line away (a finished export says so; a movie's success is
// no model's, nor the other way round, so the other kind's failure comes back after it), and a
// tool that the pointer tool switches by itself does not replace it before the user has acted. A picture's line goes once no footage names the
// picture (erased, the drop undone, another project opened). Both languages where the line's
// text is the point.
#include "support/MainWindowTesting.h"

#include "base/Limits.h"
#include "base/WorkAbandon.h"
#include "export/CompressorChooser.h"
#include "export/SimpleMovieExporter.h"
#include "export/_2DFootageModelSource.h"
#include "framework/widgets/Text.h"
#include "imaging/ImageCache.h"
#include "projects/depth/CollisionMap.h"
#include "projects/footage2d/FootageModelExport.h"
#include "projects/model/ProjectExporters.h"
#include "support/InterfaceFont.h"
#include "support/MovieGlContext.h"
#include "support/RefusingFolders.h"
#include "support/StandInDialogs.h"
#include "windows/shell/ConfirmSaveWindow.h"
#include "windows/shell/MainmenuWindow.h"
#include "windows/shell/MessageTexts.h"
#include "windows/shell/StatusbarWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
namespace Localization = Ostrel::Localization;

std::u16string Shown(const MainWindow& main)
{
    if (!main.statusbarWindow || !main.statusbarWindow->GetHintText())
        return u"<no status bar>";
    const Qel::ConstString<char16_t> t = main.statusbarWindow->GetHintText()->GetText();
    return std::u16string(t.begin(), t.end());
}

uint32_t ShownColour(const MainWindow& main) { return main.statusbarWindow->GetHintText()->GetColour(); }

// The interface language for a test's length.
struct LanguageScope {
    explicit LanguageScope(uint32_t language) : before(Localization::CurrentLanguage)
    {
        Localization::CurrentLanguage = language;
    }
    ~LanguageScope() { Localization::CurrentLanguage = before; }
    uint32_t before;
};

// The lines as a user reads them, written down here rather than taken from the program's table.
struct Said {
    const char16_t* english;
    const char16_t* japanese;
};
constexpr Said kSaveFailed = {u"The project could not be saved", u"プロジェクトを保存できませんでした"};
constexpr Said kOpenFailed = {u"The project could not be opened", u"プロジェクトを開けませんでした"};
constexpr Said kExportFailed = {u"The export failed", u"エクスポートに失敗しました"};
constexpr Said kPictureFailed = {u"The picture could not be read", u"イメージを読み込めませんでした"};
// Why, as the line says it in brackets.
constexpr Said kNoPermission = {u"no permission", u"アクセス権がありません"};
constexpr Said kNoSpace = {u"no space left", u"空き容量が足りません"};
constexpr Said kNoFolder = {u"the folder does not exist", u"フォルダーが存在しません"};
constexpr Said kNoFile = {u"the file does not exist", u"ファイルが存在しません"};
constexpr Said kNotAProject = {u"not a project file, or damaged", u"プロジェクトファイルでないか、壊れています"};
constexpr Said kNotAPicture = {u"not a picture, or damaged", u"イメージでないか、壊れています"};
constexpr Said kNameTaken = {u"a file of that name is in the way", u"同じ名前のファイルがあります"};
constexpr Said kExportDone = {u"The export is finished", u"エクスポートが完了しました"};

std::u16string InLanguage(const Said& said, uint32_t language)
{
    return language == Localization::kJapanese ? said.japanese : said.english;
}

std::u16string Expected(const Said& said, uint32_t language, const std::string& fileName)
{
    return InLanguage(said, language) + u": " + Utf16(fileName);
}

std::u16string Expected(const Said& said, const Said& cause, uint32_t language, const std::string& fileName)
{
    const bool japanese = language == Localization::kJapanese;
    return InLanguage(said, language) + (japanese ? u"（" : u" (") + InLanguage(cause, language) +
           (japanese ? u"）" : u")") + u": " + Utf16(fileName);
}

enum class Action {
    kSave,        // Ctrl+S's save to the work's own path
    kOpen,        // the command line's project, opened without the question
    kDrop,        // a dropped project file
    kExportModel, // the model export
    kReopen,      // the work saved with its picture, which then goes; the saved project opened
};

struct Case {
    const char* name;
    Action action;
    const Said* said;
    const Said* cause;
    const char* logText;
    // Makes the file the action is about (returns its path; empty when it cannot be set up).
    std::function<std::string(TempFolder&, RefusingFolder&)> setUp;
    // Only for kReopen: what becomes of the picture once the project was saved.
    std::function<void(const std::string& picture)> spoilPicture;
};

// An empty project saved in the folder, or an empty path when it could not be saved.
std::string EmptyProject(TempFolder& folder, const char* name)
{
    const std::string path = folder.File(name);
    Project empty;
    return empty.SaveFile(View(Utf16(path))) ? path : std::string();
}

std::string TruncatedProject(TempFolder& folder)
{
    const std::string path = EmptyProject(folder, "cut.ostprj");
    if (path.empty())
        return {};
    std::string bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    return WriteBytes(path, bytes) ? path : std::string();
}

std::string ReadOnlyPlace(TempFolder& f, RefusingFolder& m, const char* name)
{
    return m.Make(RefusingFolder::kReadOnly, f.File("ro")) ? f.File(std::string("ro/") + name) : "";
}

std::string FullPlace(TempFolder& f, RefusingFolder& m, const char* name)
{
    return m.Make(RefusingFolder::kFull, f.File("full")) ? f.File(std::string("full/") + name) : "";
}

const Case kCases[] = {
    {"save into a full tmpfs", Action::kSave, &kSaveFailed, &kNoSpace, "Saving the project failed",
     [](TempFolder& f, RefusingFolder& m) { return FullPlace(f, m, "work.ostprj"); }, {}},
    {"save into a read-only folder", Action::kSave, &kSaveFailed, &kNoPermission, "Saving the project failed",
     [](TempFolder& f, RefusingFolder& m) { return ReadOnlyPlace(f, m, "work.ostprj"); }, {}},
    {"open a folder", Action::kOpen, &kOpenFailed, &kNotAProject, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return std::filesystem::create_directory(f.File("dir.ostprj")) ? f.File("dir.ostprj") : ""; },
     {}},
    {"open a FIFO", Action::kOpen, &kOpenFailed, &kNotAProject, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return ::mkfifo(f.File("pipe.ostprj").c_str(), 0600) == 0 ? f.File("pipe.ostprj") : ""; },
     {}},
    {"open /dev/zero", Action::kOpen, &kOpenFailed, &kNotAProject, "Opening the project failed",
     [](TempFolder&, RefusingFolder&) { return std::string("/dev/zero"); }, {}},
    {"open a truncated project", Action::kOpen, &kOpenFailed, &kNotAProject, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return TruncatedProject(f); }, {}},
    {"drop a truncated project", Action::kDrop, &kOpenFailed, &kNotAProject, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return TruncatedProject(f); }, {}},
    {"export a model into a read-only folder", Action::kExportModel, &kExportFailed, &kNoPermission, "The export failed",
     [](TempFolder& f, RefusingFolder& m) { return ReadOnlyPlace(f, m, "model.obj"); }, {}},
    {"a picture deleted", Action::kReopen, &kPictureFailed, &kNoFile, "The picture could not be read",
     [](TempFolder& f, RefusingFolder&) { return f.File("work.ostprj"); },
     [](const std::string& picture) { std::filesystem::remove(picture); }},
    {"a picture become a folder", Action::kReopen, &kPictureFailed, &kNotAPicture, "The picture could not be read",
     [](TempFolder& f, RefusingFolder&) { return f.File("work.ostprj"); },
     [](const std::string& picture) {
         std::filesystem::remove(picture);
         std::filesystem::create_directory(picture);
     }},
    {"a picture damaged", Action::kReopen, &kPictureFailed, &kNotAPicture, "The picture could not be read",
     [](TempFolder& f, RefusingFolder&) { return f.File("work.ostprj"); },
     [](const std::string& picture) { WriteBytes(picture, std::string("\x89PNG\r\n\x1a\n not a picture", 23)); }},
};

class FailuresSaid : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FailuresSaid, InTheStatusBarAndTheLogWithTheWorkAsItWas)
{
    const uint32_t language = GetParam();
    InterfaceFont font(language);
    bool skipped = false;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RefusingFolder mount;
        const std::string path = c.setUp(folder, mount);
        if (path.empty() && !RefusingFolder::WhyMountsAreRefused().empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << RefusingFolder::WhyMountsAreRefused() << std::endl;
            skipped = true;
            continue;
        }
        ASSERT_FALSE(path.empty()) << "set up: " << std::strerror(errno);
        const std::string picture = folder.File("picture.png");
        ASSERT_TRUE(WriteSmallPng(picture));
        const std::string fileName = std::filesystem::path(path).filename().string();
        LogCapture log;
        // The script's steps run after the function that builds them: what they share lives here.
        ProjectContent before;
        std::u16string shownBefore;
        bool modifiedBefore = false;
        std::string ownPath = folder.File("own.ostprj");
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            run.script.Do([&] {
                // The work: one footage showing the picture, modified.
                const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
                ASSERT_TRUE(footage);
                footage->GetDrawImage()->SetFileName(View(Utf16(picture)), nullptr);
                if (c.action == Action::kSave)
                    ownPath = path;
                project.SetFilePath(View(Utf16(ownPath)));
            });
            if (c.action == Action::kReopen) {
                run.script.Do([&] {
                    ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                    main.SaveProject();
                });
                run.script.Frames(2).Do([&] {
                    ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                    ASSERT_TRUE(std::filesystem::exists(ownPath));
                    c.spoilPicture(picture);
                    // The picture read before is forgotten, as in a new session.
                    Ostrel::Projects::ImageCache::Clear();
                });
            }
            run.script.Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                before = ReadContent(project);
                shownBefore = Shown(main);
                modifiedBefore = project.GetCommandHistory().IsModified();
                ASSERT_NE(shownBefore, Expected(*c.said, *c.cause, language, fileName));
                switch (c.action) {
                case Action::kSave:
                    main.SaveProject();
                    break;
                case Action::kOpen:
                case Action::kReopen:
                    main.OpenProjectFile(View(Utf16(c.action == Action::kReopen ? ownPath : path)));
                    break;
                case Action::kExportModel:
                    project.ExportModel(View(Utf16(path)));
                    break;
                case Action::kDrop:
                    break;
                }
            });
            if (c.action == Action::kDrop) {
                // The modified work asks first; No lets the open go on.
                run.script.DropFiles({path}).Frames(2).Do([&] { main.ContinueWithoutSaving(); });
            }
            run.script.Frames(2).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                // A picture is said once the loaded project's rebuild has found it unreadable; the
                // view's first drawing starts the rebuild, and nothing draws here.
                if (c.action == Action::kReopen)
                    for (const auto& footage : project.GetFootages().Snapshot())
                        footage->EnableProcess();
                const std::string named = c.action == Action::kReopen ? "picture.png" : fileName;
                const std::u16string expected = Expected(*c.said, *c.cause, language, named);
                ServeMainQueueUntil([&] { return Shown(main) == expected; });
                EXPECT_EQ(Shown(main), expected);
                EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                EXPECT_EQ(CountLogLines(log, c.logText), 1u);
                EXPECT_FALSE(main.HasState(Zorbel::Windows::State::kDisabled));
                if (c.action == Action::kReopen) {
                    // The loaded work keeps its footage and the picture's name.
                    EXPECT_EQ(ReadContent(project), before);
                    EXPECT_EQ(CountLogLines(log, picture), 1u) << "the log names the picture's path";
                } else {
                    EXPECT_EQ(ReadContent(project), before);
                    EXPECT_EQ(project.GetCommandHistory().IsModified(), modifiedBefore);
                    EXPECT_EQ(std::u16string(project.GetFilePath().CStr()), Utf16(ownPath));
                    EXPECT_EQ(CountLogLines(log, path), 1u) << "the log names the whole path";
                }
            });
            // Later rebuild passes do not say the same picture again.
            run.script.Frames(5).Do([&] { EXPECT_EQ(CountLogLines(log, c.logText), 1u); });
        });
        EXPECT_TRUE(run.script.Finished());
    }
    if (skipped)
        GTEST_SKIP() << "cases that need a mount: " << RefusingFolder::WhyMountsAreRefused();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FailuresSaid,
                         ::testing::Values(Localization::kEnglish, Localization::kJapanese),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == Localization::kJapanese ? "Japanese" : "English";
                         });

// What the user does after a failure, and what the strip then says.
enum class Then {
    kGoodSave,         // Ctrl+S's save into a writable folder: the current tool's hint
    kGoodOpen,         // a good project opened: the loaded project's tool hint
    kGoodExport,       // the model exported into a writable folder: the export's own line
    kPictureReplaced,  // the footage given a picture that reads: the current tool's hint
    kAutomaticSwitch,  // the pointer tool switches to the Pen by itself: the line stays until a
                       // key goes down, then the Pen's hint
    kOtherKindGood,    // the model exported into a writable folder after a failed save: the
                       // export's line shows, and the work is still unsaved, so the save's line
                       // comes back once a key goes down
};

struct MendCase {
    const char* name;
    Action action; // kSave, kOpen, kExportModel, or kReopen for a picture named by the footage
    const Said* said;
    const Said* cause;
    Then then;
    // The file the failing action is about (empty when it cannot be set up).
    std::function<std::string(TempFolder&, RefusingFolder&)> setUp;
};

const MendCase kMendCases[] = {
    {"save into a read-only folder, then into a good one", Action::kSave, &kSaveFailed, &kNoPermission,
     Then::kGoodSave, [](TempFolder& f, RefusingFolder& m) { return ReadOnlyPlace(f, m, "work.ostprj"); }},
    {"save into a full tmpfs, then into a good folder", Action::kSave, &kSaveFailed, &kNoSpace, Then::kGoodSave,
     [](TempFolder& f, RefusingFolder& m) { return FullPlace(f, m, "work.ostprj"); }},
    {"save into a missing folder, then into a good one", Action::kSave, &kSaveFailed, &kNoFolder, Then::kGoodSave,
     [](TempFolder& f, RefusingFolder&) { return f.File("gone/work.ostprj"); }},
    {"open a text file named .ostprj, then a project", Action::kOpen, &kOpenFailed, &kNotAProject, Then::kGoodOpen,
     [](TempFolder& f, RefusingFolder&) {
         const std::string path = f.File("notes.ostprj");
         return WriteBytes(path, "Shopping: eggs, milk\n") ? path : "";
     }},
    {"open a missing project, then one that is there", Action::kOpen, &kOpenFailed, &kNoFile, Then::kGoodOpen,
     [](TempFolder& f, RefusingFolder&) { return f.File("missing.ostprj"); }},
    {"export into a read-only folder, then into a good one", Action::kExportModel, &kExportFailed, &kNoPermission,
     Then::kGoodExport, [](TempFolder& f, RefusingFolder& m) { return ReadOnlyPlace(f, m, "model.obj"); }},
    {"export into a full tmpfs, then into a good folder", Action::kExportModel, &kExportFailed, &kNoSpace,
     Then::kGoodExport, [](TempFolder& f, RefusingFolder& m) { return FullPlace(f, m, "model.obj"); }},
    {"export into a missing folder, then into a good one", Action::kExportModel, &kExportFailed, &kNoFolder,
     Then::kGoodExport, [](TempFolder& f, RefusingFolder&) { return f.File("gone/model.obj"); }},
    {"a missing picture, then replaced", Action::kReopen, &kPictureFailed, &kNoFile, Then::kPictureReplaced,
     [](TempFolder& f, RefusingFolder&) { return f.File("missing.png"); }},
    {"a damaged picture, then replaced", Action::kReopen, &kPictureFailed, &kNotAPicture, Then::kPictureReplaced,
     [](TempFolder& f, RefusingFolder&) {
         const std::string path = f.File("damaged.png");
         return WriteBytes(path, std::string("\x89PNG\r\n\x1a\n not a picture", 23)) ? path : "";
     }},
    {"a failed save, then the tool switched by itself", Action::kSave, &kSaveFailed, &kNoPermission,
     Then::kAutomaticSwitch, [](TempFolder& f, RefusingFolder& m) { return ReadOnlyPlace(f, m, "work.ostprj"); }},
    {"a failed save, then a good export", Action::kSave, &kSaveFailed, &kNoFolder, Then::kOtherKindGood,
     [](TempFolder& f, RefusingFolder&) { return f.File("gone/work.ostprj"); }},
};

std::u16string ToolHint(uint32_t tool)
{
    const Qel::String<char16_t> t = Localization::GetToolHintText(int32_t(tool + 1));
    return std::u16string(t.CStr(), t.Length());
}

uint32_t CurrentTool(Project& project)
{
    return project.GetToolbox()->Get2DFootageToolbox()->GetProperty().depthBrushOperation;
}

class FailureMended : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FailureMended, TheLineNamesItsCauseAndGoesWhenPutRight)
{
    const uint32_t language = GetParam();
    InterfaceFont font(language);
    bool skipped = false;
    for (const MendCase& c : kMendCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RefusingFolder mount;
        const std::string path = c.setUp(folder, mount);
        if (path.empty() && !RefusingFolder::WhyMountsAreRefused().empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << RefusingFolder::WhyMountsAreRefused() << std::endl;
            skipped = true;
            continue;
        }
        ASSERT_FALSE(path.empty()) << "set up: " << std::strerror(errno);
        const std::string picture = folder.File("picture.png");
        ASSERT_TRUE(WriteSmallPng(picture));
        const std::string goodProject = folder.File("good.ostprj");
        {
            Project good;
            ASSERT_TRUE(good.SaveFile(View(Utf16(goodProject))));
        }
        const std::string goodSave = folder.File("saved.ostprj");
        const std::string goodExport = folder.File("model.obj");
        const std::string fileName = std::filesystem::path(path).filename().string();
        const std::u16string failureLine = Expected(*c.said, *c.cause, language, fileName);
        LogCapture log;
        Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            run.script.Do([&] {
                footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
                ASSERT_TRUE(footage);
                const bool pictureFails = c.action == Action::kReopen;
                footage->GetDrawImage()->SetFileName(View(Utf16(pictureFails ? path : picture)), nullptr);
                if (c.then == Then::kAutomaticSwitch) {
                    // A vertex tool, and a lattice layer with its collision map that is not
                    // current yet: the pointer tool switches to the Pen once it is.
                    auto tools = project.GetToolbox()->Get2DFootageToolbox();
                    auto record = tools->GetProperty();
                    record.depthBrushOperation = Ostrel::Projects::kDepthBrushVertexMove;
                    tools->ChangeProperty(record, nullptr);
                    ASSERT_TRUE(project.GetCurrentComposite());
                    project.GetCurrentComposite()->SetCurrentLayer(nullptr);
                    footage->EnableProcess();
                    ServeMainQueueUntil([&] {
                        const auto layer = footage->GetCurrentLayer();
                        return layer && layer->GetCollisionMap();
                    });
                }
                project.SetFilePath(View(Utf16(c.action == Action::kSave ? path : folder.File("own.ostprj"))));
            });
            run.script.Frames(2).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                ASSERT_NE(Shown(main), failureLine);
                if (c.then == Then::kAutomaticSwitch) {
                    ASSERT_TRUE(footage->GetCurrentLayer()->GetCollisionMap());
                    ASSERT_EQ(CurrentTool(project), uint32_t(Ostrel::Projects::kDepthBrushVertexMove))
                        << "no switch while no layer is current";
                }
                switch (c.action) {
                case Action::kSave:
                    main.SaveProject();
                    break;
                case Action::kOpen:
                    main.OpenProjectFile(View(Utf16(path)));
                    break;
                case Action::kExportModel:
                    project.ExportModel(View(Utf16(path)));
                    break;
                case Action::kReopen:
                    // The rebuild fetches the picture; nothing draws here to start it.
                    footage->EnableProcess();
                    break;
                case Action::kDrop:
                    break;
                }
            });
            run.script.Frames(2).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                ServeMainQueueUntil([&] { return Shown(main) == failureLine; });
                EXPECT_EQ(Shown(main), failureLine);
                EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                switch (c.then) {
                case Then::kGoodSave:
                    project.SetFilePath(View(Utf16(goodSave)));
                    main.SaveProject();
                    break;
                case Then::kGoodOpen:
                    main.OpenProjectFile(View(Utf16(goodProject)));
                    break;
                case Then::kGoodExport:
                case Then::kOtherKindGood:
                    project.ExportModel(View(Utf16(goodExport)));
                    break;
                case Then::kPictureReplaced:
                    footage->GetDrawImage()->SetFileName(View(Utf16(picture)), nullptr);
                    break;
                case Then::kAutomaticSwitch: {
                    // Made current without the user, as a loaded project's layer is.
                    const auto layers = project.GetCurrentComposite()->GetLayers().Snapshot();
                    ASSERT_EQ(layers.Count(), 1u);
                    project.GetCurrentComposite()->SetCurrentLayer(layers[0]);
                    break;
                }
                }
            });
            run.script.Frames(3).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                Project& now = *main.GetProject();
                const std::u16string hint = ToolHint(CurrentTool(now));
                switch (c.then) {
                case Then::kGoodSave:
                    EXPECT_TRUE(std::filesystem::exists(goodSave));
                    EXPECT_EQ(Shown(main), hint);
                    break;
                case Then::kGoodOpen:
                    EXPECT_EQ(std::u16string(now.GetFilePath().CStr()), Utf16(goodProject));
                    EXPECT_EQ(Shown(main), hint);
                    break;
                case Then::kGoodExport:
                    EXPECT_TRUE(std::filesystem::exists(goodExport));
                    EXPECT_EQ(Shown(main), Expected(kExportDone, language, "model.obj"));
                    break;
                case Then::kPictureReplaced:
                    ServeMainQueueUntil([&] { return Shown(main) == hint; });
                    EXPECT_EQ(Shown(main), hint);
                    EXPECT_EQ(footage->GetDrawImage()->GetImageSize().width, 2u) << "the new picture was read";
                    break;
                case Then::kOtherKindGood:
                    EXPECT_TRUE(std::filesystem::exists(goodExport));
                    EXPECT_EQ(Shown(main), Expected(kExportDone, language, "model.obj")) << "the newest line";
                    break;
                case Then::kAutomaticSwitch:
                    // The switch happened, and the line that nobody acted on since stays.
                    EXPECT_EQ(CurrentTool(now), uint32_t(Ostrel::Projects::kDepthBrushPen));
                    EXPECT_EQ(Shown(main), failureLine);
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                    break;
                }
                if (c.then != Then::kAutomaticSwitch) {
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kHintColour);
                }
            });
            if (c.then == Then::kOtherKindGood) {
                // A key of the user's: the export's line has been read; the save's comes back.
                run.script.KeyDown(Zorbel::Keys::kLeftShift).Frames(2).Do([&] {
                    EXPECT_EQ(Shown(main), failureLine) << "an export put no failed save right";
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                });
                run.script.KeyUp(Zorbel::Keys::kLeftShift).Frames(1);
            }
            if (c.then == Then::kAutomaticSwitch) {
                // A key of the user's: the line has been read, the Pen's hint takes its place.
                run.script.KeyDown(Zorbel::Keys::kLeftShift).Frames(2).Do([&] {
                    EXPECT_EQ(Shown(main), ToolHint(Ostrel::Projects::kDepthBrushPen));
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kHintColour);
                });
                run.script.KeyUp(Zorbel::Keys::kLeftShift).Frames(1);
            }
        });
        EXPECT_TRUE(run.script.Finished());
        // The log keeps the whole path of every failure.
        EXPECT_EQ(CountLogLines(log, path), 1u);
    }
    if (skipped)
        GTEST_SKIP() << "cases that need a mount: " << RefusingFolder::WhyMountsAreRefused();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FailureMended,
                         ::testing::Values(Localization::kEnglish, Localization::kJapanese),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == Localization::kJapanese ? "Japanese" : "English";
                         });

// ---- A picture's line and the footages that name the picture ------------------------------------

// How the footages naming a picture that the strip says cannot be read come to name it no more.
enum class Leave {
    kErased,         // the footage erased
    kDropUndone,     // the drop that made it undone with Ctrl+Z (its name is emptied first)
    kOtherOpened,    // another project opened
    kOneOfTwoErased, // one of two footages naming it erased: the other still names it
};

struct LeaveCase {
    const char* name;
    Leave leave;
    bool lineGoes;
};

const LeaveCase kLeaveCases[] = {
    {"the footage erased", Leave::kErased, true},
    {"the drop undone", Leave::kDropUndone, true},
    {"another project opened", Leave::kOtherOpened, true},
    {"one of two footages erased", Leave::kOneOfTwoErased, false},
};

constexpr uint8_t kKeyZ = 0x5A;

TEST(PictureLine, GoesOnceNoFootageNamesThePicture)
{
    InterfaceFont font(Localization::kEnglish);
    LanguageScope english(Localization::kEnglish);
    for (const LeaveCase& c : kLeaveCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // A drop takes only files that are there: the dropped picture is there, but damaged.
        const bool dropped = c.leave == Leave::kDropUndone;
        const std::string name = dropped ? "damaged.png" : "missing.png";
        const std::string picture = folder.File(name);
        if (dropped) {
            ASSERT_TRUE(WriteBytes(picture, std::string("\x89PNG\r\n\x1a\n not a picture", 23)));
        }
        const std::u16string failureLine =
            Expected(kPictureFailed, dropped ? kNotAPicture : kNoFile, Localization::kEnglish, name);
        const std::string other = EmptyProject(folder, "other.ostprj");
        ASSERT_NE(other, "");
        const size_t footages = c.leave == Leave::kOneOfTwoErased ? 2 : 1;
        LogCapture log;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            if (dropped) {
                run.script.DropFiles({picture}).Frames(2);
            } else {
                run.script.Do([&] {
                    for (size_t i = 0; i < footages; ++i) {
                        const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
                        ASSERT_TRUE(footage);
                        footage->GetDrawImage()->SetFileName(View(Utf16(picture)), nullptr);
                    }
                });
            }
            run.script.Do([&] {
                ASSERT_EQ(project.GetFootages().GetCount(), footages) << "the footages are there";
                // The rebuild fetches the picture; nothing draws here to start it.
                for (const auto& footage : project.GetFootages().Snapshot())
                    footage->EnableProcess();
                ServeMainQueueUntil([&] { return Shown(main) == failureLine; });
                ASSERT_EQ(Shown(main), failureLine);
                switch (c.leave) {
                case Leave::kErased:
                case Leave::kOneOfTwoErased:
                    project.EraseFootage(project.GetFootages().At(0).Get(), nullptr);
                    break;
                case Leave::kOtherOpened:
                    main.OpenProjectFile(View(Utf16(other)));
                    break;
                case Leave::kDropUndone:
                    break;
                }
            });
            if (dropped)
                run.script.Chord({Zorbel::Keys::kLeftControl}, kKeyZ);
            run.script.Frames(1).Do([&] {
                // What was still on its way (a rebuild's notice, the load) has arrived.
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(project.GetFootages().GetCount(), footages - 1) << "the footage went";
                if (c.lineGoes) {
                    EXPECT_EQ(Shown(main), ToolHint(CurrentTool(project)));
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kHintColour);
                } else {
                    EXPECT_EQ(Shown(main), failureLine) << "a footage still names the picture";
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                }
            });
        });
        EXPECT_TRUE(run.script.Finished());
    }
}

// When a picture's failure notice arrives (it comes through the main queue, after the fetch that
// failed): the line is said only while some footage of the project names the picture. A notice
// for a picture that the footages named once, or that only the project being replaced by a load
// names, says nothing, neither at once nor once the load has ended.
enum class Notice {
    kNamed,               // a footage names the picture
    kAfterErase,          // the footage that named it was erased before the notice came
    kDuringLoadOfNone,    // during another project's load, for a picture neither project names
    kDuringLoadOfOldOnes, // during another project's load, for a picture only the old one names
    kAfterLoad,           // after another project's load, for a picture only the old one named
};

struct NoticeCase {
    const char* name;
    Notice notice;
    bool said;
};

const NoticeCase kNoticeCases[] = {
    {"named by a footage", Notice::kNamed, true},
    {"after its footage was erased", Notice::kAfterErase, false},
    {"during a load, named by neither project", Notice::kDuringLoadOfNone, false},
    {"during a load, named by the old project only", Notice::kDuringLoadOfOldOnes, false},
    {"after a load, named by the old project only", Notice::kAfterLoad, false},
};

// Sends the picture's failure notice when the load's progress is delivered, right after its
// begin: the window then knows that a load runs.
struct NoticeDuringLoad {
    std::u16string picture;
    std::function<std::u16string()> shown;
    std::vector<std::u16string> seen; // the status line right after each notice
    Project* project = nullptr;
    void On(Project&, uint32_t)
    {
        if (picture.empty())
            return;
        project->GetMainWindow()->OnPictureUnreadable(View(picture), Platform::FailureCause::kNoFile);
        seen.push_back(shown());
    }
};

TEST(PictureLine, ANoticeSaysNothingForAPictureNoFootageNames)
{
    InterfaceFont font(Localization::kEnglish);
    LanguageScope english(Localization::kEnglish);
    for (const NoticeCase& c : kNoticeCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string picture = folder.File("missing.png");
        const std::u16string failureLine = Expected(kPictureFailed, kNoFile, Localization::kEnglish, "missing.png");
        const std::string other = EmptyProject(folder, "other.ostprj");
        ASSERT_NE(other, "");
        const bool loads = c.notice == Notice::kDuringLoadOfNone || c.notice == Notice::kDuringLoadOfOldOnes ||
                           c.notice == Notice::kAfterLoad;
        NoticeDuringLoad duringLoad;
        LogCapture log;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            duringLoad.project = &project;
            duringLoad.shown = [&main] { return Shown(main); };
            project.OnLoadProgress.Connect(&duringLoad, &NoticeDuringLoad::On);
            // Kept by the script's steps, which run after this function has returned.
            const auto notice = [&project, &picture] {
                project.GetMainWindow()->OnPictureUnreadable(View(Utf16(picture)), Platform::FailureCause::kNoFile);
            };
            run.script.Do([&, notice] {
                // No rebuild runs: the picture is never fetched, and the only notices are the test's.
                if (c.notice != Notice::kDuringLoadOfNone) {
                    const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
                    ASSERT_TRUE(footage);
                    footage->GetDrawImage()->SetFileName(View(Utf16(picture)), nullptr);
                }
                switch (c.notice) {
                case Notice::kNamed:
                    notice();
                    break;
                case Notice::kAfterErase:
                    project.EraseFootage(project.GetFootages().At(0).Get(), nullptr);
                    notice();
                    break;
                case Notice::kDuringLoadOfNone:
                case Notice::kDuringLoadOfOldOnes:
                    duringLoad.picture = Utf16(picture);
                    main.OpenProjectFile(View(Utf16(other)));
                    break;
                case Notice::kAfterLoad:
                    main.OpenProjectFile(View(Utf16(other)));
                    break;
                }
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                if (c.notice == Notice::kAfterLoad) {
                    ASSERT_EQ(project.GetFootages().GetCount(), 0u) << "the load replaced the footages";
                    notice();
                }
            });
            run.script.Frames(1).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                if (loads) {
                    EXPECT_EQ(std::u16string(project.GetFilePath().CStr()), Utf16(other)) << "the other project loaded";
                }
                if (c.notice == Notice::kDuringLoadOfNone || c.notice == Notice::kDuringLoadOfOldOnes) {
                    ASSERT_EQ(duringLoad.seen.size(), 1u) << "the notice came during the load";
                    if (c.notice == Notice::kDuringLoadOfNone) {
                        EXPECT_NE(duringLoad.seen[0], failureLine) << "said while the load ran";
                    }
                }
                if (c.said) {
                    EXPECT_EQ(Shown(main), failureLine);
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                } else {
                    // What else the strip says (a tool's hint, the first-time settings' prompt in
                    // red) depends on the project.
                    EXPECT_NE(Shown(main), failureLine);
                }
            });
        });
        EXPECT_TRUE(run.script.Finished());
    }
}

// ---- Two exports, each with its own failure line ---------------------------------------------------

enum class Export { kMovie, kModel };

struct ExportCase {
    const char* name;
    Export first;
    // Where the first export fails (the output folder is made for it beforehand).
    std::function<std::string(TempFolder&)> failingPath;
    // Why the line says it failed; null: nothing in brackets.
    const Said* cause;
    // Then into a folder that takes it.
    Export second;
    // The first failure is of the other kind: it still stands, and comes back once the user has
    // read the second export's line.
    bool firstComesBack;
    // The file the failure line names, when it is not the export's own file: what holds the
    // name of the folder the export needs. Nothing of that export is left beside it.
    const char* inTheWay = nullptr;
};

std::string MissingFolder(TempFolder& folder, const char* name) { return folder.File(std::string("gone/") + name); }

const ExportCase kExportCases[] = {
    {"a movie into a missing folder, then a model", Export::kMovie,
     [](TempFolder& f) { return MissingFolder(f, "movie.avi"); }, &kNoFolder, Export::kModel, true},
    {"a model into a missing folder, then a movie", Export::kModel,
     [](TempFolder& f) { return MissingFolder(f, "model.obj"); }, &kNoFolder, Export::kMovie, true},
    {"a movie into a missing folder, then a movie", Export::kMovie,
     [](TempFolder& f) { return MissingFolder(f, "movie.avi"); }, &kNoFolder, Export::kMovie, false},
    {"a model into a missing folder, then a model", Export::kModel,
     [](TempFolder& f) { return MissingFolder(f, "model.obj"); }, &kNoFolder, Export::kModel, false},
    // The picture's folder beside the model cannot be made: the folder the model goes in is there,
    // and the line names what holds the name, not the model.
    {"a model whose picture folder's name a dangling link holds, then a model", Export::kModel,
     [](TempFolder& f) {
         std::error_code error;
         std::filesystem::create_symlink(f.File("nowhere"), f.File("model"), error);
         return error ? std::string() : f.File("model.obj");
     },
     &kNameTaken, Export::kModel, false, "model"},
    {"a model whose picture folder's name a file holds, then a model", Export::kModel,
     [](TempFolder& f) { return WriteBytes(f.File("model"), "in the way") ? f.File("model.obj") : std::string(); },
     &kNameTaken, Export::kModel, false, "model"},
};

struct ExportEnds {
    std::vector<Project::OperationResult> seen;
    void On(Project&, Project::OperationResult result) { seen.push_back(result); }
};

// The newest export's line is in view: a finished export says so whatever failed before. A
// success takes away only its own kind's failure: an older failure of the other kind comes back
// once the user has acted (a key), in red.
class ExportLine : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ExportLine, TheNewestExportIsSaidAndAnOlderFailureOfTheOtherKindComesBack)
{
    const uint32_t language = GetParam();
    InterfaceFont font(language);
    LanguageScope scope(language);
    MovieGlContext gl;
    ASSERT_TRUE(gl.Ready()) << "no GL context under the X server";
    Ostrel::Export::ScriptedCompressorChooser chooser(
        {{Ostrel::Export::ChoiceResult::kChosen, {Ostrel::Export::VideoCompressorKind::kUncompressed, 85}}});
    // The program's own footage export, so that the model has a picture to write beside it.
    const auto previousEntry = Ostrel::Projects::Detail::SetFootageModelExportEntry(nullptr);
    Ostrel::Projects::InstallFootageModelExport();
    for (const ExportCase& c : kExportCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string failing = c.failingPath(folder);
        ASSERT_FALSE(failing.empty()) << "set up: " << std::strerror(errno);
        const std::string fileName = c.inTheWay ? c.inTheWay : std::filesystem::path(failing).filename().string();
        const std::u16string failureLine =
            c.cause ? Expected(kExportFailed, *c.cause, language, fileName) : Expected(kExportFailed, language, fileName);
        ASSERT_TRUE(std::filesystem::create_directory(folder.File("out")));
        const std::string good = folder.File(c.second == Export::kMovie ? "out/movie.avi" : "out/model.obj");
        const std::string picture = folder.File("picture.png");
        ASSERT_TRUE(WriteSmallPng(picture));
        ExportEnds ends;
        LogCapture log;
        const auto exportTo = [&](Project& project, Export kind, const std::string& path) {
            MovieGlContext::WithOpenGl([&] {
                if (kind == Export::kMovie)
                    project.ExportMovie(View(Utf16(path)));
                else
                    project.ExportModel(View(Utf16(path)));
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            });
        };
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            project.OnExportEnd.Connect(&ends, &ExportEnds::On);
            run.script.Do([&] {
                project.GetMovieExporter()->SetCompressorChooser(&chooser);
                // A small screen keeps the movie's frames small; a footage gives the model a
                // picture of its own to write beside it.
                Ostrel::Projects::ProjectProperty record = project.GetProperty();
                record.projectionParam.screenSize = {64, 36};
                project.ApplyProjectSettings(record, nullptr);
                const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
                ASSERT_TRUE(footage);
                footage->GetDrawImage()->SetFileName(View(Utf16(picture)), nullptr);
                footage->EnableProcess();
                ASSERT_TRUE(ServeMainQueueUntil([&] {
                    return footage->GetDrawImage()->GetImageSize().width == 2u && footage->GetPendingProcessCount() == 0;
                }));
                exportTo(project, c.first, failing);
            });
            run.script.Frames(1).Do([&] {
                ASSERT_EQ(ends.seen, std::vector<Project::OperationResult>{Project::OperationResult::kFailed});
                EXPECT_EQ(Shown(main), failureLine);
                if (c.inTheWay) {
                    // Only the picture, the good export's folder and what is in the way.
                    std::vector<std::string> names;
                    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                        names.push_back(entry.path().filename().string());
                    std::sort(names.begin(), names.end());
                    EXPECT_EQ(names, (std::vector<std::string>{c.inTheWay, "out", "picture.png"}));
                    EXPECT_TRUE(std::filesystem::is_empty(folder.File("out")));
                }
                exportTo(project, c.second, good);
            });
            run.script.Frames(1).Do([&] {
                ASSERT_EQ(ends.seen.size(), 2u);
                EXPECT_EQ(ends.seen[1], Project::OperationResult::kSucceeded);
                EXPECT_TRUE(std::filesystem::exists(good));
                EXPECT_EQ(Shown(main),
                          Expected(kExportDone, language, std::filesystem::path(good).filename().string()))
                    << "the newest export's line";
                EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kHintColour);
            });
            // The user acts (a key the windows ignore): the line has been read.
            run.script.KeyDown(Zorbel::Keys::kLeftShift).Frames(1).KeyUp(Zorbel::Keys::kLeftShift).Frames(1).Do([&] {
                if (c.firstComesBack) {
                    EXPECT_EQ(Shown(main), failureLine) << "another kind's success puts it not right";
                    EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                } else {
                    EXPECT_EQ(Shown(main),
                              Expected(kExportDone, language, std::filesystem::path(good).filename().string()))
                        << "its own kind's success took the failure away";
                }
            });
        });
        EXPECT_TRUE(run.script.Finished());
    }
    Ostrel::Projects::Detail::SetFootageModelExportEntry(previousEntry);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ExportLine,
                         ::testing::Values(Localization::kEnglish, Localization::kJapanese),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == Localization::kJapanese ? "Japanese" : "English";
                         });

// ---- A refused model says why and what to do ------------------------------------------------------

// The footage export of a model past the file's limits (the block cap, which no test picture can
// reach): it refuses the model as the program's own gathering does.
void RefuseForTheFile(const Qel::IntrusivePtr<Ostrel::Projects::Detail::OwnerLink>&, Project::ModelExporter* exporter,
                      const double*, const double*)
{
    exporter->RefuseModel(Platform::FailureCause::kPastFileLimits);
}

class ModelRefusal : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ModelRefusal, SaysWhyAndThatTheReducerHelps)
{
    const uint32_t language = GetParam();
    InterfaceFont font(language);
    LanguageScope scope(language);
    constexpr Said kTooLargeForTheFile = {u"too large for one model file: turn on \"Enable reducer\"",
                                          u"1つのモデルファイルには大きすぎます：「プリミティブ削減を有効」をオンにしてください"};
    constexpr Said kTooLargeForTheMemory = {
        u"too large for this computer's memory: turn on \"Enable reducer\"",
        u"このコンピューターのメモリーには大きすぎます：「プリミティブ削減を有効」をオンにしてください"};
    struct Case {
        const char* name;
        bool pastTheFile; // else past the machine's memory (a lowered ceiling)
        const Said* cause;
    };
    const Case cases[] = {
        {"past the block cap", true, &kTooLargeForTheFile},
        {"past the machine's memory", false, &kTooLargeForTheMemory},
    };
    const auto previousEntry = Ostrel::Projects::Detail::SetFootageModelExportEntry(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pastTheFile)
            Ostrel::Projects::Detail::SetFootageModelExportEntry(&RefuseForTheFile);
        else
            Ostrel::Projects::InstallFootageModelExport();
        TempFolder folder;
        const std::string picture = folder.File("picture.png");
        ASSERT_TRUE(WriteSmallPng(picture));
        const std::string model = folder.File("photo48.obj");
        LogCapture log;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            run.script.Do([&] {
                const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
                ASSERT_TRUE(footage);
                footage->GetDrawImage()->SetFileName(View(Utf16(picture)), nullptr);
                footage->EnableProcess();
                ASSERT_TRUE(ServeMainQueueUntil([&] {
                    return footage->GetDrawImage()->GetImageSize().width == 2u && footage->GetPendingProcessCount() == 0;
                }));
                // The 2 x 2 picture's model is 4 vertices and one quad: a ceiling below that.
                const Qel::ScopedMachineMemoryCeiling ceiling(c.pastTheFile ? 0 : 64);
                project.ExportModel(View(Utf16(model)));
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            });
            run.script.Frames(1).Do([&] {
                EXPECT_EQ(Shown(main), Expected(kExportFailed, *c.cause, language, "photo48.obj"));
                EXPECT_EQ(ShownColour(main), Ostrel::Windows::StatusbarWindow::kFailureColour);
                EXPECT_EQ(CountLogLines(log, "The export failed"), 1u);
                EXPECT_FALSE(std::filesystem::exists(model)) << "a refused model writes nothing";
            });
        });
        EXPECT_TRUE(run.script.Finished());
    }
    Ostrel::Projects::Detail::SetFootageModelExportEntry(previousEntry);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ModelRefusal,
                         ::testing::Values(Localization::kEnglish, Localization::kJapanese),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == Localization::kJapanese ? "Japanese" : "English";
                         });

// ---- The close button during an export ----------------------------------------------------------

// A footage export that holds the model export until the test lets it go or the export is given
// up; the test sees it begin. Bounded: a test that never lets it go fails instead of hanging.
struct HeldExport {
    static inline std::atomic<bool> begun{false};
    static inline std::atomic<bool> letGo{false};
    static inline std::atomic<bool> sawGiveUp{false};
    static void Entry(const Qel::IntrusivePtr<Ostrel::Projects::Detail::OwnerLink>&, Project::ModelExporter*,
                      const double*, const double*)
    {
        begun = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!letGo && std::chrono::steady_clock::now() < end) {
            if (Qel::ShouldAbandonWork()) {
                sawGiveUp = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// Close asked while a model export runs on a modified work: the question shows at once and is the
// one window that takes input while the export runs on. Cancel lets the export finish and say
// so; No gives it up and quits; Yes gives it up, saves once it stopped, then quits; Yes without a
// file path whose chooser is cancelled leaves the program running, and the given-up export is
// said.
TEST(CloseDuringExport, TheQuestionIsAnsweredBesideTheExport)
{
    enum class Answer { kCancel, kNo, kYes, kYesChooserCancelled };
    struct Case {
        const char* name;
        Answer answer;
        int quits;
        bool exportGivenUp;
        bool saved;
        const Said* line; // the status line afterwards, naming model.obj
    };
    constexpr Said kExportStopped = {u"The export was stopped", u"エクスポートを中止しました"};
    const Case cases[] = {
        {"cancel", Answer::kCancel, 0, false, false, &kExportDone},
        {"no", Answer::kNo, 1, true, false, nullptr},
        {"yes", Answer::kYes, 1, true, true, nullptr},
        {"yes, the chooser cancelled", Answer::kYesChooserCancelled, 0, true, false, &kExportStopped},
    };
    InterfaceFont font(Localization::kEnglish);
    LanguageScope english(Localization::kEnglish);
    const auto previousEntry = Ostrel::Projects::Detail::SetFootageModelExportEntry(&HeldExport::Entry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldExport::begun = HeldExport::letGo = HeldExport::sawGiveUp = false;
        TempFolder folder;
        const std::string model = folder.File("model.obj");
        const std::string work = folder.File("work.ostprj");
        StandInDialogs dialogs;
        dialogs.AddAnswering("zenity", {"", 1});
        LogCapture log;
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            run.script.Do([&] {
                if (c.answer != Answer::kYesChooserCancelled)
                    project.SetFilePath(View(Utf16(work)));
                ASSERT_TRUE(project.AddFootageToActiveComposite(nullptr, nullptr, nullptr));
                project.ExportModel(View(Utf16(model)));
                ASSERT_TRUE(ServeMainQueueUntil([] { return HeldExport::begun.load(); }));
            });
            run.script.Frames(1).Do([&] {
                ASSERT_TRUE(main.HasState(Zorbel::Windows::State::kDisabled)) << "the export disables the tree";
                ASSERT_TRUE(main.AskSaveChanges(true));
                ASSERT_TRUE(main.confirmSaveWindow && main.confirmSaveWindow->GetParent()) << "asked at once";
                EXPECT_TRUE(project.IsBusy()) << "the export runs on";
            });
            run.script.Frames(2).Do([&] {
                Ostrel::Windows::ConfirmSaveWindow& question = *main.confirmSaveWindow;
                EXPECT_FALSE(question.HasState(Zorbel::Windows::State::kDisabled)) << "the question takes input";
                EXPECT_FALSE(question.GetYesButton()->HasState(Zorbel::Windows::State::kDisabled));
                EXPECT_TRUE(main.mainmenuWindow->HasState(Zorbel::Windows::State::kDisabled)) << "nothing else does";
                EXPECT_TRUE(main.workArea->HasState(Zorbel::Windows::State::kDisabled));
                EXPECT_TRUE(project.IsBusy());
                switch (c.answer) {
                case Answer::kCancel:
                    question.OnCancel(*question.GetCancelButton());
                    break;
                case Answer::kNo:
                    question.OnNo(*question.GetNoButton());
                    break;
                case Answer::kYes:
                case Answer::kYesChooserCancelled:
                    question.OnYes(*question.GetYesButton());
                    break;
                }
            });
            run.script.Frames(2).Do([&] {
                if (c.answer == Answer::kCancel) {
                    EXPECT_TRUE(project.IsBusy()) << "Cancel leaves the export running";
                    EXPECT_TRUE(main.mainmenuWindow->HasState(Zorbel::Windows::State::kDisabled))
                        << "the tree is the export's again";
                    HeldExport::letGo = true;
                }
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                if (c.answer == Answer::kYesChooserCancelled)
                    ServeDialog(true);
            });
            run.script.Frames(2).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(MainWindowRun::quits, c.quits);
                EXPECT_EQ(HeldExport::sawGiveUp.load(), c.exportGivenUp);
                EXPECT_EQ(std::filesystem::exists(model), !c.exportGivenUp);
                EXPECT_EQ(std::filesystem::exists(work), c.saved);
                if (c.line) {
                    EXPECT_EQ(Shown(main), Expected(*c.line, Localization::kEnglish, "model.obj"));
                }
                EXPECT_EQ(CountLogLines(log, "The export was given up"), c.exportGivenUp ? 1u : 0u);
                EXPECT_FALSE(main.HasState(Zorbel::Windows::State::kDisabled));
                EXPECT_FALSE(main.mainmenuWindow->HasState(Zorbel::Windows::State::kDisabled))
                    << "every window takes input again";
            });
        });
        EXPECT_TRUE(run.script.Finished());
    }
    Ostrel::Projects::Detail::SetFootageModelExportEntry(previousEntry);
}

// The table's own lookup: the file's name alone (with either separator), the text alone for no
// path; a cause nobody can act on says nothing in brackets, and refused content is named by what
// was expected of it.
TEST(FailureText, NamesTheCauseAndTheFileWithoutItsFolders)
{
    using Cause = Platform::FailureCause;
    for (const uint32_t language : {Localization::kEnglish, Localization::kJapanese}) {
        SCOPED_TRACE(language);
        LanguageScope scope(language);
        const auto text = [](Localization::Failure f, Cause cause, const char16_t* path) {
            const Qel::String<char16_t> t = Localization::GetFailureText(f, cause, Qel::ConstString<char16_t>(path));
            return std::u16string(t.CStr(), t.Length());
        };
        EXPECT_EQ(text(Localization::Failure::kSave, Cause::kNone, u"/a/b/w.ostprj"),
                  Expected(kSaveFailed, language, "w.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kSave, Cause::kOther, u"/a/b/w.ostprj"),
                  Expected(kSaveFailed, language, "w.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kSave, Cause::kNoSpace, u"/a/b/w.ostprj"),
                  Expected(kSaveFailed, kNoSpace, language, "w.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kOpen, Cause::kNotItsKind, u"C:\\x\\p.ostprj"),
                  Expected(kOpenFailed, kNotAProject, language, "p.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kOpen, Cause::kNoFile, u"/x/p.ostprj"),
                  Expected(kOpenFailed, kNoFile, language, "p.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kModelExport, Cause::kNone, u""), InLanguage(kExportFailed, language));
        EXPECT_EQ(text(Localization::Failure::kModelExport, Cause::kNoFolder, u"/m/o.obj"),
                  Expected(kExportFailed, kNoFolder, language, "o.obj"));
        EXPECT_EQ(text(Localization::Failure::kMovieExport, Cause::kNoPermission, u"/m/o.avi"),
                  Expected(kExportFailed, kNoPermission, language, "o.avi"));
        EXPECT_EQ(text(Localization::Failure::kModelExport, Cause::kNameTaken, u"/m/o.obj"),
                  Expected(kExportFailed, kNameTaken, language, "o.obj"));
        EXPECT_EQ(text(Localization::Failure::kPicture, Cause::kNoPermission, u"/i/ü.png"),
                  Expected(kPictureFailed, kNoPermission, language, "ü.png"));
        EXPECT_EQ(text(Localization::Failure::kPicture, Cause::kNotItsKind, u"/i/ü.png"),
                  Expected(kPictureFailed, kNotAPicture, language, "ü.png"));
        const Qel::String<char16_t> done = Localization::GetExportDoneText(Qel::ConstString<char16_t>(u"/m/o.obj"));
        EXPECT_EQ(std::u16string(done.CStr(), done.Length()), Expected(kExportDone, language, "o.obj"));
    }
}

} // namespace
