// The layout engine's units, flow and fill rules on small trees, and the root's layout passes:
// at most two relayouts per frame, OnGeometry only where values changed, nothing when nothing
// changed.
// sanitize: address
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using namespace Zorbel::Windows;
using TestSupport::EventLog;
using TestSupport::RecordingPtr;
using TestSupport::RecordingWindow;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr float kTolerance = 1e-6f;

// A container with settable flow answers.
class Box : public IWindow {
public:
    uint32_t childAlign[2] = {1, 3};
    uint32_t rowAlign = 2;
    float spacing = 0.003f;
    float padding = 0.003f;
    uint32_t GetChildAlign(uint32_t axis) override { return childAlign[axis]; }
    uint32_t GetRowAlign() override { return rowAlign; }
    float GetSpacing(uint32_t) override { return spacing; }
    float GetPadding(uint32_t) override { return padding; }
};
using BoxPtr = Qel::IntrusivePtr<Box>;

struct Layout : testing::Test {
    RootPtr root = Qel::MakeCounted<RootWindow>();

    BoxPtr MakeBox(IWindow* parent, LayoutSpec w, LayoutSpec h)
    {
        BoxPtr box = Qel::MakeCounted<Box>();
        box->SetSizeSpec(0, w);
        box->SetSizeSpec(1, h);
        parent->InsertChild(kAppend, box);
        return box;
    }
    WindowPtr MakeChild(IWindow* parent, LayoutSpec w, LayoutSpec h, uint32_t style = 0)
    {
        WindowPtr child = Qel::MakeCounted<IWindow>();
        child->SetSizeSpec(0, w);
        child->SetSizeSpec(1, h);
        child->SetStyleBits(style, true);
        parent->InsertChild(kAppend, child);
        return child;
    }
    // A box at the lower-left corner of the view with the given size.
    BoxPtr PlacedBox(float w, float h)
    {
        BoxPtr box = MakeBox(root.Get(), {15, w}, {15, h});
        box->SetPositionSpec(0, {21, 0.0f});
        box->SetPositionSpec(1, {21, 0.0f});
        return box;
    }
};

TEST_F(Layout, FitWidthOfARowOfThree)
{
    BoxPtr box = MakeBox(root.Get(), {1, 0}, {1, 0});
    MakeChild(box.Get(), {15, 0.1f}, {15, 0.05f});
    MakeChild(box.Get(), {15, 0.1f}, {15, 0.05f});
    MakeChild(box.Get(), {15, 0.1f}, {15, 0.05f}, Style::kRowBreak);
    root->Layout();
    EXPECT_NEAR(box->GetSize(0), 0.3f + 2 * 0.003f + 2 * 0.003f, kTolerance);
    EXPECT_NEAR(box->GetSize(1), 0.05f + 2 * 0.003f, kTolerance);
}

TEST_F(Layout, FillChildrenShareWhatIsLeftOfTheirRow)
{
    BoxPtr box = PlacedBox(1.006f, 0.5f);
    WindowPtr f1 = MakeChild(box.Get(), {0, 0}, {15, 0.05f});
    WindowPtr fixed = MakeChild(box.Get(), {15, 0.1f}, {0, 0});
    WindowPtr f2 = MakeChild(box.Get(), {0, 0}, {15, 0.03f});
    root->Layout();
    EXPECT_NEAR(f1->GetSize(0), (1.0f - 2 * 0.003f - 0.1f) / 2, kTolerance);
    EXPECT_NEAR(f2->GetSize(0), 0.447f, kTolerance);
    EXPECT_NEAR(fixed->GetSize(1), 0.05f, kTolerance) << "a fill height takes its row's height";
    // Left to right with the gap between.
    EXPECT_NEAR(f1->GetPosition(0), 0.003f, kTolerance);
    EXPECT_NEAR(fixed->GetPosition(0), 0.003f + 0.447f + 0.003f, kTolerance);
    EXPECT_NEAR(f2->GetPosition(0) + f2->GetSize(0), 1.003f, kTolerance);
}

TEST_F(Layout, PositionFromAPointReturnsToThePoint)
{
    BoxPtr box = PlacedBox(0.8f, 0.6f);
    WindowPtr w = MakeChild(box.Get(), {15, 0.1f}, {15, 0.1f});
    root->Layout();
    for (const float p : {0.1f, 0.4f, 0.75f}) {
        const LayoutSpec setting = PositionSpecFromPoint(w.Get(), 0, p);
        EXPECT_EQ(setting.unit, 10u);
        w->SetPositionSpec(0, setting);
        root->Layout();
        EXPECT_NEAR(w->GetPosition(0), p, kTolerance);
    }
    const LayoutSpec outside = PositionSpecFromPoint(w.Get(), 0, 2.0f);
    EXPECT_EQ(outside.unit, 23u);
    EXPECT_EQ(outside.value, 2.0f);
}

