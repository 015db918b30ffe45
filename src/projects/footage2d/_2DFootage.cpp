#include "projects/footage2d/_2DFootage.h"

#include <optional>

#include "base/BulkWork.h"
#include "base/Log.h"
#include "base/Memory.h"
#include "base/Path.h"
#include "base/Thread.h"
#include "base/WorkAbandon.h"
#include "framework/app/GlUploads.h"
#include "imaging/ImageCache.h"
#include "platform/Event.h"
#include "projects/depth/CollisionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Reducer.h"
#include "projects/footage2d/FootageModelExport.h"
#include "projects/footage2d/GridView.h"
#include "projects/footage2d/Mesh.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/model/RequestsBesidePasses.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

// Construction, copy, destruction ---------------------------------------------------------------

_2DFootage::_2DFootage(Project* owner, IFootage* parent) : DerivedPropertyMixin(owner, parent, k2D)
{
    layers_.SetOwner(this);
    drawImage_ = Qel::MakeCounted<DrawImage>(this);
    gridView_ = Qel::MakeCounted<GridView>(this);
    reducer_ = Qel::MakeCounted<Reducer>(this);
    mesh_ = Qel::MakeCounted<Mesh>(this);
    exportLink_ = Qel::MakeCounted<Detail::OwnerLink>(this);
    if (owner) {
        // The project's lock and ours are taken one after the other, never together.
        const ProjectProperty settings = owner->GetProperty();
        ScopedLock lock(GetMutex());
        _2DFootageProperty::UnProjectionParam camera = GetProperty();
        camera.MergeProjection(settings);
        StoreProperty(camera);
    }
}

_2DFootage::_2DFootage(const _2DFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
    : DerivedPropertyMixin(source, owner, viewLink, parent)
{
    layers_.SetOwner(this);
    StoreProperty(source.GetProperty());
    const Qel::IntrusivePtr<DrawImage> image = source.GetDrawImage();
    drawImage_ = image ? Qel::MakeCounted<DrawImage>(*image, this) : Qel::MakeCounted<DrawImage>(this);
    gridView_ = Qel::MakeCounted<GridView>(this);
    const Qel::IntrusivePtr<Reducer> reducer = source.GetReducer();
    reducer_ = reducer ? Qel::MakeCounted<Reducer>(*reducer, this) : Qel::MakeCounted<Reducer>(this);
    mesh_ = Qel::MakeCounted<Mesh>(this);
    exportLink_ = Qel::MakeCounted<Detail::OwnerLink>(this);
}

_2DFootage::~_2DFootage()
{
    mergedGrid.Clear();
    unmaskedGrid.Clear();
    currentLayer_.Reset();
    // The layer array unbinds the layers itself, after this body.
    if (exportLink_)
        exportLink_->SetOwner(nullptr);
    if (reducer_)
        reducer_->SetOwner(nullptr);
    if (mesh_)
        mesh_->SetOwner(nullptr);
    if (gridView_)
        gridView_->SetOwner(static_cast<_2DFootage*>(nullptr));
    if (drawImage_)
        drawImage_->SetOwner(nullptr);
    // A footage let go without an erase (another project, an undo step forgotten) releases its
    // derived data here: its pages go back at the next rest.
    Qel::NoteReleasedPages();
}

Qel::IntrusivePtr<IFootage> _2DFootage::Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const
{
    // The layers are copied once the clone is fully built: their steps hold it counted.
    const Qel::IntrusivePtr<_2DFootage> clone = Qel::MakeCounted<_2DFootage>(*this, owner, viewLink, parent);
    if (clone)
        clone->CopyLayersFrom(*this);
    return clone;
}

void _2DFootage::CopyLayersFrom(const _2DFootage& source)
{
    const LayerArray::Items sourceLayers = const_cast<_2DFootage&>(source).layers_.Snapshot();
    for (const LayerPtr& layer : sourceLayers)
        if (const LayerPtr copy = Layer::Create(*layer, this, nullptr))
            layers_.Insert(copy, LayerArray::kEnd, this);
}

// Names and the camera --------------------------------------------------------------------------

Qel::String<char16_t> _2DFootage::GetFileName() const
{
    const Qel::IntrusivePtr<DrawImage> image = GetDrawImage();
    if (!image)
        return Qel::String<char16_t>();
    const Qel::String<char16_t> path = image->GetFileName();
    const Qel::ConstString<char16_t> file = Qel::Path::GetFileName(path);
    return Qel::String<char16_t>(Qel::Path::GetWithoutExtension(file));
}

_2DFootageProperty::UnProjectionParam _2DFootage::GetUnProjectionParam() const
{
    return Detail::GetUnProjectionParam(const_cast<_2DFootage&>(*this));
}

const _2DFootageProperty::UnProjectionParam& _2DFootage::GetStoredUnProjectionParam() const
{
    return PropertyRef();
}

bool _2DFootage::CopyProjectProperty(ProjectProperty& out)
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project)
        return false;
    out = project->GetProperty();
    return true;
}

