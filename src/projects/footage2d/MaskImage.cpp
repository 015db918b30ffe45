#include "projects/footage2d/MaskImage.h"

#include "base/WorkAbandon.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

_2DFootage::MaskImage::MaskImage(Layer* owner)
{
    SetOwner(owner);
}

_2DFootage::MaskImage::MaskImage(const MaskImage& source, Layer* owner) : MaskImage(owner)
{
    StoreCopiedFileName(source.GetFileName());
}

void _2DFootage::MaskImage::Update()
{
    {
        ScopedLock lock(GetMutex());
        BeginFullStepLocked();
    }
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer)
        return;
    if (const ImageCache::EntryPtr image = static_cast<Detail::ILayerPartsOwner&>(*layer).FetchMaskImage())
        CopyFrom(*image);
    else if (Qel::ShouldAbandonWork())
        KeepReloadWhenGivenUp();
}

void _2DFootage::MaskImage::UpdateIncremental()
{
    bool changed = false;
    {
        ScopedLock lock(GetMutex());
        changed = BeginIncrementalStepLocked();
    }
    if (!changed)
        return;
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer || !GetProject())
        return;
    if (const ImageCache::EntryPtr image = static_cast<Detail::ILayerPartsOwner&>(*layer).FetchMaskImage())
        CopyFrom(*image);
    else if (Qel::ShouldAbandonWork())
        KeepReloadWhenGivenUp();
    else
        Clear();
}

void _2DFootage::MaskImage::KeepReloadWhenGivenUp()
{
    // The picture's read was given up part way: it is not known to be missing, so the copies
    // stay, and the next pass reads it again.
    ScopedLock lock(GetMutex());
    KeepReloadPendingLocked();
}

void _2DFootage::MaskImage::NotifyOwner()
{
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner())
        static_cast<Detail::IDrawImageOwner&>(*footage).Invalidate();
}

void _2DFootage::MaskImage::RefreshOwnerLabel(const void* sender)
{
    if (const Qel::IntrusivePtr<Layer> layer = GetOwner())
        static_cast<Detail::ILayerPartsOwner&>(*layer).RefreshDisplayName(sender);
}

bool _2DFootage::MaskImage::WriteXml(Qel::XmlWriter& writer) const
{
    return WriteFileName(writer, "MaskImage");
}

void _2DFootage::MaskImage::ReadXml(Qel::XmlReader& reader)
{
    ReadFileName(reader);
}

Detail::VertexRegion _2DFootage::MaskImage::LayerVertexRegion(const MaskImage* mask, const DrawImage* drawImage)
{
    if (mask && mask->contentRect.w != 0 && mask->contentRect.h != 0)
        return Detail::VertexRegion::FromPixelRect(mask->contentRect);
    if (drawImage && drawImage->contentRect.w != 0 && drawImage->contentRect.h != 0)
        return Detail::VertexRegion::FromPixelRect(drawImage->contentRect);
    return {};
}

} // namespace Ostrel::Projects
