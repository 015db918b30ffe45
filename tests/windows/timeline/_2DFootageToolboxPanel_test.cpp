// The toolbox's depth and plane buttons clicked headless by the scripted input driver: depth cut,
// copy and paste between two layers of one footage (lattice to lattice and lattice to
// primitives), the plane's cut and paste, and that without a current layer nothing is recorded.
#include "support/ToolboxTesting.h"

#include "base/Clipboard.h"
#include "projects/depth/DepthClipboard.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Composite.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::PressUndo;
using Zorbel::Windows::Controls::Button;
using PlaneProperty = _2DFootageProperty::UnProjectionPlaneProperty;

// Counts the pushes that reach the panel's buttons, so that a click that changed nothing is seen
// to have arrived.
struct PushCounter {
    int pushes = 0;
    bool OnPush(Button&)
    {
        ++pushes;
        return false;
    }
    void Listen(Button* button) { button->pushEvent.Connect(this, &PushCounter::OnPush); }
};

struct FootageButtons : TestSupport::ToolboxTest {
    PushCounter counter;
    std::vector<Button*> Buttons() const
    {
        const auto* p = FootagePanel();
        return {p->depthCut.Get(), p->depthCopy.Get(), p->depthPaste.Get(),
                p->planeCut.Get(), p->planeCopy.Get(), p->planePaste.Get()};
    }
    void Click(Button* button) { script.PointAt(button).Click().Frames(2); }
    void SetUp() override
    {
        TestSupport::ToolboxTest::SetUp();
        Zorbel::ClearClipboardData();
    }
    void TearDown() override
    {
        Zorbel::ClearClipboardData();
        TestSupport::ToolboxTest::TearDown();
    }
};

// A footage whose picture covers 9 x 7 pixels with two layers: the first with a painted lattice
// whose depths are published, the second with an empty one.
struct TwoLayers : FootageButtons {
    IntrusivePtr<_2DFootage> footage;
    _2DFootage::LayerPtr first, second;

    void SetUp() override
    {
        FootageButtons::SetUp();
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
        const CompositePtr composite = project->GetCurrentComposite();
        composite->SetCurrentLayer(composite->GetLayers().At(0));
        ASSERT_EQ(project->GetActiveFootage(), FootagePtr(footage));
        first = footage->GetCurrentLayer();
        second = footage->AddNewLayer(nullptr);
        ASSERT_TRUE(first && second);
        IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->contentRect = Qel::Rect{0, 0, 9, 7};
        const Detail::VertexRegion vertices = Detail::VertexRegion::FromPixelRect(draw->contentRect);
        draw->vertexMask.Resize(vertices);
        for (int32_t y = 0; y < vertices.h; ++y)
            for (int32_t x = 0; x < vertices.w; ++x)
                draw->vertexMask.Set(y, x);
        for (const _2DFootage::LayerPtr& layer : {first, second}) {
            const auto map = layer->GetDepthMap();
            ASSERT_TRUE(map->EnsureLattice());
            if (layer == first) {
                ASSERT_TRUE(map->EditLattice(map->GetLattice()->region, [](_2DFootage::DepthMap::Map& m) {
                    for (uint32_t i = 0; i < m.values.Count(); ++i)
                        m.values[i] = 1.0 + i;
                }));
            }
            Publish(layer);
        }
        footage->SetCurrentLayer(first);
        History().Clear();
    }
    static void Publish(const _2DFootage::LayerPtr& layer)
    {
        const auto map = layer->GetDepthMap();
        map->EnsureLattice();
        map->Interpolate();
        map->Refresh();
    }
    static std::vector<double> Lattice(const _2DFootage::LayerPtr& layer)
    {
        const auto map = layer->GetDepthMap();
        const auto lattice = map->GetLattice();
        Qel::Threading::ScopedLock lock(map->GetMutex());
        return lattice ? std::vector<double>(lattice->values.begin(), lattice->values.end()) : std::vector<double>();
    }
    static std::vector<double> VertexDepths(const _2DFootage::LayerPtr& layer)
    {
        const auto prim = layer->GetDepthPrim();
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        std::vector<double> out;
        for (const auto& v : prim->vertices)
            out.push_back(v.depth);
        return out;
    }
};

TEST_F(TwoLayers, DepthCutCopyAndPasteMoveDepthBetweenLayers)
{
    const std::vector<double> painted = Lattice(first);
    const std::vector<double> empty(painted.size(), 0.0);
    ASSERT_EQ(Lattice(second), empty);
    Run([&] {
        Click(FootagePanel()->depthCopy.Get());
        script.Do([&] {
            EXPECT_TRUE(Clipboard2DFootageDepthMapData::GetCurrent()) << "the depth went to the clipboard";
            EXPECT_EQ(History().GetUndoCount(), 0u) << "Copy records nothing";
            footage->SetCurrentLayer(second);
        });
        Click(FootagePanel()->depthPaste.Get());
        script.Do([&] {
            EXPECT_EQ(Lattice(second), painted) << "the lattice took the first layer's depth at its nodes";
            EXPECT_EQ(Lattice(first), painted);
            EXPECT_EQ(History().GetUndoCount(), 1u);
            footage->SetCurrentLayer(first);
        });
        Click(FootagePanel()->depthCut.Get());
        script.Do([&] {
            EXPECT_EQ(Lattice(first), empty);
            EXPECT_EQ(History().GetUndoCount(), 2u);
            ASSERT_TRUE(PressUndo(History()));
            EXPECT_EQ(Lattice(first), painted) << "the cut is one step";
        });
    });
}

