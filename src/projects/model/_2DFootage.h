#pragma once
// Stand-in for the 2D footage until the footage and mesh code exists: the footage and its depth
// layer with the same bases and owner links as the real ones, but instead of rebuilding meshes
// they only count their dirty marks, processing requests, runs, relabels and change notices. They
// implement what their parts need of them (projects/footage2d/PartOwners.h), the position map
// as a recorder of the regions handed to it. The real footage replaces this file.
//
//   _2DFootage              camera record, name, processing; owns its draw image, its reducer
//                           (projects/footage2d/Reducer.h), its grid view and its layers (an
//                           owned array with undoable adds, and a current layer), and holds a
//                           merged grid a test fills
//   _2DFootage::Layer       a depth layer: settings record and name; owns a mask, a depth map,
//                           an un-projection plane (a test may replace it), depth primitives, a
//                           position map, a collision map, a grid view and the two depth overlays
//
// The parts themselves are real: _2DFootage::DrawImage, MaskImage, GridView, DepthMapOverlay and
// DepthPrimOverlay in projects/footage2d/, _2DFootage::DepthMap, DepthPrim, PositionMap and
// CollisionMap in projects/depth/.
#include <atomic>
#include <cstdint>

#include "base/Array.h"
#include "base/CallbackList.h"
#include "imaging/Bitmap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/file/_2DFootageProperty.h"
#include "projects/footage2d/PartOwners.h"
#include "projects/model/IFootage.h"
#include "projects/model/Instance.h"
#include "projects/model/ModelVertex.h"
#include "projects/model/NameMixin.h"
#include "projects/model/OwnedArray.h"
#include "projects/model/ProcessMixin.h"
#include "projects/model/Project.h"
#include "projects/model/PropertyMixin.h"

