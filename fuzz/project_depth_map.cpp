// Feeds arbitrary bytes to the reader of a layer's "DepthMap" element, starting on the first
// element of the input whatever its name. Nothing may read outside the input, and the depth map
// must come out with no lattice or a whole one: at least one node each way, one finite value per
// node, laid over its image region as its settings lay it. Saving it again must work.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/DepthMap.h"
#include "projects/model/ProjectXmlContext.h"

using namespace Ostrel::Projects;

namespace {
constexpr uint32_t kMaxNodesToSave = 1u << 16;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    const auto text = Qel::ConstString<char>::Units(reinterpret_cast<const char*>(data), uint32_t(size));
    Qel::XmlReader reader(text);
    while (reader.Next()) {
        if (!reader.IsStart())
            continue;
        Qel::IntrusivePtr<_2DFootage::DepthMap> depth = Qel::MakeCounted<_2DFootage::DepthMap>();
        depth->Load(reader);
        if (const auto lattice = depth->GetLattice()) {
            if (lattice->region.IsEmpty() || lattice->values.Count() != lattice->region.CellCount())
                std::abort();
            if (lattice->region != Detail::VertexRegion::ToLatticeNodes(depth->GetLatticeProperty(),
                                                                         depth->GetPhysicalImageRegion()))
                std::abort();
            for (const double value : lattice->values) {
                if (!std::isfinite(value))
                    std::abort();
            }
        }
        const auto property = depth->GetProperty();
        if (property.resolution < _2DFootage::DepthMap::kMinResolution ||
            property.resolution > _2DFootage::DepthMap::kMaxResolution)
            std::abort();
        // A lattice of millions of nodes (legal under the block cap) would spend the whole
        // budget printing numbers; the writer is not what is fuzzed here.
        const auto lattice = depth->GetLattice();
        if (lattice && lattice->values.Count() > kMaxNodesToSave)
            return 0;
        ProjectXmlContext context;
        Qel::XmlWriter writer;
        if (!depth->Save(writer, context))
            std::abort();
        return 0;
    }
    return 0;
}
