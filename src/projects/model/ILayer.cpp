// The layer base: binding, display name, caches, change announcement and the file's links.
// The key-frame list lives in ILayerFrames.cpp.
#include "projects/model/IdentifierText.h"
#include "projects/model/ILayer.h"

#include <string_view>

#include "base/XmlText.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/IComposite.h"
#include "projects/model/IFootage.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

using Detail::IsNullIdentifier;

namespace {

const char16_t kLayerWord[] = u"Layer";

// True when candidate is layer or has layer among its ancestors: making it layer's parent would
// close a cycle. The walk is bounded by the number of layers it may meet.
bool WouldCloseCycle(const ILayer* layer, const ILayer* candidate, uint32_t layerCount)
{
    const ILayer* node = candidate;
    for (uint32_t steps = 0; node != nullptr && steps <= layerCount; ++steps) {
        if (node == layer)
            return true;
        node = node->GetParent();
    }
    return node != nullptr; // a longer chain than there are layers is a cycle already
}

} // namespace

// The undoable rebinding: the old and the new footage, stored through the plain rebind step.
class ILayer::ChangeBindFootageCommand final : public Detail::ICommand {
public:
    ChangeBindFootageCommand(ILayer* layer, const Qel::IntrusivePtr<IFootage>& oldFootage,
                             const Qel::IntrusivePtr<IFootage>& newFootage)
        : layer_(layer), old_(oldFootage), new_(newFootage)
    {
    }
    void Undo() override { layer_->StoreBindFootage(old_); }
    void Redo() override { layer_->StoreBindFootage(new_); }

private:
    LayerPtr layer_;
    Qel::IntrusivePtr<IFootage> old_;
    Qel::IntrusivePtr<IFootage> new_;
};

ILayer::ILayer(IComposite* owner, ILayer* parent) : parent_(parent)
{
    SetOwner(owner);
}

ILayer::ILayer(const ILayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent)
    : viewLink_(viewLink), parent_(parent)
{
    SetOwner(owner);
    StoreName(source.GetName());
    // The footage belongs to one project; a copy into another project starts unbound.
    Qel::IntrusivePtr<Project> sourceProject = source.GetProject();
    Qel::IntrusivePtr<Project> ownProject = owner ? owner->GetProject() : Qel::IntrusivePtr<Project>();
    ScopedLock lock(source.GetMutex());
    if (sourceProject && sourceProject == ownProject)
        footage_ = source.footage_;
    // Copies, not the source's own keys: shifting frames moves keys in place, and a shift on one
    // layer must never move another layer's keys.
    if (frames_.Reserve(source.frames_.Count())) {
        for (const FramePtr& frame : source.frames_) {
            FramePtr copy = frame->Clone();
            if (!copy || !frames_.PushBack(copy))
                break;
        }
    }
}

ILayer::~ILayer() = default;

Qel::String<char16_t> ILayer::GetBindName() const
{
    Qel::IntrusivePtr<IFootage> footage = GetBindFootage();
    return footage ? footage->GetFileName() : Qel::String<char16_t>();
}

bool ILayer::HitTest(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction)
{
    Qel::IntrusivePtr<IFootage> footage = GetBindFootage();
    return footage && footage->HitTest(origin, direction);
}

// --- Caches ---

template <typename Prepare>
bool ILayer::RunCacheStep(Cache& cache, int64_t t, Prepare&& prepare)
{
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if ((cache.flags & 1) && cache.time == t)
            return true;
        cache.flags &= ~1u;
        cache.time = 0;
        generation = cache.generation;
    }
    if (!prepare(t))
        return false;
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Prepared from the keys as they were: good for this call, but when an edit invalidated the
    // cache meanwhile the next call prepares again.
    if (cache.generation == generation) {
        cache.flags |= 1u;
        cache.time = t;
    }
    return true;
}

void ILayer::Invalidate(Cache& cache)
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.flags &= ~1u;
    ++cache.generation;
}

bool ILayer::Render(const int64_t& t)
{
    return RunCacheStep(renderCache_, t, [this](int64_t time) { return PrepareRender(time); });
}

bool ILayer::RenderOverlay(const int64_t& t)
{
    return RunCacheStep(renderCache_, t, [this](int64_t time) { return PrepareRender(time); });
}

bool ILayer::Export(const ModelExportParams&, const int64_t& t)
{
    return RunCacheStep(exportCache_, t, [this](int64_t time) { return PrepareExport(time); });
}

void ILayer::InvalidateRenderCache()
{
    Invalidate(renderCache_);
}

