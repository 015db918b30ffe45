#include "projects/footage2d/GlLineSets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/Memory.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "support/GlCallRecorder.h"
#include "support/GlTestContext.h"

namespace {

using namespace Ostrel::Projects::Detail;
using Calls = std::vector<std::string>;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kYellow = 0xFFFF00;

struct GlLineSets : TestSupport::GlTestContext {
    void TearDown() override
    {
        for (uint32_t name : names)
            if (name != 0)
                Zorbel::GetBufferObjectTable().glDeleteBuffersARB(1, &name);
        TestSupport::GlTestContext::TearDown();
    }

    // Positions in window pixels (the context maps one unit to one pixel).
    uint32_t Positions(std::initializer_list<PositionVertex> vertices)
    {
        PositionVertexArray array;
        for (const PositionVertex& v : vertices)
            array.PushBack(v);
        uint32_t name = 0;
        UploadPositionBuffer(name, array);
        return name;
    }
    uint32_t Indices(std::initializer_list<uint32_t> indices)
    {
        IndexArray array;
        for (uint32_t i : indices)
            array.PushBack(i);
        uint32_t name = 0;
        UploadIndexBuffer(name, array);
        return name;
    }

    // GL's bindings, matrix depth, widths and render-state stack are as before the call.
    void ExpectStateKept(const std::function<void()>& draw, const std::string& what)
    {
        Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
        const uint32_t records = stack.Count();
        const Zorbel::GlStateRecord top = stack.Top();
        GLint depthBefore = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        draw();
        GLint value = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << what;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << what;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0) << what;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
        EXPECT_EQ(value, depthBefore) << what;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << what;
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY)) << what;
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f) << what;
        glGetFloatv(GL_POINT_SIZE, &width);
        EXPECT_EQ(width, 1.0f) << what;
        EXPECT_EQ(stack.Count(), records) << what;
        EXPECT_EQ(stack.Top().flags, top.flags) << what;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) != 0, (top.flags & Zorbel::GlStateRecord::kDepthTest) != 0) << what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
    }

    GlLineSet Lines(uint32_t vertexBuffer, uint32_t vertexCount, uint32_t indexBuffer = 0, uint32_t indexCount = 0)
    {
        GlLineSet set;
        set.colourA[0] = 1, set.colourA[1] = 0, set.colourA[2] = 0, set.colourA[3] = 1; // red outline
        set.colourB[0] = 1, set.colourB[1] = 1, set.colourB[2] = 0, set.colourB[3] = 1; // yellow core
        set.vertexBuffer = vertexBuffer;
        set.vertexCount = vertexCount;
        set.indexBuffer = indexBuffer;
        set.indexCount = indexCount;
        return set;
    }

    std::vector<uint32_t> names; // deleted after the test
};

TEST_F(GlLineSets, ALineSetDrawsPairsInOrderOrByIndicesAsAWideOutlineUnderAThinCore)
{
    // Two horizontal lines (y 40 and y 100) and, by index, a vertical one at x 150.
    uint32_t vertices = Positions({{20, 40.5f, 0}, {120, 40.5f, 0}, {20, 100.5f, 0}, {120, 100.5f, 0},
                                   {150.5f, 20, 0}, {150.5f, 140, 0}});
    uint32_t indices = Indices({4, 5});
    names = {vertices, indices};

    GlLineSet inOrder = Lines(vertices, 4);
    ExpectStateKept([&] { inOrder.Draw(); }, "in order");
    Capture("line-set-in-order");
    EXPECT_TRUE(pixels.Is(70, 40.5f, kYellow)) << "the thin core on top";
    EXPECT_TRUE(pixels.Is(70, 42.5f, kRed)) << "the wide outline beside it";
    EXPECT_TRUE(pixels.Is(70, 100.5f, kYellow));
    EXPECT_TRUE(pixels.Is(70, 70, kBlack));
    EXPECT_TRUE(pixels.Is(150.5f, 80, kBlack)) << "vertices beyond the count are not drawn";

    BeginFrame();
    GlLineSet byIndex = Lines(vertices, 6, indices, 2);
    ExpectStateKept([&] { byIndex.Draw(); }, "by index");
    Capture("line-set-by-index");
    EXPECT_TRUE(pixels.Is(150.5f, 80, kYellow));
    EXPECT_TRUE(pixels.Is(152.5f, 80, kRed));
    EXPECT_TRUE(pixels.Is(70, 40.5f, kBlack)) << "only the indexed line";
}