TEST_F(Layout, InheritFitsInsideFitParentsAndFillsElsewhere)
{
    BoxPtr fit = MakeBox(root.Get(), {1, 0}, {1, 0});
    WindowPtr a = MakeChild(fit.Get(), {3, 0}, {15, 0.05f});
    MakeChild(a.Get(), {15, 0.2f}, {15, 0.02f});
    BoxPtr fixed = PlacedBox(0.806f, 0.5f);
    WindowPtr b = MakeChild(fixed.Get(), {3, 0}, {15, 0.05f});
    MakeChild(b.Get(), {15, 0.2f}, {15, 0.02f});
    root->Layout();
    EXPECT_NEAR(a->GetSize(0), 0.2f + 2 * 0.003f, kTolerance);
    EXPECT_NEAR(b->GetSize(0), 0.8f, kTolerance);
}

TEST_F(Layout, RowsPackedAtTheTopWithBottomRowAlignment)
{
    BoxPtr box = PlacedBox(1.0f, 1.0f);
    box->rowAlign = 1;
    WindowPtr tall = MakeChild(box.Get(), {15, 0.1f}, {15, 0.2f});
    WindowPtr shortOne = MakeChild(box.Get(), {15, 0.1f}, {15, 0.05f}, Style::kRowBreak);
    WindowPtr next = MakeChild(box.Get(), {15, 0.1f}, {15, 0.1f});
    root->Layout();
    const float top = 1.0f - 0.003f;
    EXPECT_NEAR(tall->GetPosition(1), top - 0.2f, kTolerance);
    EXPECT_NEAR(shortOne->GetPosition(1), top - 0.2f, kTolerance) << "its lower edge on the row's";
    EXPECT_NEAR(next->GetPosition(1), top - 0.2f - 0.003f - 0.1f, kTolerance);
}

TEST_F(Layout, CentredRowsAreSpacedByTheGapAndCentredAsABlock)
{
    BoxPtr box = PlacedBox(1.0f, 1.0f);
    box->childAlign[1] = 2;
    WindowPtr r[3];
    const float h[3] = {0.1f, 0.2f, 0.05f};
    for (int i = 0; i < 3; ++i)
        r[i] = MakeChild(box.Get(), {15, 0.1f}, {15, h[i]}, Style::kRowBreak);
    root->Layout();
    const float block = 0.1f + 0.2f + 0.05f + 2 * 0.003f;
    EXPECT_NEAR(r[0]->GetPosition(1) + 0.1f, 0.5f + block / 2, kTolerance);
    EXPECT_NEAR(r[2]->GetPosition(1), 0.5f - block / 2, kTolerance);
    EXPECT_NEAR(r[0]->GetPosition(1) - (r[1]->GetPosition(1) + 0.2f), 0.003f, kTolerance);
    EXPECT_NEAR(r[1]->GetPosition(1) - (r[2]->GetPosition(1) + 0.05f), 0.003f, kTolerance);
}

TEST_F(Layout, RowsShareAFillHeight)
{
    BoxPtr box = PlacedBox(1.0f, 1.006f);
    WindowPtr fixed = MakeChild(box.Get(), {15, 0.1f}, {15, 0.1f}, Style::kRowBreak);
    WindowPtr f1 = MakeChild(box.Get(), {15, 0.1f}, {0, 0}, Style::kRowBreak);
    WindowPtr f2 = MakeChild(box.Get(), {15, 0.1f}, {0, 0}, Style::kRowBreak);
    root->Layout();
    EXPECT_NEAR(f1->GetSize(1), (1.0f - 2 * 0.003f - 0.1f) / 2, kTolerance);
    EXPECT_NEAR(f2->GetPosition(1), 0.003f, kTolerance);
    EXPECT_NEAR(CountInFlow(f2.Get(), 1), 3u, 0);
    EXPECT_EQ(CountInFlow(f2.Get(), 0), 1u);
}

TEST_F(Layout, ASizeThatDependsOnItselfFallsBackInsteadOfRecursing)
{
    BoxPtr box = PlacedBox(1.006f, 0.5f);
    // Its fill segment starts at its own position, which needs its own width.
    WindowPtr w = MakeChild(box.Get(), {0, 0}, {15, 0.1f});
    w->SetPositionSpec(0, {22, 0.5f});
    root->Layout();
    const float fallback = 1.0f; // all of the parent's space
    const float start = 0.5f - fallback / 2;
    EXPECT_NEAR(w->GetSize(0), 1.003f - start, kTolerance);
}

