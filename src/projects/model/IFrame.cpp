#include "projects/model/IFrame.h"

namespace Ostrel::Projects {

bool IFrame::SaveXml(ProjectXmlContext&, Qel::XmlWriter&) const
{
    return true;
}

bool IFrame::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    return reader.SkipElement();
}

} // namespace Ostrel::Projects
