#include "projects/model/IComposite.h"

#include "projects/model/IFootage.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

IComposite::IComposite(Project* owner, IComposite* parent) : parent_(parent)
{
    SetOwner(owner);
    layers_.SetOwner(this);
}

IComposite::IComposite(const IComposite& source, Project* owner, TreeNode* treeNode, IComposite* parent)
    : treeNode_(treeNode), parent_(parent), currentFrame_(source.currentFrame_), exportFrame_(source.GetExportFrame())
{
    SetOwner(owner);
    StoreName(source.GetName());
    layers_.SetOwner(this);
}

IComposite::~IComposite() = default;

void IComposite::NotifyChanged(const void* sender)
{
    using Zorbel::Windows::Controls::TreeFolder;
    using Zorbel::Windows::Controls::TreeItem;
    if (TreeNode* node = GetTreeNode()) {
        if (node->IsKindOf(&TreeFolder::kTypeTag))
            static_cast<TreeFolder*>(node)->SetLabel(GetDisplayName());
        else if (node->IsKindOf(&TreeItem::kTypeTag))
            static_cast<TreeItem*>(node)->SetLabel(GetDisplayName());
    }
    if (const Qel::IntrusivePtr<Project> project = GetOwner())
        project->OnCompositeChanged.Fire(*project, CompositePtr(this), sender);
}

Qel::String<char16_t> IComposite::GetDisplayName() const
{
    Qel::String<char16_t> name = GetName();
    if (name.IsEmpty())
        name = Qel::ConstString<char16_t>(UnnamedText());
    return name;
}

IComposite* IComposite::GetParent() const
{
    ScopedLock lock(GetMutex());
    return parent_;
}

IComposite* IComposite::SetParent(IComposite* parent)
{
    ScopedLock lock(GetMutex());
    IComposite* old = parent_;
    parent_ = parent;
    return old;
}

IComposite::TreeNode* IComposite::GetTreeNode() const
{
    ScopedLock lock(GetMutex());
    return treeNode_;
}

void IComposite::SetTreeNode(TreeNode* node)
{
    ScopedLock lock(GetMutex());
    treeNode_ = node;
}

Qel::IntrusivePtr<IComposite> IComposite::GetEnteredComposite() const
{
    ScopedLock lock(GetMutex());
    return entered_;
}

void IComposite::ClearEnteredChain()
{
    Qel::IntrusivePtr<IComposite> entered;
    {
        ScopedLock lock(GetMutex());
        entered = std::move(entered_);
        entered_.Reset();
    }
    if (entered)
        entered->ClearEnteredChain();
}

void IComposite::LeaveComposite(IComposite* composite, const void* sender)
{
    for (Qel::IntrusivePtr<IComposite> node(this); node;) {
        Qel::IntrusivePtr<IComposite> entered = node->GetEnteredComposite();
        if (entered && entered.Get() == composite) {
            node->ClearEnteredChain();
            if (const Qel::IntrusivePtr<Project> project = GetOwner())
                project->OnCurrentCompositeChanged.Fire(*project, project->GetActiveComposite(), sender);
            return;
        }
        node = entered;
    }
}

IComposite::LayerPtr IComposite::GetCurrentLayer() const
{
    ScopedLock lock(GetMutex());
    return currentLayer_;
}

void IComposite::SetCurrentLayer(const LayerPtr& layer)
{
    {
        ScopedLock lock(GetMutex());
        if (currentLayer_ == layer)
            return;
        currentLayer_ = layer;
    }
    OnCurrentLayerChanged.Fire(*this, layer, nullptr);
    if (const Qel::IntrusivePtr<Project> project = GetOwner())
        project->OnCurrentLayerChanged.Fire(*project, project->GetActiveLayer(), nullptr);
}

int32_t IComposite::GetExportFrame() const
{
    ScopedLock lock(GetMutex());
    return exportFrame_;
}

void IComposite::SetExportFrame(int32_t frame)
{
    ScopedLock lock(GetMutex());
    exportFrame_ = frame;
}

void IComposite::OnFootageErased(IFootage* footage, const void* sender)
{
    if (!footage)
        return;
    const FootagePtr erased(footage);
    // On copies: each layer's rebind records a step and announces itself.
    for (const LayerPtr& layer : layers_.Snapshot())
        layer->ClearBindFootage(erased, sender);
}

void IComposite::OnCompositeErased(IComposite* composite, const void* sender)
{
    if (!composite)
        return;
    for (const LayerPtr& layer : layers_.Snapshot())
        layer->ClearBindComposite(composite, sender);
}

void IComposite::OnArrayItemAdded(const LayerPtr& layer, const void* sender)
{
    OnLayerAdded.Fire(*this, layer, sender);
}

void IComposite::OnArrayItemRemoved(const LayerPtr& layer, const void* sender)
{
    bool wasCurrent = false;
    LayerPtr current;
    {
        ScopedLock lock(GetMutex());
        if (currentLayer_ == layer) {
            currentLayer_.Reset();
            wasCurrent = true;
        }
    }
    if (wasCurrent)
        OnCurrentLayerChanged.Fire(*this, current, sender);
    OnLayerRemoved.Fire(*this, layer, sender);
}

void IComposite::OnArrayItemMoved(const LayerPtr& layer, const void* sender)
{
    OnLayerMoved.Fire(*this, layer, sender);
}

} // namespace Ostrel::Projects
