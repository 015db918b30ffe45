// The status bar in the main window: the red first-run hint at start; the current tool's hint in
// white once the project settings window has closed, at once on every tool change and after a
// project load (the new bar follows the loaded project's tool); no hint for a tool without one.
// A failure line stays through tool changes the user did not make. A bar leaves the toolbox's
// change event when it is rebound or goes.
#include "support/MainWindowTesting.h"

#include "framework/widgets/Text.h"
#include "platform/Zip.h"
#include "projects/model/Toolbox.h"
#include "support/InterfaceFont.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/MessageTexts.h"
#include "windows/shell/StatusbarWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::_2DFootageToolbox;
using Ostrel::Projects::_2DFootageToolboxProperty;
using Ostrel::Projects::Project;
using Ostrel::Windows::StatusbarWindow;
namespace Localization = Ostrel::Localization;

std::u16string Shown(const StatusbarWindow& bar)
{
    const Qel::ConstString<char16_t> t = bar.GetHintText()->GetText();
    return std::u16string(t.begin(), t.end());
}

std::u16string Hint(int32_t id)
{
    const Qel::String<char16_t> t = Localization::GetToolHintText(id);
    return std::u16string(t.CStr(), t.Length());
}

Qel::IntrusivePtr<_2DFootageToolbox> ToolsOf(Project& project) { return project.GetToolbox()->Get2DFootageToolbox(); }

void ChooseTool(Project& project, uint32_t tool)
{
    _2DFootageToolboxProperty record = ToolsOf(project)->GetProperty();
    record.depthBrushOperation = tool;
    ToolsOf(project)->ChangeProperty(record, nullptr);
}

// A project file whose depth tool is `toolName` in the document.
bool WriteProjectWithTool(const std::string& path, const std::string& toolName)
{
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    ChooseTool(*project, Ostrel::Projects::kDepthBrushSetter);
    if (!project->SaveFile(View(Utf16(path))))
        return false;
    std::string document = ReadDocumentEntry(path);
    const std::string stored = "depthBrushOperation=\"Setter\"";
    const size_t at = document.find(stored);
    if (at == std::string::npos)
        return false;
    document.replace(at, stored.size(), "depthBrushOperation=\"" + toolName + "\"");
    Platform::ZipWriter zip;
    return zip.Create(path) && zip.AddEntry("Project.xml") && zip.Write(document.data(), document.size()) &&
           zip.CloseEntry() && zip.Close();
}

// The failure line the bar shows for failure, cause and path.
std::u16string FailureLine(Localization::Failure failure, Platform::FailureCause cause, const char16_t* path)
{
    const Qel::String<char16_t> t = Localization::GetFailureText(failure, cause, Qel::ConstString<char16_t>(path));
    return std::u16string(t.CStr(), t.Length());
}

} // namespace

TEST(StatusbarWindow, FirstHintInRedThenTheCurrentToolsHintInWhite)
{
    InterfaceFont font;
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        run.script.Do([&] {
            ASSERT_TRUE(main.statusbarWindow);
            EXPECT_EQ(Shown(*main.statusbarWindow), Hint(0));
            EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), 0xFFFF0000u);
            // Closing the project settings window ends the first hint: the pen's, in white.
            main.projectWindow->Close();
        });
        run.script.Frames(40).Do([&] {
            ASSERT_EQ(main.projectWindow->GetParent(), nullptr);
            EXPECT_EQ(Shown(*main.statusbarWindow), Hint(1));
            EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), 0xFFFFFFFFu);
            // Each tool change shows at once; tools without a hint leave the strip empty (each
            // such case follows one that showed a hint, so an empty strip is the change's).
            const struct {
                uint32_t tool;
                int32_t hint;
            } cases[] = {{4, 5}, {5, 6}, {6, -1}, {2, 3}, {0xFFFFFFFFu, -1}, {3, 4}, {1, 2}, {7, -1}, {0, 1}};
            for (const auto& c : cases) {
                SCOPED_TRACE(c.tool);
                ChooseTool(project, c.tool);
                EXPECT_EQ(Shown(*main.statusbarWindow), c.hint < 0 ? std::u16string() : Hint(c.hint));
                EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), 0xFFFFFFFFu);
            }
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

