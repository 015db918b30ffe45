// sanitize: address
#include "projects/depth/PointerTool.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Memory.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "platform/Clock.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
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
using Vector3 = Qel::Vector3<double>;

constexpr uint32_t kLeft = 1;
constexpr uint32_t kRight = 2;

class PointerToolTest : public TestSupport::PointerToolFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartScene(320));
        UseLattice(1, {0, 0});
        SetTools(kDepthBrushPen, 3);
        history().Clear();
    }
    void TearDown() override { StopScene(); }

    void UseLattice(int32_t resolution, Qel::Vector2<int32_t> offset)
    {
        auto depth = layer_->GetDepthMap();
        auto settings = depth->GetProperty();
        settings.resolution = resolution;
        settings.isResolutionPow = false;
        settings.offset = offset;
        depth->ApplyProperty(settings);
        // The rebuild's steps: a new lattice, re-sampled from the last one for new settings;
        // interpolating consumes its dirty rectangle.
        ASSERT_TRUE(depth->EnsureLattice());
        depth->Interpolate();
        depth->Refresh();
        ASSERT_TRUE(depth->IsLatticeCurrent());
    }
    void SetTools(uint32_t operation, uint32_t size, double power = 128.0, double value = 0.0)
    {
        _2DFootageToolboxProperty record = tools_->GetProperty();
        record.depthBrushOperation = operation;
        record.size = size;
        record.power = power;
        record.value = value;
        tools_->ChangeProperty(record, nullptr);
    }
    void AimNowhere()
    {
        // Parallel to the picture: misses the surface and the plane.
        ray_.origin = {-1000.0, 0.0, -100.0};
        ray_.point = {-999.0, 0.0, -100.0};
    }
    void SetAlt(bool down)
    {
        input().keys[input().currentTable][Zorbel::Keys::kRightMenu] = down ? Zorbel::InputSample::kDown : 0;
    }
    // Press, hold for frames, release.
    void Stroke(int32_t x, int32_t y, int holdFrames = 4, uint32_t button = kLeft)
    {
        Aim(x, y);
        for (int i = 0; i <= holdFrames; ++i)
            Frame(button);
        Frame(0);
    }
    double Node(int32_t i, int32_t j) const { return layer_->GetDepthMap()->GetLattice()->At(i, j); }
    std::vector<double> Lattice() const
    {
        const auto lattice = layer_->GetDepthMap()->GetLattice();
        return std::vector<double>(lattice->values.begin(), lattice->values.end());
    }
    void SetNode(int32_t i, int32_t j, double value)
    {
        auto depth = layer_->GetDepthMap();
        depth->EditLattice({i, j, 1, 1}, [&](_2DFootage::DepthMap::Map& m) {
            m.Row(j - m.region.y)[i - m.region.x] = value;
        });
    }
};

// The nodes of the 3-vertex disc (a plus) around (x, y), at resolution 1.
std::vector<std::pair<int32_t, int32_t>> Plus(int32_t x, int32_t y)
{
    return {{x, y - 1}, {x - 1, y}, {x, y}, {x + 1, y}, {x, y + 1}};
}

TEST_F(PointerToolTest, HoverFindsTheVertexAndLaysThePatch)
{
    SetTools(kDepthBrushPen, 5);
    Aim(40, 30);
    Frame(0);
    EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
    EXPECT_EQ(tool_->GetBrushMask().region, (VertexRegion{38, 28, 5, 5}));
    // 21 vertices of the disc have positions; 12 cells have all four corners set.
    EXPECT_EQ(tool_->GetOverlayVertices().Count(), 21u);
    EXPECT_EQ(tool_->GetOverlayIndices().Count(), 12u * 4u);
    EXPECT_EQ(tool_->GetHoverPositions().At(40, 30), (Vector3{40.0, -30.0, -100.0}));
    EXPECT_TRUE(tool_->GetHoverPositions().At(38, 28).IsInvalid());

    // Off the work area, or past the surface and the plane, the hover fails.
    window_.hovered = false;
    Frame(0);
    EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u);
    window_.hovered = true;
    AimNowhere();
    Frame(0);
    EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u);
}

