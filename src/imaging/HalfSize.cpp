#include "imaging/HalfSize.h"

#include <cstring>

namespace Qel::Imaging {

namespace {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

// Each averager takes the first of two horizontally adjacent pixels in the upper row (top) and
// in the lower row (bottom) and writes one pixel.

// Two ARGB pixels loaded as one 64-bit word: the bytes B and R of both pixels sit in four 16-bit
// lanes, G and A in four more after a shift. Four 8-bit values sum to at most 1020, so lanes
// never carry into each other.
struct Average8888 {
    static constexpr unsigned kBytes = 4;
    static constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    static uint32_t Sum(const uint8_t* top, const uint8_t* bottom, uint32_t keep)
    {
        const uint64_t a = Load64(top);
        const uint64_t b = Load64(bottom);
        uint64_t even = (a & kLanes) + (b & kLanes);
        uint64_t odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes);
        even += even >> 32; // left pixel's lanes plus the right pixel's
        odd += odd >> 32;
        const uint32_t e = uint32_t(even >> 2) & 0x00FF00FF;
        const uint32_t o = uint32_t(odd >> 2) & 0x00FF00FF;
        return (e | o << 8) & keep;
    }
};

struct AverageArgb : Average8888 {
    static void Run(const uint8_t* top, const uint8_t* bottom, uint8_t* out)
    {
        const uint32_t v = Sum(top, bottom, 0xFFFFFFFF);
        std::memcpy(out, &v, 4);
    }
};

// The X byte of the result is 0 whatever the sources hold.
struct AverageXrgb : Average8888 {
    static void Run(const uint8_t* top, const uint8_t* bottom, uint8_t* out)
    {
        const uint32_t v = Sum(top, bottom, 0x00FFFFFF);
        std::memcpy(out, &v, 4);
    }
};

struct AverageRgb24 {
    static constexpr unsigned kBytes = 3;
    static void Run(const uint8_t* top, const uint8_t* bottom, uint8_t* out)
    {
        // Everything is read before anything is stored, so the compiler need not reload after
        // a store that might alias the source.
        uint8_t t[6], b[6];
        std::memcpy(t, top, 6);
        std::memcpy(b, bottom, 6);
        const uint8_t result[3] = {uint8_t((t[0] + t[3] + b[0] + b[3]) >> 2), uint8_t((t[1] + t[4] + b[1] + b[4]) >> 2),
                                   uint8_t((t[2] + t[5] + b[2] + b[5]) >> 2)};
        std::memcpy(out, result, 3);
    }
};

struct Average2101010 {
    static constexpr unsigned kBytes = 4;
    static void Run(const uint8_t* top, const uint8_t* bottom, uint8_t* out)
    {
        const uint32_t p[4] = {Load32(top), Load32(top + 4), Load32(bottom), Load32(bottom + 4)};
        uint32_t b = 0, g = 0, r = 0, a = 0;
        for (uint32_t v : p) {
            b += v & 0x3FF;
            g += (v >> 10) & 0x3FF;
            r += (v >> 20) & 0x3FF;
            a += v >> 30;
        }
        const uint32_t v = (a >> 2) << 30 | (r >> 2) << 20 | (g >> 2) << 10 | (b >> 2);
        std::memcpy(out, &v, 4);
    }
};

// Pixels of Words 16-bit channels; sums stay in 32 bits.
template <unsigned Words>
struct AverageWords {
    static constexpr unsigned kBytes = Words * 2;
    static void Run(const uint8_t* top, const uint8_t* bottom, uint8_t* out)
    {
        for (unsigned k = 0; k < Words; ++k) {
            const uint32_t sum = uint32_t(Load16(top + 2 * k)) + Load16(top + kBytes + 2 * k) + Load16(bottom + 2 * k) +
                                 Load16(bottom + kBytes + 2 * k);
            Store16(out + 2 * k, sum >> 2);
        }
    }
};

// Source clipping first, then the halved size against the destination; false when nothing is
// left to write.
bool ClipHalf(const BitmapInfo& dst, const Position& dp, const Size& size, const BitmapInfo& src,
              const Position& sp, Size& out)
{
    uint32_t w = size.width, h = size.height;
    if (!ClipSpan(sp.x, src.width, w) || !ClipSpan(sp.y, src.height, h))
        return false;

    if (dp.x >= dst.width)
        return false;
    uint32_t dw = w >> 1;
    if (dw > dst.width - dp.x)
        dw = dst.width - dp.x;
    else if (w < 2)
        return false;
    if (dp.y >= dst.height)
        return false;
    uint32_t dh = h >> 1;
    if (dh > dst.height - dp.y)
        dh = dst.height - dp.y;
    else if (h < 2)
        return false;
    out = {dw, dh};
    return true;
}

template <class Averager>
void HalveLoop(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src, const Position& sp)
{
    Size half;
    if (!ClipHalf(dst, dp, size, src, sp, half))
        return;
    constexpr size_t kBytes = Averager::kBytes;
    const auto* srcBase = static_cast<const uint8_t*>(src.pixels);
    auto* dstBase = static_cast<uint8_t*>(dst.pixels);
    for (uint32_t r = 0; r < half.height; ++r) {
        const uint8_t* top = srcBase + size_t(sp.y + 2 * r) * src.pitch + size_t(sp.x) * kBytes;
        const uint8_t* bottom = top + src.pitch;
        uint8_t* out = dstBase + size_t(dp.y + r) * dst.pitch + size_t(dp.x) * kBytes;
        for (uint32_t c = 0; c < half.width; ++c, top += 2 * kBytes, bottom += 2 * kBytes, out += kBytes)
            Averager::Run(top, bottom, out);
    }
}

} // namespace

HalfSizeConverter FindHalfSizeConverter(PixelFormat format)
{
    switch (format) {
    case kFormatR8G8B8: return &HalveLoop<AverageRgb24>;
    case kFormatA8R8G8B8: return &HalveLoop<AverageArgb>;
    case kFormatX8R8G8B8: return &HalveLoop<AverageXrgb>;
    case kFormatA2R10G10B10: return &HalveLoop<Average2101010>;
    case kFormatA16B16G16R16: return &HalveLoop<AverageWords<4>>;
    case kFormatR16G16B16: return &HalveLoop<AverageWords<3>>;
    default: return nullptr;
    }
}

void HalfSize(const BitmapInfo& destination, const Position& destinationPosition, const Size& size,
              const BitmapInfo& source, const Position& sourcePosition)
{
    if (destination.format != source.format)
        return;
    if (const HalfSizeConverter halve = FindHalfSizeConverter(source.format))
        halve(destination, destinationPosition, size, source, sourcePosition);
}

} // namespace Qel::Imaging
