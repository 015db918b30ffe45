#pragma once
// A depth layer's depth map: the user's depth as a lattice of node values laid over the picture
// with a resolution and an offset, and what the layer's rebuild derives from it, a depth for
// every image vertex and a mask of the vertices the picture covers.
//
//   rebuild (background thread)   EnsureLattice, Interpolate, Refresh in that order
//   settings (main thread)        SetProperty (interpolation), ChangeResolution,
//                                 ChangeResolutionPow, ChangeOffset: one undo step each
//   tools (main thread)           EditLattice, PasteRaster, MarkLatticeChanged
//   project file                  Save, Load
//
// Locks: the data mutex guards the property, the lattice reference, the lattice's values, its
// settings and image region and the dirty node rectangle. The working copies (lattice copy,
// vertex depths, coverage) belong to the rebuild, whose thread reads them unlocked. The vertex
// depths are published as they are (a copy would cost 8 bytes a vertex), the coverage as a copy:
// the depth lock guards what is published (the depths' writes, the coverage copy, whether they
// may be read). Readers on other threads hold it shared while they copy; the rebuild holds it
// exclusively whenever it writes any depth (a stroke's rectangle, a re-size, a rebuild of all of
// them) and publishes the coverage in the same hold, so a reader waits for a rebuild step in
// progress and then copies the depths and coverage it left. Nothing takes the data mutex while
// holding the depth lock (a cut takes the depth lock inside the data mutex). A resolution
// or offset change replaces the lattice by re-sampling the interpolated depths at the new nodes;
// the old lattice lives on in the undo step, so undo puts back its exact values.
#include <cstdint>
#include <shared_mutex>

