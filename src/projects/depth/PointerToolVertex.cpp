// The pointer tool's vertex tool, on a layer whose depth is given by primitives: the pointer
// snaps to the nearest vertex within the snap radius, else to the nearest line; VertexAdd clicks
// drive the primitives' add sequence, VertexMove drags a vertex (merging it into one it is
// dropped on), the Eraser deletes what the pointer snapped to, and Pen, Setter and Spoit work on
// the vertices standing exactly under the brush. Previews are red when the edit would be
// accepted and blue when it would be refused.
//
// The stroke's command took a copy of the arrays at the press, so a VertexAdd click that
// completes a triangle is undone to the arrays before it while the add state stays where the
// click left it; clicks that only start or advance the sequence record nothing.
//
// Depth-only edits (Pen, Setter) leave the structure alone and list their vertices in the
// primitives' changedPoints, so the rebuild re-rasterises only the triangles around them.
#include <cstdint>

#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PointerTool.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using PointerTool = _2DFootageToolbox::PointerTool;
using Prim = _2DFootage::DepthPrim;
using PixelPoint = Detail::PixelPoint;

namespace {

constexpr float kAccepted[4] = {1, 0, 0, 1}; // red
constexpr float kRefused[4] = {0, 0, 1, 1};  // blue

bool IsRightDown(const Zorbel::InputSample& input) { return ((input.buttons >> 1) & 1u) != 0; }

void SetColourB(float (&colour)[4], bool accepted)
{
    for (int i = 0; i < 4; ++i)
        colour[i] = accepted ? kAccepted[i] : kRefused[i];
}

// The 3D position of an image vertex for drawing: the surface's, else the plane's. A grid that
// was busy sets busy.
bool PositionOf(_2DFootage::CollisionMap& collision, PixelPoint p, Detail::PositionVertex& out, bool& busy)
{
    Qel::Vector3<double> v;
    bool isBusy = false;
    const bool found = collision.GetPosition(p.x, p.y, v, &isBusy);
    busy = busy || isBusy;
    if (!found || v.IsInvalid())
        return false;
    out = {float(v.x), float(v.y), float(v.z)};
    return true;
}

bool Contains(const Qel::Array<PixelPoint>& points, PixelPoint p)
{
    for (const PixelPoint& q : points) {
        if (q == p)
            return true;
    }
    return false;
}

} // namespace

int32_t PointerTool::SnapRadius(uint32_t size)
{
    // In 64 bits: a size near 2^32 read from a file would wrap to a radius of 0.
    const uint64_t radius = (uint64_t(size) + 1) / 2;
    return radius > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(radius);
}

// ---- Hover --------------------------------------------------------------------------------------

