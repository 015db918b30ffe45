// The drawing of a window tree as deep as the explorer makes it for folders nested to the
// project's limit, under the X server: every level draws in every frame and the innermost
// window shows on the screen. The other passes at that depth: WindowWalk_test.cpp.
// Runs alone: another window on the shared X server would take the keyboard focus and with it
// the captured mouse mid-script.
// sanitize: serial
#include "base/Limits.h"
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;
using TestSupport::RecordingWindow;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The explorer's tree spends two nested windows on a folder (its row and the content that holds
// its members); one more level for the tree itself.
constexpr uint32_t kDepth = 2 * Qel::kMaxFolderDepth + 1;
constexpr uint32_t kInnermostColour = 0xFFE02000;

// A level without padding that fits its content, so that every level covers the innermost
// window's rectangle and none clips; it counts its draws, and the innermost fills itself.
class Level : public IWindow {
public:
    Level(uint32_t* draws, bool innermost) : draws_(draws), innermost_(innermost)
    {
        for (uint32_t axis = 0; axis < 2; ++axis)
            SetSizeSpec(axis, innermost ? LayoutSpec{Unit::kAbsolute, 0.4f} : LayoutSpec{Unit::kFit, 0.0f});
        SetColour(kInnermostColour);
    }
    float GetPadding(uint32_t) override { return 0.0f; }
    float GetSpacing(uint32_t) override { return 0.0f; }
    void Draw() override
    {
        ++*draws_;
        if (!innermost_)
            return;
        ModulateColor(drawnColour);
        RecordingWindow::FillQuad(this, drawnColour);
    }

    uint32_t drawnColour = 0; // the modulated colour of the last draw (0xAARRGGBB)

private:
    uint32_t* draws_;
    bool innermost_;
};

TEST(DeepWindowTreeDrawing, EveryLevelDrawsAndTheInnermostShows)
{
    constexpr uint32_t kFrames = 3;
    uint32_t draws = 0, drawsBefore = 0, drawsAfter = 0;
    float centre[2] = {0, 0};
    uint32_t shown = 0;
    PixelReader pixels;
    TestSupport::ScreenProjection projection;
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow& root) {
        IWindow* at = &root;
        for (uint32_t i = 0; i < kDepth; ++i) {
            const WindowPtr level(Qel::MakeCounted<Level>(&draws, i + 1 == kDepth).Get());
            ASSERT_TRUE(at->InsertChild(kAppend, level));
            at = level.Get();
        }
        Level* innermost = static_cast<Level*>(at);
        script.Frames(1).Do([&] { drawsBefore = draws; });
        script.Frames(kFrames).Do([&, innermost] {
            drawsAfter = draws;
            for (uint32_t axis = 0; axis < 2; ++axis)
                centre[axis] = innermost->GetPosition(axis) + innermost->GetSize(axis) / 2.0f;
            shown = innermost->drawnColour;
            projection.Take();
        });
        script.CapturePixels(&pixels, "widgets-deep-tree");
    });

    EXPECT_EQ(drawsAfter - drawsBefore, kFrames * kDepth) << "every level drew in every frame";
    const Qel::Vector2<float> p = projection.ToPixel(centre[0], centre[1]);
    ASSERT_NE(shown >> 24, 0u);
    EXPECT_TRUE(pixels.Is(p.x, p.y, shown & 0xFFFFFFu, 10)) << "the innermost window shows";
}

} // namespace
