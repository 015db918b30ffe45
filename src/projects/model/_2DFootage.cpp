#include "projects/model/_2DFootage.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {
constexpr uint32_t kReloadFlag = 1;
constexpr uint32_t kDirtyFlag = 1;
} // namespace

// _2DFootage ------------------------------------------------------------------------------------

_2DFootage::_2DFootage(Project* owner, IFootage* parent)
    : DerivedPropertyMixin(owner, parent, k2D), drawImage_(Qel::MakeCounted<DrawImage>(this))
{
}

_2DFootage::_2DFootage(const _2DFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
    : DerivedPropertyMixin(source, owner, viewLink, parent), drawImage_(Qel::MakeCounted<DrawImage>(this))
{
    StoreProperty(source.GetProperty());
    if (drawImage_)
        drawImage_->StoreFileName(source.GetFileName());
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
    for (const Qel::IntrusivePtr<Layer>& layer : layers_)
        layer->SetOwner(nullptr);
}

void _2DFootage::SetProperty(const _2DFootageProperty& record, const void* sender, bool skipMarkDirty)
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

Qel::IntrusivePtr<_2DFootage::DrawImage> _2DFootage::GetDrawImage() const
{
    ScopedLock lock(GetMutex());
    return drawImage_;
}

void _2DFootage::AddLayer(const Qel::IntrusivePtr<Layer>& layer)
{
    if (!layer)
        return;
    ScopedLock lock(GetMutex());
    if (layers_.PushBack(layer) != nullptr)
        layer->SetOwner(this);
}

bool _2DFootage::IsDirty() const
{
    ScopedLock lock(GetMutex());
    return dirty_;
}

// DrawImage -------------------------------------------------------------------------------------

_2DFootage::DrawImage::DrawImage(_2DFootage* owner)
{
    SetOwner(owner);
}

void _2DFootage::DrawImage::NotifyOwner()
{
    if (Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        footage->MarkDirty();
}

bool _2DFootage::DrawImage::NeedsReload() const
{
    ScopedLock lock(GetMutex());
    return (flags_ & kReloadFlag) != 0;
}

void _2DFootage::DrawImage::OnFileNameChanged(const void*)
{
    ScopedLock lock(GetMutex());
    flags_ |= kReloadFlag;
}

void _2DFootage::DrawImage::OnChanged(const void* sender)
{
    if (Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        footage->NotifyChanged(sender);
}

// Layer -----------------------------------------------------------------------------------------

_2DFootage::Layer::Layer() : maskImage_(Qel::MakeCounted<MaskImage>(this)), depthMap_(Qel::MakeCounted<DepthMap>(this)) {}

_2DFootage::Layer::~Layer()
{
    if (maskImage_)
        maskImage_->SetOwner(nullptr);
    if (depthMap_)
        depthMap_->SetOwner(nullptr);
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

// MaskImage -------------------------------------------------------------------------------------

_2DFootage::MaskImage::MaskImage(Layer* owner)
{
    SetOwner(owner);
}

void _2DFootage::MaskImage::NotifyOwner()
{
    if (Qel::IntrusivePtr<_2DFootage> footage = GetOwnerOfOwner())
        footage->MarkDirty();
}

bool _2DFootage::MaskImage::NeedsReload() const
{
    ScopedLock lock(GetMutex());
    return (flags_ & kReloadFlag) != 0;
}

void _2DFootage::MaskImage::OnFileNameChanged(const void*)
{
    ScopedLock lock(GetMutex());
    flags_ |= kReloadFlag;
}

void _2DFootage::MaskImage::OnChanged(const void*)
{
    if (Qel::IntrusivePtr<Layer> layer = GetOwner())
        layer->Relabel();
}

// DepthMap --------------------------------------------------------------------------------------

_2DFootage::DepthMap::DepthMap(Layer* owner)
{
    SetOwner(owner);
}

} // namespace Ostrel::Projects
