// The toolbox window driven headless by the scripted input driver: its frame and panels, its
// height as a share of the window holding it, the scrolling of panels taller than that, and,
// inside the main window, its help button opening the function help at the "Toolbox" topic.
#include "support/ToolboxTesting.h"

#include "framework/widgets/Button.h"
#include "framework/widgets/ScrollBar.h"
#include "support/MainWindowTesting.h"
#include "windows/shell/FunctionHelpWindow.h"
#include "windows/shell/Localization.h"

namespace {

using Zorbel::Windows::IWindow;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::ScrollBar;

constexpr float kTolerance = 1e-4f;

// Seven tenths of the space inside the holder's padding.
float SevenTenthsOf(IWindow* holder)
{
    return 0.7f * (holder->GetSize(1) - holder->GetPadding(2) - holder->GetPadding(3));
}

struct ToolboxFrame : TestSupport::ToolboxTest {
    ScrollBar* Bar() const { return window->content->GetVerticalBar(); }
    float ContentTop() const
    {
        IWindow* first = window->footagePanel.Get();
        return first->GetPosition(1) + first->GetSize(1);
    }
};

TEST_F(ToolboxFrame, HoldsBothPanelsUnderItsTitle)
{
    Run([&] {
        script.Do([&] {
            EXPECT_EQ(window->GetStyleFlags(), Area::kTitleBar | Area::kHelpButton);
            EXPECT_EQ(TestSupport::TitleOf(window.Get()), "Toolbox");
            IWindow* client = window->content->GetClientWindow();
            ASSERT_EQ(client->ChildCount(), 2u);
            EXPECT_EQ(client->ChildAt(0), window->footagePanel.Get());
            EXPECT_EQ(client->ChildAt(1), window->rendererPanel.Get());
            EXPECT_EQ(window->footagePanel->owner, window.Get());
            EXPECT_EQ(window->rendererPanel->owner, window.Get());
            EXPECT_EQ(window->footagePanel->depthBrush->owner, window->footagePanel.Get());
            // The renderer group lies below the footage panel, both inside the window.
            EXPECT_LT(window->rendererPanel->GetPosition(1), window->footagePanel->GetPosition(1));
            EXPECT_NEAR(window->footagePanel->GetSize(0), window->rendererPanel->GetSize(0), kTolerance);
        });
    });
}

// The panels' widest rows fit the window in either language.
TEST_F(ToolboxFrame, IsWideEnoughForItsPanelsInBothLanguages)
{
    const uint32_t language = Ostrel::Localization::CurrentLanguage;
    for (const uint32_t shown : {Ostrel::Localization::kEnglish, Ostrel::Localization::kJapanese}) {
        Ostrel::Localization::CurrentLanguage = shown;
        TestSupport::InputScript run(TestSupport::DriverMode::Headless);
        run.Run([&](Zorbel::Windows::RootWindow& root) {
            Build(root);
            run.Frames(1).Do([&] {
                EXPECT_GT(window->GetFitSize(0), 0.2f) << "language " << shown << ": the texts have widths";
                EXPECT_GE(window->GetSize(0), window->GetFitSize(0)) << "language " << shown;
            });
        });
        window.Reset();
    }
    Ostrel::Localization::CurrentLanguage = language;
}

// A holder tall enough shows everything; a short one scrolls, and the wheel over the window moves
// the panels.
TEST_F(ToolboxFrame, IsSevenTenthsOfItsHolderAndScrollsTallerPanels)
{
    struct Case {
        float holderHeight;
        bool scrolls;
    };
    for (const Case c : {Case{1.8f, false}, Case{0.4f, true}}) {
        SCOPED_TRACE(c.holderHeight);
        float topBefore = 0.0f;
        TestSupport::InputScript run(TestSupport::DriverMode::Headless);
        run.Run([&](Zorbel::Windows::RootWindow& root) {
            Build(root, c.holderHeight);
            run.Frames(1).Do([&] {
                EXPECT_NEAR(window->GetSize(1), SevenTenthsOf(holder), kTolerance);
                EXPECT_NEAR(holder->GetSize(1), c.holderHeight, kTolerance);
                const ScrollBar::Range& range = Bar()->GetRange();
                EXPECT_EQ(range.maximum > range.page + kTolerance, c.scrolls)
                    << "content " << window->content->GetContent()->GetSize(1) << ", page " << range.page;
                EXPECT_LE(window->content->GetPosition(1) + window->content->GetSize(1),
                          window->GetPosition(1) + window->GetSize(1) + kTolerance)
                    << "the scrolling content stays inside the window";
                topBefore = ContentTop();
            });
            run.PointAt(window->content.Get()).Wheel(-2).Frames(2).Do([&] {
                if (c.scrolls) {
                    EXPECT_GT(Bar()->GetValue(), 0.0f);
                    EXPECT_GT(ContentTop(), topBefore + kTolerance) << "the panels moved up";
                } else {
                    EXPECT_NEAR(ContentTop(), topBefore, kTolerance) << "nothing to scroll";
                }
            });
        });
        window.Reset();
    }
}

// Without the main window as its root, the help button has nobody to ask: nothing happens.
TEST_F(ToolboxFrame, HelpWithoutTheMainWindowDoesNothing)
{
    int helps = 0;
    struct Counter {
        int* count;
        bool OnHelp(Area&)
        {
            ++*count;
            return false;
        }
    } counter{&helps};
    Run([&] {
        window->helpEvent.Connect(&counter, &Counter::OnHelp);
        script.PointAt(window->GetTitleBar()->ChildAt(1)).Click().Frames(2);
    });
    EXPECT_EQ(helps, 1) << "the press arrived";
}

// Inside the main window: seven tenths of the height of the main window's middle row, and help
// at topic 4. The texts need the font to have widths, as they have in the program.
struct ToolboxInMainWindow : TestSupport::ToolboxTest {};

TEST_F(ToolboxInMainWindow, IsSevenTenthsHighAndItsHelpButtonOpensTheToolboxTopic)
{
    TestSupport::MainWindowRun run;
    run.Run([&](TestSupport::MainWindow& main) {
        run.script.Frames(2).Do([&main] {
            Ostrel::Windows::ToolboxWindow* toolbox = main.toolboxWindow.Get();
            ASSERT_NE(toolbox, nullptr);
            EXPECT_NEAR(toolbox->GetSize(1), SevenTenthsOf(toolbox->GetParent()), kTolerance);
            EXPECT_GT(toolbox->GetParent()->GetSize(1), 0.9f * main.GetSize(1)) << "the main window's middle row";
            EXPECT_GE(toolbox->GetSize(0), toolbox->GetFitSize(0)) << "wide enough for its panels";
            EXPECT_GT(main.workArea->GetSize(0), 0.5f * main.GetSize(0)) << "the work area keeps its room";
            EXPECT_EQ(main.functionHelpWindow->GetParent(), nullptr);
        });
        run.script.PointAt(main.toolboxWindow->GetTitleBar()->ChildAt(1)).Click().Frames(2).Do([&main] {
            EXPECT_NE(main.functionHelpWindow->GetParent(), nullptr) << "the function help shows";
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), Ostrel::Windows::ToolboxWindow::kHelpTopic);
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), 4);
        });
    });
}

} // namespace
