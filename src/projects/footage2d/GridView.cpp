#include "projects/footage2d/GridView.h"

#include <algorithm>

#include "base/WorkAbandon.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/OverlayDrawing.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

constexpr uint8_t kWireColour[4] = {255, 255, 255, 255};

// Vertices walked between two looks for waiting work: a few milliseconds.
constexpr uint64_t kCheckpointVertices = uint64_t(1) << 20;

// Whether mask has a set bit inside rect (clipped to the mask's region); whole zero words are
// skipped, as an outline leaves most of them empty.
bool AnySetIn(const Detail::RegionMask& mask, const Detail::VertexRegion& rect)
{
    const Detail::VertexRegion a = Detail::VertexRegion::Intersect(mask.region, rect);
    if (a.IsEmpty() || mask.words.IsEmpty())
        return false;
    for (int32_t y = a.y; y < a.y + a.h; ++y) {
        const size_t first = mask.Index(y - mask.region.y, a.x - mask.region.x);
        const size_t end = first + size_t(a.w);
        for (size_t i = first; i < end;) {
            const uint32_t word = mask.words[uint32_t(i >> 5)];
            const size_t bit = i & 31;
            const size_t take = std::min<size_t>(32 - bit, end - i);
            const uint32_t bits = take == 32 ? word : (word >> bit) & ((uint32_t(1) << take) - 1);
            if (bits != 0)
                return true;
            i += take;
        }
    }
    return false;
}

} // namespace

_2DFootage::GridView::~GridView()
{
    Detail::QueueBufferDeletion(indexBuffer_);
    Detail::QueueBufferDeletion(vertexBuffer_);
}

void _2DFootage::GridView::SetOwner(_2DFootage* owner)
{
    ScopedLock lock(GetMutex());
    footage_ = owner;
    layer_ = nullptr;
}

void _2DFootage::GridView::SetOwner(Layer* owner)
{
    ScopedLock lock(GetMutex());
    layer_ = owner;
    footage_ = nullptr;
}

bool _2DFootage::GridView::IsBuilding() const
{
    ScopedLock lock(GetMutex());
    return isBuilding_;
}

bool _2DFootage::GridView::IsUploadPending() const
{
    ScopedLock lock(GetMutex());
    return isUploadPending_;
}

bool _2DFootage::GridView::BuildWire(const Detail::RegionMask& mask, const Detail::PositionValueMap& positions,
                                     Detail::ColorVertexArray& vertices, Detail::IndexArray& indices)
{
    vertices.RemoveAll();
    indices.RemoveAll();
    const Detail::VertexRegion r = Detail::VertexRegion::Intersect(mask.region, positions.region);
    if (r.w <= 0 || r.h <= 0 || mask.words.IsEmpty() || !positions.IsValid())
        return true;
    uint64_t sinceLook = 0;
    const auto givenUp = [&] {
        sinceLook += uint64_t(r.w);
        if (sinceLook < kCheckpointVertices)
            return false;
        sinceLook = 0;
        if (!Qel::Checkpoint())
            return false;
        vertices.RemoveAll();
        indices.RemoveAll();
        return true;
    };
    const int32_t sw = r.w;
    const int32_t sh = r.h;
    const uint64_t lines = (uint64_t(sh - 1) * sw + uint64_t(sh) * (sw - 1)) * 2;
    if (uint64_t(sw) * sh > UINT32_MAX || lines > UINT32_MAX || !vertices.Reserve(uint32_t(uint64_t(sw) * sh)) ||
        !indices.Reserve(uint32_t(lines))) {
        vertices.RemoveAll();
        indices.RemoveAll();
        return true;
    }
    auto marked = [&](int32_t i, int32_t j) { return mask.IsSetAt(r.x + i, r.y + j); };
    auto placed = [&](int32_t i, int32_t j) { return positions.At(r.x + i, r.y + j).IsSet(); };

    Qel::Array<uint32_t> rowCounts;
    if (!rowCounts.Resize(uint32_t(sh), 0u))
        return true;
    for (int32_t j = 0; j < sh; ++j) {
        if (givenUp())
            return false;
        for (int32_t i = 0; i < sw; ++i) {
            if (!marked(i, j))
                continue;
            const Qel::Vector3<double> p = positions.At(r.x + i, r.y + j);
            if (!p.IsSet())
                continue;
            Detail::ColorVertex v;
            v.r = kWireColour[0];
            v.g = kWireColour[1];
            v.b = kWireColour[2];
            v.a = kWireColour[3];
            v.x = float(p.x);
            v.y = float(p.y);
            v.z = float(p.z);
            vertices.PushBack(v);
            ++rowCounts[uint32_t(j)];
        }
    }

    auto line = [&](uint32_t from, uint32_t to) {
        indices.PushBack(from);
        indices.PushBack(to);
    };
    uint32_t a = 0; // the next emitted vertex of row j
    for (int32_t j = 0; j + 1 < sh; ++j) {
        if (givenUp())
            return false;
        uint32_t d = a + rowCounts[uint32_t(j)]; // the next emitted vertex of row j + 1
        for (int32_t i = 0; i + 1 < sw; ++i) {
            if (marked(i, j)) {
                const bool tl = placed(i, j);
                if (marked(i, j + 1) && tl && placed(i, j + 1))
                    line(a, d);
                if (marked(i + 1, j) && tl && placed(i + 1, j))
                    line(a, a + 1);
                if (tl)
                    ++a;
            }
            if (marked(i, j + 1) && placed(i, j + 1))
                ++d;
        }
        const int32_t i = sw - 1;
        if (marked(i, j)) {
            const bool tl = placed(i, j);
            if (marked(i, j + 1) && tl && placed(i, j + 1))
                line(a, d);
            if (tl)
                ++a;
        }
    }
    const int32_t j = sh - 1;
    for (int32_t i = 0; i + 1 < sw; ++i) {
        if (!marked(i, j))
            continue;
        const bool tl = placed(i, j);
        if (marked(i + 1, j) && tl && placed(i + 1, j))
            line(a, a + 1);
        if (tl)
            ++a;
    }
    return true;
}