TEST_F(PointerToolTest, PenStrokeIsOneUndoStepThatChangesEachNodeOnce)
{
    const std::vector<double> before = Lattice();
    layer_->TakeDirty();
    Aim(10, 10);
    for (int i = 0; i < 5; ++i)
        Frame(kLeft);
    Aim(11, 10);
    for (int i = 0; i < 5; ++i)
        Frame(kLeft);
    EXPECT_TRUE(tool_->IsStroking());
    Frame(0);
    EXPECT_FALSE(tool_->IsStroking());
    EXPECT_EQ(history().GetUndoCount(), 1u);
    EXPECT_FALSE(layer_->IsDirty()) << "a stroke leaves its node rectangle, the layer is not redone whole";
    EXPECT_EQ(layer_->GetDepthMap()->GetDirtyRegion(), (VertexRegion{9, 9, 4, 3}));

    auto expected = [](int32_t i, int32_t j) {
        for (const auto& p : Plus(10, 10))
            if (p.first == i && p.second == j)
                return -128.0;
        for (const auto& p : Plus(11, 10))
            if (p.first == i && p.second == j)
                return -128.0;
        return 0.0;
    };
    for (int32_t j = 8; j <= 12; ++j)
        for (int32_t i = 8; i <= 13; ++i)
            EXPECT_EQ(Node(i, j), expected(i, j)) << i << ", " << j;
    const std::vector<double> after = Lattice();

    ASSERT_TRUE(TestSupport::PressUndo(history()));
    EXPECT_EQ(Lattice(), before);
    ASSERT_TRUE(TestSupport::PressRedo(history()));
    EXPECT_EQ(Lattice(), after);

    // A second stroke over the same nodes changes them again.
    Stroke(10, 10);
    EXPECT_EQ(Node(10, 10), -256.0);
    EXPECT_EQ(history().GetUndoCount(), 2u);
}

TEST_F(PointerToolTest, PenWithAltRaisesAndEraserAndSetterMarkNodes)
{
    SetAlt(true);
    Stroke(20, 20);
    EXPECT_EQ(Node(20, 20), 128.0);
    SetAlt(false);

    SetTools(kDepthBrushEraser, 3);
    Stroke(20, 20);
    EXPECT_EQ(Node(20, 20), 0.0);
    EXPECT_EQ(Node(21, 20), 0.0);

    // Setter: a value changed mid-stroke does not rewrite nodes already set in that stroke.
    SetTools(kDepthBrushSetter, 3, 128.0, 5.0);
    Aim(30, 30);
    Frame(kLeft);
    Frame(kLeft);
    SetTools(kDepthBrushSetter, 3, 128.0, 9.0);
    Frame(kLeft);
    Aim(31, 30);
    Frame(kLeft);
    Frame(0);
    EXPECT_EQ(Node(30, 30), 5.0);
    EXPECT_EQ(Node(31, 30), 5.0);
    EXPECT_EQ(Node(32, 30), 9.0);
    EXPECT_EQ(history().GetUndoCount(), 3u);
}

TEST_F(PointerToolTest, SpoitStoresTheMeanAsOneToolboxChangeAndStops)
{
    const double values[] = {10, 20, 30, 20, 20};
    const auto plus = Plus(50, 50);
    for (size_t k = 0; k < plus.size(); ++k)
        SetNode(plus[k].first, plus[k].second, values[k]);
    SetTools(kDepthBrushSpoit, 3);
    history().Clear();
    Aim(50, 50);
    Frame(kLeft);
    EXPECT_TRUE(tool_->IsStrokeStopped());
    EXPECT_EQ(tools_->GetProperty().value, 20.0);
    Frame(kLeft); // the stopped stroke ends in the next frame, button or not
    EXPECT_FALSE(tool_->IsStroking());
    Frame(kLeft); // held: no new press, no new stroke
    EXPECT_FALSE(tool_->IsStroking());
    Frame(0);
    // Only the toolbox change is a step.
    EXPECT_EQ(history().GetUndoCount(), 1u);
    ASSERT_TRUE(TestSupport::PressUndo(history()));
    EXPECT_EQ(tools_->GetProperty().value, 0.0);
    EXPECT_EQ(tools_->GetProperty().depthBrushOperation, uint32_t(kDepthBrushSpoit));
}

