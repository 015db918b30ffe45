#include "projects/footage2d/DepthMapOverlay.h"

#include <algorithm>

#include "projects/depth/DepthMap.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/OverlayDrawing.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using Detail::VertexRegion;

namespace {

constexpr uint8_t kCoveredGrey = 255;   // a node with some of the picture around it
constexpr uint8_t kUncoveredGrey = 96; // a node with none

// Whether mask has a set bit inside square (clipped to the mask's region).
bool AnySetIn(const Detail::RegionMask& mask, const VertexRegion& square)
{
    const VertexRegion area = VertexRegion::Intersect(mask.region, square);
    for (int32_t y = area.y; y < area.y + area.h; ++y) {
        const int32_t row = y - mask.region.y;
        for (int32_t x = area.x; x < area.x + area.w; ++x) {
            if (mask.Get(row, x - mask.region.x))
                return true;
        }
    }
    return false;
}

} // namespace

_2DFootage::DepthMapOverlay::~DepthMapOverlay()
{
    Detail::QueueBufferDeletion(indexBuffer_);
    Detail::QueueBufferDeletion(vertexBuffer_);
}

bool _2DFootage::DepthMapOverlay::IsBuilding() const
{
    ScopedLock lock(GetMutex());
    return isBuilding_;
}

bool _2DFootage::DepthMapOverlay::IsUploadPending() const
{
    ScopedLock lock(GetMutex());
    return isUploadPending_;
}

namespace {

// The lattice step as the overlay lays it: every vertex below 2.
int32_t NodeStep(int32_t step)
{
    return step < 2 ? 1 : step;
}

// Whether the node at (i, j) of positions (region-relative) shows white: some of the picture
// within step - 1 vertices of it.
bool IsNodeCovered(const Detail::RegionMask& coverage, const VertexRegion& g, int32_t s, int32_t i, int32_t j)
{
    if (s <= 1)
        return true;
    const VertexRegion square =
        VertexRegion::FromWide(int64_t(g.x) + i - (s - 1), int64_t(g.y) + j - (s - 1), 2 * int64_t(s) - 1, 2 * int64_t(s) - 1);
    return AnySetIn(coverage, square);
}

Detail::ColorVertex NodeVertex(const Qel::Vector3<double>& p, bool covered)
{
    const uint8_t grey = covered ? kCoveredGrey : kUncoveredGrey;
    Detail::ColorVertex v;
    v.r = v.g = v.b = grey;
    v.a = 255;
    v.x = float(p.x);
    v.y = float(p.y);
    v.z = float(p.z);
    return v;
}

} // namespace

void _2DFootage::DepthMapOverlay::BuildLattice(const Detail::RegionMask& coverage,
                                               const Detail::PositionValueMap& positions, int32_t step,
                                               Detail::ColorVertexArray& vertices, Detail::IndexArray& indices)
{
    vertices.RemoveAll();
    indices.RemoveAll();
    if (!positions.IsValid())
        return;
    const VertexRegion g = positions.region;
    const int32_t w = g.w;
    const int32_t h = g.h;
    const uint64_t cells = uint64_t(w) * uint64_t(h);
    const uint64_t lineIndices = (uint64_t(h - 1) * w + uint64_t(w - 1) * h) * 2;
    const int32_t s = NodeStep(step);
    // One node per lattice step is all the arrays ever hold; reserve for that.
    const uint64_t nodes = uint64_t((w + s - 1) / s) * uint64_t((h + s - 1) / s);
    if (cells > UINT32_MAX || lineIndices > UINT32_MAX || !vertices.Reserve(uint32_t(nodes)) ||
        !indices.Reserve(uint32_t(std::min<uint64_t>(lineIndices, nodes * 4)))) {
        vertices.RemoveAll();
        indices.RemoveAll();
        return;
    }
    auto placed = [&](int32_t i, int32_t j) { return positions.Row(j)[i].IsSet(); };

    for (int32_t j = 0; j < h; j += s) {
        for (int32_t i = 0; i < w; i += s) {
            if (!placed(i, j))
                continue;
            if (!vertices.PushBack(NodeVertex(positions.Row(j)[i], IsNodeCovered(coverage, g, s, i, j))))
                return;
        }
    }

    auto line = [&](uint32_t from, uint32_t to) {
        indices.PushBack(from);
        indices.PushBack(to);
    };
    uint32_t a = 0;
    for (int32_t j = 0; j < h; j += s) {
        uint32_t rowNodes = 0;
        for (int32_t i = 0; i < w; i += s)
            rowNodes += placed(i, j) ? 1 : 0;
        if (j + s < h) {
            uint32_t d = a + rowNodes;
            int32_t i = 0;
            for (; i + s < w; i += s) {
                const bool here = placed(i, j);
                const bool below = placed(i, j + s);
                if (here && below)
                    line(a, d);
                if (here && placed(i + s, j))
                    line(a, a + 1);
                a += here ? 1 : 0;
                d += below ? 1 : 0;
            }
            const bool here = placed(i, j);
            if (here && placed(i, j + s))
                line(a, d);
            a += here ? 1 : 0;
        } else {
            for (int32_t i = 0; i + s < w; i += s) {
                const bool here = placed(i, j);
                if (here && placed(i + s, j))
                    line(a, a + 1);
                a += here ? 1 : 0;
            }
        }
    }
}