bool _2DFootage::GetDrawImageSize(uint32_t& width, uint32_t& height)
{
    const Qel::IntrusivePtr<DrawImage> image = GetDrawImage();
    if (!image)
        return false;
    const DrawImage::Size size = image->GetImageSize();
    width = size.width;
    height = size.height;
    return true;
}

void _2DFootage::SetProperty(const _2DFootageProperty::UnProjectionParam& record, const void* sender, bool skipMarkDirty)
{
    ChangeProperty(record, sender, !skipMarkDirty);
}

// Processing ------------------------------------------------------------------------------------

void _2DFootage::MarkDirty()
{
    {
        ScopedLock lock(GetMutex());
        dirtyFlags_ |= kDirtyWhole;
    }
    RequestProcess();
}

bool _2DFootage::IsDirty() const
{
    ScopedLock lock(GetMutex());
    return (dirtyFlags_ & kDirtyWhole) != 0;
}

bool _2DFootage::TakeDirty()
{
    ScopedLock lock(GetMutex());
    const bool dirty = (dirtyFlags_ & kDirtyWhole) != 0;
    dirtyFlags_ &= ~kDirtyWhole;
    return dirty;
}

// The grids, the dirty rectangle, the layers-changed flag and rebuildFlags belong to the
// processing thread; no lock is held across a stage, so the main thread keeps editing and
// drawing (and serving the image event the draw image's step waits for).

void _2DFootage::Process()
{
    // The program's end or an open does not wait for the pass; a save is written at its
    // checkpoints.
    const PassScope scope(GetOwner());
    Detail::TakePassFailure(); // a failure noted outside a pass (an export) is not this pass's
    BeginPass(true);
    const LayerArray::Items layers = layers_.Snapshot();
    if (const Qel::IntrusivePtr<DrawImage> image = GetDrawImage()) {
        const Qel::WorkStage stage("picture");
        image->Update();
    }
    for (const LayerPtr& layer : layers) {
        if (ServeRequestsAndStopsHere(layers))
            return;
        layer->Update();
    }
    FinishPass(layers, true);
}

void _2DFootage::ProcessIncremental()
{
    // Queued before the footage left the project (an open empties it): its release run follows,
    // and building what it drops would only hold the memory meanwhile.
    if (!IsProcessEnabled())
        return;
    const PassScope scope(GetOwner());
    Detail::TakePassFailure();
    BeginPass(false);
    const LayerArray::Items layers = layers_.Snapshot();
    if (const Qel::IntrusivePtr<DrawImage> image = GetDrawImage()) {
        const Qel::WorkStage stage("picture");
        image->UpdateIncremental();
    }
    for (const LayerPtr& layer : layers) {
        if (ServeRequestsAndStopsHere(layers))
            return;
        layer->UpdateIncremental();
    }
    FinishPass(layers, false);
}

bool _2DFootage::ServeRequestsAndStopsHere(const LayerArray::Items& layers)
{
    if (!PassScope::ServeRequestsAndShouldStop())
        return false;
    Detail::TakePassFailure(); // a stage cut short may have noted one; nobody reports it now
    if (PassScope::IsStoppedForRequest()) {
        // An open replaces the project; should it fail, the footage is built again whole, none
        // of this pass's half-made stages taken for done.
        DropPassResults(layers);
        RequestProcess();
        return true;
    }
    ScopedLock lock(GetMutex());
    dirtyFlags_ |= kDirtyWhole;
    return true;
}

