// The overlay root under the X server, driven by the scripted input driver: Ctrl+F12 and the
// console's commands, the bounded console output and log, and the status window's rate.
// sanitize: serial
// Edit.h before the headers that declare the label class Controls::Text.
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/OverlayRoot.h"
#include "framework/widgets/Text.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/app/StatusCounters.h"
#include "support/InputScript.h"
#include "support/PixelReader.h"
#include "support/Utf16Text.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;

constexpr uint8_t kCtrl = 0xA2, kF12 = 0x7B, kEnter = 13;

std::u16string TextOf(Edit* edit)
{
    Qel::String<char16_t> s;
    edit->GetField()->GetText(s);
    return std::u16string(s.View());
}

bool IsAttached(IWindow* window) { return window->GetRoot() == GetOverlayRoot().Get(); }

uint32_t ChildCount(IWindow* parent, IWindow* child)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < parent->ChildCount(); ++i)
        n += parent->ChildAt(i) == child ? 1 : 0;
    return n;
}

// Pixels of the top-right corner (the status window's place) that changed between two frames:
// the text drawn into the box, which stays where it is.
int InkInTopRight(const TestSupport::PixelReader& before, const TestSupport::PixelReader& after)
{
    int ink = 0;
    for (int y = after.height * 85 / 100; y < after.height; ++y)
        for (int x = after.width * 70 / 100; x < after.width; ++x) {
            uint32_t a = 0, b = 0;
            if (before.At(float(x), float(y), a) && after.At(float(x), float(y), b) && a != b)
                ++ink;
        }
    return ink;
}

TEST(Overlay, ConsoleCommandsShowAndHideTheLog)
{
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow&) {
        OverlayRoot* overlay = GetOverlay();
        ASSERT_NE(overlay, nullptr);
        ConsoleWindow* console = overlay->GetConsole();
        LogWindow* log = overlay->GetLog();
        Edit* input = console->GetInput();
        Edit* output = console->GetOutput();
        const auto command = [&](const std::string& text) {
            script.Type(text).Key(kEnter).Frames(1).Do([=] {
                EXPECT_EQ(TextOf(input), u"") << "the input is cleared after \"" << text << "\"";
            });
        };

        script.Frames(2).Do([=] {
            EXPECT_FALSE(console->HasStyle(Style::kVisible)) << "hidden while the overlay is disabled";
            EXPECT_TRUE(IsAttached(overlay->GetStatus()));
            EXPECT_FALSE(IsAttached(log)) << "the log waits for \"show log\"";
            LogWindow::Append(u"kept line\n");
        });
        script.Chord({kCtrl}, kF12).Frames(1).Do([=] {
            EXPECT_TRUE(console->HasStyle(Style::kVisible));
        });
        // The box's content is what the pointer hits.
        script.PointAt(input->GetContentDiv()).Click().Frames(1);

        command("show log");
        script.Do([=] { EXPECT_TRUE(IsAttached(log)); });
        command("show log");
        script.Do([=] {
            EXPECT_EQ(ChildCount(overlay, log), 1u) << "typed twice, attached once";
            EXPECT_EQ(TextOf(output), u"show log\nshow log\n");
        });
        command("hide log");
        script.Do([=] { EXPECT_FALSE(IsAttached(log)); });
        for (const char* notCommand : {"Show log", " show log", "show log ", ""})
            command(notCommand);
        script.Do([=] {
            EXPECT_FALSE(IsAttached(log)) << "only exact commands act";
            EXPECT_EQ(TextOf(output), u"show log\nshow log\nhide log\nShow log\n show log\nshow log \n\n");
        });
        command("show log");
        script.Do([=] {
            EXPECT_TRUE(IsAttached(log));
            EXPECT_EQ(TextOf(log->GetEdit()), u"kept line\n") << "the same window, its text kept";
        });
        command("hide status");
        script.Do([=] { EXPECT_FALSE(IsAttached(overlay->GetStatus())); });
        command("show status");
        script.Do([=] { EXPECT_TRUE(IsAttached(overlay->GetStatus())); });
    });
}

