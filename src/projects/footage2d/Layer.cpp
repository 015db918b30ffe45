#include "projects/footage2d/Layer.h"

#include "base/Path.h"
#include "base/String.h"
#include "base/WorkAbandon.h"
#include "base/XmlText.h"
#include "framework/widgets/TreeElement.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DepthMapOverlay.h"
#include "projects/footage2d/DepthPrimOverlay.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/GridView.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/model/ProjectXmlContext.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

Qel::String<char16_t> Literal(const char* text)
{
    Qel::String<char16_t> out;
    Qel::Utf8ToUtf16(out, Qel::ConstString<char>::From(text));
    return out;
}

} // namespace

// Construction ----------------------------------------------------------------------------------

_2DFootage::Layer::Layer(_2DFootage* owner)
{
    SetOwner(owner);
    maskImage_ = Qel::MakeCounted<MaskImage>(this);
    gridView_ = Qel::MakeCounted<GridView>(this);
    depthMap_ = Qel::MakeCounted<DepthMap>(this);
    depthMapOverlay_ = Qel::MakeCounted<DepthMapOverlay>(this);
    depthPrim_ = Qel::MakeCounted<DepthPrim>(this);
    depthPrimOverlay_ = Qel::MakeCounted<DepthPrimOverlay>(this);
    plane_ = Qel::MakeCounted<UnProjectionPlane>(static_cast<Detail::IUnProjectionPlaneOwner*>(this));
    positionMap_ = Qel::MakeCounted<PositionMap>(this);
    collisionMap_ = Qel::MakeCounted<CollisionMap>(this);
}

_2DFootage::Layer::Layer(const Layer& source, _2DFootage* owner, TreeLink* treeItem) : treeItem_(treeItem)
{
    SetOwner(owner);
    StoreName(source.GetName());
    StoreProperty(source.GetProperty());
    const Qel::IntrusivePtr<MaskImage> mask = source.GetMaskImage();
    maskImage_ = mask ? Qel::MakeCounted<MaskImage>(*mask, this) : Qel::MakeCounted<MaskImage>(this);
    gridView_ = Qel::MakeCounted<GridView>(this);
    const Qel::IntrusivePtr<DepthMap> depthMap = source.GetDepthMap();
    depthMap_ = depthMap ? Qel::MakeCounted<DepthMap>(*depthMap, this) : Qel::MakeCounted<DepthMap>(this);
    depthMapOverlay_ = Qel::MakeCounted<DepthMapOverlay>(this);
    const Qel::IntrusivePtr<DepthPrim> depthPrim = source.GetDepthPrim();
    depthPrim_ = depthPrim ? Qel::MakeCounted<DepthPrim>(*depthPrim, this) : Qel::MakeCounted<DepthPrim>(this);
    depthPrimOverlay_ = Qel::MakeCounted<DepthPrimOverlay>(this);
    auto* planeOwner = static_cast<Detail::IUnProjectionPlaneOwner*>(this);
    const Qel::IntrusivePtr<UnProjectionPlane> plane = source.GetUnProjectionPlane();
    plane_ = plane ? Qel::MakeCounted<UnProjectionPlane>(*plane, planeOwner) : Qel::MakeCounted<UnProjectionPlane>(planeOwner);
    positionMap_ = Qel::MakeCounted<PositionMap>(this);
    collisionMap_ = Qel::MakeCounted<CollisionMap>(this);
}

_2DFootage::LayerPtr _2DFootage::Layer::Create(const Layer& source, _2DFootage* owner, TreeLink* treeItem)
{
    return Qel::MakeCounted<Layer>(source, owner, treeItem);
}

_2DFootage::Layer::~Layer()
{
    // Parts that history steps or other threads still hold must not point back at this layer.
    if (collisionMap_)
        collisionMap_->SetOwner(nullptr);
    if (positionMap_)
        positionMap_->SetOwner(nullptr);
    if (plane_ && ownsPlane_)
        plane_->SetOwner(nullptr);
    if (depthPrimOverlay_)
        depthPrimOverlay_->SetOwner(nullptr);
    if (depthPrim_)
        depthPrim_->SetOwner(nullptr);
    if (depthMapOverlay_)
        depthMapOverlay_->SetOwner(nullptr);
    if (depthMap_)
        depthMap_->SetOwner(nullptr);
    if (gridView_)
        gridView_->SetOwner(static_cast<Layer*>(nullptr));
    if (maskImage_)
        maskImage_->SetOwner(nullptr);
}

