// sanitize: address
#include "projects/model/Toolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/Clipboard.h"
#include "base/Memory.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "framework/app/GlStateStack.h"
#include "projects/depth/DepthClipboard.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PointerTool.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Reducer.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "support/GlCallRecorder.h"
#include "support/ModelTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using PlaneProperty = _2DFootageProperty::UnProjectionPlaneProperty;

std::string WriteToolbox(const Toolbox& toolbox)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(toolbox.WriteXml(writer));
    return std::string(writer.Text().View());
}

void ReadToolbox(Toolbox& toolbox, const std::string& text)
{
    Qel::XmlReader reader(Qel::ConstString<char>::From(text));
    ASSERT_TRUE(reader.Next());
    toolbox.ReadXml(reader);
    EXPECT_TRUE(reader.IsEnd());
}

struct ToolboxTest : testing::Test {
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    IntrusivePtr<Toolbox> toolbox = project->GetToolbox();
    IntrusivePtr<_2DFootageToolbox> tools = toolbox->Get2DFootageToolbox();
    IntrusivePtr<RendererToolbox> renderer = toolbox->GetRendererToolbox();
    CommandHistory& history() { return project->GetCommandHistory(); }
};

// A project whose active footage is a new 2D footage shown by the current layer.
struct ActiveFootage : ToolboxTest {
    IntrusivePtr<_2DFootage> footage;
    _2DFootage::LayerPtr layer;
    IntrusivePtr<UnProjectionPlane> plane;

    void SetUp() override
    {
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
        const CompositePtr composite = project->GetCurrentComposite();
        composite->SetCurrentLayer(composite->GetLayers().At(0));
        ASSERT_EQ(project->GetActiveFootage(), FootagePtr(footage));
        layer = footage->GetCurrentLayer();
        ASSERT_TRUE(layer);
        plane = layer->GetUnProjectionPlane();
        history().Clear();
        Zorbel::ClearClipboardData();
    }
    void UsePrimitives()
    {
        _2DFootageProperty::LayerProperty record = layer->GetProperty();
        record.depthType = kDepthTypePrim;
        layer->SetProperty(record, nullptr);
        history().Clear();
    }
};

TEST_F(ToolboxTest, IsBuiltWithTheProjectAndLinksBackToIt)
{
    ASSERT_TRUE(toolbox && tools && renderer);
    EXPECT_EQ(tools->GetProject(), project);
    EXPECT_EQ(renderer->GetProject(), project);
    ASSERT_TRUE(tools->GetPointerTool());
    EXPECT_EQ(tools->GetPointerTool()->GetOwner(), tools.Get());
    EXPECT_EQ(tools->GetPlaneBuffer(), PlaneProperty());
    EXPECT_EQ(tools->GetPlaneBuffer().direction.z, -1.0);

    // Windows may outlive the project: the links are cleared, never left dangling.
    project.Reset();
    EXPECT_EQ(tools->GetProject(), nullptr);
    EXPECT_EQ(renderer->GetProject(), nullptr);
}

TEST_F(ToolboxTest, SettingsChangeAsOneUndoStepAnnouncedWithTheirSender)
{
    TestSupport::NoticeLog log;
    tools->PropertyChanged.Connect(&log, &TestSupport::NoticeLog::OnChanged<_2DFootageToolbox>);
    const int sender = 0;
    _2DFootageToolboxProperty changed;
    changed.size = 8;
    tools->SetProperty(changed, &sender);
    EXPECT_EQ(tools->GetProperty(), changed);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(tools->GetProperty(), _2DFootageToolboxProperty());
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(tools->GetProperty(), changed);
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].sender, &sender);
    EXPECT_EQ(log.entries[1].sender, nullptr);
    EXPECT_EQ(log.entries[2].sender, nullptr);
    for (const auto& entry : log.entries)
        EXPECT_EQ(entry.thread, std::this_thread::get_id());
}

// --- The project file ------------------------------------------------------------------------