#include "base/Geometry.h"
#include "base/Lock.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/DepthInterpolation.h"
#include "projects/depth/PhysicalDepthMap.h"
#include "projects/depth/ValueMap.h"
#include "projects/file/_2DFootageProperty.h"
#include "projects/model/Command.h"
#include "projects/model/Instance.h"
#include "projects/model/PropertyMixin.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::DepthMap final
    : public Detail::PropertyMixin<_2DFootageProperty::DepthMapProperty, Detail::InstanceBindBase<DepthMap, Layer>> {
public:
    using Property = _2DFootageProperty::DepthMapProperty;
    using Map = Detail::ValueMap<Detail::VertexRegion, double>;
    using VertexRegion = Detail::VertexRegion;
    using RegionMask = Detail::RegionMask;
    using LatticePtr = Detail::PhysicalDepthMapPtr;

    // The resolutions the settings accept.
    static constexpr int32_t kMinResolution = 1;
    static constexpr int32_t kMaxResolution = 512;

    class ChangePhysicalCommand;

    explicit DepthMap(Layer* owner = nullptr);
    // A duplicated layer's map: the property, the lattice's settings and image region and a deep
    // copy of the lattice; the derived maps are rebuilt in full by the copy's first Interpolate.
    DepthMap(const DepthMap& source, Layer* owner);

    Property GetLatticeProperty() const;
    // A lattice with values exists and was built with the property's resolution and offset.
    bool IsLatticeCurrent() const;

    // Undoable setting changes (main thread); each answers the stored value. Ignored, answering
    // the current value, while the lattice is not current.
    int32_t ChangeResolution(int32_t resolution, const void* sender);
    int32_t ChangeResolutionPow(bool isResolutionPow, const void* sender);
    Qel::Vector2<int32_t> ChangeOffset(Qel::Vector2<int32_t> offset, const void* sender);

    // Rebuild steps (background thread).
    bool EnsureLattice();
    void Interpolate();
    void Refresh();
    // Drops the working copies and the published ones; the lattice stays.
    void ReleaseDerived();

    // Tools. EditLattice runs edit(lattice values) under the data mutex when a lattice with
    // values exists, unites changedNodes into the dirty rectangle and asks for a pass.
    template <class Edit>
    bool EditLattice(const VertexRegion& changedNodes, Edit&& edit);
    // The whole lattice counts as changed; the layer is invalidated.
    void MarkLatticeChanged();
    // Asks the layer's footage for a pass that rebuilds only the dirty nodes' vertices: the
    // layer is not marked changed, which would redo its whole position map.
    void RequestOwnerPass();
    // Drops the published vertex depths until the next rebuild publishes the changed lattice's.
    void ClearPublishedDepth();
    // Sets every node from a raster of vertex depths (each node takes the depth at its vertex,
    // clamped into the raster); nothing without a lattice or raster values.
    void PasteRaster(const Map& raster);

    // Readers on any thread: a counted reference to the lattice (null before the first rebuild;
    // its values change only under the data mutex), and copies of the published maps. False when
    // nothing is published or a copy failed.
    LatticePtr GetLattice() const;
    VertexRegion GetDirtyRegion() const;
    VertexRegion GetPhysicalImageRegion() const;
    bool CopyPublished(Map* depthValues, RegionMask* coverageMask) const;

    // The rebuild's working maps (rebuild thread only).
    const Map& GetDepthValues() const { return depthValues_; }
    const RegionMask& GetCoverageMask() const { return coverageMask_; }

    // <DepthMap identifier physicalDepthMapRegion physicalImageRegion> with its property and,
    // when the lattice has values, <PhysicalDepthMap values="{...}" />. With a lattice, the
    // property is written with the lattice's resolution and offset: a change not yet re-sampled
    // is not saved, the lattice it would have re-sampled is.
    bool Save(Qel::XmlWriter& writer, ProjectXmlContext& context) const;
    // The reader on the element's start; leaves it on the element's end. A lattice is taken
    // only when its region and values make a whole, capped lattice that is the cover of the
    // image region at the loaded settings.
    void Load(Qel::XmlReader& reader);

    // The identifier text read from the file; kept, not used.
    Qel::String<char> GetIdentifier() const;

protected:
    void FollowUpPropertyChange() override { InvalidateOwner(); }

private:
    // Undo and redo of a setting change.
    void ApplyPhysical(const VertexRegion& imageRegion, const Property& latticeProperty, const LatticePtr& lattice,
                       const Property& property);
    // Records the change (with a project), stores the property and announces it.
    void StorePhysicalChange(const Property& oldProperty, const Property& newProperty, const void* sender);
    void Announce(const void* sender);
    void DeliverPropertyChanged(const void* sender);
    // Fresh depth values and coverage over the lattice's vertices, published; true when they
    // were there already or could be built.
    bool RebuildDerived();
    // Empties the vertex depths under the depth lock, and the published coverage withCoverage.
    void ClearDepthValues(bool withCoverage);
    // Whether the vertex grid of a lattice laid over image may be sized: always over a picture's
    // region, over one that only a file named only within the block cap.
    bool FitsVertexGrid(const VertexRegion& vertices, const VertexRegion& image) const;
    // The working coverage from the picture's vertex mask; false when the pass was given up
    // part way (the mask is then unfinished).
    bool BuildCoverageMask(int32_t resolution);
    Detail::ILayerPartsOwner* Owner(Qel::IntrusivePtr<Layer>& holder) const;

    // Guarded by the data mutex.
    Qel::String<char> identifier_;
    VertexRegion dirtyRegion_;
    VertexRegion physicalImageRegion_;
    // The image region a loaded lattice claimed; regions laid over the session's pictures are
    // the pictures' own.
    VertexRegion fileImageRegion_;
    Property latticeProperty_;
    LatticePtr physicalDepthMap_;
    // Guarded by the depth lock, with the writes of depthValues_.
    mutable Qel::Threading::SharedMutex depthLock_;
    bool isDepthPublished_ = false; // readers may copy depthValues_
    RegionMask publishedCoverageMask_;

    // The rebuild's own.
    Map latticeValues_;
    Map depthValues_;
    RegionMask coverageMask_;
};

class _2DFootage::DepthMap::ChangePhysicalCommand final : public Detail::ICommand {
public:
    ChangePhysicalCommand(DepthMap* target, const VertexRegion& imageRegion, const Property& latticeProperty,
                          const LatticePtr& lattice, const Property& before, const Property& after)
        : target_(target), imageRegion_(imageRegion), latticeProperty_(latticeProperty), lattice_(lattice),
          before_(before), after_(after)
    {
    }
    void Undo() override { target_->ApplyPhysical(imageRegion_, latticeProperty_, lattice_, before_); }
    void Redo() override { target_->ApplyPhysical(imageRegion_, latticeProperty_, lattice_, after_); }

private:
    Qel::IntrusivePtr<DepthMap> target_;
    VertexRegion imageRegion_;
    Property latticeProperty_;
    LatticePtr lattice_;
    Property before_;
    Property after_;
};

template <class Edit>
bool _2DFootage::DepthMap::EditLattice(const VertexRegion& changedNodes, Edit&& edit)
{
    {
        Qel::Threading::ScopedLock lock(GetMutex());
        if (!physicalDepthMap_ || !physicalDepthMap_->IsValid())
            return false;
        edit(static_cast<Map&>(*physicalDepthMap_));
        dirtyRegion_ = VertexRegion::Unite(dirtyRegion_, changedNodes);
    }
    RequestOwnerPass();
    return true;
}

} // namespace Ostrel::Projects
