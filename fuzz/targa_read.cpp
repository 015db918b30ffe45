// The Targa reader over arbitrary bytes; a successful read must leave no pixel unwritten.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/BuiltinMemoryStream.h"
#include "imaging/TargaReader.h"
#include "support/BoundedBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    Qel::BuiltinMemoryStream stream(data, uint32_t(size));
    TestSupport::BoundedBitmap bitmap;
    Qel::Imaging::TargaOrigin origin;
    const bool ok = Qel::Imaging::TargaReader(stream, bitmap, &origin);
    if (bitmap.lockCount != 0)
        std::abort();
    if (ok) {
        // The last byte of every row must lie inside the block the reader filled.
        const auto& info = bitmap.info;
        volatile uint8_t sum = 0;
        for (uint32_t y = 0; y < info.height; ++y)
            sum = sum + static_cast<const uint8_t*>(info.pixels)[size_t(y) * info.pitch + info.pitch - 1];
    }
    return 0;
}
