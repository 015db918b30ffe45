#include "projects/model/_2DFootage.h"

#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DepthMapOverlay.h"
#include "projects/footage2d/DepthPrimOverlay.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/GridView.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/Reducer.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {
constexpr uint32_t kDirtyFlag = 1;
} // namespace

// _2DFootage ------------------------------------------------------------------------------------

_2DFootage::_2DFootage(Project* owner, IFootage* parent)
    : DerivedPropertyMixin(owner, parent, k2D), drawImage_(Qel::MakeCounted<DrawImage>(this)),
      reducer_(Qel::MakeCounted<Reducer>(this)), gridView_(Qel::MakeCounted<GridView>(this))
{
    layers_.SetOwner(this);
}

_2DFootage::_2DFootage(const _2DFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
    : DerivedPropertyMixin(source, owner, viewLink, parent), gridView_(Qel::MakeCounted<GridView>(this))
{
    layers_.SetOwner(this);
    reducer_ = Qel::MakeCounted<Reducer>(this);
    StoreProperty(source.GetProperty());
    if (const Qel::IntrusivePtr<DrawImage> image = source.GetDrawImage())
        drawImage_ = Qel::MakeCounted<DrawImage>(*image, this);
}

Qel::String<char16_t> _2DFootage::GetFileName() const
{
    const Qel::IntrusivePtr<DrawImage> image = GetDrawImage();
    return image ? image->GetFileName() : Qel::String<char16_t>();
}

Qel::IntrusivePtr<IFootage> _2DFootage::Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const
{
    return Qel::MakeCounted<_2DFootage>(*this, owner, viewLink, parent);
}

bool _2DFootage::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("2DFootage");
    ok = WriteCommonAttributes(context, writer) && ok;
    return writer.EndElement() && ok;
}

bool _2DFootage::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    return ReadElement(reader);
}

_2DFootage::~_2DFootage()
{
    if (drawImage_)
        drawImage_->SetOwner(nullptr);
    if (reducer_)
        reducer_->SetOwner(nullptr);
    if (gridView_)
        gridView_->SetOwner(static_cast<_2DFootage*>(nullptr));
    // The layer array unbinds the layers itself.
}

void _2DFootage::SetProperty(const _2DFootageProperty::UnProjectionParam& record, const void* sender, bool skipMarkDirty)
{
    ChangeProperty(record, sender, !skipMarkDirty);
}

void _2DFootage::MarkDirty()
{
    {
        ScopedLock lock(GetMutex());
        dirty_ = true;
    }
    ++markDirtyCount;
    CountProcessRequest();
    RequestProcess();
}

void _2DFootage::Draw(bool isCurrentLayer)
{
    IFootage::Draw(isCurrentLayer);
    lastDrawWasCurrentLayer = isCurrentLayer;
    ++drawCount;
}

void _2DFootage::DrawOverlay(bool isCurrentLayer)
{
    IFootage::DrawOverlay(isCurrentLayer);
    ++overlayCount;
}

void _2DFootage::ExportModel(const ModelExportParams&, const double& opacity)
{
    lastExportOpacity = opacity;
    ++exportCount;
}

void _2DFootage::NotifyChanged(const void* sender)
{
    ++changeNotices;
    lastChangeSender = sender;
    IFootage::NotifyChanged(sender);
}

void _2DFootage::FireImageEvent(const void* sender)
{
    imageEvent.Fire(*this, sender);
}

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

Qel::IntrusivePtr<_2DFootage::GridView> _2DFootage::GetGridView() const
{
    ScopedLock lock(GetMutex());
    return gridView_;
}

void _2DFootage::AddLayer(const Qel::IntrusivePtr<Layer>& layer)
{
    if (!layer || !layers_.Add(layer))
        return;
    layer->SetOwner(this);
    ScopedLock lock(GetMutex());
    if (!currentLayer_)
        currentLayer_ = layer;
}

_2DFootage::LayerPtr _2DFootage::AddNewLayer(const void* sender)
{
    const LayerPtr layer = Qel::MakeCounted<Layer>();
    if (!layer)
        return LayerPtr();
    layer->SetOwner(this);
    if (!layers_.Insert(layer, LayerArray::kEnd, sender)) {
        layer->SetOwner(nullptr);
        return LayerPtr();
    }
    return layer;
}

_2DFootage::LayerPtr _2DFootage::GetCurrentLayer() const
{
    ScopedLock lock(GetMutex());
    return currentLayer_;
}

void _2DFootage::SetCurrentLayer(const LayerPtr& layer)
{
    ScopedLock lock(GetMutex());
    currentLayer_ = layer;
}

void _2DFootage::OnArrayItemAdded(const LayerPtr& layer, const void*)
{
    {
        ScopedLock lock(GetMutex());
        if (!currentLayer_)
            currentLayer_ = layer;
    }
    CountProcessRequest();
    RequestProcess();
}

void _2DFootage::OnArrayItemRemoved(const LayerPtr& layer, const void*)
{
    {
        ScopedLock lock(GetMutex());
        if (currentLayer_ == layer)
            currentLayer_.Reset();
    }
    MarkDirty();
}

