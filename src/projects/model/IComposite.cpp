// The composite-tree node: naming and announcing, the layer operations and passes, and the
// node's part of the project file.
#include "projects/model/IComposite.h"

#include <vector>

#include "base/XmlText.h"
#include "projects/model/Composite.h"
#include "projects/model/IFootage.h"
#include "projects/model/IdentifierText.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/model/_2DLayer.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// How deep composites are drawing one another on this thread right now.
thread_local int renderNesting = 0;

class NestingScope {
public:
    NestingScope() : entered_(renderNesting < IComposite::kMaxRenderNesting)
    {
        if (entered_)
            ++renderNesting;
    }
    ~NestingScope()
    {
        if (entered_)
            --renderNesting;
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

// True when candidate is node or has node among its folders: making candidate node's parent
// would close a cycle. The walk is bounded by the number of composites it may meet.
bool WouldCloseCycle(const IComposite* node, const IComposite* candidate, uint32_t compositeCount)
{
    const IComposite* walk = candidate;
    for (uint32_t steps = 0; walk != nullptr && steps <= compositeCount; ++steps) {
        if (walk == node)
            return true;
        walk = walk->GetParent();
    }
    return walk != nullptr; // a longer chain than there are composites is a cycle already
}

// True when layer is below ancestor (or is it), following parents at most limit steps.
bool IsAtOrBelow(const ILayer* layer, const ILayer* ancestor, uint32_t limit)
{
    for (uint32_t steps = 0; layer != nullptr && steps <= limit; ++steps) {
        if (layer == ancestor)
            return true;
        layer = layer->GetParent();
    }
    return false;
}

} // namespace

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
            static_cast<TreeFolder*>(node)->SetLabel(GetRowLabel());
        else if (node->IsKindOf(&TreeItem::kTypeTag))
            static_cast<TreeItem*>(node)->SetLabel(GetRowLabel());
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

Qel::String<char16_t> IComposite::GetRowLabel() const
{
    Qel::String<char16_t> name = GetName();
    if (name.IsEmpty())
        name = Qel::ConstString<char16_t>(u"(Composite)");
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

void IComposite::SelectLayerOfFootage(IFootage* footage)
{
    if (!footage)
        return;
    LayerPtr found;
    for (const LayerPtr& layer : layers_.Snapshot()) {
        if (layer->GetBindFootage().Get() == footage) {
            found = layer;
            break;
        }
    }
    if (found)
        SetCurrentLayer(found);
}

void IComposite::PickLayer(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction, bool backwards)
{
    // On a copy: the hit tests reach into footages, which must not run under the item mutex.
    const Layers layers = layers_.Snapshot();
    const uint32_t n = layers.Count();
    if (n == 0)
        return;
    const LayerPtr current = GetCurrentLayer();
    uint32_t start = backwards ? 0 : n - 1;
    uint32_t tries = n;
    for (uint32_t i = 0; i < n; ++i) {
        if (current && layers[i] == current) {
            start = i;
            tries = n - 1;
            break;
        }
    }
    for (uint32_t k = 0; k < tries; ++k) {
        const uint64_t step = uint64_t(k) + 1;
        const uint32_t index = backwards ? uint32_t((uint64_t(start) + n - step % n) % n)
                                         : uint32_t((uint64_t(start) + step) % n);
        const LayerPtr& layer = layers[index];
        if (layer->IsVisible() && layer->HitTest(origin, direction)) {
            SetCurrentLayer(layer);
            return;
        }
    }
}

int32_t IComposite::GetFrameCount() const
{
    int64_t count = 0;
    for (const LayerPtr& layer : layers_.Snapshot()) {
        const FrameArray frames = layer->GetFrames();
        if (!frames.IsEmpty()) {
            const int64_t end = frames.Back()->GetPosition() / kFrameUnit + 1;
            if (end > count)
                count = end;
        }
    }
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

uint32_t IComposite::InsertIndex(const ILayer* parent, const ILayer* before) const
{
    if (before)
        return layers_.IndexOf(before);
    if (!parent)
        return kAppend;
    const Layers layers = layers_.Snapshot();
    uint32_t after = kAppend;
    for (uint32_t i = 0; i < layers.Count(); ++i)
        if (layers[i]->GetParent() == parent)
            after = i + 1;
    return after == kAppend || after >= layers.Count() ? kAppend : after;
}

Qel::IntrusivePtr<ILayer> IComposite::AddNew2DLayer(ILayer* parent, ILayer* before, const void* sender)
{
    const LayerPtr layer = Qel::MakeCounted<_2DLayer>(this, parent);
    if (!layer)
        return LayerPtr();
    // The position is taken first and the insert made after: the insert waits for the main
    // thread, which must not find the item mutex held.
    return layers_.Insert(layer, InsertIndex(parent, before), sender);
}

IComposite::LayerPtr IComposite::DuplicateLayer(ILayer* source, ILayer::ViewLink* viewLink, ILayer* parent,
                                                ILayer* before, const void* sender)
{
    if (!source)
        return LayerPtr();
    // The whole source subtree is collected before the first copy goes in: a copy placed below
    // the source or one of its descendants joins that subtree, and collecting children as the
    // copies go in would then copy the copies again without end.
    struct Node {
        LayerPtr layer;
        uint32_t parent; // index into nodes; kAppend for the source
    };
    std::vector<Node> nodes{{LayerPtr(source), kAppend}};
    if (const Qel::IntrusivePtr<IComposite> home = source->GetOwner()) {
        const Layers layers = home->GetLayers().Snapshot();
        // Breadth first. A layer has one parent, so it joins at most once; only the source
        // could come round again (through a cycle of parents) and is left out.
        for (size_t i = 0; i < nodes.size(); ++i)
            for (const LayerPtr& candidate : layers)
                if (candidate->GetParent() == nodes[i].layer.Get() && candidate.Get() != source)
                    nodes.push_back({candidate, uint32_t(i)});
    }
    // The copies in the order of the original recursion: a copy, then each child's subtree in
    // list order, each child after the last copied child of its parent.
    std::vector<LayerPtr> copies(nodes.size());
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t i = pending.back();
        pending.pop_back();
        const bool first = i == 0;
        ILayer* copyParent = first ? parent : copies[nodes[i].parent].Get();
        if (!copyParent && !first)
            continue; // its parent's copy failed
        const LayerPtr copy = nodes[i].layer->Clone(this, first ? viewLink : nullptr, copyParent);
        if (!copy || !layers_.Insert(copy, InsertIndex(copyParent, first ? before : nullptr), first ? sender : nullptr)) {
            if (first)
                return LayerPtr();
            continue;
        }
        copies[i] = copy;
        for (uint32_t j = uint32_t(nodes.size()); j-- > i + 1;)
            if (nodes[j].parent == i)
                pending.push_back(j);
    }
    return copies[0];
}

IComposite::LayerPtr IComposite::MoveLayer(ILayer* layer, ILayer* parent, ILayer* before, const void* sender)
{
    const LayerPtr kept(layer);
    const uint32_t from = layers_.IndexOf(layer);
    if (from == kAppend)
        return kept; // not one of ours: the array would move whatever stands last
    if (parent) {
        if (layers_.IndexOf(parent) == kAppend || IsAtOrBelow(parent, layer, layers_.GetCount()))
            return kept;
    }
    layers_.Move(InsertIndex(parent, before), from, parent, sender);
    return kept;
}

void IComposite::EraseLayerTree(ILayer* layer, const void* sender)
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project || !layer)
        return;
    const LayerPtr root(layer);
    project->GetCommandHistory().BeginGroup();
    // Depth first without recursion: walk down to a layer without children, erase it, start
    // again from the top; the root goes last.
    for (;;) {
        const Layers layers = layers_.Snapshot();
        ILayer* node = layer;
        for (uint32_t steps = 0; steps <= layers.Count(); ++steps) {
            ILayer* child = nullptr;
            for (const LayerPtr& candidate : layers) {
                if (candidate->GetParent() == node && candidate.Get() != node) {
                    child = candidate.Get();
                    break;
                }
            }
            if (!child)
                break;
            node = child;
        }
        layers_.Erase(node, sender);
        if (node == layer || layers_.IndexOf(node) != kAppend)
            break; // done, or a layer that would not go (never loop on it)
    }
    project->GetCommandHistory().EndGroup();
}

