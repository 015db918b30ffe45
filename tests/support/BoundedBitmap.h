#pragma once
// A bitmap that refuses pictures above a pixel budget, for fuzz targets: a header may announce
// 65535 x 65535 pixels legitimately, and decoding that much from a few bytes only wastes the
// fuzzer's time.
#include <cstdint>

#include "base/Memory.h"
#include "imaging/Bitmap.h"

namespace TestSupport {

class BoundedBitmap : public Qel::Imaging::Bitmap<Qel::Allocator> {
public:
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 20;

    using Base = Qel::Imaging::Bitmap<Qel::Allocator>;
    using Size = Qel::Imaging::Size;

    bool Create(uint32_t paletteFormat, uint32_t format, const Size& size, uint32_t pitch) override
    {
        return Fits(size) && Base::Create(paletteFormat, format, size, pitch);
    }
    bool Create(uint32_t paletteFormat, uint32_t format, const Size& size) override
    {
        return Fits(size) && Base::Create(paletteFormat, format, size);
    }
    bool Create(uint32_t format, const Size& size, uint32_t pitch) override
    {
        return Fits(size) && Base::Create(format, size, pitch);
    }
    bool Create(uint32_t format, const Size& size) override { return Fits(size) && Base::Create(format, size); }

private:
    static bool Fits(const Size& size) { return uint64_t(size.width) * size.height <= kMaxPixels; }
};

} // namespace TestSupport
