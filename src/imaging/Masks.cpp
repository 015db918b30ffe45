#include "imaging/Masks.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/BulkWork.h"

namespace Qel::Imaging {

namespace {

// ---- Pixel tests ---------------------------------------------------------------------------
// Every test has the form ((pixel value ^ reference) & mask) != 0: the content test compares
// the channels that carry content with 0, the key test compares the whole value with the key.

struct PixelTest {
    unsigned bits = 0; // bits per pixel; 0 when the format has no test
    uint64_t reference = 0;
    uint64_t mask = 0;
};

PixelTest ContentTest(PixelFormat format)
{
    switch (format) {
    case kFormatL1: return {1, 0, 0x1};
    case kFormatL2: return {2, 0, 0x3};
    case kFormatL4: return {4, 0, 0xF};
    case kFormatL8: return {8, 0, 0xFF};
    case kFormatR8G8B8: return {24, 0, 0xFFFFFF};
    case kFormatX8R8G8B8: return {32, 0, 0xFFFFFFFF};          // the top byte counts
    case kFormatA8R8G8B8: return {32, 0, 0xFF000000};          // alpha
    case kFormatR5G6B5: return {16, 0, 0xFFFF};
    case kFormatL16: return {16, 0, 0xFFFF};
    case kFormatA1R5G5B5: return {16, 0, 0x8000};
    case kFormatA4R4G4B4: return {16, 0, 0xF000};
    case kFormatA2R10G10B10: return {32, 0, 0xC0000000};
    case kFormatA16B16G16R16: return {64, 0, 0xFFFF000000000000ull};
    case kFormatA8L8: return {16, 0, 0xFF00};
    case kFormatA4L4: return {8, 0, 0xF0};
    case kFormatR16G16B16: return {48, 0, 0xFFFFFFFFFFFFull};
    case kFormatA16L16: return {32, 0, 0xFFFF0000};
    default: return {};
    }
}

PixelTest KeyTest(PixelFormat format, uint32_t key)
{
    uint64_t value = 0;
    if (!ColorToPixelValue(format, key, value))
        return {};
    const unsigned bits = GetBitsPerPixel(format);
    const uint64_t all = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    return {bits, value, all};
}

// Repeats a per-pixel pattern of `bytes` bytes over a 64-bit word.
uint64_t Replicate(uint64_t v, unsigned bytes)
{
    uint64_t r = 0;
    for (unsigned i = 0; i < 8; i += bytes)
        r |= v << (8 * i);
    return r;
}

// Scans rows of whole-byte pixels of N bytes. Pixel sizes that divide 8 are checked 32 bytes at
// a time first, which keeps a scan over empty margins near memory speed.
template <unsigned N>
class ByteRowScanner {
public:
    ByteRowScanner(const PixelTest& test)
        : reference_(test.reference), mask_(test.mask), reference8_(Replicate(test.reference, N)),
          mask8_(Replicate(test.mask, N))
    {
    }

    bool Passes(const uint8_t* row, uint32_t x) const
    {
        uint64_t v = 0;
        std::memcpy(&v, row + size_t(x) * N, N); // little-endian host
        return ((v ^ reference_) & mask_) != 0;
    }

    // First passing column, or width when none passes.
    uint32_t First(const uint8_t* row, uint32_t width) const
    {
        uint32_t x = 0;
        if constexpr (8 % N == 0) {
            constexpr uint32_t kBlock = 32 / N;
            for (; width - x >= kBlock; x += kBlock) {
                if (BlockPasses(row + size_t(x) * N))
                    break;
            }
        }
        for (; x < width; ++x)
            if (Passes(row, x))
                return x;
        return width;
    }

    // Last passing column right of `lower`, or `lower` when none passes there.
    uint32_t Last(const uint8_t* row, uint32_t width, uint32_t lower) const
    {
        uint32_t end = width; // columns [end, width) are known not to pass
        if constexpr (8 % N == 0) {
            constexpr uint32_t kBlock = 32 / N;
            while (end - lower > kBlock && !BlockPasses(row + size_t(end - kBlock) * N))
                end -= kBlock;
        }
        for (uint32_t x = end; x > lower + 1; --x)
            if (Passes(row, x - 1))
                return x - 1;
        return lower;
    }

private:
    bool BlockPasses(const uint8_t* p) const
    {
        uint64_t w[4];
        std::memcpy(w, p, sizeof(w));
        return (((w[0] ^ reference8_) & mask8_) | ((w[1] ^ reference8_) & mask8_) | ((w[2] ^ reference8_) & mask8_) |
                ((w[3] ^ reference8_) & mask8_)) != 0;
    }

    uint64_t reference_, mask_, reference8_, mask8_;
};

// Pixels of 1, 2 or 4 bits, from the most significant bits of each byte.
class SubByteRowScanner {
public:
    explicit SubByteRowScanner(const PixelTest& test) : test_(test) {}

