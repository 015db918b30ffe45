// The framed panel driven by the scripted input driver without a window: moving by the title
// bar or the body, resizing from edges and corners with the minimum size, the end of the
// capture, disabled and floating Areas, collapsing and closing.
// sanitize: address
#include "framework/widgets/Area.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <cmath>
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
constexpr float kX = -0.3f, kY = -0.3f, kW = 0.6f, kH = 0.5f;

// The cursor each frame asked for, read after the roots' update.
std::vector<uint32_t> g_cursors;
bool RecordCursor()
{
    g_cursors.push_back(Zorbel::GetFrameState().requestedCursor);
    return true;
}

AreaPtr MakeArea(IWindow* parent, uint32_t flags, float x = kX, float y = kY, float w = kW, float h = kH)
{
    AreaPtr area = Qel::MakeCounted<Area>(flags);
    area->SetPositionSpec(0, {Unit::kAt, x});
    area->SetPositionSpec(1, {Unit::kAt, y});
    area->SetSizeSpec(0, {Unit::kAbsolute, w});
    area->SetSizeSpec(1, {Unit::kAbsolute, h});
    parent->InsertChild(kAppend, area);
    // As if clicked: top-level windows are attached inactive.
    area->SetOwnStateBits(State::kOwnActive, true);
    return area;
}

struct Rect {
    float x, y, w, h;
};
Rect RectOf(IWindow* w) { return {w->GetPosition(0), w->GetPosition(1), w->GetSize(0), w->GetSize(1)}; }

struct Areas : testing::Test {
    InputScript script{DriverMode::Headless};
    void SetUp() override { g_cursors.clear(); }
    void Watch() { Zorbel::Application::GetCallbacks().postUpdate = &RecordCursor; }
};

TEST_F(Areas, CornerPressResizesLeftAndBottomOnly)
{
    AreaPtr area;
    Rect before{}, after{};
    uint32_t edges = 0;
    script.Run([&](RootWindow& root) {
        Watch();
        area = MakeArea(&root, Area::kTitleBar | Area::kMovable | Area::kResizable);
        script.Frames(1).Do([&] { before = RectOf(area.Get()); });
        script.PointAt(kX + 0.005f, kY + 0.005f).Press().Frames(1).Do([&] {
            edges = area->GetResizeEdges();
            g_cursors.clear();
        });
        script.PointAt(kX - 0.05f, kY - 0.1f).Frames(2).Do([&] { after = RectOf(area.Get()); });
        script.Release().Frames(1).Do([&] { EXPECT_EQ(root.capture, nullptr); });
    });
    EXPECT_EQ(edges, Area::kLeft | Area::kBottom);
    ASSERT_FALSE(g_cursors.empty());
    EXPECT_EQ(g_cursors.front(), 6u);
    EXPECT_NEAR(after.x, kX - 0.055f, 1e-5);
    EXPECT_NEAR(after.y, kY - 0.105f, 1e-5);
    EXPECT_NEAR(after.x + after.w, before.x + before.w, 1e-5) << "the right edge stays";
    EXPECT_NEAR(after.y + after.h, before.y + before.h, 1e-5) << "the top edge stays";
}

TEST_F(Areas, LeftEdgeDragNarrowsDownToTheMinimum)
{
    struct Case {
        float d;
        bool clamped;
    };
    for (const Case c : {Case{0.1f, false}, Case{0.4f, false}, Case{2.0f, true}}) {
        AreaPtr area;
        Rect after{};
        float minimum = 0;
        InputScript run(DriverMode::Headless);
        run.Run([&](RootWindow& root) {
            area = MakeArea(&root, Area::kTitleBar | Area::kResizable);
            run.PointAt(kX + 0.004f, kY + kH / 2).Press().Frames(1);
            run.PointAt(kX + 0.004f + c.d, kY + kH / 2).Frames(2).Do([&] {
                after = RectOf(area.Get());
                minimum = area->MinimumSize(0);
            });
            run.Release().Frames(1);
        });
        EXPECT_NEAR(minimum, 2 * Area::kEdgeMargin, 1e-6);
        if (c.clamped) {
            EXPECT_NEAR(after.w, minimum, 1e-5) << c.d;
        } else {
            EXPECT_NEAR(after.w, kW - c.d, 1e-5) << c.d;
            EXPECT_NEAR(after.x, kX + c.d, 1e-5) << c.d;
        }
        EXPECT_NEAR(after.x + after.w, kX + kW, 1e-5) << c.d << ": the right edge stays";
    }
}

