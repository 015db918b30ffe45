// The main window's project settings and export settings windows, driven through the scripted
// input driver in both languages: their titles and tabs, the help buttons opening the function
// help on the tab's topic, closing the project settings ending the status bar's first-run hint,
// and the export window storing the chosen tab in the project without a step, a notice or a
// modified mark, kept by the project file.
#include "support/MainWindowTesting.h"

#include "framework/widgets/Button.h"
#include "framework/widgets/TabControl.h"
#include "framework/widgets/Text.h"
#include "support/InterfaceFont.h"
#include "windows/explorer/ModelExportPage.h"
#include "windows/explorer/MovieExportPage.h"
#include "windows/explorer/ProjectBasicPage.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/FunctionHelpWindow.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/StatusbarWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
using Ostrel::Windows::ExporterWindow;
using Ostrel::Windows::ProjectWindow;
using Zorbel::Windows::IWindow;
namespace Localization = Ostrel::Localization;

bool IsAttached(IWindow* window) { return window && window->GetParent(); }

std::u16string TextOf(Qel::ConstString<char16_t> text) { return std::u16string(text.Text(), text.Length()); }

std::u16string UiText(const Qel::String<char16_t>& s) { return TextOf(s.AsConstString()); }

std::u16string TitleOf(Zorbel::Windows::Controls::Area& area)
{
    return TextOf(area.GetTitleBar()->GetTitle()->GetText());
}

std::u16string TabLabel(Zorbel::Windows::Controls::TabControl& tabs, uint32_t i)
{
    return TextOf(tabs.GetTab(i)->GetLabel()->GetText());
}

// The title bar's buttons in order (help, collapse, close as the flags ask).
std::vector<IWindow*> TitleButtons(Zorbel::Windows::Controls::Area& area)
{
    std::vector<IWindow*> buttons;
    IWindow* bar = area.GetTitleBar();
    for (uint32_t i = 0; i < bar->ChildCount(); ++i)
        if (Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Button>(bar->ChildAt(i)))
            buttons.push_back(bar->ChildAt(i));
    return buttons;
}

struct Language {
    const char* name;
    uint32_t value;
};

const Language kLanguages[] = {{"English", Localization::kEnglish}, {"Japanese", Localization::kJapanese}};

std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

class SettingsWindows : public testing::TestWithParam<Language> {
protected:
    InterfaceFont font{GetParam().value};
    MainWindowRun run;
};

