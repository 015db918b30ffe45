// Decodes arbitrary bytes as a PNG file from memory, as the built-in pictures are decoded.
#include "imaging/PngDecoder.h"

#include "base/BuiltinMemoryStream.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Keeps a fuzzed IHDR from asking for pictures that only cost time to clear.
struct SmallAllocator {
    static constexpr size_t kLimit = size_t(64) << 20;
    static void* Alloc(size_t bytes) { return bytes > kLimit ? nullptr : std::malloc(bytes ? bytes : 1); }
    static void Free(void* block) { std::free(block); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    Qel::BuiltinMemoryStream stream(data, uint32_t(size));
    Qel::Imaging::Bitmap<SmallAllocator> bitmap;
    {
        Qel::Imaging::PngBitmapDecoder<Qel::BuiltinMemoryStream, SmallAllocator> decoder;
        decoder.SetStream(&stream);
        decoder.Decode(bitmap);
    }
    if (bitmap.lockCount != 0)
        std::abort(); // a decode must never leave the bitmap locked
    return 0;
}
