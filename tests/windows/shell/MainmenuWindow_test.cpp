// The main menu in the main window, driven by the scripted input driver in both languages: the
// titles and items show the interface texts of their numbers, every item runs its command on the
// main window, Save writes a project that has a path without a chooser, Export leaves a shown
// export window where it is, Open asks before it replaces modified work, and a load builds a new
// menu.
#include "support/MainWindowTesting.h"

#include "framework/app/FileDialog.h"
#include "framework/widgets/List.h"
#include "framework/widgets/Menu.h"
#include "framework/widgets/Text.h"
#include "support/InterfaceFont.h"
#include "support/StandInDialogs.h"
#include "windows/shell/ConfirmSaveWindow.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/FunctionHelpWindow.h"
#include "windows/shell/Localization.h"
#include "windows/shell/MainmenuWindow.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/TutorialWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
using Ostrel::Windows::MainmenuWindow;
using Zorbel::Windows::IWindow;
namespace Localization = Ostrel::Localization;

bool IsAttached(IWindow* window) { return window && window->GetParent(); }

std::u16string TextOf(Qel::ConstString<char16_t> text) { return std::u16string(text.Text(), text.Length()); }

std::u16string UiText(int32_t id)
{
    const Qel::String<char16_t> s = Localization::GetUiText(id);
    return TextOf(s.AsConstString());
}

// The label a drop-down row shows.
std::u16string RowLabel(Zorbel::Windows::Controls::MenuPopup& popup, uint32_t row)
{
    Zorbel::Windows::Controls::ListRow* r = popup.RowAt(row);
    IWindow* cell = r ? r->ChildAt(0) : nullptr;
    auto* text = cell ? Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(cell->ChildAt(0)) : nullptr;
    return text ? TextOf(text->GetText()) : u"?";
}

uint32_t IndexIn(IWindow* parent, IWindow* child)
{
    for (uint32_t i = 0; i < parent->ChildCount(); ++i)
        if (parent->ChildAt(i) == child)
            return i;
    return 0xFFFFFFFFu;
}

struct Language {
    const char* name;
    uint32_t value;
};

class MainMenu : public testing::TestWithParam<Language> {
protected:
    // Titles and rows measure their labels: the pointer finds them only with a font.
    InterfaceFont font{GetParam().value};
};

// Pointer steps target windows as laid out when the step runs; the menu is looked up then too,
// since a load replaces it.
void ChooseItem(InputScript& script, MainWindow& main, uint32_t title, uint32_t row)
{
    MainmenuWindow* menu = main.mainmenuWindow.Get();
    script.PointAt(menu->titles[title]->GetItem()).Click().Frames(2);
    script.PointAt(menu->popups[title]->RowAt(row)).Click().Frames(30);
}

