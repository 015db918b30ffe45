// The ruler above the frame grid driven through the scripted input driver: the frame under the
// pointer (also with the grid scrolled, and none left of the ruler), hovering that only moves
// the grid's column highlight, and dragging with the left button that scrubs the current frame
// without recording anything.
#include "support/TimelineTesting.h"

#include "framework/widgets/ScrollBar.h"
#include "windows/timeline/PropertyListLabel.h"
#include "windows/timeline/TimeLabel.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Zorbel::Windows::RootWindow;
using FrameList = Ostrel::Windows::TimelineWindow::FrameList;
using TimeLabelView = Ostrel::Windows::TimelineWindow::TimeLabelView;

using TimeLabelTest = TimelineTest;

TimeLabelView* View(const TimelineRig& rig) { return rig.timeline->GetTimeLabel()->GetView(); }

// The timeline attached and laid out until the ruler has taken its place over the grid.
void AttachSettled(TimelineRig& rig, RootWindow& root)
{
    rig.Attach(root);
    root.Layout();
    root.Layout();
}

TEST_F(TimeLabelTest, RulerStandsOverTheGridsColumns)
{
    TimelineRig rig;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        AttachSettled(rig, root);
        script.Frames(1).Do([&] {
            Zorbel::Windows::Controls::Div* viewport = rig.Frames()->GetViewport();
            EXPECT_NEAR(View(rig)->GetPosition(0), viewport->GetPosition(0), 1e-5);
            EXPECT_NEAR(View(rig)->GetSize(0), viewport->GetSize(0), 1e-5);
            EXPECT_NEAR(rig.timeline->GetTimeLabel()->GetSize(1), rig.timeline->GetPropertyListLabel()->GetSize(1), 1e-5)
                << "both header strips line up";
        });
    });
}

TEST_F(TimeLabelTest, FrameUnderThePointer)
{
    struct Case {
        const char* name;
        float dx;     // from the ruler's left edge
        float scroll; // the grid's horizontal offset
        uint32_t frame;
    };
    const Case cases[] = {
        {"one and a half cells in", 0.0225f, 0.0f, 1},
        {"the edge, grid scrolled by ten and a half cells", 0.0005f, 0.1575f, 10},
        {"left of the ruler", -0.01f, 0.0f, TimeLabelView::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRig rig;
        uint32_t reported = 0;
        FrameList::Cell highlight;
        int32_t current = -1;
        uint32_t steps = 99;
        float aimed = 0.0f, arrived = -1.0f;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            rig.AddLayer("a")->PutNewFrameAt(0, nullptr);
            rig.composite->SetCurrentFrame(3);
            AttachSettled(rig, root);
            rig.ForgetHistory();
            if (c.scroll > 0.0f) {
                rig.Frames()->GetHorizontalBar()->SetValue(c.scroll);
                root.Layout();
                root.Layout();
            }
            TimeLabelView* view = View(rig);
            const float x = view->GetPosition(0) + c.dx, y = view->GetPosition(1) + view->GetSize(1) / 2;
            aimed = x;
            script.Frames(1).PointAt(x, y).Frames(2).Do([&] {
                // The pointer stands where it was aimed, also where no frame is reported.
                arrived = root.pointer[0];
                EXPECT_NEAR(rig.Frames()->GetHorizontalOffset(), c.scroll, 1e-6);
                reported = View(rig)->GetHoveredFrame();
                highlight = rig.Frames()->GetHoverCell();
                current = rig.composite->GetCurrentFrame();
                steps = rig.UndoSteps();
            });
        });
        EXPECT_NEAR(arrived, aimed, 1e-5) << "the pointer arrived";
        EXPECT_EQ(reported, c.frame);
        if (c.frame != TimeLabelView::kNone) {
            EXPECT_EQ(highlight.frame, c.frame) << "hovering moves the grid's column highlight";
            EXPECT_EQ(highlight.row, FrameList::kNone);
        }
        EXPECT_EQ(current, 3) << "hovering alone leaves the current frame";
        EXPECT_EQ(steps, 0u);
    }
}

TEST_F(TimeLabelTest, DraggingScrubsTheCurrentFrame)
{
    TimelineRig rig;
    FrameNotices notices;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("a")->PutNewFrameAt(0, nullptr);
        AttachSettled(rig, root);
        rig.ForgetHistory();
        rig.composite->OnCurrentFrameChanged.Connect(&notices, &FrameNotices::OnFrame);
        TimeLabelView* view = View(rig);
        const float left = view->GetPosition(0), y = view->GetPosition(1) + view->GetSize(1) / 2;
        auto at = [left](uint32_t frame) { return left + (float(frame) + 0.5f) * FrameList::kCellWidth; };
        script.Frames(1).PointAt(at(2), y).Frames(1).Do([&] {
            EXPECT_EQ(View(rig)->GetHoveredFrame(), 2u) << "the pointer arrived";
            EXPECT_TRUE(notices.entries.empty());
        });
        script.Press().Frames(1).PointAt(at(4), y).Frames(1).PointAt(at(7), y).Frames(1);
        script.Do([&] {
            EXPECT_EQ(rig.composite->GetCurrentFrame(), 7);
            ASSERT_FALSE(notices.entries.empty());
            EXPECT_EQ(notices.entries.front().frame, 2);
            EXPECT_EQ(notices.entries.back().frame, 7);
            bool sawFour = false;
            for (const FrameNotices::Entry& e : notices.entries) {
                sawFour = sawFour || e.frame == 4;
                EXPECT_EQ(e.sender, static_cast<const void*>(rig.Frames()));
                EXPECT_EQ(e.thread, std::this_thread::get_id());
            }
            EXPECT_TRUE(sawFour) << "the frames passed on the way";
            EXPECT_EQ(rig.UndoSteps(), 0u) << "scrubbing records nothing";
            EXPECT_FALSE(rig.project->GetCommandHistory().IsModified());
        });
        script.Release().Frames(1).Do([&] {
            rig.composite->OnCurrentFrameChanged.DisconnectObject(&notices);
        });
    });
}

} // namespace