TEST_F(PointerToolTest, NodesTouchedAtResolution256)
{
    UseLattice(256, {0, 0});
    SetTools(kDepthBrushPen, 32);
    history().Clear();
    // Vertices 284 to 315 hold no node: nothing changes and nothing is recorded, Spoit included.
    Stroke(300, 300);
    EXPECT_EQ(history().GetUndoCount(), 0u);
    EXPECT_EQ(Lattice(), std::vector<double>(Lattice().size(), 0.0));
    SetTools(kDepthBrushSpoit, 32);
    Aim(300, 300);
    Frame(kLeft);
    EXPECT_FALSE(tool_->IsStrokeStopped());
    Frame(0);
    EXPECT_EQ(history().GetUndoCount(), 0u);

    SetTools(kDepthBrushPen, 32);
    Stroke(256, 256);
    EXPECT_EQ(Node(1, 1), -128.0);
    std::vector<double> expected(Lattice().size(), 0.0);
    const VertexRegion nodes = layer_->GetDepthMap()->GetLattice()->region;
    expected[size_t((1 - nodes.y) * nodes.w + (1 - nodes.x))] = -128.0;
    EXPECT_EQ(Lattice(), expected);
    EXPECT_EQ(history().GetUndoCount(), 1u);
}

TEST_F(PointerToolTest, NegativeOffsetBrushesTheNodeUnderTheVertex)
{
    // Offset -8 at resolution 8: the lattice puts node i on vertex 8 i + 8.
    UseLattice(8, {-8, -8});
    SetTools(kDepthBrushPen, 1);
    history().Clear();
    Stroke(16, 24);
    EXPECT_EQ(Detail::LatticeNodeToVertex(1, 8, Detail::NormalizeLatticeOffset(-8, 8)), 16);
    EXPECT_EQ(Node(1, 2), -128.0);
    EXPECT_EQ(Node(2, 3), 0.0);

    // An ordinary negative offset: -10 puts the nodes on columns 6 + 8 k.
    UseLattice(8, {-10, -10});
    Stroke(22, 14);
    EXPECT_EQ(Node(2, 1), -128.0);
}

TEST_F(PointerToolTest, ApplicationsAreLimitedPerFrameAndPer10msAcrossTheClockWrap)
{
    // Eraser marks nodes but only the application count matters here.
    for (const uint32_t start : {5000u, 0xFFFFFFF0u}) {
        clock_.Set(start);
        Aim(60, 60);
        const uint32_t first = tool_->GetApplicationCount();
        Frame(kLeft, 0); // the press applies at once
        EXPECT_EQ(tool_->GetApplicationCount(), first + 1);
        Frame(kLeft, 4);
        Frame(kLeft, 4);
        EXPECT_EQ(tool_->GetApplicationCount(), first + 1) << start;
        Frame(kLeft, 4); // 12 ms after the press
        EXPECT_EQ(tool_->GetApplicationCount(), first + 2) << start;
        Frame(kLeft, 50); // a long frame still applies once
        EXPECT_EQ(tool_->GetApplicationCount(), first + 3) << start;
        for (int i = 0; i < 40; ++i)
            Frame(kLeft, 16);
        EXPECT_EQ(tool_->GetApplicationCount(), first + 43) << start;
        Frame(0);
    }
}

TEST_F(PointerToolTest, RightPressPicksALayerAndStartsNoStroke)
{
    const std::vector<double> before = Lattice();
    Aim(10, 10);
    Frame(kRight);
    EXPECT_FALSE(tool_->IsStroking());
    Frame(kRight);
    Frame(0);
    EXPECT_EQ(Lattice(), before);
    EXPECT_EQ(history().GetUndoCount(), 0u);

    // Once a stroke runs, the right button keeps it going.
    Frame(kLeft);
    Frame(kLeft | kRight);
    Aim(12, 10);
    Frame(kRight);
    EXPECT_TRUE(tool_->IsStroking());
    Frame(0);
    EXPECT_EQ(Node(12, 10), -128.0);
    EXPECT_EQ(history().GetUndoCount(), 1u);
}

