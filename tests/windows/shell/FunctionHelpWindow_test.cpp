// The function help window in both languages: its title, seven pages (each its own class, its
// topic's body text in a page that scrolls) and the combo of topic titles; in the main window the
// menu's first opening on "Project setting", a help button's topic kept for the next opening and
// switching page and combo of the shown window without attaching it twice; combo choices of 7
// and more ignored; a scrolled page keeping its place while another topic is shown.
#include "support/MainWindowTesting.h"

#include "framework/widgets/Combo.h"
#include "framework/widgets/List.h"
#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/Text.h"
#include "support/InterfaceFont.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/FunctionHelpWindow.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/controls/PageBlocks.h"
#include "windows/timeline/FunctionHelpPages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Windows::FunctionHelpWindow;
using Ostrel::Windows::Controls::CustomText;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Combo;
using Zorbel::Windows::Controls::Div;
using Label = Zorbel::Windows::Controls::Text;
namespace Localization = Ostrel::Localization;

std::u16string TextOf(Qel::ConstString<char16_t> text) { return std::u16string(text.begin(), text.end()); }

std::u16string Section(int32_t id) { return TextOf(Localization::GetSectionText(id).AsConstString()); }

// The text of the item that a combo's caption shows, or of a row of its list.
std::u16string FaceOf(IWindow* cell)
{
    auto* text = cell ? WindowCast<Label>(cell->ChildAt(0)) : nullptr;
    return text ? TextOf(text->GetText()) : u"?";
}
std::u16string CaptionOf(Combo& combo) { return FaceOf(combo.GetCaption()->ChildAt(0)); }
std::u16string RowOf(Combo& combo, uint32_t i) { return FaceOf(combo.GetList()->RowAt(i)->ChildAt(0)); }

Div* PageOf(FunctionHelpWindow& help, int topic) { return WindowCast<Div>(help.pages[uint32_t(topic)].Get()); }

// The user opens the combo and picks a topic.
void Choose(InputScript& script, Combo* combo, uint32_t index)
{
    script.PointAt(combo->GetCaption()).Click().Frames(2);
    script.PointAt([combo, index] { return combo->GetList()->RowAt(index); }).Click().Frames(2);
}

bool IsAttached(IWindow* w) { return w && w->GetParent(); }

struct Language {
    const char* name;
    uint32_t value;
};
const Language kLanguages[] = {{"English", Localization::kEnglish}, {"Japanese", Localization::kJapanese}};
std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

class FunctionHelp : public testing::TestWithParam<Language> {
protected:
    InterfaceFont font{GetParam().value};
};

} // namespace

TEST_P(FunctionHelp, SevenPagesOfTheirTopicsBodiesUnderTheTopicCombo)
{
    const auto help = Qel::MakeCounted<FunctionHelpWindow>();
    EXPECT_EQ(TextOf(help->GetTitleBar()->GetTitle()->GetText()), TextOf(Localization::GetUiText(113).AsConstString()));
    ASSERT_EQ(help->pages.Count(), 7u);
    const Zorbel::Windows::TypeTag* tags[7] = {
        &FunctionHelpWindow::ProjectSettingPage::kTypeTag,  &FunctionHelpWindow::CompositePage::kTypeTag,
        &FunctionHelpWindow::_2DFootagePage::kTypeTag,      &FunctionHelpWindow::_2DFootageLayerPage::kTypeTag,
        &FunctionHelpWindow::ToolboxPage::kTypeTag,         &FunctionHelpWindow::ExporterSimpleMoviePage::kTypeTag,
        &FunctionHelpWindow::ExporterModelPage::kTypeTag};
    std::set<std::u16string> bodies;
    for (int topic = 0; topic < 7; ++topic) {
        SCOPED_TRACE(topic);
        Div* page = PageOf(*help, topic);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTypeId(), tags[topic]);
        EXPECT_TRUE(page->IsKindOf(&Div::kTypeTag));
        EXPECT_EQ(page->GetScrollFlags(), Div::kVerticalScroll);
        ASSERT_EQ(page->GetClientWindow()->ChildCount(), 1u);
        auto* body = WindowCast<CustomText>(page->GetClientWindow()->ChildAt(0));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(TextOf(body->GetText()), Section(2 * topic + 1));
        EXPECT_FLOAT_EQ(body->textScale, 1.0f);
        bodies.insert(TextOf(body->GetText()));
        EXPECT_EQ(RowOf(*help->topicCombo, uint32_t(topic)), Section(2 * topic));
    }
    EXPECT_EQ(bodies.size(), 7u) << "seven different bodies";
    EXPECT_EQ(help->GetTopic(), 0);
    EXPECT_EQ(CaptionOf(*help->topicCombo), Section(0));
    // The bodies are those of the interface language chosen at start.
    const uint32_t language = Localization::CurrentLanguage;
    Localization::CurrentLanguage = language == Localization::kJapanese ? Localization::kEnglish : Localization::kJapanese;
    const std::u16string other = Section(1);
    Localization::CurrentLanguage = language;
    EXPECT_NE(TextOf(WindowCast<CustomText>(PageOf(*help, 0)->GetClientWindow()->ChildAt(0))->GetText()), other);
    if (language == Localization::kEnglish) {
        EXPECT_EQ(Section(0), u"Project setting");
    }
}

