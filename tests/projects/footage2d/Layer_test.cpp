// sanitize: address
#include "projects/footage2d/Layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/GlStateStack.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DepthMapOverlay.h"
#include "projects/footage2d/DepthPrimOverlay.h"
#include "projects/footage2d/GridView.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/model/Project.h"
#include "support/GlCallRecorder.h"
#include "support/ModelTesting.h"
#include "support/RecordingTreeRow.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Layer = _2DFootage::Layer;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

struct LayerTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        footage = Qel::MakeCounted<_2DFootage>(project.Get());
        ASSERT_TRUE(project->GetFootages().Insert(footage, Detail::Array<IFootage, Project>::kEnd, nullptr));
        layer = footage->AddLayer();
        ASSERT_TRUE(layer);
    }
    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
    IntrusivePtr<Layer> layer;
};

TEST_F(LayerTest, StartsEnabledOnTheMapWithEveryPart)
{
    const Layer fresh;
    EXPECT_TRUE(fresh.GetName().IsEmpty());
    EXPECT_TRUE(fresh.GetProperty().isEnable);
    EXPECT_EQ(fresh.GetProperty().depthType, uint32_t(kDepthTypeMap));
    EXPECT_EQ(fresh.GetTreeItem(), nullptr);
    EXPECT_FALSE(const_cast<Layer&>(fresh).IsDirty());
    EXPECT_TRUE(fresh.GetMaskImage() && fresh.GetGridView() && fresh.GetDepthMap() && fresh.GetDepthMapOverlay() &&
                fresh.GetDepthPrim() && fresh.GetDepthPrimOverlay() && fresh.GetUnProjectionPlane() &&
                fresh.GetPositionMap() && fresh.GetCollisionMap());
    EXPECT_TRUE(fresh.GetMaskImage()->GetFileName().IsEmpty());
    const auto depth = fresh.GetDepthMap()->GetProperty();
    EXPECT_EQ(depth.resolution, 256u);
    EXPECT_TRUE(depth.isResolutionPow);
}

TEST_F(LayerTest, DisplayNameIsTheNameElseTheMaskFileElseTheWord)
{
    struct Case {
        const char* name;
        const char* maskFile;
        const char* shown;
    };
    const Case cases[] = {
        {"", "", "(Layer)"},
        {"", "/a/b/sky.png", "(sky)"},
        {"", "C:\\pictures\\sky.png", "(sky)"},
        {"", "/a/b.c/sky", "()"}, // no '.' in the file's own name
        {"", "/a/b/", "(Layer)"}, // an empty last component
        {"Far hills", "/a/b/sky.png", "Far hills"},
        {"", "/a/sky.old.png", "(sky.old)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " | " + c.maskFile);
        const IntrusivePtr<Layer> l = Qel::MakeCounted<Layer>();
        l->SetName(View(Utf16(c.name)));
        l->GetMaskImage()->StoreFileName(View(Utf16(c.maskFile)));
        EXPECT_EQ(Utf8(l->GetDisplayName().View()), c.shown);
    }
}

TEST_F(LayerTest, RenameIsOneStepAndUndoRelabelsTheRow)
{
    TestSupport::RecordingTreeItem row;
    layer->SetTreeItem(&row);
    project->GetCommandHistory().Clear();
    layer->SetName(u"Near");
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 1u);
    EXPECT_EQ(row.labels, (std::vector<std::string>{"Near"}));
    TestSupport::PressUndo(project->GetCommandHistory());
    EXPECT_TRUE(layer->GetName().IsEmpty());
    EXPECT_EQ(row.labels, (std::vector<std::string>{"Near", "(Layer)"}));
    TestSupport::PressRedo(project->GetCommandHistory());
    EXPECT_EQ(row.labels.back(), "Near");
    layer->SetTreeItem(nullptr);
}