// A composite layer that the ray hits or misses as told, and that can be hidden.
class ScriptedLayer final : public ILayer {
public:
    ScriptedLayer(IComposite* owner, bool hits, bool visible) : ILayer(owner, nullptr), hits_(hits), visible_(visible) {}
    Qel::ConstString<char> GetTypeName() const override { return "ScriptedLayer"; }
    LayerPtr Clone(IComposite*, ViewLink*, ILayer*) const override { return LayerPtr(); }
    bool IsVisible() const override { return visible_; }
    bool HitTest(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction) override
    {
        seenOrigin = origin;
        seenDirection = direction;
        ++tests;
        return hits_;
    }
    Vector3 seenOrigin, seenDirection;
    int tests = 0;

private:
    bool hits_;
    bool visible_;
};

TEST_F(PointerToolTest, RightPressPicksTheNextVisibleLayerOrWithAltThePrevious)
{
    // Layers in order: the footage's own (current), a miss, a hidden hit, a hit, a miss, a hit.
    const CompositePtr composite = project_->GetCurrentComposite();
    const LayerPtr own = composite->GetCurrentLayer();
    std::vector<IntrusivePtr<ScriptedLayer>> others;
    for (const auto& [hits, visible] : {std::pair{false, true}, {true, false}, {true, true}, {false, true}, {true, true}}) {
        others.push_back(Qel::MakeCounted<ScriptedLayer>(composite.Get(), hits, visible));
        ASSERT_TRUE(composite->GetLayers().Insert(others.back(), 0xFFFFFFFFu, nullptr));
    }
    history().Clear();
    const std::vector<double> before = Lattice();

    Aim(10, 10);
    Frame(kRight);
    EXPECT_EQ(composite->GetCurrentLayer().Get(), others[2].Get()) << "the first visible layer after it that is hit";
    EXPECT_FALSE(tool_->IsStroking());
    // The ray is the pick ray, normalised.
    EXPECT_EQ(others[2]->seenOrigin, (Vector3{10.25, -10.25, 0.0}));
    EXPECT_EQ(others[2]->seenDirection, (Vector3{0.0, 0.0, -1.0}));
    EXPECT_EQ(others[1]->tests, 0) << "a hidden layer is not tested";
    // The rest of the frame still works on the layer read before the pick.
    EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
    Frame(kRight); // held: no new pick
    EXPECT_EQ(composite->GetCurrentLayer().Get(), others[2].Get());
    Frame(0);

    // Alt goes backwards, wrapping past the first layer.
    composite->SetCurrentLayer(own);
    SetAlt(true);
    Frame(kRight);
    EXPECT_EQ(composite->GetCurrentLayer().Get(), others[4].Get());
    Frame(0);
    SetAlt(false);

    // Off the work area, or while a stroke runs, a right press picks nothing.
    composite->SetCurrentLayer(own);
    window_.hovered = false;
    Frame(kRight);
    Frame(0);
    window_.hovered = true;
    EXPECT_EQ(composite->GetCurrentLayer(), own);
    Frame(kLeft);
    Frame(kLeft | kRight);
    EXPECT_EQ(composite->GetCurrentLayer(), own);
    Frame(0);

    EXPECT_EQ(history().GetUndoCount(), 1u) << "only the left stroke";
    ASSERT_TRUE(TestSupport::PressUndo(history()));
    EXPECT_EQ(Lattice(), before);
}

TEST_F(PointerToolTest, LeavingTheWorkAreaOrTheSurfaceEndsTheStrokeAsOneStep)
{
    Aim(10, 10);
    Frame(kLeft);
    window_.hovered = false;
    Frame(kLeft);
    EXPECT_FALSE(tool_->IsStroking());
    EXPECT_EQ(history().GetUndoCount(), 1u);
    // Back over the work area with the button still held: no new press, no stroke.
    window_.hovered = true;
    Frame(kLeft);
    EXPECT_FALSE(tool_->IsStroking());
    Frame(0);

    Aim(20, 10);
    Frame(kLeft);
    AimNowhere();
    Frame(kLeft);
    EXPECT_FALSE(tool_->IsStroking());
    EXPECT_EQ(history().GetUndoCount(), 2u);
    EXPECT_EQ(Node(20, 10), -128.0);
}

