// ctest-label: slow
// Footages of the sizes cameras and scanners give today (4096 x 4096 and 8192 x 8192, two Map
// layers), with the reducer off and on: every pass draws geometry, strokes at the centre and at a
// corner give what a full pass gives, and a pass whose grids do not fit keeps the previous mesh
// and says so once. The pictures are generated here; each case holds several gigabytes, so the
// cases run one after the other and each drops its footage before the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "imaging/ImageCache.h"
#include "platform/MachineMemory.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/Reducer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/FootageRebuildTesting.h"
#include "support/LogCapture.h"

using namespace Ostrel::Projects;
using Detail::VertexRegion;
using FootageLayerPtr = _2DFootage::LayerPtr;

namespace {

// An uncompressed 32-bit Targa, top-down, opaque but for a transparent band along the left edge
// (so the outline and the image mask have work to do); decoded fast.
std::vector<uint8_t> Targa(uint32_t side)
{
    std::vector<uint8_t> file(18 + size_t(side) * side * 4);
    file[2] = 2;
    file[12] = uint8_t(side & 0xFF);
    file[13] = uint8_t(side >> 8);
    file[14] = uint8_t(side & 0xFF);
    file[15] = uint8_t(side >> 8);
    file[16] = 32;
    file[17] = 0x28;
    uint8_t* p = file.data() + 18;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x, p += 4) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = x < 16 ? 0 : 255;
        }
    }
    return file;
}

// FNV-1a over bytes: the grids and blocks are gigabytes, so passes are compared by digest.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Add(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void AddValue(const T& v) { Add(&v, sizeof v); }
};

// What a pass leaves to draw and to merge, as one number; with the number of blocks with
// geometry.
struct PassResult {
    uint64_t digest = 0;
    uint32_t blocks = 0;
    uint32_t blocksWithGeometry = 0;
    uint32_t reducedKind = 0; // the single block's primitive kind with the reducer on
};

PassResult Summarise(_2DFootage& footage)
{
    Digest d;
    const Detail::PositionValueMap& grid = footage.mergedGrid;
    d.AddValue(grid.region);
    // Unset points compare by their marker; set ones by their bits.
    d.Add(grid.values.Data(), size_t(grid.values.Count()) * sizeof(Qel::Vector3<double>));
    PassResult r;
    for (const auto& block : footage.GetMesh()->GetBlocks()) {
        ++r.blocks;
        d.AddValue(block->rect);
        d.AddValue(block->pendingPrimitiveKind);
        d.Add(block->vertices.Data(), size_t(block->vertices.Count()) * sizeof(block->vertices[0]));
        d.Add(block->indices.Data(), size_t(block->indices.Count()) * sizeof(uint32_t));
        if (!block->indices.IsEmpty())
            ++r.blocksWithGeometry;
        r.reducedKind = block->pendingPrimitiveKind;
    }
    r.digest = d.value;
    return r;
}

class LargeFootageTest : public ::testing::Test, public TestSupport::FootageRebuildState {
public:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services.Started());
    }
    void TearDown() override { Drop(); }

    // A full pass over 8192 x 8192 takes longer than one safety time-out.
    bool SettleLong()
    {
        for (int i = 0; i < 12; ++i)
            if (Settle())
                return true;
        return false;
    }

    void Build(uint32_t side, bool reducer)
    {
        project = Qel::MakeCounted<Project>();
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
        footage->SetName(u"Large");
        footage->GetDrawImage()->SetFileName(Put("large.tga", Targa(side)), nullptr);
        NewLayer();
        SwitchReducer(reducer);
        footage->Draw(false);
        ASSERT_TRUE(SettleLong());
    }
    void Drop()
    {
        if (footage) {
            footage->DisableProcess();
            Settle();
        }
        footage.Reset();
        project.Reset();
        ImageCache::Clear();
    }

    // Raises the 3 x 3 lattice nodes from (x, y) on, as a brush stroke does.
    static bool Stroke(const FootageLayerPtr& layer, int32_t x, int32_t y, double delta)
    {
        return layer->GetDepthMap()->EditLattice(VertexRegion{x, y, 3, 3}, [&](_2DFootage::DepthMap::Map& lattice) {
            const VertexRegion area = VertexRegion::Intersect(VertexRegion{x, y, 3, 3}, lattice.region);
            for (int32_t j = area.y; j < area.y + area.h; ++j)
                for (int32_t i = area.x; i < area.x + area.w; ++i)
                    lattice.Row(j - lattice.region.y)[i - lattice.region.x] += delta;
        });
    }

    void ExpectGeometry(const PassResult& r, bool reducer, const char* when)
    {
        if (reducer) {
            ASSERT_EQ(r.blocks, 1u) << when;
            EXPECT_NE(r.reducedKind, 0u) << when << ": the reducer's block is empty";
        }
        EXPECT_GT(r.blocksWithGeometry, 0u) << when << ": nothing to draw";
    }
};