TEST_P(SettingsWindows, ProjectSettingsHelpOpensItsTopicAndClosingEndsTheFirstHint)
{
    run.Run([&](MainWindow& main) {
        ProjectWindow& window = *main.projectWindow;
        run.script.Frames(2).Do([&] {
            EXPECT_EQ(TitleOf(window), UiText(Localization::GetUiText(6)));
            ASSERT_TRUE(window.tabControl);
            ASSERT_EQ(window.tabControl->GetPageCount(), 1u);
            EXPECT_EQ(TabLabel(*window.tabControl, 0), UiText(Localization::GetUiText(12)));
            ASSERT_NE(window.GetBasicPage(), nullptr);
            EXPECT_EQ(window.GetBasicPage()->GetParent(), window.tabControl->GetPage(0)->GetClientWindow());
            EXPECT_EQ(window.GetBasicPage()->project.Get(), main.GetProject().Get());
            ASSERT_EQ(TitleButtons(window).size(), 2u) << "help and close";
            // The first-run hint, in red.
            EXPECT_EQ(TextOf(main.statusbarWindow->GetHintText()->GetText()),
                      UiText(Localization::GetToolHintText(0)));
            EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), MainWindow::kFirstHintColour);
            EXPECT_FALSE(IsAttached(main.functionHelpWindow.Get()));
        });
        run.script.PointAt(TitleButtons(window)[0]).Click().Frames(2).Do([&] {
            EXPECT_EQ(main.functionHelpWindow->GetParent(), main.windowLayer.Get());
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), ProjectWindow::kHelpTopic);
            EXPECT_TRUE(IsAttached(&window)) << "help leaves the window open";
            // The help would cover the close button.
            main.functionHelpWindow->RemoveFromParent();
            EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), MainWindow::kFirstHintColour);
        });
        run.script.PointAt(TitleButtons(window)[1]).Click().Frames(40).Do([&] {
            EXPECT_FALSE(IsAttached(&window)) << "the close button arrived";
            // The first hint gives way to the current tool's, the pen of a new project.
            EXPECT_EQ(TextOf(main.statusbarWindow->GetHintText()->GetText()),
                      UiText(Localization::GetToolHintText(1)));
            EXPECT_EQ(main.statusbarWindow->GetHintText()->GetColour(), 0xFFFFFFFFu);
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

// Records the project's change notices: how many, and whether each ran on the main thread
// with the sender expected.
struct ChangeCount {
    int n = 0;
    bool allAsExpected = true;
    const void* expectedSender = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    void On(Project&, const void* sender)
    {
        ++n;
        allAsExpected &= std::this_thread::get_id() == mainThread && sender == expectedSender;
    }
};

TEST_P(SettingsWindows, ExportHelpFollowsTheTabAndStartingStoresTheTabWithoutAStep)
{
    TempFolder folder;
    const std::string path = folder.File("export-page.ostprj");
    ChangeCount changes;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        ExporterWindow& window = *main.exporterWindow;
        project.PropertyChanged.Connect(&changes, &ChangeCount::On);
        run.script.Do([&] {
            // Out of the way of the export window's buttons.
            main.projectWindow->RemoveFromParent();
            main.controlHelpWindow->RemoveFromParent();
            main.ShowExporterWindow();
        });
        run.script.Frames(2).Do([&] {
            EXPECT_EQ(TitleOf(window), UiText(Localization::GetUiText(7)));
            ASSERT_TRUE(window.tabControl);
            ASSERT_EQ(window.tabControl->GetPageCount(), 2u);
            EXPECT_EQ(TabLabel(*window.tabControl, 0),
                      UiText(Localization::GetExportPageText(Ostrel::Projects::kExportPageSimpleMovie)));
            EXPECT_EQ(TabLabel(*window.tabControl, 1),
                      UiText(Localization::GetExportPageText(Ostrel::Projects::kExportPageModel)));
            ASSERT_TRUE(window.GetSimpleMoviePage() && window.GetModelPage());
            EXPECT_EQ(window.GetSimpleMoviePage()->GetParent(), window.tabControl->GetPage(0)->GetClientWindow());
            EXPECT_EQ(window.GetModelPage()->GetParent(), window.tabControl->GetPage(1)->GetClientWindow());
            EXPECT_EQ(window.GetModelPage()->window, &window);
            EXPECT_EQ(window.tabControl->GetSelected(), 0u);
            ASSERT_EQ(TitleButtons(window).size(), 2u) << "help and close";
        });
        // The help button on the first tab, then on the second.
        run.script.PointAt(TitleButtons(window)[0]).Click().Frames(2).Do([&] {
            EXPECT_EQ(main.functionHelpWindow->GetParent(), main.windowLayer.Get());
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), ExporterWindow::kMovieHelpTopic);
            main.functionHelpWindow->RemoveFromParent();
        });
        run.script.PointAt(window.tabControl->GetTab(1)).Click().Frames(2);
        run.script.PointAt(TitleButtons(window)[0]).Click().Frames(2).Do([&] {
            EXPECT_EQ(window.tabControl->GetSelected(), 1u) << "the tab click arrived";
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), ExporterWindow::kModelHelpTopic);
            main.functionHelpWindow->RemoveFromParent();

            // Starting an export from the Model tab.
            EXPECT_EQ(project.GetProperty().windowsParam.export_showExportPage, 0u);
            window.StoreSelectedPage();
            EXPECT_EQ(project.GetProperty().windowsParam.export_showExportPage, 1u);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
            EXPECT_FALSE(project.GetCommandHistory().IsModified());
            // The same tab again changes nothing.
            window.StoreSelectedPage();
            EXPECT_EQ(project.GetProperty().windowsParam.export_showExportPage, 1u);
            ASSERT_TRUE(project.SaveFile(View(Utf16(path))));
        });
        // No notice: let a frame pass for anything posted to the main queue.
        run.script.Frames(2).Do([&] {
            EXPECT_EQ(changes.n, 0);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
        });
    });
    EXPECT_TRUE(run.script.Finished());
    // The project file keeps the page (the run's services still serve the main queue).
    const Qel::IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
    ASSERT_TRUE(loaded->LoadFile(View(Utf16(path))));
    EXPECT_EQ(loaded->GetProperty().windowsParam.export_showExportPage, 1u);
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsWindows, testing::ValuesIn(kLanguages), LanguageName);

// The notice a project change sends does reach the counter: the check above is not empty.
TEST(SettingsWindowsCounter, ARecordedChangeIsCounted)
{
    MainThreadServices services;
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    ChangeCount changes;
    project->PropertyChanged.Connect(&changes, &ChangeCount::On);
    int sender = 0;
    changes.expectedSender = &sender;
    project->SetProperty(project->GetProperty(), &sender);
    EXPECT_TRUE(ServeMainQueueUntil([&] { return changes.n == 1; }));
    EXPECT_TRUE(changes.allAsExpected) << "on the main thread, with the sender given";
}

} // namespace
