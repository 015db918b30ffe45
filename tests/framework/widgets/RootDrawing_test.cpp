// The root's drawing under the X server, read back by pixels: clipping of overflowing children
// (and none for a small overflow), nested clips, the popup layer over later siblings, dimming of
// inactive windows in steps, the highlight tint, ghosting, and a clean stencil after rendering.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using TestSupport::DriverMode;
using TestSupport::EventLog;
using TestSupport::InputScript;
using TestSupport::PixelReader;
using TestSupport::RecordingPtr;
using TestSupport::RecordingWindow;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint32_t kPanel = 0x000000; // the panel under the test windows

struct Drawing : testing::Test {
    EventLog log;
    PixelReader pixels;
    std::vector<uint8_t> stencil;
    TestSupport::ScreenProjection projection;

    RecordingPtr Add(IWindow* parent, const char* name, float x, float y, float w, float h, uint32_t colour)
    {
        RecordingPtr window = RecordingWindow::MakeAt(name, &log, x, y, w, h);
        window->drawQuad = true;
        window->SetColour(colour);
        parent->InsertChild(kAppend, window);
        return window;
    }
    bool At(float x, float y, uint32_t rgb, int tolerance = 10)
    {
        const Qel::Vector2<float> p = projection.ToPixel(x, y);
        uint32_t got = 0;
        pixels.At(p.x, p.y, got);
        const bool ok = pixels.Is(p.x, p.y, rgb, tolerance);
        if (!ok)
            ADD_FAILURE() << "at " << x << "," << y << " expected " << std::hex << rgb << " got " << got;
        return ok;
    }
    static bool StencilClear(const std::vector<uint8_t>& values)
    {
        for (uint8_t v : values)
            if (v != 0)
                return false;
        return !values.empty();
    }
};

TEST_F(Drawing, ClipsPopupsDimmingTintAndGhosting)
{
    InputScript script(DriverMode::Xvfb);
    RecordingPtr main, farChild, nearChild, outer, middle, inner, box, popup, later, idle, tinted, ghost;
    script.Run([&](RootWindow& root) {
        // Everything to compare at full brightness sits in one active panel.
        main = Add(&root, "main", -0.95f, -0.7f, 1.9f, 1.4f, 0xFF000000);
        // A child 0.02 beyond its parent's right edge: the parent clips all its children.
        RecordingPtr clipper = Add(main.Get(), "clipper", -0.9f, 0.2f, 0.3f, 0.3f, 0xFF0000A0);
        farChild = Add(clipper.Get(), "far", -0.8f, 0.25f, 0.22f, 0.1f, 0xFFE00000);
        // A child 0.005 beyond: no clipping.
        RecordingPtr loose = Add(main.Get(), "loose", -0.5f, 0.2f, 0.3f, 0.3f, 0xFF0000A0);
        nearChild = Add(loose.Get(), "near", -0.4f, 0.25f, 0.205f, 0.1f, 0xFFE00000);
        // Nested clips: the grandchild shows only inside both rectangles.
        outer = Add(main.Get(), "outer", -0.1f, 0.2f, 0.3f, 0.3f, 0xFF004000);
        middle = Add(outer.Get(), "middle", 0.0f, 0.1f, 0.3f, 0.3f, 0xFF008000);
        inner = Add(middle.Get(), "inner", -0.05f, 0.15f, 0.4f, 0.4f, 0xFFFFFF00);
        // A popup-layer child of a clipping container, over a later sibling and unclipped.
        box = Add(main.Get(), "box", 0.3f, 0.2f, 0.2f, 0.2f, 0xFF0000A0);
        Add(box.Get(), "overflow", 0.35f, 0.25f, 0.2f, 0.05f, 0xFF00A000);
        popup = Add(box.Get(), "popup", 0.4f, 0.3f, 0.3f, 0.15f, 0xFFFF00FF);
        popup->SetStateBits(State::kPopupLayer, true);
        later = Add(main.Get(), "later", 0.45f, 0.25f, 0.3f, 0.3f, 0xFF00FFFF);
        // Highlighted and ghosted.
        tinted = Add(main.Get(), "tinted", -0.9f, -0.5f, 0.2f, 0.2f, 0xFFFFFFFF);
        tinted->SetOwnStateBits(State::kOwnHighlighted, true);
        ghost = Add(main.Get(), "ghost", -0.6f, -0.5f, 0.2f, 0.2f, 0xFFF0F0F0);
        ghost->SetOwnStateBits(State::kOwnGhosted, true);
        // A unit of its own, made inactive by a press into the panel.
        idle = Add(&root, "idle", 0.3f, -0.6f, 0.3f, 0.3f, 0xFFC8C8C8);
        script.Do([&] { idle->OnButtonPressed(0); }).Frames(20);
        script.Do([&] {
            EXPECT_TRUE(idle->HasState(State::kActive));
            EXPECT_EQ(idle->GetBrightness(), 128);
        });
        script.PointAt(main.Get()).Click().Frames(2);
        script.Do([&] {
            EXPECT_FALSE(idle->HasState(State::kActive));
            const int b = idle->GetBrightness();
            EXPECT_LT(b, 128) << "dimming has begun";
            EXPECT_GT(b, 96) << "in steps, not at once";
        });
        script.Frames(20).Do([&] { EXPECT_EQ(idle->GetBrightness(), 96); });
        script.Do([&] { projection.Take(); });
        script.CapturePixels(&pixels, "widgets-root-drawing", &stencil);
    });

    EXPECT_TRUE(StencilClear(stencil)) << "the stencil reads back zero after the render";
    EXPECT_FALSE(Zorbel::Windows::GetApplicationRoot()) << "roots released at teardown";

    // Cut at the parent's edge.
    At(-0.61f, 0.3f, 0xE00000);
    At(-0.595f, 0.3f, kPanel);
    // Not cut 0.005 beyond.
    At(-0.2f + 0.0025f, 0.3f, 0xE00000, 40);
    // Nested clips intersect: outer [-0.1, 0.2] x [0.2, 0.5], middle [0, 0.3] x [0.1, 0.4].
    At(0.1f, 0.3f, 0xFFFF00);
    At(0.25f, 0.3f, kPanel);       // inside middle, outside outer
    At(-0.07f, 0.45f, 0x004000);   // inside outer, outside middle: outer's own colour
    // The popup is over the later sibling and outside its clipping container.
    At(0.6f, 0.35f, 0xFF00FF);
    At(0.7f, 0.5f, 0x00FFFF);      // later sibling where the popup is not
    At(0.52f, 0.27f, 0x00FFFF);    // the container's overflowing child is cut, the later sibling shows
    // Dimmed, tinted and ghosted.
    At(0.45f, -0.45f, 0x969696); // 200 x 96 / 128 = 150
    At(-0.8f, -0.4f, 0xC0E0FF);
    const uint32_t half = 0xF0 / 2; // half alpha over black
    At(-0.5f, -0.4f, half * 0x010101, 12);
}

} // namespace
