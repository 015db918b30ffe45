#pragma once
// Ray queries against a depth layer's surface: the layer's position map seen as a grid of quads
// of two triangles each. Two structures keep the queries near the ray: a per-vertex reach (2.25
// times the longest squared edge to a direct neighbour: a ray farther than that from the vertex
// misses the triangles around it) and a grid of bounding spheres over blocks of 16 x 16 vertices.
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
#include <cstdint>

#include "base/Geometry.h"
#include "base/ThreadPool.h"
#include "imaging/RegionMask.h"
#include "projects/depth/DepthUnprojection.h"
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
    // The vertex of the nearest triangle hit; false when the surface is missed.
    bool HitTest(const Ray& ray, Vertex& vertex);
    // HitTest, else the pixel where the ray meets the layer's plane (truncated toward zero);
    // false when both miss or the layer has no plane.
    bool PickVertex(const Ray& ray, Vertex& vertex);
    // Whether the ray passes through any block's bounding sphere.
    bool IntersectsRay(const Ray& ray);
    // Over the map's region ∩ the mask's: where the mask bit is set, the surface's position, and
    // the point on the layer's plane where the surface has none.
    void GetPositions(Positions& map, const RegionMask& mask);
    bool GetPosition(int32_t x, int32_t y, Vector3& point);

    // ---- The published state (read with the data mutex held) ----
    const Reach& GetReach() const { return reach_; }
    const Blocks& GetBlocks() const { return blocks_; }
    const Positions& GetPublishedPositions() const { return positions_; }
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
    // The parallel-for callbacks.
    void BuildReachRows(const Qel::Threading::Range<int>& rows, const Positions* positions, VertexRegion area);
    void BuildBlockRows(const Qel::Threading::Range<int>& rows, const Positions* positions, VertexRegion area);
    void HitTestRows(const Qel::Threading::Range<int>& rows, const Ray* ray);
    void IntersectsRayRows(const Qel::Threading::Range<int>& rows, const Ray* ray);
    // The t of the first of the (up to) eight triangles around (x, y) that the ray hits; unset
    // when none. Reads the published positions.
    double HitNearVertex(int32_t x, int32_t y, const Ray& ray) const;
    void GetPositionsInRect(Positions& map, const RegionMask& mask, const VertexRegion& rect);
    Qel::Threading::ThreadPool* QueryPool() const;
    Qel::Threading::ThreadPool* BuildPool() const;
    template <typename F>
    static void RunRows(Qel::Threading::ThreadPool* pool, int begin, int end, const F& job);
    // Copies positions into positions_ row by row on the build pool; false on allocation failure.
    bool PublishAllPositions(const Positions& source);

    Reach workReach_;
    Blocks workBlocks_;
    Reach reach_;
    Blocks blocks_;
    Positions positions_;
    double depthMin_ = 0.0;
    double depthMax_ = 0.0;
    Qel::Threading::ThreadPool* queryPool_ = nullptr;
    Qel::Threading::ThreadPool* buildPool_ = nullptr;
};

} // namespace Ostrel::Projects