struct LargeCase {
    uint32_t side;
    bool reducer;
    uint64_t bytesNeeded; // the measured peak of the process, with a margin
};

class LargeFootageCases : public LargeFootageTest, public ::testing::WithParamInterface<LargeCase> {};

// Each size with the reducer off and on. A machine whose memory cannot hold a case is not one
// where it can be tried.
TEST_P(LargeFootageCases, StrokesEqualAFullPass)
{
    const LargeCase c = GetParam();
    if (Platform::PhysicalMemoryBytes() < c.bytesNeeded)
        GTEST_SKIP() << c.side << " x " << c.side << " needs " << (c.bytesNeeded >> 30) << " GiB of memory";
    TestSupport::LogCapture log;
    Build(c.side, c.reducer);
    ExpectGeometry(Summarise(*footage), c.reducer, "first pass");
    const auto layers = footage->GetLayers().Snapshot();
    ASSERT_EQ(layers.Count(), 2u);
    const VertexRegion nodes = layers[0]->GetDepthMap()->GetLattice()->region;
    ASSERT_TRUE(Stroke(layers[0], nodes.x + nodes.w / 2 - 1, nodes.y + nodes.h / 2 - 1, -2.0));
    ASSERT_TRUE(SettleLong());
    ASSERT_TRUE(Stroke(layers[1], nodes.x, nodes.y, 3.0));
    ASSERT_TRUE(SettleLong());
    const PassResult incremental = Summarise(*footage);
    ExpectGeometry(incremental, c.reducer, "after the strokes");
    footage->DisableProcess();
    footage->EnableProcess();
    ASSERT_TRUE(SettleLong());
    const PassResult full = Summarise(*footage);
    EXPECT_EQ(incremental.digest, full.digest) << "the strokes' passes differ from a full pass";
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFootageCases,
                         // Measured peaks: 5.4 and 6.0 GB at 4096 x 4096; four times that at 8192.
                         ::testing::Values(LargeCase{4096, false, uint64_t(8) << 30}, LargeCase{4096, true, uint64_t(8) << 30},
                                           LargeCase{8192, false, uint64_t(24) << 30},
                                           LargeCase{8192, true, uint64_t(26) << 30}),
                         [](const ::testing::TestParamInfo<LargeCase>& info) {
                             return std::to_string(info.param.side) + (info.param.reducer ? "Reduced" : "Unreduced");
                         });

// A full pass whose position grids do not fit keeps the mesh the last pass built, writes one line
// and releases what it built; with the memory back, the next stroke draws everything again.
TEST_F(LargeFootageTest, APassThatDoesNotFitKeepsThePreviousMesh)
{
    TestSupport::LogCapture log;
    Build(4096, false);
    const PassResult drawn = Summarise(*footage);
    ExpectGeometry(drawn, false, "first pass");
    const auto layers = footage->GetLayers().Snapshot();
    {
        // Room for a 4097 x 4097 grid of depths (8 bytes a vertex) but not of positions (24).
        const Qel::ScopedMachineMemoryCeiling ceiling(uint64_t(4097) * 4097 * 16);
        footage->Invalidate();
        ASSERT_TRUE(SettleLong());
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("4096 x 4096 pixels"), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("position grid"), std::string::npos) << log.Lines()[0];
    EXPECT_TRUE(footage->mergedGrid.values.IsEmpty());
    uint32_t withGeometry = 0;
    for (const auto& block : footage->GetMesh()->GetBlocks())
        withGeometry += block->indices.IsEmpty() ? 0 : 1;
    EXPECT_EQ(withGeometry, drawn.blocksWithGeometry);

    const VertexRegion nodes = layers[0]->GetDepthMap()->GetLattice()->region;
    ASSERT_TRUE(Stroke(layers[0], nodes.x + nodes.w / 2 - 1, nodes.y + nodes.h / 2 - 1, -2.0));
    ASSERT_TRUE(SettleLong());
    const PassResult again = Summarise(*footage);
    ExpectGeometry(again, false, "after the memory came back");
    footage->DisableProcess();
    footage->EnableProcess();
    ASSERT_TRUE(SettleLong());
    EXPECT_EQ(again.digest, Summarise(*footage).digest);
    EXPECT_EQ(log.Lines().size(), 1u);
}

} // namespace
