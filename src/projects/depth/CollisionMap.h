#pragma once
// Ray queries against a depth layer's surface: the layer's position map seen as a grid of quads
// of two triangles each. Two bounds keep the queries near the ray: a grid of bounding spheres
// over blocks of 16 x 16 vertices, kept, and inside a block the ray passes, a per-vertex reach
// (2.25 times the longest squared edge to a direct neighbour: a ray farther than that from the
// vertex misses the triangles around it), measured as the query goes rather than kept (a map of
// it costs 8 bytes a vertex, and a ray passes few blocks).
// The triangle test is Möller–Trumbore without back-face culling.
//
//   rebuild (processing thread)  Build, whole or inside the rectangle the position map changed;
//                                the rows are shared out over the second worker pool
//   queries (any thread)         HitTest, PickVertex, IntersectsRay, GetPositions, GetPosition;
//                                the blocks are shared out over the first worker pool
//
// Locks: the working maps belong to the rebuild and are built without a lock; the published maps
// change only under the data mutex, which a query holds for its whole run (including its
// parallel-for, whose jobs write only the scratch fields of their own blocks).
//
// The positions the queries read are the layer's position map's own grid, published by reference
// rather than copied (a copy costs 24 bytes a vertex). A query that reads them holds that map's
// grid lock shared for its whole run, after the data mutex (always in that order); the position
// map holds it exclusively while it writes any of the grid (and a re-sized grid counts as being
// written until the rebuild that follows wrote it). The queries never wait for such a write (a
// whole rebuild of a large picture keeps the lock for hundreds of milliseconds, and the pointer
// tool asks from the main thread once a frame): they only try the lock, and when a write holds it
// they answer nothing and report the grid busy, so that the caller keeps what it had. IntersectsRay
// needs only the blocks, which change under the data mutex alone: during a write it answers from
// the blocks last published. Between the position map's write and the next Build the blocks may
// lag the positions: a grid of another size than the blocks' is not read (the queries miss), one
// of the same size is read against the spheres measured before (a ray near what changed may miss
// until the Build, which follows the write in the same pass).
#include <cstdint>
#include <shared_mutex>

