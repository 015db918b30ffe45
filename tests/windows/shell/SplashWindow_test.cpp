// The splash window on a frame clock stepped by hand: it closes 5000 ms after its first update
// frame (never sooner, at most one frame step later) whatever the step, and a press of any mouse
// button anywhere on it, its pictures included, closes it at once. Its content: the title, the
// build line in grey, two framed pictures and the tag line.
#include "support/MainWindowTesting.h"
#include "windows/shell/SplashWindow.h"

#include "framework/app/FrameTimer.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "support/InterfaceFont.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"
#include "windows/shell/TutorialWindow.h"
#include "windows/shell/controls/PageBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using Ostrel::Windows::SplashWindow;
using Ostrel::Windows::Controls::CustomText;
using Ostrel::Windows::Controls::EdgePicture;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using TestSupport::DriverMode;
using TestSupport::InputScript;
namespace State = Zorbel::Windows::State;

bool IsClosing(const IWindow* w) { return w->HasState(State::kOwnClosing); }

// Every window of the splash, depth first.
void Collect(IWindow* w, std::vector<IWindow*>& out)
{
    for (uint32_t i = 0; i < w->ChildCount(); ++i) {
        out.push_back(w->ChildAt(i));
        Collect(w->ChildAt(i), out);
    }
}

// Counts the presses that reach the panel.
struct CountingSplash : SplashWindow {
    void OnButtonHeld(uint32_t button) override
    {
        ++held;
        SplashWindow::OnButtonHeld(button);
        closedByPress = HasState(Zorbel::Windows::State::kOwnClosing);
    }
    uint32_t held = 0;
    bool closedByPress = false;
};

// Notes the frame clock when the count starts and when the panel closes.
struct TimedSplash : SplashWindow {
    void OnPostUpdate() override
    {
        SplashWindow::OnPostUpdate();
        const uint32_t clock = Zorbel::FrameTimer::GetFrameClock();
        if (!started && GetElapsed() != kNotStarted) {
            started = true;
            startClock = clock;
            EXPECT_EQ(GetElapsed(), 0u) << "the first frame only starts the count";
        }
        if (!closed && HasState(State::kOwnClosing)) {
            closed = true;
            closeClock = clock;
            lastDelta = Zorbel::FrameTimer::GetFrameDelta();
        }
    }
    bool started = false, closed = false;
    uint32_t startClock = 0, closeClock = 0, lastDelta = 0;
};

std::u16string TextOf(const CustomText* t) { return std::u16string(t->GetText().begin(), t->GetText().end()); }

} // namespace

TEST(SplashWindow, ClosesFiveSecondsAfterItsFirstFrameWithinOneFrameStep)
{
    for (const uint32_t step : {16u, 33u, 100u}) {
        SCOPED_TRACE(step);
        InputScript script(DriverMode::Headless);
        script.FrameStep(step);
        Qel::IntrusivePtr<TimedSplash, Qel::Threading::UnsafePolicy> splash = Qel::MakeCounted<TimedSplash>();
        EXPECT_EQ(splash->GetElapsed(), SplashWindow::kNotStarted);
        script.Run([&](RootWindow& root) {
            root.InsertChild(0xFFFFFFFFu, splash);
            script.Frames(5000 / step + 5).Do([&] { EXPECT_TRUE(splash->closed); });
            script.Frames(30).Do([&] { EXPECT_EQ(splash->GetParent(), nullptr) << "it faded out and left"; });
        });
        const bool started = splash->started, closed = splash->closed;
        const uint32_t startClock = splash->startClock, closeClock = splash->closeClock,
                       lastDelta = splash->lastDelta;
        ASSERT_TRUE(started);
        ASSERT_TRUE(closed);
        const uint32_t shown = closeClock - startClock;
        EXPECT_GE(shown, 5000u);
        EXPECT_LE(shown, 5000u + step);
        EXPECT_LT(shown - lastDelta, 5000u) << "not a frame later than needed";
    }
}