// A stroke whose pointer goes past the window's edge with its button held ends there: what it
// painted before is one undo step, and nothing is painted out there, wherever the pick ray behind
// the edge meets the picture. Brought back over the view still held, the button presses again: a
// new stroke paints where it came back, a second undo step. Let go outside (then pressed again
// out there), or brought back over another window of the program first, it presses nothing.
// Frames back that find the grid being rewritten (the first stroke's rebuild) have no hover from
// outside to keep: the press waits for the first hover found, unless another window comes first.
TEST_F(PointerToolTest, PastTheWindowsEdgeAStrokeEndsAndAButtonBroughtBackHeldPressesAgain)
{
    enum class Back { OverTheView, LetGoOutside, OverAnotherWindow };
    struct Case {
        const char* name;
        Back back;
        bool gridBusyBack;
        double whereItCameBack;
        size_t undoSteps;
    };
    const Case cases[] = {
        {"back over the view", Back::OverTheView, false, -128.0, 2},
        {"let go outside", Back::LetGoOutside, false, 0.0, 1},
        {"back over another window", Back::OverAnotherWindow, false, 0.0, 1},
        {"back over the view, the grid busy", Back::OverTheView, true, -128.0, 2},
        {"back over the view, the grid busy, then over another window", Back::OverAnotherWindow, true, 0.0, 1},
    };
    int32_t y = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        y += 10;
        const std::vector<double> before = Lattice();
        history().Clear();
        input().x = input().y = 0; // the client area's first pixel, in a window of any size
        window_.hovered = true;
        Aim(10, y);
        Frame(kLeft);
        ASSERT_EQ(Node(10, y), -128.0);

        input().x = -30; // past the window's left edge, off the work area
        input().y = 40;
        window_.hovered = false;
        Aim(30, y);
        Frame(kLeft);
        EXPECT_FALSE(tool_->IsStroking()) << "the stroke ends at the edge";
        EXPECT_EQ(history().GetUndoCount(), 1u);
        for (int i = 0; i < 4; ++i)
            Frame(kLeft);
        if (c.back == Back::LetGoOutside) {
            Frame(0);
            Frame(kLeft); // pressed again out there, over no window of the program
        }

        input().x = input().y = 0; // back in
        Aim(20, y);
        if (c.gridBusyBack) {
            window_.hovered = true;
            TestSupport::GridRewrite rewrite(*layer_->GetPositionMap());
            Frame(kLeft);
            Frame(kLeft);
            EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u) << "the grid busy, no hover kept";
            EXPECT_FALSE(tool_->IsStroking());
            EXPECT_EQ(Node(20, y), 0.0);
        }
        if (c.back == Back::OverAnotherWindow) {
            window_.hovered = false;
            Frame(kLeft);
            EXPECT_FALSE(tool_->IsStroking());
        }
        window_.hovered = true;
        Frame(kLeft);
        EXPECT_NE(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u) << "back over the picture";
        Frame(0);
        EXPECT_FALSE(tool_->IsStroking());
        EXPECT_EQ(Node(20, y), c.whereItCameBack);
        EXPECT_EQ(Node(30, y), 0.0) << "nothing painted where the ray met the picture outside";
        EXPECT_EQ(Node(10, y), -128.0);
        ASSERT_EQ(history().GetUndoCount(), c.undoSteps);
        ASSERT_TRUE(TestSupport::PressUndo(history()));
        EXPECT_EQ(Node(20, y), 0.0) << "the first undo takes away the last stroke";
        EXPECT_EQ(Node(10, y), c.undoSteps == 2 ? -128.0 : 0.0);
        if (c.undoSteps == 2) {
            ASSERT_TRUE(TestSupport::PressUndo(history()));
        }
        EXPECT_EQ(Lattice(), before);
    }
}