bool PointerTool::FindVertexHover(const Detail::VertexRegion& area, VertexHover& next)
{
    // The points and lines keep what they last held where this hover sets nothing.
    next = VertexHover();
    next.point = hoverPoint_;
    next.lineA = hoverLineA_;
    next.lineB = hoverLineB_;
    next.lineDepth = hoverLineDepth_;
    previewLineVertices_.RemoveAll();
    previewPointVertices_.RemoveAll();
    cursorPointVertices_.RemoveAll();
    cursorLineVertices_.RemoveAll();

    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = CurrentLayer(project.Get());
    _2DFootageToolbox* owner = GetOwner();
    if (!layer || !owner || layer->GetDepthType() != kDepthTypePrim)
        return true;
    const Qel::IntrusivePtr<Prim> prim = layer->GetDepthPrim();
    const Qel::IntrusivePtr<_2DFootage::CollisionMap> collision = layer->GetCollisionMap();
    if (!prim || !collision)
        return true;
    const _2DFootageToolboxProperty property = owner->GetProperty();
    const int32_t radius = SnapRadius(property.size);
    bool busy = false;

    ScopedLock lock(prim->GetMutex());
    // The footprint is centred on the picked vertex.
    next.hasPoint = true;
    next.point = {int32_t(int64_t(area.x) + area.w / 2), int32_t(int64_t(area.y) + area.h / 2)};
    PixelPoint snapped;
    double depth = 0.0;
    if (prim->FindNearestVertex(snapped, next.point, radius)) {
        next.onVertex = true;
        next.point = snapped;
    } else if (prim->FindNearestLine(next.lineA, next.lineB, snapped, depth, next.point, radius)) {
        next.onLine = true;
        next.point = snapped;
        next.lineDepth = depth;
    }

    Detail::PositionVertex ph, pc, pv, pn;
    const bool hasPh = PositionOf(*collision, next.point, ph, busy);

    if (property.depthBrushOperation == kDepthBrushVertexAdd && prim->addRule != Prim::kNoAddRule &&
        prim->current.hasVertex && prim->previous.hasVertex) {
        const bool accepted = next.onLine ? prim->CanAddVertexOnLine(Prim::MakeLine(next.lineA, next.lineB), next.point)
                                          : prim->CanAddVertex(next.point);
        next.previewAccepted = accepted ? 1 : 0;
        const PixelPoint c{prim->current.vertex.x, prim->current.vertex.y};
        const PixelPoint v{prim->previous.vertex.x, prim->previous.vertex.y};
        const bool hasPc = PositionOf(*collision, c, pc, busy);
        const bool hasPv = hasPc && v != c && PositionOf(*collision, v, pv, busy);
        if (hasPv) {
            previewLineVertices_.PushBack(pv);
            previewLineVertices_.PushBack(pc);
        }
        if (hasPc && hasPh) {
            previewLineVertices_.PushBack(pc);
            previewLineVertices_.PushBack(ph);
        }
        if (hasPv)
            previewPointVertices_.PushBack(pv);
        if (hasPc)
            previewPointVertices_.PushBack(pc);
        if (hasPh)
            previewPointVertices_.PushBack(ph);
    }

    if (property.depthBrushOperation == kDepthBrushVertexMove && !strokePoints_.IsEmpty()) {
        const PixelPoint from = strokePoints_[0];
        if (PositionOf(*collision, from, pv, busy))
            previewPointVertices_.PushBack(pv);
        if (hasPh) {
            previewPointVertices_.PushBack(ph);
            neighbours_.RemoveAll();
            prim->GetNeighbours(from, neighbours_);
            for (const PixelPoint& n : neighbours_) {
                if (!PositionOf(*collision, n, pn, busy))
                    continue;
                previewLineVertices_.PushBack(pn);
                previewLineVertices_.PushBack(ph);
            }
        }
        bool accepted = false;
        if (strokePoints_.Count() == 2) {
            const PixelPoint to = strokePoints_[1];
            accepted = next.onLine ? prim->CanMoveVertexOntoLine(from, Prim::MakeLine(next.lineA, next.lineB), to)
                                   : prim->CanMoveVertex(from, to);
        }
        next.previewAccepted = accepted ? 1 : 0;
    }

    // The cursor, for every operation.
    if (hasPh)
        cursorPointVertices_.PushBack(ph);
    Detail::PositionVertex pa, pb;
    if (next.onLine && PositionOf(*collision, next.lineA, pa, busy) && PositionOf(*collision, next.lineB, pb, busy)) {
        cursorLineVertices_.PushBack(pa);
        cursorLineVertices_.PushBack(pb);
    }
    return !busy;
}