    bool Passes(const uint8_t* row, uint32_t x) const
    {
        const uint64_t bitPos = uint64_t(x) * test_.bits;
        const unsigned shift = 8 - test_.bits - unsigned(bitPos & 7);
        const uint64_t v = (row[bitPos >> 3] >> shift) & ((1u << test_.bits) - 1);
        return ((v ^ test_.reference) & test_.mask) != 0;
    }

    uint32_t First(const uint8_t* row, uint32_t width) const
    {
        for (uint32_t x = 0; x < width; ++x)
            if (Passes(row, x))
                return x;
        return width;
    }

    uint32_t Last(const uint8_t* row, uint32_t width, uint32_t lower) const
    {
        for (uint32_t x = width; x > lower + 1; --x)
            if (Passes(row, x - 1))
                return x - 1;
        return lower;
    }

private:
    PixelTest test_;
};

// Row by row: the first passing column from the left, then the last one from the right (the
// same column the left-to-right scan would remember last, found without reading the middle).
template <class Scanner>
VertexRegion SearchBounds(const BitmapInfo& image, const Scanner& scanner)
{
    // A box beyond what the i32 rectangle can hold (only possible for enormous 1-bit rows) is
    // reported as no content rather than as a wrapped rectangle.
    if (!image.pixels || image.width == 0 || image.height == 0 || image.width > uint32_t(INT32_MAX) ||
        image.height > uint32_t(INT32_MAX))
        return {};
    uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;
    const auto* row = static_cast<const uint8_t*>(image.pixels);
    for (uint32_t y = 0; y < image.height; ++y, row += image.pitch) {
        const uint32_t first = scanner.First(row, image.width);
        if (first == image.width)
            continue;
        // Only a column right of the box found so far can widen it.
        const uint32_t lower = minY != UINT32_MAX ? std::max(first, maxX) : first;
        const uint32_t last = scanner.Last(row, image.width, lower);
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY == UINT32_MAX)
            minY = y;
        maxY = y;
    }
    if (minY == UINT32_MAX)
        return {};
    return {int32_t(minX), int32_t(minY), int32_t(maxX - minX + 1), int32_t(maxY - minY + 1)};
}

template <class Scanner>
VertexRegion SearchWith(const BitmapInfo& image, const PixelTest& test)
{
    return SearchBounds(image, Scanner(test));
}

VertexRegion Search(const BitmapInfo& image, const PixelTest& test)
{
    switch (test.bits) {
    case 1: case 2: case 4: return SearchWith<SubByteRowScanner>(image, test);
    case 8: return SearchWith<ByteRowScanner<1>>(image, test);
    case 16: return SearchWith<ByteRowScanner<2>>(image, test);
    case 24: return SearchWith<ByteRowScanner<3>>(image, test);
    case 32: return SearchWith<ByteRowScanner<4>>(image, test);
    case 48: return SearchWith<ByteRowScanner<6>>(image, test);
    case 64: return SearchWith<ByteRowScanner<8>>(image, test);
    default: return {};
    }
}

template <class Scanner>
void SetContentBits(const BitmapInfo& image, RegionMask& mask, const Scanner& scanner)
{
    // Bounded by the image and by the mask, whichever is smaller.
    const uint32_t rows = std::min(image.height, uint32_t(std::max(mask.region.h, 0)));
    const uint32_t columns = std::min(image.width, uint32_t(std::max(mask.region.w, 0)));
    if (!image.pixels || mask.words.Count() == 0 || mask.region.w <= 0)
        return;
    // Shared out by whole mask words, so that no two parts write the same word: the cells of
    // words [first, last) are visited in row order, each part from its own first cell.
    const uint64_t width = uint64_t(mask.region.w);
    const uint64_t cellEnd = std::min<uint64_t>(uint64_t(rows) * width, uint64_t(mask.words.Count()) * 32);
    const size_t wordCount = size_t((cellEnd + 31) / 32);
    const size_t bytesPerWord = 32 * ((GetBitsPerPixel(image.format) + 7) / 8);
    Qel::RunBulkWorkOrHere(wordCount, bytesPerWord, [&](size_t first, size_t last) {
        const uint64_t begin = uint64_t(first) * 32, end = std::min<uint64_t>(uint64_t(last) * 32, cellEnd);
        uint64_t r = begin / width, c = begin % width;
        for (uint64_t cell = begin; cell < end; ++r, c = 0) {
            const auto* row = static_cast<const uint8_t*>(image.pixels) + size_t(r) * image.pitch;
            const uint64_t stop = std::min<uint64_t>(width, c + (end - cell));
            for (uint64_t k = c; k < stop; ++k)
                if (k < columns && scanner.Passes(row, uint32_t(k)))
                    mask.Set(int32_t(r), int32_t(k));
            cell += stop - c;
        }
    });
}

} // namespace

bool HasContentTest(PixelFormat format)
{
    return ContentTest(format).bits != 0;
}

