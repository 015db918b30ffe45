#pragma once
// The 2D footage: one flat picture turned into a relief by an ordered array of depth layers.
//
//   construction and copy     the camera record merged with the project's projection settings;
//                             Clone copies the layers into the new footage as undo steps
//   layer array               AddLayer, EraseLayer, CopyLayer, MoveLayer and the array's
//                             handlers, which fire the layer events, keep the current layer
//                             valid and ask for processing (on the main thread)
//   drawing and picking       Draw and DrawOverlay enable processing; Pick asks the current
//                             layer's collision map
//   model export              ExportModel hands the export link to the installed export entry
//   project file              the "2DFootage" element with its property, image and layers
//   what the parts need       PartOwners.h (draw image, position maps) and the camera record
//
// The depth layer is in Layer.h, the reducer in Reducer.h; both come with this header.
// Processing runs through ProcessMixin on the background thread: the full pass, the incremental
// pass and the release of derived data (the rebuild pipeline, _2DFootage.cpp).
#include <atomic>
#include <cstdint>

#include "base/Array.h"
#include "base/Callback.h"
#include "base/CallbackList.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/depth/FootageCamera.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/file/_2DFootageProperty.h"
#include "projects/footage2d/PartOwners.h"
#include "projects/footage2d/PassFailure.h"
#include "projects/model/IFootage.h"
#include "projects/model/Instance.h"
#include "projects/model/NameMixin.h"
#include "projects/model/OwnedArray.h"
#include "projects/model/ProcessMixin.h"
#include "projects/model/Project.h"
#include "projects/model/PropertyMixin.h"