// Frames that find the grid being rewritten do not wait for it: they keep the last hover (the
// footprint, its positions and the patch). While the pointer stays where that hover was found, a
// press and a held stroke act there as on any frame; once it has moved, the hover shows a place
// the pointer left, so a press waits for the first frame that finds the hover under the pointer
// and acts there (a click whose release came meanwhile too). Without a last hover there is
// nothing to keep.
TEST_F(PointerToolTest, FramesThatFindTheGridBusyKeepTheLastHover)
{
    SetTools(kDepthBrushPen, 5);
    {
        TestSupport::GridRewrite rewrite(*layer_->GetPositionMap());
        Aim(10, 10);
        Frame(0);
        EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u);
        EXPECT_EQ(tool_->GetBrushMask().region, VertexRegion{});
    }
    Frame(0);
    ASSERT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
    const VertexRegion footprint{8, 8, 5, 5};
    ASSERT_EQ(tool_->GetBrushMask().region, footprint);
    const uint32_t patch = tool_->GetOverlayIndexCount();
    ASSERT_GT(patch, 0u);

    // The pointer moved on and pressed there while the grid was busy.
    {
        TestSupport::GridRewrite rewrite(*layer_->GetPositionMap());
        Aim(40, 30);
        Frame(kLeft); // the press
        Frame(kLeft);
        EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
        EXPECT_EQ(tool_->GetBrushMask().region, footprint);
        EXPECT_EQ(tool_->GetHoverPositions().At(10, 10), (Vector3{10.0, -10.0, -100.0}));
        EXPECT_EQ(tool_->GetOverlayIndexCount(), patch);
        EXPECT_FALSE(tool_->IsStroking()) << "the press waits for the hover under the pointer";
        EXPECT_EQ(tool_->GetApplicationCount(), 0u);
        EXPECT_EQ(Node(10, 10), 0.0) << "nothing acts where the pointer was";
    }
    // The grid readable again, the button still held: the hover follows the pointer and the
    // press acts there.
    Frame(kLeft);
    EXPECT_EQ(tool_->GetBrushMask().region, (VertexRegion{38, 28, 5, 5}));
    EXPECT_EQ(tool_->GetHoverPositions().At(40, 30), (Vector3{40.0, -30.0, -100.0}));
    EXPECT_TRUE(tool_->IsStroking());
    EXPECT_EQ(tool_->GetApplicationCount(), 1u);
    EXPECT_EQ(Node(40, 30), -128.0);
    EXPECT_EQ(Node(10, 10), 0.0);

    // With the pointer where the hover was found, a held stroke goes on through a busy frame,
    // and its release ends it there.
    {
        TestSupport::GridRewrite rewrite(*layer_->GetPositionMap());
        Frame(kLeft);
        EXPECT_TRUE(tool_->IsStroking());
        EXPECT_EQ(tool_->GetApplicationCount(), 2u);
        Frame(0); // the release
        EXPECT_FALSE(tool_->IsStroking());
    }
    EXPECT_EQ(history().GetUndoCount(), 1u);

    // A quick click somewhere else, pressed and released while the grid is busy, acts once where
    // it was aimed as soon as the hover is found there.
    {
        TestSupport::GridRewrite rewrite(*layer_->GetPositionMap());
        Aim(70, 50);
        Frame(kLeft);
        Frame(0);
        EXPECT_FALSE(tool_->IsStroking());
        EXPECT_EQ(history().GetUndoCount(), 1u) << "nothing acted yet";
    }
    EXPECT_EQ(Node(70, 50), 0.0);
    Frame(0);
    EXPECT_FALSE(tool_->IsStroking());
    EXPECT_EQ(Node(70, 50), -128.0) << "the click acted where it was aimed";
    EXPECT_EQ(Node(40, 30), -128.0);
    EXPECT_EQ(history().GetUndoCount(), 2u);
    // A waiting press is spent once: the next frames act no more.
    Frame(0);
    EXPECT_EQ(history().GetUndoCount(), 2u);
}

