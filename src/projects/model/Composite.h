#pragma once
// The two kinds of composite-tree node: Composite, a scene with a frame rate and a background
// colour in its settings record, and CompositeSet, a folder of composites.
#include "projects/file/CompositeProperty.h"
#include "projects/model/IComposite.h"
#include "projects/model/PropertyMixin.h"

namespace Ostrel::Projects {

class Composite : public Detail::DerivedPropertyMixin<Composite, CompositeProperty, IComposite> {
public:
    static inline const char kTypeTag = 0;

    explicit Composite(Project* owner = nullptr, IComposite* parent = nullptr) : DerivedPropertyMixin(owner, parent) {}
    Composite(const Composite& source, Project* owner, TreeNode* treeNode, IComposite* parent);

    // The composite itself when node is one, else null.
    static Composite* Cast(IComposite* node)
    {
        return node && node->IsKindOf(&kTypeTag) ? static_cast<Composite*>(node) : nullptr;
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IComposite::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return "Composite"; }
    Qel::IntrusivePtr<IComposite> Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const override;
};

class CompositeSet final : public IComposite {
public:
    static inline const char kTypeTag = 0;

    explicit CompositeSet(Project* owner = nullptr, IComposite* parent = nullptr) : IComposite(owner, parent) {}
    CompositeSet(const CompositeSet& source, Project* owner, TreeNode* treeNode, IComposite* parent)
        : IComposite(source, owner, treeNode, parent)
    {
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IComposite::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return "CompositeSet"; }
    Qel::IntrusivePtr<IComposite> Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const override;

protected:
    const char16_t* UnnamedText() const override { return u"(Folder)"; }
};

} // namespace Ostrel::Projects