void _2DFootage::FinishPass(const LayerArray::Items& layers, bool full)
{
    if (ServeRequestsAndStopsHere(layers))
        return;
    const Qel::IntrusivePtr<DrawImage> image = GetDrawImage();
    const Detail::VertexRegion all = image ? Detail::VertexRegion::FromPixelRect(image->contentRect) : Detail::VertexRegion{};
    const bool imageChanged = image && (image->GetChangeFlags() & DrawImage::kChanged) != 0;
    // Only the reducer reads the merge before the mask (see unmaskedGrid).
    const Qel::IntrusivePtr<Reducer> reducer = GetReducer();
    const bool keepUnmasked = reducer && reducer->IsEnabled();
    // A footage-wide change (a layer erased or moved, a new mask file) redoes the grids whole:
    // positions of a layer that no longer merges there lie outside every rectangle the
    // remaining layers report. So does a reducer switched on over grids made without it.
    const bool whole = full || (rebuildFlags.load() & kRebuildFull) != 0 || IsLayersChanged() || imageChanged ||
                       (keepUnmasked && isUnmaskedGridDropped_);

    // Each stage is named for the tests that watch the pass's checkpoints.
    std::optional<Qel::WorkStage> stage;
    stage.emplace("grids");
    // Grids: reset to the picture's vertices, or cleared inside the dirty rectangle only.
    constexpr uint64_t kPoint = sizeof(Qel::Vector3<double>);
    if (!image) {
        mergedGrid.Clear();
        unmaskedGrid.Clear();
    } else if (whole) {
        if (!mergedGrid.Reset(all, Qel::Vector3<double>::Unset()) && !all.IsEmpty())
            Detail::NotePassFailure("the footage's merged grid", all, kPoint);
        if (ServeRequestsAndStopsHere(layers))
            return; // each grid of a large picture takes seconds to fill
        const bool masked = MaskUnsetsAny(*image, all, all);
        isUnmaskedGridDropped_ = masked && !keepUnmasked;
        if (!masked || !keepUnmasked)
            unmaskedGrid.Clear();
        else if (!unmaskedGrid.Reset(all, Qel::Vector3<double>::Unset()) && !all.IsEmpty())
            Detail::NotePassFailure("the footage's unmasked grid", all, kPoint);
        AddDirtyRect(all);
    } else {
        const Detail::VertexRegion dirty = GetDirtyRect();
        mergedGrid.FillRect(dirty, Qel::Vector3<double>::Unset());
        if (unmaskedGrid.IsValid() && !keepUnmasked) {
            // The reducer was switched off: the merge goes straight into the masked grid, which
            // the mask below keeps right inside the rectangle.
            unmaskedGrid.Clear();
            isUnmaskedGridDropped_ = true;
        }
        if (unmaskedGrid.IsValid()) {
            unmaskedGrid.FillRect(dirty, Qel::Vector3<double>::Unset());
        } else if (MaskUnsetsAny(*image, mergedGrid.region, dirty)) {
            // The mask now unsets vertices inside the rectangle; outside it the grid is still the
            // merge before the mask (nothing was dropped, or this pass would be whole), and
            // inside it is cleared for the merge below.
            if (!keepUnmasked)
                isUnmaskedGridDropped_ = true;
            else if (!unmaskedGrid.Assign(mergedGrid))
                Detail::NotePassFailure("the footage's unmasked grid", mergedGrid.region, kPoint);
        }
    }
    // A layer's grids (depths, positions) or the footage's could not be had: merging what is left
    // would draw the footage without those layers, or not at all.
    if (ServeRequestsAndStopsHere(layers))
        return;
    const Detail::PassFailure failure = Detail::TakePassFailure();
    if (failure.IsFailed()) {
        AbandonPass(layers, failure);
        return;
    }
    const Detail::VertexRegion dirty = GetDirtyRect();
    // With one grid the merge goes straight into it: the mask below unsets nothing there.
    const bool twoGrids = unmaskedGrid.IsValid();
    for (const LayerPtr& layer : layers)
        layer->MergeInto(twoGrids ? unmaskedGrid : mergedGrid, dirty);
    if (twoGrids && whole)
        mergedGrid.CopyFrom(unmaskedGrid);
    else if (twoGrids)
        mergedGrid.CopyFromInRect(unmaskedGrid, dirty);
    if (image)
        ApplyImageMask(*image, whole ? mergedGrid.region : dirty);
    if (ServeRequestsAndStopsHere(layers))
        return;

    // The reducer, then the mesh from its results (or the tiles), then the outline wire.
    stage.reset();
    stage.emplace("reduction");
    bool reduced = true;
    if (reducer && full) {
        {
            ScopedLock lock(reducer->GetMutex());
            reducer->changedFlags = (reducer->changedFlags & ~Reducer::kDirty) | (reducer->dirtyFlags & Reducer::kDirty);
            reducer->dirtyFlags &= ~Reducer::kDirty;
        }
        // The switch as this pass found it: the grids were merged for it (a switch turned on
        // since finds no unmasked grid to reduce, and the pass it brings reduces whole).
        if (keepUnmasked)
            reducer->Reduce();
        else
            reducer->Reset();
    } else if (reducer) {
        // Reduces again whenever the grids changed; otherwise the mesh keeps its reduced block
        // (the reducer's results live only for the pass).
        reduced = reducer->Update(!dirty.IsEmpty() || imageChanged, keepUnmasked);
    }
    // A reduction that could not get its memory draws the footage unreduced rather than not at
    // all; the next pass tries to reduce again.
    if (ServeRequestsAndStopsHere(layers))
        return;
    const Detail::PassFailure reducerFailure = Detail::TakePassFailure();
    stage.reset();
    stage.emplace("mesh");
    if (const Qel::IntrusivePtr<Mesh> mesh = GetMesh()) {
        if (!keepUnmasked || !mesh->IsReducerEnabled() || reducerFailure.IsFailed())
            mesh->Build();
        else if (reduced)
            mesh->BuildFromReducer();
    }
    // One line a pass: a failed reduction's line already says what is drawn.
    const Detail::PassFailure meshFailure = Detail::TakePassFailure();
    if (reducerFailure.IsFailed())
        LogPassFailure(reducerFailure, "drawn unreduced");
    else if (meshFailure.IsFailed())
        LogPassFailure(meshFailure, "the previous mesh stays");
    if (ServeRequestsAndStopsHere(layers))
        return;
    stage.reset();
    stage.emplace("outline");
    if (const Qel::IntrusivePtr<GridView> view = GetGridView()) {
        if (whole)
            view->BuildForFootage();
        else
            view->BuildForFootage(dirty);
    }
    if (reducer)
        reducer->Reset();
    ClearLayerChanges();
}

