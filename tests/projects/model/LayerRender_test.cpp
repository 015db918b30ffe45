#include <gtest/gtest.h>

#include "framework/app/Application.h"
#include "platform/Gl.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/_2DLayer.h"
#include "support/RecordingFootage.h"
#include "support/TestApplication.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// With a real context: the layer sets the current colour's alpha to the opacity of the time
// before its footage draws, and draws nothing after the run of keys.
TEST(LayerRenderGl, OpacityOfTheTimeBecomesTheCurrentAlpha)
{
    TestSupport::TestApp app;
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const CompositePtr composite = project->GetCurrentComposite();
    const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(composite.Get());
    ASSERT_TRUE(composite->GetLayers().Insert(layer, kEnd, nullptr));
    const auto footage = Qel::MakeCounted<TestSupport::RecordingFootage>(project.Get());
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    layer->SetBindFootage(footage, nullptr);
    for (const auto& [n, opacity] : {std::pair{0, 0.0}, std::pair{10, 1.0}}) {
        const IntrusivePtr<_2DFrame> key = Qel::MakeCounted<_2DFrame>(FramePositionOf(n));
        _2DFrameProperty record;
        record.transformParam.isEnable[kChannelOpacity] = true;
        record.transformParam.opacity = opacity;
        key->SetRecord(record);
        layer->PutFrame(key, nullptr);
    }

    float at5[4] = {};
    float at11[4] = {};
    bool drewAt5 = false, drewAt11 = true;
    int drawsAfter5 = 0;
    app.onUpdate = [&](int n) {
        if (n < 2)
            return;
        glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
        drewAt5 = layer->Render(FramePositionOf(5));
        glGetFloatv(GL_CURRENT_COLOR, at5);
        drawsAfter5 = footage->draws;
        glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
        drewAt11 = layer->Render(FramePositionOf(11));
        glGetFloatv(GL_CURRENT_COLOR, at11);
        Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_TRUE(drewAt5);
    EXPECT_FLOAT_EQ(at5[0], 1.0f);
    EXPECT_FLOAT_EQ(at5[3], 0.5f);
    EXPECT_EQ(drawsAfter5, 1);
    EXPECT_FALSE(drewAt11);
    EXPECT_FLOAT_EQ(at11[3], 0.25f) << "nothing set, nothing drawn";
    EXPECT_EQ(footage->draws, 1);
}

} // namespace
