// ctest-label: slow
// sanitize: serial
// Footages of the sizes cameras and scanners give today (4096 x 4096 and 8192 x 8192, two Map
// layers), with the reducer off and on: every pass draws geometry, strokes at the centre and at a
// corner give what a full pass gives, and a pass whose grids do not fit keeps the previous mesh
// and says so once. The pictures are generated here; each case holds several gigabytes, so the
// cases run alone (serial), one after the other, and each drops its footage before the next.
// While a pass runs the test takes each finished block's upload as the program's frames do,
// keeping only a digest of it, so the process holds what the program holds; each case's peak is
// checked against the budget that decides on which machines it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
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
#include "support/ImageFileBuilders.h"
#include "support/LogCapture.h"

using namespace Ostrel::Projects;
using Detail::VertexRegion;
using FootageLayerPtr = _2DFootage::LayerPtr;

namespace {

// Resident bytes of this process from /proc/self/status: VmHWM, the peak, or VmRSS; 0 when the
// line is missing.
uint64_t StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return uint64_t(std::stoull(line.substr(prefix.size()))) * 1024;
    }
    return 0;
}

// Starts a new peak: the kernel sets the process's peak resident size back to its current size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// FNV-1a over 64-bit words (the tail byte by byte): the grids are gigabytes, so passes are
// compared by digest.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Add(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            value = (value ^ word) * 1099511628211ull;
        }
        for (; n > 0; --n, ++p)
            value = (value ^ *p) * 1099511628211ull;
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

// A block as its upload found it: the digest of its rectangle, kind and arrays.
struct UploadedBlock {
    uint64_t digest = 0;
    bool hasGeometry = false;
    uint32_t kind = 0;
};

class LargeFootageTest : public ::testing::Test, public TestSupport::FootageRebuildState {
public:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services.Started());
    }
    void TearDown() override { Drop(); }

    // Serves the main queue until no pass is pending, uploading what the passes build as the
    // frames of the program would; a full pass over 8192 x 8192 takes longer than one safety
    // time-out.
    bool SettleLong()
    {
        for (int i = 0; i < 12; ++i) {
            if (TestSupport::ServeMainQueueUntil([&] {
                    TakeUploads();
                    return footage->GetPendingProcessCount() == 0;
                })) {
                TakeUploads();
                return true;
            }
        }
        return false;
    }

    // The main thread's part of a frame: every block a pass finished is digested and its CPU
    // copies dropped, as its upload drops them. Taken between turns of the main queue, tiles go
    // while the others are built, so the process holds what the program holds.
    void TakeUploads()
    {
        const Qel::IntrusivePtr<_2DFootage::Mesh> mesh = footage ? footage->GetMesh() : nullptr;
        if (!mesh)
            return;
        _2DFootage::Mesh::FinishedBlock finished;
        while (mesh->TakeFinished(finished)) {
            const _2DFootage::Mesh::Block& block = *finished.block;
            if (finished.bitmap.info.format != 0) {
                Qel::Threading::ScopedLock lock(mesh->GetMutex());
                finished.block->isTextureReady = true;
            }
            Digest d;
            d.AddValue(block.rect);
            d.AddValue(finished.primitiveKind);
            d.Add(finished.vertices.Data(), size_t(finished.vertices.Count()) * sizeof(finished.vertices[0]));
            d.Add(finished.positions.Data(), size_t(finished.positions.Count()) * sizeof(finished.positions[0]));
            d.Add(finished.indices.Data(), size_t(finished.indices.Count()) * sizeof(uint32_t));
            uploaded[KeyOf(block)] = UploadedBlock{d.value, !finished.indices.IsEmpty(), finished.primitiveKind};
        }
    }

    // A tile by its rectangle; the reducer's one block has an empty one.
    using BlockKey = std::tuple<int32_t, int32_t, uint32_t, uint32_t>;
    static BlockKey KeyOf(const _2DFootage::Mesh::Block& block)
    {
        return BlockKey{block.rect.x, block.rect.y, block.rect.w, block.rect.h};
    }

    // The merged grid and the blocks as their last uploads found them, as one number.
    PassResult Summarise()
    {
        TakeUploads();
        Digest d;
        const Detail::PositionValueMap& grid = footage->mergedGrid;
        d.AddValue(grid.region);
        // Unset points compare by their marker; set ones by their bits.
        d.Add(grid.values.Data(), size_t(grid.values.Count()) * sizeof(Qel::Vector3<double>));
        PassResult r;
        for (const auto& block : footage->GetMesh()->GetBlocks()) {
            const auto it = uploaded.find(KeyOf(*block));
            EXPECT_NE(it, uploaded.end()) << "a block was never uploaded";
            if (it == uploaded.end())
                continue;
            ++r.blocks;
            d.AddValue(it->second.digest);
            r.blocksWithGeometry += it->second.hasGeometry ? 1 : 0;
            r.reducedKind = it->second.kind;
        }
        r.digest = d.value;
        return r;
    }

    void Build(uint32_t side, bool reducer)
    {
        project = Qel::MakeCounted<Project>();
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
        footage->SetName(u"Large");
        footage->GetDrawImage()->SetFileName(Put("large.tga", TestImageFiles::PatternTarga(side, 16)), nullptr);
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
        uploaded.clear();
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

    std::map<BlockKey, UploadedBlock> uploaded;
};