IComposite::Layers IComposite::CollectRootLayers() const
{
    return CollectChildLayers(nullptr);
}

IComposite::Layers IComposite::CollectChildLayers(const ILayer* parent) const
{
    Layers result;
    for (const LayerPtr& layer : layers_.Snapshot())
        if (layer->GetParent() == parent)
            result.PushBack(layer);
    return result;
}

// --- Passes ---

void IComposite::Render(int64_t time)
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    const NestingScope nesting;
    if (!project || !nesting.Entered())
        return;
    if (project->GetRenderMode() == Project::kRenderingView && project->IsInActiveCompositeChain(this))
        time = FramePositionOf(GetCurrentFrame());
    const Layers roots = CollectRootLayers();
    for (uint32_t i = roots.Count(); i-- > 0;)
        roots[i]->Render(time);
}

void IComposite::RenderOverlay(int64_t time)
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project)
        return;
    if (project->GetRenderMode() == Project::kRenderingView && project->IsInActiveCompositeChain(this))
        time = FramePositionOf(GetCurrentFrame());
    const Layers roots = CollectRootLayers();
    for (uint32_t i = roots.Count(); i-- > 0;)
        roots[i]->RenderOverlay(time);
}

void IComposite::Export(int64_t time)
{
    if (!GetOwner())
        return;
    CompositeProperty record;
    if (const Composite* composite = Composite::Cast(this))
        record = composite->GetProperty();
    ModelExportParams params;
    params.cameraDistance = record.projectionParam.distance;
    const Layers roots = CollectRootLayers();
    for (uint32_t i = roots.Count(); i-- > 0;)
        roots[i]->Export(params, time);
}

