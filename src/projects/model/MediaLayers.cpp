#include "projects/model/MediaLayers.h"

namespace Ostrel::Projects {

bool _3DLayer::WriteRecordXml(const _3DLayerProperty& record, Qel::XmlWriter& writer)
{
    bool ok = writer.BeginElement(_3DLayerProperty::ElementName());
    ok = record.transformDetail.WriteXml(writer) && ok;
    return writer.EndElement() && ok;
}

} // namespace Ostrel::Projects