TEST_P(MainMenu, EveryItemRunsItsCommandUnderItsLabel)
{
    TempFolder folder;
    const std::string saved = folder.File("saved.ostprj");
    const std::string other = folder.File("other.ostprj");
    {
        Project source;
        ASSERT_TRUE(source.SaveFile(View(Utf16(other))));
    }
    StandInDialogs dialogs;
    dialogs.AddAnswering("zenity", {other + "\n", 0});
    OperationLog operations;
    MainWindowRun run;
    MainmenuWindow* firstMenu = nullptr;
    // Read by later steps: they live as long as the run.
    float moved[2] = {};
    uint32_t index = 0;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        operations.Connect(project);
        MainmenuWindow& menu = *main.mainmenuWindow;
        firstMenu = &menu;
        run.script.Frames(2).Do([&] {
            const int32_t titles[] = {0, 1, 111};
            const std::vector<std::vector<int32_t>> items = {{2, 3, 4, 5}, {6}, {112, 113, 114}};
            for (uint32_t t = 0; t < 3; ++t) {
                ASSERT_TRUE(menu.titles[t] && menu.popups[t]);
                EXPECT_EQ(TextOf(menu.titles[t]->GetItem()->GetLabel()->GetText()), UiText(titles[t]));
                ASSERT_EQ(menu.popups[t]->CountRows(), items[t].size()) << "title " << t;
                for (uint32_t r = 0; r < items[t].size(); ++r)
                    EXPECT_EQ(RowLabel(*menu.popups[t], r), UiText(items[t][r])) << "title " << t << " row " << r;
            }
            EXPECT_EQ(menu.popups[0]->GetRowCount(), 5u) << "one separator";
            EXPECT_EQ(menu.popups[0]->RowAt(3)->GetCell(0)->bindKey.key, 3u) << "Export after the separator";
            // Out of the way of the drop-downs; shown again by its item below.
            main.projectWindow->RemoveFromParent();
            main.controlHelpWindow->RemoveFromParent();
        });

        // File > Save without a path asks for one; with a path it writes at once.
        ChooseItem(run.script, main, 0, 1);
        run.script.Do([&] {
            EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), 1u) << "a new project asks where to save";
            EXPECT_EQ(operations.Count("save begin"), 0u);
            project.SetFilePath(View(Utf16(saved)));
        });
        ChooseItem(run.script, main, 0, 1);
        run.script.Do([&] {
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            EXPECT_EQ(operations.Count("save end"), 1u);
            EXPECT_EQ(operations.LastResult(), 0);
            EXPECT_TRUE(std::filesystem::exists(saved));
            EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), 1u) << "no second chooser";
        });
        // File > Save as always asks.
        ChooseItem(run.script, main, 0, 2);
        run.script.Do([&] { EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), 2u); });

        // File > Export shows the export window; a second Export leaves it where it is.
        ChooseItem(run.script, main, 0, 3);
        run.script.Do([&] {
            ASSERT_TRUE(IsAttached(main.exporterWindow.Get()));
            // Where a user would have dragged it: the lower left, below the drop-downs.
            main.exporterWindow->SetPositionSpec(0, {Zorbel::Windows::Unit::kAt, -0.95f});
            main.exporterWindow->SetPositionSpec(1, {Zorbel::Windows::Unit::kAt, -0.95f});
        });
        // Window > Project setting attaches the project window after it.
        ChooseItem(run.script, main, 1, 0);
        run.script.Do([&] {
            EXPECT_TRUE(IsAttached(main.projectWindow.Get()));
            index = IndexIn(&main, main.exporterWindow.Get());
            EXPECT_LT(index, IndexIn(&main, main.projectWindow.Get()));
            moved[0] = main.exporterWindow->GetPosition(0);
            moved[1] = main.exporterWindow->GetPosition(1);
            main.projectWindow->RemoveFromParent();
        });
        ChooseItem(run.script, main, 0, 3);
        run.script.Do([&] {
            EXPECT_EQ(IndexIn(&main, main.exporterWindow.Get()), index) << "not moved to the top";
            EXPECT_EQ(main.exporterWindow->GetPosition(0), moved[0]);
            EXPECT_EQ(main.exporterWindow->GetPosition(1), moved[1]);
            main.exporterWindow->RemoveFromParent();
        });

        // Help > Control help, Function help (on the topic shown last) and Tutorial.
        ChooseItem(run.script, main, 2, 0);
        run.script.Do([&] {
            EXPECT_TRUE(IsAttached(main.controlHelpWindow.Get()));
            main.controlHelpWindow->RemoveFromParent();
            main.ShowFunctionHelp(4);
            main.functionHelpWindow->RemoveFromParent();
        });
        ChooseItem(run.script, main, 2, 1);
        run.script.Do([&] {
            EXPECT_EQ(main.functionHelpWindow->GetParent(), main.windowLayer.Get());
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), 4) << "the topic shown last stays";
            main.functionHelpWindow->RemoveFromParent();
        });
        ChooseItem(run.script, main, 2, 2);
        run.script.Do([&] {
            EXPECT_EQ(main.tutorialWindow->GetParent(), main.windowLayer.Get());
            main.tutorialWindow->RemoveFromParent();
        });

        // File > Open on modified work: the chooser, then the question, and only then the load.
        run.script.Do([&] { ASSERT_TRUE(project.AddFootageToActiveComposite(nullptr, nullptr, nullptr)); });
        ChooseItem(run.script, main, 0, 0);
        run.script.Do([&] {
            ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 1u);
            ServeDialog(false);
        });
        run.script.Frames(2).Do([&] {
            EXPECT_TRUE(IsAttached(main.confirmSaveWindow.Get()));
            EXPECT_EQ(operations.Count("load begin"), 0u) << "nothing replaced unasked";
            main.ContinueWithoutSaving();
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            EXPECT_EQ(operations.Count("load end"), 1u);
            EXPECT_EQ(operations.LastResult(), 0);
            EXPECT_TRUE(AllOnThread(operations, std::this_thread::get_id()));
        });
        run.script.Frames(2).Do([&] {
            // A new bar, the root's first child, built in the same language.
            ASSERT_TRUE(main.mainmenuWindow);
            EXPECT_NE(main.mainmenuWindow.Get(), firstMenu);
            EXPECT_EQ(main.ChildAt(0), main.mainmenuWindow.Get());
            EXPECT_EQ(TextOf(main.mainmenuWindow->titles[0]->GetItem()->GetLabel()->GetText()), UiText(0));
            EXPECT_EQ(RowLabel(*main.mainmenuWindow->popups[2], 2), UiText(114));
        });
        // The new bar's rows run their commands (the script's pointer steps were fixed on the
        // old bar, so the row is handed over directly).
        run.script.Do([&] {
            MainmenuWindow& rebuilt = *main.mainmenuWindow;
            EXPECT_FALSE(IsAttached(main.projectWindow.Get())) << "a load shows no project window";
            EXPECT_FALSE(rebuilt.OnMenuItem(*rebuilt.popups[1], rebuilt.popups[1]->RowAt(0)));
            EXPECT_TRUE(IsAttached(main.projectWindow.Get()));
        });
    });
    EXPECT_TRUE(run.script.Finished()) << "every step ran";
}

INSTANTIATE_TEST_SUITE_P(Languages, MainMenu,
                         testing::Values(Language{"English", Localization::kEnglish},
                                         Language{"Japanese", Localization::kJapanese}),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// The row listener reads nothing but a menu cell's key, and only when the bar is in a main window.
TEST(MainMenuRows, ARowWithoutACellOrOutsideTheMainWindowRunsNothing)
{
    MainThreadServices services;
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const Qel::IntrusivePtr<MainmenuWindow, Qel::Threading::UnsafePolicy> menu = Qel::MakeCounted<MainmenuWindow>(project);
    ASSERT_TRUE(menu);
    Zorbel::Windows::Controls::MenuPopup& file = *menu->popups[0];
    ASSERT_NE(file.RowAt(0), nullptr);
    EXPECT_FALSE(menu->OnMenuItem(file, file.RowAt(0))) << "not attached: nothing to run on";
    EXPECT_FALSE(menu->OnMenuItem(file, nullptr));
    EXPECT_EQ(Zorbel::GetOpenDialogQueue().Count(), 0u);
}

} // namespace
