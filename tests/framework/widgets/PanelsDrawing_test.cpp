// Framed panels, tabs and dropped files in a real window under the X server: a floating Area
// drawn over a panel, a collapsed Area showing only its title bar and a tab control with a
// selected and a hovered tab, read back by pixels; a file dropped as an SDL drop event reaching
// the window under the pointer.
// Runs alone: another window on the shared X server would take the pointer mid-script.
// sanitize: serial
#include "framework/app/DroppedFiles.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/TabControl.h"
#include "framework/widgets/Text.h"
#include "support/GlyphCacheTesting.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::EventLog;
using TestSupport::InputScript;
using TestSupport::PixelReader;
using TestSupport::RecordingWindow;
using Strings = std::vector<std::string>;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

template <typename T>
T* Place(IWindow* parent, Qel::IntrusivePtr<T> w, float x, float y, float width, float height)
{
    T* placed = TestSupport::PlaceAt(parent, std::move(w), x, y, width, height);
    placed->SetOwnStateBits(State::kOwnActive, true);
    return placed;
}

void Paint(Div* div, uint32_t colour)
{
    div->SetStyleBits(Style::kDrawsItself, true);
    div->SetLookFlags(Div::kBackground);
    div->SetBackgroundColour(colour);
}

// Takes ".png" files only, and notes what the list held after the offer.
struct FileRules {
    Strings left;
    bool Accepts(IWindow*, Zorbel::Windows::Text path, bool* out)
    {
        *out = path.Length() > 4 && path.Text()[path.Length() - 1] == u'g';
        return true;
    }
    void Post(IWindow*)
    {
        if (Zorbel::DroppedFiles::GetCount() == 0)
            return;
        left.clear();
        for (uint32_t i = 0; i < Zorbel::DroppedFiles::GetCount(); ++i)
            left.push_back(RecordingWindow::Utf8(Zorbel::DroppedFiles::GetPath(i)));
    }
};

struct PanelsDrawing : TestSupport::GlyphDrawingTest {
    uint32_t At(float x, float y) const
    {
        const Qel::Vector2<float> p = projection.ToPixel(x, y);
        uint32_t c = 0;
        EXPECT_TRUE(pixels.At(p.x, p.y, c)) << x << "," << y;
        return c;
    }
    static int Difference(uint32_t a, uint32_t b)
    {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return d;
    }

    PixelReader pixels;
    TestSupport::ScreenProjection projection;
};

