#include "projects/model/Composite.h"

namespace Ostrel::Projects {

Composite::Composite(const Composite& source, Project* owner, TreeNode* treeNode, IComposite* parent)
    : DerivedPropertyMixin(source, owner, treeNode, parent)
{
    StoreProperty(source.GetProperty());
}

Qel::IntrusivePtr<IComposite> Composite::Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const
{
    return Qel::MakeCounted<Composite>(*this, owner, treeNode, parent);
}

Qel::IntrusivePtr<IComposite> CompositeSet::Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const
{
    return Qel::MakeCounted<CompositeSet>(*this, owner, treeNode, parent);
}

} // namespace Ostrel::Projects
