#include "imaging/PngDecoder.h"

#include "base/Limits.h"
#include "base/WorkAbandon.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define OSTREL_PNG_SSE2 1
#endif

namespace Qel::Imaging::Png {

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t kChunkBufferBytes = 4096;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF; // PNG: chunk lengths stay below 2^31

constexpr uint32_t ChunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = ChunkType("IHDR");
constexpr uint32_t kPLTE = ChunkType("PLTE");
constexpr uint32_t kIDAT = ChunkType("IDAT");
constexpr uint32_t kIEND = ChunkType("IEND");
constexpr uint32_t kTRNS = ChunkType("tRNS");
constexpr uint32_t kGAMA = ChunkType("gAMA");

constexpr uint32_t kIhdrBytes = 13;
// Row bytes stored between two looks for waiting work: a few milliseconds of a photograph's rows.
constexpr uint32_t kCheckpointBytes = uint32_t(1) << 20;
// IHDR fields in file order.
enum HeaderField { kWidth, kHeight, kBitDepth, kColorType, kCompression, kFilterMethod, kInterlace, kHeaderFields };
constexpr uint32_t kMaxPaletteBytes = 768;     // 256 entries of R, G, B
constexpr uint32_t kMaxTransparencyBytes = 256; // one alpha per palette entry
constexpr uint32_t kInitialGamma = 100000;

enum ColorType : uint32_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

// Zero bytes in front of each row buffer, at least one pixel of the widest format, so that the
// filters read 0 left of the first pixel without a test.
constexpr uint32_t kRowLead = 8;

// Memory format and filter unit of each colour type and depth that a bitmap can hold.
struct Layout {
    uint32_t colorType;
    uint32_t depth;
    uint32_t format;
    uint32_t filterUnit;
    bool interlaceAllowed;
};
constexpr Layout kLayouts[] = {
    {kGrey, 1, kFormatL1, 1, false},
    {kGrey, 2, kFormatL2, 1, false},
    {kGrey, 4, kFormatL4, 1, false},
    {kGrey, 8, kFormatL8, 1, true},
    {kGrey, 16, kFormatL16, 2, true},
    {kRgb, 8, kFormatR8G8B8, 3, true},
    {kRgb, 16, kFormatR16G16B16, 6, true},
    {kPalette, 1, kFormatP1, 1, false},
    {kPalette, 2, kFormatP2, 1, false},
    {kPalette, 4, kFormatP4, 1, false},
    {kPalette, 8, kFormatP8, 1, true},
    {kGreyAlpha, 8, kFormatA8L8, 2, true},
    {kGreyAlpha, 16, kFormatA16L16, 4, false},
    {kRgba, 8, kFormatA8R8G8B8, 4, true},
    {kRgba, 16, kFormatA16B16G16R16, 8, true},
};

const Layout* FindLayout(uint32_t colorType, uint32_t depth)
{
    for (const Layout& layout : kLayouts) {
        if (layout.colorType == colorType && layout.depth == depth)
            return &layout;
    }
    return nullptr;
}

// Adam7 passes of the PNG standard: first column and row, column and row steps.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass kPasses[8] = {
    {0, 0, 0, 0}, {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};
constexpr uint32_t kLastPass = 7;
constexpr uint32_t kAdam7 = 1; // IHDR interlace method

uint32_t PassExtent(uint32_t size, uint32_t start, uint32_t step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint8_t PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

#ifdef OSTREL_PNG_SSE2
// Rows of 4-byte pixels (8-bit RGBA, 16-bit grey and alpha): the four bytes of a pixel are
// reconstructed together in 16-bit lanes, pixel after pixel, since each depends on the one to
// its left. The same arithmetic as the byte loops, so the same bytes.
inline __m128i LoadPixel(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

inline void StorePixel(uint8_t* p, __m128i lanes)
{
    const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
    std::memcpy(p, &v, 4);
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i Select(__m128i mask, __m128i whenSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

// False when the row is not one the vector loops take.
bool UnfilterPixels4(uint8_t* dst, const uint8_t* src, const uint8_t* prev, uint32_t n, uint32_t type)
{
    if (n % 4 != 0 || (type != 3 && type != 4))
        return false;
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = LoadPixel(dst - 4);
    if (type == 3) {
        for (uint32_t i = 0; i < n; i += 4) {
            const __m128i b = LoadPixel(prev + i);
            const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
            a = _mm_and_si128(_mm_add_epi16(LoadPixel(src + i), average), low);
            StorePixel(dst + i, a);
        }
        return true;
    }
    __m128i c = LoadPixel(prev - 4);
    for (uint32_t i = 0; i < n; i += 4) {
        const __m128i b = LoadPixel(prev + i);
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = Abs16(bc);
        const __m128i pb = Abs16(ac);
        const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i predictor = Select(notA, Select(_mm_cmpgt_epi16(pb, pc), c, b), a);
        a = _mm_and_si128(_mm_add_epi16(LoadPixel(src + i), predictor), low);
        StorePixel(dst + i, a);
        c = b;
    }
    return true;
}
#endif

// Reconstructs one row of n bytes (PNG filter types 1-4; 0 and every other value copy). dst may
// equal src. dst[-unit .. -1] and prev[-unit .. -1] are zero.
void Unfilter(uint8_t* dst, const uint8_t* src, const uint8_t* prev, uint32_t n, uint32_t unit, uint32_t type)
{
#ifdef OSTREL_PNG_SSE2
    if (unit == 4 && UnfilterPixels4(dst, src, prev, n, type))
        return;
#endif
    const uint8_t* left = dst - unit;      // reconstructed byte one pixel to the left
    const uint8_t* upLeft = prev - unit;
    switch (type) {
    case 1:
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = uint8_t(src[i] + left[i]);
        break;
    case 2:
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = uint8_t(src[i] + prev[i]);
        break;
    case 3:
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = uint8_t(src[i] + ((left[i] + prev[i]) >> 1));
        break;
    case 4:
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = uint8_t(src[i] + PaethPredictor(left[i], prev[i], upLeft[i]));
        break;
    default:
        if (dst != src)
            std::memcpy(dst, src, n);
        break;
    }
}

// Brings reconstructed file-order bytes into the bitmap's memory order: B, G, R(, A) for the
// 8-bit colour formats, little-endian samples for the 16-bit ones.
void ToMemoryOrder(uint32_t format, uint8_t* dst, const uint8_t* src, uint32_t bytes)
{
    switch (format) {
    case kFormatR8G8B8:
        for (uint32_t i = 0; i + 3 <= bytes; i += 3) {
            dst[i] = src[i + 2];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i];
        }
        break;
    case kFormatA8R8G8B8:
    {
        // R and B change places within each 32-bit pixel, G and A stay.
        uint32_t i = 0;
#ifdef OSTREL_PNG_SSE2
        const __m128i greenAlpha = _mm_set1_epi32(int32_t(0xFF00FF00u));
        for (; i + 16 <= bytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i redBlue = _mm_andnot_si128(greenAlpha, v);
            const __m128i swapped = _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_and_si128(v, greenAlpha), swapped));
        }
#endif
        for (; i + 4 <= bytes; i += 4) {
            const uint8_t out[4] = {src[i + 2], src[i + 1], src[i], src[i + 3]};
            std::memcpy(dst + i, out, 4);
        }
        break;
    }
    case kFormatL16:
    case kFormatR16G16B16:
    case kFormatA16L16:
    case kFormatA16B16G16R16:
        for (uint32_t i = 0; i + 2 <= bytes; i += 2) {
            const uint8_t high = src[i];
            dst[i] = src[i + 1];
            dst[i + 1] = high;
        }
        break;
    default:
        std::memcpy(dst, src, bytes);
        break;
    }
}

} // namespace

Decoder::Decoder() = default;

Decoder::~Decoder()
{
    // Buffers are freed at the end of Decode; Free is no longer reachable here.
}

bool Decoder::Decode(IBitmap& bitmap)
{
    bitmap_ = &bitmap;
    bool ok = RunChunks();
    // Success needs a picture: a file without image data, or one that could not be laid out,
    // is not a decoded image.
    ok = ok && imageReady_;
    ResetState();
    if (imageBegun_) {
        imageBegun_ = false;
        UnlockBitmap(bitmap);
    }
    imageReady_ = false;
    bitmap_ = nullptr;
    ReleaseBlocks();
    return ok;
}

void Decoder::ResetState()
{
    Free(chunkBuffer_);
    Free(rowStorage_);
    chunkBuffer_ = nullptr;
    rowStorage_ = currentRow_ = previousRow_ = nullptr;
    chunkType_ = 0;
    chunkOpen_ = false;
    chunkUnread_ = bufferCount_ = bufferPos_ = 0;
    expectFilter_ = true;
    filterType_ = rowPos_ = row_ = pass_ = 0;
    passWidth_ = passHeight_ = passRowBytes_ = 0;
    filterUnit_ = rowBytes_ = 0;
    bytesSinceCheckpoint_ = 0;
    dataEnded_ = extraByteSeen_ = false;
    paletteBytes_ = transparencyBytes_ = 0;
    transparencyRead_ = false;
    gamma_ = kInitialGamma;
}

// ---- chunks ----

bool Decoder::RunChunks()
{
    chunkBuffer_ = static_cast<uint8_t*>(Alloc(kChunkBufferBytes));
    if (!chunkBuffer_)
        return false;
    uint8_t signature[sizeof kSignature];
    if (!Read(signature, sizeof signature) || std::memcmp(signature, kSignature, sizeof kSignature) != 0)
        return false;
    HeaderResult next = ReadChunkHeader();
    for (;;) {
        if (next == HeaderResult::Bad)
            return false;
        if (next == HeaderResult::End)
            return true;
        switch (chunkType_) {
        case kIHDR: {
            uint8_t data[kIhdrBytes];
            if (!ReadChunkData(data, kIhdrBytes))
                return false;
            header_[kWidth] = BigEndian32(data);
            header_[kHeight] = BigEndian32(data + 4);
            for (int field = kBitDepth; field < kHeaderFields; ++field)
                header_[field] = data[6 + field];
            break;
        }
        case kPLTE: {
            // Only 256 entries can be used; the rest of a longer chunk is skipped.
            const uint32_t count = std::min(ChunkBytesLeft(), kMaxPaletteBytes);
            paletteBytes_ = 0;
            if (!ReadChunkData(palette_, count))
                return false;
            paletteBytes_ = count;
            break;
        }
        case kGAMA: {
            uint8_t data[4];
            if (!ReadChunkData(data, 4))
                return false;
            gamma_ = BigEndian32(data);
            break;
        }
        case kTRNS:
            if (!ReadTransparency())
                return false;
            break;
        case kIDAT:
            // A refused set-up skips the data like an unknown chunk; later IDAT runs are skipped
            // because the image has begun.
            if (BeginImage() && !RunInflater())
                return false;
            break;
        default:
            break;
        }
        if (!chunkOpen_ || !SkipRestOfChunk())
            return false;
        next = ReadChunkHeader();
    }
}

Decoder::HeaderResult Decoder::ReadChunkHeader()
{
    chunkType_ = 0;
    chunkOpen_ = false;
    chunkUnread_ = bufferCount_ = bufferPos_ = 0;
    uint8_t header[8];
    if (!Read(header, sizeof header))
        return HeaderResult::End; // the stream ends between chunks
    const uint32_t length = BigEndian32(header);
    if (length > kMaxChunkLength)
        return HeaderResult::Bad;
    chunkType_ = BigEndian32(header + 4);
    chunkUnread_ = length;
    chunkOpen_ = chunkType_ != kIEND;
    if (!chunkOpen_ || !LoadChunkBuffer())
        return HeaderResult::End;
    return HeaderResult::Chunk;
}

bool Decoder::LoadChunkBuffer()
{
    const uint32_t count = std::min(chunkUnread_, kChunkBufferBytes);
    bufferPos_ = bufferCount_ = 0;
    if (count == 0)
        return true;
    if (!Read(chunkBuffer_, count))
        return false;
    bufferCount_ = count;
    chunkUnread_ -= count;
    return true;
}

uint32_t Decoder::ChunkBytesLeft() const
{
    return bufferCount_ - bufferPos_ + chunkUnread_;
}

bool Decoder::ReadChunkData(void* buffer, uint32_t count)
{
    if (!chunkOpen_ || count > ChunkBytesLeft())
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        if (bufferPos_ == bufferCount_ && !LoadChunkBuffer())
            return false;
        const uint32_t take = std::min(count, bufferCount_ - bufferPos_);
        std::memcpy(out, chunkBuffer_ + bufferPos_, take);
        out += take;
        bufferPos_ += take;
        count -= take;
    }
    return true;
}

