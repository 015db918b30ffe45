// Feeds arbitrary bytes to the reader of a layer's "DepthPrim" element, starting on the first
// element of the input whatever its name, then rasterises what was read over a small picture.
// Nothing may read outside the input or the grid; lines must come out ordered with their cached
// geometry, and the grid must be whole (one depth per vertex of its region) or empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "support/DepthPrimTesting.h"

using namespace Ostrel::Projects;

namespace {
// Rasterising a hundred thousand triangles, a grid of a gigabyte or a span table of as many rows
// (all legal under the block cap) would spend the budget on one input; the reader is what is
// fuzzed here, and the rasteriser's bounds on small inputs.
constexpr uint32_t kMaxTrianglesToRaster = 256;
constexpr int64_t kMaxExtent = 4096;

bool SmallEnough(const _2DFootage::DepthPrim& prim)
{
    if (prim.triangles.Count() > kMaxTrianglesToRaster)
        return false;
    int64_t lo = 0, hi = 16, top = 0, bottom = 12;
    for (const auto& v : prim.vertices) {
        lo = std::min<int64_t>(lo, v.x);
        hi = std::max<int64_t>(hi, v.x);
        top = std::min<int64_t>(top, v.y);
        bottom = std::max<int64_t>(bottom, v.y);
    }
    if (hi - lo > kMaxExtent || bottom - top > kMaxExtent)
        return false;
    for (const auto& t : prim.triangles) {
        const int64_t y0 = std::min({t.corners[0].y, t.corners[1].y, t.corners[2].y});
        const int64_t y1 = std::max({t.corners[0].y, t.corners[1].y, t.corners[2].y});
        // Tables too large for the cap are refused cheaply; those just under it are not.
        if (y1 - y0 > kMaxExtent && y1 - y0 < (int64_t(1) << 28))
            return false;
    }
    return true;
}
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
        TestSupport::PrimLayer layer;
        layer.SetPicture({0, 0, 16, 12});
        layer.prim->Load(reader);
        for (const auto& line : layer.prim->lines) {
            if (line.b < line.a || !(line == _2DFootage::DepthPrim::MakeLine(line.a, line.b)))
                std::abort();
        }
        if (!SmallEnough(*layer.prim))
            return 0;
        layer.prim->Update();
        const auto& depth = layer.prim->GetWorkDepth();
        const auto& mask = layer.prim->GetWorkMask();
        if (depth.region != mask.region || depth.values.Count() != depth.region.CellCount())
            std::abort();
        Qel::XmlWriter writer;
        if (!layer.prim->Save(writer))
            std::abort();
        return 0;
    }
    return 0;
}
