// sanitize: thread
// A layer's position and depth grids are read as they are, not as copies: queries on another
// thread (hit tests, position picks, depth copies) run while the footage's passes rewrite the grids
// in rectangles (strokes), whole (footage-wide passes) and re-sized (resolution changes). Under
// ThreadSanitizer a read that overlaps a write fails; every answer is also checked to be whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

#include "imaging/ImageCache.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/PointerTool.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Composite.h"
#include "support/FootageRebuildTesting.h"
#include "support/PointerToolTesting.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Detail::VertexRegion;
using Vector3 = Qel::Vector3<double>;

namespace {

class PositionMapThreads : public ::testing::Test, public TestSupport::FootageRebuildState {
public:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
    }
    void TearDown() override
    {
        Settle();
        footage.Reset();
        project.Reset();
        ImageCache::Clear();
    }
};

TEST_F(PositionMapThreads, QueriesWhilePassesRewriteTheGrids)
{
    constexpr uint32_t kWidth = 96, kHeight = 64;
    SetPicture(TestSupport::RgbaPng(
        kWidth, kHeight, [](uint32_t x, uint32_t y, uint8_t* p) { p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7; },
        [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = footage->GetLayers().At(0);
    ASSERT_TRUE(layer);
    footage->Draw(false); // the first draw starts the passes
    ASSERT_TRUE(Settle());
    const Qel::IntrusivePtr<_2DFootage::DepthMap> depth = layer->GetDepthMap();
    const Qel::IntrusivePtr<_2DFootage::CollisionMap> collision = layer->GetCollisionMap();
    ASSERT_TRUE(depth && collision);
    ASSERT_TRUE(depth->GetLattice());

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> hits{0};
    auto queries = std::async(std::launch::async, [&] {
        int faults = 0;
        for (uint32_t i = 0; !stop; ++i) {
            const int32_t x = int32_t(i % (kWidth + 1)), y = int32_t((i / 7) % (kHeight + 1));
            Vector3 point;
            if (collision->GetPosition(x, y, point) && point.IsInvalid())
                ++faults;
            // From the camera through the picture's centre region, spread over a few pixels.
            const _2DFootage::CollisionMap::Ray ray{{0, 0, 0}, {0.001 * (int32_t(i % 9) - 4), 0.0, -1.0}};
            _2DFootage::CollisionMap::Vertex v;
            if (collision->HitTest(ray, v)) {
                ++hits;
                if (v.x < 0 || v.y < 0 || v.x > int32_t(kWidth) || v.y > int32_t(kHeight))
                    ++faults;
            }
            collision->IntersectsRay(ray);
            _2DFootage::DepthMap::Map published;
            if (depth->CopyPublished(&published, nullptr) &&
                published.values.Count() != uint64_t(published.region.w) * uint64_t(published.region.h))
                ++faults;
            ++answered;
        }
        return faults;
    });

    // The queries run before the first edit, so they overlap every pass that follows.
    ASSERT_TRUE(TestSupport::Eventually([&] { return answered.load() > 0; }));
    // Strokes rewrite rectangles, invalidations the whole grids, resolution changes re-size them.
    for (int round = 0; round < 6; ++round) {
        const VertexRegion all = depth->GetLattice()->region;
        const VertexRegion nodes{all.x + all.w / 2, all.y + all.h / 2, 2, 2};
        ASSERT_TRUE(depth->EditLattice(nodes, [&](_2DFootage::DepthMap::Map& lattice) {
            const VertexRegion area = VertexRegion::Intersect(nodes, lattice.region);
            for (int32_t y = area.y; y < area.y + area.h; ++y)
                for (int32_t x = area.x; x < area.x + area.w; ++x)
                    lattice.Row(y - lattice.region.y)[x - lattice.region.x] += 0.25;
        }));
        ASSERT_TRUE(Settle());
        if (round % 2 == 0) {
            layer->Invalidate();
        } else {
            const int32_t resolution = depth->GetProperty().resolution;
            depth->ChangeResolution(resolution == 4 ? 8 : 4, nullptr);
        }
        ASSERT_TRUE(Settle());
    }
    stop = true;
    ASSERT_EQ(queries.wait_for(TestSupport::kSafetyTimeout), std::future_status::ready) << "a query deadlocked";
    EXPECT_EQ(queries.get(), 0);
    EXPECT_GT(hits.load(), 0) << "the rays never met the surface";
    EXPECT_TRUE(depth->GetLattice());
}

// Keeps the first rewrite of a grid that starts after Arm inside the grid lock until Release, or
// until the time-out runs out: a main thread that waited for the rewrite would let it run out.
class HeldRewrite final : public _2DFootage::PositionMap::IRewriteSeam {
public:
    explicit HeldRewrite(std::chrono::milliseconds limit) : limit_(limit) {}
    void InsideRewrite() override
    {
        std::unique_lock lock(mutex_);
        if (!armed_)
            return;
        armed_ = false;
        inside_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, limit_, [&] { return released_; }))
            timedOut_ = true;
        inside_ = false;
    }
    void Arm()
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool IsInside()
    {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    bool HasTimedOut()
    {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::chrono::milliseconds limit_;
    bool armed_ = false;
    bool inside_ = false;
    bool released_ = false;
    bool timedOut_ = false;
};

// The main thread's work of a frame (the pointer tool's hover with its hit tests and its drawing,
// the footage's pick, a hit test of the layer) goes on while a pass rewrites the whole
// position grid: nothing of it waits for the rewrite. The tool keeps the hover it had; once the
// rewrite is over, the hit tests see the new grid.
TEST_F(PositionMapThreads, TheMainThreadsWorkDoesNotWaitForAGridRewrite)
{
    constexpr uint32_t kWidth = 96, kHeight = 64;
    SetPicture(TestSupport::RgbaPng(
        kWidth, kHeight, [](uint32_t x, uint32_t y, uint8_t* p) { p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7; },
        [](int32_t, int32_t) { return true; }));
    const FootageLayerPtr layer = footage->GetLayers().At(0);
    ASSERT_TRUE(layer);
    const CompositePtr composite = project->GetCurrentComposite();
    composite->SetCurrentLayer(composite->GetLayers().At(0));
    footage->Draw(false); // the first draw starts the passes
    ASSERT_TRUE(Settle());
    const Qel::IntrusivePtr<_2DFootage::DepthMap> depth = layer->GetDepthMap();
    const Qel::IntrusivePtr<_2DFootage::CollisionMap> collision = layer->GetCollisionMap();
    ASSERT_TRUE(depth && collision && depth->GetLattice());

    TestSupport::WorkAreaDouble window;
    TestSupport::ScriptedRay ray;
    ray.point = {0.001, 0.0, -1.0}; // through the picture's middle
    project->SetMainWindow(&window);
    const Qel::IntrusivePtr<_2DFootageToolbox::PointerTool> tool =
        project->GetToolbox()->Get2DFootageToolbox()->GetPointerTool();
    ASSERT_TRUE(tool);
    tool->SetFrameInput(&ray);
    Zorbel::GetFrameState().input = Zorbel::InputSample();
    struct Restore {
        Qel::IntrusivePtr<_2DFootageToolbox::PointerTool> tool;
        Qel::IntrusivePtr<Project> project;
        ~Restore()
        {
            tool->SetFrameInput(nullptr);
            project->SetMainWindow(nullptr);
            _2DFootage::PositionMap::SetRewriteSeam(nullptr);
        }
    } restore{tool, project};
    const auto frame = [&] {
        Zorbel::FrameTimer::Start();
        tool->Update();
        tool->Draw();
    };
    const _2DFootage::CollisionMap::Ray middle{{0, 0, 0}, {0.001, 0.0, -1.0}};

    // At rest: the hover finds the surface.
    frame();
    ASSERT_EQ(tool->GetStateFlags() & _2DFootageToolbox::PointerTool::kHoverValid,
              _2DFootageToolbox::PointerTool::kHoverValid);
    const Detail::VertexRegion footprint = tool->GetBrushMask().region;
    const int32_t cx = footprint.x + footprint.w / 2, cy = footprint.y + footprint.h / 2;
    const Vector3 before = tool->GetHoverPositions().At(cx, cy);
    const uint32_t patch = tool->GetOverlayIndexCount();
    ASSERT_FALSE(before.IsInvalid());
    ASSERT_GT(patch, 0u);

    // Every node raised, and the layer rebuilt whole: the pass rewrites all of the grid, held
    // inside its rewrite. A third of the safety time-out is ample for the work below; the
    // rewrite would outlast it only if that work waited for it.
    HeldRewrite held(TestSupport::kSafetyTimeout / 3);
    _2DFootage::PositionMap::SetRewriteSeam(&held);
    held.Arm();
    ASSERT_TRUE(depth->EditLattice(depth->GetLattice()->region, [](_2DFootage::DepthMap::Map& lattice) {
        for (double& node : lattice.values)
            node += 4.0;
    }));
    layer->Invalidate();
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return held.IsInside(); })) << "no rewrite started";

    for (int i = 0; i < 3; ++i)
        frame();
    const bool picked = footage->Pick(middle.origin, middle.direction);
    _2DFootage::CollisionMap::Vertex hit{-1, -1};
    bool busy = false;
    const bool hitDuring = collision->HitTest(middle, hit, &busy);
    const bool stillHeld = held.IsInside() && !held.HasTimedOut();
    held.Release();
    EXPECT_TRUE(stillHeld) << "the main thread waited for the rewrite";
    EXPECT_FALSE(hitDuring);
    EXPECT_TRUE(busy);
    // The tool kept the hover it had, patch and all.
    EXPECT_EQ(tool->GetStateFlags() & _2DFootageToolbox::PointerTool::kHoverValid,
              _2DFootageToolbox::PointerTool::kHoverValid);
    EXPECT_EQ(tool->GetBrushMask().region, footprint);
    EXPECT_EQ(tool->GetHoverPositions().At(cx, cy), before);
    EXPECT_EQ(tool->GetOverlayIndexCount(), patch);
    EXPECT_TRUE(picked) << "the footage's pick answers from the blocks last published";

    ASSERT_TRUE(Settle());
    _2DFootage::PositionMap::SetRewriteSeam(nullptr);
    EXPECT_FALSE(held.HasTimedOut());

    // The rebuild done: the hit tests read the new grid.
    ASSERT_TRUE(collision->HitTest(middle, hit, &busy));
    EXPECT_FALSE(busy);
    Vector3 now;
    ASSERT_TRUE(collision->GetPosition(cx, cy, now, &busy));
    EXPECT_FALSE(busy);
    EXPECT_GT(std::abs(now.z - before.z), 1e-6) << "the raised depth did not move the surface";
    frame();
    ASSERT_EQ(tool->GetStateFlags() & _2DFootageToolbox::PointerTool::kHoverValid,
              _2DFootageToolbox::PointerTool::kHoverValid);
    const Detail::VertexRegion moved = tool->GetBrushMask().region;
    EXPECT_EQ(tool->GetHoverPositions().At(moved.x + moved.w / 2, moved.y + moved.h / 2),
              [&] {
                  Vector3 p;
                  collision->GetPosition(moved.x + moved.w / 2, moved.y + moved.h / 2, p);
                  return p;
              }());
}

} // namespace