TEST_F(ToolboxTest, SavedRecordsReadBack)
{
    _2DFootageToolboxProperty changed;
    changed.depthBrushOperation = kDepthBrushSpoit;
    changed.vertexAddRule = kVertexAddStrip;
    changed.size = 64;
    changed.isSizePow = false;
    changed.power = 12.5;
    changed.value = 3.25;
    changed.isPowerDouble = false;
    tools->SetProperty(changed, nullptr);
    RendererToolboxProperty switches;
    switches.isEnableZTest = false;
    switches.isEnableReducer = true;
    renderer->SetProperty(switches, nullptr, true);

    const std::string text = WriteToolbox(*toolbox);
    EXPECT_EQ(text,
              "<Toolbox>\r\n"
              "    <2DFootageToolbox>\r\n"
              "        <2DFootageToolboxProperty>\r\n"
              "            <2DFootageToolboxProperty depthBrushOperation=\"Spoit\" vertexAddRule=\"Strip\" size=\"64\""
              " isSizePow=\"false\" power=\"12.5\" value=\"3.25\" isPowerDouble=\"false\" />\r\n"
              "        </2DFootageToolboxProperty>\r\n"
              "    </2DFootageToolbox>\r\n"
              "    <RendererToolbox>\r\n"
              "        <RendererToolboxProperty isEnableZTest=\"false\" isEnableReducer=\"true\" />\r\n"
              "    </RendererToolbox>\r\n"
              "</Toolbox>\r\n");

    IntrusivePtr<Project> other = Qel::MakeCounted<Project>();
    ReadToolbox(*other->GetToolbox(), text);
    EXPECT_EQ(other->GetToolbox()->Get2DFootageToolbox()->GetProperty(), changed);
    EXPECT_EQ(other->GetToolbox()->GetRendererToolbox()->GetProperty(), switches);
    EXPECT_EQ(other->GetCommandHistory().GetUndoCount(), 0u) << "loading is no step";
}

TEST_F(ToolboxTest, LoadingResetsWhatTheFileDoesNotHold)
{
    RendererToolboxProperty switches;
    switches.isEnableAlphaTest = true;
    switches.isEnableAlphaBlend = false;
    renderer->SetProperty(switches, nullptr, true);
    _2DFootageToolboxProperty changed;
    changed.size = 5;
    tools->SetProperty(changed, nullptr);
    int notices = 0;
    struct Counter {
        int* count;
        void OnRenderer(RendererToolbox&, const void*) { ++*count; }
    } counter{&notices};
    renderer->PropertyChanged.Connect(&counter, &Counter::OnRenderer);

    // Unknown children are skipped; a toolbox element without its records changes nothing.
    ReadToolbox(*toolbox, "<Toolbox><Palette><x /></Palette><2DFootageToolbox /></Toolbox>");
    EXPECT_EQ(tools->GetProperty().size, 5u);
    EXPECT_TRUE(renderer->GetProperty().isEnableAlphaTest);

    ReadToolbox(*toolbox, "<Toolbox><RendererToolbox><RendererToolboxProperty isEnableZTest=\"true\" />"
                          "</RendererToolbox><2DFootageToolbox><2DFootageToolboxProperty size=\"3\" />"
                          "</2DFootageToolbox></Toolbox>");
    EXPECT_FALSE(renderer->GetProperty().isEnableAlphaTest);
    EXPECT_TRUE(renderer->GetProperty().isEnableAlphaBlend);
    EXPECT_EQ(tools->GetProperty(), _2DFootageToolboxProperty()) << "an outer record without an inner one";
    EXPECT_EQ(notices, 0);
}

// --- Planes ----------------------------------------------------------------------------------

TEST_F(ActiveFootage, PasteBeforeAnyCopyAppliesTheInitialBufferAsOneStep)
{
    const PlaneProperty before = plane->GetProperty();
    ASSERT_NE(before, PlaneProperty());
    tools->PasteUnProjectionPlane();
    EXPECT_EQ(plane->GetProperty(), PlaneProperty());
    EXPECT_EQ(history().GetUndoCount(), 1u);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(plane->GetProperty(), before);
}