void _2DFootage::AbandonPass(const LayerArray::Items& layers, const Detail::PassFailure& failure)
{
    DropPassResults(layers);
    LogPassFailure(failure, "the previous mesh stays");
}

void _2DFootage::DropPassResults(const LayerArray::Items& layers)
{
    if (const Qel::IntrusivePtr<Reducer> reducer = GetReducer())
        reducer->Reset();
    for (uint32_t i = layers.Count(); i-- > 0;)
        layers[i]->ReleaseDerived();
    mergedGrid.Clear();
    unmaskedGrid.Clear();
    ClearLayerChanges();
    // The blocks keep drawing; whatever the next pass builds replaces every one of them.
    if (const Qel::IntrusivePtr<Mesh> mesh = GetMesh())
        mesh->MarkStale();
    {
        ScopedLock lock(GetMutex());
        dirtyFlags_ |= kDirtyWhole;
    }
}

void _2DFootage::LogPassFailure(const Detail::PassFailure& failure, const char* outcome)
{
    uint32_t width = 0, height = 0;
    GetDrawImageSize(width, height);
    Qel::WriteLogLine(Detail::DescribePassFailure(GetName(), width, height, failure, outcome).CStr());
}

bool _2DFootage::MaskUnsetsAny(const DrawImage& image, const Detail::VertexRegion& grid, const Detail::VertexRegion& area)
{
    // The vertices ApplyImageMask would unset over a grid of that region.
    const Detail::RegionMask& mask = image.vertexMask;
    const Detail::VertexRegion a =
        Detail::VertexRegion::Intersect(Detail::VertexRegion::Intersect(grid, mask.region), area);
    if (a.IsEmpty() || mask.words.IsEmpty())
        return false;
    for (int32_t y = a.y; y < a.y + a.h; ++y) {
        const int32_t maskRow = y - mask.region.y;
        for (int32_t i = 0; i < a.w; ++i) {
            if (!mask.Get(maskRow, a.x + i - mask.region.x))
                return true;
        }
    }
    return false;
}

