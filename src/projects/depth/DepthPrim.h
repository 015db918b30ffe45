#pragma once
// A depth layer's depth primitives: vertices on pixel corners carrying depths, joined by lines
// and filled by triangles, and what the layer's rebuild derives from them, a depth for every
// vertex of the primitive region with a mask of the vertices the layer covers.
//
//   sources (data mutex)        vertices, lines, triangles, the vertex-add state, isModified and
//                               changedPoints; edited by the tools, the undo steps and the
//                               clipboard on the main thread, which then call NotifyOwner
//   queries (data mutex held)   HasVertex, GetVertexDepth, GetNeighbours, SetDepthsFromGrid,
//                               RemoveVertex, RemoveLine and the line and triangle helpers
//   rebuild (background)        Update, ReleaseDerived (DepthPrimRaster.cpp)
//   project file                Save, Load: the "DepthPrim" element
//
// Lines and triangles carry no depth: a corner's depth is that of the first vertex standing on
// it. Only triangles give depth to the grid; lines exist for the editing tools.
//
// Locks: the data mutex guards the sources and the published copies. The work copies belong to
// the thread that runs the rebuild, which reads them without locking in its later stages (the
// position map, the overlays) and publishes them under the mutex for readers on other threads.
#include <cstdint>

#include "base/Array.h"
#include "base/Geometry.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "imaging/RegionMask.h"
#include "projects/depth/ValueMap.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

namespace Detail {

// An image vertex position (a pixel corner); ordered by x, then by y.
using PixelPoint = Qel::Point2i;

// |d| <= the double epsilon, both bounds included: the one near-zero test of the primitive code.
inline bool IsNearZero(double d)
{
    return d >= -2.220446049250313e-16 && d <= 2.220446049250313e-16;
}

} // namespace Detail

class _2DFootage::DepthPrim final : public Detail::InstanceBindBase<DepthPrim, Layer> {
public:
    using PixelPoint = Detail::PixelPoint;
    using Map = Detail::ValueMap<Detail::VertexRegion, double>;
    using VertexRegion = Detail::VertexRegion;
    using RegionMask = Detail::RegionMask;

    struct Vertex {
        int32_t x = 0;
        int32_t y = 0;
        double depth = 0.0;
        friend bool operator==(const Vertex&, const Vertex&) = default;
    };

    // A segment with its geometry cached; always built by MakeLine, so a <= b and the cached
    // values agree with the endpoints.
    struct Line {
        PixelPoint a;
        PixelPoint b;
        double slope = 0.0;     // kVerticalSlope for a vertical segment
        double intercept = 0.0; // the segment's x when vertical
        double minX = 0.0;
        double maxX = 0.0;
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct Triangle {
        PixelPoint corners[3];
        friend bool operator==(const Triangle&, const Triangle&) = default;
    };

    // One step of the vertex-add sequence of the vertex tool.
    struct AddEntry {
        bool hasVertex = false;
        Vertex vertex; // depth always 0.0
        bool hasLine = false;
        Line line;
    };

    // The slope of a vertical line: the unset marker, recognised by its exponent bits.
    static constexpr double kVerticalSlope = Qel::kUnsetCoordinate;
    static bool IsVerticalSlope(double slope) { return Qel::IsInvalidCoordinate(slope); }
    // addRule before any rule was chosen.
    static constexpr uint32_t kNoAddRule = 4;

    explicit DepthPrim(Layer* owner = nullptr);
    // A duplicated layer's primitives: the three source arrays only; the copy's first Update
    // rebuilds in full.
    DepthPrim(const DepthPrim& source, Layer* owner);

    // ---- Sources, guarded by the data mutex ----
    Qel::Array<Vertex> vertices;
    Qel::Array<Line> lines;
    Qel::Array<Triangle> triangles;
    AddEntry current;
    AddEntry previous;
    uint32_t addRule = kNoAddRule;
    // Set by every structural edit; the next Update then rebuilds in full.
    bool isModified = false;
    // Positions of vertices whose depth alone changed since the last Update.
    Qel::Array<PixelPoint> changedPoints;

    // Invalidates the owning layer (which asks its footage to process); nothing while unbound.
    void NotifyOwner() { InvalidateOwner(); }