bool Decoder::SkipRestOfChunk()
{
    constexpr uint32_t kCrcBytes = 4; // never checked
    const bool ok = Seek(chunkUnread_ + kCrcBytes);
    chunkOpen_ = false;
    chunkUnread_ = bufferCount_ = bufferPos_ = 0;
    return ok;
}

bool Decoder::ReadTransparency()
{
    colorKey_ = 0;
    transparencyBytes_ = 0;
    switch (header_[kColorType]) {
    case kGrey: {
        uint8_t b[2];
        if (!ReadChunkData(b, 2))
            return false;
        colorKey_ = header_[kBitDepth] > 8 ? uint64_t(b[0]) << 8 | b[1] : b[1];
        break;
    }
    case kRgb: {
        uint8_t b[6];
        if (!ReadChunkData(b, 6))
            return false;
        if (header_[kBitDepth] == 8) {
            colorKey_ = uint64_t(b[1]) << 16 | uint64_t(b[3]) << 8 | b[5];
        } else if (header_[kBitDepth] == 16) {
            colorKey_ = uint64_t(BigEndian32(b) >> 16) | uint64_t((b[2] << 8) | b[3]) << 16 |
                        uint64_t((b[4] << 8) | b[5]) << 32;
        }
        break;
    }
    case kPalette: {
        const uint32_t count = std::min(ChunkBytesLeft(), kMaxTransparencyBytes);
        if (!ReadChunkData(transparency_, count))
            return false;
        transparencyBytes_ = count;
        break;
    }
    default:
        return false; // colour types with their own alpha carry no tRNS
    }
    transparencyRead_ = true;
    return true;
}

