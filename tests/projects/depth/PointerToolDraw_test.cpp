// The pointer tool's patch drawn into a real GL drawable: over the scene whatever its depth, and
// with GL and the render-state stack as they were before.
#include "projects/depth/PointerTool.h"

#include <gtest/gtest.h>

#include "framework/app/FrameSeams.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Composite.h"
#include "projects/model/MainWindow.h"
#include "projects/model/Project.h"
#include "support/GlTestContext.h"
#include "support/ModelTesting.h"
#include "support/PointerToolTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Detail::VertexRegion;
using PointerTool = _2DFootageToolbox::PointerTool;
using Vector3 = Qel::Vector3<double>;

constexpr uint32_t kBlue = 0x0000FF;
// Red at alpha 128 blended over blue.
constexpr uint32_t kPatchOverBlue = 0x80007F;

// Every piece of state a draw could leave behind.
struct RenderState {
    GLboolean blend, depthTest, alphaTest, texture2D, vertexArray, colorArray;
    GLint blendSource, blendDestination, depthFunction, arrayBuffer, elementBuffer;
    Zorbel::GlStateRecord top;
    uint32_t stackCount;

    static RenderState Read()
    {
        RenderState s{};
        s.blend = glIsEnabled(GL_BLEND);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
        s.texture2D = glIsEnabled(GL_TEXTURE_2D);
        s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        s.colorArray = glIsEnabled(GL_COLOR_ARRAY);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
        glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunction);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
        const Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
        s.top = stack.Top();
        s.stackCount = stack.Count();
        return s;
    }
    void ExpectSame(const RenderState& o) const
    {
        EXPECT_EQ(blend, o.blend);
        EXPECT_EQ(depthTest, o.depthTest);
        EXPECT_EQ(alphaTest, o.alphaTest);
        EXPECT_EQ(texture2D, o.texture2D);
        EXPECT_EQ(vertexArray, o.vertexArray);
        EXPECT_EQ(colorArray, o.colorArray);
        EXPECT_EQ(blendSource, o.blendSource);
        EXPECT_EQ(blendDestination, o.blendDestination);
        EXPECT_EQ(depthFunction, o.depthFunction);
        EXPECT_EQ(arrayBuffer, o.arrayBuffer);
        EXPECT_EQ(elementBuffer, o.elementBuffer);
        EXPECT_EQ(top.flags, o.top.flags);
        EXPECT_EQ(top.blendSource, o.top.blendSource);
        EXPECT_EQ(top.blendDestination, o.top.blendDestination);
        EXPECT_EQ(top.depthFunction, o.top.depthFunction);
        EXPECT_EQ(stackCount, o.stackCount);
    }
};

class PointerToolDraw : public TestSupport::PointerToolFixture<TestSupport::GlTestContext> {
protected:
    static constexpr int32_t kPicture = 100; // pixels each way; one more vertex

    void SetUp() override
    {
        GlTestContext::SetUp();
        // The surface at eye depth 100, one unit per vertex; the frame's own clock.
        ASSERT_NO_FATAL_FAILURE(StartScene(kPicture, false));

        // One unit per pixel again, the picture's top-left vertex at the window's top-left
        // corner: vertex (x, y) covers window point (x, kHeight - y).
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, -kHeight, 0, 50, 150);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        StopScene();
        GlTestContext::TearDown();
    }

    void Hover(int32_t x, int32_t y, uint32_t size)
    {
        _2DFootageToolboxProperty record = tools_->GetProperty();
        record.size = size;
        tools_->ChangeProperty(record, nullptr);
        Aim(x, y);
        tool_->Update();
    }
    // A blue wall nearer to the eye (depth 60) than the surface, written into the depth buffer,
    // with the given render state left for the tool to find.
    void DrawScene()
    {
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
        stack.SetDepthTest(true);
        stack.SetBlend(false);
        stack.SetTexture2D(false);
        stack.SetAlphaTest(true);
        stack.SetBlendFunc(GL_ONE, GL_ZERO);
        stack.SetDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glPushMatrix();
        glTranslatef(0, -float(kHeight), -60);
        FillRect(0, 0, kWidth, kHeight, kBlue);
        glPopMatrix();
    }
    // Window point of vertex (x, y).
    static float WindowX(int32_t x) { return float(x) + 0.5f; }
    static float WindowY(int32_t y) { return float(kHeight - y) - 0.5f; }
};

TEST_F(PointerToolDraw, ThePatchLiesOverTheSceneAndLeavesTheStateAsItWas)
{
    Hover(40, 50, 16);
    ASSERT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
    ASSERT_GT(tool_->GetOverlayIndexCount(), 0u);

    DrawScene();
    const RenderState before = RenderState::Read();
    ASSERT_TRUE(before.depthTest);
    tool_->Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    RenderState::Read().ExpectSame(before);

    Capture("pointer-tool-patch");
    // Inside the disc the patch shows through the nearer wall, translucent; its corners and
    // everything outside the footprint stay blue.
    for (const auto& p : {std::pair{40, 50}, {34, 50}, {46, 50}, {40, 44}, {40, 56}})
        EXPECT_TRUE(pixels.Is(WindowX(p.first), WindowY(p.second), kPatchOverBlue)) << p.first << ", " << p.second;
    for (const auto& p : {std::pair{32, 42}, {47, 57}, {20, 50}, {60, 50}, {40, 30}})
        EXPECT_TRUE(pixels.Is(WindowX(p.first), WindowY(p.second), kBlue)) << p.first << ", " << p.second;
}

TEST_F(PointerToolDraw, AFailedHoverOrASizeOfOneDrawsNothing)
{
    struct Case {
        const char* name;
        int32_t x;
        uint32_t size;
    };
    // Size 1 has a vertex but no cell; size 0 makes the hover fail and leaves the earlier patch
    // in memory but unshown.
    for (const Case& c : {Case{"size 1", 40, 1}, Case{"size 0", 40, 0}}) {
        Hover(40, 50, 16);
        Hover(c.x, 50, c.size);
        DrawScene();
        const RenderState before = RenderState::Read();
        tool_->Draw();
        RenderState::Read().ExpectSame(before);
        Capture(std::string("pointer-tool-") + c.name);
        EXPECT_TRUE(pixels.Is(WindowX(40), WindowY(50), kBlue)) << c.name;
    }
}

} // namespace