    // ---- Queries: the caller holds the data mutex ----
    bool HasVertex(PixelPoint p) const;
    // Depth of the first vertex at p; 0.0 without one.
    double GetVertexDepth(PixelPoint p) const;
    // Appends the other endpoint of every line with an endpoint at p, in line order.
    void GetNeighbours(PixelPoint p, Qel::Array<PixelPoint>& out) const;
    // Each vertex takes the grid's depth at its position, 0.0 outside the grid. No notice.
    void SetDepthsFromGrid(const Map& grid);
    bool RemoveVertex(PixelPoint p);
    // Removes the first line with the same a and b.
    bool RemoveLine(const Line& line);

    static Line MakeLine(PixelPoint p, PixelPoint q);
    // Moves the endpoint at p (a first) to q and rebuilds the line.
    static void ReplaceLinePoint(Line& line, PixelPoint p, PixelPoint q);
    // Moves the first corner at p to q and sorts the corners; untouched when no corner is p.
    static void ReplaceTrianglePoint(Triangle& triangle, PixelPoint p, PixelPoint q);
    // line.a is a corner and line.b another one.
    static bool HasEdge(const Triangle& triangle, const Line& line);

    // ---- Editing (main thread, the caller holds the data mutex; DepthPrimEdit.cpp) ----
    // The vertex-add rules.
    static constexpr uint32_t kAddList = 0;
    static constexpr uint32_t kAddStrip = 1;
    static constexpr uint32_t kAddFan = 2;
    static constexpr uint32_t kAddDivide = 3;

    // Touching counts as crossing; sharing an endpoint, or being the same segment, does not.
    static bool LinesCross(const Line& s, const Line& t);
    // s and t over the common x range [x0, x1] (both ranges overlap it).
    static bool LinesCrossInRange(const Line& s, const Line& t, double x0, double x1);
    // What CrossesAnyLine skips besides what LinesCross ignores itself: stored lines with an
    // endpoint at p or q, and the stored lines equal (a and b in order) to line1 or line2.
    struct CrossExclusions {
        const PixelPoint* p = nullptr;
        const PixelPoint* q = nullptr;
        const Line* line1 = nullptr;
        const Line* line2 = nullptr;
    };
    bool CrossesAnyLine(const Line& candidate, const CrossExclusions& excluded) const;
    bool CrossesAnyLine(const Line& candidate) const;

    // Appends the triangle with the vertices and lines it lacks (equal stored lines are reused);
    // a corner standing inside a stored line first splits that line. Nothing changes on failure.
    bool AddTriangle(const Vertex& c0, const Vertex& c1, const Vertex& c2);
    // A click on a vertex or an empty position (p), and on the point p of the stored line L.
    // The Can tests are asked first; the Add operations answer true when the primitives changed.
    bool CanAddVertex(PixelPoint p) const;
    bool AddVertex(const Vertex& v);
    bool CanAddVertexOnLine(const Line& L, PixelPoint p) const;
    bool AddVertexOnLine(const Line& L, const Vertex& v);
    // Divides, at v on the line L, the triangle with the given corners (two of them L's ends)
    // and every other triangle on L; see DepthPrimEdit.cpp.
    bool DivideEdge(const PixelPoint (&corners)[3], const Line& L, const Vertex& v);
    void PushAddState() { previous = current; }
    // Ends the add sequence: no rule, both entries cleared.
    void ResetAddState();

    // Delete with the sweep of lines on no triangle and vertices on no line.
    void DeleteVertex(PixelPoint p);
    void DeleteLine(const Line& L);

    bool CanMoveVertex(PixelPoint p, PixelPoint q) const;
    // A drop on the line L gets no exemption for L: a drop inside a line is refused rather than
    // leaving a vertex on the line's inside (see DepthPrimEdit.cpp).
    bool CanMoveVertexOntoLine(PixelPoint p, const Line& L, PixelPoint q) const;
    // Moves the vertex at p to q, merging it into a vertex standing at q.
    void MoveVertex(PixelPoint p, PixelPoint q);

    // Hit tests. Squared radii and distances are computed in 64 bits.
    bool FindNearestVertex(PixelPoint& point, PixelPoint p, int32_t radius) const;
    bool FindNearestLine(PixelPoint& a, PixelPoint& b, PixelPoint& point, double& depth, PixelPoint p,
                         int32_t radius) const;
    struct LineHit {
        bool hit = false;
        PixelPoint point;
        double depth = 0.0;
        double distance = 0.0;
    };
    LineHit HitLine(const Line& line, double qx, double qy, double maxDistance, double maxSquared) const;
    static double DistanceToLine(const Line& line, double qx, double qy);