TEST_F(ActiveFootage, CopyThenPasteCarriesAPlaneToAnotherLayer)
{
    plane->ChangeRotation(10.0, -20.0, nullptr);
    tools->CopyUnProjectionPlane();
    EXPECT_EQ(tools->GetPlaneBuffer(), plane->GetProperty());
    const uint32_t steps = history().GetUndoCount();
    EXPECT_EQ(steps, 1u) << "copying is no step";

    const _2DFootage::LayerPtr second = footage->AddNewLayer(nullptr);
    footage->SetCurrentLayer(second);
    tools->PasteUnProjectionPlane();
    EXPECT_EQ(second->GetUnProjectionPlane()->GetProperty(), plane->GetProperty());
}

TEST_F(ActiveFootage, ResetFacesTheCameraAndPasteRestoresThePlane)
{
    plane->ChangeRotation(15.0, 30.0, nullptr);
    plane->ChangeAnchorPoint(12.0, -7.0, 900.0, nullptr);
    const PlaneProperty before = plane->GetProperty();
    const uint32_t steps = history().GetUndoCount();

    tools->ResetUnProjectionPlane();
    const double distance = project->GetProperty().projectionParam.distance;
    const PlaneProperty reset = plane->GetProperty();
    EXPECT_EQ(reset.position.z, distance);
    EXPECT_EQ(reset.direction, (Qel::Vector3<double>{0.0, 0.0, -1.0}));
    EXPECT_EQ(reset.rotation.x, 0.0);
    EXPECT_EQ(tools->GetPlaneBuffer(), before);
    EXPECT_EQ(history().GetUndoCount(), steps + 1);

    tools->PasteUnProjectionPlane();
    EXPECT_EQ(plane->GetProperty(), before);
    ASSERT_TRUE(PressUndo(history()));
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(plane->GetProperty(), before);
}

TEST_F(ToolboxTest, WithoutAnActiveFootageThePlaneOperationsDoNothing)
{
    tools->ResetUnProjectionPlane();
    tools->PasteUnProjectionPlane();
    tools->CopyUnProjectionPlane();
    tools->Cut();
    tools->Paste();
    tools->Copy();
    EXPECT_EQ(history().GetUndoCount(), 0u);
    EXPECT_EQ(tools->GetPlaneBuffer(), PlaneProperty());
}

// --- Depth cut, copy and paste ---------------------------------------------------------------

// A footage whose picture covers 9 x 7 pixels, with a painted lattice whose depths are
// published, and primitives that can be switched to.
struct DepthTransfer : ActiveFootage {
    IntrusivePtr<_2DFootage::DepthMap> map;
    IntrusivePtr<_2DFootage::DepthPrim> prim;

    void SetUp() override
    {
        ActiveFootage::SetUp();
        IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->contentRect = Qel::Rect{0, 0, 9, 7};
        const Detail::VertexRegion vertices = Detail::VertexRegion::FromPixelRect(draw->contentRect);
        draw->vertexMask.Resize(vertices);
        for (int32_t y = 0; y < vertices.h; ++y)
            for (int32_t x = 0; x < vertices.w; ++x)
                draw->vertexMask.Set(y, x);
        map = layer->GetDepthMap();
        prim = layer->GetDepthPrim();
        ASSERT_TRUE(map->EnsureLattice());
        const auto lattice = map->GetLattice();
        ASSERT_TRUE(map->EditLattice(lattice->region, [](_2DFootage::DepthMap::Map& m) {
            for (uint32_t i = 0; i < m.values.Count(); ++i)
                m.values[i] = 1.0 + i;
        }));
        RebuildMap();
        history().Clear();
    }
    void RebuildMap()
    {
        map->EnsureLattice();
        map->Interpolate();
        map->Refresh();
    }
    std::vector<double> Lattice() const
    {
        const auto lattice = map->GetLattice();
        Qel::Threading::ScopedLock lock(map->GetMutex());
        return lattice ? std::vector<double>(lattice->values.begin(), lattice->values.end()) : std::vector<double>();
    }
    std::vector<double> Depths() const
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        std::vector<double> out;
        for (const auto& v : prim->vertices)
            out.push_back(v.depth);
        return out;
    }
    IntrusivePtr<Clipboard2DFootageDepthMapData> Payload() const { return Clipboard2DFootageDepthMapData::GetCurrent(); }
    // Three vertices on the picture and one beyond it, in one triangle and one line.
    void AddPrimitives()
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        ASSERT_TRUE(prim->AddTriangle({1, 1, 5.0}, {8, 1, 6.0}, {4, 6, 7.0}));
        prim->vertices.PushBack({300, 300, 8.0});
    }
};

