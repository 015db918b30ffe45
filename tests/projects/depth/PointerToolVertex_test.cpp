#include "projects/depth/PointerTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "platform/Clock.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Composite.h"
#include "projects/model/MainWindow.h"
#include "projects/model/Project.h"
#include "support/ModelTesting.h"
#include "support/PointerToolTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Detail::VertexRegion;
using PointerTool = _2DFootageToolbox::PointerTool;
using Prim = _2DFootage::DepthPrim;
using PixelPoint = Detail::PixelPoint;
using Vector3 = Qel::Vector3<double>;
using Qel::Threading::ScopedLock;

constexpr uint32_t kLeft = 1;
constexpr uint32_t kRight = 2;

bool IsRed(const float (&c)[4]) { return c[0] == 1 && c[1] == 0 && c[2] == 0 && c[3] == 1; }
bool IsBlue(const float (&c)[4]) { return c[0] == 0 && c[1] == 0 && c[2] == 1 && c[3] == 1; }

// A layer of primitives on a flat surface (vertex (x, y) at (x, -y, -100)) driven by scripted
// frames, as the main window's update drives the tool.
class PointerToolVertexTest : public TestSupport::PointerToolFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartScene(320));
        _2DFootageProperty::LayerProperty record = layer_->GetProperty();
        record.depthType = kDepthTypePrim;
        layer_->ApplyProperty(record);
        prim_ = layer_->GetDepthPrim();
        ASSERT_TRUE(prim_);
        // The first hover over the empty layer makes its automatic switch to VertexAdd.
        Aim(300, 300);
        Frame(0);
        history().Clear();
    }
    void TearDown() override { StopScene(); }

    void SetTools(uint32_t operation, uint32_t size, uint32_t rule = kVertexAddList, double value = 0.0)
    {
        _2DFootageToolboxProperty record = tools_->GetProperty();
        record.depthBrushOperation = operation;
        record.size = size;
        record.vertexAddRule = rule;
        record.power = 128.0;
        record.value = value;
        tools_->ChangeProperty(record, nullptr);
    }
    void AddTriangle(PixelPoint a, PixelPoint b, PixelPoint c, double depth = 0.0)
    {
        ScopedLock lock(prim_->GetMutex());
        ASSERT_TRUE(prim_->AddTriangle({a.x, a.y, depth}, {b.x, b.y, depth}, {c.x, c.y, depth}));
    }
    void Click(int32_t x, int32_t y, uint32_t button = kLeft)
    {
        Aim(x, y);
        Frame(button);
        Frame(0);
    }
    uint32_t Vertices()
    {
        ScopedLock lock(prim_->GetMutex());
        return prim_->vertices.Count();
    }
    double DepthAt(PixelPoint p)
    {
        ScopedLock lock(prim_->GetMutex());
        return prim_->GetVertexDepth(p);
    }

    IntrusivePtr<Prim> prim_;
};

