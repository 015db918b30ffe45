#include "projects/model/Composite.h"

#include "projects/model/CompositeLayer.h"
#include "projects/model/ItemListXml.h"
#include "projects/model/MediaLayers.h"
#include "projects/model/Project.h"
#include "projects/model/_2DLayer.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

Composite::Composite(Project* owner, IComposite* parent) : DerivedPropertyMixin(owner, parent)
{
    if (!owner)
        return;
    const ProjectProperty project = owner->GetProperty();
    ScopedLock lock(GetMutex());
    CompositeProperty record = GetProperty();
    CompositeProperty::MergeProjection(record.projectionParam, project);
    StoreProperty(record);
}

Composite::Composite(const Composite& source, Project* owner, TreeNode* treeNode, IComposite* parent)
    : DerivedPropertyMixin(source, owner, treeNode, parent)
{
    StoreProperty(source.GetProperty());
}

Qel::IntrusivePtr<IComposite> Composite::Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const
{
    return Qel::MakeCounted<Composite>(*this, owner, treeNode, parent);
}

bool Composite::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(kElementName);
    ok = WriteCommonAttributes(context, writer) && ok;
    ok = GetProperty().WriteXml(writer) && ok;
    ok = Detail::WriteItemListXml(context, writer, "Layers", GetLayers()) && ok;
    return writer.EndElement() && ok;
}

bool Composite::LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    while (reader.NextAttribute())
        ReadCommonAttribute(reader.Name(), reader);
    return ReadRecordChildren(reader, "Layers", [&](Qel::XmlReader& list) { return ReadLayersXml(context, list); });
}

bool Composite::ReadLayersXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    return Detail::ReadItemListXml(context, reader, GetLayers(),
                                   [this](Qel::ConstString<char> kind) { return CreateLayerOfType(kind, this); });
}

Qel::IntrusivePtr<IComposite> CompositeSet::Clone(Project* owner, TreeNode* treeNode, IComposite* parent) const
{
    return Qel::MakeCounted<CompositeSet>(*this, owner, treeNode, parent);
}

bool CompositeSet::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(kElementName);
    ok = WriteCommonAttributes(context, writer) && ok;
    return writer.EndElement() && ok;
}

bool CompositeSet::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    while (reader.NextAttribute())
        ReadCommonAttribute(reader.Name(), reader);
    return Detail::SkipChildElementsXml(reader);
}

Qel::IntrusivePtr<IComposite> CreateCompositeOfType(Qel::ConstString<char> elementName, Project* owner)
{
    if (elementName.Equals(Composite::kElementName))
        return Qel::MakeCounted<Composite>(owner, nullptr);
    if (elementName.Equals(CompositeSet::kElementName))
        return Qel::MakeCounted<CompositeSet>(owner, nullptr);
    return Qel::IntrusivePtr<IComposite>();
}

Qel::IntrusivePtr<ILayer> CreateLayerOfType(Qel::ConstString<char> elementName, IComposite* owner)
{
    if (elementName.Equals(_2DLayer::kElementName))
        return Qel::MakeCounted<_2DLayer>(owner, nullptr);
    if (elementName.Equals(_3DLayer::kElementName))
        return Qel::MakeCounted<_3DLayer>(owner);
    if (elementName.Equals(CompositeLayer::kElementName))
        return Qel::MakeCounted<CompositeLayer>(owner);
    if (elementName.Equals(MovieLayer::kElementName))
        return Qel::MakeCounted<MovieLayer>(owner);
    if (elementName.Equals(SoundLayer::kElementName))
        return Qel::MakeCounted<SoundLayer>(owner);
    return Qel::IntrusivePtr<ILayer>();
}

} // namespace Ostrel::Projects