void ILayer::InvalidateExportCache()
{
    Invalidate(exportCache_);
}

// --- Announcements ---

void ILayer::NotifyChanged(const void* sender)
{
    if (ViewLink* link = GetViewLink(); link && link->IsKindOf(&Zorbel::Windows::Controls::TreeFolder::kTypeTag))
        static_cast<Zorbel::Windows::Controls::TreeFolder*>(link)->SetLabel(GetDisplayName());
    if (const Qel::IntrusivePtr<Project> project = GetProject())
        project->OnLayerChanged.Fire(*project, LayerPtr(this), sender);
}

void ILayer::OnPropertyChanged(const void* sender)
{
    InvalidateRenderCache();
    InvalidateExportCache();
    changed.Fire(*this, sender);
    NotifyChanged(sender);
}

void ILayer::PostPropertyChanged(const void* sender)
{
    const LayerPtr keep(this); // keeps the layer alive while the notice waits
    Detail::DeliverOnMainThread(Qel::MemFnCallback1R<ILayer, void, const void*>(this, &ILayer::DeliverPropertyChanged, sender));
}

void ILayer::AnnounceFramesChanged(const void* sender)
{
    InvalidateRenderCache();
    InvalidateExportCache();
    const LayerPtr keep(this);
    Detail::DeliverOnMainThread(Qel::MemFnCallback1R<ILayer, void, const void*>(this, &ILayer::DeliverFramesChanged, sender));
}

// --- Binding ---

ILayer* ILayer::GetParent() const
{
    ScopedLock lock(GetMutex());
    return parent_;
}

ILayer* ILayer::SetParent(ILayer* parent)
{
    ScopedLock lock(GetMutex());
    ILayer* old = parent_;
    parent_ = parent;
    return old;
}

ILayer::ViewLink* ILayer::GetViewLink() const
{
    ScopedLock lock(GetMutex());
    return viewLink_;
}

void ILayer::SetViewLink(ViewLink* viewLink)
{
    ScopedLock lock(GetMutex());
    viewLink_ = viewLink;
}

ILayer::ViewLink* ILayer::GetFrameListLink() const
{
    ScopedLock lock(GetMutex());
    return frameListLink_;
}

void ILayer::SetFrameListLink(ViewLink* row)
{
    ScopedLock lock(GetMutex());
    frameListLink_ = row;
}

ILayer::ViewLink* ILayer::GetPropertyListLink() const
{
    ScopedLock lock(GetMutex());
    return propertyListLink_;
}

void ILayer::SetPropertyListLink(ViewLink* row)
{
    ScopedLock lock(GetMutex());
    propertyListLink_ = row;
}

Qel::IntrusivePtr<IFootage> ILayer::GetBindFootage() const
{
    ScopedLock lock(GetMutex());
    return footage_;
}

void ILayer::SetBindFootage(const Qel::IntrusivePtr<IFootage>& footage, const void* sender)
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    if (project) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        Qel::IntrusivePtr<IFootage> old;      // likewise
        ScopedLock lock(GetMutex());
        Detail::RecordInHistory(project, Qel::MakeCounted<ChangeBindFootageCommand>(this, footage_, footage), dropped);
        old = footage_;
        footage_ = footage;
    }
    PostPropertyChanged(sender);
}

void ILayer::ClearBindFootage(const Qel::IntrusivePtr<IFootage>& footage, const void* sender)
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    {
        CommandHistory::DroppedSteps dropped;
        Qel::IntrusivePtr<IFootage> old;
        ScopedLock lock(GetMutex());
        if (!footage || footage_ != footage)
            return;
        if (project) {
            Detail::RecordInHistory(project, Qel::MakeCounted<ChangeBindFootageCommand>(this, footage_, Qel::IntrusivePtr<IFootage>()), dropped);
            old = footage_;
            footage_.Reset();
        }
    }
    PostPropertyChanged(sender);
}

void ILayer::StoreBindFootage(const Qel::IntrusivePtr<IFootage>& footage)
{
    {
        Qel::IntrusivePtr<IFootage> old; // released after the lock
        ScopedLock lock(GetMutex());
        if (footage_ != footage) {
            old = footage_;
            footage_ = footage;
        }
    }
    PostPropertyChanged(nullptr);
}

Qel::IntrusivePtr<IComposite> ILayer::GetBindComposite() const
{
    return Qel::IntrusivePtr<IComposite>();
}

void ILayer::SetBindComposite(const Qel::IntrusivePtr<IComposite>&, const void*) {}