void _2DFootage::ApplyImageMask(const DrawImage& image, const Detail::VertexRegion& area)
{
    const Detail::RegionMask& mask = image.vertexMask;
    const Detail::VertexRegion a =
        Detail::VertexRegion::Intersect(Detail::VertexRegion::Intersect(mergedGrid.region, mask.region), area);
    if (a.IsEmpty() || !mergedGrid.IsValid() || mask.words.IsEmpty())
        return;
    Qel::RunBulkWorkOrHere(size_t(a.h), size_t(a.w) * sizeof(Qel::Vector3<double>), [&](size_t first, size_t last) {
        for (int32_t y = a.y + int32_t(first); y < a.y + int32_t(last); ++y) {
            Qel::Vector3<double>* row = mergedGrid.Row(y - mergedGrid.region.y) + (a.x - mergedGrid.region.x);
            const int32_t maskRow = y - mask.region.y;
            for (int32_t i = 0; i < a.w; ++i) {
                if (!mask.Get(maskRow, a.x + i - mask.region.x))
                    row[i] = Qel::Vector3<double>::Unset();
            }
        }
    });
}

void _2DFootage::ReleaseDerived()
{
    if (const Qel::IntrusivePtr<GridView> view = GetGridView())
        view->Clear();
    if (const Qel::IntrusivePtr<Mesh> mesh = GetMesh())
        mesh->ReleaseBlocks();
    if (const Qel::IntrusivePtr<Reducer> reducer = GetReducer())
        reducer->Reset();
    const LayerArray::Items layers = layers_.Snapshot();
    for (uint32_t i = layers.Count(); i-- > 0;)
        layers[i]->ReleaseDerived();
    mergedGrid.Clear();
    unmaskedGrid.Clear();
    ClearLayerChanges();
    if (const Qel::IntrusivePtr<DrawImage> image = GetDrawImage())
        image->ReleaseDerived();
}

void _2DFootage::AddDirtyRect(const Detail::VertexRegion& vertices)
{
    ScopedLock lock(GetMutex());
    dirtyRect_ = Detail::VertexRegion::Unite(dirtyRect_, vertices);
}

void _2DFootage::SetLayersChanged()
{
    ScopedLock lock(GetMutex());
    isLayersChanged_ = true;
}

Detail::VertexRegion _2DFootage::GetDirtyRect() const
{
    ScopedLock lock(GetMutex());
    return dirtyRect_;
}

bool _2DFootage::IsLayersChanged() const
{
    ScopedLock lock(GetMutex());
    return isLayersChanged_;
}

void _2DFootage::ClearLayerChanges()
{
    ScopedLock lock(GetMutex());
    dirtyRect_ = Detail::VertexRegion{};
    isLayersChanged_ = false;
}

// Drawing, picking, export ----------------------------------------------------------------------

void _2DFootage::Draw(bool isCurrentLayer)
{
    IFootage::Draw(isCurrentLayer); // enables processing on the first frame that shows it
    const Qel::IntrusivePtr<Mesh> mesh = GetMesh();
    if (!mesh)
        return;
    // The view fills a big picture in over several frames and stays responsive meanwhile; a movie
    // frame shows the whole picture as it stands, as every export always has.
    const Qel::IntrusivePtr<Project> project = GetOwner();
    const bool isView = project && project->GetRenderMode() == Project::kRenderingView;
    mesh->Draw(isView ? Detail::GetFrameUploadAllowance() : Mesh::kUnboundedUpload);
}

void _2DFootage::DrawOverlay(bool isCurrentLayer)
{
    IFootage::DrawOverlay(isCurrentLayer);
    if (!isCurrentLayer)
        return;
    if (const Qel::IntrusivePtr<GridView> view = GetGridView())
        view->Draw();
    const LayerPtr current = GetCurrentLayer();
    ScopedLock lock(layers_.GetItemMutex());
    for (const LayerPtr& layer : layers_.Snapshot())
        layer->Draw(layer == current);
}

bool _2DFootage::Pick(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction)
{
    const LayerPtr layer = GetCurrentLayer();
    const Qel::IntrusivePtr<CollisionMap> map = layer ? layer->GetCollisionMap() : Qel::IntrusivePtr<CollisionMap>();
    return map && map->IntersectsRay(CollisionMap::Ray{origin, direction});
}

void _2DFootage::ExportModel(const double* distance, const double* opacity)
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    const Qel::IntrusivePtr<Detail::OwnerLink> link = GetExportLink();
    if (!project || !link)
        return;
    if (const Detail::FootageModelExportEntry entry = Detail::GetFootageModelExportEntry())
        entry(link, project->GetModelExporter(), distance, opacity);
}