namespace Ostrel::Projects {

namespace Detail {
class OwnerLink;
}

class _2DFootage final
    : public Detail::DerivedPropertyMixin<_2DFootage, _2DFootageProperty::UnProjectionParam, IFootage>,
      public Detail::IDrawImageOwner,
      public Detail::ILayerFootage,
      public Detail::IUnProjectionFootage {
public:
    class DrawImage;
    class Layer;
    class MaskImage;
    class DepthMap;
    class DepthPrim;
    class PositionMap;
    class Reducer;
    class Mesh;
    class CollisionMap;
    class GridView;
    class DepthMapOverlay;
    class DepthPrimOverlay;

    using LayerPtr = Qel::IntrusivePtr<Layer>;
    using LayerArray = Detail::Array<Layer, _2DFootage>;
    using LayerEventList = Qel::CallbackList<void(_2DFootage&, const LayerPtr&, const void*)>;

    static inline const char kTypeTag = 0;
    // dirtyFlags: the next pass redoes the whole footage.
    static constexpr uint32_t kDirtyWhole = 1;

    // Unbound until inserted into a project (the owner is only remembered); the project's
    // projection settings are merged into the camera record at once.
    explicit _2DFootage(Project* owner = nullptr, IFootage* parent = nullptr);
    // The copy made by Clone: name, camera record, draw image and reducer; the layers are
    // copied by Clone afterwards.
    _2DFootage(const _2DFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent);
    // Unbinds its parts and layers, which history steps may keep alive.
    ~_2DFootage() override;

    // This footage when footage is a 2D footage, else null.
    static _2DFootage* CastFrom(IFootage* footage)
    {
        return footage && footage->IsKindOf(&kTypeTag) ? static_cast<_2DFootage*>(footage) : nullptr;
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IFootage::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return "2DFootage"; }
    // The draw image's file name without folder and extension; empty without one.
    Qel::String<char16_t> GetFileName() const override;
    // A copy with every layer copied in order, each an undo step of owner's history; the first
    // copy becomes current.
    Qel::IntrusivePtr<IFootage> Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const override;
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;

    // The change path; skipMarkDirty true leaves out the mark-dirty step that follows it.
    void SetProperty(const _2DFootageProperty::UnProjectionParam& record, const void* sender, bool skipMarkDirty = false);

    // Marks the whole footage for the next pass and asks for one.
    void MarkDirty() override;
    // Both enable processing first; the overlay draws only for the current composite layer.
    void Draw(bool isCurrentLayer) override;
    void DrawOverlay(bool isCurrentLayer) override;
    // Background thread: hands the export link, the project's model exporter and both values
    // to the installed export entry; nothing without a project.
    void ExportModel(const double* distance, const double* opacity) override;
    // The current layer's collision map against the ray; false without either.
    bool Pick(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction);

    // What its draw image needs of it.
    void Invalidate() override { MarkDirty(); }
    void NotifyChanged(const void* sender) override { IFootage::NotifyChanged(sender); }
    void FireImageEvent(const void* sender) override;
    uint32_t GetRebuildFlags() const override { return rebuildFlags.load(); }

    // What its layers' position maps and planes need of it.
    _2DFootageProperty::UnProjectionParam GetUnProjectionParam() const override;
    uint32_t GetPassFlags() const override { return rebuildFlags.load(); }
    void AddDirtyRect(const Detail::VertexRegion& vertices) override;
    void SetLayersChanged() override;
    Detail::VertexRegion GetDirtyRect() const;
    bool IsLayersChanged() const;
    void ClearLayerChanges();

    Qel::IntrusivePtr<DrawImage> GetDrawImage() const;
    Qel::IntrusivePtr<Reducer> GetReducer() const;
    // The textured blocks the viewport draws.
    Qel::IntrusivePtr<Mesh> GetMesh() const;
    Qel::IntrusivePtr<Detail::OwnerLink> GetExportLink() const;
    // The wire of the draw image's outline over mergedGrid.
    Qel::IntrusivePtr<GridView> GetGridView() const;
    LayerArray& GetLayers() { return layers_; }

    // A new default layer appended as one undo step together with its copy of the first layer's
    // plane, made current; null without a project or memory.
    LayerPtr AddLayer();
    // Binds the layer to this footage and appends it without a step or a notice (loading).
    void AddLayer(const LayerPtr& layer);
    // A new default layer appended as an undo step, announced with sender; null when memory ran
    // out.
    LayerPtr AddNewLayer(const void* sender);
    // Erases the layer as one undo step; a current layer hands the current mark to its next
    // neighbour, else the previous one.
    void EraseLayer(const LayerPtr& layer, const void* sender);
    // A copy of source (see Layer::Create) inserted before `before` (appended when before is not
    // in the array) as an undo step.
    LayerPtr CopyLayer(const LayerPtr& source, ViewLink* treeItem, const LayerPtr& before, const void* sender);
    // Moves layer to just before `before`, or to the end when before is not in the array. A
    // layer that is not in the array moves nothing and records nothing.
    LayerPtr MoveLayer(const LayerPtr& layer, const LayerPtr& before, const void* sender);

    // The layer the depth tools and overlays work on, or null.
    LayerPtr GetCurrentLayer() const;
    // Stores layer and fires currentLayerEvent on the main thread, whether or not it changed; no
    // step.
    void SetCurrentLayer(const LayerPtr& layer, const void* sender = nullptr);
    // Every layer's plane recomputed from its anchor after a camera change, each one undo step.
    void RealignLayerPlanes(const void* sender);
    // dirtyFlags bit 0.
    bool IsDirty() const;
    // Clears dirtyFlags bit 0 and says whether it was set (the start of a pass).
    bool TakeDirty();

    // The layer array's handlers (main thread).
    void OnArrayItemAdded(const LayerPtr& layer, const void* sender);
    void OnArrayItemRemoved(const LayerPtr& layer, const void* sender);
    void OnArrayItemMoved(const LayerPtr& layer, const void* sender);

    // Fired on the main thread with (footage, layer, sender).
    LayerEventList layerAddedEvent;
    LayerEventList layerErasedEvent;
    LayerEventList layerMovedEvent;
    LayerEventList currentLayerEvent;
    // Fired with (footage, sender) on the main thread after the draw image was fetched again.
    Qel::CallbackList<void(_2DFootage&, const void*)> imageEvent;

    // Bit 0: the current pass redoes everything. Written by the pass, read by its stages.
    std::atomic<uint32_t> rebuildFlags{0};
    // The merged position grid of the enabled layers, masked by the draw image, and the same
    // merge before the mask; written and read by the processing thread. Where the mask unsets no
    // vertex of the merge (an opaque picture) the two are equal: unmaskedGrid is then left empty
    // (a second grid costs 24 bytes a vertex) and GetUnmaskedGrid gives mergedGrid. Only the
    // reducer reads the merge before the mask, so without it unmaskedGrid is left empty too and
    // the merge goes straight into mergedGrid (a photograph with a few black pixels held a second
    // grid of over a gigabyte for nothing).
    Detail::PositionValueMap mergedGrid;
    Detail::PositionValueMap unmaskedGrid;
    const Detail::PositionValueMap& GetUnmaskedGrid() const
    {
        return unmaskedGrid.IsValid() ? unmaskedGrid : mergedGrid;
    }

protected:
    // A camera change marks the footage unless the caller asked otherwise (SetProperty).
    void FollowUpPropertyChange() override { MarkDirty(); }
    void Process() override;
    void ProcessIncremental() override;
    void ReleaseDerived() override;

    // IUnProjectionFootage.
    Qel::Threading::Mutex& GetDataMutex() override { return GetMutex(); }
    const _2DFootageProperty::UnProjectionParam& GetStoredUnProjectionParam() const override;
    bool CopyProjectProperty(ProjectProperty& out) override;
    bool GetDrawImageSize(uint32_t& width, uint32_t& height) override;

private:
    friend class Layer;

    using CurrentLayerNotice = Qel::MemFnCallback2R<_2DFootage, void, const LayerPtr&, const void*>;
    void FireCurrentLayerEvent(const LayerPtr& layer, const void* sender);

    // After loading: the first enabled layer becomes current when none is (LoadXml).
    void ChooseLoadedCurrentLayer();
    // Appends a copy of every layer of source, in order, each as an undo step (Clone).
    void CopyLayersFrom(const _2DFootage& source);
    // The start of a pass: takes dirtyFlags bit 0 into rebuildFlags (always set when full).
    void BeginPass(bool full) { rebuildFlags = (TakeDirty() || full) ? kRebuildFull : 0u; }
    // The steps after the layers' own: merge, reducer, mesh, grid view (both passes).
    void FinishPass(const LayerArray::Items& layers, bool full);
    // A pass that could not size a grid: the mesh keeps drawing what the last good pass built,
    // everything this pass built is released, the next pass starts from scratch, and one line
    // goes to the log.
    void AbandonPass(const LayerArray::Items& layers, const Detail::PassFailure& failure);
    // The same without the line: the pass was stopped before it finished.
    void DropPassResults(const LayerArray::Items& layers);
    // Every boundary between the stages of a pass comes here: the pass's checkpoint, where a
    // waiting request gets what the project's rule gives it (RequestsBesidePasses.h). True when
    // the pass must stop: at the program's end the footage stays dirty (without asking for a
    // pass); for a request (an open) it drops what this pass built and queues a whole pass
    // behind the request.
    bool ServeRequestsAndStopsHere(const LayerArray::Items& layers);
    // The one log line of a failed pass.
    void LogPassFailure(const Detail::PassFailure& failure, const char* outcome);
    // Sets every vertex of mergedGrid inside area whose bit in the draw image's vertex mask is
    // clear to the unset position.
    void ApplyImageMask(const DrawImage& image, const Detail::VertexRegion& area);
    // Whether ApplyImageMask over area of a grid of region grid would unset any vertex.
    static bool MaskUnsetsAny(const DrawImage& image, const Detail::VertexRegion& grid, const Detail::VertexRegion& area);

    uint32_t dirtyFlags_ = 0;
    Detail::VertexRegion dirtyRect_;
    // Processing thread: mergedGrid may differ from the merge before the mask where unmaskedGrid
    // is empty (it was left empty while the reducer was off), so the reducer needs whole grids.
    bool isUnmaskedGridDropped_ = false;
    bool isLayersChanged_ = false;
    Qel::IntrusivePtr<DrawImage> drawImage_;
    Qel::IntrusivePtr<GridView> gridView_;
    Qel::IntrusivePtr<Reducer> reducer_;
    Qel::IntrusivePtr<Mesh> mesh_;
    Qel::IntrusivePtr<Detail::OwnerLink> exportLink_;
    LayerArray layers_;
    LayerPtr currentLayer_;
};

} // namespace Ostrel::Projects

#include "projects/footage2d/Layer.h"