void BuildNonZeroMask(const BitmapInfo& image, RegionMask& mask)
{
    const PixelTest test = ContentTest(image.format);
    switch (test.bits) {
    case 1: case 2: case 4: SetContentBits(image, mask, SubByteRowScanner(test)); break;
    case 8: SetContentBits(image, mask, ByteRowScanner<1>(test)); break;
    case 16: SetContentBits(image, mask, ByteRowScanner<2>(test)); break;
    case 24: SetContentBits(image, mask, ByteRowScanner<3>(test)); break;
    case 32: SetContentBits(image, mask, ByteRowScanner<4>(test)); break;
    case 48: SetContentBits(image, mask, ByteRowScanner<6>(test)); break;
    case 64: SetContentBits(image, mask, ByteRowScanner<8>(test)); break;
    default: break;
    }
}

VertexRegion FindNonZeroBounds(const BitmapInfo& image)
{
    return Search(image, ContentTest(image.format));
}

VertexRegion FindBoundsUnlikeKey(const BitmapInfo& image, const uint32_t& key)
{
    return Search(image, KeyTest(image.format, key));
}

// ---- Mask builders ---------------------------------------------------------------------

namespace {

// Calls visit(row, column) for every set cell, skipping empty words.
template <class Visit>
void ForEachSetCell(const RegionMask& mask, Visit&& visit)
{
    if (mask.region.w <= 0 || mask.region.h <= 0)
        return;
    const uint64_t cells = uint64_t(mask.region.w) * uint64_t(mask.region.h);
    const uint32_t count = mask.words.Count();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = mask.words[i];
        while (word) {
            const unsigned bit = unsigned(__builtin_ctz(word));
            word &= word - 1;
            const uint64_t cell = uint64_t(i) * 32 + bit;
            if (cell >= cells)
                return; // bits past the last cell carry nothing
            visit(int32_t(cell / uint64_t(mask.region.w)), int32_t(cell % uint64_t(mask.region.w)));
        }
    }
}

// The vertex region of a pixel region: one more vertex than pixels each way. False for an
// empty region and for one whose w + 1 or h + 1 would overflow.
bool VertexRegionOf(const VertexRegion& pixels, VertexRegion& vertices)
{
    if (pixels.w <= 0 || pixels.h <= 0 || pixels.w == INT32_MAX || pixels.h == INT32_MAX)
        return false;
    vertices = {pixels.x, pixels.y, pixels.w + 1, pixels.h + 1};
    return true;
}

bool SizeEdgeMasks(RegionMask& edgePixels, RegionMask& edgeVertices, const RegionMask& pixels)
{
    if (!edgePixels.Resize(pixels.region))
        return false;
    VertexRegion vertices;
    if (!VertexRegionOf(pixels.region, vertices)) {
        edgeVertices.Resize({});
        return false;
    }
    return edgeVertices.Resize(vertices);
}

} // namespace

bool BuildVertexMask(RegionMask& vertices, const RegionMask& pixels)
{
    VertexRegion region;
    if (!VertexRegionOf(pixels.region, region)) {
        vertices.Resize({});
        return false;
    }
    if (!vertices.Resize(region))
        return false;
    ForEachSetCell(pixels, [&](int32_t r, int32_t c) {
        vertices.Set(r, c);
        vertices.Set(r, c + 1);
        vertices.Set(r + 1, c);
        vertices.Set(r + 1, c + 1);
    });
    return true;
}

bool BuildEdgeMasks(RegionMask& edgePixels, RegionMask& edgeVertices, const RegionMask& pixels)
{
    if (!SizeEdgeMasks(edgePixels, edgeVertices, pixels))
        return false;
    ForEachSetCell(pixels, [&](int32_t r, int32_t c) {
        const bool left = !pixels.GetOrClear(r, c - 1);
        const bool right = !pixels.GetOrClear(r, c + 1);
        const bool top = !pixels.GetOrClear(r - 1, c);
        const bool bottom = !pixels.GetOrClear(r + 1, c);
        if (!(left || right || top || bottom))
            return;
        edgePixels.Set(r, c);
        if (left || top)
            edgeVertices.Set(r, c);
        if (right || top)
            edgeVertices.Set(r, c + 1);
        if (left || bottom)
            edgeVertices.Set(r + 1, c);
        if (right || bottom)
            edgeVertices.Set(r + 1, c + 1);
    });
    return true;
}

bool BuildBorderMasks(RegionMask& edgePixels, RegionMask& edgeVertices, const RegionMask& pixels)
{
    if (!SizeEdgeMasks(edgePixels, edgeVertices, pixels))
        return false;
    const int32_t w = edgePixels.region.w, h = edgePixels.region.h;
    for (int32_t c = 0; c < w; ++c) {
        edgePixels.Set(0, c);
        edgePixels.Set(h - 1, c);
    }
    for (int32_t r = 0; r < h; ++r) {
        edgePixels.Set(r, 0);
        edgePixels.Set(r, w - 1);
    }
    for (int32_t c = 0; c <= w; ++c) {
        edgeVertices.Set(0, c);
        edgeVertices.Set(h, c);
    }
    for (int32_t r = 0; r <= h; ++r) {
        edgeVertices.Set(r, 0);
        edgeVertices.Set(r, w);
    }
    return true;
}

} // namespace Qel::Imaging