void _2DFootage::RealignLayerPlanes(const void* sender)
{
    ++realignCount;
    for (const LayerPtr& layer : layers_.Snapshot())
        if (const Qel::IntrusivePtr<UnProjectionPlane> plane = layer->GetUnProjectionPlane())
            plane->ChangeToRealigned(sender);
}

bool _2DFootage::IsDirty() const
{
    ScopedLock lock(GetMutex());
    return dirty_;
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

// Layer -----------------------------------------------------------------------------------------

_2DFootage::Layer::Layer()
    : maskImage_(Qel::MakeCounted<MaskImage>(this)), depthMap_(Qel::MakeCounted<DepthMap>(this)),
      depthPrim_(Qel::MakeCounted<DepthPrim>(this)), positionMap_(Qel::MakeCounted<PositionMap>(this)),
      collisionMap_(Qel::MakeCounted<CollisionMap>(this)), gridView_(Qel::MakeCounted<GridView>(this)),
      depthMapOverlay_(Qel::MakeCounted<DepthMapOverlay>(this)),
      depthPrimOverlay_(Qel::MakeCounted<DepthPrimOverlay>(this)),
      plane_(Qel::MakeCounted<UnProjectionPlane>(static_cast<Detail::IUnProjectionPlaneOwner*>(this)))
{
}

_2DFootage::Layer::~Layer()
{
    if (maskImage_)
        maskImage_->SetOwner(nullptr);
    if (depthMap_)
        depthMap_->SetOwner(nullptr);
    if (depthPrim_)
        depthPrim_->SetOwner(nullptr);
    if (positionMap_)
        positionMap_->SetOwner(nullptr);
    if (collisionMap_)
        collisionMap_->SetOwner(nullptr);
    if (gridView_)
        gridView_->SetOwner(static_cast<Layer*>(nullptr));
    if (depthMapOverlay_)
        depthMapOverlay_->SetOwner(nullptr);
    if (depthPrimOverlay_)
        depthPrimOverlay_->SetOwner(nullptr);
    // A plane a test gave keeps its owner, the test's.
    if (plane_ && ownsPlane_)
        plane_->SetOwner(nullptr);
}

Qel::Vector2<double> _2DFootage::Layer::ProjectPlanePositionToImage(UnProjectionPlane& plane)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    return footage ? Detail::ProjectPlanePositionToImage(footage->GetProperty(), plane) : Qel::Vector2<double>{};
}

Qel::Vector3<double> _2DFootage::Layer::ComputePlanePositionFromAnchor(UnProjectionPlane& plane)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    return footage ? Detail::ComputePlanePointUnderAnchor(footage->GetProperty(), plane, false) : Qel::Vector3<double>{};
}

Qel::Vector3<double> _2DFootage::Layer::ComputePlaneRealPosition(UnProjectionPlane& plane)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    return footage ? Detail::ComputePlanePointUnderAnchor(footage->GetProperty(), plane, true) : Qel::Vector3<double>{};
}

void _2DFootage::Layer::Invalidate()
{
    {
        ScopedLock lock(GetMutex());
        flags_ |= kDirtyFlag;
    }
    ++invalidateCount;
    if (Qel::IntrusivePtr<_2DFootage> footage = GetOwner()) {
        footage->CountProcessRequest();
        footage->RequestProcess();
    }
}

bool _2DFootage::Layer::IsDirty() const
{
    ScopedLock lock(GetMutex());
    return (flags_ & kDirtyFlag) != 0;
}

Qel::IntrusivePtr<_2DFootage::MaskImage> _2DFootage::Layer::GetMaskImage() const
{
    ScopedLock lock(GetMutex());
    return maskImage_;
}

Qel::IntrusivePtr<_2DFootage::DepthMap> _2DFootage::Layer::GetDepthMap() const
{
    ScopedLock lock(GetMutex());
    return depthMap_;
}

Qel::IntrusivePtr<_2DFootage::DepthPrim> _2DFootage::Layer::GetDepthPrim() const
{
    ScopedLock lock(GetMutex());
    return depthPrim_;
}

Qel::IntrusivePtr<_2DFootage::PositionMap> _2DFootage::Layer::GetPositionMap() const
{
    ScopedLock lock(GetMutex());
    return positionMap_;
}

Qel::IntrusivePtr<_2DFootage::CollisionMap> _2DFootage::Layer::GetCollisionMap() const
{
    ScopedLock lock(GetMutex());
    return collisionMap_;
}

Qel::IntrusivePtr<_2DFootage::GridView> _2DFootage::Layer::GetGridView() const
{
    ScopedLock lock(GetMutex());
    return gridView_;
}

Qel::IntrusivePtr<_2DFootage::DepthMapOverlay> _2DFootage::Layer::GetDepthMapOverlay() const
{
    ScopedLock lock(GetMutex());
    return depthMapOverlay_;
}

Qel::IntrusivePtr<_2DFootage::DepthPrimOverlay> _2DFootage::Layer::GetDepthPrimOverlay() const
{
    ScopedLock lock(GetMutex());
    return depthPrimOverlay_;
}