TEST_F(DepthTransfer, CutOfALatticeIsOneUndoStep)
{
    const std::vector<double> painted = Lattice();
    _2DFootage::DepthMap::Map published;
    ASSERT_TRUE(map->CopyPublished(&published, nullptr));
    tools->Cut();
    EXPECT_EQ(history().GetUndoCount(), 1u);
    ASSERT_TRUE(Payload());
    EXPECT_EQ(Payload()->raster.region, published.region);
    EXPECT_EQ(std::vector<double>(Payload()->raster.values.begin(), Payload()->raster.values.end()),
              std::vector<double>(published.values.begin(), published.values.end()));
    EXPECT_EQ(Lattice(), std::vector<double>(painted.size(), 0.0));
    // Until the next rebuild nothing is published, so a Copy or Cut finds nothing.
    _2DFootage::DepthMap::Map none;
    EXPECT_FALSE(map->CopyPublished(&none, nullptr));
    tools->Cut();
    EXPECT_EQ(history().GetUndoCount(), 1u);

    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Lattice(), painted);
    EXPECT_TRUE(Payload()) << "undo leaves the payload";
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(Lattice(), std::vector<double>(painted.size(), 0.0));
}

TEST_F(DepthTransfer, LatticeDepthPastesOntoPrimitiveVertices)
{
    tools->Copy();
    EXPECT_EQ(history().GetUndoCount(), 0u) << "Copy records nothing";
    const IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Payload();
    ASSERT_TRUE(payload);
    UsePrimitives();
    AddPrimitives();
    const std::vector<double> before = Depths();
    size_t lines, triangles;
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        lines = prim->lines.Count();
        triangles = prim->triangles.Count();
    }
    tools->Paste();
    EXPECT_EQ(history().GetUndoCount(), 1u);
    const std::vector<double> pasted = {payload->raster.At(1, 1), payload->raster.At(8, 1), payload->raster.At(4, 6),
                                        payload->raster.At(300, 300)};
    EXPECT_EQ(Depths(), pasted);
    EXPECT_NE(pasted[0], 0.0);
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        EXPECT_EQ(prim->lines.Count(), lines);
        EXPECT_EQ(prim->triangles.Count(), triangles);
    }
    // A second paste of the same payload is a second, identical step.
    tools->Paste();
    EXPECT_EQ(history().GetUndoCount(), 2u);
    EXPECT_EQ(Depths(), pasted);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Depths(), pasted);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Depths(), before);
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(Depths(), pasted);
}

TEST_F(DepthTransfer, PrimitiveDepthCutsAndPastesIntoALattice)
{
    UsePrimitives();
    AddPrimitives();
    prim->Update();
    const std::vector<double> before = Depths();
    tools->Cut();
    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_EQ(Depths(), std::vector<double>(before.size(), 0.0)) << "vertices, lines and triangles stay";
    const IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Payload();
    ASSERT_TRUE(payload && payload->raster.IsValid());
    EXPECT_EQ(payload->raster.At(4, 6), 7.0);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Depths(), (std::vector<double>{5.0, 6.0, 7.0, 0.0})) << "a vertex the raster holds no depth for comes back as 0.0";
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(Depths(), std::vector<double>(before.size(), 0.0));

    // Back on the lattice: each node takes the depth at its vertex, clamped into the raster.
    _2DFootageProperty::LayerProperty record = layer->GetProperty();
    record.depthType = kDepthTypeMap;
    layer->SetProperty(record, nullptr);
    history().Clear();
    const std::vector<double> painted = Lattice();
    tools->Paste();
    ASSERT_EQ(history().GetUndoCount(), 1u);
    const std::vector<double> pasted = Lattice();
    {
        const auto lattice = map->GetLattice();
        Qel::Threading::ScopedLock lock(map->GetMutex());
        map->PasteRaster(payload->raster);
        EXPECT_EQ(std::vector<double>(lattice->values.begin(), lattice->values.end()), pasted);
    }
    EXPECT_NE(pasted, painted);
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Lattice(), painted);
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(Lattice(), pasted);
}

