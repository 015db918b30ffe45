#include "projects/model/Project.h"

#include "base/Memory.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/SceneDrawOrder.h"
#include "platform/Gl.h"
#include "projects/depth/PointerTool.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/ItemListXml.h"
#include "projects/model/ProjectExporters.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT.
constexpr GLbitfield kClearEverything = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

// A frame number as a frame position (the frame in the upper bits, 16 bits of fraction).
int64_t FramePosition(int32_t frame)
{
    return int64_t(frame) * 65536;
}

} // namespace

Project::Project()
{
    MarkProcessEnabled();
    toolbox_ = Qel::MakeCounted<Toolbox>(this);
    footages_.SetOwner(this);
    composites_.SetOwner(this);
    movieExporter_ = Qel::MakeCounted<SimpleMovieExporter>(this);
    modelExporter_ = Qel::MakeCounted<ModelExporter>(this);
    const Qel::IntrusivePtr<Composite> composite = Qel::MakeCounted<Composite>(this, nullptr);
    if (composite && composites_.Add(CompositePtr(composite)))
        currentComposite_ = composite;
}

Project::Project(WithoutComposite)
{
    MarkProcessEnabled();
    footages_.SetOwner(this);
    composites_.SetOwner(this);
    movieExporter_ = Qel::MakeCounted<SimpleMovieExporter>(this);
    modelExporter_ = Qel::MakeCounted<ModelExporter>(this);
}

// The last release may come on any thread, so the tripod's buffer goes to the frame's drain.
Project::~Project()
{
    axisTripod_.ReleaseBuffers();
    // Windows may hold the toolbox longer; it must not point back at a project that is gone.
    if (toolbox_)
        toolbox_->SetOwner(nullptr);
    // Its footages, composites and history go with it; their pages go back at the next rest.
    Qel::NoteReleasedPages();
}

Qel::String<char16_t> Project::GetFilePath() const
{
    ScopedLock lock(GetMutex());
    return filePath_;
}

void Project::SetFilePath(Qel::ConstString<char16_t> path)
{
    ScopedLock lock(GetMutex());
    filePath_ = path;
}

CompositePtr Project::GetActiveComposite() const
{
    return currentComposite_ ? currentComposite_->GetActiveComposite() : CompositePtr();
}

void Project::SetCurrentComposite(const CompositePtr& composite, const void* sender)
{
    if (composite == GetActiveComposite())
        return;
    if (currentComposite_)
        currentComposite_->ClearEnteredChain();
    currentComposite_.Reset();
    currentComposite_ = composite;
    OnCurrentCompositeChanged.Fire(*this, composite, sender);
}

Qel::IntrusivePtr<ILayer> Project::GetActiveLayer() const
{
    const CompositePtr active = GetActiveComposite();
    return active ? active->GetCurrentLayer() : Qel::IntrusivePtr<ILayer>();
}

FootagePtr Project::GetActiveFootage() const
{
    const Qel::IntrusivePtr<ILayer> layer = GetActiveLayer();
    return layer ? layer->GetBindFootage() : FootagePtr();
}

bool Project::IsInActiveCompositeChain(const IComposite* composite) const
{
    // The chain is short and cannot loop back: each link is entered from the one before.
    for (CompositePtr node = currentComposite_; node; node = node->GetEnteredComposite())
        if (node.Get() == composite)
            return true;
    return false;
}

CompositePtr Project::GetExportComposite() const
{
    ScopedLock lock(GetMutex());
    return exportComposite_;
}

void Project::SetExportComposite(const CompositePtr& composite)
{
    ScopedLock lock(GetMutex());
    exportComposite_ = composite;
}

// Rendering ------------------------------------------------------------------------------------

void Project::RenderBegin()
{
    const CompositePtr current = currentComposite_;
    double red = 0.0, green = 0.0, blue = 0.0;
    if (Composite* composite = Composite::Cast(current.Get())) {
        const CompositeProperty record = composite->GetProperty();
        red = record.backgroundColor[0];
        green = record.backgroundColor[1];
        blue = record.backgroundColor[2];
    }
    glClearColor(GLfloat(red), GLfloat(green), GLfloat(blue), 0.0f);
    glClearStencil(0);
    glClear(kClearEverything);
}

void Project::ApplyRendererState()
{
    RendererToolboxProperty renderer; // depth test on, alpha test off, blending on
    if (const Qel::IntrusivePtr<RendererToolbox> toolbox = toolbox_ ? toolbox_->GetRendererToolbox() : nullptr)
        renderer = toolbox->GetProperty();
    const bool depthTest = renderer.isEnableZTest;
    const bool alphaTest = renderer.isEnableAlphaTest;
    const bool alphaBlend = renderer.isEnableAlphaBlend;
    glColor4ub(255, 255, 255, 255);
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    if (stack.IsEmpty())
        return;
    stack.SetTexture2D(true);
    stack.SetBlend(alphaBlend);
    stack.SetAlphaTest(alphaTest);
    stack.SetDepthTest(depthTest);
    stack.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    stack.SetAlphaFunc(GL_GREATER, 0.0f);
    stack.SetDepthFunc(GL_LEQUAL);
}