// Invalidation, names, drawing ------------------------------------------------------------------

void _2DFootage::Layer::Invalidate()
{
    {
        ScopedLock lock(GetMutex());
        dirtyFlags_ |= kDirtyWhole;
    }
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        footage->RequestProcess();
}

void _2DFootage::Layer::RequestPass()
{
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        footage->RequestProcess();
}

bool _2DFootage::Layer::IsDirty() const
{
    ScopedLock lock(GetMutex());
    return (dirtyFlags_ & kDirtyWhole) != 0;
}

bool _2DFootage::Layer::TakeDirty()
{
    ScopedLock lock(GetMutex());
    const bool dirty = (dirtyFlags_ & kDirtyWhole) != 0;
    dirtyFlags_ &= ~kDirtyWhole;
    return dirty;
}

Qel::String<char16_t> _2DFootage::Layer::GetDisplayName() const
{
    Qel::String<char16_t> name = GetName();
    if (!name.IsEmpty())
        return name;
    if (const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage()) {
        const Qel::String<char16_t> path = mask->GetFileName();
        const Qel::ConstString<char16_t> file = Qel::Path::GetFileName(path);
        if (!file.IsEmpty()) {
            Qel::String<char16_t> shown = Literal("(");
            shown.Append(Qel::Path::GetWithoutExtension(file));
            shown.Append(Literal(")"));
            return shown;
        }
    }
    return Literal("(Layer)");
}

void _2DFootage::Layer::NotifyChanged(const void*)
{
    using Zorbel::Windows::Controls::TreeItem;
    TreeLink* link = GetTreeItem();
    if (link && link->IsKindOf(&TreeItem::kTypeTag))
        static_cast<TreeItem*>(link)->SetLabel(GetDisplayName());
}

_2DFootage::Layer::TreeLink* _2DFootage::Layer::GetTreeItem() const
{
    ScopedLock lock(GetMutex());
    return treeItem_;
}

void _2DFootage::Layer::SetTreeItem(TreeLink* treeItem)
{
    ScopedLock lock(GetMutex());
    treeItem_ = treeItem;
}

void _2DFootage::Layer::Draw(bool isCurrent)
{
    if (!isCurrent)
        return;
    if (GetProperty().depthType == kDepthTypePrim) {
        if (const Qel::IntrusivePtr<DepthPrimOverlay> overlay = GetDepthPrimOverlay())
            overlay->Draw();
    } else if (const Qel::IntrusivePtr<DepthMapOverlay> overlay = GetDepthMapOverlay()) {
        overlay->Draw();
    }
    if (const Qel::IntrusivePtr<UnProjectionPlane> plane = GetUnProjectionPlane())
        plane->Draw();
    if (const Qel::IntrusivePtr<GridView> view = GetGridView())
        view->Draw();
}

// Rebuild steps ---------------------------------------------------------------------------------

void _2DFootage::Layer::Update()
{
    {
        ScopedLock lock(GetMutex());
        dirtyFlags_ &= ~kDirtyWhole;
        changeFlags = kLayerChanged;
    }
    UpdateStages(false);
}

void _2DFootage::Layer::UpdateIncremental()
{
    {
        ScopedLock lock(GetMutex());
        const bool dirty = (dirtyFlags_ & kDirtyWhole) != 0;
        dirtyFlags_ &= ~kDirtyWhole;
        changeFlags = dirty ? kLayerChanged : 0u;
    }
    UpdateStages(true);
}

