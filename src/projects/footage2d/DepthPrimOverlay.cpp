#include "projects/footage2d/DepthPrimOverlay.h"

#include <algorithm>

#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/GlLineSets.h"
#include "projects/footage2d/OverlayDrawing.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using Detail::VertexRegion;

namespace {

Detail::PositionVertex ToVertex(const Qel::Vector3<double>& p) { return {float(p.x), float(p.y), float(p.z)}; }

void SetColour(float (&out)[4], const float (&in)[4]) { std::copy(in, in + 4, out); }

} // namespace

_2DFootage::DepthPrimOverlay::~DepthPrimOverlay()
{
    Detail::QueueBufferDeletion(pointBuffer_);
    Detail::QueueBufferDeletion(outlineBuffer_);
    Detail::QueueBufferDeletion(innerBuffer_);
}

bool _2DFootage::DepthPrimOverlay::IsBuilding() const
{
    ScopedLock lock(GetMutex());
    return isBuilding_;
}

bool _2DFootage::DepthPrimOverlay::IsUploadPending() const
{
    ScopedLock lock(GetMutex());
    return isUploadPending_;
}

void _2DFootage::DepthPrimOverlay::Build()
{
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer)
        return;
    const Qel::IntrusivePtr<DepthPrim> prim = layer->GetDepthPrim();
    if (!prim)
        return;
    // The work snapshots change only on this thread, which runs the layer's rebuild.
    const Qel::Array<DepthPrim::Vertex>& vertices = prim->GetWorkVertices();
    if (vertices.IsEmpty())
        return;
    int64_t minX = vertices[0].x, maxX = vertices[0].x, minY = vertices[0].y, maxY = vertices[0].y;
    for (const DepthPrim::Vertex& v : vertices) {
        minX = std::min<int64_t>(minX, v.x);
        maxX = std::max<int64_t>(maxX, v.x);
        minY = std::min<int64_t>(minY, v.y);
        maxY = std::max<int64_t>(maxY, v.y);
    }
    // A vertex that the position map does not reach has no position and is left out, so the
    // grid need not reach beyond the map: vertices that a file put far off make no grid larger
    // than the picture's.
    const Qel::IntrusivePtr<PositionMap> positionMap = layer->GetPositionMap();
    if (!positionMap || positionMap->positions.values.IsEmpty())
        return;
    const VertexRegion box = VertexRegion::Intersect(
        VertexRegion::FromWide(minX, minY, maxX - minX + 1, maxY - minY + 1), positionMap->positions.region);
    Detail::RegionMask mask;
    Detail::PositionValueMap grid;
    // The grid starts unset, not at the origin: a vertex without a position is left out, rather
    // than drawn at the camera.
    if (box.IsEmpty() || !mask.Resize(box) || !grid.Reset(box, Qel::Vector3<double>::Unset()))
        return;
    for (const DepthPrim::Vertex& v : vertices) {
        if (int64_t(v.x) >= box.x && int64_t(v.y) >= box.y && int64_t(v.x) < int64_t(box.x) + box.w &&
            int64_t(v.y) < int64_t(box.y) + box.h)
            mask.Set(v.y - box.y, v.x - box.x);
    }
    grid.CopyMasked(positionMap->positions, mask);
    for (int32_t row = 0; row < box.h; ++row) {
        const Qel::Vector3<double>* line = grid.Row(row);
        for (int32_t column = 0; column < box.w; ++column) {
            if (!line[column].IsSet())
                mask.Put(row, column, false);
        }
    }

    for (const DepthPrim::Vertex& v : vertices) {
        if (mask.IsSetAt(v.x, v.y))
            points_.PushBack(ToVertex(grid.At(v.x, v.y)));
    }
    const Qel::Array<DepthPrim::Triangle>& triangles = prim->GetWorkTriangles();
    for (const DepthPrim::Line& line : prim->GetWorkLines()) {
        if (!mask.IsSetAt(line.a.x, line.a.y) || !mask.IsSetAt(line.b.x, line.b.y))
            continue;
        int sharing = 0;
        for (const DepthPrim::Triangle& triangle : triangles) {
            if (DepthPrim::HasEdge(triangle, line) && ++sharing == 2)
                break;
        }
        Detail::PositionVertexArray& target = sharing == 1 ? outlineLines_ : innerLines_;
        target.PushBack(ToVertex(grid.At(line.a.x, line.a.y)));
        target.PushBack(ToVertex(grid.At(line.b.x, line.b.y)));
    }
}

void _2DFootage::DepthPrimOverlay::Rebuild()
{
    if (!isDirty)
        return;
    isDirty = false;
    {
        ScopedLock lock(GetMutex());
        isBuilding_ = true;
    }
    points_.RemoveAll();
    outlineLines_.RemoveAll();
    innerLines_.RemoveAll();
    Build();
    ScopedLock lock(GetMutex());
    isBuilding_ = false;
    isUploadPending_ = true;
}

void _2DFootage::DepthPrimOverlay::Draw()
{
    ScopedLock lock(GetMutex());
    if (!isBuilding_ && isUploadPending_) {
        const struct {
            Detail::PositionVertexArray& list;
            uint32_t& buffer;
            uint32_t& count;
        } uploads[] = {{points_, pointBuffer_, pointCount_},
                       {outlineLines_, outlineBuffer_, outlineVertexCount_},
                       {innerLines_, innerBuffer_, innerVertexCount_}};
        for (const auto& upload : uploads) {
            Detail::UploadPositionBuffer(upload.buffer, upload.list);
            upload.count = upload.buffer != 0 ? upload.list.Count() : 0;
            upload.list.Clear();
        }
        isUploadPending_ = false;
    }
    Detail::ScopedOverlayState state;
    Detail::GlLineSet lines;
    if (innerBuffer_ != 0 && innerVertexCount_ != 0) {
        SetColour(lines.colourA, kInnerOutside);
        SetColour(lines.colourB, kInnerCore);
        lines.vertexBuffer = innerBuffer_;
        lines.vertexCount = innerVertexCount_;
        lines.Draw();
    }
    state.SetBlend(false);
    if (outlineBuffer_ != 0 && outlineVertexCount_ != 0) {
        SetColour(lines.colourA, kOutlineOutside);
        SetColour(lines.colourB, kOutlineCore);
        lines.vertexBuffer = outlineBuffer_;
        lines.vertexCount = outlineVertexCount_;
        lines.Draw();
    }
    if (pointBuffer_ != 0 && pointCount_ != 0) {
        Detail::GlPointSet points;
        points.vertexBuffer = pointBuffer_;
        points.vertexCount = pointCount_;
        points.Draw();
    }
}

void _2DFootage::DepthPrimOverlay::Clear()
{
    ScopedLock lock(GetMutex());
    isDirty = false;
    isBuilding_ = false;
    isUploadPending_ = false;
    pointCount_ = 0;
    outlineVertexCount_ = 0;
    innerVertexCount_ = 0;
    Detail::QueueBufferDeletion(pointBuffer_);
    Detail::QueueBufferDeletion(outlineBuffer_);
    Detail::QueueBufferDeletion(innerBuffer_);
    points_.Clear();
    outlineLines_.Clear();
    innerLines_.Clear();
}

} // namespace Ostrel::Projects
