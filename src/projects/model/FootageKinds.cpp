#include "projects/model/FootageKinds.h"

#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

Qel::IntrusivePtr<IFootage> FootageSet::Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const
{
    return Qel::MakeCounted<FootageSet>(*this, owner, viewLink, parent);
}

bool FootageSet::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("FootageSet");
    ok = WriteCommonAttributes(context, writer) && ok;
    return writer.EndElement() && ok;
}

bool FootageSet::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    return ReadElement(reader);
}

Qel::IntrusivePtr<IFootage> CreateFootageOfType(Qel::ConstString<char> elementName, Project* owner)
{
    if (elementName.Equals("2DFootage"))
        return Qel::MakeCounted<_2DFootage>(owner, nullptr);
    if (elementName.Equals("3DFootage"))
        return Qel::MakeCounted<_3DFootage>(owner, nullptr);
    if (elementName.Equals("FootageSet"))
        return Qel::MakeCounted<FootageSet>(owner, nullptr);
    if (elementName.Equals("MovieFootage"))
        return Qel::MakeCounted<MovieFootage>(owner, nullptr);
    if (elementName.Equals("SoundFootage"))
        return Qel::MakeCounted<SoundFootage>(owner, nullptr);
    return Qel::IntrusivePtr<IFootage>();
}

} // namespace Ostrel::Projects