void _2DFootage::Layer::UpdateStages(bool incremental)
{
    // A photograph's layer takes seconds: each stage has checkpoints of its own, and one between
    // them, where the pass stops or a waiting request is served (RequestsBesidePasses.h).
    if (const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage()) {
        const Qel::WorkStage stage("mask");
        if (incremental)
            mask->UpdateIncremental();
        else
            mask->Update();
    }
    if (PassScope::ServeRequestsAndShouldStop())
        return;
    if (const Qel::IntrusivePtr<DepthMap> depthMap = GetDepthMap()) {
        {
            const Qel::WorkStage stage("interpolation");
            depthMap->EnsureLattice();
            depthMap->Interpolate();
        }
        if (PassScope::ServeRequestsAndShouldStop())
            return; // the rest would read depths cut short
        const Qel::WorkStage stage("refresh");
        depthMap->Refresh();
    }
    if (PassScope::ServeRequestsAndShouldStop())
        return;
    if (const Qel::IntrusivePtr<DepthPrim> depthPrim = GetDepthPrim()) {
        const Qel::WorkStage stage("primitives");
        if (!incremental) {
            ScopedLock lock(depthPrim->GetMutex());
            depthPrim->isModified = true;
        }
        depthPrim->Update();
    }
    if (PassScope::ServeRequestsAndShouldStop())
        return;
    if (const Qel::IntrusivePtr<PositionMap> map = GetPositionMap()) {
        const Qel::WorkStage stage("position map");
        if (incremental)
            map->UpdateIncremental();
        else
            map->Update();
    }
    if (PassScope::ServeRequestsAndShouldStop())
        return;
    const Qel::WorkStage stage("layer views");
    UpdateDerivedViews();
}

void _2DFootage::Layer::UpdateDerivedViews()
{
    if (const Qel::IntrusivePtr<CollisionMap> map = GetCollisionMap())
        map->Build();
    if (PassScope::ServeRequestsAndShouldStop())
        return;
    if (const Qel::IntrusivePtr<DepthMapOverlay> overlay = GetDepthMapOverlay())
        overlay->Rebuild();
    if (const Qel::IntrusivePtr<DepthPrimOverlay> overlay = GetDepthPrimOverlay())
        overlay->Rebuild();
    if (const Qel::IntrusivePtr<GridView> view = GetGridView())
        view->BuildForLayer();
}

void _2DFootage::Layer::MergeInto(Detail::PositionValueMap& grid, const Detail::VertexRegion& rect)
{
    const Qel::IntrusivePtr<PositionMap> map = GetPositionMap();
    if (!map || !GetProperty().isEnable)
        return;
    // The mask copies and the positions belong to the processing thread, which runs this.
    const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage();
    const bool masked = mask && !mask->vertexMask.words.IsEmpty();
    grid.CopyMaskedInRect(map->positions, masked ? mask->vertexMask : map->validMask, rect);
}

void _2DFootage::Layer::ReleaseDerived()
{
    if (const Qel::IntrusivePtr<GridView> view = GetGridView())
        view->Clear();
    if (const Qel::IntrusivePtr<DepthPrimOverlay> overlay = GetDepthPrimOverlay())
        overlay->Clear();
    if (const Qel::IntrusivePtr<DepthMapOverlay> overlay = GetDepthMapOverlay())
        overlay->Clear();
    if (const Qel::IntrusivePtr<CollisionMap> map = GetCollisionMap())
        map->Clear();
    if (const Qel::IntrusivePtr<PositionMap> map = GetPositionMap())
        map->Clear();
    if (const Qel::IntrusivePtr<DepthPrim> depthPrim = GetDepthPrim())
        depthPrim->ReleaseDerived();
    if (const Qel::IntrusivePtr<DepthMap> depthMap = GetDepthMap())
        depthMap->ReleaseDerived();
    if (const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage())
        mask->ReleaseDerived();
}

// Project file ----------------------------------------------------------------------------------

bool _2DFootage::Layer::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    Qel::String<char> name;
    Qel::Utf16ToUtf8(name, GetName());
    bool ok = writer.BeginElement("Layer");
    ok = writer.WriteAttribute("name", name) && ok;
    ok = GetProperty().WriteXml(writer) && ok;
    if (const Qel::IntrusivePtr<MaskImage> mask = GetMaskImage())
        ok = mask->WriteXml(writer) && ok;
    if (const Qel::IntrusivePtr<UnProjectionPlane> plane = GetUnProjectionPlane())
        ok = plane->Save(writer) && ok;
    if (const Qel::IntrusivePtr<DepthMap> depthMap = GetDepthMap())
        ok = depthMap->Save(writer, context) && ok;
    if (const Qel::IntrusivePtr<DepthPrim> depthPrim = GetDepthPrim())
        ok = depthPrim->Save(writer) && ok;
    return writer.EndElement() && ok;
}