TEST(PointerToolVertexRadiusTest, SnapRadiusIsHalfTheSizeRoundedUpIn64Bits)
{
    const struct {
        uint32_t size;
        int32_t radius;
    } cases[] = {{32, 16}, {31, 16}, {1, 1}, {0, 0}, {0xFFFFFFFEu, INT32_MAX}, {0xFFFFFFFFu, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(PointerTool::SnapRadius(c.size), c.radius) << c.size;

    // The squared radius does not wrap: a vertex 1.5e9 away is within the largest radius, one
    // at (2e9, 2e9) is not (8e18 > 4.6e18).
    Prim prim;
    prim.vertices.PushBack({1500000000, 0, 0.0});
    PixelPoint found;
    EXPECT_TRUE(prim.FindNearestVertex(found, {0, 0}, INT32_MAX));
    EXPECT_EQ(found, (PixelPoint{1500000000, 0}));
    prim.vertices[0] = {2000000000, 2000000000, 0.0};
    EXPECT_FALSE(prim.FindNearestVertex(found, {0, 0}, INT32_MAX));
}

TEST_F(PointerToolVertexTest, HoverSnapsToAVertexWithin16ElseToALine)
{
    // A vertical edge x = 112 from y 80 to 112; no corner within 16 of (100, 100).
    AddTriangle({112, 80}, {112, 112}, {160, 112});
    SetTools(kDepthBrushPen, 32);
    const struct {
        const char* name;
        PixelPoint aim;
        bool onVertex, onLine;
        PixelPoint point;
    } cases[] = {
        {"a corner 10 to the right", {102, 112}, true, false, {112, 112}},
        {"a corner at (12, 12) is too far: the edge", {100, 100}, false, true, {112, 100}},
        {"nothing within 16", {60, 200}, false, false, {60, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Aim(c.aim.x, c.aim.y);
        Frame(0);
        EXPECT_TRUE(tool_->HasHoverPoint());
        EXPECT_EQ(tool_->IsHoverOnVertex(), c.onVertex);
        EXPECT_EQ(tool_->IsHoverOnLine(), c.onLine);
        EXPECT_EQ(tool_->GetHoverPoint(), c.point);
        // The cursor: the snapped point, and the hovered edge.
        EXPECT_EQ(tool_->GetCursorPoints().vertexCount, 1u);
        EXPECT_EQ(tool_->GetCursorLines().vertexCount, c.onLine ? 2u : 0u);
        EXPECT_EQ(tool_->GetPreviewLines().vertexCount + tool_->GetPreviewPoints().vertexCount, 0u);
    }
}

// A frame that finds the grid being rewritten keeps the snapped point and the cursor it had.
TEST_F(PointerToolVertexTest, AFrameThatFindsTheGridBusyKeepsTheSnapAndTheCursor)
{
    AddTriangle({112, 80}, {112, 112}, {160, 112});
    SetTools(kDepthBrushPen, 32);
    Aim(100, 100);
    Frame(0);
    ASSERT_TRUE(tool_->IsHoverOnLine());
    ASSERT_EQ(tool_->GetCursorLines().vertexCount, 2u);
    {
        TestSupport::GridRewrite rewrite(*layer_->GetPositionMap());
        Aim(60, 200);
        Frame(0);
        EXPECT_TRUE(tool_->HasHoverPoint());
        EXPECT_TRUE(tool_->IsHoverOnLine());
        EXPECT_EQ(tool_->GetHoverPoint(), (PixelPoint{112, 100}));
        EXPECT_EQ(tool_->GetCursorPoints().vertexCount, 1u);
        EXPECT_EQ(tool_->GetCursorLines().vertexCount, 2u);
    }
    Frame(0);
    EXPECT_FALSE(tool_->IsHoverOnLine());
    EXPECT_EQ(tool_->GetHoverPoint(), (PixelPoint{60, 200}));
    EXPECT_EQ(tool_->GetCursorLines().vertexCount, 0u);
}

TEST_F(PointerToolVertexTest, AddSequenceRecordsOnlyTheCompletingClickAndUndoKeepsTheAddState)
{
    SetTools(kDepthBrushVertexAdd, 8, kVertexAddStrip);
    Click(50, 50);
    Click(90, 50);
    EXPECT_EQ(history().GetUndoCount(), 0u) << "clicks that only advance the sequence";
    EXPECT_EQ(Vertices(), 0u);

    // Previews: red where the click would complete a triangle, blue on a position already held.
    Aim(50, 90);
    Frame(0);
    EXPECT_TRUE(IsRed(tool_->GetPreviewLines().colourB));
    EXPECT_TRUE(IsRed(tool_->GetPreviewPoints().colourB));
    EXPECT_EQ(tool_->GetPreviewLines().vertexCount, 4u); // previous-current, current-hover
    EXPECT_EQ(tool_->GetPreviewPoints().vertexCount, 3u);
    Aim(50, 50);
    Frame(0);
    EXPECT_TRUE(IsBlue(tool_->GetPreviewLines().colourB));
    EXPECT_TRUE(IsBlue(tool_->GetPreviewPoints().colourB));

    Click(50, 90);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_EQ(Vertices(), 3u);
    Prim::AddEntry current, previous;
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_TRUE(prim_->HasTriangle({50, 50}, {90, 50}, {50, 90}));
        current = prim_->current;
        previous = prim_->previous;
    }
    ASSERT_TRUE(TestSupport::PressUndo(history()));
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_TRUE(prim_->vertices.IsEmpty() && prim_->lines.IsEmpty() && prim_->triangles.IsEmpty());
        EXPECT_EQ(prim_->addRule, uint32_t(kVertexAddStrip));
        EXPECT_EQ(prim_->current.vertex, current.vertex);
        EXPECT_EQ(prim_->previous.vertex, previous.vertex);
    }
    ASSERT_TRUE(TestSupport::PressRedo(history()));
    EXPECT_EQ(Vertices(), 3u);

    // A refused click (on the position held) changes and records nothing.
    Click(50, 90);
    EXPECT_EQ(history().GetUndoCount(), 1u);

    // The right button resets the open sequence instead of picking a layer; the preview goes.
    Click(200, 200, kRight);
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_EQ(prim_->addRule, Prim::kNoAddRule);
        EXPECT_FALSE(prim_->current.hasVertex || prim_->previous.hasVertex);
    }
    Aim(60, 100);
    Frame(0);
    EXPECT_EQ(tool_->GetPreviewLines().vertexCount + tool_->GetPreviewPoints().vertexCount, 0u);
    EXPECT_EQ(history().GetUndoCount(), 1u);
}

TEST_F(PointerToolVertexTest, AClickThatOpensNoSequenceKeepsNoRule)
{
    // Divide starts only on a vertex or a line: a click on empty space opens nothing, so the
    // rule chosen afterwards holds for the next click.
    SetTools(kDepthBrushVertexAdd, 8, kVertexAddDivide);
    Click(50, 50);
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_FALSE(prim_->previous.hasVertex);
        EXPECT_EQ(prim_->addRule, Prim::kNoAddRule);
    }
    SetTools(kDepthBrushVertexAdd, 8, kVertexAddList);
    Click(50, 50);
    Click(90, 50);
    Click(50, 90);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_TRUE(prim_->HasTriangle({50, 50}, {90, 50}, {50, 90}));
        // A completed List triangle closes the sequence too.
        EXPECT_EQ(prim_->addRule, Prim::kNoAddRule);
    }
    SetTools(kDepthBrushVertexAdd, 8, kVertexAddStrip);
    Click(150, 150);
    ScopedLock lock(prim_->GetMutex());
    EXPECT_EQ(prim_->addRule, uint32_t(kVertexAddStrip));
}