void _2DFootage::FireImageEvent(const void* sender)
{
    imageEvent.Fire(*this, sender);
}

// Parts -----------------------------------------------------------------------------------------

Qel::IntrusivePtr<_2DFootage::DrawImage> _2DFootage::GetDrawImage() const
{
    ScopedLock lock(GetMutex());
    return drawImage_;
}

Qel::IntrusivePtr<_2DFootage::Reducer> _2DFootage::GetReducer() const
{
    ScopedLock lock(GetMutex());
    return reducer_;
}

Qel::IntrusivePtr<_2DFootage::Mesh> _2DFootage::GetMesh() const
{
    ScopedLock lock(GetMutex());
    return mesh_;
}

Qel::IntrusivePtr<Detail::OwnerLink> _2DFootage::GetExportLink() const
{
    ScopedLock lock(GetMutex());
    return exportLink_;
}

Qel::IntrusivePtr<_2DFootage::GridView> _2DFootage::GetGridView() const
{
    ScopedLock lock(GetMutex());
    return gridView_;
}

// Layers ----------------------------------------------------------------------------------------

_2DFootage::LayerPtr _2DFootage::AddLayer()
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project)
        return LayerPtr();
    CommandHistory& history = project->GetCommandHistory();
    history.BeginGroup();
    const LayerPtr layer = AddNewLayer(nullptr);
    if (layer) {
        // Every new layer starts on the first layer's plane, in the same step as the add.
        const LayerPtr first = layers_.At(0);
        const Qel::IntrusivePtr<UnProjectionPlane> from = first && first != layer ? first->GetUnProjectionPlane() : nullptr;
        const Qel::IntrusivePtr<UnProjectionPlane> to = layer->GetUnProjectionPlane();
        if (from && to)
            to->ChangeProperty(from->GetProperty(), nullptr, false);
    }
    history.EndGroup();
    if (layer && layer->GetProperty().isEnable)
        SetCurrentLayer(layer, this);
    return layer;
}

void _2DFootage::AddLayer(const LayerPtr& layer)
{
    if (!layer)
        return;
    layer->SetOwner(this);
    if (!layers_.Add(layer)) {
        layer->SetOwner(nullptr);
        return;
    }
    ScopedLock lock(GetMutex());
    if (!currentLayer_)
        currentLayer_ = layer;
}

_2DFootage::LayerPtr _2DFootage::AddNewLayer(const void* sender)
{
    const LayerPtr layer = Qel::MakeCounted<Layer>(this);
    if (!layer)
        return LayerPtr();
    if (!layers_.Insert(layer, LayerArray::kEnd, sender)) {
        layer->SetOwner(nullptr);
        return LayerPtr();
    }
    return layer;
}

void _2DFootage::EraseLayer(const LayerPtr& layer, const void* sender)
{
    if (!layer)
        return;
    if (layer == GetCurrentLayer()) {
        LayerPtr next;
        {
            ScopedLock lock(layers_.GetItemMutex());
            const uint32_t count = layers_.GetCount();
            const uint32_t index = layers_.IndexOf(layer.Get());
            if (count >= 2 && index != LayerArray::kEnd)
                next = index + 1 < count ? layers_.At(index + 1) : layers_.At(index - 1);
        }
        SetCurrentLayer(next, this);
    }
    layers_.Erase(layer.Get(), sender);
}

_2DFootage::LayerPtr _2DFootage::CopyLayer(const LayerPtr& source, ViewLink* treeItem, const LayerPtr& before,
                                           const void* sender)
{
    if (!source)
        return LayerPtr();
    const LayerPtr copy = Layer::Create(*source, this, treeItem);
    if (!copy)
        return LayerPtr();
    const uint32_t index = layers_.IndexOf(before.Get());
    if (!layers_.Insert(copy, index, sender)) {
        copy->SetOwner(nullptr);
        return LayerPtr();
    }
    return copy;
}

_2DFootage::LayerPtr _2DFootage::MoveLayer(const LayerPtr& layer, const LayerPtr& before, const void* sender)
{
    // The indices are found before the move takes the array's edit lock: holding the item lock
    // across it would invert the array's lock order.
    const uint32_t from = layers_.IndexOf(layer.Get());
    // A layer of another footage (or none) would otherwise move whichever layer is last.
    if (from == LayerArray::kEnd)
        return layer;
    layers_.Move(layers_.IndexOf(before.Get()), from, nullptr, sender);
    return layer;
}