TEST_F(Areas, BottomEdgeStopsAtMarginsAndTitleBar)
{
    AreaPtr area;
    Rect after{};
    float bar = 0;
    script.Run([&](RootWindow& root) {
        area = MakeArea(&root, Area::kTitleBar | Area::kCloseButton | Area::kResizable);
        script.PointAt(0.0f, kY + 0.004f).Press().Frames(1);
        script.PointAt(0.0f, 0.9f).Frames(2).Do([&] {
            after = RectOf(area.Get());
            bar = area->GetTitleBar()->GetSize(1);
        });
        script.Release().Frames(1);
    });
    EXPECT_GT(bar, 0.0f);
    EXPECT_NEAR(after.h, 2 * Area::kEdgeMargin + bar, 1e-5);
    EXPECT_NEAR(after.y + after.h, kY + kH, 1e-5);
}

TEST_F(Areas, MovesByTitleBarOnlyOrByBodyWithoutOne)
{
    struct Case {
        uint32_t flags;
        bool byBody;
        bool moves;
    };
    const Case cases[] = {
        {Area::kTitleBar | Area::kMovable, false, true},
        {Area::kTitleBar | Area::kMovable, true, false},
        {Area::kFloating | Area::kMovable, true, true},
    };
    for (const Case& c : cases) {
        AreaPtr area;
        Rect after{};
        float expected[2] = {0, 0};
        LayoutSpec setting[2];
        InputScript run(DriverMode::Headless);
        run.Run([&](RootWindow& root) {
            area = MakeArea(&root, c.flags);
            IWindow* grip = c.byBody ? static_cast<IWindow*>(area->GetBody()) : area->GetTitleBar();
            run.Frames(1).PointAt(grip).Press().Frames(1);
            run.PointAt(0.31f, 0.123f).Frames(1).Do([&] {
                for (int a = 0; a < 2; ++a)
                    expected[a] = root.pointer[a] - root.captureAnchor[a];
            });
            run.Frames(1).Do([&] {
                after = RectOf(area.Get());
                setting[0] = area->GetPositionSpec(0);
                setting[1] = area->GetPositionSpec(1);
            });
            run.Release().Frames(1);
        });
        if (c.moves) {
            EXPECT_NEAR(after.x, expected[0], 1e-6) << c.flags;
            EXPECT_NEAR(after.y, expected[1], 1e-6) << c.flags;
            for (const LayoutSpec& s : setting)
                EXPECT_TRUE(s.unit == Unit::kRootPosition || s.unit == Unit::kRelativeCentre) << s.unit;
        } else {
            EXPECT_NEAR(after.x, kX, 1e-6) << c.flags;
            EXPECT_NEAR(after.y, kY, 1e-6) << c.flags;
        }
    }
}

TEST_F(Areas, RelativePlaceSurvivesResizingTheParent)
{
    AreaPtr area;
    IWindow* panel = nullptr;
    float share[2] = {0, 0};
    float setting = 0;
    script.Run([&](RootWindow& root) {
        auto holder = RecordingWindow::MakeAt("panel", nullptr, -0.8f, -0.8f, 1.6f, 1.6f);
        panel = holder.Get();
        root.InsertChild(kAppend, holder);
        area = MakeArea(panel, Area::kTitleBar | Area::kMovable, -0.5f, -0.5f, 0.4f, 0.3f);
        script.Frames(1).PointAt(area->GetTitleBar()).Press().Frames(1).PointAt(0.1f, 0.2f).Frames(2);
        script.Release().Frames(1).Do([&] {
            setting = static_cast<float>(area->GetPositionSpec(0).unit);
            // Where the centre lies across the panel's room.
            share[0] = (area->GetPosition(0) + area->GetSize(0) / 2 - panel->GetPosition(0)) / panel->GetSize(0);
            static_cast<RecordingWindow*>(panel)->Place(-0.9f, -0.8f, 1.2f, 1.6f);
        });
        script.Frames(2).Do([&] {
            share[1] = (area->GetPosition(0) + area->GetSize(0) / 2 - panel->GetPosition(0)) / panel->GetSize(0);
        });
    });
    EXPECT_EQ(setting, static_cast<float>(Unit::kRelativeCentre));
    EXPECT_NE(share[0], 0.0f);
    // The fraction is of the room left beside the Area, so the centre's share moves a little;
    // the Area's offset from the panel's start scales with the room.
    EXPECT_NEAR(share[1], share[0], 0.1);
}