TEST_F(TwoLayers, LatticeDepthPastesOntoTheVerticesOfAPrimitiveLayer)
{
    _2DFootageProperty::LayerProperty record = second->GetProperty();
    record.depthType = kDepthTypePrim;
    second->SetProperty(record, nullptr);
    {
        const auto prim = second->GetDepthPrim();
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        ASSERT_TRUE(prim->AddTriangle({1, 1, 0.0}, {8, 1, 0.0}, {4, 6, 0.0}));
    }
    History().Clear();
    Run([&] {
        Click(FootagePanel()->depthCopy.Get());
        script.Do([&] { footage->SetCurrentLayer(second); });
        Click(FootagePanel()->depthPaste.Get());
        script.Do([&] {
            const IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Clipboard2DFootageDepthMapData::GetCurrent();
            ASSERT_TRUE(payload);
            const std::vector<double> expected = {payload->raster.At(1, 1), payload->raster.At(8, 1),
                                                  payload->raster.At(4, 6)};
            EXPECT_NE(expected[0], 0.0);
            EXPECT_EQ(VertexDepths(second), expected);
            EXPECT_EQ(History().GetUndoCount(), 1u);
        });
    });
}

TEST_F(TwoLayers, PlaneCutThenPasteRestoresThePlaneInTwoSteps)
{
    const IntrusivePtr<UnProjectionPlane> plane = first->GetUnProjectionPlane();
    plane->ChangeRotation(15.0, 30.0, nullptr);
    plane->ChangeAnchorPoint(2.0, 3.0, 900.0, nullptr);
    History().Clear();
    const PlaneProperty before = plane->GetProperty();
    Run([&] {
        Click(FootagePanel()->planeCopy.Get());
        script.Do([&] {
            EXPECT_EQ(tools->GetPlaneBuffer(), before);
            EXPECT_EQ(History().GetUndoCount(), 0u) << "copying records nothing";
        });
        Click(FootagePanel()->planeCut.Get());
        script.Do([&] {
            const PlaneProperty reset = plane->GetProperty();
            EXPECT_EQ(reset.direction, (Qel::Vector3<double>{0.0, 0.0, -1.0}));
            EXPECT_EQ(reset.position.z, project->GetProperty().projectionParam.distance);
            EXPECT_EQ(History().GetUndoCount(), 1u);
        });
        Click(FootagePanel()->planePaste.Get());
        script.Do([&] {
            EXPECT_EQ(plane->GetProperty(), before);
            EXPECT_EQ(History().GetUndoCount(), 2u);
        });
    });
}

TEST_F(FootageButtons, WithoutACurrentLayerTheButtonsRecordNothing)
{
    Run([&] {
        for (Button* button : Buttons())
            counter.Listen(button);
        for (Button* button : Buttons())
            Click(button);
    });
    EXPECT_EQ(counter.pushes, 6) << "every click arrived";
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_FALSE(Clipboard2DFootageDepthMapData::GetCurrent());
    EXPECT_EQ(tools->GetPlaneBuffer(), PlaneProperty());
}

TEST_F(FootageButtons, TheGroupsHoldTheirButtonsSideBySide)
{
    Run([&] {
        script.Do([&] {
            const auto* panel = FootagePanel();
            ASSERT_EQ(panel->ChildCount(), 3u);
            EXPECT_EQ(panel->ChildAt(0), panel->depthBrush.Get());
            EXPECT_EQ(panel->ChildAt(1), panel->depthGroup.Get());
            EXPECT_EQ(panel->ChildAt(2), panel->planeGroup.Get());
            EXPECT_EQ(TestSupport::TitleOf(panel->depthGroup.Get()), "Depth map");
            EXPECT_EQ(TestSupport::TitleOf(panel->planeGroup.Get()), "Unprojection plane");
            for (auto* group : {panel->depthGroup.Get(), panel->planeGroup.Get()}) {
                Zorbel::Windows::IWindow* body = group->GetClientWindow();
                ASSERT_EQ(body->ChildCount(), 3u);
                const char* captions[] = {"Cut", "Copy", "Paste"};
                for (uint32_t i = 0; i < 3; ++i) {
                    auto* caption = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(
                        body->ChildAt(i)->ChildAt(0));
                    ASSERT_NE(caption, nullptr);
                    EXPECT_EQ(TestSupport::Narrow(caption->GetText()), captions[i]);
                }
                // One row: the buttons share their bottom edge and follow each other.
                EXPECT_FLOAT_EQ(body->ChildAt(0)->GetPosition(1), body->ChildAt(2)->GetPosition(1));
                EXPECT_LT(body->ChildAt(0)->GetPosition(0), body->ChildAt(1)->GetPosition(0));
                EXPECT_LT(body->ChildAt(1)->GetPosition(0), body->ChildAt(2)->GetPosition(0));
            }
        });
    });
}

} // namespace
