// Half-size reduction by 2 x 2 averaging, one loop per pixel format. The two 8-bit formats that
// the movie exporter and the glyph cache halve most (24-bit RGB and 32-bit ARGB/XRGB) also have
// vector loops, chosen once by what the processor offers; every loop gives the same bytes.
#include "imaging/HalfSize.h"

#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTREL_HALFSIZE_X86 1
#endif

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

// The rows of a halving after clipping: top-left source and destination bytes of each
// destination row r, and the destination size.
struct HalfRows {
    const uint8_t* source;
    size_t sourcePitch;
    uint8_t* destination;
    size_t destinationPitch;
    Size half;
};

template <size_t kBytes>
bool PrepareRows(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src, const Position& sp,
                 HalfRows& rows)
{
    if (!ClipHalf(dst, dp, size, src, sp, rows.half))
        return false;
    rows.source = static_cast<const uint8_t*>(src.pixels) + size_t(sp.y) * src.pitch + size_t(sp.x) * kBytes;
    rows.sourcePitch = src.pitch;
    rows.destination = static_cast<uint8_t*>(dst.pixels) + size_t(dp.y) * dst.pitch + size_t(dp.x) * kBytes;
    rows.destinationPitch = dst.pitch;
    return true;
}

// Destination pixels [first, count) of one row, one at a time.
template <class Averager>
void HalveSpan(const uint8_t* top, const uint8_t* bottom, uint8_t* out, uint32_t first, uint32_t count)
{
    constexpr size_t kBytes = Averager::kBytes;
    top += size_t(first) * 2 * kBytes;
    bottom += size_t(first) * 2 * kBytes;
    out += size_t(first) * kBytes;
    for (uint32_t c = first; c < count; ++c, top += 2 * kBytes, bottom += 2 * kBytes, out += kBytes)
        Averager::Run(top, bottom, out);
}

template <class Averager>
void HalveLoop(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src, const Position& sp)
{
    HalfRows rows;
    if (!PrepareRows<Averager::kBytes>(dst, dp, size, src, sp, rows))
        return;
    for (uint32_t r = 0; r < rows.half.height; ++r) {
        const uint8_t* top = rows.source + size_t(2 * r) * rows.sourcePitch;
        HalveSpan<Averager>(top, top + rows.sourcePitch, rows.destination + size_t(r) * rows.destinationPitch, 0,
                            rows.half.width);
    }
}

#ifdef OSTREL_HALFSIZE_X86

// Four destination pixels of 32 bits from eight source pixels of each row. Bytes widen to 16-bit
// lanes, the two rows and then the two pixels of each pair are added, and the sums shifted
// right by 2 narrow back to bytes: exactly the scalar sum of four, truncated.
template <uint32_t kKeep>
__attribute__((target("sse2"))) void Halve8888Sse2(const BitmapInfo& dst, const Position& dp, Size size,
                                                   const BitmapInfo& src, const Position& sp)
{
    using Averager = std::conditional_t<kKeep == 0xFFFFFFFFu, AverageArgb, AverageXrgb>;
    HalfRows rows;
    if (!PrepareRows<4>(dst, dp, size, src, sp, rows))
        return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi32(int32_t(kKeep));
    const uint32_t vectorEnd = rows.half.width & ~3u;
    for (uint32_t r = 0; r < rows.half.height; ++r) {
        const uint8_t* top = rows.source + size_t(2 * r) * rows.sourcePitch;
        const uint8_t* bottom = top + rows.sourcePitch;
        uint8_t* out = rows.destination + size_t(r) * rows.destinationPitch;
        for (uint32_t c = 0; c < vectorEnd; c += 4) {
            const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + size_t(c) * 8));
            const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + size_t(c) * 8 + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + size_t(c) * 8));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + size_t(c) * 8 + 16));
            // Vertical sums of source pixels 0-1, 2-3, 4-5 and 6-7.
            const __m128i v01 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
            const __m128i v23 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
            const __m128i v45 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i v67 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
            // Left pixels of each pair beside the right ones, then added.
            const __m128i d01 = _mm_add_epi16(_mm_unpacklo_epi64(v01, v23), _mm_unpackhi_epi64(v01, v23));
            const __m128i d23 = _mm_add_epi16(_mm_unpacklo_epi64(v45, v67), _mm_unpackhi_epi64(v45, v67));
            const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(d01, 2), _mm_srli_epi16(d23, 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(c) * 4), _mm_and_si128(packed, keep));
        }
        HalveSpan<Averager>(top, bottom, out, vectorEnd, rows.half.width);
    }
}