bool _2DFootage::DepthMapOverlay::TakeSources(Sources& sources) const
{
    sources.layer = GetOwner();
    if (!sources.layer)
        return false;
    sources.mask = sources.layer->GetMaskImage();
    if (sources.mask && !sources.mask->vertexMask.words.IsEmpty()) {
        sources.coverage = &sources.mask->vertexMask;
    } else {
        const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
        sources.drawImage = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
        if (!sources.drawImage)
            return false;
        sources.coverage = &sources.drawImage->vertexMask;
    }
    if (sources.coverage->words.IsEmpty())
        return false;
    const Qel::IntrusivePtr<DepthMap> depthMap = sources.layer->GetDepthMap();
    sources.positionMap = sources.layer->GetPositionMap();
    if (!depthMap || !sources.positionMap || sources.positionMap->positions.values.IsEmpty())
        return false;
    sources.step = depthMap->GetLatticeProperty().resolution;
    return true;
}

void _2DFootage::DepthMapOverlay::Build()
{
    isLayoutKnown_ = false;
    {
        ScopedLock lock(GetMutex());
        patch_.Clear();
    }
    Sources sources;
    if (!TakeSources(sources))
        return;
    const Detail::PositionValueMap& positions = sources.positionMap->positions;
    BuildLattice(*sources.coverage, positions, sources.step, vertices_, indices_);

    // The layout, for the partial updates that follow strokes.
    const VertexRegion g = positions.region;
    const int32_t s = NodeStep(sources.step);
    const int32_t columns = (g.w + s - 1) / s, rows = (g.h + s - 1) / s;
    if (vertices_.IsEmpty() || !layoutPlaced_.Resize({0, 0, columns, rows}) ||
        !layoutCovered_.Resize({0, 0, columns, rows}) || !layoutRowStart_.Resize(uint32_t(rows) + 1, 0u))
        return;
    uint32_t count = 0;
    for (int32_t jn = 0; jn < rows; ++jn) {
        layoutRowStart_[uint32_t(jn)] = count;
        const Qel::Vector3<double>* row = positions.Row(jn * s);
        for (int32_t in = 0; in < columns; ++in) {
            if (!row[in * s].IsSet())
                continue;
            layoutPlaced_.Set(jn, in);
            if (IsNodeCovered(*sources.coverage, g, s, in * s, jn * s))
                layoutCovered_.Set(jn, in);
            ++count;
        }
    }
    layoutRowStart_[uint32_t(rows)] = count;
    if (count != vertices_.Count())
        return;
    layoutStep_ = s;
    layoutRegion_ = g;
    isLayoutKnown_ = true;
}

