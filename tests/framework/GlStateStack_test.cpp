// The render-state stack, checked through the GL calls it makes (recorded, not sent to GL).
#include "framework/app/GlStateStack.h"
#include "support/GlCallRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Zorbel::GlStateRecord;
using Zorbel::GlStateStack;
using Calls = std::vector<std::string>;

const Calls kApplyDefault = {
    "glDisable(GL_BLEND)", "glEnable(GL_TEXTURE_2D)", "glDisable(GL_ALPHA_TEST)", "glDisable(GL_DEPTH_TEST)",
    "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)", "glAlphaFunc(GL_NOTEQUAL, 0.0)",
    "glBindTexture(GL_TEXTURE_2D, 0)", "glEnable(GL_CULL_FACE)", "glCullFace(GL_BACK)", "glDepthFunc(GL_LESS)"};

bool operator==(const GlStateRecord& a, const GlStateRecord& b)
{
    return a.flags == b.flags && a.blendSource == b.blendSource && a.blendDestination == b.blendDestination &&
           a.alphaFunction == b.alphaFunction && a.alphaReference == b.alphaReference &&
           a.depthFunction == b.depthFunction;
}

} // namespace

TEST(GlStateStack, ContextCreationPushesAndAppliesTheDefault)
{
    TestSupport::GlCallRecorder recorder;
    Zorbel::ResetGlStateStack();
    GlStateStack& stack = Zorbel::GetGlStateStack();
    EXPECT_EQ(stack.Count(), 1u);
    EXPECT_TRUE(stack.Top() == GlStateRecord::Default());
    EXPECT_EQ(recorder.calls, kApplyDefault);
}

TEST(GlStateStack, ApplySetsEveryFieldBindsNoTextureAndCullsBackFaces)
{
    TestSupport::GlCallRecorder recorder;
    GlStateStack stack;
    stack.Apply();
    EXPECT_TRUE(recorder.Take().empty()) << "an empty stack applies nothing";
    GlStateRecord record;
    record.flags = GlStateRecord::kBlend | GlStateRecord::kDepthTest;
    record.blendSource = GL_ONE;
    record.blendDestination = GL_ZERO;
    record.alphaFunction = GL_GREATER;
    record.alphaReference = 0.5f;
    record.depthFunction = GL_LEQUAL;
    stack.Push(record);
    stack.Apply();
    EXPECT_EQ(recorder.calls, (Calls{"glEnable(GL_BLEND)", "glDisable(GL_TEXTURE_2D)", "glDisable(GL_ALPHA_TEST)",
                                     "glEnable(GL_DEPTH_TEST)", "glBlendFunc(GL_ONE, GL_ZERO)",
                                     "glAlphaFunc(GL_GREATER, 0.5)", "glBindTexture(GL_TEXTURE_2D, 0)",
                                     "glEnable(GL_CULL_FACE)", "glCullFace(GL_BACK)", "glDepthFunc(GL_LEQUAL)"}));
}

TEST(GlStateStack, ChangesCallGlOnlyWhenTheValueDiffers)
{
    TestSupport::GlCallRecorder recorder;
    GlStateStack stack;
    stack.SetBlend(true); // empty stack: nothing to compare with, nothing happens
    EXPECT_TRUE(recorder.Take().empty());
    stack.Push(GlStateRecord::Default());
    stack.SetTexture2D(true);
    stack.SetBlend(false);
    stack.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    stack.SetAlphaFunc(GL_NOTEQUAL, 0.0f);
    stack.SetDepthFunc(GL_LESS);
    EXPECT_TRUE(recorder.Take().empty());
    stack.SetBlend(true);
    stack.SetBlend(true);
    stack.SetAlphaFunc(GL_NOTEQUAL, 0.25f); // the reference alone differs
    EXPECT_EQ(recorder.Take(), (Calls{"glEnable(GL_BLEND)", "glAlphaFunc(GL_NOTEQUAL, 0.25)"}));
    EXPECT_EQ(stack.Top().flags & GlStateRecord::kBlend, GlStateRecord::kBlend);
}