// --- File ---

Qel::String<char> IComposite::GetIdentifier() const
{
    ScopedLock lock(GetMutex());
    return identifier_;
}

Qel::String<char> IComposite::GetParentIdentifier() const
{
    ScopedLock lock(GetMutex());
    return parentIdentifier_;
}

bool IComposite::SaveXml(ProjectXmlContext&, Qel::XmlWriter&) const
{
    return true;
}

bool IComposite::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    return reader.SkipElement();
}

bool IComposite::WriteCommonAttributes(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    Qel::String<char> utf8;
    const IComposite* parent = nullptr;
    {
        ScopedLock lock(GetMutex());
        Qel::Utf16ToUtf8(utf8, GetName());
        parent = parent_;
    }
    bool ok = writer.WriteAttribute("name", utf8);
    ok = writer.WriteAttribute("identifier", context.IdentifierOf(this)) && ok;
    ok = writer.WriteAttribute("parentCompositeIdentifier", context.IdentifierOf(parent)) && ok;
    return ok;
}

void IComposite::ReadCommonAttribute(Qel::ConstString<char> name, const Qel::XmlReader& reader)
{
    Qel::String<char> text;
    if (name.Equals("name")) {
        Qel::String<char16_t> wide;
        if (!Qel::DecodeXmlText(reader.Value(), text) || !Qel::Utf8ToUtf16(wide, text))
            wide = Qel::String<char16_t>();
        StoreName(wide);
        return;
    }
    Qel::String<char>* field = name.Equals("identifier")                  ? &identifier_
                               : name.Equals("parentCompositeIdentifier") ? &parentIdentifier_
                                                                          : nullptr;
    if (field && Qel::DecodeXmlText(reader.Value(), text)) {
        ScopedLock lock(GetMutex());
        *field = text;
    }
}

void IComposite::ResolveIdentifiers()
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project)
        return;
    const Qel::String<char> wanted = GetParentIdentifier();
    if (!Detail::IsNullIdentifier(wanted)) {
        const auto composites = project->GetComposites().Snapshot();
        for (const CompositePtr& candidate : composites) {
            if (candidate->GetIdentifier() != wanted)
                continue;
            // The first match decides; one that is this composite or lies inside it is refused.
            if (!WouldCloseCycle(this, candidate.Get(), composites.Count())) {
                ScopedLock lock(GetMutex());
                parent_ = candidate.Get();
            }
            break;
        }
    }
    for (const LayerPtr& layer : layers_.Snapshot())
        layer->ResolveIdentifiers();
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