TEST_F(DepthTransfer, PrimitiveDepthTravelsAsZeroWhereThePictureHasNone)
{
    // A transparent top row, and a vertex far beyond the picture: the primitives' raster holds
    // no depth there, which must not reach the clipboard or a lattice as a depth.
    IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
    for (int32_t x = 0; x < draw->vertexMask.region.w; ++x)
        draw->vertexMask.Put(0, x, false);
    UsePrimitives();
    AddPrimitives();
    prim->Update();
    tools->Copy();
    const IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Payload();
    ASSERT_TRUE(payload && payload->raster.IsValid());
    EXPECT_EQ(payload->raster.At(4, 6), 7.0);
    EXPECT_EQ(payload->raster.At(0, 0), 0.0);
    EXPECT_EQ(payload->raster.At(200, 200), 0.0);
    EXPECT_EQ(std::count_if(payload->raster.values.begin(), payload->raster.values.end(),
                            [](double d) { return Qel::IsInvalidCoordinate(d); }),
              0);

    _2DFootageProperty::LayerProperty record = layer->GetProperty();
    record.depthType = kDepthTypeMap;
    layer->SetProperty(record, nullptr);
    history().Clear();
    tools->Paste();
    ASSERT_EQ(history().GetUndoCount(), 1u);
    for (double value : Lattice())
        EXPECT_FALSE(Qel::IsInvalidCoordinate(value)) << value;
}

TEST_F(DepthTransfer, APasteThatRunsOutOfMemoryLeavesTheLatticeAlone)
{
    tools->Copy();
    ASSERT_TRUE(Payload());
    const auto lattice = map->GetLattice();
    ASSERT_TRUE(map->EditLattice(lattice->region, [](_2DFootage::DepthMap::Map& m) {
        for (double& value : m.values)
            value = -3.0;
    }));
    const std::vector<double> edited = Lattice();
    for (int64_t successes = 0; history().GetUndoCount() == 0; ++successes) {
        ASSERT_LT(successes, 100) << "never completes";
        {
            Qel::ScopedAllocationFailure failing(successes);
            tools->Paste();
        }
        if (history().GetUndoCount() == 0) {
            EXPECT_EQ(Lattice(), edited) << "after " << successes << " allocations";
        }
    }
    EXPECT_NE(Lattice(), edited);
}

TEST_F(DepthTransfer, PasteIgnoresOtherPayloads)
{
    UsePrimitives();
    AddPrimitives();
    const std::vector<double> before = Depths();
    const std::vector<double> painted = Lattice();
    const IntrusivePtr<Zorbel::ClipboardText> text = Qel::MakeCounted<Zorbel::ClipboardText>();
    text->text.Append(u"12.5");
    for (Zorbel::IClipboardData* data : {static_cast<Zorbel::IClipboardData*>(nullptr),
                                         static_cast<Zorbel::IClipboardData*>(text.Get())}) {
        Zorbel::SetClipboardData(data);
        tools->Paste();
        EXPECT_EQ(Depths(), before);
    }
    _2DFootageProperty::LayerProperty record = layer->GetProperty();
    record.depthType = kDepthTypeMap;
    layer->SetProperty(record, nullptr);
    history().Clear();
    tools->Paste();
    EXPECT_EQ(Lattice(), painted);
    EXPECT_EQ(history().GetUndoCount(), 0u);
}

TEST_F(ActiveFootage, CopyFillsTheClipboardAndRecordsNothing)
{
    // A depth map without a lattice has nothing to give.
    tools->Copy();
    EXPECT_EQ(Zorbel::GetClipboardData(), nullptr);

    UsePrimitives();
    const IntrusivePtr<_2DFootage::DepthPrim> prim = layer->GetDepthPrim();
    tools->Copy();
    EXPECT_EQ(Zorbel::GetClipboardData(), nullptr) << "no raster yet";
    // A rebuild publishes the raster over the picture's vertices.
    footage->GetDrawImage()->contentRect = Qel::Rect{2, 3, 3, 4};
    prim->Update();
    const Detail::VertexRegion published{2, 3, 4, 5};
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        ASSERT_EQ(prim->GetPublishedDepth().region, published);
    }
    tools->Copy();
    const Qel::IntrusivePtr<Zorbel::IClipboardData> data = Zorbel::GetClipboardData();
    ASSERT_TRUE(data && data->IsKindOf(&Clipboard2DFootageDepthMapData::kTypeTag));
    EXPECT_EQ(static_cast<Clipboard2DFootageDepthMapData*>(data.Get())->raster.region, published);
    EXPECT_EQ(history().GetUndoCount(), 0u);
    Zorbel::ClearClipboardData();
}