TEST_F(Layout, UnitTable)
{
    struct Case {
        uint32_t unit;
        float value;
        float size;
    };
    const Case cases[] = {
        {6, 0, 0.006f},  {7, 0, 0.024f},          {8, 0, 0.030f},          {9, 1, 0.024f},
        {9, 3, 3 * 0.024f + 2 * 0.003f}, {10, 0.5f, 0.5f * 0.994f}, {13, 0.25f, 0.25f * 0.994f},
        {14, 0.5f, 0.5f * 0.394f},       {20, 0.3f, 0.3f},          {25, 2, 0.048f},
        {26, 2, 0.054f}, {27, 5, 0.0f},
    };
    BoxPtr box = PlacedBox(1.0f, 0.4f);
    for (const Case& c : cases) {
        WindowPtr w = MakeChild(box.Get(), {c.unit, c.value}, {15, 0.1f}, Style::kOutOfFlow);
        root->Layout();
        EXPECT_NEAR(w->GetSize(0), c.size, kTolerance) << "unit " << c.unit;
        box->DetachChild(w.Get());
    }
}

TEST_F(Layout, RelayoutPassesAndGeometryNotices)
{
    EventLog log;
    log.framePasses = true;
    RecordingPtr a = RecordingWindow::MakeAt("a", &log, 0, 0, 0.1f, 0.1f);
    RecordingPtr b = RecordingWindow::MakeAt("b", &log, 0.2f, 0, 0.1f, 0.1f);
    root->InsertChild(kAppend, a);
    root->InsertChild(kAppend, b);
    root->Layout();
    EXPECT_EQ(log.Count("a.OnGeometry()"), 1u);
    EXPECT_EQ(log.Count("b.OnGeometry()"), 1u);

    log.Clear();
    root->Layout();
    EXPECT_EQ(root->GetLastLayoutPasses(), 0u) << "a frame with no change relays nothing out";
    EXPECT_EQ(log.Count("a.OnLayout()"), 0u);
    EXPECT_EQ(log.Count("a.OnGeometry()"), 0u);
    EXPECT_EQ(log.Count("a.OnLayoutDone()"), 1u);

    log.Clear();
    b->SetSizeSpec(0, {15, 0.15f});
    root->Layout();
    EXPECT_EQ(root->GetLastLayoutPasses(), 1u);
    EXPECT_EQ(log.Count("a.OnGeometry()"), 0u) << "a's values did not change";
    EXPECT_EQ(log.Count("b.OnGeometry()"), 1u);

    // A window that asks again in every layout pass: two passes, the rest waits.
    log.Clear();
    int layouts = 0;
    a->react = [&](RecordingWindow& w, const std::string& entry) {
        if (entry == "a.OnLayout()") {
            ++layouts;
            w.RequestRelayout();
        }
    };
    a->SetSizeSpec(1, {15, 0.2f});
    root->Layout();
    EXPECT_EQ(root->GetLastLayoutPasses(), 2u);
    EXPECT_EQ(layouts, 2);
    EXPECT_TRUE(root->IsRelayoutRequested());
    a->react = nullptr;
    a->log = b->log = nullptr;
}

TEST_F(Layout, AColumnOfRowsGivesTheSameAnswersInAnyOrder)
{
    // The per-row aggregates must not depend on which window is asked first.
    auto build = [&](RootPtr& r, std::vector<WindowPtr>& rows) {
        BoxPtr box = Qel::MakeCounted<Box>();
        box->SetSizeSpec(0, {15, 0.5f});
        box->SetSizeSpec(1, {15, 1.5f});
        box->SetPositionSpec(0, {21, 0});
        box->SetPositionSpec(1, {21, -0.75f});
        box->childAlign[1] = 2;
        r->InsertChild(kAppend, box);
        for (int i = 0; i < 40; ++i)
            rows.push_back(MakeChild(box.Get(), {0, 0}, {15, 0.01f + 0.001f * (i % 7)}, Style::kRowBreak));
    };
    RootPtr other = Qel::MakeCounted<RootWindow>();
    std::vector<WindowPtr> forward, backward;
    build(root, forward);
    build(other, backward);
    root->InvalidateGeometry();
    for (size_t i = 0; i < forward.size(); ++i)
        forward[i]->GetPosition(1);
    other->InvalidateGeometry();
    for (size_t i = backward.size(); i-- > 0;)
        backward[i]->GetPosition(1);
    for (size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(forward[i]->GetPosition(1)), std::bit_cast<uint32_t>(backward[i]->GetPosition(1)));
        EXPECT_EQ(forward[i]->GetSize(0), backward[i]->GetSize(0));
    }
}

} // namespace