void PointerTool::TakeVertexHover(const VertexHover& next)
{
    ClearVertexHover();
    hasHoverPoint_ = next.hasPoint;
    hoverOnVertex_ = next.onVertex;
    hoverOnLine_ = next.onLine;
    hoverPoint_ = next.point;
    hoverLineA_ = next.lineA;
    hoverLineB_ = next.lineB;
    hoverLineDepth_ = next.lineDepth;
    if (next.previewAccepted >= 0) {
        SetColourB(previewLines_.colourB, next.previewAccepted == 1);
        SetColourB(previewPoints_.colourB, next.previewAccepted == 1);
    }
    const auto upload = [](const Detail::PositionVertexArray& vertices, uint32_t& buffer, uint32_t& count) {
        if (vertices.IsEmpty())
            return;
        Detail::UploadPositionBuffer(buffer, vertices);
        count = vertices.Count();
    };
    upload(previewLineVertices_, previewLines_.vertexBuffer, previewLines_.vertexCount);
    upload(previewPointVertices_, previewPoints_.vertexBuffer, previewPoints_.vertexCount);
    upload(cursorPointVertices_, cursorPoints_.vertexBuffer, cursorPoints_.vertexCount);
    upload(cursorLineVertices_, cursorLines_.vertexBuffer, cursorLines_.vertexCount);
}

void PointerTool::ClearVertexHover()
{
    hasHoverPoint_ = hoverOnVertex_ = hoverOnLine_ = false;
    cursorLines_.vertexCount = cursorLines_.indexCount = 0;
    cursorPoints_.vertexCount = 0;
    previewLines_.vertexCount = previewLines_.indexCount = 0;
    previewPoints_.vertexCount = 0;
}

// ---- Application --------------------------------------------------------------------------------