void ILayer::ClearBindComposite(const IComposite* composite, const void* sender)
{
    bool shows = false;
    {
        ScopedLock lock(GetMutex());
        shows = composite != nullptr && GetBindComposite().Get() == composite;
    }
    // The rebind posts its notice and may wait for the main thread: the data mutex is let go
    // first.
    if (!shows)
        return;
    SetBindComposite(Qel::IntrusivePtr<IComposite>(), sender);
    const LayerPtr keep(this);
    Detail::DeliverOnMainThread(Qel::MemFnCallback1R<ILayer, void, const void*>(this, &ILayer::NotifyChanged, nullptr));
}

Qel::String<char16_t> ILayer::GetDisplayName() const
{
    Qel::String<char16_t> name = GetName();
    if (!name.IsEmpty())
        return name;
    Qel::String<char16_t> inner = GetBindName();
    if (inner.IsEmpty())
        inner = Qel::ConstString<char16_t>(kLayerWord);
    Qel::String<char16_t> shown;
    shown.AppendUnit(u'(');
    shown.Append(inner);
    shown.AppendUnit(u')');
    return shown;
}

// --- File ---

Qel::String<char> ILayer::GetIdentifier() const
{
    ScopedLock lock(GetMutex());
    return identifier_;
}

Qel::String<char> ILayer::GetParentLayerIdentifier() const
{
    ScopedLock lock(GetMutex());
    return parentLayerIdentifier_;
}

Qel::String<char> ILayer::GetBindFootageIdentifier() const
{
    ScopedLock lock(GetMutex());
    return bindFootageIdentifier_;
}

bool ILayer::SaveXml(ProjectXmlContext&, Qel::XmlWriter&) const
{
    return true;
}

bool ILayer::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    return reader.SkipElement();
}

bool ILayer::WriteCommonAttributes(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    Qel::String<char> utf8;
    const ILayer* parent = nullptr;
    const IFootage* footage = nullptr;
    {
        ScopedLock lock(GetMutex());
        Qel::Utf16ToUtf8(utf8, GetName());
        parent = parent_;
        footage = footage_.Get();
    }
    bool ok = writer.WriteAttribute("name", utf8);
    ok = writer.WriteAttribute("identifier", context.IdentifierOf(this)) && ok;
    ok = writer.WriteAttribute("parentLayerIdentifier", context.IdentifierOf(parent)) && ok;
    ok = writer.WriteAttribute("bindFootageIdentifier", context.IdentifierOf(footage)) && ok;
    return ok;
}

void ILayer::ReadCommonAttribute(Qel::ConstString<char> name, const Qel::XmlReader& reader)
{
    Qel::String<char> text;
    if (name.Equals("name")) {
        Qel::String<char16_t> wide;
        if (!Qel::DecodeXmlText(reader.Value(), text) || !Qel::Utf8ToUtf16(wide, text))
            wide = Qel::String<char16_t>();
        StoreName(wide);
        return;
    }
    Qel::String<char>* field = name.Equals("identifier")              ? &identifier_
                               : name.Equals("parentLayerIdentifier") ? &parentLayerIdentifier_
                               : name.Equals("bindFootageIdentifier") ? &bindFootageIdentifier_
                                                                      : nullptr;
    if (field && Qel::DecodeXmlText(reader.Value(), text)) {
        ScopedLock lock(GetMutex());
        *field = text;
    }
}

void ILayer::ResolveIdentifiers()
{
    const Qel::String<char> parentId = GetParentLayerIdentifier();
    if (!IsNullIdentifier(parentId)) {
        if (const Qel::IntrusivePtr<IComposite> composite = GetOwner()) {
            const auto layers = composite->GetLayers().Snapshot();
            for (const LayerPtr& candidate : layers) {
                if (candidate->GetIdentifier() != parentId)
                    continue;
                // The first match decides; one that is this layer or lies below it is refused.
                if (!WouldCloseCycle(this, candidate.Get(), layers.Count())) {
                    ScopedLock lock(GetMutex());
                    parent_ = candidate.Get();
                }
                break;
            }
        }
    }
    const Qel::String<char> footageId = GetBindFootageIdentifier();
    if (IsNullIdentifier(footageId))
        return;
    const Qel::IntrusivePtr<Project> project = GetProject();
    if (!project)
        return;
    for (const FootagePtr& footage : project->GetFootages().Snapshot()) {
        if (footage->GetKind() == kind_ && footage->GetIdentifier() == footageId) {
            ScopedLock lock(GetMutex());
            footage_ = footage;
            return;
        }
    }
}

} // namespace Ostrel::Projects