TEST_F(LayerTest, CreateKeepsTheUsersDataAndRebuildsTheRest)
{
    layer->SetName(u"Rocks");
    layer->SetProperty(_2DFootageProperty::LayerProperty{false, kDepthTypePrim}, nullptr);
    layer->GetMaskImage()->StoreFileName(u"/p/mask.png");
    auto depthSettings = layer->GetDepthMap()->GetProperty();
    depthSettings.resolution = 16;
    layer->GetDepthMap()->SetProperty(depthSettings, nullptr);
    {
        const auto prim = layer->GetDepthPrim();
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        prim->vertices.PushBack({3, 4, 2.5});
    }
    auto plane = layer->GetUnProjectionPlane()->GetProperty();
    plane.position = {1, 2, 300};
    layer->GetUnProjectionPlane()->ChangeProperty(plane, nullptr, false);
    layer->GetPositionMap()->isDirty = true;
    TestSupport::RecordingTreeItem row;

    const IntrusivePtr<Layer> copy = Layer::Create(*layer, footage.Get(), &row);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetOwner(), footage);
    EXPECT_EQ(copy->GetTreeItem(), &row);
    EXPECT_EQ(Utf8(copy->GetName().View()), "Rocks");
    EXPECT_EQ(copy->GetProperty(), layer->GetProperty());
    EXPECT_EQ(Utf8(copy->GetMaskImage()->GetFileName().View()), "/p/mask.png");
    EXPECT_EQ(copy->GetDepthMap()->GetProperty(), layer->GetDepthMap()->GetProperty());
    EXPECT_EQ(copy->GetDepthPrim()->vertices.Count(), 1u);
    EXPECT_EQ(copy->GetUnProjectionPlane()->GetProperty(), layer->GetUnProjectionPlane()->GetProperty());
    // Nothing is shared and the derived parts start afresh.
    EXPECT_NE(copy->GetMaskImage(), layer->GetMaskImage());
    EXPECT_NE(copy->GetDepthMap(), layer->GetDepthMap());
    EXPECT_NE(copy->GetDepthPrim(), layer->GetDepthPrim());
    EXPECT_NE(copy->GetUnProjectionPlane(), layer->GetUnProjectionPlane());
    EXPECT_FALSE(copy->GetPositionMap()->isDirty);
    EXPECT_NE(copy->GetCollisionMap(), layer->GetCollisionMap());
}

// What is drawn is counted by the next test; here only that drawing nothing still enables
// processing.
TEST_F(LayerTest, DrawsNothingUnlessCurrent)
{
    layer->Draw(false);
    footage->DrawOverlay(false);
    EXPECT_TRUE(footage->IsProcessEnabled()) << "the overlay still enables processing";
}

// A drawn plane's axis tripod switches depth testing off on the state stack (no context
// needed): each switch seen is one layer drawn.
TEST_F(LayerTest, OnlyTheCurrentLayerOfTheCurrentFootageDraws)
{
    const IntrusivePtr<Layer> second = footage->AddLayer();
    ASSERT_TRUE(second && footage->AddLayer());
    footage->SetCurrentLayer(second);
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    stack.Clear();
    Zorbel::GlStateRecord depthTested = Zorbel::GlStateRecord::Default();
    depthTested.flags |= Zorbel::GlStateRecord::kDepthTest;
    ASSERT_TRUE(stack.Push(depthTested));
    auto layersDrawn = [](const std::vector<std::string>& calls) {
        return std::count(calls.begin(), calls.end(), "glDisable(GL_DEPTH_TEST)");
    };
    {
        TestSupport::GlCallRecorder recorder;
        footage->DrawOverlay(false);
        second->Draw(false);
        EXPECT_EQ(recorder.Take(), std::vector<std::string>{}) << "not current: nothing at all";
        second->Draw(true);
        EXPECT_EQ(layersDrawn(recorder.Take()), 1);
        footage->DrawOverlay(true);
        EXPECT_EQ(layersDrawn(recorder.Take()), 1) << "one of the three layers is current";
    }
    stack.Clear();
}

TEST_F(LayerTest, InvalidateMarksTheLayerAndOnlyTheBitWhileUnbound)
{
    footage->TakeDirty();
    layer->TakeDirty();
    layer->SetProperty(_2DFootageProperty::LayerProperty{true, kDepthTypePrim}, nullptr);
    EXPECT_TRUE(layer->TakeDirty());
    EXPECT_FALSE(footage->IsDirty()) << "a layer change marks the layer, not the footage";
    const IntrusivePtr<Layer> loose = Qel::MakeCounted<Layer>();
    loose->Invalidate();
    EXPECT_TRUE(loose->IsDirty());
}

} // namespace
