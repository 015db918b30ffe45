// sanitize: address
#include "projects/depth/BrushCommands.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Memory.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Project.h"
#include "support/ModelTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Detail::VertexRegion;
using Map = _2DFootage::DepthMap::Map;

class BrushCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services_.Started());
        footage->AddLayer(layer);
        IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->contentRect = {0, 0, 8, 6};
        const VertexRegion vertices = VertexRegion::FromPixelRect(draw->contentRect);
        draw->vertexMask.Resize(vertices);
        for (int32_t y = 0; y < vertices.h; ++y)
            for (int32_t x = 0; x < vertices.w; ++x)
                draw->vertexMask.Set(y, x);
        auto settings = depth->GetProperty();
        settings.resolution = 1;
        depth->ApplyProperty(settings);
        ASSERT_TRUE(depth->EnsureLattice());
    }
    std::vector<double> Lattice() const
    {
        const auto lattice = depth->GetLattice();
        return std::vector<double>(lattice->values.begin(), lattice->values.end());
    }
    void Set(int32_t i, int32_t j, double v)
    {
        depth->EditLattice({i, j, 1, 1}, [&](Map& m) { m.Row(j - m.region.y)[i - m.region.x] = v; });
    }

    TestSupport::MainThreadServices services_;
    IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
    _2DFootage::LayerPtr layer = Qel::MakeCounted<_2DFootage::Layer>();
    IntrusivePtr<_2DFootage::DepthMap> depth = layer->GetDepthMap();
};

TEST_F(BrushCommandsTest, LatticeUndoRestoresExactlyTheChangedRectangle)
{
    auto command = Qel::MakeCounted<_2DFootageDepthMapBrushCommand>();
    ASSERT_TRUE(command->Begin(layer));
    Set(2, 3, 7.0);
    Set(5, 3, 9.0);
    command->AddChangedRegion({2, 3, 1, 1});
    command->AddChangedRegion({5, 3, 1, 1});
    command->Finish();
    EXPECT_TRUE(command->GetBefore().values.IsEmpty());
    EXPECT_EQ(command->GetBeforeChanged().region, (VertexRegion{2, 3, 4, 1}));

    // A node outside the rectangle changed later keeps its value through undo and redo; one
    // inside it (4, 3, unchanged by the stroke) goes back to what it was.
    Set(0, 0, 1.0);
    Set(4, 3, 2.0);
    command->Undo();
    const auto lattice = depth->GetLattice();
    EXPECT_EQ(lattice->At(2, 3), 0.0);
    EXPECT_EQ(lattice->At(5, 3), 0.0);
    EXPECT_EQ(lattice->At(4, 3), 0.0);
    EXPECT_EQ(lattice->At(0, 0), 1.0);
    command->Redo();
    EXPECT_EQ(lattice->At(2, 3), 7.0);
    EXPECT_EQ(lattice->At(5, 3), 9.0);
    EXPECT_EQ(lattice->At(0, 0), 1.0);
}

TEST_F(BrushCommandsTest, LatticeCommandFailsWithoutACurrentLattice)
{
    auto command = Qel::MakeCounted<_2DFootageDepthMapBrushCommand>();
    EXPECT_FALSE(command->Begin(nullptr));
    auto settings = depth->GetProperty();
    settings.resolution = 4; // the lattice no longer matches the settings
    depth->ApplyProperty(settings);
    EXPECT_FALSE(command->Begin(layer));
    // Undo and redo of a command that never finished do nothing.
    const std::vector<double> before = Lattice();
    command->Undo();
    command->Redo();
    EXPECT_EQ(Lattice(), before);
}

TEST_F(BrushCommandsTest, PrimUndoRestoresTheArraysOfThePress)
{
    auto prim = layer->GetDepthPrim();
    prim->vertices.PushBack({1, 1, 5.0});
    prim->vertices.PushBack({2, 2, 6.0});
    prim->addRule = 1;
    auto command = Qel::MakeCounted<_2DFootageDepthPrimBrushCommand>();
    ASSERT_TRUE(command->Begin(layer));
    prim->vertices.Erase(0);
    prim->vertices[0].depth = -1.0;
    command->Finish();
    const auto after = prim->vertices;
    layer->TakeDirty();
    command->Undo();
    ASSERT_EQ(prim->vertices.Count(), 2u);
    EXPECT_EQ(prim->vertices[0], (_2DFootage::DepthPrim::Vertex{1, 1, 5.0}));
    EXPECT_EQ(prim->vertices[1], (_2DFootage::DepthPrim::Vertex{2, 2, 6.0}));
    EXPECT_TRUE(prim->isModified);
    EXPECT_EQ(prim->addRule, 1u);
    EXPECT_TRUE(layer->IsDirty());
    command->Redo();
    ASSERT_EQ(prim->vertices.Count(), 1u);
    EXPECT_EQ(prim->vertices[0].depth, -1.0);

    layer->SetDepthPrim(nullptr);
    EXPECT_FALSE(Qel::MakeCounted<_2DFootageDepthPrimBrushCommand>()->Begin(layer));
}

TEST_F(BrushCommandsTest, PrimUndoWithoutMemoryRestoresAllOrNothing)
{
    auto prim = layer->GetDepthPrim();
    prim->vertices.PushBack({1, 1, 5.0});
    prim->vertices.PushBack({4, 1, 6.0});
    _2DFootage::DepthPrim::Line line;
    line.a = {1, 1};
    line.b = {4, 1};
    prim->lines.PushBack(line);
    auto command = Qel::MakeCounted<_2DFootageDepthPrimBrushCommand>();
    ASSERT_TRUE(command->Begin(layer));
    // The stroke removed everything; the vertices' storage went with them, the lines' stayed.
    prim->vertices.Clear();
    prim->lines.RemoveAll();
    command->Finish();

    {
        Qel::ScopedAllocationFailure noMemory(0);
        command->Undo();
    }
    EXPECT_TRUE(prim->vertices.IsEmpty());
    EXPECT_TRUE(prim->lines.IsEmpty()) << "a line came back without its vertices";
    command->Undo();
    EXPECT_EQ(prim->vertices.Count(), 2u);
    EXPECT_EQ(prim->lines.Count(), 1u);
}

TEST_F(BrushCommandsTest, APrimUndoThatRunsOutOfMemoryRestoresAllOrNothing)
{
    using Prim = _2DFootage::DepthPrim;
    auto prim = layer->GetDepthPrim();
    ASSERT_TRUE(prim->AddTriangle({0, 0, 1.0}, {10, 0, 2.0}, {0, 10, 3.0}));
    auto command = Qel::MakeCounted<_2DFootageDepthPrimBrushCommand>();
    ASSERT_TRUE(command->Begin(layer));
    // The stroke erased everything, storage included.
    prim->vertices = Qel::Array<Prim::Vertex>();
    prim->lines = Qel::Array<Prim::Line>();
    prim->triangles = Qel::Array<Prim::Triangle>();
    command->Finish();
    for (int64_t successes = 0;; ++successes) {
        ASSERT_LT(successes, 20) << "never completes";
        {
            Qel::ScopedAllocationFailure failing(successes);
            command->Undo();
        }
        const uint32_t counts[3] = {prim->vertices.Count(), prim->lines.Count(), prim->triangles.Count()};
        if (counts[0] == 3 && counts[1] == 3 && counts[2] == 1)
            break;
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 0u) << "after " << successes << " allocations";
        command->Redo();
    }
}

} // namespace