TEST_P(FunctionHelp, MenuAndHelpButtonsShowTheTopicInOneWindow)
{
    MainWindowRun run;
    uint32_t layerChildren = 0;
    run.Run([&](MainWindow& main) {
        FunctionHelpWindow& help = *main.functionHelpWindow;
        run.script.Do([&] {
            // The menu's Function help: first on "Project setting".
            main.ShowFunctionHelpWindow();
            ASSERT_EQ(help.GetParent(), main.windowLayer.Get());
            EXPECT_EQ(help.GetTopic(), 0);
            EXPECT_EQ(CaptionOf(*help.topicCombo), Section(0));
        });
        run.script.Frames(2).Do([&] {
            // A help button while it shows: page and combo switch, the window stays where it is.
            const int32_t index = main.windowLayer->IndexOfChild(&help);
            layerChildren = main.windowLayer->ChildCount();
            EXPECT_GE(index, 0);
            main.ShowFunctionHelp(3);
            EXPECT_EQ(help.GetTopic(), 3);
            EXPECT_EQ(CaptionOf(*help.topicCombo), Section(6));
            EXPECT_EQ(main.windowLayer->ChildCount(), layerChildren);
            EXPECT_EQ(main.windowLayer->IndexOfChild(&help), index);
            help.Close();
        });
        run.script.Frames(40).Do([&] {
            ASSERT_FALSE(IsAttached(&help)) << "closed";
            // The menu again: the topic the help button showed.
            main.ShowFunctionHelpWindow();
            EXPECT_TRUE(IsAttached(&help));
            EXPECT_EQ(help.GetTopic(), 3);
            EXPECT_EQ(CaptionOf(*help.topicCombo), Section(6));
            // A help button on a closed window opens it on its topic.
            help.RemoveFromParent();
            main.ShowFunctionHelp(5);
            EXPECT_EQ(help.GetParent(), main.windowLayer.Get());
            EXPECT_EQ(help.GetTopic(), 5);
            EXPECT_EQ(CaptionOf(*help.topicCombo), Section(10));
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

TEST_P(FunctionHelp, ComboChoosesTopicsBelowSevenAndPagesKeepTheirScroll)
{
    MainWindowRun run;
    // Kept outside the set-up, which returns before the script's steps run.
    Combo* combo = nullptr;
    Div* layerPage = nullptr;
    float comboTop = 0, scrolled = 0;
    run.Run([&](MainWindow& main) {
        FunctionHelpWindow& help = *main.functionHelpWindow;
        combo = help.topicCombo.Get();
        layerPage = PageOf(help, 3);
        run.script.Do([&] {
            // Out of the help window's way.
            main.projectWindow->RemoveFromParent();
            main.controlHelpWindow->RemoveFromParent();
            main.ShowFunctionHelpWindow();
        });
        Choose(run.script, combo, 3);
        run.script.Do([&] {
            EXPECT_EQ(help.GetTopic(), 3);
            EXPECT_EQ(CaptionOf(*combo), Section(6));
            ASSERT_NE(layerPage->GetVerticalBar(), nullptr);
            EXPECT_EQ(layerPage->GetVerticalBar()->GetValue(), 0.0f);
            EXPECT_GT(layerPage->GetContent()->GetSize(1), layerPage->GetViewport()->GetSize(1))
                << "the longest body is taller than the window";
            comboTop = combo->GetPosition(1);
        });
        run.script.PointAt(layerPage->GetViewport()).Wheel(-3).Frames(2).Do([&] {
            scrolled = layerPage->GetVerticalBar()->GetValue();
            EXPECT_GT(scrolled, 0.0f) << "the wheel scrolled the page";
            EXPECT_EQ(combo->GetPosition(1), comboTop) << "the combo stays in place";
        });
        Choose(run.script, combo, 0);
        run.script.Do([&] {
            EXPECT_EQ(help.GetTopic(), 0);
            EXPECT_EQ(layerPage->GetParent(), nullptr);
        });
        Choose(run.script, combo, 3);
        run.script.Do([&] {
            EXPECT_EQ(help.GetTopic(), 3);
            EXPECT_EQ(layerPage->GetVerticalBar()->GetValue(), scrolled) << "the page kept its place";
            // Choices from 7 on change nothing; one below does (the event arrives).
            for (const uint32_t index : {7u, 8u, 0xFFFFFFFFu}) {
                combo->selectionEvent.Fire(*combo, index);
                EXPECT_EQ(help.GetTopic(), 3) << index;
            }
            combo->selectionEvent.Fire(*combo, 6u);
            EXPECT_EQ(help.GetTopic(), 6);
            // A topic outside 0-6 shows no page.
            for (const int topic : {-1, 7}) {
                help.ShowTopic(topic);
                EXPECT_EQ(help.pageHolder->GetClientWindow()->ChildCount(), 0u) << topic;
                EXPECT_EQ(help.GetTopic(), -1);
            }
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

INSTANTIATE_TEST_SUITE_P(Languages, FunctionHelp, testing::ValuesIn(kLanguages), LanguageName);
