// The stereo cursor in whole frames: a cursor texture of solid-coloured cells replaces the
// built-in one, a nearer quad stands in view 1, and pixel reads show where the cursor was drawn
// while the mouse moves, the camera is navigated and reset, the shape changes and the mouse is
// given back and captured again.
// sanitize: serial
#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "framework/app/Input.h"
#include "framework/app/Skin.h"
#include "support/GlCallRecorder.h"
#include "support/PixelReader.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/InputInjector.h"

namespace {

using TestSupport::InjectMode;
using TestSupport::InputInjector;
using TestSupport::TestApp;
namespace D = Zorbel::Display;
namespace K = Zorbel::Keys;

constexpr uint32_t kGreen = 0x00FF00, kBlue = 0x0000FF, kMagenta = 0xFF00FF, kYellow = 0xFFFF00;

// Cell 0 (arrow): the left half of the cell transparent, the right half green; cell 1 blue;
// the others magenta. Rows of 64 x 64 cells, as the built-in image has them.
void UploadTestCursor()
{
    std::vector<uint32_t> texels(256 * 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int cell = (y / 64) * 4 + x / 64;
            uint32_t colour = 0xFF000000u | kMagenta;
            if (cell == 0)
                colour = x % 64 < 32 ? 0x00FFFFFFu : 0xFF000000u | kGreen;
            else if (cell == 1)
                colour = 0xFF000000u | kBlue;
            texels[size_t(y) * 256 + x] = colour;
        }
    glBindTexture(GL_TEXTURE_2D, Zorbel::Skin::CursorTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// A yellow quad well in front of the interface plane, fixed to the view whatever the camera does,
// drawn with depth test and depth writes.
bool DrawNearQuad()
{
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    stack.SetTexture2D(false);
    stack.SetBlend(false);
    stack.SetDepthTest(true);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4ub(255, 255, 0, 255);
    glBegin(GL_QUADS);
    glVertex3f(-0.7f, -0.5f, -2.0f);
    glVertex3f(0.7f, -0.5f, -2.0f);
    glVertex3f(0.7f, 0.5f, -2.0f);
    glVertex3f(-0.7f, 0.5f, -2.0f);
    glEnd();
    glPopMatrix();
    return true;
}

TestSupport::PixelReader g_pixels;
bool g_capture = false;
std::string g_name;

bool CaptureAfterViews()
{
    if (g_capture) {
        g_capture = false;
        const D::ViewRect client = D::GetClientSize();
        g_pixels.Capture("StereoCursor-" + g_name, client.width, client.height);
    }
    return true;
}

// What one captured frame showed around the program's pointer.
struct Seen {
    int32_t x = 0, y = 0;       // the pointer (client pixels from the top left)
    uint32_t left = 0, right = 0; // 15 pixels left and right of it
    uint32_t oldRight = 0;      // 15 pixels right of the pointer of the previous look
    float cameraX = 0;
};

// The buffer uploads among the recorded calls that carry the cursor's quad (four textured
// vertices), a line each. Other drawings of a frame upload buffers of their own (text, the
// interface's quads): a frame that rebuilds one of those while the shape stays is no fault.
std::string CursorQuadUploads(const std::vector<std::string>& calls)
{
    const std::string bytes = std::to_string(4 * sizeof(Ostrel::Projects::Detail::TexturedVertex));
    std::string found;
    for (const std::string& c : calls)
        if (c == "glBufferDataARB(" + bytes + ")" || c == "glBufferSubDataARB(0, " + bytes + ")")
            found += c + "\n";
    return found;
}

} // namespace

TEST(StereoCursor, DrawnWhereThePointerIsThroughMotionNavigationShapesAndRecapture)
{
    TestApp app;
    InputInjector in(InjectMode::Sdl);
    Zorbel::Application::Callbacks& callbacks = Zorbel::Application::GetCallbacks();
    callbacks.renderView1 = DrawNearQuad;
    callbacks.afterViews = CaptureAfterViews;
    std::optional<TestSupport::GlCallRecorder> recorder;
    app.onInit = [&] {
        UploadTestCursor();
        recorder.emplace(true);
        recorder->RecordBufferCalls();
    };
    std::map<std::string, Seen> seen;
    std::string looking;
    int32_t cx = 0, cy = 0, height = 0;
    int32_t lastX = 0, lastY = 0;
    std::vector<std::string> shapeChangeCalls, unchangedCalls;
    const auto lookNext = [&](const char* name) {
        looking = name;
        g_name = name;
        g_capture = true;
    };
    // Reads the capture of the previous frame.
    const auto look = [&] {
        if (looking.empty())
            return;
        const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
        Seen v;
        v.x = s.x;
        v.y = s.y;
        const float gy = static_cast<float>(height - s.y) + 0.5f;
        g_pixels.At(static_cast<float>(s.x) - 15, gy, v.left);
        g_pixels.At(static_cast<float>(s.x) + 15, gy, v.right);
        g_pixels.At(static_cast<float>(lastX) + 15, static_cast<float>(height - lastY) + 0.5f, v.oldRight);
        v.cameraX = Zorbel::Camera::GetState().position[0];
        seen[looking] = v;
        lastX = s.x;
        lastY = s.y;
        looking.clear();
    };
    app.onUpdate = [&](int n) {
        look();
        switch (n) {
        case 2: {
            const D::ViewRect client = D::GetClientSize();
            height = client.height;
            cx = client.width / 2;
            cy = client.height / 2;
            in.MoveTo(cx, cy); // captured on 3
            break;
        }
        case 3: lookNext("captured"); break;
        case 4: in.Move(20, 0); break; // followed on 5
        case 5: lookNext("moved"); break;
        case 6:
            Zorbel::Camera::GetState().navigationScale = 3.0f;
            in.KeyDown(K::kLeftShift);
            in.Move(30, 10);
            break;
        case 7: in.Move(-20, 5); break;
        case 8:
            in.KeyUp(K::kLeftShift);
            lookNext("navigated");
            break;
        case 9: in.Tap(K::kF11); break; // the camera goes home on 10
        case 10: lookNext("reset"); break;
        case 11:
            recorder->Take();
            Zorbel::GetFrameState().requestedCursor = 1;
            lookNext("shape");
            break;
        case 12:
            shapeChangeCalls = recorder->Take();
            Zorbel::GetFrameState().requestedCursor = 1;
            break;
        case 13: Zorbel::GetFrameState().requestedCursor = 1; break;
        case 14:
            unchangedCalls = recorder->Take();
            in.FocusLost(); // released on 15
            break;
        case 16:
            in.FocusGained();
            in.MoveTo(cx - 100, cy + 50); // captured again on 17
            break;
        case 17: lookNext("recaptured"); break;
        case 19: Zorbel::Application::PostQuitRequest(); break;
        default: break;
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    recorder.reset();
    Zorbel::Camera::GetState().navigationScale = 1.0f;
    Zorbel::Camera::Reset();

    for (const char* name : {"captured", "moved", "navigated", "reset", "shape", "recaptured"})
        ASSERT_EQ(seen.count(name), 1u) << name;
    // Under the pointer where the mouse was captured: the transparent half leaves the nearer
    // quad's pixel as it was, the opaque half is drawn over that nearer quad.
    const Seen& captured = seen["captured"];
    EXPECT_EQ(captured.x, cx);
    EXPECT_EQ(captured.y, cy);
    EXPECT_EQ(captured.left, kYellow);
    EXPECT_EQ(captured.right, kGreen);

    // The system pointer 20 pixels to the right: the program's pointer and the drawn cursor as
    // far, no more.
    const Seen& moved = seen["moved"];
    EXPECT_EQ(moved.x, cx + 20);
    EXPECT_EQ(moved.y, cy);
    EXPECT_EQ(moved.right, kGreen);
    EXPECT_EQ(moved.left, kYellow);
    EXPECT_EQ(moved.oldRight, kYellow) << "now in the cursor's transparent half";

    // Shift navigation moved the camera; the cursor went on under the system pointer, which
    // nothing holds in place.
    const Seen& navigated = seen["navigated"];
    EXPECT_NE(navigated.cameraX, 0.0f);
    EXPECT_EQ(navigated.x, moved.x + 10);
    EXPECT_EQ(navigated.y, moved.y + 15);
    EXPECT_EQ(navigated.right, kGreen);
    EXPECT_EQ(navigated.left, kYellow);

    // F11: the camera home, the cursor in the same window place.
    const Seen& reset = seen["reset"];
    EXPECT_EQ(reset.cameraX, 0.0f);
    EXPECT_EQ(reset.x, navigated.x);
    EXPECT_EQ(reset.y, navigated.y);
    EXPECT_EQ(reset.right, kGreen);

    // The other shape shows in the frame that asked for it; keeping it uploads nothing.
    const Seen& shape = seen["shape"];
    EXPECT_EQ(shape.left, kBlue);
    EXPECT_EQ(shape.right, kBlue);
    EXPECT_NE(CursorQuadUploads(shapeChangeCalls), "");
    EXPECT_EQ(CursorQuadUploads(unchangedCalls), "");

    // Captured again where the system cursor came back, not at the old place.
    const Seen& recaptured = seen["recaptured"];
    EXPECT_EQ(recaptured.x, cx - 100);
    EXPECT_EQ(recaptured.y, cy + 50);
    EXPECT_EQ(recaptured.right, kGreen);
    EXPECT_EQ(recaptured.left, kYellow);
    EXPECT_EQ(recaptured.oldRight, kYellow);
}