// Four destination pixels of 24 bits from eight source pixels (24 bytes) of each row. Byte
// shuffles put the same channel of the two pixels of a pair side by side, a multiply-add with
// ones adds them into 16-bit lanes, and the rows are added; the sums shifted right by 2 are
// packed to bytes and the unused fourth byte of each pixel is squeezed out.
__attribute__((target("ssse3"))) void Halve888Ssse3(const BitmapInfo& dst, const Position& dp, Size size,
                                                   const BitmapInfo& src, const Position& sp)
{
    HalfRows rows;
    if (!PrepareRows<3>(dst, dp, size, src, sp, rows))
        return;
    // Loads at byte 0 (pixels 0-3) and byte 8 (pixels 4-7 from its byte 4): nothing outside the
    // 24 bytes of the eight pixels is read.
    const __m128i pairsLow = _mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1);
    const __m128i pairsHigh = _mm_setr_epi8(4, 7, 5, 8, 6, 9, -1, -1, 10, 13, 11, 14, 12, 15, -1, -1);
    const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i ones = _mm_set1_epi8(1);
    const uint32_t vectorEnd = rows.half.width & ~3u;
    for (uint32_t r = 0; r < rows.half.height; ++r) {
        const uint8_t* top = rows.source + size_t(2 * r) * rows.sourcePitch;
        const uint8_t* bottom = top + rows.sourcePitch;
        uint8_t* out = rows.destination + size_t(r) * rows.destinationPitch;
        for (uint32_t c = 0; c < vectorEnd; c += 4) {
            const uint8_t* t = top + size_t(c) * 6;
            const uint8_t* b = bottom + size_t(c) * 6;
            const __m128i tLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
            const __m128i tHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8));
            const __m128i bLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            const __m128i bHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8));
            const __m128i d01 = _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(tLow, pairsLow), ones),
                                              _mm_maddubs_epi16(_mm_shuffle_epi8(bLow, pairsLow), ones));
            const __m128i d23 = _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(tHigh, pairsHigh), ones),
                                              _mm_maddubs_epi16(_mm_shuffle_epi8(bHigh, pairsHigh), ones));
            const __m128i packed = _mm_shuffle_epi8(
                _mm_packus_epi16(_mm_srli_epi16(d01, 2), _mm_srli_epi16(d23, 2)), squeeze);
            uint8_t* o = out + size_t(c) * 3;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
            const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
            std::memcpy(o + 8, &last, 4);
        }
        HalveSpan<AverageRgb24>(top, bottom, out, vectorEnd, rows.half.width);
    }
}

#endif

HalfSizeConverter Rgb24Loop()
{
#ifdef OSTREL_HALFSIZE_X86
    if (__builtin_cpu_supports("ssse3"))
        return &Halve888Ssse3;
#endif
    return &HalveLoop<AverageRgb24>;
}

template <uint32_t kKeep, class Averager>
HalfSizeConverter Loop8888()
{
#ifdef OSTREL_HALFSIZE_X86
    if (__builtin_cpu_supports("sse2"))
        return &Halve8888Sse2<kKeep>;
#endif
    return &HalveLoop<Averager>;
}

} // namespace

HalfSizeConverter FindHalfSizeConverter(PixelFormat format)
{
    switch (format) {
    case kFormatR8G8B8: {
        static const HalfSizeConverter loop = Rgb24Loop();
        return loop;
    }
    case kFormatA8R8G8B8: {
        static const HalfSizeConverter loop = Loop8888<0xFFFFFFFFu, AverageArgb>();
        return loop;
    }
    case kFormatX8R8G8B8: {
        static const HalfSizeConverter loop = Loop8888<0x00FFFFFFu, AverageXrgb>();
        return loop;
    }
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