TEST(Overlay, ConsoleAndLogKeepTheirNewestLines)
{
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow&) {
        OverlayRoot* overlay = GetOverlay();
        ASSERT_NE(overlay, nullptr);
        script.Frames(1).Do([=] {
            ConsoleWindow* console = overlay->GetConsole();
            std::u16string expected;
            for (int i = 1; i <= 16; ++i) {
                const std::u16string line = u"line " + TestSupport::Utf16(std::to_string(i));
                console->OnCommand(*console->GetInput(), Qel::ConstString<char16_t>::From(line));
                expected += line + u"\n";
            }
            EXPECT_EQ(TextOf(console->GetOutput()), expected) << "16 lines fit";
            console->OnCommand(*console->GetInput(), u"line 17");
            EXPECT_EQ(TextOf(console->GetOutput()), expected.substr(expected.find(u'\n') + 1) + u"line 17\n")
                << "the 17th pushes out the first";

            Edit* log = overlay->GetLog()->GetEdit();
            std::u16string written;
            for (int i = 1; i <= 512; ++i) {
                const std::u16string line = u"write " + TestSupport::Utf16(std::to_string(i)) + u"\n";
                LogWindow::Append(Qel::ConstString<char16_t>::From(line));
                written += line;
            }
            EXPECT_EQ(TextOf(log), written) << "512 writes fit";
            LogWindow::Append(u"write 513\n");
            EXPECT_EQ(TextOf(log), written.substr(written.find(u'\n') + 1) + u"write 513\n");
        });
    });
}

TEST(Overlay, StatusShowsTheRateOfEachClosedSecond)
{
    InputScript script(DriverMode::Xvfb);
    TestSupport::PixelReader before, after, disabled;
    script.Run([&](RootWindow&) {
        OverlayRoot* overlay = GetOverlay();
        ASSERT_NE(overlay, nullptr);
        StatusWindow* status = overlay->GetStatus();
        ASSERT_EQ(Zorbel::GetStatusCounters(), &status->counters) << "the frame counts into the status window";
        script.Do([=] { EXPECT_EQ(status->GetText()->GetText().Length(), 0u) << "no second has closed"; });
        script.CapturePixels(&before, "overlay-status-before");
        // The driver's clock moves 16 ms per frame: well past the first closed second.
        script.Frames(70).Do([=] {
            const std::u16string shown(status->GetText()->GetText().View());
            ASSERT_GT(shown.size(), 3u);
            EXPECT_EQ(shown.substr(shown.size() - 3), u"fps");
            EXPECT_EQ(shown.substr(0, shown.size() - 3), TestSupport::Utf16(std::to_string(status->counters.shownRate)));
            EXPECT_GT(status->counters.shownRate, 0u);
            EXPECT_FALSE(overlay->GetConsole()->HasStyle(Style::kVisible)) << "the overlay is still disabled";
        });
        script.CapturePixels(&after, "overlay-status-after");
        script.Do([=] {
            // A closed second without a pass (the clock stood still) shows as 0.
            status->counters.shownRate = 0;
            status->counters.flags |= Zorbel::StatusCounters::kRefreshFlag;
            status->OnPostUpdate();
            EXPECT_EQ(std::u16string(status->GetText()->GetText().View()), u"0fps");
        });
        script.CapturePixels(&disabled, "overlay-status-zero");
    });
    ASSERT_GT(before.width, 0);
    EXPECT_GT(InkInTopRight(before, after), 20) << "the rate is drawn in the top-right corner";
    EXPECT_GT(InkInTopRight(before, disabled), 10) << "0fps is drawn too";
    EXPECT_NE(InkInTopRight(after, disabled), 0) << "the text changed";
}

TEST(Overlay, LogWritesWithoutAnOverlayDoNothing)
{
    ASSERT_FALSE(GetOverlayRoot());
    LogWindow::Append(u"nowhere\n"); // no overlay root
    GetOverlayRoot() = Qel::MakeCounted<RootWindow>();
    LogWindow::Append(u"nowhere\n"); // a root that is no overlay root
    GetOverlayRoot().Reset();
    EXPECT_EQ(GetOverlay(), nullptr);
}

} // namespace