// ---- image set-up ----

bool Decoder::BeginImage()
{
    if (imageBegun_)
        return false;
    const Layout* layout = FindLayout(header_[kColorType], header_[kBitDepth]);
    if (!layout)
        return false;
    const bool indexed = header_[kColorType] == kPalette;
    const uint32_t paletteFormat = transparencyRead_ ? kFormatA8R8G8B8 : kFormatR8G8B8;
    const Size size{header_[kWidth], header_[kHeight]};
    const bool created = indexed ? bitmap_->Create(paletteFormat, layout->format, size)
                                 : bitmap_->Create(layout->format, size);
    if (!created || !LockBitmap(*bitmap_, kLockWrite))
        return false;
    imageBegun_ = true;
    BitmapInfo& info = bitmap_->info;
    // Rows that the data never reaches stay 0. A photograph's rows are hundreds of megabytes
    // touched for the first time here: cleared a mebibyte at a time, with a look for waiting work
    // after each; given up there, the picture is not begun.
    const uint32_t bandRows = std::max<uint32_t>(1, uint32_t(kCheckpointBytes / std::max<uint32_t>(info.pitch, 1)));
    for (uint32_t y = 0; y < info.height; y += bandRows) {
        BitmapInfo band = info;
        band.pixels = static_cast<uint8_t*>(info.pixels) + size_t(y) * info.pitch;
        band.height = std::min(bandRows, info.height - y);
        ClearBitmap(band);
        if (Qel::Checkpoint())
            return false;
    }

    const uint64_t rowBytes = (uint64_t(size.width) * GetBitsPerPixel(layout->format) + 7) / 8;
    if (rowBytes == 0 || !FitsBlockCap(2 * (rowBytes + kRowLead)))
        return false;
    rowStorage_ = static_cast<uint8_t*>(Alloc(uint32_t(2 * (rowBytes + kRowLead))));
    if (!rowStorage_)
        return false;
    std::memset(rowStorage_, 0, size_t(2 * (rowBytes + kRowLead)));
    currentRow_ = rowStorage_ + kRowLead;
    previousRow_ = currentRow_ + rowBytes + kRowLead;

    if (indexed && info.palette) {
        const uint32_t known = std::min(paletteBytes_ / 3, info.paletteCount);
        const uint32_t entryBytes = paletteFormat == kFormatA8R8G8B8 ? 4 : 3;
        auto* entry = static_cast<uint8_t*>(info.palette);
        for (uint32_t i = 0; i < info.paletteCount; ++i, entry += entryBytes) {
            // Entries past the PLTE data are opaque black.
            entry[0] = i < known ? palette_[3 * i + 2] : 0;
            entry[1] = i < known ? palette_[3 * i + 1] : 0;
            entry[2] = i < known ? palette_[3 * i] : 0;
            if (entryBytes == 4)
                entry[3] = i < transparencyBytes_ ? transparency_[i] : 255;
        }
    }

    format_ = layout->format;
    filterUnit_ = layout->filterUnit;
    rowBytes_ = uint32_t(rowBytes);
    expectFilter_ = true;
    row_ = rowPos_ = 0;
    dataEnded_ = extraByteSeen_ = false;
    // Fixed here: a later IHDR chunk cannot change the layout of an image already begun.
    interlaceMethod_ = header_[kInterlace];
    interlaceAllowed_ = layout->interlaceAllowed;
    if (interlaceMethod_ == kAdam7) {
        pass_ = 1;
        StartPass();
    } else {
        pass_ = 0;
        dataEnded_ = size.height == 0;
    }
    imageReady_ = true;
    return true;
}

