#pragma once
// What a rebuild keeps of a fetched picture: its content rectangle and copies of its vertex
// masks. The picture itself stays in the image cache; the copies are written and read only by
// the rebuild on the background thread (and its worker pool).
#include "base/Geometry.h"
#include "imaging/ImageCache.h"
#include "imaging/RegionMask.h"

namespace Ostrel::Projects::Detail {

struct ImageCopies {
    Qel::Rect contentRect;  // in full-picture pixels
    RegionMask vertexMask;  // corners of present pixels, over the content rectangle's vertices
    RegionMask outlineMask; // the corners on the outline of the present pixels

    // The content rectangle of a cached picture in full-picture pixels.
    static Qel::Rect ContentRectOf(const ImageCache::Entry& image)
    {
        return Qel::Rect{int32_t(image.contentX), int32_t(image.contentY), image.bitmap.info.width, image.bitmap.info.height};
    }

    // A mask copy that fails leaves that mask empty.
    void CopyFrom(const ImageCache::Entry& image)
    {
        contentRect = ContentRectOf(image);
        if (!vertexMask.Assign(image.vertexMask))
            vertexMask.Resize({});
        if (!outlineMask.Assign(image.edgeVertexMask))
            outlineMask.Resize({});
    }

    void Clear()
    {
        contentRect = Qel::Rect{};
        vertexMask.Resize({});
        outlineMask.Resize({});
    }
};

} // namespace Ostrel::Projects::Detail