void _2DFootage::Layer::LoadXml(Qel::XmlReader& reader)
{
    while (reader.NextAttribute()) {
        if (!reader.Name().Equals("name"))
            continue;
        Qel::String<char> text;
        Qel::String<char16_t> name;
        if (!Qel::DecodeXmlText(reader.Value(), text) || !Qel::Utf8ToUtf16(name, text))
            name = Qel::String<char16_t>();
        StoreName(name);
    }
    while (reader.Next()) {
        if (reader.IsEnd())
            return;
        if (!reader.IsStart())
            continue;
        const Qel::ConstString<char> element = reader.Name();
        if (element.Equals("LayerProperty")) {
            _2DFootageProperty::LayerProperty property;
            property.ReadXml(reader);
            StoreProperty(property);
        } else if (element.Equals("MaskImage") && GetMaskImage()) {
            GetMaskImage()->ReadXml(reader);
        } else if (element.Equals("UnProjectionPlane") && GetUnProjectionPlane()) {
            GetUnProjectionPlane()->Load(reader);
        } else if (element.Equals("DepthMap") && GetDepthMap()) {
            GetDepthMap()->Load(reader);
        } else if (element.Equals("DepthPrim") && GetDepthPrim()) {
            GetDepthPrim()->Load(reader);
        } else if (!reader.SkipElement()) {
            return;
        }
    }
}

// Parts -----------------------------------------------------------------------------------------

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

// What the parts need -------------------------------------------------------------------------

Qel::Vector2<double> _2DFootage::Layer::ProjectPlanePositionToImage(UnProjectionPlane& plane)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    return footage ? Detail::ProjectPlanePositionToImage(footage->GetUnProjectionParam(), plane) : Qel::Vector2<double>{};
}

Qel::Vector3<double> _2DFootage::Layer::ComputePlanePositionFromAnchor(UnProjectionPlane& plane)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    return footage ? Detail::ComputePlanePointUnderAnchor(footage->GetUnProjectionParam(), plane, false)
                   : Qel::Vector3<double>{};
}

Qel::Vector3<double> _2DFootage::Layer::ComputePlaneRealPosition(UnProjectionPlane& plane)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    return footage ? Detail::ComputePlanePointUnderAnchor(footage->GetUnProjectionParam(), plane, true)
                   : Qel::Vector3<double>{};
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
}

bool _2DFootage::Layer::GetDrawImageContentRect(Qel::Rect& out)
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const Qel::IntrusivePtr<DrawImage> image = footage ? footage->GetDrawImage() : Qel::IntrusivePtr<DrawImage>();
    out = image ? image->contentRect : Qel::Rect{};
    return image != nullptr;
}

void _2DFootage::Layer::MarkPositionMapDirty()
{
    if (const Qel::IntrusivePtr<PositionMap> map = GetPositionMap())
        map->isDirty = true;
}

uint32_t _2DFootage::Layer::GetDepthType()
{
    return GetProperty().depthType;
}

void _2DFootage::Layer::MarkCollisionMapDirty()
{
    if (const Qel::IntrusivePtr<CollisionMap> map = GetCollisionMap())
        map->isDirty = true;
}

void _2DFootage::Layer::AddCollisionMapDirtyRegion(const Detail::VertexRegion& vertices)
{
    if (const Qel::IntrusivePtr<CollisionMap> map = GetCollisionMap())
        map->dirtyRegion = Detail::VertexRegion::Unite(map->dirtyRegion, vertices);
}

void _2DFootage::Layer::MarkDepthOverlayDirty(uint32_t depthType, const Detail::VertexRegion& changed, bool whole)
{
    if (depthType == kDepthTypePrim) {
        if (const Qel::IntrusivePtr<DepthPrimOverlay> overlay = GetDepthPrimOverlay())
            overlay->isDirty = true;
    } else if (const Qel::IntrusivePtr<DepthMapOverlay> overlay = GetDepthMapOverlay()) {
        overlay->MarkChanged(changed, whole);
    }
}

} // namespace Ostrel::Projects
