#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/GlStateStack.h"
#include "platform/Gl.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/model/_2DLayer.h"
#include "support/GlCallRecorder.h"
#include "support/TestApplication.h"
#include "support/PrivateXServer.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::GlCallRecorder;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// The stack as context creation leaves it, for tests without a context.
struct DefaultStack : testing::Test {
    void SetUp() override
    {
        Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
        stack.Clear();
        stack.Push(Zorbel::GlStateRecord::Default());
    }
    void TearDown() override { Zorbel::GetGlStateStack().Clear(); }
};

// A composite that remembers the frame positions its passes were given.
class TracingComposite final : public IComposite {
public:
    explicit TracingComposite(Project* owner) : IComposite(owner, nullptr), project(owner) {}
    Qel::ConstString<char> GetTypeName() const override { return "Composite"; }
    Qel::IntrusivePtr<IComposite> Clone(Project*, TreeNode*, IComposite*) const override { return {}; }
    void Render(int64_t time) override
    {
        calls.push_back("Render " + std::to_string(time));
        mode = project->GetRenderMode();
    }
    void RenderOverlay(int64_t time) override { calls.push_back("RenderOverlay " + std::to_string(time)); }
    std::vector<std::string> calls;
    Project* project;
    Project::RenderMode mode = Project::kNotRendering;
};

TEST_F(DefaultStack, RenderViewWithoutToolboxTestsDepthBlendsAndLeavesAlphaTestOff)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const IntrusivePtr<TracingComposite> composite = Qel::MakeCounted<TracingComposite>(project.Get());
    ASSERT_TRUE(project->GetComposites().Insert(composite, kEnd, nullptr));
    project->SetCurrentComposite(composite, nullptr);
    composite->SetCurrentFrame(-3);
    const Zorbel::GlStateRecord before = Zorbel::GetGlStateStack().Top();

    GlCallRecorder recorder;
    project->RenderView();
    const std::vector<std::string> expected = {
        // ApplyRendererState on the pushed 2D defaults: only what differs is called.
        "glEnable(GL_BLEND)", "glEnable(GL_DEPTH_TEST)", "glAlphaFunc(GL_GREATER, 0.0)", "glDepthFunc(GL_LEQUAL)",
        // The pop back to the saved record.
        "glDisable(GL_BLEND)", "glDisable(GL_DEPTH_TEST)", "glAlphaFunc(GL_NOTEQUAL, 0.0)", "glDepthFunc(GL_LESS)",
    };
    EXPECT_EQ(recorder.Take(), expected);
    EXPECT_EQ(composite->calls, (std::vector<std::string>{"Render -196608", "RenderOverlay -196608"}));
    EXPECT_EQ(composite->mode, Project::kRenderingView);
    EXPECT_EQ(project->GetRenderMode(), Project::kNotRendering);
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 1u);
    EXPECT_EQ(Zorbel::GetGlStateStack().Top().flags, before.flags);
}

TEST_F(DefaultStack, RenderExportViewDrawsTheExportCompositeAtItsExportFrameOnly)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const IntrusivePtr<TracingComposite> composite = Qel::MakeCounted<TracingComposite>(project.Get());
    composite->SetCurrentFrame(9);
    composite->SetExportFrame(2);
    project->SetExportComposite(composite);
    GlCallRecorder recorder;
    project->RenderExportView();
    EXPECT_EQ(composite->calls, std::vector<std::string>{"Render 131072"});
    EXPECT_EQ(composite->mode, Project::kRenderingMovieFrame);
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 1u);
}

TEST(ProjectRender, WithoutAContextTheStateStackIsLeftAlone)
{
    Zorbel::GetGlStateStack().Clear();
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    GlCallRecorder recorder;
    project->RenderView();
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 0u);
}

TEST(ProjectActive, ActiveFootageNeedsACurrentLayerThatShowsAFootage)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const CompositePtr composite = project->GetCurrentComposite();
    EXPECT_EQ(project->GetActiveComposite(), composite);
    EXPECT_EQ(project->GetActiveFootage(), nullptr) << "no current layer";

    const IntrusivePtr<ILayer> layer = Qel::MakeCounted<_2DLayer>(composite.Get());
    ASSERT_TRUE(composite->GetLayers().Insert(layer, kEnd, nullptr));
    composite->SetCurrentLayer(layer);
    EXPECT_EQ(project->GetActiveLayer(), layer);
    EXPECT_EQ(project->GetActiveFootage(), nullptr) << "the layer shows nothing";

    const FootagePtr footage = Qel::MakeCounted<_3DFootage>(project.Get(), nullptr);
    layer->SetBindFootage(footage, nullptr);
    EXPECT_EQ(project->GetActiveFootage(), footage);

    // Erasing the current layer makes the current layer null.
    composite->GetLayers().Erase(layer.Get(), nullptr);
    EXPECT_EQ(project->GetActiveLayer(), nullptr);
    EXPECT_EQ(project->GetActiveFootage(), nullptr);

    project->SetCurrentComposite(CompositePtr(), nullptr);
    EXPECT_EQ(project->GetActiveComposite(), nullptr);
    EXPECT_EQ(project->GetActiveFootage(), nullptr);
    EXPECT_FALSE(project->IsInActiveCompositeChain(composite.Get()));
}

// The one test with a real context: RenderBegin clears to the composite's background colour,
// and to black while a composite folder is current.
TEST(ProjectRenderGl, RenderBeginClearsToTheBackgroundOrToBlackForAFolder)
{
    // The pixels are read back from the window: on a server of the test's own, no other window
    // covers it or takes its place.
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestSupport::TestApp app;
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const CompositePtr composite = project->GetCurrentComposite();
    Composite* scene = Composite::Cast(composite.Get());
    ASSERT_NE(scene, nullptr);
    CompositeProperty record = scene->GetProperty();
    record.backgroundColor[0] = 1.0;
    record.backgroundColor[1] = 0.5;
    record.backgroundColor[2] = 0.0;
    scene->SetProperty(record, nullptr);
    const CompositePtr folder = Qel::MakeCounted<CompositeSet>(project.Get(), nullptr);
    ASSERT_TRUE(project->GetComposites().Insert(folder, kEnd, nullptr));

    std::vector<std::vector<unsigned>> pixels;
    app.onUpdate = [&](int n) {
        if (n < 2)
            return;
        project->SetCurrentComposite(pixels.empty() ? composite : folder, nullptr);
        project->RenderBegin();
        unsigned char rgba[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixels.push_back({rgba[0], rgba[1], rgba[2]});
        if (pixels.size() == 2)
            Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_EQ(pixels[0][0], 255u);
    EXPECT_NEAR(double(pixels[0][1]), 128.0, 1.0);
    EXPECT_EQ(pixels[0][2], 0u);
    EXPECT_EQ(pixels[1], (std::vector<unsigned>{0, 0, 0}));
}

} // namespace