namespace Ostrel::Projects {

class _2DFootage final
    : public Detail::DerivedPropertyMixin<_2DFootage, _2DFootageProperty::UnProjectionParam, IFootage>,
      public Detail::IDrawImageOwner,
      public Detail::ILayerFootage {
public:
    class DrawImage;
    class Layer;
    class MaskImage;
    class DepthMap;
    class DepthPrim;
    class PositionMap;
    class Reducer;
    class Mesh;

    using LayerPtr = Qel::IntrusivePtr<Layer>;
    using LayerArray = Detail::Array<Layer, _2DFootage>;
    class CollisionMap;
    class GridView;
    class DepthMapOverlay;
    class DepthPrimOverlay;

    static inline const char kTypeTag = 0;

    // Unbound until inserted into a project (the owner is only remembered); its draw image is
    // bound to it from the start.
    explicit _2DFootage(Project* owner = nullptr, IFootage* parent = nullptr);
    // The copy made by Clone: name, settings and draw image file name; no layers yet.
    _2DFootage(const _2DFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent);
    // Unbinds its draw image and layers, which history steps may keep alive.
    ~_2DFootage() override;

    // This footage when footage is a 2D footage, else null.
    static _2DFootage* CastFrom(IFootage* footage)
    {
        return footage && footage->IsKindOf(&kTypeTag) ? static_cast<_2DFootage*>(footage) : nullptr;
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IFootage::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return "2DFootage"; }
    Qel::String<char16_t> GetFileName() const override;
    Qel::IntrusivePtr<IFootage> Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const override;
    // The three common attributes; the footage's own settings and layers come with the real one.
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;

    // The change path; skipMarkDirty true leaves out the mark-dirty step that follows it.
    void SetProperty(const _2DFootageProperty::UnProjectionParam& record, const void* sender, bool skipMarkDirty = false);

    // Sets the dirty bit under the data mutex, then asks for incremental processing.
    void MarkDirty() override;
    // The footage's own change notice (main thread): counted, then relabelled and announced.
    void NotifyChanged(const void* sender) override;
    // Counted instead of drawing and exporting a mesh.
    void Draw(bool isCurrentLayer) override;
    void DrawOverlay(bool isCurrentLayer) override;
    void ExportModel(const ModelExportParams& params, const double& opacity) override;

    // What its draw image needs of it: Invalidate is the mark-dirty step; the image event fires
    // imageEvent; the rebuild flags are whatever a test sets.
    void Invalidate() override { MarkDirty(); }
    void FireImageEvent(const void* sender) override;
    uint32_t GetRebuildFlags() const override { return rebuildFlags.load(); }
    Qel::CallbackList<void(_2DFootage&, const void*)> imageEvent;
    std::atomic<uint32_t> rebuildFlags{0};

    // What its layers' position maps need of it: the camera is the footage's record; the merge's
    // dirty rectangle and whole-layer flag are kept for a test to read (and clear).
    _2DFootageProperty::UnProjectionParam GetUnProjectionParam() const override { return GetProperty(); }
    uint32_t GetPassFlags() const override { return rebuildFlags.load(); }
    void AddDirtyRect(const Detail::VertexRegion& vertices) override;
    void SetLayersChanged() override;
    Detail::VertexRegion GetDirtyRect() const;
    bool IsLayersChanged() const;
    void ClearLayerChanges();

    Qel::IntrusivePtr<DrawImage> GetDrawImage() const;
    Qel::IntrusivePtr<Reducer> GetReducer() const;
    // The wire of the draw image's outline over mergedGrid.
    Qel::IntrusivePtr<GridView> GetGridView() const;
    // The merged position grid of the enabled layers; written and read by the processing thread
    // (here: by a test).
    Detail::PositionValueMap mergedGrid;
    // Binds the layer to this footage and appends it without a step or a notice (loading).
    void AddLayer(const Qel::IntrusivePtr<Layer>& layer);
    // A new depth layer appended as one undo step, announced with sender; null when memory ran
    // out.
    LayerPtr AddNewLayer(const void* sender);
    LayerArray& GetLayers() { return layers_; }
    // The layer the depth tools work on; an added layer becomes current when there is none, an
    // erased current layer leaves none.
    LayerPtr GetCurrentLayer() const;
    void SetCurrentLayer(const LayerPtr& layer);
    // Every layer's plane recomputed from its anchor after a camera change, each one undo step.
    void RealignLayerPlanes(const void* sender);
    bool IsDirty() const;

    // The layer array's notices (Detail::Array calls these).
    void OnArrayItemAdded(const LayerPtr& layer, const void* sender);
    void OnArrayItemRemoved(const LayerPtr& layer, const void* sender);
    void OnArrayItemMoved(const LayerPtr&, const void*) {}

    // What the stand-in counts.
    std::atomic<int> markDirtyCount{0};
    std::atomic<int> processRequestCount{0};
    std::atomic<int> fullRuns{0};
    std::atomic<int> incrementalRuns{0};
    std::atomic<int> releaseRuns{0};
    std::atomic<int> changeNotices{0};
    std::atomic<int> realignCount{0};
    std::atomic<int> drawCount{0};
    std::atomic<int> overlayCount{0};
    std::atomic<int> exportCount{0};
    std::atomic<bool> lastDrawWasCurrentLayer{false};
    std::atomic<double> lastExportOpacity{0.0};
    const void* lastChangeSender = nullptr; // main thread only

protected:
    void FollowUpPropertyChange() override { MarkDirty(); }
    void Process() override { ++fullRuns; }
    void ProcessIncremental() override { ++incrementalRuns; }
    void ReleaseDerived() override { ++releaseRuns; }

private:
    friend class Layer;
    void CountProcessRequest() { ++processRequestCount; }

    bool dirty_ = false;
    Detail::VertexRegion dirtyRect_;
    bool isLayersChanged_ = false;
    Qel::IntrusivePtr<DrawImage> drawImage_;
    Qel::IntrusivePtr<Reducer> reducer_;
    Qel::IntrusivePtr<GridView> gridView_;
    LayerPtr currentLayer_;
    LayerArray layers_;
};

class _2DFootage::Layer final
    : public Detail::PropertyMixin<_2DFootageProperty::LayerProperty,
                                   Detail::NameMixin<Detail::InstanceBindBase<Layer, _2DFootage>>>,
      public Detail::ILayerPartsOwner,
      public Detail::IUnProjectionPlaneOwner {
public:
    Layer();
    ~Layer() override;

    // Counted once, through the model object's count; the plane sees the same count.
    void AddRef() const noexcept override { InstanceBindBase::AddRef(); }
    [[nodiscard]] bool TryAddRef() const noexcept override { return InstanceBindBase::TryAddRef(); }
    void Release() const noexcept override { InstanceBindBase::Release(); }
    Qel::IntrusivePtr<Project> GetProject() const override { return InstanceBindBase::GetProject(); }

    // Sets the dirty bit under the data mutex, then asks the owning footage to process; nothing
    // more while unbound.
    void Invalidate() override;
    // Relabels the list item attached to the layer (counted here).
    void Relabel() { ++relabelCount; }
    bool IsDirty() const;

    Qel::IntrusivePtr<MaskImage> GetMaskImage() const;
    Qel::IntrusivePtr<DepthMap> GetDepthMap() const;
    Qel::IntrusivePtr<DepthPrim> GetDepthPrim() const;
    Qel::IntrusivePtr<PositionMap> GetPositionMap() const;
    Qel::IntrusivePtr<CollisionMap> GetCollisionMap() const;
    // The wire of the mask image's outline over the layer's positions.
    Qel::IntrusivePtr<GridView> GetGridView() const;
    Qel::IntrusivePtr<DepthMapOverlay> GetDepthMapOverlay() const;
    Qel::IntrusivePtr<DepthPrimOverlay> GetDepthPrimOverlay() const;
    // The layer's own plane, or the one a test gave it (its owner is then the test's plane
    // owner); null when a test took it away.
    Qel::IntrusivePtr<UnProjectionPlane> GetUnProjectionPlane() const;
    // Test hooks: a layer without one of its depth sources, or with another plane.
    void SetDepthMap(const Qel::IntrusivePtr<DepthMap>& depthMap);
    void SetDepthPrim(const Qel::IntrusivePtr<DepthPrim>& depthPrim);
    void SetUnProjectionPlane(const Qel::IntrusivePtr<UnProjectionPlane>& plane);

    // What its plane needs of it: the plane operations with the footage's camera (zeros while
    // the layer has no footage).
    Qel::Vector2<double> ProjectPlanePositionToImage(UnProjectionPlane& plane) override;
    Qel::Vector3<double> ComputePlanePositionFromAnchor(UnProjectionPlane& plane) override;
    Qel::Vector3<double> ComputePlaneRealPosition(UnProjectionPlane& plane) override;

    // What its mask image and depth map need of it.
    void RefreshDisplayName(const void*) override { Relabel(); }
    ImageCache::EntryPtr FetchMaskImage() override;
    Detail::VertexRegion GetImageVertexRegion() override;
    bool CopyDrawImageVertexMask(Detail::RegionMask& out) override;
    // Hands the region to the position map and, with hasPositionMap set, also unites it into a
    // record that a test takes.
    void AddPositionMapDirtyRegion(const Detail::VertexRegion& vertices) override;
    Detail::VertexRegion TakePositionMapDirtyRegion();
    bool GetDrawImageContentRect(Qel::Rect& out) override;
    void MarkPositionMapDirty() override;
    uint32_t GetDepthType() override;
    uint32_t GetChangeFlags() override { return changeFlags.load(); }
    // Handed to the collision map and the overlays; also counted and recorded for a test.
    void MarkCollisionMapDirty() override;
    void AddCollisionMapDirtyRegion(const Detail::VertexRegion& vertices) override;
    Detail::VertexRegion TakeCollisionMapDirtyRegion();
    void MarkDepthOverlayDirty(uint32_t depthType) override;

    std::atomic<int> invalidateCount{0};
    std::atomic<int> relabelCount{0};
    std::atomic<bool> hasPositionMap{false};
    std::atomic<int> positionMapCalls{0};
    std::atomic<int> positionMapDirtyMarks{0};
    std::atomic<uint32_t> changeFlags{0};
    std::atomic<int> collisionMapDirtyMarks{0};
    std::atomic<int> overlayDirtyMarks[2] = {0, 0}; // [0] depth-map overlay, [1] primitive overlay

protected:
    void OnNameChanged(const void*) override { Relabel(); }
    void FollowUpPropertyChange() override { Invalidate(); }

private:
    uint32_t flags_ = 0; // bit 0: dirty
    Detail::VertexRegion positionMapDirty_;
    Detail::VertexRegion collisionMapDirty_;
    Qel::IntrusivePtr<MaskImage> maskImage_;
    Qel::IntrusivePtr<DepthMap> depthMap_;
    Qel::IntrusivePtr<DepthPrim> depthPrim_;
    Qel::IntrusivePtr<PositionMap> positionMap_;
    Qel::IntrusivePtr<CollisionMap> collisionMap_;
    Qel::IntrusivePtr<GridView> gridView_;
    Qel::IntrusivePtr<DepthMapOverlay> depthMapOverlay_;
    Qel::IntrusivePtr<DepthPrimOverlay> depthPrimOverlay_;
    Qel::IntrusivePtr<UnProjectionPlane> plane_;
    bool ownsPlane_ = true; // false once a test gave the plane
};

} // namespace Ostrel::Projects