bool Decoder::RunInflater()
{
    bool ok;
    {
        Inflater inflater(*this, *this, *this);
        inflater.SetDecoding(inflateDecoding_);
        ok = inflater.Inflate();
    }
    if (ok)
        FinishPartialPassRow();
    return ok;
}

bool Decoder::FetchSpan(const uint8_t*& data, uint32_t& size)
{
    // The zlib stream runs on through the following chunks, whatever their type.
    for (;;) {
        if (bufferPos_ < bufferCount_) {
            data = chunkBuffer_ + bufferPos_;
            size = bufferCount_ - bufferPos_;
            bufferPos_ = bufferCount_;
            return true;
        }
        if (!chunkOpen_)
            return false;
        if (chunkUnread_ > 0) {
            if (!LoadChunkBuffer())
                return false;
            continue;
        }
        if (!SkipRestOfChunk() || ReadChunkHeader() != HeaderResult::Chunk)
            return false;
    }
}

// ---- row assembly ----

void Decoder::StartPass()
{
    while (pass_ <= kLastPass) {
        const Pass& pass = kPasses[pass_];
        passWidth_ = PassExtent(bitmap_->info.width, pass.x0, pass.dx);
        passHeight_ = PassExtent(bitmap_->info.height, pass.y0, pass.dy);
        if (passWidth_ != 0 && passHeight_ != 0)
            break;
        ++pass_; // an empty pass holds no bytes, not even filter types
    }
    row_ = 0;
    expectFilter_ = true;
    rowPos_ = 0;
    if (pass_ > kLastPass) {
        dataEnded_ = true;
        return;
    }
    passRowBytes_ = passWidth_ * filterUnit_;
    std::memset(previousRow_, 0, passRowBytes_); // the first row of a pass has no row above
}