TEST(StatusbarWindow, ALoadedProjectShowsItsToolsHint)
{
    InterfaceFont font;
    TempFolder folder;
    // A file names its tool; a name the reader does not know reads as the pen.
    const struct {
        const char* toolName;
        int32_t hint;
    } cases[] = {{"Setter", 4}, {"VertexMove", 6}, {"Brush99", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolName);
        const std::string path = folder.File(std::string(c.toolName) + ".ostprj");
        ASSERT_TRUE(WriteProjectWithTool(path, c.toolName));
        MainWindowRun run;
        run.Run([&](MainWindow& main) {
            Project& project = *main.GetProject();
            StatusbarWindow* first = main.statusbarWindow.Get();
            run.script.DropFiles({path}).Frames(2).Do([&] {
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                EXPECT_EQ(project.GetFilePath().IsEmpty(), false) << "the project loaded";
            });
            run.script.Frames(2).Do([&] {
                ASSERT_TRUE(main.statusbarWindow);
                EXPECT_NE(main.statusbarWindow.Get(), first) << "a new bar for the loaded project";
                EXPECT_EQ(Shown(*main.statusbarWindow), Hint(c.hint));
                EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), 0xFFFFFFFFu);
                // The new bar follows the toolbox.
                ChooseTool(project, Ostrel::Projects::kDepthBrushEraser);
                EXPECT_EQ(Shown(*main.statusbarWindow), Hint(2));
            });
        });
        EXPECT_TRUE(run.script.Finished());
    }
}

TEST(StatusbarWindow, LeavesTheToolboxWhenReboundOrGone)
{
    InterfaceFont font;
    const Qel::IntrusivePtr<Project> a = Qel::MakeCounted<Project>(), b = Qel::MakeCounted<Project>();
    const uint32_t aBefore = ToolsOf(*a)->PropertyChanged.Count(), bBefore = ToolsOf(*b)->PropertyChanged.Count();
    {
        auto bar = Qel::MakeCounted<StatusbarWindow>(a);
        EXPECT_EQ(ToolsOf(*a)->PropertyChanged.Count(), aBefore + 1);
        bar->Bind(b);
        EXPECT_EQ(ToolsOf(*a)->PropertyChanged.Count(), aBefore);
        EXPECT_EQ(ToolsOf(*b)->PropertyChanged.Count(), bBefore + 1);
        // Only the bound project's tool reaches the bar.
        ChooseTool(*a, Ostrel::Projects::kDepthBrushSpoit);
        EXPECT_EQ(Shown(*bar), u"");
        ChooseTool(*b, Ostrel::Projects::kDepthBrushSpoit);
        EXPECT_EQ(Shown(*bar), Hint(3));
    }
    EXPECT_EQ(ToolsOf(*b)->PropertyChanged.Count(), bBefore);
}

