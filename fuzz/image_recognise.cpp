// Recognition and loading by type over arbitrary bytes: the first bytes choose the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/BuiltinMemoryStream.h"
#include "imaging/ImageFile.h"
#include "support/BoundedBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    Qel::BuiltinMemoryStream stream(data, uint32_t(size));
    TestSupport::BoundedBitmap bitmap;
    Qel::Imaging::BitmapFileSource source;
    source.stream = &stream;
    Qel::Imaging::ReadBitmapFile(source, bitmap);
    if (bitmap.lockCount != 0)
        std::abort();
    return 0;
}
