// Failures said on screen: a save into a full or read-only folder, a refused project (a folder, a
// FIFO, /dev/zero, a truncated file, the command line's project, a dropped one), a failed export
// and a picture that a loaded project names but that cannot be read (deleted, become a folder,
// damaged). Each puts its line, in the interface language and naming the file, into the status
// bar in red, keeps its line in the log, and leaves the work as it was. Both languages.
#include "support/MainWindowTesting.h"

#include "framework/widgets/Text.h"
#include "imaging/ImageCache.h"
#include "support/InterfaceFont.h"
#include "support/RefusingFolders.h"
#include "windows/shell/MessageTexts.h"
#include "windows/shell/StatusbarWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

std::u16string Expected(const Said& said, uint32_t language, const std::string& fileName)
{
    return std::u16string(language == Localization::kJapanese ? said.japanese : said.english) + u": " +
           Utf16(fileName);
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
    const char* logText;
    // Makes the file the action is about (returns its path; empty when it cannot be set up).
    std::function<std::string(TempFolder&, RefusingFolder&)> setUp;
    // Only for kReopen: what becomes of the picture once the project was saved.
    std::function<void(const std::string& picture)> spoilPicture;
};

std::string TruncatedProject(TempFolder& folder)
{
    const std::string path = folder.File("cut.ostprj");
    Project whole;
    if (!whole.SaveFile(View(Utf16(path))))
        return {};
    std::string bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    return WriteBytes(path, bytes) ? path : std::string();
}

const Case kCases[] = {
    {"save into a full tmpfs", Action::kSave, &kSaveFailed, "Saving the project failed",
     [](TempFolder& f, RefusingFolder& m) { return m.Make(RefusingFolder::kFull, f.File("full")) ? f.File("full/work.ostprj") : ""; }, {}},
    {"save into a read-only folder", Action::kSave, &kSaveFailed, "Saving the project failed",
     [](TempFolder& f, RefusingFolder& m) { return m.Make(RefusingFolder::kReadOnly, f.File("ro")) ? f.File("ro/work.ostprj") : ""; }, {}},
    {"open a folder", Action::kOpen, &kOpenFailed, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return std::filesystem::create_directory(f.File("dir.ostprj")) ? f.File("dir.ostprj") : ""; },
     {}},
    {"open a FIFO", Action::kOpen, &kOpenFailed, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return ::mkfifo(f.File("pipe.ostprj").c_str(), 0600) == 0 ? f.File("pipe.ostprj") : ""; },
     {}},
    {"open /dev/zero", Action::kOpen, &kOpenFailed, "Opening the project failed",
     [](TempFolder&, RefusingFolder&) { return std::string("/dev/zero"); }, {}},
    {"open a truncated project", Action::kOpen, &kOpenFailed, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return TruncatedProject(f); }, {}},
    {"drop a truncated project", Action::kDrop, &kOpenFailed, "Opening the project failed",
     [](TempFolder& f, RefusingFolder&) { return TruncatedProject(f); }, {}},
    {"export a model into a read-only folder", Action::kExportModel, &kExportFailed, "The export failed",
     [](TempFolder& f, RefusingFolder& m) { return m.Make(RefusingFolder::kReadOnly, f.File("ro")) ? f.File("ro/model.obj") : ""; }, {}},
    {"a picture deleted", Action::kReopen, &kPictureFailed, "The picture could not be read",
     [](TempFolder& f, RefusingFolder&) { return f.File("work.ostprj"); },
     [](const std::string& picture) { std::filesystem::remove(picture); }},
    {"a picture become a folder", Action::kReopen, &kPictureFailed, "The picture could not be read",
     [](TempFolder& f, RefusingFolder&) { return f.File("work.ostprj"); },
     [](const std::string& picture) {
         std::filesystem::remove(picture);
         std::filesystem::create_directory(picture);
     }},
    {"a picture damaged", Action::kReopen, &kPictureFailed, "The picture could not be read",
     [](TempFolder& f, RefusingFolder&) { return f.File("work.ostprj"); },
     [](const std::string& picture) { WriteBytes(picture, std::string("\x89PNG\r\n\x1a\n not a picture", 23)); }},
};

class FailuresSaid : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FailuresSaid, InTheStatusBarAndTheLogWithTheWorkAsItWas)
{
    const uint32_t language = GetParam();
    InterfaceFont font(language);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RefusingFolder mount;
        const std::string path = c.setUp(folder, mount);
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
                ASSERT_NE(shownBefore, Expected(*c.said, language, fileName));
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
                const std::u16string expected = Expected(*c.said, language, named);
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
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FailuresSaid,
                         ::testing::Values(Localization::kEnglish, Localization::kJapanese),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == Localization::kJapanese ? "Japanese" : "English";
                         });

// The table's own lookup: the file's name alone (with either separator), and the text alone for
// no path.
TEST(FailureText, NamesTheFileWithoutItsFolders)
{
    for (const uint32_t language : {Localization::kEnglish, Localization::kJapanese}) {
        LanguageScope scope(language);
        const auto text = [](Localization::Failure f, const char16_t* path) {
            const Qel::String<char16_t> t = Localization::GetFailureText(f, Qel::ConstString<char16_t>(path));
            return std::u16string(t.CStr(), t.Length());
        };
        EXPECT_EQ(text(Localization::Failure::kSave, u"/a/b/w.ostprj"), Expected(kSaveFailed, language, "w.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kOpen, u"C:\\x\\p.ostprj"), Expected(kOpenFailed, language, "p.ostprj"));
        EXPECT_EQ(text(Localization::Failure::kExport, u""),
                  language == Localization::kJapanese ? kExportFailed.japanese : kExportFailed.english);
        EXPECT_EQ(text(Localization::Failure::kPicture, u"/i/ü.png"), Expected(kPictureFailed, language, "ü.png"));
    }
}

} // namespace
