#include "projects/model/_2DLayer.h"

#include "platform/Gl.h"
#include "projects/model/IComposite.h"
#include "projects/model/IFootage.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

double OpacityOf(const FramePtr& frame)
{
    const TransformParam* transform = frame ? frame->GetTransformParam() : nullptr;
    return transform ? transform->opacity : 1.0;
}

} // namespace

_2DLayer::_2DLayer(IComposite* owner, ILayer* parent) : DerivedTransformMixin(owner, parent)
{
    SetKind(k2D);
}

_2DLayer::_2DLayer(const _2DLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent)
    : DerivedTransformMixin(source, owner, viewLink, parent)
{
    SetKind(k2D);
    StoreProperty(source.GetProperty());
}

_2DLayer::~_2DLayer() = default;

LayerPtr _2DLayer::Clone(IComposite* owner, ViewLink* viewLink, ILayer* parent) const
{
    return Qel::MakeCounted<_2DLayer>(*this, owner, viewLink, parent);
}

void _2DLayer::SetVisible(bool visible, const void* sender)
{
    _2DLayerProperty record = GetProperty();
    record.isVisible = visible;
    SetProperty(record, sender);
}

bool _2DLayer::IsVisible() const
{
    return GetProperty().isVisible;
}

bool _2DLayer::IsCurrentLayer() const
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    const CompositePtr composite = project ? project->GetCurrentComposite() : CompositePtr();
    return composite && composite->GetCurrentLayer().Get() == this;
}

bool _2DLayer::PrepareRender(const int64_t& t)
{
    if (!IsActiveAt(t))
        return false;
    renderFrame_ = FrameAt(t);
    return renderFrame_ != nullptr;
}

bool _2DLayer::PrepareExport(const int64_t& t)
{
    if (!IsActiveAt(t))
        return false;
    exportFrame_ = FrameAt(t);
    return exportFrame_ != nullptr;
}

bool _2DLayer::Render(const int64_t& t)
{
    if (!ILayer::Render(t) || !IsVisible() || !GetProject())
        return false;
    glColor4f(1.0f, 1.0f, 1.0f, float(OpacityOf(renderFrame_)));
    if (const FootagePtr footage = GetBindFootage())
        footage->Draw(IsCurrentLayer());
    return true;
}

bool _2DLayer::RenderOverlay(const int64_t& t)
{
    if (!ILayer::RenderOverlay(t) || !GetProject())
        return false;
    if (const FootagePtr footage = GetBindFootage())
        footage->DrawOverlay(IsCurrentLayer());
    return true;
}

bool _2DLayer::Export(const ModelExportParams& params, const int64_t& t)
{
    if (!ILayer::Export(params, t) || !GetProject())
        return false;
    // A hidden layer is left out of the model, as it is left out of the picture.
    if (!IsVisible())
        return true;
    const double opacity = OpacityOf(exportFrame_);
    const double distance = params.cameraDistance;
    if (const FootagePtr footage = GetBindFootage())
        footage->ExportModel(&distance, &opacity);
    return true;
}

bool _2DLayer::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(kElementName);
    ok = WriteCommonAttributes(context, writer) && ok;
    ok = GetProperty().WriteXml(writer) && ok;
    ok = WriteFramesXml(context, writer) && ok;
    return writer.EndElement() && ok;
}

bool _2DLayer::LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    while (reader.NextAttribute())
        ReadCommonAttribute(reader.Name(), reader);
    return ReadRecordChildren(reader, "Frames", [&](Qel::XmlReader& list) { return ReadFramesXml(context, list); });
}

} // namespace Ostrel::Projects
