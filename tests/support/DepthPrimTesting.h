#pragma once
// A footage with one layer for the depth-primitive and position-map tests: a picture whose
// content the test chooses (as the draw image's rebuild step would have copied it), and helpers
// that fill the layer's primitives under their data mutex.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/_2DFootage.h"

namespace TestSupport {

using Ostrel::Projects::_2DFootage;
using Ostrel::Projects::Detail::PixelPoint;
using Ostrel::Projects::Detail::VertexRegion;

struct PrimLayer {
    Qel::IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
    Qel::IntrusivePtr<_2DFootage::Layer> layer = Qel::MakeCounted<_2DFootage::Layer>();
    Qel::IntrusivePtr<_2DFootage::DepthPrim> prim;

    // The layer draws from its primitives: only such a layer keeps their raster.
    PrimLayer()
    {
        auto record = layer->GetProperty();
        record.depthType = Ostrel::Projects::kDepthTypePrim;
        layer->ApplyProperty(record); // before the layer has a footage to ask for a pass
        footage->AddLayer(layer);
        prim = layer->GetDepthPrim();
    }

    // A picture with the given content rectangle; its vertex mask holds the corners of the
    // pixels for which present(x, y) holds (every pixel without a predicate).
    template <class Present>
    void SetPicture(Qel::Rect content, Present&& present)
    {
        Qel::IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
        draw->contentRect = content;
        const VertexRegion vertices = VertexRegion::FromPixelRect(content);
        draw->vertexMask.Resize(vertices);
        for (uint32_t y = 0; y < content.h; ++y) {
            for (uint32_t x = 0; x < content.w; ++x) {
                if (!present(content.x + int32_t(x), content.y + int32_t(y)))
                    continue;
                for (int32_t cy = 0; cy < 2; ++cy)
                    for (int32_t cx = 0; cx < 2; ++cx)
                        draw->vertexMask.Set(int32_t(y) + cy, int32_t(x) + cx);
            }
        }
    }
    void SetPicture(Qel::Rect content)
    {
        SetPicture(content, [](int32_t, int32_t) { return true; });
    }

    void AddVertex(int32_t x, int32_t y, double depth)
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        prim->vertices.PushBack({x, y, depth});
        prim->isModified = true;
    }
    void AddTriangle(PixelPoint a, PixelPoint b, PixelPoint c)
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        _2DFootage::DepthPrim::Triangle t;
        t.corners[0] = a;
        t.corners[1] = b;
        t.corners[2] = c;
        prim->triangles.PushBack(t);
        prim->isModified = true;
    }
    // A depth-only change, as the prim brush makes it.
    void SetDepth(PixelPoint p, double depth)
    {
        Qel::Threading::ScopedLock lock(prim->GetMutex());
        for (auto& v : prim->vertices) {
            if (v.x == p.x && v.y == p.y)
                v.depth = depth;
        }
        prim->changedPoints.PushBack(p);
    }
};

inline std::vector<double> Values(const Ostrel::Projects::Detail::ValueMap<VertexRegion, double>& map)
{
    return std::vector<double>(map.values.begin(), map.values.end());
}

inline std::vector<bool> Bits(const Ostrel::Projects::Detail::RegionMask& mask)
{
    std::vector<bool> bits;
    for (int32_t y = 0; y < mask.region.h; ++y)
        for (int32_t x = 0; x < mask.region.w; ++x)
            bits.push_back(mask.Get(y, x));
    return bits;
}

} // namespace TestSupport
