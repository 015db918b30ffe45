#include "projects/footage2d/MaskImage.h"

#include "base/Path.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/ImageFileName.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

_2DFootage::MaskImage::MaskImage(Layer* owner)
{
    SetOwner(owner);
}

_2DFootage::MaskImage::MaskImage(const MaskImage& source, Layer* owner) : MaskImage(owner)
{
    const Qel::String<char16_t> name = source.GetFileName();
    StoreFileName(name);
    if (!name.IsEmpty())
        reloadFlags_ |= kReload;
}

void _2DFootage::MaskImage::Update()
{
    {
        ScopedLock lock(GetMutex());
        changeFlags_ |= kChanged;
        reloadFlags_ &= ~kReload;
    }
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer)
        return;
    if (const ImageCache::EntryPtr image = static_cast<Detail::ILayerPartsOwner&>(*layer).FetchMaskImage())
        CopyFrom(*image);
}

void _2DFootage::MaskImage::UpdateIncremental()
{
    bool changed = false;
    {
        ScopedLock lock(GetMutex());
        if (reloadFlags_ & kReload) {
            reloadFlags_ &= ~kReload;
            changeFlags_ |= kChanged;
        } else {
            changeFlags_ &= ~kChanged;
        }
        changed = (changeFlags_ & kChanged) != 0;
    }
    if (!changed)
        return;
    const Qel::IntrusivePtr<Layer> layer = GetOwner();
    if (!layer || !GetProject())
        return;
    if (const ImageCache::EntryPtr image = static_cast<Detail::ILayerPartsOwner&>(*layer).FetchMaskImage())
        CopyFrom(*image);
    else
        Clear();
}

uint32_t _2DFootage::MaskImage::GetReloadFlags() const
{
    ScopedLock lock(GetMutex());
    return reloadFlags_;
}

uint32_t _2DFootage::MaskImage::GetChangeFlags() const
{
    ScopedLock lock(GetMutex());
    return changeFlags_;
}

void _2DFootage::MaskImage::NotifyOwner()
{
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner())
        static_cast<Detail::IDrawImageOwner&>(*footage).Invalidate();
}

void _2DFootage::MaskImage::RequestReload(const void*)
{
    ScopedLock lock(GetMutex());
    reloadFlags_ |= kReload;
}

void _2DFootage::MaskImage::RefreshOwnerLabel(const void* sender)
{
    if (const Qel::IntrusivePtr<Layer> layer = GetOwner())
        static_cast<Detail::ILayerPartsOwner&>(*layer).RefreshDisplayName(sender);
}

void _2DFootage::MaskImage::SetFileNameFromProject(Qel::ConstString<char16_t> name)
{
    const auto project = GetProject();
    if (!project)
        return;
    Qel::String<char16_t> resolved;
    if (name.Length() != 0)
        resolved = Zorbel::CombinePath(project->GetFilePath(), name);
    StoreFileName(resolved);
}

bool _2DFootage::MaskImage::WriteXml(Qel::XmlWriter& writer) const
{
    const auto project = GetProject();
    const Qel::String<char16_t> projectPath = project ? project->GetFilePath() : Qel::String<char16_t>();
    return Detail::WriteFileNameElement(writer, "MaskImage", projectPath, GetFileName());
}

void _2DFootage::MaskImage::ReadXml(Qel::XmlReader& reader)
{
    const auto project = GetProject();
    const Qel::String<char16_t> projectPath = project ? project->GetFilePath() : Qel::String<char16_t>();
    Qel::String<char16_t> name;
    if (Detail::ReadFileNameElement(reader, projectPath, name))
        SetFileNameFromProject(name);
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