// A failure line is not wiped by a tool change that comes before any button or key of the user's
// (the pointer tool's own switches): that hint waits until the user acts. Once the user has
// acted, a tool change replaces the line at once; a success of the line's kind (for a picture,
// of the same file; a movie's export is not a model's) takes it away, and a notice replaces it.
TEST(StatusbarWindow, AFailureLineStaysUntilTheUserActsOrItsKindSucceeds)
{
    InterfaceFont font;
    using Failure = Localization::Failure;
    using Cause = Platform::FailureCause;
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    auto bar = Qel::MakeCounted<StatusbarWindow>(project);
    const auto line = FailureLine;
    const auto colour = [&] { return bar->GetHintText()->GetColour(); };

    bar->ShowFailure(Failure::kPicture, Cause::kNoFile, u"/p/a.png");
    const std::u16string pictureLine = line(Failure::kPicture, Cause::kNoFile, u"/p/a.png");
    EXPECT_EQ(Shown(*bar), pictureLine);
    EXPECT_EQ(colour(), StatusbarWindow::kFailureColour);
    ChooseTool(*project, Ostrel::Projects::kDepthBrushEraser);
    ASSERT_EQ(ToolsOf(*project)->GetProperty().depthBrushOperation, uint32_t(Ostrel::Projects::kDepthBrushEraser));
    EXPECT_EQ(Shown(*bar), pictureLine) << "no input since the failure";
    // Another picture read well, or a save, is no success of this line's.
    bar->ClearFailure(Failure::kPicture, u"/p/b.png");
    bar->ClearFailure(Failure::kSave, u"/p/a.png");
    EXPECT_EQ(Shown(*bar), pictureLine);
    EXPECT_TRUE(bar->IsSayingFailure());
    bar->OnUserInput();
    EXPECT_EQ(Shown(*bar), Hint(2)) << "the held-back hint once the user acted";
    EXPECT_EQ(colour(), StatusbarWindow::kHintColour);

    // Input without a held-back tool change leaves the line; a tool change after it replaces it.
    bar->ShowFailure(Failure::kSave, Cause::kNoSpace, u"/w.ostprj");
    bar->OnUserInput();
    EXPECT_EQ(Shown(*bar), line(Failure::kSave, Cause::kNoSpace, u"/w.ostprj"));
    ChooseTool(*project, Ostrel::Projects::kDepthBrushSpoit);
    EXPECT_EQ(Shown(*bar), Hint(3));

    // The same picture read well takes its line away; a notice takes any line's place.
    bar->ShowFailure(Failure::kPicture, Cause::kNotItsKind, u"/p/a.png");
    bar->ClearFailure(Failure::kPicture, u"/p/a.png");
    EXPECT_EQ(Shown(*bar), Hint(3));
    EXPECT_FALSE(bar->IsSayingFailure());
    // The two exports read alike but are kinds of their own: a model's success is no movie's.
    bar->ShowFailure(Failure::kMovieExport, Cause::kNoFolder, u"/m/o.avi");
    const std::u16string movieLine = line(Failure::kMovieExport, Cause::kNoFolder, u"/m/o.avi");
    EXPECT_EQ(movieLine, line(Failure::kModelExport, Cause::kNoFolder, u"/m/o.avi"));
    EXPECT_FALSE(bar->IsSayingFailure(Failure::kModelExport));
    bar->ClearFailure(Failure::kModelExport, u"/m/o.avi");
    EXPECT_EQ(Shown(*bar), movieLine);
    EXPECT_TRUE(bar->IsSayingFailure(Failure::kMovieExport));
    EXPECT_EQ(std::u16string(bar->GetFailurePath().begin(), bar->GetFailurePath().end()), u"/m/o.avi");
    bar->ShowFailure(Failure::kMovieExport, Cause::kNoFolder, u"/m/o.avi");
    bar->ClearFailure(Failure::kMovieExport, u"/m/o.avi");
    bar->ShowNotice(u"done");
    EXPECT_EQ(Shown(*bar), u"done");
    EXPECT_EQ(colour(), StatusbarWindow::kHintColour);
    ChooseTool(*project, Ostrel::Projects::kDepthBrushSetter);
    EXPECT_EQ(Shown(*bar), Hint(4)) << "a notice is no failure: the next tool shows at once";
}

