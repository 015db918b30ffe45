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
    const int32_t s = step < 2 ? 1 : step;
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
            const Qel::Vector3<double>& p = positions.Row(j)[i];
            bool covered = true;
            if (s > 1) {
                const VertexRegion square = VertexRegion::FromWide(int64_t(g.x) + i - (s - 1), int64_t(g.y) + j - (s - 1),
                                                                   2 * int64_t(s) - 1, 2 * int64_t(s) - 1);
                covered = AnySetIn(coverage, square);
            }
            const uint8_t grey = covered ? kCoveredGrey : kUncoveredGrey;
            Detail::ColorVertex v;
            v.r = v.g = v.b = grey;
            v.a = 255;
            v.x = float(p.x);
            v.y = float(p.y);
            v.z = float(p.z);
            if (!vertices.PushBack(v))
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

void _2DFootage::DepthMapOverlay::Build()
{
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner();
    if (!layer)
        return;
    const Qel::IntrusivePtr<MaskImage> mask = layer->GetMaskImage();
    const Detail::RegionMask* coverage = nullptr;
    Qel::IntrusivePtr<DrawImage> drawImage;
    if (mask && !mask->vertexMask.words.IsEmpty()) {
        coverage = &mask->vertexMask;
    } else {
        drawImage = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
        if (!drawImage)
            return;
        coverage = &drawImage->vertexMask;
    }
    if (coverage->words.IsEmpty())
        return;
    const Qel::IntrusivePtr<DepthMap> depthMap = layer->GetDepthMap();
    const Qel::IntrusivePtr<PositionMap> positionMap = layer->GetPositionMap();
    if (!depthMap || !positionMap)
        return;
    const int32_t step = depthMap->GetLatticeProperty().resolution;
    if (positionMap->positions.values.IsEmpty())
        return;
    BuildLattice(*coverage, positionMap->positions, step, vertices_, indices_);
}

void _2DFootage::DepthMapOverlay::Rebuild()
{
    if (!isDirty)
        return;
    isDirty = false;
    {
        ScopedLock lock(GetMutex());
        isBuilding_ = true;
    }
    Build();
    ScopedLock lock(GetMutex());
    isBuilding_ = false;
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
        isUploadPending_ = false;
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
}

} // namespace Ostrel::Projects