TEST_F(PointerToolVertexTest, VertexMoveMergesOnReleaseAndTheRightButtonCancels)
{
    AddTriangle({20, 20}, {60, 20}, {40, 50}, 1.0);
    AddTriangle({100, 20}, {140, 20}, {120, 50}, 2.0);
    SetTools(kDepthBrushVertexMove, 8);

    // Cancelled by the right button: nothing changes, nothing is recorded.
    Aim(100, 20);
    Frame(kLeft);
    Aim(61, 21);
    Frame(kLeft);
    EXPECT_EQ(tool_->GetStrokePoints().Count(), 2u);
    Frame(kLeft | kRight);
    EXPECT_TRUE(tool_->GetStrokePoints().IsEmpty());
    Frame(0);
    EXPECT_EQ(Vertices(), 6u);
    EXPECT_EQ(history().GetUndoCount(), 0u);

    // Onto a neighbour of its own triangle: blue, and refused at the release.
    Aim(100, 20);
    Frame(kLeft);
    Aim(140, 20);
    Frame(kLeft);
    Frame(kLeft);
    EXPECT_TRUE(IsBlue(tool_->GetPreviewLines().colourB));
    Frame(0);
    EXPECT_EQ(Vertices(), 6u);
    EXPECT_EQ(history().GetUndoCount(), 0u);

    // Onto the other triangle's corner: red, merged at the release as one step.
    Aim(100, 20);
    Frame(kLeft);
    Aim(61, 21); // snaps to (60, 20)
    Frame(kLeft);
    Frame(kLeft);
    EXPECT_TRUE(IsRed(tool_->GetPreviewLines().colourB));
    EXPECT_EQ(tool_->GetPreviewPoints().vertexCount, 2u);
    EXPECT_EQ(tool_->GetPreviewLines().vertexCount, 4u); // two neighbours to the drop point
    Frame(0);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_EQ(prim_->vertices.Count(), 5u);
        EXPECT_EQ(prim_->lines.Count(), 6u);
        EXPECT_TRUE(prim_->HasTriangle({60, 20}, {140, 20}, {120, 50}));
    }
    EXPECT_EQ(DepthAt({60, 20}), 1.0) << "the vertex merged into keeps its depth";
    ASSERT_TRUE(TestSupport::PressUndo(history()));
    EXPECT_EQ(Vertices(), 6u);
}

