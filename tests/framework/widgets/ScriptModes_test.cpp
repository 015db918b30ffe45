// One click-and-type script run without a window and through the X server's test application:
// the ordered log of virtual calls and fired lists is the same in both.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using TestSupport::DriverMode;
using TestSupport::EventLog;
using TestSupport::InputScript;
using TestSupport::RecordingPtr;
using TestSupport::RecordingWindow;
namespace K = Zorbel::Keys;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

std::vector<std::string> RunClickAndType(DriverMode mode)
{
    EventLog log;
    InputScript script(mode);
    RecordingPtr panel, field, button;
    script.Run([&](RootWindow& root) {
        panel = RecordingWindow::MakeAt("panel", &log, -0.6f, -0.4f, 1.2f, 0.8f);
        field = RecordingWindow::MakeAt("field", &log, -0.5f, 0.0f, 0.5f, 0.1f);
        field->SetStyleBits(Style::kFocusable, true);
        button = RecordingWindow::MakeAt("button", &log, 0.2f, -0.2f, 0.2f, 0.1f);
        root.InsertChild(kAppend, panel);
        panel->InsertChild(kAppend, field);
        panel->InsertChild(kAppend, button);
        // The set-up's own entries differ in no way between the modes, but start clean.
        script.Do([&] { log.Clear(); });
        script.PointAt(field.Get()).Click();
        script.Type("Hi").Key(K::kBack).Chord({K::kLeftShift}, 'A');
        // Past the double-click time of the first click, however long the pointer takes.
        script.Frames(21).PointAt(button.Get()).DoubleClick().Frames(2);
        script.Do([&] {
            EXPECT_EQ(GetApplicationRoot()->focus, nullptr) << "a press outside focusable windows takes the focus";
            EXPECT_EQ(GetApplicationRoot()->hover, button.Get());
        });
        script.Wheel(1).Frames(1);
    });
    for (auto* w : {panel.Get(), field.Get(), button.Get()})
        w->log = nullptr;
    return log.entries;
}

TEST(ScriptModes, ClickAndTypeGivesTheSameLogWithAndWithoutAWindow)
{
    const std::vector<std::string> headless = RunClickAndType(DriverMode::Headless);
    const std::vector<std::string> xvfb = RunClickAndType(DriverMode::Xvfb);
    EXPECT_EQ(headless.size(), xvfb.size());
    for (size_t i = 0; i < headless.size() && i < xvfb.size(); ++i)
        if (headless[i] != xvfb[i]) {
            std::string context;
            for (size_t k = i > 12 ? i - 12 : 0; k < i + 4 && k < headless.size() && k < xvfb.size(); ++k)
                context += "\n  " + headless[k] + " / " + xvfb[k];
            ADD_FAILURE() << "entry " << i << ": " << headless[i] << " / " << xvfb[i] << context;
            break;
        }
    // The script reached the windows it meant to.
    EventLog check;
    check.entries = headless;
    EXPECT_EQ(check.Count("field:buttonPressed(0)"), 1u);
    EXPECT_EQ(check.Count("field:textInput(Hi)"), 1u);
    EXPECT_EQ(check.Count("field:keyPressed(8)"), 1u);
    EXPECT_EQ(check.Count("field:keyPressed(65)"), 1u);
    EXPECT_EQ(check.Count("button:doubleClick(0)"), 1u);
    EXPECT_EQ(check.Count("button.OnActivate(0)"), 3u) << "two presses and the double click";
}

} // namespace
