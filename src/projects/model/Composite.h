#pragma once
// The two kinds of composite-tree node: Composite, a scene of layers seen through its own
// camera, with a frame rate and a background colour, all in its settings record; and
// CompositeSet, a folder of composites with a name and a place in the tree and no layers.
#include "projects/file/CompositeProperty.h"
#include "projects/model/IComposite.h"
#include "projects/model/PropertyMixin.h"

namespace Ostrel::Projects {

class Composite : public Detail::DerivedPropertyMixin<Composite, CompositeProperty, IComposite> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "Composite";

    // A new composite starts with the project's camera values merged into the default record.
    explicit Composite(Project* owner = nullptr, IComposite* parent = nullptr);
    // The copy made by Clone: the name, frames and record; no layers.
    Composite(const Composite& source, Project* owner, TreeNode* treeNode, IComposite* parent);

    // The composite itself when node is one, else null.
    static Composite* Cast(IComposite* node)
    {
        return node && node->IsKindOf(&kTypeTag) ? static_cast<Composite*>(node) : nullptr;
    }
    static const Composite* Cast(const IComposite* node)
    {
        return node && node->IsKindOf(&kTypeTag) ? static_cast<const Composite*>(node) : nullptr;
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IComposite::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    Qel::IntrusivePtr<IComposite> Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const override;

    // "Composite": the three attributes, the record, then "Layers" with every layer's element.
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    // The attributes, the record (stored quietly) and the layers, each kind created by its
    // element name and appended without a step; unknown elements are skipped.
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;

private:
    bool ReadLayersXml(ProjectXmlContext& context, Qel::XmlReader& reader);
};

class CompositeSet final : public IComposite {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "CompositeSet";

    explicit CompositeSet(Project* owner = nullptr, IComposite* parent = nullptr) : IComposite(owner, parent) {}
    CompositeSet(const CompositeSet& source, Project* owner, TreeNode* treeNode, IComposite* parent)
        : IComposite(source, owner, treeNode, parent)
    {
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IComposite::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    Qel::IntrusivePtr<IComposite> Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const override;

    // "CompositeSet" with the three attributes and no children; children read are skipped.
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;

protected:
    const char16_t* UnnamedText() const override { return u"(Folder)"; }
};

// A new composite-tree node of the kind whose element is named elementName ("Composite" or
// "CompositeSet"), owned by owner, at the top level; null for any other name or when memory ran
// out.
Qel::IntrusivePtr<IComposite> CreateCompositeOfType(Qel::ConstString<char> elementName, Project* owner);

// A new layer of the kind whose element is named elementName ("2DLayer", "3DLayer",
// "CompositeLayer", "MovieLayer", "SoundLayer"), owned by owner, without a parent; null for any
// other name or when memory ran out.
Qel::IntrusivePtr<ILayer> CreateLayerOfType(Qel::ConstString<char> elementName, IComposite* owner);

} // namespace Ostrel::Projects