TEST_F(GlLineSets, SetsWithoutVerticesOrWithoutTheirBuffersDrawNothing)
{
    uint32_t vertices = Positions({{20, 40.5f, 0}, {120, 40.5f, 0}});
    names = {vertices};
    const GlLineSet cases[] = {
        Lines(vertices, 0, 0, 2),    // an index count but no vertices
        Lines(vertices, 2, 0, 2),    // indices without their buffer
        Lines(0, 2),                 // no vertex buffer
    };
    for (const GlLineSet& set : cases)
        ExpectStateKept([&] { set.Draw(); }, "line set");
    GlPointSet points;
    points.vertexCount = 2;
    ExpectStateKept([&] { points.Draw(); }, "point set without a buffer");
    Capture("nothing-drawn");
    EXPECT_TRUE(pixels.Is(70, 40.5f, kBlack));
}

TEST_F(GlLineSets, APointSetDrawsABigOutlinePointUnderASmallCore)
{
    uint32_t vertices = Positions({{50.5f, 50.5f, 0}, {120.5f, 80.5f, 0}});
    names = {vertices};
    GlPointSet set;
    set.colourA[0] = 0, set.colourA[1] = 0, set.colourA[2] = 1, set.colourA[3] = 1;
    set.colourB[0] = 1, set.colourB[1] = 1, set.colourB[2] = 1, set.colourB[3] = 1;
    set.vertexBuffer = vertices;
    set.vertexCount = 2;
    ExpectStateKept([&] { set.Draw(); }, "points");
    Capture("point-set");
    for (const auto& [x, y] : {std::pair{50.5f, 50.5f}, std::pair{120.5f, 80.5f}}) {
        EXPECT_TRUE(pixels.Is(x, y, kWhite));
        EXPECT_TRUE(pixels.Is(x + 3, y, kBlue)) << "outside the core, inside the outline";
        EXPECT_TRUE(pixels.Is(x + 6, y, kBlack));
    }
}

TEST_F(GlLineSets, TheTripodIsBuiltOnceAndDrawsItsAxesWithDepthTestingOff)
{
    GlColorLineSet tripod;
    tripod.EnsureAxes();
    ASSERT_NE(tripod.vertexBuffer, 0u);
    EXPECT_EQ(tripod.vertexCount, 6u);
    const uint32_t built = tripod.vertexBuffer;

    // Depth testing on, and a depth buffer that would hide everything drawn.
    Zorbel::GetGlStateStack().SetDepthTest(true);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glTranslatef(60.5f, 50.5f, 0);
    ExpectStateKept([&] { tripod.DrawScaled(100); }, "tripod");
    glLoadIdentity();
    EXPECT_EQ(tripod.vertexBuffer, built) << "drawing does not build it again";
    Capture("tripod");
    EXPECT_TRUE(pixels.AnyNear(110, 50.5f, kBlue)) << "x axis";
    EXPECT_TRUE(pixels.AnyNear(55.5f, 50.5f, kBlue)) << "x axis from -10";
    EXPECT_TRUE(pixels.AnyNear(60.5f, 100, kGreen)) << "y axis";
    EXPECT_TRUE(pixels.AnyNear(60.5f, 45, kGreen)) << "y axis from -10";
    EXPECT_TRUE(pixels.Is(60.5f, 35, kBlack)) << "nothing below -10";
    EXPECT_TRUE(pixels.Is(165, 50.5f, kBlack)) << "the axes end at 100";
    EXPECT_TRUE(pixels.Is(60.5f, 155, kBlack));
    Zorbel::GetGlStateStack().SetDepthTest(false);
    Zorbel::GetBufferObjectTable().glDeleteBuffersARB(1, &tripod.vertexBuffer);
}