// Each case changes some fields after a push; the pop must undo exactly those, in the fixed order
// blend, texturing, alpha test, depth test, blend factors, alpha function, depth function.
TEST(GlStateStack, PopUndoesOnlyWhatChangedInTheFixedOrder)
{
    struct Case {
        const char* name;
        std::function<void(GlStateStack&)> change;
        Calls undo;
    };
    const std::vector<Case> cases = {
        {"nothing", [](GlStateStack&) {}, {}},
        {"blend", [](GlStateStack& s) { s.SetBlend(true); }, {"glDisable(GL_BLEND)"}},
        {"changed and changed back", [](GlStateStack& s) { s.SetDepthTest(true); s.SetDepthTest(false); }, {}},
        {"depth function", [](GlStateStack& s) { s.SetDepthFunc(GL_ALWAYS); }, {"glDepthFunc(GL_LESS)"}},
        {"everything, changed in reverse order",
         [](GlStateStack& s) {
             s.SetDepthFunc(GL_GEQUAL);
             s.SetAlphaFunc(GL_GREATER, 0.5f);
             s.SetBlendFunc(GL_ONE, GL_ONE);
             s.SetDepthTest(true);
             s.SetAlphaTest(true);
             s.SetTexture2D(false);
             s.SetBlend(true);
         },
         {"glDisable(GL_BLEND)", "glEnable(GL_TEXTURE_2D)", "glDisable(GL_ALPHA_TEST)", "glDisable(GL_DEPTH_TEST)",
          "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)", "glAlphaFunc(GL_NOTEQUAL, 0.0)",
          "glDepthFunc(GL_LESS)"}},
    };
    for (const Case& c : cases) {
        TestSupport::GlCallRecorder recorder;
        GlStateStack stack;
        stack.Push(GlStateRecord::Default());
        stack.Push(stack.Top());
        c.change(stack);
        recorder.Take();
        stack.Pop();
        EXPECT_EQ(recorder.calls, c.undo) << c.name;
        EXPECT_EQ(stack.Count(), 1u) << c.name;
        EXPECT_TRUE(stack.Top() == GlStateRecord::Default()) << c.name;
    }
}

TEST(GlStateStack, PopOnOneRecordChangesNothing)
{
    TestSupport::GlCallRecorder recorder;
    GlStateStack stack;
    stack.Pop();
    stack.Push(GlStateRecord::Default());
    stack.SetBlend(true);
    recorder.Take();
    stack.Pop();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(stack.Count(), 1u);
    EXPECT_EQ(stack.Top().flags & GlStateRecord::kBlend, GlStateRecord::kBlend);
}

TEST(GlStateStack, DeepNestingUnwindsRecordByRecord)
{
    TestSupport::GlCallRecorder recorder;
    GlStateStack stack;
    stack.Push(GlStateRecord::Default());
    // Past the 32 records reserved at context creation; every other level turns blending over.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(stack.Push(stack.Top()));
        stack.SetBlend(i % 2 == 0);
    }
    recorder.Take();
    for (int i = 39; i >= 0; --i)
        stack.Pop();
    EXPECT_EQ(recorder.calls.size(), 40u);
    EXPECT_TRUE(stack.Top() == GlStateRecord::Default());
}

TEST(GlStateStack, SetDefaultsLeavesTheAlphaFunctionAlone)
{
    TestSupport::GlCallRecorder recorder;
    GlStateStack stack;
    stack.SetDefaults();
    EXPECT_TRUE(recorder.Take().empty());
    GlStateRecord record;
    record.flags = GlStateRecord::kBlend | GlStateRecord::kAlphaTest | GlStateRecord::kDepthTest;
    record.blendSource = GL_ONE;
    record.blendDestination = GL_ONE;
    record.alphaFunction = GL_GREATER;
    record.alphaReference = 0.5f;
    record.depthFunction = GL_ALWAYS;
    stack.Push(record);
    stack.SetDefaults();
    EXPECT_EQ(recorder.calls, (Calls{"glDisable(GL_BLEND)", "glEnable(GL_TEXTURE_2D)", "glDisable(GL_ALPHA_TEST)",
                                     "glDisable(GL_DEPTH_TEST)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                                     "glDepthFunc(GL_LESS)"}));
    EXPECT_EQ(stack.Top().alphaFunction, static_cast<uint32_t>(GL_GREATER));
    EXPECT_EQ(stack.Top().alphaReference, 0.5f);
}