TEST_F(PanelsDrawing, FloatingCollapsedAndTabbedPanelsAndADroppedFile)
{
    EventLog log;
    FileRules rules;
    InputScript script(DriverMode::Xvfb);
    TabControl* tabs = nullptr;
    Area* collapsed = nullptr;
    std::vector<uint32_t> builds[2];
    float bar = 0, collapsedHeight = 0;
    float tabPoint[3][2] = {};
    script.AcceptDroppedFiles();
    script.Run([&](RootWindow& root) {
        root.events.postUpdate.Connect(&rules, &FileRules::Post);
        // Added first, yet drawn above the panel.
        Area* floating = Place(&root, Qel::MakeCounted<Area>(Area::kFloating | Area::kTitleBar), -0.6f, -0.3f, 0.6f, 0.5f);
        Paint(floating->GetBody(), 0xFF0000C0u);
        Paint(Place(&root, Qel::MakeCounted<Div>(0u), -0.9f, -0.6f, 0.8f, 0.8f), 0xFFC00000u);

        collapsed = Place(&root, Qel::MakeCounted<Area>(Area::kTitleBar | Area::kCollapseButton), 0.1f, 0.1f, 0.6f, 0.0f);
        collapsed->SetSizeSpec(1, {Unit::kFit, 0.0f});
        collapsed->GetTitleBar()->GetTitle()->SetText(u"Log");
        Paint(collapsed->GetBody(), 0xFF00C000u);
        collapsed->GetBody()->SetSizeSpec(1, {Unit::kAbsolute, 0.3f});
        collapsed->SetExpanded(false, true);

        tabs = Place(&root, Qel::MakeCounted<TabControl>(), -0.5f, 0.22f, 0.7f, 0.3f);
        for (const char16_t* label : {u"Footage", u"Composite", u"Movie"})
            tabs->AddPage(label, BindKey());

        auto bin = RecordingWindow::MakeAt("bin", &log, 0.3f, -0.35f, 0.3f, 0.2f);
        // A unit of its own: files dropped on it are its, not the root's.
        bin->SetStyleBits(Style::kDragUnit, true);
        bin->events.acceptsFiles.Connect(&rules, &FileRules::Accepts);
        root.InsertChild(kAppend, bin);

        script.Frames(2).PointAt(tabs->GetTab(1)).Frames(2).Do([&] {
            projection.Take();
            bar = collapsed->GetTitleBar()->GetSize(1);
            collapsedHeight = collapsed->GetSize(1);
            for (uint32_t i = 0; i < 3; ++i) {
                Tab* t = tabs->GetTab(i);
                builds[0].push_back(t->GetShapeBuilds());
                tabPoint[i][0] = t->GetPosition(0) + t->GetSize(0) / 2;
                tabPoint[i][1] = t->GetPosition(1) + t->GetSize(1) * 0.3f;
            }
        });
        script.CapturePixels(&pixels, "widgets-panels");
        script.Frames(4).Do([&] {
            for (uint32_t i = 0; i < 3; ++i)
                builds[1].push_back(tabs->GetTab(i)->GetShapeBuilds());
        });
        script.PointAt(bin.Get()).DropFiles({"/tmp/x.png", "/tmp/y.txt"}).Frames(2);
    });

    // The dropped files.
    Strings offers;
    for (const std::string& e : log.entries)
        if (e.find("iles") != std::string::npos)
            offers.push_back(e);
    EXPECT_EQ(offers, (Strings{"bin:acceptsFiles(/tmp/x.png)", "bin:filesDropped(/tmp/x.png)", "bin.OnFilesDropped(/tmp/x.png)",
                               "bin:acceptsFiles(/tmp/y.txt)"}));
    EXPECT_EQ(rules.left, Strings{"/tmp/y.txt"});

    // Each tab's shape was built once for its size and not again while idle.
    EXPECT_EQ(builds[0], builds[1]);
    for (uint32_t b : builds[0])
        EXPECT_GE(b, 1u);

    ASSERT_GT(pixels.width, 0);
    const uint32_t clear = At(0.85f, 0.0f);
    // The floating Area's body over the panel, the panel beside it.
    const uint32_t overlap = At(-0.3f, -0.2f), panel = At(-0.8f, -0.5f);
    EXPECT_GT(overlap & 0xFFu, 0x80u) << std::hex << overlap;
    EXPECT_LT((overlap >> 16) & 0xFFu, 0x40u) << std::hex << overlap;
    EXPECT_GT((panel >> 16) & 0xFFu, 0x80u) << std::hex << panel;
    // The collapsed Area: its title bar at the bottom, nothing of the body above it.
    EXPECT_GT(bar, 0.0f);
    EXPECT_NEAR(collapsedHeight, bar, 0.01f) << "only the title bar is left";
    EXPECT_GT(Difference(At(0.3f, 0.1f + bar / 2), clear), 5) << "the title bar";
    EXPECT_LT(Difference(At(0.3f, 0.1f + bar + 0.1f), clear), 3) << "no body";
    // Selected, hovered and plain tabs differ.
    uint32_t c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = At(tabPoint[i][0], tabPoint[i][1]);
    EXPECT_GT(Difference(c[0], c[1]), 6) << std::hex << c[0] << " " << c[1];
    EXPECT_GT(Difference(c[1], c[2]), 6) << std::hex << c[1] << " " << c[2];
    EXPECT_GT(Difference(c[0], c[2]), 6) << std::hex << c[0] << " " << c[2];
}

} // namespace

namespace {

// The pointer on the first and the last pixel row of the window: the mouse stays captured there
// (the input driver fails the test when it is lost) and a click reaches the window under it.
TEST(WindowEdges, TopAndBottomRowsKeepTheCaptureAndTakeClicks)
{
    EventLog log;
    InputScript script(DriverMode::Xvfb);
    TestSupport::RecordingPtr top, bottom;
    int32_t rows[2] = {-1, -1};
    int32_t height = 0;
    script.Run([&](RootWindow& root) {
        const float edge = root.GetSize(1) > 0 ? root.GetPosition(1) + root.GetSize(1) : 0.75f;
        top = RecordingWindow::MakeAt("top", &log, -0.2f, edge - 0.01f, 0.4f, 0.01f);
        bottom = RecordingWindow::MakeAt("bottom", &log, -0.2f, -edge, 0.4f, 0.01f);
        root.InsertChild(kAppend, top);
        root.InsertChild(kAppend, bottom);
        script.Frames(2).Do([&] { log.Clear(); });
        const auto onRow = [&](float y, int32_t& row) {
            script.PointAt(0.0f, y).Frames(4).Do([&] {
                row = Zorbel::GetFrameState().input.y;
                height = Zorbel::Display::GetClientSize().height;
            });
            script.Click().Frames(4);
        };
        // The middle of the first and the last pixel row: the system reports rows 0 to
        // height - 1, and a target past them would take the pointer off the window.
        const int32_t pixels = Zorbel::Display::GetClientSize().height;
        const float half = pixels > 0 ? edge / float(pixels) : 0.0f;
        onRow(edge - half, rows[0]);
        onRow(-edge + half, rows[1]);
    });
    for (auto* w : {top.Get(), bottom.Get()})
        w->log = nullptr;
    EXPECT_EQ(rows[0], 0) << "the top row";
    EXPECT_EQ(rows[1], height - 1) << "the bottom row";
    EXPECT_EQ(log.Count("top:buttonPressed(0)"), 1u);
    EXPECT_EQ(log.Count("bottom:buttonPressed(0)"), 1u);
}

} // namespace
