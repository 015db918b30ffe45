// The JPEG decoder over arbitrary bytes: it must fail or succeed cleanly, never read outside
// its input or leave the bitmap locked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/BuiltinMemoryStream.h"
#include "imaging/JpegDecoder.h"
#include "support/BoundedBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    Qel::BuiltinMemoryStream stream(data, uint32_t(size));
    TestSupport::BoundedBitmap bitmap;
    Qel::Imaging::JpegBitmapDecoder<Qel::BuiltinMemoryStream> decoder(&stream, &bitmap);
    const bool ok = decoder.Decode();
    if (decoder.IsBitmapLocked())
        Qel::Imaging::UnlockBitmap(bitmap);
    if (bitmap.lockCount != 0)
        std::abort();
    if (ok && bitmap.info.format != Qel::Imaging::kFormatR8G8B8)
        std::abort();
    return 0;
}
