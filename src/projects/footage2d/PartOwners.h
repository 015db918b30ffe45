#pragma once
// What a 2D footage's draw image, a layer's mask image and a layer's depth map need of the
// objects that own them. The footage and its layers implement these; keeping the parts to this
// much lets them be built and tested before the footage's rebuild pipeline exists.
//
//   IDrawImageOwner    the footage, seen from its draw image
//   ILayerPartsOwner   a depth layer, seen from its mask image, depth map, depth primitives and
//                      position map
//   ILayerFootage      the footage, seen from a layer's position map
#include <cstdint>

#include "base/Geometry.h"
#include "imaging/ImageCache.h"
#include "imaging/RegionMask.h"
#include "projects/file/_2DFootageProperty.h"

namespace Ostrel::Projects::Detail {

class IDrawImageOwner {
public:
    // Bit 0 of the footage's rebuild flags: the running pass is a full rebuild.
    static constexpr uint32_t kRebuildFull = 1;

    // Marks the footage for a full-rebuild pass and asks for processing.
    virtual void Invalidate() = 0;
    // Relabels the footage (its label comes from the draw image's file name) and announces the
    // change on the project. Main thread.
    virtual void NotifyChanged(const void* sender) = 0;
    // Fires the footage's image event with sender. Main thread.
    virtual void FireImageEvent(const void* sender) = 0;
    // The flags of the rebuild pass that is running (kRebuildFull).
    virtual uint32_t GetRebuildFlags() const = 0;

protected:
    ~IDrawImageOwner() = default;
};

class ILayerPartsOwner {
public:
    // Marks the layer and its footage for an incremental rebuild and asks for processing.
    virtual void Invalidate() = 0;
    // Refreshes the layer's display name, which shows the mask's file name when the layer has
    // no name of its own. Main thread.
    virtual void RefreshDisplayName(const void* sender) = 0;
    // The layer's mask picture from the mask-image cache; null without a mask file name, without
    // a project, or when the file cannot be read.
    virtual ImageCache::EntryPtr FetchMaskImage() = 0;
    // The image vertices the layer's depth covers: those of the mask image's content rectangle
    // when it has a size, else those of the draw image's; empty without either. Rebuild thread.
    virtual VertexRegion GetImageVertexRegion() = 0;
    // A copy of the draw image's vertex mask as the last rebuild step fetched it (empty without
    // one). Rebuild thread.
    virtual bool CopyDrawImageVertexMask(RegionMask& out) = 0;
    // Hands the vertex rectangle whose depths changed to the layer's position map; nothing when
    // the layer has none.
    virtual void AddPositionMapDirtyRegion(const VertexRegion& vertices) = 0;

    // The draw image's content rectangle as the last rebuild step fetched it; false without a
    // footage or a draw image. Rebuild thread.
    virtual bool GetDrawImageContentRect(Qel::Rect& out) = 0;
    // Makes the layer's next position-map update a whole-layer one; nothing without a position
    // map.
    virtual void MarkPositionMapDirty() = 0;
    // The layer's depth type (kDepthTypeMap, kDepthTypePrim), read under its data mutex.
    virtual uint32_t GetDepthType() = 0;
    // Bit 0 (kLayerChanged): the layer changed in the running pass.
    static constexpr uint32_t kLayerChanged = 1;
    virtual uint32_t GetChangeFlags() = 0;
    // What the position map passes on after a rebuild: a whole-layer change or a rectangle of
    // vertices to the collision map, and a dirty mark to the overlay that draws the depth source
    // of the given type, with the rectangle it rebuilt (whole: everything). Each does nothing
    // when the layer lacks that part.
    virtual void MarkCollisionMapDirty() = 0;
    virtual void AddCollisionMapDirtyRegion(const VertexRegion& vertices) = 0;
    virtual void MarkDepthOverlayDirty(uint32_t depthType, const VertexRegion& changed = {}, bool whole = true) = 0;

protected:
    ~ILayerPartsOwner() = default;
};

class ILayerFootage {
public:
    // The footage camera that un-projects its layers.
    virtual _2DFootageProperty::UnProjectionParam GetUnProjectionParam() const = 0;
    // The flags of the rebuild pass that is running (IDrawImageOwner::kRebuildFull).
    virtual uint32_t GetPassFlags() const = 0;
    // A layer's positions changed inside vertices: the merge redoes that rectangle.
    virtual void AddDirtyRect(const VertexRegion& vertices) = 0;
    // A layer's positions changed as a whole: the merge redoes everything.
    virtual void SetLayersChanged() = 0;

protected:
    ~ILayerFootage() = default;
};

} // namespace Ostrel::Projects::Detail