TEST_F(PointerToolTest, AutomaticSwitchesRecordNothing)
{
    TestSupport::NoticeLog log;
    tools_->PropertyChanged.Connect(&log, &TestSupport::NoticeLog::OnChanged<_2DFootageToolbox>);
    SetTools(kDepthBrushVertexMove, 3);
    Aim(10, 10);
    Frame(0);
    EXPECT_EQ(tools_->GetProperty().depthBrushOperation, uint32_t(kDepthBrushPen));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].sender, tool_.Get());

    // A layer of primitives without vertices is met with VertexAdd, once.
    _2DFootageProperty::LayerProperty record = layer_->GetProperty();
    record.depthType = kDepthTypePrim;
    layer_->ApplyProperty(record);
    Frame(0);
    EXPECT_EQ(tools_->GetProperty().depthBrushOperation, uint32_t(kDepthBrushVertexAdd));
    SetTools(kDepthBrushEraser, 3);
    Frame(0);
    EXPECT_EQ(tools_->GetProperty().depthBrushOperation, uint32_t(kDepthBrushEraser));
    EXPECT_EQ(history().GetUndoCount(), 0u);
}

TEST_F(PointerToolTest, SizeOneDrawsNothingAndHugeSizesFailCleanly)
{
    SetTools(kDepthBrushPen, 1);
    Aim(10, 10);
    Frame(0);
    EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
    EXPECT_EQ(tool_->GetOverlayIndexCount(), 0u);
    EXPECT_EQ(tool_->GetOverlayVertices().Count(), 1u);

    for (const uint32_t size : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SetTools(kDepthBrushPen, size);
        Frame(kLeft);
        EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u) << size;
        EXPECT_FALSE(tool_->IsStroking());
        Frame(0);
    }
}

TEST_F(PointerToolTest, ASizeWhosePositionsCannotFitTheCapFailsBeforeLayingAFootprint)
{
    SetTools(kDepthBrushPen, 32);
    Aim(100, 100);
    Frame(0);
    const VertexRegion last = tool_->GetBrushMask().region;
    // A size from a project file: 7000 x 7000 positions exceed the block cap, so the hover must
    // fail; a footprint laid and filled first (up to 2^30 bits for larger sizes) would cost
    // every frame seconds for nothing. The last good footprint stays, unshown.
    for (const uint32_t size : {7000u, 30000u}) {
        SetTools(kDepthBrushPen, size);
        Frame(kLeft);
        EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, 0u) << size;
        EXPECT_FALSE(tool_->IsStroking()) << size;
        EXPECT_EQ(tool_->GetBrushMask().region, last) << size;
        Frame(0);
    }
}

TEST_F(PointerToolTest, SteadyHoveringAllocatesNothing)
{
    SetTools(kDepthBrushPen, 32);
    Aim(100, 100);
    Frame(0);
    Frame(0);
    const uint32_t vertices = tool_->GetOverlayVertices().Count();
    const uint32_t indices = tool_->GetOverlayIndices().Count();
    ASSERT_GT(indices, 0u);
    {
        Qel::ScopedAllocationFailure noMemory(0);
        for (int i = 0; i < 3; ++i) {
            Aim(100 + i, 100);
            Frame(0);
            EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
            EXPECT_EQ(tool_->GetOverlayVertices().Count(), vertices);
            EXPECT_EQ(tool_->GetOverlayIndices().Count(), indices);
        }
    }
}

TEST_F(PointerToolTest, TheMainWindowStepRunsUndoKeysThenTheTool)
{
    Stroke(10, 10);
    ASSERT_EQ(history().GetUndoCount(), 1u);
    TestSupport::ScriptedKeys keys;
    keys.Down(CommandHistory::kKeyLeftControl, true);
    keys.Down(CommandHistory::kKeyZ);
    Aim(40, 40);
    input().previousButtons = input().buttons = 0;
    Zorbel::GetFrameState().inputConsumed = false;
    UpdateMainWindowTools(*project_, keys);
    EXPECT_EQ(Node(10, 10), 0.0);
    EXPECT_EQ(tool_->GetStateFlags() & PointerTool::kHoverValid, PointerTool::kHoverValid);
    EXPECT_EQ(tool_->GetBrushMask().region.x, 40 - 1);
}

} // namespace