TEST(SplashWindow, APressOfAnyButtonAnywhereOnItClosesItAtOnce)
{
    TestSupport::InterfaceFont font;
    // Where the pointer goes: the panel's middle, or its first picture.
    const struct Case {
        int button;
        bool onPicture;
    } cases[] = {{0, false}, {1, false}, {2, false}, {0, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        SCOPED_TRACE(c.onPicture);
        InputScript script(DriverMode::Headless);
        CountingSplash* splash = nullptr;
        script.Run([&](RootWindow& root) {
            auto made = Qel::MakeCounted<CountingSplash>();
            splash = made.Get();
            root.InsertChild(0xFFFFFFFFu, made);
            script.Frames(3);
            std::vector<IWindow*> parts;
            Collect(splash, parts);
            IWindow* target = splash;
            for (IWindow* w : parts)
                if (c.onPicture && WindowCast<EdgePicture>(w)) {
                    target = w;
                    break;
                }
            script.PointAt(target).Frames(2).Do([&] {
                EXPECT_EQ(root.hover, static_cast<IWindow*>(splash)) << "the panel takes the pointer over all its parts";
                EXPECT_FALSE(IsClosing(splash));
            });
            script.Press(c.button).Frames(1).Do([&] {
                EXPECT_EQ(splash->held, 1u) << "the press reached the panel";
                EXPECT_TRUE(splash->closedByPress);
                EXPECT_LT(splash->GetElapsed(), 1000u);
            });
            script.Release(c.button);
        });
    }
}

TEST(SplashWindow, ShowsTitleBuildLinePicturesAndTagLine)
{
    TestSupport::InterfaceFont font;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        auto made = Qel::MakeCounted<SplashWindow>();
        SplashWindow* splash = made.Get();
        root.InsertChild(0xFFFFFFFFu, made);
        script.Frames(2).Do([splash] {
            std::vector<IWindow*> parts;
            Collect(splash, parts);
            std::vector<CustomText*> texts;
            std::vector<EdgePicture*> pictures;
            for (IWindow* w : parts) {
                if (auto* t = WindowCast<CustomText>(w))
                    texts.push_back(t);
                if (auto* p = WindowCast<EdgePicture>(w))
                    pictures.push_back(p);
            }
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(TextOf(texts[0]), u"Varnix Ostrel");
            EXPECT_FLOAT_EQ(texts[0]->textScale, 2.0f);
            EXPECT_EQ(TextOf(texts[1]).rfind(u"Build. ", 0), 0u);
            EXPECT_EQ(TextOf(texts[1]).size(), 7u + 11u) << "the compiler's date, as \"Dec 14 2026\"";
            EXPECT_EQ(texts[1]->GetColour(), 0xFFC0C0C0u);
            EXPECT_EQ(TextOf(texts[2]), u"Realtime 2D to 2.5D Modeling tool.");
            EXPECT_FLOAT_EQ(texts[2]->textScale, 1.2f);
            ASSERT_EQ(pictures.size(), 2u);
            // The second picture stands lower, at the same left edge; the tag line to its right,
            // at the panel's right edge.
            EXPECT_NEAR(pictures[0]->GetPosition(0), pictures[1]->GetPosition(0), 1e-5f);
            EXPECT_LT(pictures[1]->GetPosition(1) + pictures[1]->GetSize(1), pictures[0]->GetPosition(1));
            EXPECT_GT(texts[2]->GetPosition(0), pictures[1]->GetPosition(0) + pictures[1]->GetSize(0));
            EXPECT_LE(texts[2]->GetPosition(0) + texts[2]->GetSize(0), splash->GetPosition(0) + splash->GetSize(0));
            // Everything inside the panel.
            for (IWindow* w : parts) {
                EXPECT_GE(w->GetPosition(0), splash->GetPosition(0) - 1e-5f);
                EXPECT_GE(w->GetPosition(1), splash->GetPosition(1) - 1e-5f);
                EXPECT_LE(w->GetPosition(0) + w->GetSize(0), splash->GetPosition(0) + splash->GetSize(0) + 1e-5f);
                EXPECT_LE(w->GetPosition(1) + w->GetSize(1), splash->GetPosition(1) + splash->GetSize(1) + 1e-5f);
            }
        });
    });
}

TEST(SplashWindow, AtStartAPressClosesItOverTheTutorial)
{
    TestSupport::InterfaceFont font;
    TestSupport::MainWindowRun run;
    run.Run([&](TestSupport::MainWindow& main) {
        // As the program starts without a project: the tutorial, then the splash above it.
        run.script.Do([&] {
            main.ShowTutorialWindow();
            main.ShowSplashWindow();
            EXPECT_EQ(main.windowLayer->IndexOfChild(main.splashWindow.Get()),
                      main.windowLayer->IndexOfChild(main.tutorialWindow.Get()) + 1);
        });
        run.script.Frames(2).PointAt(main.splashWindow.Get()).Frames(1).Do([&] {
            EXPECT_FALSE(main.splashWindow->HasState(State::kOwnClosing));
        });
        run.script.Click(1).Frames(40).Do([&] {
            EXPECT_EQ(main.splashWindow->GetParent(), nullptr) << "closed by the press";
            EXPECT_EQ(main.tutorialWindow->GetParent(), main.windowLayer.Get()) << "the tutorial stays";
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

TEST(SplashWindow, WithAProjectOpenedAtStartItStaysItsFiveSecondsAndClosesWithinSixWithoutInput)
{
    // As the program starts with a project as its argument: the project opens while the splash
    // shows, and the main window builds its windows anew when the load ends. Nobody touches the
    // program.
    TestSupport::InterfaceFont font;
    TestSupport::TempFolder folder;
    const std::u16string file = TestSupport::Utf16(folder.File("start.ostprj"));
    TestSupport::MainWindowRun run;
    run.script.FrameStep(100);
    run.Run([&](TestSupport::MainWindow& main) {
        Ostrel::Projects::Project& project = *main.GetProject();
        run.script.Do([&] {
            project.SaveAs(TestSupport::View(file));
            ASSERT_TRUE(TestSupport::MainWindowRun::WaitForWorker(project));
            ASSERT_EQ(std::u16string(project.GetFilePath().CStr()), file) << "the project to open was saved";
            main.OpenProjectFile(TestSupport::View(file));
            main.ShowSplashWindow();
        });
        // The load ends within the first frames, as a small project's does.
        run.script.Frames(2).Do([&] {
            ASSERT_TRUE(TestSupport::MainWindowRun::WaitForWorker(project));
            EXPECT_EQ(main.splashWindow->GetParent(), main.windowLayer.Get());
        });
        run.script.Frames(45).Do([&] {
            EXPECT_NE(main.splashWindow->GetElapsed(), SplashWindow::kNotStarted);
            EXPECT_FALSE(main.splashWindow->HasState(State::kOwnClosing)) << "up for its five seconds";
            EXPECT_TRUE(main.splashWindow->HasState(State::kVisible));
            EXPECT_EQ(main.splashWindow->GetParent(), main.windowLayer.Get());
        });
        run.script.Frames(13).Do([&] {
            const IWindow* splash = main.splashWindow.Get();
            EXPECT_TRUE(splash->GetParent() == nullptr || splash->HasState(State::kOwnClosing))
                << "closed within six seconds";
        });
    });
    EXPECT_TRUE(run.script.Finished());
}