TEST_F(PointerToolVertexTest, ADropInsideALineIsRefused)
{
    // The lines from the drop point to the moved vertex's neighbours would end inside the edge
    // (20, 40)-(60, 40) and leave a vertex on it: refused, shown in blue.
    AddTriangle({20, 40}, {60, 40}, {40, 10});
    AddTriangle({30, 90}, {50, 90}, {40, 80});
    SetTools(kDepthBrushVertexMove, 8);
    Aim(40, 80);
    Frame(kLeft);
    Aim(40, 42);
    Frame(kLeft);
    Frame(kLeft);
    EXPECT_TRUE(tool_->IsHoverOnLine());
    EXPECT_EQ(tool_->GetHoverPoint(), (PixelPoint{40, 40}));
    EXPECT_TRUE(IsBlue(tool_->GetPreviewPoints().colourB));
    Frame(0);
    EXPECT_TRUE(prim_->HasVertex({40, 80}));
    EXPECT_EQ(history().GetUndoCount(), 0u);

    // Also a vertex on no line.
    ScopedLock lock(prim_->GetMutex());
    prim_->vertices.PushBack({5, 5, 0.0});
    const Prim::Line edge = Prim::MakeLine({20, 40}, {60, 40});
    EXPECT_FALSE(prim_->CanMoveVertexOntoLine({5, 5}, edge, {30, 40}));
    EXPECT_TRUE(prim_->CanMoveVertex({5, 5}, {30, 45}));
}

