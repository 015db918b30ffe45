#include "imaging/Masks.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/BulkWork.h"
#include "base/WorkAbandon.h"

namespace Qel::Imaging {

namespace {

// ---- Looks for waiting work ------------------------------------------------------------------
// The masks of a photograph are built by long work (a rebuild pass reading its picture), which
// lets waiting work run every so many cells. Given up there, a builder stops and its caller
// drops the picture's record unfinished.

// A few milliseconds of a photograph's cells on one thread.
constexpr uint64_t kCheckpointCells = uint64_t(1) << 20;

class CheckpointCounter {
public:
    // Counts n more cells done; true when the work was given up at the look they brought.
    bool After(uint64_t n)
    {
        cells_ += n;
        if (cells_ < kCheckpointCells)
            return false;
        cells_ = 0;
        return Qel::Checkpoint();
    }

private:
    uint64_t cells_ = 0;
};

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
    CheckpointCounter looks;
    for (uint32_t y = 0; y < image.height; ++y, row += image.pitch) {
        if (looks.After(image.width))
            return {};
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
        // On the pool's workers the look only asks whether the work was given up.
        CheckpointCounter looks;
        for (uint64_t cell = begin; cell < end; ++r, c = 0) {
            if (looks.After(width))
                return;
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

// The builders work a row at a time on whole words: a mask's rows start anywhere inside a word
// (the row stride is the region's width), so each row is first read out into a buffer of its
// own that starts at bit 0, worked on there, and ORed into the target at the target's stride.
// Cell by cell, a picture of 12 million pixels took a third of a second; a word at a time, a
// few milliseconds.

// Buffer words for a row of n cells, with one spare word that keeps shifts by one cell in
// bounds.
size_t RowWords(uint64_t n)
{
    return size_t((n + 31) / 32 + 1);
}

// Cells [offset, offset + n) of a mask's words into row (cell offset + k to bit k); cells past
// the last word read as clear, and the rest of the row's `stride` words is cleared.
void ReadRow(const Qel::Array<uint32_t>& words, uint64_t offset, uint64_t n, uint32_t* row, size_t stride)
{
    const size_t count = words.Count();
    const uint32_t* data = words.Data();
    const unsigned shift = unsigned(offset & 31);
    const size_t first = size_t(offset >> 5);
    const size_t used = size_t((n + 31) / 32);
    for (size_t k = 0; k < used; ++k) {
        const size_t w = first + k;
        uint32_t v = w < count ? data[w] >> shift : 0u;
        if (shift != 0 && w + 1 < count)
            v |= data[w + 1] << (32 - shift);
        row[k] = v;
    }
    if (n % 32 != 0)
        row[used - 1] &= (uint32_t(1) << (n % 32)) - 1;
    for (size_t k = used; k < stride; ++k)
        row[k] = 0;
}

// ORs the n cells of row into the mask's words from cell offset on.
void OrRow(Qel::Array<uint32_t>& words, uint64_t offset, uint64_t n, const uint32_t* row)
{
    if (n == 0)
        return;
    uint32_t* data = words.Data();
    const unsigned shift = unsigned(offset & 31);
    const size_t first = size_t(offset >> 5);
    const size_t last = size_t((offset + n - 1) >> 5); // the last word the row reaches
    const size_t used = size_t((n + 31) / 32);
    for (size_t k = 0; k < used; ++k) {
        data[first + k] |= row[k] << shift;
        if (shift != 0 && first + k + 1 <= last)
            data[first + k + 1] |= row[k] >> (32 - shift);
    }
}

// row := row | row shifted one cell to the right (cell c also set where c - 1 was), over n + 1
// cells; the row holds n cells and its spare word takes the last one.
void SpreadRight(uint32_t* row, uint64_t n)
{
    const size_t words = size_t((n + 1 + 31) / 32);
    uint32_t carry = 0;
    for (size_t k = 0; k < words; ++k) {
        const uint32_t v = row[k];
        row[k] = v | (v << 1) | carry;
        carry = v >> 31;
    }
}

// Scratch rows of one builder; false when they cannot be had.
class RowBuffers {
public:
    bool Allocate(uint32_t rows, uint64_t cells)
    {
        stride_ = RowWords(cells + 1);
        const uint64_t total = uint64_t(rows) * stride_;
        return total <= UINT32_MAX && buffer_.Resize(uint32_t(total), 0u);
    }
    uint32_t* Row(uint32_t i) { return buffer_.Data() + size_t(i) * stride_; }
    size_t Stride() const { return stride_; }

private:
    Qel::Array<uint32_t> buffer_;
    size_t stride_ = 0;
};

} // namespace

namespace {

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
    const uint64_t w = uint64_t(pixels.region.w);
    const uint32_t h = uint32_t(pixels.region.h);
    RowBuffers rows;
    if (!rows.Allocate(2, w + 1)) {
        vertices.Resize({});
        return false;
    }
    // Vertex row v has the corners of pixel rows v - 1 and v: their union, spread one column on.
    uint32_t* above = rows.Row(0);
    uint32_t* current = rows.Row(1);
    CheckpointCounter looks;
    for (uint32_t v = 0; v <= h; ++v) {
        if (looks.After(w)) {
            vertices.Resize({});
            return false;
        }
        if (v < h)
            ReadRow(pixels.words, uint64_t(v) * w, w, current, rows.Stride());
        else
            std::fill_n(current, rows.Stride(), 0u);
        uint32_t* merged = above; // the row above is no longer needed once merged
        for (size_t k = 0; k < rows.Stride(); ++k)
            merged[k] = (v > 0 ? above[k] : 0u) | current[k];
        SpreadRight(merged, w);
        OrRow(vertices.words, uint64_t(v) * (w + 1), w + 1, merged);
        std::swap(above, current);
    }
    return true;
}

bool BuildEdgeMasks(RegionMask& edgePixels, RegionMask& edgeVertices, const RegionMask& pixels)
{
    if (!SizeEdgeMasks(edgePixels, edgeVertices, pixels))
        return false;
    const uint64_t w = uint64_t(pixels.region.w);
    const uint32_t h = uint32_t(pixels.region.h);
    // The pixel rows above, at and below the current one; the two corner rows that pixel row r
    // gives vertex row r (open left or top, open right or top); and the pending rows that it
    // gives vertex row r + 1 (open left or bottom, open right or bottom).
    RowBuffers rows;
    if (!rows.Allocate(8, w + 1)) {
        edgePixels.Resize({});
        edgeVertices.Resize({});
        return false;
    }
    const size_t stride = rows.Stride();
    uint32_t* up = rows.Row(0);
    uint32_t* at = rows.Row(1);
    uint32_t* down = rows.Row(2);
    uint32_t* edge = rows.Row(3);
    uint32_t* vertexRow = rows.Row(4);
    uint32_t* spread = rows.Row(5);
    uint32_t* belowLeft = rows.Row(6);  // pending: cell c of vertex row r + 1
    uint32_t* belowRight = rows.Row(7); // pending: cell c + 1 of vertex row r + 1
    if (h > 0)
        ReadRow(pixels.words, 0, w, at, stride);
    CheckpointCounter looks;
    for (uint32_t r = 0; r <= h; ++r) {
        if (looks.After(w)) {
            edgePixels.Resize({});
            edgeVertices.Resize({});
            return false;
        }
        // Vertex row r: what pixel row r - 1 left pending, and what pixel row r gives.
        std::copy_n(belowLeft, stride, vertexRow);
        std::copy_n(belowRight, stride, spread);
        std::fill_n(belowLeft, stride, 0u);
        std::fill_n(belowRight, stride, 0u);
        if (r < h) {
            if (r + 1 < h)
                ReadRow(pixels.words, uint64_t(r + 1) * w, w, down, stride);
            else
                std::fill_n(down, stride, 0u);
            // Neighbours left and right of each cell: the row shifted by one cell each way;
            // cells outside the region read as clear.
            uint32_t fromLeft = 0;
            for (size_t k = 0; k < stride; ++k) {
                const uint32_t p = at[k];
                const uint32_t next = k + 1 < stride ? at[k + 1] : 0u;
                const uint32_t leftSet = (p << 1) | fromLeft;
                const uint32_t rightSet = (p >> 1) | (next << 31);
                fromLeft = p >> 31;
                const uint32_t left = p & ~leftSet;
                const uint32_t right = p & ~rightSet;
                const uint32_t top = p & ~up[k];
                const uint32_t bottom = p & ~down[k];
                edge[k] = left | right | top | bottom;
                vertexRow[k] |= left | top;
                spread[k] |= right | top;
                belowLeft[k] = left | bottom;
                belowRight[k] = right | bottom;
            }
            OrRow(edgePixels.words, uint64_t(r) * w, w, edge);
        }
        // The right-hand corners sit one column on.
        uint32_t carry = 0;
        for (size_t k = 0; k < stride; ++k) {
            const uint32_t v = spread[k];
            vertexRow[k] |= (v << 1) | carry;
            carry = v >> 31;
        }
        OrRow(edgeVertices.words, uint64_t(r) * (w + 1), w + 1, vertexRow);
        std::swap(up, at);
        std::swap(at, down);
    }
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
