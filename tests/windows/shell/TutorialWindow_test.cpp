// The tutorial window in both languages, driven through its arrow buttons in the main window:
// the counter from 1/10 to 10/10 without wrapping at either end, the page shown in the holder,
// the page kept over closing and reopening, and showing it again neither duplicating nor moving
// it.
#include "support/MainWindowTesting.h"

#include "framework/widgets/Button.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/Text.h"
#include "support/InterfaceFont.h"
#include "windows/shell/TutorialWindow.h"
#include "windows/timeline/TutorialPages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Windows::TutorialWindow;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Mark;
namespace Localization = Ostrel::Localization;

std::u16string TextOf(Qel::ConstString<char16_t> text) { return std::u16string(text.begin(), text.end()); }
std::u16string Counter(const TutorialWindow& t) { return TextOf(t.pageLabel->GetText()); }

// The arrows: the first and the third window of the body's first row.
Button* Arrow(TutorialWindow& t, bool next) { return WindowCast<Button>(t.GetClientWindow()->ChildAt(next ? 2 : 0)); }

IWindow* Shown(TutorialWindow& t)
{
    IWindow* holder = t.pageHolder->GetClientWindow();
    return holder->ChildCount() == 1 ? holder->ChildAt(0) : nullptr;
}

// Counts the pushes of a button.
struct Pushes {
    bool OnPush(Button&)
    {
        ++count;
        return false;
    }
    int count = 0;
};

struct Language {
    const char* name;
    uint32_t value;
    const char16_t* title;
};
const Language kLanguages[] = {{"English", Localization::kEnglish, u"Tutorial"},
                               {"Japanese", Localization::kJapanese, u"チュートリアル"}};
std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

class Tutorial : public testing::TestWithParam<Language> {
protected:
    InterfaceFont font{GetParam().value};
};

} // namespace

TEST_P(Tutorial, BuiltOnPageOneWithItsArrowsAndCounter)
{
    const auto tutorial = Qel::MakeCounted<TutorialWindow>();
    EXPECT_EQ(TextOf(tutorial->GetTitleBar()->GetTitle()->GetText()), GetParam().title);
    EXPECT_EQ(Counter(*tutorial), u"1/10");
    ASSERT_EQ(tutorial->pages.Count(), 10u);
    EXPECT_EQ(tutorial->currentPage, 0u);
    EXPECT_EQ(Shown(*tutorial), tutorial->pages[0].Get());
    EXPECT_EQ(Shown(*tutorial)->GetTypeId(), &TutorialWindow::Page1::kTypeTag);
    EXPECT_EQ(tutorial->pages[9]->GetTypeId(), &TutorialWindow::Page10::kTypeTag);
    // Back arrow, counter, forward arrow ending the row, then the holder.
    IWindow* body = tutorial->GetClientWindow();
    ASSERT_EQ(body->ChildCount(), 4u);
    for (const bool next : {false, true}) {
        Button* arrow = Arrow(*tutorial, next);
        ASSERT_NE(arrow, nullptr);
        Mark* mark = WindowCast<Mark>(arrow->ChildAt(0));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->style, 1u);
        EXPECT_EQ(mark->rotation, next ? 1u : 0u);
        EXPECT_EQ(arrow->HasStyle(Zorbel::Windows::Style::kRowBreak), next);
    }
    EXPECT_EQ(body->ChildAt(1), tutorial->pageLabel.Get());
    EXPECT_EQ(body->ChildAt(3), tutorial->pageHolder.Get());
    // Indexes past the last page change nothing.
    for (const uint32_t index : {10u, 11u, 0xFFFFFFFFu}) {
        tutorial->ShowPage(index);
        EXPECT_EQ(tutorial->currentPage, 0u);
        EXPECT_EQ(Counter(*tutorial), u"1/10");
    }
}