// --- Renderer switches -----------------------------------------------------------------------

struct RendererRefresh : ToolboxTest {
    std::vector<IntrusivePtr<_2DFootage>> footages;
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i)
            footages.push_back(project->AddFootageToActiveComposite(nullptr, nullptr, nullptr));
        project->AddFootageSet(nullptr, nullptr);
        history().Clear();
    }
    // What the renderer panel does for one switch.
    void Switch(bool RendererToolboxProperty::*field, bool on)
    {
        RendererToolboxProperty record = renderer->GetProperty();
        record.*field = on;
        const bool reducer = field == &RendererToolboxProperty::isEnableReducer;
        if (reducer)
            renderer->SetPendingFlags(renderer->GetPendingFlags() | RendererToolbox::kPendingReducerRefresh);
        renderer->SetProperty(record, this, !reducer);
    }
    // Each reducer's invalidations so far: its dirty bit is taken (and cleared) at every call.
    std::vector<int> Invalidations()
    {
        invalidations.resize(footages.size());
        for (size_t i = 0; i < footages.size(); ++i) {
            const IntrusivePtr<_2DFootage::Reducer> reducer = footages[i]->GetReducer();
            Qel::Threading::ScopedLock lock(reducer->GetMutex());
            invalidations[i] += (reducer->dirtyFlags & 1) != 0 ? 1 : 0;
            reducer->dirtyFlags = 0;
        }
        return invalidations;
    }
    std::vector<int> invalidations;
};

TEST_F(RendererRefresh, TheReducerSwitchInvalidatesEveryReducerOnceAndUndoRedoFollow)
{
    Switch(&RendererToolboxProperty::isEnableZTest, false);
    EXPECT_EQ(Invalidations(), (std::vector<int>{0, 0}));

    Switch(&RendererToolboxProperty::isEnableReducer, true);
    EXPECT_EQ(Invalidations(), (std::vector<int>{1, 1}));
    EXPECT_EQ(renderer->GetPendingFlags(), 0u);
    EXPECT_EQ(history().GetUndoCount(), 2u);

    ASSERT_TRUE(PressUndo(history()));
    EXPECT_FALSE(renderer->GetProperty().isEnableReducer);
    EXPECT_EQ(Invalidations(), (std::vector<int>{2, 2}));
    ASSERT_TRUE(PressRedo(history()));
    EXPECT_EQ(Invalidations(), (std::vector<int>{3, 3}));
    // The depth-test step undoes without touching the reducers.
    ASSERT_TRUE(PressUndo(history()));
    ASSERT_TRUE(PressUndo(history()));
    EXPECT_EQ(Invalidations(), (std::vector<int>{4, 4}));
    EXPECT_TRUE(renderer->GetProperty().isEnableZTest);
}

// --- Rendering -------------------------------------------------------------------------------

struct DefaultStack : ToolboxTest {
    void SetUp() override
    {
        Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
        stack.Clear();
        stack.Push(Zorbel::GlStateRecord::Default());
    }
    void TearDown() override { Zorbel::GetGlStateStack().Clear(); }
};

TEST_F(DefaultStack, TheViewFollowsTheRendererSwitchesAndDrawsThePointerToolLast)
{
    RendererToolboxProperty switches;
    switches.isEnableZTest = false;
    switches.isEnableAlphaTest = true;
    switches.isEnableAlphaBlend = false;
    renderer->SetProperty(switches, nullptr, true);

    TestSupport::GlCallRecorder recorder;
    project->RenderView();
    const std::vector<std::string> calls = recorder.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "glEnable(GL_ALPHA_TEST)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "glEnable(GL_DEPTH_TEST)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "glEnable(GL_BLEND)"), calls.end());
    EXPECT_EQ(tools->GetPointerTool()->GetDrawCalls(), 1u);
}

} // namespace
