// The tab control without a window: adding pages, selection by the application and by any
// pointer button, out-of-range indices, and the focus of a page that is hidden and shown again.
// sanitize: address
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/TabControl.h"
#include "support/GlyphCacheTesting.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::RecordingWindow;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

struct Events {
    std::vector<std::string> log;
    bool Added(TabControl&, uint32_t i)
    {
        log.push_back("added " + std::to_string(i));
        return false;
    }
    bool Selected(TabControl&, uint32_t i)
    {
        log.push_back("selected " + std::to_string(i));
        return true;
    }
};

TabControlPtr MakeControl(IWindow* parent, Events* events, int pages)
{
    TabControlPtr control = Qel::MakeCounted<TabControl>();
    control->SetPositionSpec(0, {Unit::kAt, -0.5f});
    control->SetPositionSpec(1, {Unit::kAt, -0.5f});
    control->SetSizeSpec(0, {Unit::kAbsolute, 1.0f});
    control->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    if (parent) {
        parent->InsertChild(kAppend, control);
        control->SetOwnStateBits(State::kOwnActive, true);
    }
    control->pageAddedEvent.Connect(events, &Events::Added);
    control->selectionEvent.Connect(events, &Events::Selected);
    static const char16_t* const kLabels[] = {u"Footage", u"Composite", u"Movie"};
    for (int i = 0; i < pages; ++i)
        control->AddPage(kLabels[i % 3], BindKey());
    return control;
}

std::string Visible(TabControl* control)
{
    std::string out;
    for (uint32_t i = 0; i < control->GetPageCount(); ++i)
        out += control->GetPage(i)->HasStyle(Style::kVisible) ? '1' : '0';
    return out;
}

TEST(TabControl, AddedPagesAndSelection)
{
    Events events;
    TabControlPtr control = MakeControl(nullptr, &events, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(control->AddPage(u"Page", BindKey()), nullptr);
    EXPECT_EQ(events.log, (std::vector<std::string>{"added 0", "added 1", "added 2"}));
    EXPECT_EQ(control->GetSelected(), 0u);
    EXPECT_EQ(Visible(control.Get()), "100");
    EXPECT_EQ(control->GetTab(0)->GetSizeSpec(0).unit, Unit::kFit);
    EXPECT_EQ(control->GetTab(1)->GetSizeSpec(0).unit, Unit::kFitOrLess);

    events.log.clear();
    control->Select(2, false);
    EXPECT_EQ(events.log, std::vector<std::string>{"selected 2"});
    EXPECT_EQ(Visible(control.Get()), "001");
    EXPECT_EQ(control->GetTab(2)->GetSizeSpec(0).unit, Unit::kFit);
    EXPECT_EQ(control->GetTab(0)->GetSizeSpec(0).unit, Unit::kFitOrLess);
    control->Select(2, false);
    control->Select(5, false);
    control->Select(TabControl::kNone, false);
    EXPECT_EQ(events.log.size(), 1u) << "again or out of range: nothing";
    EXPECT_EQ(control->GetSelected(), 2u);
    EXPECT_EQ(Visible(control.Get()), "001");
    control->Select(1, true);
    EXPECT_EQ(events.log.size(), 1u) << "silent";
    EXPECT_EQ(control->GetSelected(), 1u);
    EXPECT_EQ(control->GetPage(3), nullptr);
    EXPECT_TRUE(control->GetTabKey(7) == BindKey());
}

// Labels measure their text, so the tabs have widths to be pointed at.
struct Tabs : testing::Test {
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    void SetUp() override { Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    void TearDown() override
    {
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

TEST_F(Tabs, AnyButtonSelectsAndTheSelectedTabFiresNothing)
{
    Events events;
    TabControlPtr control;
    uint32_t selected[3] = {};
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        control = MakeControl(&root, &events, 3);
        script.Frames(1).PointAt(control->GetTab(0)).Click(0).Frames(1).Do([&] { selected[0] = control->GetSelected(); });
        script.PointAt(control->GetTab(1)).Click(1).Frames(1).Do([&] { selected[1] = control->GetSelected(); });
        script.PointAt(control->GetTab(2)).Click(0).Frames(1).Do([&] { selected[2] = control->GetSelected(); });
    });
    EXPECT_EQ(selected[0], 0u);
    EXPECT_EQ(selected[1], 1u) << "the right button selects too";
    EXPECT_EQ(selected[2], 2u);
    EXPECT_EQ(events.log, (std::vector<std::string>{"added 0", "added 1", "added 2", "selected 1", "selected 2"}));
}

TEST_F(Tabs, FocusOnAHiddenPageReturnsWhenShown)
{
    Events events;
    TabControlPtr control;
    std::vector<std::string> focus;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        control = MakeControl(&root, &events, 2);
        auto field = RecordingWindow::MakeAt("field", nullptr, -0.4f, -0.4f, 0.2f, 0.05f);
        field->SetStyleBits(Style::kFocusable, true);
        control->GetPage(0)->InsertChild(kAppend, field);
        const auto note = [&] { focus.push_back(RecordingWindow::NameOf(root.focus)); };
        script.Frames(1).PointAt(field.Get()).Click().Frames(1).Do(note);
        script.Do([&] { control->Select(1, false); }).Frames(1).Do(note);
        script.Do([&] { control->Select(0, false); }).Frames(1).Do(note);
    });
    EXPECT_EQ(focus, (std::vector<std::string>{"field", "-", "field"}));
}

} // namespace