#include "base/Geometry.h"
#include "base/Lock.h"
#include "base/ThreadPool.h"
#include "imaging/RegionMask.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/depth/PositionMap.h"
#include "projects/depth/ValueMap.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::CollisionMap final : public Detail::InstanceBindBase<CollisionMap, Layer> {
public:
    using VertexRegion = Detail::VertexRegion;
    using RegionMask = Detail::RegionMask;
    using Positions = Detail::PositionValueMap;
    using Vector3 = Qel::Vector3<double>;

    static constexpr int32_t kBlockSize = 16;

    struct Block {
        Vector3 center{0.0, 0.0, 0.0};
        double radiusSq = Qel::kUnsetCoordinate;
        int32_t hitX = 0; // scratch of the queries: the block's nearest hit vertex
        int32_t hitY = 0;
        double hitDistance = Qel::kUnsetCoordinate;
    };
    using Reach = Detail::ValueMap<VertexRegion, double>;
    using Blocks = Detail::ValueMap<VertexRegion, Block>;

    // Origin and direction in the viewing frame; distances are in units of the direction, which
    // is expected to have unit length.
    struct Ray {
        Vector3 origin;
        Vector3 direction;
    };
    struct Vertex {
        int32_t x = 0;
        int32_t y = 0;
        friend bool operator==(const Vertex&, const Vertex&) = default;
    };

    explicit CollisionMap(Layer* owner = nullptr) { SetOwner(owner); }

    // ---- Rebuild (processing thread) ----
    // From the layer's position map: from scratch after isDirty or a change of region, else
    // only inside dirtyRegion; nothing when nothing is dirty.
    void Build();
    // Back to the state of a new map (the next Build is a full one).
    void Clear();

    // Written by the position map (on the processing thread, without the lock).
    VertexRegion dirtyRegion;
    bool isDirty = false;

    // ---- Queries (the data mutex is taken inside) ----
    // The queries that read the grid never wait for the position map's write of it: they answer
    // false, leave their outputs alone and set *busy (when given) while a write holds the grid;
    // *busy is cleared otherwise.
    // The vertex of the nearest triangle hit; false when the surface is missed.
    bool HitTest(const Ray& ray, Vertex& vertex, bool* busy = nullptr);
    // HitTest, else the pixel where the ray meets the layer's plane (truncated toward zero);
    // false when both miss or the layer has no plane. A busy grid is not passed over for the
    // plane: the surface may lie in front of it.
    bool PickVertex(const Ray& ray, Vertex& vertex, bool* busy = nullptr);
    // Whether the ray passes through any block's bounding sphere (never busy).
    bool IntersectsRay(const Ray& ray);
    // Over the map's region ∩ the mask's: where the mask bit is set, the surface's position, and
    // the point on the layer's plane where the surface has none. False, with map untouched, only
    // while the grid is busy.
    bool GetPositions(Positions& map, const RegionMask& mask);
    bool GetPosition(int32_t x, int32_t y, Vector3& point, bool* busy = nullptr);

    // ---- The published state (read with the data mutex held; the positions and the reach also
    // on the processing thread, or with the position map's grid lock held shared) ----
    // The reach of every published vertex, as the queries measure it; empty without positions.
    Reach GetReach() const;
    const Blocks& GetBlocks() const { return blocks_; }
    const Positions& GetPublishedPositions() const;
    double GetDepthMin() const { return depthMin_; }
    double GetDepthMax() const { return depthMax_; }

    // ---- Pieces with a contract of their own ----
    // The blocks (relative to the grid's origin, in blocks) that hold a vertex of v; grid is a
    // block grid's region (origin in vertices, extent in blocks).
    static VertexRegion ToBlockRegion(const VertexRegion& grid, const VertexRegion& v, int32_t blockSize);
    // |o + k·d − c|² with k = d · (c − o); unset when k < 0 (the point lies behind the origin).
    static double DistanceSqToRay(const Vector3& c, const Ray& ray);
    // Möller–Trumbore: 0 hit, 1 miss, -1 parallel (|det| <= the double epsilon).
    struct TriangleHit {
        int code = -1;
        double u = 0.0, v = 0.0, t = 0.0;
    };
    static TriangleHit IntersectRayTriangle(const Ray& ray, const Vector3& k0, const Vector3& k1, const Vector3& k2);

    // Test and benchmark hook: the pools to use instead of the process-wide ones (null: those).
    void SetPools(Qel::Threading::ThreadPool* queryPool, Qel::Threading::ThreadPool* buildPool)
    {
        queryPool_ = queryPool;
        buildPool_ = buildPool;
    }

private:
    // The reach of the vertex at (column, row) of p, both relative to its region; unset without
    // a position or a neighbour with one.
    static double ReachAt(const Positions& p, int32_t column, int32_t row);
    // Whether the published blocks are those of a grid over positions.
    bool MatchesBlocks(const VertexRegion& positions) const;
    // The published position map's grid lock, tried shared with the data mutex held: empty
    // without a published map, not owned while a write holds it.
    std::shared_lock<Qel::Threading::SharedMutex> TryReadGrid() const;
    // The parallel-for callbacks.
    void BuildBlockRows(const Qel::Threading::Range<int>& rows, const Positions* positions, VertexRegion area);
    void HitTestRows(const Qel::Threading::Range<int>& rows, const Ray* ray);
    void IntersectsRayRows(const Qel::Threading::Range<int>& rows, const Ray* ray);
    // The t of the first of the (up to) eight triangles around (x, y) that the ray hits; unset
    // when none. Reads the published positions.
    double HitNearVertex(int32_t x, int32_t y, const Ray& ray) const;
    bool GetPositionsInRect(Positions& map, const RegionMask& mask, const VertexRegion& rect);
    Qel::Threading::ThreadPool* QueryPool() const;
    Qel::Threading::ThreadPool* BuildPool() const;
    template <typename F>
    static void RunRows(Qel::Threading::ThreadPool* pool, int begin, int end, const F& job);

    Blocks workBlocks_;
    VertexRegion builtRegion_; // the positions' region workBlocks_ was built for
    Blocks blocks_;
    // The position map whose grid the queries read; null while none is published.
    Qel::IntrusivePtr<PositionMap> published_;
    double depthMin_ = 0.0;
    double depthMax_ = 0.0;
    Qel::Threading::ThreadPool* queryPool_ = nullptr;
    Qel::Threading::ThreadPool* buildPool_ = nullptr;
};

} // namespace Ostrel::Projects
