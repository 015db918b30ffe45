#pragma once
// A depth layer's grid of 3D positions: every vertex of the layer's depth source (the
// interpolated depth map, or the rasterised depth primitives) un-projected through the footage
// camera onto the layer's plane pushed by the vertex's depth, with a mask of the vertices that
// hold a position and the range of the source's depths.
//
// The grid is rebuilt on the thread that processes the footage, whole or only inside the
// rectangle that the depth objects reported dirty; its rows are shared out over the second
// worker pool. What changed is passed on to the footage (to merge its layers again) and to the
// layer's collision map: as the whole layer after a re-size that the depth objects asked for
// (isDirty), else as a rectangle.
//
// Locks: the grid belongs to the processing thread, which writes it and reads it unlocked. The
// layer's collision map lets queries on any thread read it as it is rather than a copy (a copy
// costs 24 bytes a vertex): they hold the grid lock shared for their whole run, and every write
// here (a rectangle, a re-size, an emptying, a rebuild of all of it) holds it exclusively, so a
// query never reads a half-written grid. A query only tries the lock: a write in progress (the
// rewrite of a 12-megapixel grid takes hundreds of milliseconds) makes it answer "busy" at once
// rather than keep the main thread waiting. The rest of the map (mask, depth range, dirty marks)
// is the processing thread's alone.
#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "base/Array.h"
#include "base/Geometry.h"
#include "base/Lock.h"
#include "imaging/RegionMask.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/depth/ValueMap.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::PositionMap final : public Detail::InstanceBindBase<PositionMap, Layer> {
public:
    using VertexRegion = Detail::VertexRegion;
    using RegionMask = Detail::RegionMask;
    using Positions = Detail::PositionValueMap;
    using Depths = Detail::DepthValueMap;

    // depthType when no grid is sized.
    static constexpr uint32_t kNoDepthType = 2;

    explicit PositionMap(Layer* owner = nullptr) { SetOwner(owner); }

    // Full update: re-sizes the grid to the source and rebuilds it; reported as a whole-layer
    // change.
    void Update();
    // Rebuilds only dirtyRegion unless the grid must be re-sized first.
    void UpdateIncremental();
    // Back to the state of a new map.
    void Clear();
    // Held shared by readers of positions on other threads for as long as they read; taken
    // exclusively inside the updates while they write.
    Qel::Threading::SharedMutex& GetGridLock() const { return gridLock_; }
    // False from a re-size of the grid (whose values are then only a fill) until the rebuild that
    // follows it has written them; read with the grid lock held.
    bool IsGridWhole() const { return isGridWhole_; }
    // Test seam: InsideRewrite is called on the processing thread by every rebuild of the grid
    // (whole or a rectangle) while it holds the grid lock for the rewrite, so that a test can
    // keep a rewrite in progress for as long as it looks at the main thread's work.
    class IRewriteSeam {
    public:
        virtual void InsideRewrite() = 0;

    protected:
        ~IRewriteSeam() = default;
    };
    // Null (the default) calls nothing. The seam must outlive every rebuild that may call it.
    static void SetRewriteSeam(IRewriteSeam* seam) { rewriteSeam_.store(seam); }
    // Widens the rectangle that the next update rebuilds.
    void AddDirtyRegion(const VertexRegion& region) { dirtyRegion = VertexRegion::Unite(dirtyRegion, region); }

    // The grid's depth type (kDepthTypeMap, kDepthTypePrim), kNoDepthType without a grid.
    uint32_t depthType = kNoDepthType;
    // One point per source vertex in the viewing frame; the unset point where there is none.
    Positions positions;
    // Same region: set where the source covers the vertex.
    RegionMask validMask;
    // The range of the source's depths; it always contains 0.
    double depthMin = 0.0;
    double depthMax = 0.0;
    // What the next update rebuilds; empty when nothing is pending.
    VertexRegion dirtyRegion;
    // The next update re-sizes the grid and reports the whole layer as changed.
    bool isDirty = false;

private:
    // The source's depth range per block of kRangeBlock x kRangeBlock vertices: a rebuild inside
    // a rectangle walks again only the blocks the rectangle touches, so a stroke's pass costs
    // what the stroke touched, not what the picture holds.
    static constexpr int32_t kRangeBlock = 64;
    struct DepthRange {
        double low = 0.0;
        double high = 0.0;
    };
    // Walks the blocks of depths that changed touches (all of them when the blocks were walked
    // over another region, or none are held), then sets depthMin and depthMax from all blocks.
    void UpdateDepthRange(const Depths& depths, const VertexRegion& changed);
    Qel::Array<DepthRange> rangeBlocks_;
    // Its readers only try it, so nothing waits for it: what runs beside a pass may run while
    // the build holds it.
    mutable Qel::Threading::SharedMutex gridLock_{Qel::Threading::Mutex::Counting::kUncounted};
    bool isGridWhole_ = true; // guarded by gridLock_
    static inline std::atomic<IRewriteSeam*> rewriteSeam_{nullptr};
    VertexRegion rangeRegion_; // the source region the blocks cover; empty when none are held

    // Sizes the grid to region for depthType; false (grid emptied) when that cannot be had.
    bool Prepare(const VertexRegion& region, uint32_t type);
    void Build(_2DFootage& footage, Layer& layer);
    // The source of the given type: its depths and coverage; null without one.
    struct Source {
        const Depths* depths = nullptr;
        const RegionMask* coverage = nullptr;
    };
    // The source of layer's depth type; holders keep the depth object alive while it is read.
    Source TakeSource(Layer& layer, uint32_t type, Qel::IntrusivePtr<DepthMap>& mapHolder,
                      Qel::IntrusivePtr<DepthPrim>& primHolder) const;
};

} // namespace Ostrel::Projects
