#pragma once
// A node of the project's composite tree: a composite (a scene of layers) or a composite folder.
// This holds what every node shares: its name, owner and parent folder, the explorer row that
// shows it, its layers in an owned array with the current layer, the current and export frames,
// and the events of its layer array. The layer operations and the render passes over the layer
// tree come with the layers.
#include <cstdint>

#include "base/CallbackList.h"
#include "base/String.h"
#include "framework/widgets/TreeNodes.h"
#include "projects/model/ILayer.h"
#include "projects/model/Instance.h"
#include "projects/model/NameMixin.h"
#include "projects/model/OwnedArray.h"

namespace Ostrel::Projects {

class IFootage;
class Project;

class IComposite : public Detail::NameMixin<Detail::InstanceBindBase<IComposite, Project>> {
public:
    using TreeNode = Zorbel::Windows::Window;
    using LayerPtr = Qel::IntrusivePtr<ILayer>;
    using LayerList = Qel::CallbackList<void(IComposite&, const LayerPtr&, const void*)>;

    static inline const char kTypeTag = 0;

    ~IComposite() override;

    virtual const void* GetTypeId() const { return &kTypeTag; }
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }
    virtual Qel::ConstString<char> GetTypeName() const = 0;
    virtual Qel::IntrusivePtr<IComposite> Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const = 0;
    // The passes at a frame position (frame number shifted left by 16).
    virtual void Render(int64_t time) { (void)time; }
    virtual void RenderOverlay(int64_t time) { (void)time; }
    // Relabels the explorer row and announces the change on the project (main thread).
    virtual void NotifyChanged(const void* sender);
    // The name, else the kind's word in brackets.
    virtual Qel::String<char16_t> GetDisplayName() const;

    IComposite* GetParent() const;
    // Returns the previous parent.
    IComposite* SetParent(IComposite* parent);

    // The explorer's row for this composite; set and cleared by the explorer, never owned.
    TreeNode* GetTreeNode() const;
    void SetTreeNode(TreeNode* node);

    // The composite the tools work in: this one (entering sub-composites is carried, not done).
    Qel::IntrusivePtr<IComposite> GetActiveComposite() { return Qel::IntrusivePtr<IComposite>(this); }
    Qel::IntrusivePtr<IComposite> GetEnteredComposite() const;
    // Drops the chain of entered composites.
    void ClearEnteredChain();
    // Where composite is entered below this one, drops the chain from there and announces the
    // project's new active composite; nothing otherwise.
    void LeaveComposite(IComposite* composite, const void* sender);

    LayerPtr GetCurrentLayer() const;
    LayerPtr GetActiveLayer() const { return GetCurrentLayer(); }
    // Makes layer current and announces it (null sender); nothing when it already is.
    void SetCurrentLayer(const LayerPtr& layer);

    // The frame shown for this composite (main thread) and the frame of a running export.
    int32_t GetCurrentFrame() const { return currentFrame_; }
    void SetCurrentFrame(int32_t frame) { currentFrame_ = frame; }
    int32_t GetExportFrame() const;
    void SetExportFrame(int32_t frame);

    // The project's removal handling tells every composite: its layers let go of the footage or
    // composite, each as a step of the removal's undo group.
    void OnFootageErased(IFootage* footage, const void* sender);
    void OnCompositeErased(IComposite* composite, const void* sender);

    Detail::Array<ILayer, IComposite>& GetLayers() { return layers_; }

    // The layer array's notices (Detail::Array calls these).
    void OnArrayItemAdded(const LayerPtr& layer, const void* sender);
    void OnArrayItemRemoved(const LayerPtr& layer, const void* sender);
    void OnArrayItemMoved(const LayerPtr& layer, const void* sender);

    LayerList OnLayerAdded;
    LayerList OnLayerRemoved;
    LayerList OnLayerMoved;
    Qel::CallbackList<void(IComposite&, const LayerPtr&, const void*)> OnCurrentLayerChanged;
    Qel::CallbackList<void(IComposite&, int, const void*)> OnCurrentFrameChanged;

protected:
    IComposite(Project* owner, IComposite* parent);
    // The copy made by Clone: name and frames from source, no layers.
    IComposite(const IComposite& source, Project* owner, TreeNode* treeNode, IComposite* parent);

    void OnNameChanged(const void* sender) override { NotifyChanged(sender); }
    virtual const char16_t* UnnamedText() const { return u"(Composite)"; }

private:
    TreeNode* treeNode_ = nullptr;
    Qel::String<char> identifier_;
    Qel::String<char> parentIdentifier_;
    IComposite* parent_ = nullptr;
    Qel::IntrusivePtr<IComposite> entered_;
    LayerPtr currentLayer_;
    int32_t currentFrame_ = 0;
    int32_t exportFrame_ = 0;
    Detail::Array<ILayer, IComposite> layers_;
};

using CompositePtr = Qel::IntrusivePtr<IComposite>;

} // namespace Ostrel::Projects