_2DFootage::LayerPtr _2DFootage::GetCurrentLayer() const
{
    ScopedLock lock(GetMutex());
    return currentLayer_;
}

void _2DFootage::SetCurrentLayer(const LayerPtr& layer, const void* sender)
{
    {
        ScopedLock lock(GetMutex());
        if (currentLayer_ != layer)
            currentLayer_ = layer;
    }
    // AddLayer and EraseLayer change the current layer themselves, on whichever thread edits.
    Detail::DeliverOnMainThread(CurrentLayerNotice(this, &_2DFootage::FireCurrentLayerEvent, layer, sender));
}

void _2DFootage::FireCurrentLayerEvent(const LayerPtr& layer, const void* sender)
{
    currentLayerEvent.Fire(*this, layer, sender);
}

void _2DFootage::OnArrayItemAdded(const LayerPtr& layer, const void* sender)
{
    layerAddedEvent.Fire(*this, layer, sender);
    if (!GetCurrentLayer())
        SetCurrentLayer(layer, nullptr);
    RequestProcess();
}

void _2DFootage::OnArrayItemRemoved(const LayerPtr& layer, const void* sender)
{
    if (GetCurrentLayer() == layer)
        SetCurrentLayer(LayerPtr(), nullptr);
    layerErasedEvent.Fire(*this, layer, sender);
    MarkDirty();
}

void _2DFootage::OnArrayItemMoved(const LayerPtr& layer, const void* sender)
{
    layerMovedEvent.Fire(*this, layer, sender);
    MarkDirty();
}

void _2DFootage::RealignLayerPlanes(const void* sender)
{
    for (const LayerPtr& layer : layers_.Snapshot())
        if (const Qel::IntrusivePtr<UnProjectionPlane> plane = layer->GetUnProjectionPlane())
            plane->ChangeToRealigned(sender);
}

// Project file ----------------------------------------------------------------------------------

bool _2DFootage::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("2DFootage");
    ok = WriteCommonAttributes(context, writer) && ok;
    ok = GetProperty().WriteChildXml(writer) && ok;
    if (const Qel::IntrusivePtr<DrawImage> image = GetDrawImage())
        ok = image->WriteXml(writer) && ok;
    ok = writer.BeginElement("Layers") && ok;
    for (const LayerPtr& layer : const_cast<_2DFootage&>(*this).layers_.Snapshot())
        ok = layer->SaveXml(context, writer) && ok;
    ok = writer.EndElement() && ok;
    return writer.EndElement() && ok;
}

// Loaded layers are appended without events, so none became current on the way. The depth tools
// and the overlays work on the current layer: without one a reopened project could not be painted
// until a layer was picked in the explorer. The first enabled layer takes the mark, as the first
// layer added to an empty footage does; nothing is announced, as nothing else is while loading.
void _2DFootage::ChooseLoadedCurrentLayer()
{
    for (const LayerPtr& layer : layers_.Snapshot())
        if (layer->GetProperty().isEnable) {
            ScopedLock lock(GetMutex());
            if (!currentLayer_)
                currentLayer_ = layer;
            return;
        }
}

bool _2DFootage::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    ReadCommonAttributes(reader);
    while (reader.Next()) {
        if (reader.IsEnd())
            return true;
        if (!reader.IsStart())
            continue;
        const Qel::ConstString<char> name = reader.Name();
        if (name.Equals("2DFootageProperty")) {
            _2DFootageProperty::UnProjectionParam camera;
            camera.ReadChildXml(reader);
            StoreProperty(camera);
        } else if (name.Equals("DrawImage") && GetDrawImage()) {
            GetDrawImage()->ReadXml(reader);
        } else if (name.Equals("Layers")) {
            while (reader.Next() && !reader.IsEnd()) {
                if (!reader.IsStart())
                    continue;
                const LayerPtr layer = reader.Name().Equals("Layer") ? Qel::MakeCounted<Layer>(this) : LayerPtr();
                if (layer && layers_.Add(layer)) {
                    layer->LoadXml(reader);
                    continue;
                }
                if (layer)
                    layer->SetOwner(nullptr);
                if (!reader.SkipElement())
                    return false;
            }
            if (!reader.IsEnd())
                return false;
            ChooseLoadedCurrentLayer();
        } else if (!reader.SkipElement()) {
            return false;
        }
    }
    return false;
}

} // namespace Ostrel::Projects