void PointerTool::ApplyVertexTool()
{
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = primBrushCommand_ ? primBrushCommand_->GetLayer() : nullptr;
    const Qel::IntrusivePtr<Prim> prim = layer ? layer->GetDepthPrim() : nullptr;
    _2DFootageToolbox* owner = GetOwner();
    if (!prim || !owner)
        return;
    _2DFootageToolboxProperty property = owner->GetProperty();
    const double delta = IsAltDown() ? property.power : -property.power;
    const bool rightDown = IsRightDown(Input().GetInput());
    const uint32_t operation = property.depthBrushOperation;

    ScopedLock lock(prim->GetMutex());
    switch (operation) {
    case kDepthBrushEraser:
        if (rightDown)
            break;
        isStrokeStopped_ = true;
        if (hoverOnLine_) {
            isChanged_ = true;
            prim->DeleteLine(Prim::MakeLine(hoverLineA_, hoverLineB_));
        } else if (hasHoverPoint_) {
            // On empty space this deletes nothing at the point but still sweeps strays.
            isChanged_ = true;
            prim->DeleteVertex(hoverPoint_);
        }
        break;
    case kDepthBrushVertexAdd:
        isStrokeStopped_ = true;
        if (rightDown) {
            prim->ResetAddState();
            break;
        }
        // The rule is taken when a sequence starts and kept for the whole sequence.
        if (prim->addRule == Prim::kNoAddRule)
            prim->addRule = property.vertexAddRule;
        if (hoverOnLine_) {
            const Prim::Line line = Prim::MakeLine(hoverLineA_, hoverLineB_);
            const Prim::Vertex v{hoverPoint_.x, hoverPoint_.y, hoverLineDepth_};
            if (prim->addRule != Prim::kNoAddRule && prim->CanAddVertexOnLine(line, hoverPoint_) &&
                prim->AddVertexOnLine(line, v))
                isChanged_ = true;
        } else if (hasHoverPoint_) {
            double depth = prim->GetPublishedDepth().At(hoverPoint_.x, hoverPoint_.y);
            if (Qel::IsInvalidCoordinate(depth))
                depth = 0.0;
            const Prim::Vertex v{hoverPoint_.x, hoverPoint_.y, depth};
            if (prim->addRule != Prim::kNoAddRule && prim->CanAddVertex(hoverPoint_) && prim->AddVertex(v))
                isChanged_ = true;
        }
        // A click that left no sequence open (a refused first click, a completed List triangle)
        // drops the rule, so that the next click takes the toolbox's rule again and the right
        // button goes back to picking layers.
        if (!prim->previous.hasVertex)
            prim->addRule = Prim::kNoAddRule;
        break;
    case kDepthBrushVertexMove:
        if (rightDown) {
            strokePoints_.RemoveAll();
            isStrokeStopped_ = true;
            break;
        }
        if (strokePoints_.IsEmpty() && prim->HasVertex(hoverPoint_)) {
            // From and to; a failed append leaves nothing picked.
            if (!strokePoints_.PushBack(hoverPoint_) || !strokePoints_.PushBack(hoverPoint_))
                strokePoints_.RemoveAll();
        } else if (strokePoints_.Count() == 2) {
            strokePoints_[1] = hoverPoint_;
        }
        break;
    default:
        break;
    }

    // The brush pass: Pen, Spoit and Setter act on each vertex standing exactly on a footprint
    // vertex that has a position, once per stroke.
    if (operation != kDepthBrushPen && operation != kDepthBrushSpoit && operation != kDepthBrushSetter)
        return;
    const Detail::VertexRegion& area = brushMask_.region;
    double sum = 0.0;
    uint32_t n = 0;
    bool changedDepth = false;
    for (int32_t row = 0; row < area.h; ++row) {
        const Vector3* positions = hoverPositions_.Row(row);
        for (int32_t column = 0; column < area.w; ++column) {
            if (!brushMask_.Get(row, column) || positions[column].IsInvalid())
                continue;
            const PixelPoint p{int32_t(int64_t(area.x) + column), int32_t(int64_t(area.y) + row)};
            Prim::Vertex* vertex = nullptr;
            for (Prim::Vertex& v : prim->vertices) {
                if (v.x == p.x && v.y == p.y) {
                    vertex = &v;
                    break;
                }
            }
            // Without room to remember the vertex it is left alone rather than changed twice.
            if (!vertex || Contains(strokePoints_, p) || !strokePoints_.PushBack(p))
                continue;
            if (operation == kDepthBrushSpoit) {
                sum += vertex->depth;
                ++n;
                continue;
            }
            isChanged_ = true;
            changedDepth = true;
            vertex->depth = operation == kDepthBrushPen ? vertex->depth + delta : property.value;
            // A change the rebuild cannot be told about in detail is rebuilt in full.
            if (!prim->changedPoints.PushBack(p))
                prim->isModified = true;
        }
    }
    if (changedDepth)
        prim->NotifyOwner();
    if (n > 0) {
        isStrokeStopped_ = true;
        property.value = sum / n;
        owner->SetProperty(property);
    }
}

// ---- Stroke end ---------------------------------------------------------------------------------

void PointerTool::FinishVertexStroke()
{
    if (!primBrushCommand_)
        return;
    _2DFootageToolbox* owner = GetOwner();
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = primBrushCommand_->GetLayer();
    const Qel::IntrusivePtr<Prim> prim = layer ? layer->GetDepthPrim() : nullptr;
    if (owner && prim && owner->GetProperty().depthBrushOperation == kDepthBrushVertexMove && strokePoints_.Count() == 2) {
        ScopedLock lock(prim->GetMutex());
        const PixelPoint from = strokePoints_[0], to = strokePoints_[1];
        const bool accepted = hoverOnLine_ ? prim->CanMoveVertexOntoLine(from, Prim::MakeLine(hoverLineA_, hoverLineB_), to)
                                           : prim->CanMoveVertex(from, to);
        if (accepted) {
            // Dropped on a vertex, the two merge.
            isChanged_ = true;
            prim->MoveVertex(from, to);
        }
    }
    if (!isChanged_)
        return;
    primBrushCommand_->Finish();
    if (const Qel::IntrusivePtr<Project> project = GetProject())
        project->GetCommandHistory().Record(Detail::CommandPtr(primBrushCommand_.Get()));
}

} // namespace Ostrel::Projects