bool _2DFootage::DepthMapOverlay::Patch(const VertexRegion& changed)
{
    Sources sources;
    if (!isLayoutKnown_ || !TakeSources(sources))
        return false;
    const Detail::PositionValueMap& positions = sources.positionMap->positions;
    const VertexRegion g = positions.region;
    const int32_t s = NodeStep(sources.step);
    if (s != layoutStep_ || !(g == layoutRegion_) || !positions.IsValid())
        return false;
    const VertexRegion area = VertexRegion::Intersect(changed, g);
    if (area.IsEmpty())
        return true;
    // A change of everything (a full pass: a new picture or mask may have changed which nodes
    // show white) is built whole; the stored colours hold only while the coverage stays.
    if (area == g)
        return false;
    // The nodes inside the rectangle, in node units (inclusive bounds).
    const int32_t in0 = (area.x - g.x + s - 1) / s, in1 = (area.x + area.w - 1 - g.x) / s;
    const int32_t jn0 = (area.y - g.y + s - 1) / s, jn1 = (area.y + area.h - 1 - g.y) / s;
    if (in0 > in1 || jn0 > jn1)
        return true;
    for (int32_t jn = jn0; jn <= jn1; ++jn) {
        const Qel::Vector3<double>* row = positions.Row(jn * s);
        for (int32_t in = in0; in <= in1; ++in) {
            if (row[in * s].IsSet() != layoutPlaced_.Get(jn, in))
                return false; // a node came or went: the lines change too
        }
    }

    const int32_t columns = layoutPlaced_.region.w;
    auto writeRows = [&](Detail::ColorVertex* out, uint32_t first, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
        for (int32_t jn = r0; jn < r1; ++jn) {
            uint32_t index = layoutRowStart_[uint32_t(jn)];
            for (int32_t in = 0; in < c0; ++in)
                index += layoutPlaced_.Get(jn, in) ? 1 : 0;
            const Qel::Vector3<double>* row = positions.Row(jn * s);
            for (int32_t in = c0; in < c1; ++in) {
                if (!layoutPlaced_.Get(jn, in))
                    continue;
                out[index - first] = NodeVertex(row[in * s], layoutCovered_.Get(jn, in));
                ++index;
            }
        }
    };
    ScopedLock lock(GetMutex());
    if (isUploadPending_) {
        // The whole lattice still waits for its upload: write the nodes into it.
        if (vertices_.Count() != layoutRowStart_[uint32_t(layoutPlaced_.region.h)])
            return false;
        writeRows(vertices_.Data(), 0, jn0, jn1 + 1, in0, in1 + 1);
        return true;
    }
    // Whole node rows from the first changed one to the last, merged with a partial update that
    // was not drawn yet; the buffer takes them in one range.
    int32_t r0 = jn0, r1 = jn1 + 1;
    if (!patch_.IsEmpty()) {
        r0 = std::min(r0, patchRow0_);
        r1 = std::max(r1, patchRow1_);
    }
    const uint32_t first = layoutRowStart_[uint32_t(r0)];
    const uint32_t count = layoutRowStart_[uint32_t(r1)] - first;
    if (count == 0)
        return true;
    if (!patch_.Resize(count))
        return false;
    writeRows(patch_.Data(), first, r0, r1, 0, columns);
    patchFirst_ = first;
    patchRow0_ = r0;
    patchRow1_ = r1;
    return true;
}

void _2DFootage::DepthMapOverlay::MarkChanged(const VertexRegion& changed, bool whole)
{
    if (!isDirty) {
        isWholeChange_ = whole;
        changed_ = whole ? VertexRegion{} : changed;
    } else if (whole) {
        isWholeChange_ = true;
    } else {
        changed_ = VertexRegion::Unite(changed_, changed);
    }
    isDirty = true;
}

void _2DFootage::DepthMapOverlay::Rebuild()
{
    if (!isDirty)
        return;
    isDirty = false;
    const bool whole = isWholeChange_;
    const VertexRegion changed = changed_;
    isWholeChange_ = true;
    changed_ = VertexRegion{};
    {
        ScopedLock lock(GetMutex());
        isBuilding_ = true;
    }
    const bool patched = !whole && Patch(changed);
    if (!patched)
        Build();
    ScopedLock lock(GetMutex());
    isBuilding_ = false;
    if (!patched)
        isUploadPending_ = true;
}

void _2DFootage::DepthMapOverlay::Draw()
{
    ScopedLock lock(GetMutex());
    if (!isBuilding_ && isUploadPending_) {
        Detail::UploadColorVertexBuffer(vertexBuffer_, vertices_);
        vertexCount_ = vertexBuffer_ != 0 ? vertices_.Count() : 0;
        Detail::UploadIndexBuffer(indexBuffer_, indices_);
        indexCount_ = indexBuffer_ != 0 ? indices_.Count() : 0;
        vertices_.Clear();
        indices_.Clear();
        patch_.Clear();
        isUploadPending_ = false;
    } else if (!isBuilding_ && !patch_.IsEmpty()) {
        Detail::UpdateColorVertexBufferRange(vertexBuffer_, patchFirst_, patch_);
        patch_.Clear();
    }
    if (indexBuffer_ == 0 || vertexBuffer_ == 0)
        return;
    Detail::ScopedOverlayState state;
    Detail::DrawIndexedColorLines(vertexBuffer_, indexBuffer_, indexCount_);
}

void _2DFootage::DepthMapOverlay::Clear()
{
    ScopedLock lock(GetMutex());
    isDirty = false;
    isBuilding_ = false;
    isUploadPending_ = false;
    indexCount_ = 0;
    vertexCount_ = 0;
    Detail::QueueBufferDeletion(indexBuffer_);
    Detail::QueueBufferDeletion(vertexBuffer_);
    vertices_.Clear();
    indices_.Clear();
    patch_.Clear();
    isWholeChange_ = true;
    changed_ = VertexRegion{};
    isLayoutKnown_ = false;
    layoutPlaced_.Resize({});
    layoutCovered_.Resize({});
    layoutRowStart_.Clear();
}

} // namespace Ostrel::Projects