template <typename Fill>
void _2DFootage::GridView::Rebuild(Fill&& fill)
{
    {
        ScopedLock lock(GetMutex());
        isBuilding_ = true;
        hasWire_ = false;
    }
    const bool built = fill();
    ScopedLock lock(GetMutex());
    isBuilding_ = false;
    // Given up, the arrays hold nothing to draw: the wire uploaded before stays, and with no
    // wire current the next pass builds it again.
    if (built)
        isUploadPending_ = true;
}

void _2DFootage::GridView::BuildForLayer()
{
    Rebuild([this] {
        Qel::IntrusivePtr<Layer> layer;
        {
            ScopedLock lock(GetMutex());
            layer = Qel::TryRef(layer_);
        }
        if (!layer)
            return true;
        const Qel::IntrusivePtr<MaskImage> mask = layer->GetMaskImage();
        const Qel::IntrusivePtr<PositionMap> positionMap = layer->GetPositionMap();
        if (!mask || !positionMap)
            return true;
        if (!BuildWire(mask->outlineMask, positionMap->positions, vertices_, indices_))
            return false;
        MarkWire(mask->outlineMask, positionMap->positions);
        return true;
    });
}

void _2DFootage::GridView::BuildForFootage()
{
    Rebuild([this] {
        Qel::IntrusivePtr<_2DFootage> footage;
        {
            ScopedLock lock(GetMutex());
            footage = Qel::TryRef(footage_);
        }
        if (!footage)
            return true;
        const Qel::IntrusivePtr<DrawImage> image = footage->GetDrawImage();
        if (!image)
            return true;
        if (!BuildWire(image->outlineMask, footage->mergedGrid, vertices_, indices_))
            return false;
        MarkWire(image->outlineMask, footage->mergedGrid);
        return true;
    });
}

void _2DFootage::GridView::BuildForFootage(const Detail::VertexRegion& changed)
{
    Qel::IntrusivePtr<_2DFootage> footage;
    {
        ScopedLock lock(GetMutex());
        footage = Qel::TryRef(footage_);
    }
    const Qel::IntrusivePtr<DrawImage> image = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
    if (image) {
        const Detail::VertexRegion area = Detail::VertexRegion::Intersect(image->outlineMask.region, footage->mergedGrid.region);
        if (IsWireCurrent(image->outlineMask, area, changed))
            return;
    }
    BuildForFootage();
}

void _2DFootage::GridView::MarkWire(const Detail::RegionMask& mask, const Detail::PositionValueMap& positions)
{
    ScopedLock lock(GetMutex());
    hasWire_ = true;
    wireArea_ = Detail::VertexRegion::Intersect(mask.region, positions.region);
}

bool _2DFootage::GridView::IsWireCurrent(const Detail::RegionMask& mask, const Detail::VertexRegion& area,
                                         const Detail::VertexRegion& changed) const
{
    {
        ScopedLock lock(GetMutex());
        if (!hasWire_ || !(wireArea_ == area))
            return false;
    }
    return !AnySetIn(mask, Detail::VertexRegion::Intersect(area, changed));
}

void _2DFootage::GridView::Draw()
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

void _2DFootage::GridView::Clear()
{
    ScopedLock lock(GetMutex());
    Detail::QueueBufferDeletion(indexBuffer_);
    Detail::QueueBufferDeletion(vertexBuffer_);
    hasWire_ = false;
    wireArea_ = Detail::VertexRegion{};
    indexCount_ = 0;
    vertexCount_ = 0;
    isBuilding_ = false;
    isUploadPending_ = false;
    vertices_.Clear();
    indices_.Clear();
}

} // namespace Ostrel::Projects
