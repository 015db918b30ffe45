#include "export/MovieFrameConversion.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Ostrel::Export {

namespace {

// Two source pixels of each of two rows give one output pixel. The bytes of a pair of pixels,
// read as one little-endian 64-bit word, are R0 G0 B0 A0 R1 G1 B1 A1 from the low end; the
// even bytes (R, B) and the odd bytes (G, A) are spread into 16-bit lanes so that four pixels
// add up without carrying into a neighbour (4 x 255 < 65536).
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;

bool g_useVectorPath = true;

// Frames below this many output pixels are not worth waking the workers for.
constexpr uint64_t kPooledPixels = 1u << 16;
// Rows per block that the workers take in turn: small enough that a worker the loaded machine
// keeps waiting holds up little of the frame.
constexpr uint32_t kBlocksPerWorker = 8;

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One output pixel from two pixels of each row, as B | G << 8 | R << 16.
inline uint32_t HalvePixel(const uint8_t* lower, const uint8_t* upper)
{
    const uint64_t a = Load64(lower);
    const uint64_t b = Load64(upper);
    uint64_t even = (a & kEvenBytes) + (b & kEvenBytes);               // lanes R0, B0, R1, B1
    uint64_t odd = ((a >> 8) & kEvenBytes) + ((b >> 8) & kEvenBytes); // lanes G0, A0, G1, A1
    even += even >> 32;                                                // lanes R, B
    odd += odd >> 32;                                                  // lane G
    // Each lane holds at most 4 x 255, so its sum over 4 is bits 2..9 of the lane.
    return uint32_t((even >> 18) & 0xFF) | uint32_t(odd << 6 & 0xFF00) | uint32_t(even << 14 & 0xFF0000);
}

inline void Store32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof value); }

// R | G << 8 | B << 16 | A << 24 to B | G << 8 | R << 16.
inline uint32_t RgbaToBgr(uint32_t v) { return (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16; }

void HalveRow(const uint8_t* lower, const uint8_t* upper, uint8_t* out, uint32_t width)
{
    uint32_t x = 0;
#if defined(__SSE2__)
    // Four source pixels of each row give two output pixels: the rows are added in 16-bit
    // lanes, then each pixel to its neighbour, and the sums shifted down by 2.
    const __m128i zero = _mm_setzero_si128();
    for (; g_useVectorPath && x + 4 <= width; x += 4, lower += 32, upper += 32, out += 12) {
        uint32_t p[4];
        for (int half = 0; half < 2; ++half) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 16 * half));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 16 * half));
            const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            // Lanes 0..3 of each: pixel 0 + pixel 1 of that pair.
            const __m128i sumLow = _mm_add_epi16(low, _mm_srli_si128(low, 8));
            const __m128i sumHigh = _mm_add_epi16(high, _mm_srli_si128(high, 8));
            const __m128i both = _mm_srli_epi16(_mm_unpacklo_epi64(sumLow, sumHigh), 2);
            const __m128i bytes = _mm_packus_epi16(both, zero);
            p[2 * half] = RgbaToBgr(uint32_t(_mm_cvtsi128_si32(bytes)));
            p[2 * half + 1] = RgbaToBgr(uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4))));
        }
        Store32(out, p[0] | p[1] << 24);
        Store32(out + 4, p[1] >> 8 | p[2] << 16);
        Store32(out + 8, p[2] >> 16 | p[3] << 8);
    }
#endif
    // Four output pixels fill three 32-bit words.
    for (; x + 4 <= width; x += 4, lower += 32, upper += 32, out += 12) {
        const uint32_t p0 = HalvePixel(lower, upper);
        const uint32_t p1 = HalvePixel(lower + 8, upper + 8);
        const uint32_t p2 = HalvePixel(lower + 16, upper + 16);
        const uint32_t p3 = HalvePixel(lower + 24, upper + 24);
        Store32(out, p0 | p1 << 24);
        Store32(out + 4, p1 >> 8 | p2 << 16);
        Store32(out + 8, p2 >> 16 | p3 << 8);
    }
    for (; x < width; ++x, lower += 8, upper += 8, out += 3) {
        const uint32_t p = HalvePixel(lower, upper);
        out[0] = uint8_t(p);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p >> 16);
    }
}

void CopyRow(const uint8_t* in, uint8_t* out, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void ConvertRows(const Qel::Imaging::BitmapInfo& source, const Qel::Imaging::BitmapInfo& output, bool halve,
                 uint32_t first, uint32_t last)
{
    const auto* in = static_cast<const uint8_t*>(source.pixels);
    auto* out = static_cast<uint8_t*>(output.pixels);
    for (uint32_t y = first; y < last; ++y) {
        uint8_t* row = out + size_t(y) * output.pitch;
        if (halve) {
            const uint8_t* lower = in + size_t(2 * y) * source.pitch;
            HalveRow(lower, lower + source.pitch, row, output.width);
        } else {
            CopyRow(in + size_t(y) * source.pitch, row, output.width);
        }
    }
}

} // namespace

bool& UseVectorPathForTesting() { return g_useVectorPath; }

bool ConvertReadBackToDib(const Qel::Imaging::BitmapInfo& source, const Qel::Imaging::BitmapInfo& output, bool halve,
                          Qel::Threading::ThreadPool* pool)
{
    if (source.format != Qel::Imaging::kFormatA8B8G8R8 || output.format != Qel::Imaging::kFormatR8G8B8
        || !source.pixels || !output.pixels)
        return false;
    const uint64_t factor = halve ? 2 : 1;
    if (uint64_t(output.width) * factor > source.width || uint64_t(output.height) * factor > source.height)
        return false;
    const uint32_t height = output.height;
    const uint32_t workers = pool ? pool->GetWorkerCount() : 0;
    if (workers <= 1 || uint64_t(output.width) * height < kPooledPixels) {
        ConvertRows(source, output, halve, 0, height);
        return true;
    }
    // Every row is written by exactly one block, from the same source rows as on one thread.
    const uint32_t grain = std::max<uint32_t>(1, height / (workers * kBlocksPerWorker));
    std::atomic<uint32_t> next{0};
    auto take = [&](const Qel::Threading::Range<uint32_t>&) {
        for (;;) {
            const uint32_t first = next.fetch_add(grain, std::memory_order_relaxed);
            if (first >= height)
                return;
            ConvertRows(source, output, halve, first, std::min(height - first, grain) + first);
        }
    };
    const uint32_t blocks = (height + grain - 1) / grain;
    pool->RunParallelFor(Qel::Threading::Range<uint32_t>{0, std::min(blocks, workers)}, take);
    return true;
}

} // namespace Ostrel::Export