bool Decoder::PutSpan(const uint8_t* data, uint32_t size)
{
    if (interlaceMethod_ > kAdam7)
        return false; // no other interlace method exists
    if (pass_ != 0 && !interlaceAllowed_)
        return false;
    while (size > 0) {
        if (dataEnded_) {
            // Bytes past the image are surplus data, except that one filter byte after the last
            // Adam7 pass is tolerated.
            if (pass_ == 0 || extraByteSeen_ || bitmap_->info.height == 0)
                return false;
            extraByteSeen_ = true;
            ++data;
            --size;
            continue;
        }
        if (expectFilter_) {
            filterType_ = *data++;
            --size;
            expectFilter_ = false;
            rowPos_ = 0;
            continue;
        }
        const uint32_t current = pass_ != 0 ? passRowBytes_ : rowBytes_;
        const uint32_t need = current - rowPos_;
        if (rowPos_ == 0 && size >= need) {
            FinishRow(data); // a whole row in hand: reconstruct straight from the input
            data += need;
            size -= need;
            continue;
        }
        const uint32_t take = std::min(need, size);
        std::memcpy(currentRow_ + rowPos_, data, take);
        rowPos_ += take;
        data += take;
        size -= take;
        if (rowPos_ == current)
            FinishRow(currentRow_);
    }
    // Between rows, every mebibyte of them: the work that reads a photograph lets waiting work
    // run, and a read given up stops the inflater here.
    if (bytesSinceCheckpoint_ >= kCheckpointBytes) {
        bytesSinceCheckpoint_ = 0;
        if (Qel::Checkpoint())
            return false;
    }
    return true;
}