TEST_F(Areas, CaptureEndsWhenInputIsConsumedAndDisabledAreasStay)
{
    AreaPtr area;
    bool consume = false;
    IWindow* captured = nullptr;
    IWindow* released = reinterpret_cast<IWindow*>(1);
    script.Run([&](RootWindow& root) {
        auto greedy = RecordingWindow::MakeAt("greedy", nullptr, 0.8f, 0.8f, 0.05f, 0.05f);
        greedy->onUpdate = [&](RecordingWindow&) {
            if (consume)
                Zorbel::GetFrameState().inputConsumed = true;
        };
        root.InsertChild(kAppend, greedy);
        area = MakeArea(&root, Area::kTitleBar | Area::kMovable);
        script.Frames(1).PointAt(area->GetTitleBar()).Press().Frames(1).Do([&] { captured = root.capture; });
        script.Do([&] { consume = true; }).Frames(1).Do([&] {
            released = root.capture;
            consume = false;
        });
        script.Release().Frames(1);
    });
    EXPECT_EQ(captured, area.Get());
    EXPECT_EQ(released, nullptr);

    Rect after{};
    InputScript run(DriverMode::Headless);
    run.Run([&](RootWindow& root) {
        area = MakeArea(&root, Area::kTitleBar | Area::kMovable | Area::kResizable);
        area->SetDisabled(true);
        run.Frames(1).PointAt(kX + 0.004f, 0.0f).Press().PointAt(kX + 0.2f, 0.0f).Frames(1);
        run.Release().PointAt(0.0f, kY + kH - 0.01f).Press().PointAt(0.2f, 0.3f).Frames(1).Do([&] {
            after = RectOf(area.Get());
            EXPECT_EQ(root.capture, nullptr);
        });
        run.Release().Frames(1);
    });
    EXPECT_NEAR(after.x, kX, 1e-6);
    EXPECT_NEAR(after.y, kY, 1e-6);
    EXPECT_NEAR(after.w, kW, 1e-6);
}

TEST_F(Areas, FloatingAreasAreHitAboveAndComeToTheFront)
{
    AreaPtr a, b;
    IWindow *under = nullptr, *before = nullptr, *after = nullptr;
    script.Run([&](RootWindow& root) {
        auto panel = RecordingWindow::MakeAt("panel", nullptr, -0.5f, -0.5f, 1.0f, 1.0f);
        a = MakeArea(&root, Area::kFloating, -0.4f, -0.4f, 0.4f, 0.4f);
        b = MakeArea(&root, Area::kFloating, -0.2f, -0.2f, 0.4f, 0.4f);
        // Added after both, yet below them.
        root.InsertChild(kAppend, panel);
        script.Frames(1).Do([&] {
            under = root.HitTest(-0.3f, -0.3f);
            before = root.HitTest(-0.1f, -0.1f);
        });
        script.PointAt(-0.3f, -0.3f).Click().Frames(1).Do([&] { after = root.HitTest(-0.1f, -0.1f); });
    });
    EXPECT_EQ(under, a->GetBody());
    EXPECT_EQ(before, b->GetBody());
    EXPECT_EQ(after, a->GetBody()) << "pressed, a came to the front";
}

// --- Title bar buttons --------------------------------------------------------------------------------------

struct Calls {
    std::vector<std::string> log;
    bool closeAnswer = false;
    bool Expand(Area&, bool shown)
    {
        log.push_back(shown ? "expand(true)" : "expand(false)");
        return false;
    }
    bool Close(Area& area)
    {
        log.push_back(area.HasState(State::kOwnClosing) ? "close(closing)" : "close");
        return closeAnswer;
    }
};

class LoggingArea : public Area {
public:
    LoggingArea(uint32_t flags, Calls* calls) : Area(flags), calls_(calls) {}
    void OnExpandChanged(bool shown) override { calls_->log.push_back(shown ? "OnExpand(true)" : "OnExpand(false)"); }
    void OnClose() override { calls_->log.push_back(HasState(State::kOwnClosing) ? "OnClose(closing)" : "OnClose"); }

private:
    Calls* calls_;
};