Qel::IntrusivePtr<UnProjectionPlane> _2DFootage::Layer::GetUnProjectionPlane() const
{
    ScopedLock lock(GetMutex());
    return plane_;
}

void _2DFootage::Layer::SetDepthMap(const Qel::IntrusivePtr<DepthMap>& depthMap)
{
    ScopedLock lock(GetMutex());
    depthMap_ = depthMap;
}

void _2DFootage::Layer::SetDepthPrim(const Qel::IntrusivePtr<DepthPrim>& depthPrim)
{
    ScopedLock lock(GetMutex());
    depthPrim_ = depthPrim;
}

void _2DFootage::Layer::SetUnProjectionPlane(const Qel::IntrusivePtr<UnProjectionPlane>& plane)
{
    Qel::IntrusivePtr<UnProjectionPlane> replaced;
    bool ownedReplaced = false;
    {
        ScopedLock lock(GetMutex());
        replaced = plane_;
        ownedReplaced = ownsPlane_;
        plane_ = plane;
        ownsPlane_ = false;
    }
    // The layer's own plane, which history steps may keep alive, no longer belongs to it.
    if (replaced && ownedReplaced)
        replaced->SetOwner(nullptr);
}

ImageCache::EntryPtr _2DFootage::Layer::FetchMaskImage()
{
    const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage();
    if (!mask || !GetProject())
        return ImageCache::EntryPtr();
    return ImageCache::GetMaskImage(mask->GetFileName());
}

Detail::VertexRegion _2DFootage::Layer::GetImageVertexRegion()
{
    const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage();
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const Qel::IntrusivePtr<DrawImage> image = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
    return MaskImage::LayerVertexRegion(mask.Get(), image.Get());
}

bool _2DFootage::Layer::CopyDrawImageVertexMask(Detail::RegionMask& out)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const Qel::IntrusivePtr<DrawImage> image = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
    if (!image) {
        out.Resize({});
        return false;
    }
    return out.Assign(image->vertexMask);
}

void _2DFootage::Layer::AddPositionMapDirtyRegion(const Detail::VertexRegion& vertices)
{
    if (const Qel::IntrusivePtr<PositionMap> map = GetPositionMap())
        map->AddDirtyRegion(vertices);
    if (!hasPositionMap)
        return;
    ++positionMapCalls;
    ScopedLock lock(GetMutex());
    positionMapDirty_ = Detail::VertexRegion::Unite(positionMapDirty_, vertices);
}

Detail::VertexRegion _2DFootage::Layer::TakePositionMapDirtyRegion()
{
    ScopedLock lock(GetMutex());
    const Detail::VertexRegion taken = positionMapDirty_;
    positionMapDirty_ = Detail::VertexRegion{};
    return taken;
}

} // namespace Ostrel::Projects

namespace Ostrel::Projects {

bool _2DFootage::Layer::GetDrawImageContentRect(Qel::Rect& out)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const Qel::IntrusivePtr<DrawImage> image = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
    out = image ? image->contentRect : Qel::Rect{};
    return image != nullptr;
}

void _2DFootage::Layer::MarkPositionMapDirty()
{
    ++positionMapDirtyMarks;
    if (const Qel::IntrusivePtr<PositionMap> map = GetPositionMap())
        map->isDirty = true;
}

uint32_t _2DFootage::Layer::GetDepthType()
{
    ScopedLock lock(GetMutex());
    return GetProperty().depthType;
}

void _2DFootage::Layer::MarkCollisionMapDirty()
{
    ++collisionMapDirtyMarks;
    if (const Qel::IntrusivePtr<CollisionMap> map = GetCollisionMap())
        map->isDirty = true;
}

void _2DFootage::Layer::MarkDepthOverlayDirty(uint32_t depthType)
{
    const bool primitives = depthType == kDepthTypePrim;
    ++overlayDirtyMarks[primitives ? 1 : 0];
    if (primitives) {
        if (const Qel::IntrusivePtr<DepthPrimOverlay> overlay = GetDepthPrimOverlay())
            overlay->isDirty = true;
    } else if (const Qel::IntrusivePtr<DepthMapOverlay> overlay = GetDepthMapOverlay()) {
        overlay->isDirty = true;
    }
}

void _2DFootage::Layer::AddCollisionMapDirtyRegion(const Detail::VertexRegion& vertices)
{
    if (const Qel::IntrusivePtr<CollisionMap> map = GetCollisionMap())
        map->dirtyRegion = Detail::VertexRegion::Unite(map->dirtyRegion, vertices);
    ScopedLock lock(GetMutex());
    collisionMapDirty_ = Detail::VertexRegion::Unite(collisionMapDirty_, vertices);
}

Detail::VertexRegion _2DFootage::Layer::TakeCollisionMapDirtyRegion()
{
    ScopedLock lock(GetMutex());
    const Detail::VertexRegion taken = collisionMapDirty_;
    collisionMapDirty_ = Detail::VertexRegion{};
    return taken;
}

} // namespace Ostrel::Projects