// What the rest of the machine needs besides a case: the system, the desktop and the build that
// runs the tests.
constexpr uint64_t kSystemReserve = uint64_t(3) << 30;

// Why a case that holds peakBytes at once cannot run in this process, or nothing: the machine's
// memory must hold it besides the system, and the process's address space must hold it at all
// (a 32-bit build's 4 GiB cannot, however much memory the machine has).
std::optional<std::string> WhyItCannotRun(uint32_t side, uint64_t peakBytes)
{
    const std::string what = std::to_string(side) + " x " + std::to_string(side) + " needs " +
                             std::to_string(peakBytes >> 20) + " MiB at once, ";
    const uint64_t addressSpace = uint64_t(std::numeric_limits<uintptr_t>::max()) + 1;
    if (addressSpace != 0 && peakBytes >= addressSpace)
        return what + "more than the " + std::to_string(addressSpace >> 30) + " GiB address space of a " +
               std::to_string(8 * sizeof(void*)) + "-bit process holds";
    if (Platform::PhysicalMemoryBytes() < peakBytes + kSystemReserve)
        return what + "and the system " + std::to_string(kSystemReserve >> 30) + " GiB more than the machine's " +
               std::to_string(Platform::PhysicalMemoryBytes() >> 20) + " MiB";
    return std::nullopt;
}

struct LargeCase {
    uint32_t side;
    bool reducer;
    uint64_t peakBytes; // the most the process may hold at once: its measured peak, with a margin
};

class LargeFootageCases : public LargeFootageTest, public ::testing::WithParamInterface<LargeCase> {};

