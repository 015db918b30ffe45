#include "projects/depth/DepthClipboard.h"

#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"

namespace Ostrel::Projects {

namespace {

void Publish(const Qel::IntrusivePtr<Clipboard2DFootageDepthMapData>& payload)
{
    if (payload)
        Zorbel::SetClipboardData(payload.Get());
}

} // namespace

void Clipboard2DFootageDepthMapData::StoreDepthMap(const _2DFootage::DepthMap& map)
{
    const Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Qel::MakeCounted<Clipboard2DFootageDepthMapData>();
    if (payload && map.CopyPublished(&payload->depth, nullptr))
        Publish(payload);
}

void Clipboard2DFootageDepthMapData::StoreDepthPrim(const _2DFootage::DepthPrim& prim)
{
    const _2DFootage::DepthPrim::Map& published = prim.GetPublishedDepth();
    if (!published.IsValid())
        return;
    const Qel::IntrusivePtr<Clipboard2DFootageDepthMapData> payload = Qel::MakeCounted<Clipboard2DFootageDepthMapData>();
    if (payload && payload->depth.Assign(published))
        Publish(payload);
}

} // namespace Ostrel::Projects
