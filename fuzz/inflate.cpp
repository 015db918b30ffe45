// Inflates arbitrary bytes as a zlib stream. The first byte picks the size of the input spans;
// the table-driven and the tree-walking decoding must agree on every input.
#include "imaging/Inflate.h"
#include "support/InflateHarness.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Enough for any stream from a small input; more output is refused like surplus image data.
constexpr size_t kMaxOutput = size_t(16) << 20;

TestSupport::InflateResult Run(const std::vector<uint8_t>& stream, size_t span, Qel::Imaging::Png::Inflater::Decoding decoding)
{
    TestSupport::CountingAllocator allocator;
    TestSupport::SpanSource source(stream, span);
    TestSupport::VectorSink sink(kMaxOutput);
    TestSupport::InflateResult result;
    {
        Qel::Imaging::Png::Inflater inflater(allocator, source, sink);
        inflater.SetDecoding(decoding);
        result.ok = inflater.Inflate();
    }
    allocator.ReleaseBlocks();
    if (allocator.Live() != 0)
        std::abort(); // memory that the inflater did not hand back
    result.bytes = std::move(sink.bytes);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t span = data[0] < 128 ? 1 + data[0] % 16 : 4096;
    const std::vector<uint8_t> stream(data + 1, data + size);
    using Decoding = Qel::Imaging::Png::Inflater::Decoding;
    const auto tables = Run(stream, span, Decoding::Tables);
    const auto tree = Run(stream, span, Decoding::TreeWalk);
    if (tables.ok != tree.ok || tables.bytes != tree.bytes)
        std::abort();
    return 0;
}