    // Triangle look-ups compare corner sets, whatever order the corners were stored in.
    static bool SameCorners(const Triangle& t, PixelPoint c0, PixelPoint c1, PixelPoint c2);
    bool HasTriangle(PixelPoint c0, PixelPoint c1, PixelPoint c2) const;
    bool HasLine(PixelPoint p, PixelPoint q) const;

    // ---- Project file ----
    // "{{ax,ay},{bx,by}}" and the three-corner form, appended to out.
    static bool FormatLinePoints(Qel::String<char>& out, PixelPoint a, PixelPoint b);
    static bool FormatTrianglePoints(Qel::String<char>& out, const Triangle& triangle);
    // Points of a nested brace list; missing items read (0, 0).
    static void ParseLinePoints(Qel::ConstString<char> text, PixelPoint& a, PixelPoint& b);
    static void ParseTrianglePoints(Qel::ConstString<char> text, Triangle& triangle);
    // <DepthPrim> with <Vertices>, <Lines> and <Triangles>, each written even when empty.
    bool Save(Qel::XmlWriter& writer) const;
    // The reader on the element's start; leaves it on the element's end. Replaces the three
    // source arrays; nothing else changes and no notice is sent.
    void Load(Qel::XmlReader& reader);

    // ---- Rebuild (the processing thread) ----
    void Update();
    void ReleaseDerived();

    // The work copies: the processing thread's own, read by its later stages.
    const Map& GetWorkDepth() const { return workDepth_; }
    const RegionMask& GetWorkMask() const { return workMask_; }
    const Qel::Array<Vertex>& GetWorkVertices() const { return workVertices_; }
    const Qel::Array<Line>& GetWorkLines() const { return workLines_; }
    const Qel::Array<Triangle>& GetWorkTriangles() const { return workTriangles_; }

    // The published copies: read with the data mutex held.
    const Map& GetPublishedDepth() const { return publishedDepth_; }
    const RegionMask& GetPublishedMask() const { return publishedMask_; }
    const Qel::Array<Vertex>& GetPublishedVertices() const { return publishedVertices_; }
    const Qel::Array<Line>& GetPublishedLines() const { return publishedLines_; }
    const Qel::Array<Triangle>& GetPublishedTriangles() const { return publishedTriangles_; }

    // The primitive region of the current work vertices and draw image (processing thread).
    VertexRegion ComputeRegion() const;
    // The region the work grid covers, or would cover when the layer draws from its lattice and
    // no raster is kept (processing thread).
    VertexRegion GetRasterRegion() const;

private:
    // Sizes the grid and mask to the primitive region; true when they were resized or emptied.
    bool EnsureGrid();
    // Rebuilds the grid inside clip (the whole region for a full rebuild): unset and clear,
    // the image's coverage, every triangle that reaches into clip in array order, 0.0 for
    // covered vertices still without a depth.
    void Rebuild(const VertexRegion& clip);
    // Scan-converts one triangle with its corners' depths; writes only inside clip.
    void RasteriseTriangle(const Triangle& triangle, const VertexRegion& clip);
    void Publish();
    // Empties the work and published grids and masks of a layer that draws from its lattice;
    // the primitives themselves are still published.
    void DropRaster();
    // Copies the work grid and mask into the published ones inside rect, or whole when the
    // published ones do not have the work region; the data mutex is held.
    void PublishRect(const VertexRegion& rect);
    // The depth of the first work vertex at p, 0.0 without one (through depthOrder_).
    double WorkDepthAt(PixelPoint p) const;
    void SortWorkVertices();

    Qel::Array<Vertex> workVertices_;
    Qel::Array<Vertex> publishedVertices_;
    Qel::Array<Line> workLines_;
    Qel::Array<Line> publishedLines_;
    Qel::Array<Triangle> workTriangles_;
    Qel::Array<Triangle> publishedTriangles_;
    Map workDepth_;
    RegionMask workMask_;
    Map publishedDepth_;
    RegionMask publishedMask_;
    // The last update kept no raster: the layer draws from its lattice.
    bool isRasterDropped_ = false;

    // Indices of workVertices_ ordered by position, then index: the depth look-up of the corners.
    Qel::Array<uint32_t> depthOrder_;
    Qel::PolygonSpans spans_;
};

} // namespace Ostrel::Projects