// Each size with the reducer off and on. A machine whose memory cannot hold a case besides the
// system is not one where it can be tried; a case whose peak outgrows its budget fails, so the
// budget that decides where it runs stays true.
TEST_P(LargeFootageCases, StrokesEqualAFullPass)
{
    const LargeCase c = GetParam();
    if (const std::optional<std::string> why = WhyItCannotRun(c.side, c.peakBytes))
        GTEST_SKIP() << *why;
    TestSupport::LogCapture log;
    ResetPeak();
    Build(c.side, c.reducer);
    ExpectGeometry(Summarise(), c.reducer, "first pass");
    const auto layers = footage->GetLayers().Snapshot();
    ASSERT_EQ(layers.Count(), 2u);
    const VertexRegion nodes = layers[0]->GetDepthMap()->GetLattice()->region;
    ASSERT_TRUE(Stroke(layers[0], nodes.x + nodes.w / 2 - 1, nodes.y + nodes.h / 2 - 1, -2.0));
    ASSERT_TRUE(SettleLong());
    ASSERT_TRUE(Stroke(layers[1], nodes.x, nodes.y, 3.0));
    ASSERT_TRUE(SettleLong());
    const PassResult incremental = Summarise();
    ExpectGeometry(incremental, c.reducer, "after the strokes");
    footage->DisableProcess();
    footage->EnableProcess();
    ASSERT_TRUE(SettleLong());
    const PassResult full = Summarise();
    EXPECT_EQ(incremental.digest, full.digest) << "the strokes' passes differ from a full pass";
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();

    const uint64_t peak = StatusBytes("VmHWM");
    RecordProperty("peak_bytes", std::to_string(peak));
    EXPECT_LE(peak, c.peakBytes) << "the peak outgrew the budget that lets this case run";
}

constexpr uint64_t kMiB = uint64_t(1) << 20;

// Peaks measured (VmHWM, MiB, each case in a process of its own) with the frames' uploads taken
// as the passes go: 4096 x 4096 1956 unreduced and 2271 reduced, 8192 x 8192 7279 unreduced and
// 8267 reduced (since the reducer keeps no positions or texel coordinates per vertex). The budgets
// leave about a fifth more; the 8192 cases then run on machines of 16 GB.
constexpr uint64_t kUnreduced4096Peak = 2304 * kMiB;
INSTANTIATE_TEST_SUITE_P(Sizes, LargeFootageCases,
                         ::testing::Values(LargeCase{4096, false, kUnreduced4096Peak}, LargeCase{4096, true, 2752 * kMiB},
                                           LargeCase{8192, false, 8704 * kMiB},
                                           LargeCase{8192, true, 9984 * kMiB}),
                         [](const ::testing::TestParamInfo<LargeCase>& info) {
                             return std::to_string(info.param.side) + (info.param.reducer ? "Reduced" : "Unreduced");
                         });

// A full pass whose position grids do not fit keeps the mesh the last pass built, writes one line
// and releases what it built; with the memory back, the next stroke draws everything again.
TEST_F(LargeFootageTest, APassThatDoesNotFitKeepsThePreviousMesh)
{
    // The first pass is that of the 4096 x 4096 case without the reducer.
    if (const std::optional<std::string> why = WhyItCannotRun(4096, kUnreduced4096Peak))
        GTEST_SKIP() << *why;
    TestSupport::LogCapture log;
    Build(4096, false);
    const PassResult drawn = Summarise();
    ExpectGeometry(drawn, false, "first pass");
    const auto shown = footage->GetMesh()->GetBlocks();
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
    // The same blocks, none rebuilt: they go on drawing what their uploads took.
    const auto blocks = footage->GetMesh()->GetBlocks();
    ASSERT_EQ(blocks.Count(), shown.Count());
    for (uint32_t i = 0; i < blocks.Count(); ++i) {
        EXPECT_EQ(blocks[i].Get(), shown[i].Get()) << i;
        EXPECT_FALSE(blocks[i]->isUploadPending) << i;
    }
    EXPECT_EQ(Summarise().blocksWithGeometry, drawn.blocksWithGeometry);

    const VertexRegion nodes = layers[0]->GetDepthMap()->GetLattice()->region;
    ASSERT_TRUE(Stroke(layers[0], nodes.x + nodes.w / 2 - 1, nodes.y + nodes.h / 2 - 1, -2.0));
    ASSERT_TRUE(SettleLong());
    const PassResult again = Summarise();
    ExpectGeometry(again, false, "after the memory came back");
    footage->DisableProcess();
    footage->EnableProcess();
    ASSERT_TRUE(SettleLong());
    EXPECT_EQ(again.digest, Summarise().digest);
    EXPECT_EQ(log.Lines().size(), 1u);
}

} // namespace