// The newest line shows, and a failure that still stands comes back after it: behind a notice
// once the user has acted (a tool switched by itself before that keeps the notice), behind a
// newer failure once that one's success takes it away. A success of the covered failure's own
// kind forgets it, as does a failure of that kind said again; Refresh forgets it.
TEST(StatusbarWindow, ACoveredFailureComesBackAfterTheNewerLine)
{
    InterfaceFont font;
    using Failure = Localization::Failure;
    using Cause = Platform::FailureCause;
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    auto bar = Qel::MakeCounted<StatusbarWindow>(project);
    const auto line = FailureLine;
    const auto colour = [&] { return bar->GetHintText()->GetColour(); };
    const std::u16string movieLine = line(Failure::kMovieExport, Cause::kNoFolder, u"/m/o.avi");
    const std::u16string saveLine = line(Failure::kSave, Cause::kNoSpace, u"/w.ostprj");
    const std::u16string modelLine = line(Failure::kModelExport, Cause::kPastFileLimits, u"/m/o.obj");

    enum class Then {
        kUserActs,        // input: the covered failure comes back
        kToolSwitched,    // a tool switched by itself: the newer line stays
        kOwnKindSucceeds, // the covered failure's kind succeeds: it is forgotten
        kRefreshed,       // the strip refreshed (the project settings closed)
    };
    struct Case {
        const char* name;
        bool newerIsFailure; // else a notice
        Then then;
        const std::u16string* shownAfter; // null: the current tool's hint
    };
    const std::u16string done = u"done";
    const Case cases[] = {
        {"a notice, then input", false, Then::kUserActs, &movieLine},
        {"a notice, then a tool switched by itself", false, Then::kToolSwitched, &done},
        {"a notice, then a movie written", false, Then::kOwnKindSucceeds, &done},
        {"a notice, then a refresh", false, Then::kRefreshed, nullptr},
        {"a model's failure, then the model written", true, Then::kOwnKindSucceeds, &movieLine},
        {"a model's failure, then a refresh", true, Then::kRefreshed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->Refresh();
        bar->ShowFailure(Failure::kMovieExport, Cause::kNoFolder, u"/m/o.avi");
        if (c.newerIsFailure) {
            bar->ShowFailure(Failure::kModelExport, Cause::kPastFileLimits, u"/m/o.obj");
            EXPECT_EQ(Shown(*bar), modelLine) << "the newest line shows";
        } else {
            bar->ShowNotice(Qel::ConstString<char16_t>(done.c_str()));
            EXPECT_EQ(Shown(*bar), done) << "the newest line shows";
            EXPECT_EQ(colour(), StatusbarWindow::kHintColour);
        }
        EXPECT_TRUE(bar->IsHoldingFailure());
        switch (c.then) {
        case Then::kUserActs:
            bar->OnUserInput();
            break;
        case Then::kToolSwitched:
            ChooseTool(*project, Ostrel::Projects::kDepthBrushEraser);
            ChooseTool(*project, Ostrel::Projects::kDepthBrushPen);
            break;
        case Then::kOwnKindSucceeds:
            bar->ClearFailure(c.newerIsFailure ? Failure::kModelExport : Failure::kMovieExport, u"/m/o.x");
            break;
        case Then::kRefreshed:
            bar->Refresh();
            break;
        }
        EXPECT_EQ(Shown(*bar), c.shownAfter ? *c.shownAfter : Hint(1));
        if (c.shownAfter == &movieLine) {
            EXPECT_EQ(colour(), StatusbarWindow::kFailureColour);
            EXPECT_TRUE(bar->IsSayingFailure(Failure::kMovieExport));
            // Back as if new: a tool switched by itself does not wipe it before the user acts.
            ChooseTool(*project, Ostrel::Projects::kDepthBrushEraser);
            EXPECT_EQ(Shown(*bar), movieLine);
            ChooseTool(*project, Ostrel::Projects::kDepthBrushPen);
        }
        // Whatever shows now, nothing else waits behind it.
        EXPECT_FALSE(bar->IsHoldingFailure() && c.then != Then::kToolSwitched);
    }

    // A failure of the covered one's kind said again replaces it: nothing is held twice.
    bar->Refresh();
    bar->ShowFailure(Failure::kSave, Cause::kNoSpace, u"/w.ostprj");
    bar->ShowFailure(Failure::kMovieExport, Cause::kNoFolder, u"/m/o.avi");
    bar->ShowFailure(Failure::kSave, Cause::kNoSpace, u"/w.ostprj");
    EXPECT_EQ(Shown(*bar), saveLine);
    bar->ClearFailure(Failure::kSave, u"/w.ostprj");
    EXPECT_EQ(Shown(*bar), movieLine) << "the movie's line was covered by the second save's";
    bar->ClearFailure(Failure::kMovieExport, u"/m/o.avi");
    EXPECT_EQ(Shown(*bar), Hint(1));
    EXPECT_FALSE(bar->IsHoldingFailure());
}
