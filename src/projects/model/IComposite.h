#pragma once
// A node of the project's composite tree: a composite (a scene of layers) or a composite folder.
// This holds what every node shares: its name, owner and parent folder, the explorer row that
// shows it, its layers in an owned array with the current layer, the current and export frames,
// and the events of its layer array, and offers the layer operations that the windows use:
// choose and pick the current layer, duplicate, move and erase layer subtrees, and the render,
// overlay and export passes over the layer tree.
//
// Layers form a second tree inside the flat layer list: each has a parent layer or none (a root
// layer). A new child goes after the last existing child of its parent (InsertIndex).
#include <cstdint>

#include "base/CallbackList.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "framework/widgets/TreeNodes.h"
#include "projects/model/ILayer.h"
#include "projects/model/Instance.h"
#include "projects/model/NameMixin.h"
#include "projects/model/OwnedArray.h"

namespace Ostrel::Projects {

class IFootage;
class Project;
class ProjectXmlContext;

class IComposite : public Detail::NameMixin<Detail::InstanceBindBase<IComposite, Project>> {
public:
    using TreeNode = Zorbel::Windows::Window;
    using LayerPtr = Qel::IntrusivePtr<ILayer>;
    using LayerList = Qel::CallbackList<void(IComposite&, const LayerPtr&, const void*)>;
    using Layers = Qel::Array<LayerPtr>;

    // The insert position that appends.
    static constexpr uint32_t kAppend = 0xFFFFFFFFu;
    // How deep composites may draw one another through composite layers; deeper draws are cut
    // off, so a binding cycle that slipped past the checks cannot recurse without end.
    static constexpr int kMaxRenderNesting = 32;

    static inline const char kTypeTag = 0;

    ~IComposite() override;

    virtual const void* GetTypeId() const { return &kTypeTag; }
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }
    virtual Qel::ConstString<char> GetTypeName() const = 0;
    virtual Qel::IntrusivePtr<IComposite> Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const = 0;
    // The passes at a frame position (frame number shifted left by 16): each root layer's pass,
    // from the last root layer to the first. While the project renders its view, the composite
    // it shows uses its own current frame instead of time.
    virtual void Render(int64_t time);
    virtual void RenderOverlay(int64_t time);
    // Hands the root layers to the running model export with this composite's camera distance.
    virtual void Export(int64_t time);
    // Relabels the explorer row and announces the change on the project (main thread).
    virtual void NotifyChanged(const void* sender);
    // The name, else the kind's word in brackets.
    virtual Qel::String<char16_t> GetDisplayName() const;
    // What a row of the composite list or a composite chooser shows: the name, else
    // "(Composite)" for folders too (the folder's own display name stays "(Folder)").
    Qel::String<char16_t> GetRowLabel() const;
    // The kind's element in the project file; the base writes nothing.
    virtual bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    // Reads the kind's element, the reader on its start (the base skips it); false when the
    // document ended first.
    virtual bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader);
    // After a whole document was read: finds the parent folder named by the parent identifier,
    // then lets every layer re-link.
    virtual void ResolveIdentifiers();

    // The identifier texts read at load (empty otherwise).
    Qel::String<char> GetIdentifier() const;
    Qel::String<char> GetParentIdentifier() const;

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
    // Makes the first layer that shows footage current; nothing when none does.
    void SelectLayerOfFootage(IFootage* footage);
    // Cycles through the layers from the one next to the current layer (forwards from index 0,
    // backwards from the last, when no layer is current) and makes the first visible layer
    // that the ray hits current. The current layer itself is not tested again.
    void PickLayer(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction, bool backwards);

    // One past the largest last-key frame number over the layers; 0 without keys.
    int32_t GetFrameCount() const;
    // Where a new layer goes: before `before` when given (kAppend when it is not here), else
    // after the last child of parent, else (no parent, no child, or that is the end) kAppend.
    uint32_t InsertIndex(const ILayer* parent, const ILayer* before) const;
    // A new 2D layer below parent at InsertIndex(parent, before), one undo step.
    Qel::IntrusivePtr<ILayer> AddNew2DLayer(ILayer* parent, ILayer* before, const void* sender);
    // Copies source (of this or another composite) below parent, then its children below the
    // copy, in their order. Each copy is its own step; a caller wanting one step groups them.
    LayerPtr DuplicateLayer(ILayer* source, ILayer::ViewLink* viewLink, ILayer* parent, ILayer* before,
                            const void* sender);
    // Moves layer to InsertIndex(parent, before) and makes parent its parent, one step. A layer
    // of another composite, or a parent that is the layer, lies below it or belongs elsewhere,
    // changes nothing. Returns the layer.
    LayerPtr MoveLayer(ILayer* layer, ILayer* parent, ILayer* before, const void* sender);
    // Erases the layer with everything below it, depth first, as one undo step; nothing outside
    // a project.
    void EraseLayerTree(ILayer* layer, const void* sender);
    // The root layers, and the children of parent, in list order.
    Layers CollectRootLayers() const;
    Layers CollectChildLayers(const ILayer* parent) const;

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
    const Detail::Array<ILayer, IComposite>& GetLayers() const { return layers_; }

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

    // The three attributes both kinds write first ("name", "identifier",
    // "parentCompositeIdentifier"), and their reading (stored quietly; others are ignored).
    bool WriteCommonAttributes(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    void ReadCommonAttribute(Qel::ConstString<char> name, const Qel::XmlReader& reader);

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