namespace {

// Pushes a copy of the top render-state record, reset to the 2D defaults, and pops it again at
// the end of the scope; nothing on an empty stack (no context yet).
class RenderStateScope {
public:
    RenderStateScope() : stack_(Zorbel::GetGlStateStack())
    {
        if (!stack_.IsEmpty() && stack_.Push(stack_.Top())) {
            pushed_ = true;
            stack_.SetDefaults();
        }
    }
    ~RenderStateScope()
    {
        if (pushed_)
            stack_.Pop();
    }
    RenderStateScope(const RenderStateScope&) = delete;
    RenderStateScope& operator=(const RenderStateScope&) = delete;

private:
    Zorbel::GlStateStack& stack_;
    bool pushed_ = false;
};

} // namespace

void Project::RenderView()
{
    renderMode_ = kRenderingView;
    {
        RenderStateScope state;
        ApplyRendererState();
        if (const CompositePtr current = currentComposite_) {
            {
                const Zorbel::SceneDrawOrder::Scope order;
                current->Render(FramePosition(current->GetCurrentFrame()));
            }
            current->RenderOverlay(FramePosition(current->GetCurrentFrame()));
        }
        if (const Qel::IntrusivePtr<_2DFootageToolbox> tools = toolbox_ ? toolbox_->Get2DFootageToolbox() : nullptr)
            if (const Qel::IntrusivePtr<_2DFootageToolbox::PointerTool> pointer = tools->GetPointerTool())
                pointer->Draw();
    }
    renderMode_ = kNotRendering;
}

void Project::RenderExportView()
{
    renderMode_ = kRenderingMovieFrame;
    {
        RenderStateScope state;
        ApplyRendererState();
        if (const CompositePtr composite = GetExportComposite())
            composite->Render(FramePosition(composite->GetExportFrame()));
    }
    renderMode_ = kNotRendering;
}

// Removal handling -----------------------------------------------------------------------------

void Project::HandleFootageErased(const FootagePtr& footage, const void* sender)
{
    {
        ScopedLock lock(composites_.GetItemMutex());
        for (const CompositePtr& composite : composites_.Snapshot())
            composite->OnFootageErased(footage.Get(), sender);
    }
    OnFootageRemoved.Fire(*this, footage, sender);
    footage->DisableProcess();
}

void Project::HandleCompositeErased(const CompositePtr& composite, const void* sender)
{
    if (currentComposite_ == composite) {
        currentComposite_->ClearEnteredChain();
        currentComposite_.Reset();
        OnCurrentCompositeChanged.Fire(*this, GetActiveComposite(), sender);
    } else if (currentComposite_) {
        const CompositePtr current = currentComposite_;
        current->LeaveComposite(composite.Get(), sender);
    }
    {
        ScopedLock lock(composites_.GetItemMutex());
        for (const CompositePtr& other : composites_.Snapshot())
            other->OnCompositeErased(composite.Get(), sender);
    }
    OnCompositeRemoved.Fire(*this, composite, sender);
}

// The footage part of the project file ---------------------------------------------------------

bool Project::WriteFootagesXml(ProjectXmlContext& context, Qel::XmlWriter& writer)
{
    return Detail::WriteItemListXml(context, writer, "Footages", footages_);
}

bool Project::ReadFootagesXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    return Detail::ReadItemListXml(context, reader, footages_,
                                   [this](Qel::ConstString<char> kind) { return CreateFootageOfType(kind, this); });
}

void Project::ResolveFootageIdentifiers()
{
    for (const FootagePtr& footage : footages_.Snapshot())
        footage->ResolveIdentifiers();
}

// The composite part of the project file --------------------------------------------------------

bool Project::WriteCompositesXml(ProjectXmlContext& context, Qel::XmlWriter& writer)
{
    return Detail::WriteItemListXml(context, writer, "Composites", composites_);
}

bool Project::ReadCompositesXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    return Detail::ReadItemListXml(context, reader, composites_,
                                   [this](Qel::ConstString<char> kind) { return CreateCompositeOfType(kind, this); });
}

void Project::ResolveCompositeIdentifiers()
{
    for (const CompositePtr& composite : composites_.Snapshot())
        composite->ResolveIdentifiers();
}

} // namespace Ostrel::Projects