void Decoder::FinishRow(const uint8_t* raw)
{
    const uint32_t bytes = pass_ != 0 ? passRowBytes_ : rowBytes_;
    bytesSinceCheckpoint_ += bytes;
    Unfilter(currentRow_, raw, previousRow_, bytes, filterUnit_, filterType_);
    if (pass_ == 0)
        StoreRow(currentRow_);
    else
        StorePassPixels(currentRow_, passWidth_);
    std::swap(currentRow_, previousRow_);
    ++row_;
    expectFilter_ = true;
    rowPos_ = 0;
    if (pass_ == 0) {
        dataEnded_ = row_ >= bitmap_->info.height;
    } else if (row_ >= passHeight_) {
        ++pass_;
        StartPass();
    }
}

// Data that ends inside an Adam7 row still places the pixels that are complete.
void Decoder::FinishPartialPassRow()
{
    if (pass_ == 0 || dataEnded_ || expectFilter_ || rowPos_ < filterUnit_)
        return;
    const uint32_t pixels = rowPos_ / filterUnit_;
    Unfilter(currentRow_, currentRow_, previousRow_, pixels * filterUnit_, filterUnit_, filterType_);
    StorePassPixels(currentRow_, pixels);
}

void Decoder::StoreRow(const uint8_t* row)
{
    BitmapInfo& info = bitmap_->info;
    ToMemoryOrder(format_, static_cast<uint8_t*>(info.pixels) + size_t(row_) * info.pitch, row, rowBytes_);
}

void Decoder::StorePassPixels(const uint8_t* row, uint32_t count)
{
    BitmapInfo& info = bitmap_->info;
    const Pass& pass = kPasses[pass_];
    uint8_t* line = static_cast<uint8_t*>(info.pixels) + size_t(pass.y0 + row_ * pass.dy) * info.pitch;
    for (uint32_t x = 0; x < count; ++x)
        ToMemoryOrder(format_, line + size_t(pass.x0 + x * pass.dx) * filterUnit_, row + x * filterUnit_, filterUnit_);
}

} // namespace Qel::Imaging::Png