TEST_F(GlLineSets, ATripodWhoseRenderStateCannotBePushedLeavesTheCallersRecordAlone)
{
    GlColorLineSet tripod;
    tripod.EnsureAxes();
    ASSERT_NE(tripod.vertexBuffer, 0u);
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    stack.SetDepthTest(true);
    // Fill the stack's room, so that the tripod's push needs memory, which is then refused.
    const uint32_t records = stack.Count();
    for (;;) {
        Qel::ScopedAllocationFailure refuse;
        if (!stack.Push(stack.Top()))
            break;
    }
    {
        Qel::ScopedAllocationFailure refuse;
        ExpectStateKept([&] { tripod.DrawScaled(100); }, "tripod without room on the stack");
    }
    EXPECT_TRUE((stack.Top().flags & Zorbel::GlStateRecord::kDepthTest) != 0);
    while (stack.Count() > records)
        stack.Pop();
    stack.SetDepthTest(false);
    Zorbel::GetBufferObjectTable().glDeleteBuffersARB(1, &tripod.vertexBuffer);
}

TEST_F(GlLineSets, WithoutBufferObjectsEveryDrawDrawsNothingAndRaisesNoError)
{
    uint32_t vertices = Positions({{20, 40.5f, 0}, {120, 40.5f, 0}});
    uint32_t kept = vertices;
    names = {kept};
    Zorbel::BufferObjectTable saved = Zorbel::GetBufferObjectTable();
    Zorbel::GetBufferObjectTable() = Zorbel::BufferObjectTable();

    GlLineSet lines = Lines(vertices, 2);
    GlPointSet points;
    points.vertexBuffer = vertices;
    points.vertexCount = 2;
    GlColorLineSet tripod;
    glTranslatef(60.5f, 100.5f, 0);
    ExpectStateKept([&] { lines.Draw(); }, "lines");
    ExpectStateKept([&] { points.Draw(); }, "points");
    ExpectStateKept([&] { tripod.DrawScaled(100); }, "tripod");
    glLoadIdentity();
    EXPECT_EQ(tripod.vertexBuffer, 0u);
    Capture("no-buffer-objects");
    EXPECT_TRUE(pixels.Is(70, 40.5f, kBlack));
    EXPECT_TRUE(pixels.Is(100, 100.5f, kBlack));
    Zorbel::GetBufferObjectTable() = saved;
}

TEST(GlLineSetsState, ApplyAlphaBlendCallsGlOnlyWhenTheFactorsDiffer)
{
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    stack.Clear();
    TestSupport::GlCallRecorder recorder;
    ApplyAlphaBlend();
    EXPECT_TRUE(recorder.Take().empty()) << "an empty stack";

    Zorbel::GlStateRecord record = Zorbel::GlStateRecord::Default();
    record.blendSource = GL_ONE;
    record.blendDestination = GL_ZERO;
    stack.Push(record);
    ApplyAlphaBlend();
    EXPECT_EQ(recorder.Take(), (Calls{"glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"}));
    ApplyAlphaBlend();
    EXPECT_TRUE(recorder.Take().empty());
    stack.Clear();
}

TEST(GlLineSetsState, PushPopAndTheDefaultsCallGlOnlyForWhatDiffers)
{
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    stack.Clear();
    TestSupport::GlCallRecorder recorder;
    stack.Push(Zorbel::GlStateRecord::Default());
    stack.SetDefaults();
    EXPECT_TRUE(recorder.Take().empty()) << "the defaults onto a record that holds them";

    stack.Push(stack.Top());
    stack.SetDepthTest(true);
    stack.SetBlend(true);
    stack.SetDepthTest(false);
    ApplyAlphaBlend();
    recorder.Take();
    stack.Pop();
    EXPECT_EQ(recorder.Take(), (Calls{"glDisable(GL_BLEND)"}));
    stack.Clear();
}

} // namespace