TEST_P(Tutorial, ArrowsStepThroughTheTenPagesWithoutWrapping)
{
    MainWindowRun run;
    Pushes back, forward;
    TutorialWindow* tutorial = nullptr;
    run.Run([&](MainWindow& main) {
        tutorial = main.tutorialWindow.Get();
        Arrow(*tutorial, false)->pushEvent.Connect(&back, &Pushes::OnPush);
        Arrow(*tutorial, true)->pushEvent.Connect(&forward, &Pushes::OnPush);
        main.ShowTutorialWindow();
        run.script.Frames(2);
        // Back on page 1 does nothing.
        run.script.PointAt(Arrow(*tutorial, false)).Click().Frames(2).Do([&] {
            EXPECT_EQ(back.count, 1) << "the press arrived";
            EXPECT_EQ(Counter(*tutorial), u"1/10");
            EXPECT_EQ(Shown(*tutorial), tutorial->pages[0].Get());
        });
        for (int i = 1; i <= 10; ++i)
            run.script.PointAt(Arrow(*tutorial, true)).Click().Frames(2).Do([&, i] {
                const uint32_t page = uint32_t(std::min(i, 9));
                EXPECT_EQ(forward.count, i);
                EXPECT_EQ(tutorial->currentPage, page);
                EXPECT_EQ(Counter(*tutorial), std::u16string(page == 9 ? u"10/10" : u"") +
                                                  (page == 9 ? u"" : std::u16string(1, char16_t(u'1' + page)) + u"/10"));
                EXPECT_EQ(Shown(*tutorial), tutorial->pages[page].Get());
            });
        run.script.PointAt(Arrow(*tutorial, false)).Click().Frames(2).Do([&] {
            EXPECT_EQ(Counter(*tutorial), u"9/10");
            EXPECT_EQ(tutorial->pageHolder->GetClientWindow()->ChildCount(), 1u) << "one page at a time";
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

TEST_P(Tutorial, ReopenedOnThePageShownLastAndNeverDuplicatedOrMoved)
{
    MainWindowRun run;
    TutorialWindow* tutorial = nullptr;
    float where[2] = {0, 0};
    int32_t index = -1;
    uint32_t children = 0;
    run.Run([&](MainWindow& main) {
        tutorial = main.tutorialWindow.Get();
        run.script.Do([&] {
            main.ShowTutorialWindow();
            tutorial->ShowPage(3);
        });
        // The close button of its title bar.
        run.script.PointAt([&] { return tutorial->GetTitleBar()->ChildAt(tutorial->GetTitleBar()->ChildCount() - 1); })
            .Click()
            .Frames(40)
            .Do([&] {
                EXPECT_EQ(tutorial->GetParent(), nullptr) << "closed";
                main.ShowTutorialWindow();
                EXPECT_EQ(tutorial->GetParent(), main.windowLayer.Get());
                EXPECT_EQ(Counter(*tutorial), u"4/10");
                EXPECT_EQ(Shown(*tutorial), tutorial->pages[3].Get());
                // Something else shown after it, and the window moved by its owner.
                main.ShowSplashWindow();
                tutorial->SetPositionSpec(0, {Zorbel::Windows::Unit::kAt, -0.3f});
            });
        run.script.Frames(2).Do([&] {
            where[0] = tutorial->GetPosition(0);
            where[1] = tutorial->GetPosition(1);
            index = main.windowLayer->IndexOfChild(tutorial);
            children = main.windowLayer->ChildCount();
            main.ShowTutorialWindow();
        });
        run.script.Frames(2).Do([&] {
            EXPECT_EQ(main.windowLayer->IndexOfChild(tutorial), index);
            EXPECT_EQ(main.windowLayer->ChildCount(), children);
            EXPECT_EQ(tutorial->GetPosition(0), where[0]);
            EXPECT_EQ(tutorial->GetPosition(1), where[1]);
            EXPECT_EQ(Counter(*tutorial), u"4/10");
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

INSTANTIATE_TEST_SUITE_P(Languages, Tutorial, testing::ValuesIn(kLanguages), LanguageName);