TEST_F(PointerToolVertexTest, EraserPrefersAVertexWithinTheRadiusOverANearerLine)
{
    // Two triangles on the edge (112, 112)-(160, 112); a vertical edge x = 112 above it.
    const auto build = [&] {
        {
            ScopedLock lock(prim_->GetMutex());
            prim_->vertices.RemoveAll();
            prim_->lines.RemoveAll();
            prim_->triangles.RemoveAll();
        }
        AddTriangle({112, 80}, {112, 112}, {160, 112});
        AddTriangle({112, 112}, {160, 112}, {140, 150});
        ScopedLock lock(prim_->GetMutex());
        prim_->vertices.PushBack({250, 250, 0.0}); // a stray vertex on no line
    };
    SetTools(kDepthBrushEraser, 32);
    const struct {
        const char* name;
        PixelPoint aim;
        uint32_t vertices, triangles;
    } cases[] = {
        {"the corner 12 away beats the edge 1 away", {111, 100}, 0, 0},
        {"no corner within 16: the edge", {100, 100}, 3, 1},
        {"neither: only the sweep", {40, 250}, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        history().Clear();
        Aim(c.aim.x, c.aim.y);
        Frame(kLeft);
        Frame(kLeft); // held: the Eraser acts once per press
        Frame(0);
        EXPECT_EQ(Vertices(), c.vertices);
        {
            ScopedLock lock(prim_->GetMutex());
            EXPECT_EQ(prim_->triangles.Count(), c.triangles);
        }
        EXPECT_EQ(history().GetUndoCount(), 1u);
        ASSERT_TRUE(TestSupport::PressUndo(history()));
        EXPECT_EQ(Vertices(), 5u);
    }
}

TEST_F(PointerToolVertexTest, PenAndSetterChangeEachVertexOncePerStrokeThroughTheIncrementalRaster)
{
    AddTriangle({100, 100}, {110, 100}, {100, 110});
    // A first full rebuild, so that what follows is the incremental path.
    prim_->Update();
    {
        ScopedLock lock(prim_->GetMutex());
        ASSERT_FALSE(prim_->isModified);
        ASSERT_EQ(prim_->GetPublishedDepth().At(100, 100), 0.0);
    }

    // Held and moved while (100, 100) stays under the brush: changed once.
    SetTools(kDepthBrushPen, 5);
    Aim(100, 100);
    for (int i = 0; i < 4; ++i)
        Frame(kLeft);
    Aim(101, 100);
    for (int i = 0; i < 4; ++i)
        Frame(kLeft);
    Frame(0);
    EXPECT_EQ(DepthAt({100, 100}), -128.0);
    EXPECT_EQ(DepthAt({110, 100}), 0.0);
    EXPECT_EQ(history().GetUndoCount(), 1u);
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_FALSE(prim_->isModified) << "a depth-only edit";
        ASSERT_EQ(prim_->changedPoints.Count(), 1u);
        EXPECT_EQ(prim_->changedPoints[0], (PixelPoint{100, 100}));
    }
    prim_->Update();
    {
        ScopedLock lock(prim_->GetMutex());
        EXPECT_TRUE(prim_->changedPoints.IsEmpty());
        EXPECT_EQ(prim_->GetPublishedDepth().At(100, 100), -128.0);
        EXPECT_LT(prim_->GetPublishedDepth().At(102, 102), 0.0);
    }

    // Setter, and a brush over no vertex, which changes and records nothing.
    SetTools(kDepthBrushSetter, 5, kVertexAddList, 5.0);
    Aim(110, 100);
    for (int i = 0; i < 3; ++i)
        Frame(kLeft);
    Frame(0);
    EXPECT_EQ(DepthAt({110, 100}), 5.0);
    EXPECT_EQ(history().GetUndoCount(), 2u);
    SetTools(kDepthBrushPen, 5);
    Aim(200, 200);
    Frame(kLeft);
    Frame(0);
    EXPECT_EQ(history().GetUndoCount(), 2u);

    ASSERT_TRUE(TestSupport::PressUndo(history()));
    ASSERT_TRUE(TestSupport::PressUndo(history()));
    EXPECT_EQ(DepthAt({100, 100}), 0.0);
    EXPECT_EQ(DepthAt({110, 100}), 0.0);
}

TEST_F(PointerToolVertexTest, SpoitPicksTheMeanDepthOnceAndStops)
{
    AddTriangle({100, 100}, {104, 100}, {100, 130});
    {
        ScopedLock lock(prim_->GetMutex());
        for (Prim::Vertex& v : prim_->vertices)
            v.depth = v.x == 104 ? 3.0 : 1.0;
    }
    SetTools(kDepthBrushSpoit, 9);
    history().Clear();
    Aim(102, 100);
    Frame(kLeft);
    EXPECT_TRUE(tool_->IsStrokeStopped());
    EXPECT_EQ(tools_->GetProperty().value, 2.0);
    Frame(kLeft);
    Frame(0);
    EXPECT_EQ(history().GetUndoCount(), 1u) << "only the toolbox change";
}

} // namespace