Button* ButtonWithGlyph(Area* area, uint32_t glyph)
{
    AreaFrame* bar = area->GetTitleBar();
    for (uint32_t i = 0; i < bar->ChildCount(); ++i)
        if (Button* b = WindowCast<Button>(bar->ChildAt(i)))
            if (Mark* m = WindowCast<Mark>(b->ChildAt(0)); m && (m->style == glyph || (glyph == 9 && m->style == 10)))
                return b;
    return nullptr;
}

// A silent set (a saved state restored) fires nothing but still turns the arrow with the body.
TEST_F(Areas, CollapseSwitchesBodyAndGlyphSilentSetFiresNothing)
{
    Calls calls;
    Qel::IntrusivePtr<LoggingArea> area;
    std::vector<uint32_t> glyphs;
    std::vector<bool> bodyIn;
    script.Run([&](RootWindow& root) {
        area = Qel::MakeCounted<LoggingArea>(Area::kTitleBar | Area::kCollapseButton, &calls);
        area->SetSizeSpec(0, {Unit::kAbsolute, 0.6f});
        root.InsertChild(kAppend, area);
        area->expandEvent.Connect(&calls, &Calls::Expand);
        const auto note = [&] {
            glyphs.push_back(area->GetTitleBar()->GetCollapseGlyph()->style);
            bodyIn.push_back(area->GetBody()->GetParent() != nullptr);
        };
        script.Frames(1).PointAt(ButtonWithGlyph(area.Get(), 9)).Click().Frames(1).Do(note);
        script.Click().Frames(1).Do(note);
        script.Do([&] { area->SetExpanded(false, true); }).Frames(1).Do(note);
        script.Do([&] { area->SetExpanded(true, true); }).Frames(1).Do(note);
    });
    EXPECT_EQ(calls.log, (std::vector<std::string>{"expand(false)", "OnExpand(false)", "expand(true)", "OnExpand(true)"}));
    EXPECT_EQ(glyphs, (std::vector<uint32_t>{9, 10, 9, 10}));
    EXPECT_EQ(bodyIn, (std::vector<bool>{false, true, false, true}));
}

TEST_F(Areas, CloseButtonClosesAfterListenerWhateverItAnswers)
{
    for (const bool answer : {false, true}) {
        Calls calls;
        calls.closeAnswer = answer;
        Qel::IntrusivePtr<LoggingArea> area;
        uint32_t children = 1;
        InputScript run(DriverMode::Headless);
        run.Run([&](RootWindow& root) {
            area = Qel::MakeCounted<LoggingArea>(Area::kTitleBar | Area::kCloseButton, &calls);
            area->SetSizeSpec(0, {Unit::kAbsolute, 0.6f});
            area->SetSizeSpec(1, {Unit::kAbsolute, 0.3f});
            root.InsertChild(kAppend, area);
            area->closeEvent.Connect(&calls, &Calls::Close);
            run.Frames(1).PointAt(ButtonWithGlyph(area.Get(), 0)).Click().Frames(2).Do([&] {
                children = root.ChildCount();
            });
        });
        // Told before the Area closed.
        const std::vector<std::string> expected =
            answer ? std::vector<std::string>{"close"} : std::vector<std::string>{"close", "OnClose"};
        EXPECT_EQ(calls.log, expected) << answer;
        EXPECT_EQ(children, 0u) << answer << ": it left its parent";
    }
}

TEST(AreaCursor, EdgesGiveShapes)
{
    EXPECT_EQ(Area::EdgeCursor(0), 0u);
    EXPECT_EQ(Area::EdgeCursor(Area::kLeft), 4u);
    EXPECT_EQ(Area::EdgeCursor(Area::kRight), 4u);
    EXPECT_EQ(Area::EdgeCursor(Area::kTop), 5u);
    EXPECT_EQ(Area::EdgeCursor(Area::kBottom), 5u);
    EXPECT_EQ(Area::EdgeCursor(Area::kLeft | Area::kBottom), 6u);
    EXPECT_EQ(Area::EdgeCursor(Area::kRight | Area::kTop), 6u);
    EXPECT_EQ(Area::EdgeCursor(Area::kLeft | Area::kTop), 7u);
    EXPECT_EQ(Area::EdgeCursor(Area::kRight | Area::kBottom), 7u);
}

} // namespace
