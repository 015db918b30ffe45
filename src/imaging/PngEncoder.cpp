// PNG writer: signature, IHDR, PLTE and tRNS for palette images, the IDAT chunks (one per
// deflate block of the image data), IEND.
// Interlacing, filters other than Sub and Up, and ancillary chunks besides tRNS are never written.
#include "imaging/PngEncoder.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "base/Limits.h"
#include "base/SaveFileStream.h"
#include "base/WorkAbandon.h"
#include "imaging/Deflate.h"

namespace Qel::Imaging {

namespace Png {

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

constexpr uint32_t ChunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kChunkIhdr = ChunkType("IHDR");
constexpr uint32_t kChunkPlte = ChunkType("PLTE");
constexpr uint32_t kChunkTrns = ChunkType("tRNS");
constexpr uint32_t kChunkIdat = ChunkType("IDAT");
constexpr uint32_t kChunkIend = ChunkType("IEND");
// Length, type and CRC around the data of every chunk.
constexpr uint32_t kChunkOverhead = 12;
constexpr uint32_t kIhdrLength = 13;

// PNG filter types used: Sub for the first row (no row above), Up for all others.
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kFilterUp = 2;

// Stored blocks of this size when compression does not pay; a dynamic block stands only while
// it is at most 105 % of the filtered data.
constexpr uint32_t kStoredBlockSize = 32768;
constexpr uint64_t kDynamicLimitPercent = 105;
// Filtered bytes per deflate block. The image data is filtered, coded and written one block at
// a time, so the encoder holds about ten times this (the block, its symbol lists at 8 bytes per
// byte, the coded output) whatever the image's size, and the program's end, looked for before
// each block, waits for one block at most: a few milliseconds. Just under 1 MiB keeps the block
// and its lists within one size class of the block cache each.
constexpr uint32_t kBlockInputBytes = (uint32_t(1) << 20) - 1024;
// The smallest block the test hook may ask for: room for a filter type byte and the largest
// group of bytes that a row's byte order moves together.
constexpr uint32_t kMinBlockInputBytes = 16;

std::atomic<uint32_t> g_blockBytesForTesting{0};
std::atomic<BlockWatch> g_blockWatchForTesting{nullptr};

// Palette entry formats a PNG palette can be taken from: bytes B, G, R and bytes B, G, R, A.
constexpr uint32_t kPaletteBgr = 20;
constexpr uint32_t kPaletteBgra = 21;
constexpr uint8_t kOpaque = 255;

struct CrcTables {
    uint32_t table[8][256] = {};
    constexpr CrcTables()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int t = 1; t < 8; ++t)
                table[t][n] = (table[t - 1][n] >> 8) ^ table[0][table[t - 1][n] & 0xFF];
    }
};
constexpr CrcTables kCrc;

void PutBigEndian(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint32_t ChannelCount(uint32_t colourType)
{
    switch (colourType) {
    case kColourGrey: case kColourPalette: return 1;
    case kColourGreyAlpha: return 2;
    case kColourRgb: return 3;
    case kColourRgba: return 4;
    default: return 0;
    }
}

bool IsValidDepth(uint32_t bitDepth, uint32_t colourType)
{
    switch (colourType) {
    case kColourGrey: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case kColourPalette: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case kColourRgb: case kColourGreyAlpha: case kColourRgba: return bitDepth == 8 || bitDepth == 16;
    default: return false;
    }
}

// Bytes that change places together when a row goes from memory order into PNG byte order: the
// B, G, R (and A) of an 8-bit colour pixel, the two bytes of a 16-bit sample. A piece of a row
// that starts and ends on such groups can be put in file order by itself.
uint32_t ByteOrderGroup(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kFormatA8R8G8B8: return 4;
    case kFormatR8G8B8: return 3;
    case kFormatR16G16B16: case kFormatA16L16: case kFormatA16B16G16R16: case kFormatL16: return 2;
    default: return 1;
    }
}

// Brings count bytes (whole groups) from memory order into PNG byte order in place.
void ToFileOrder(uint8_t* bytes, uint32_t count, uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kFormatA8R8G8B8: // B, G, R, A -> R, G, B, A
        for (uint32_t i = 0; i + 4 <= count; i += 4)
            std::swap(bytes[i], bytes[i + 2]);
        break;
    case kFormatR8G8B8: // B, G, R -> R, G, B
        for (uint32_t i = 0; i + 3 <= count; i += 3)
            std::swap(bytes[i], bytes[i + 2]);
        break;
    case kFormatR16G16B16: case kFormatA16L16: case kFormatA16B16G16R16: case kFormatL16:
        // Little-endian samples in memory, most significant byte first in the file.
        for (uint32_t i = 0; i + 2 <= count; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
        break;
    default:
        break;
    }
}

// A block of the encoder's cache, handed back when the scope ends.
class ScopedBlock {
public:
    ScopedBlock(IAllocator& owner, uint64_t bytes) : owner_(owner)
    {
        if (bytes <= UINT32_MAX && FitsBlockCap(bytes))
            block_ = static_cast<uint8_t*>(owner.AllocBlock(uint32_t(bytes)));
    }
    ~ScopedBlock() { owner_.FreeBlock(block_); }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
    uint8_t* Get() const { return block_; }

private:
    IAllocator& owner_;
    uint8_t* block_ = nullptr;
};

} // namespace

bool FindEncodeFormat(uint32_t pixelFormat, EncodeFormat& format)
{
    switch (pixelFormat) {
    case kFormatL1: format = {1, kColourGrey, 1}; return true;
    case kFormatL2: format = {2, kColourGrey, 1}; return true;
    case kFormatL4: format = {4, kColourGrey, 1}; return true;
    case kFormatL8: format = {8, kColourGrey, 1}; return true;
    case kFormatL16: format = {16, kColourGrey, 2}; return true;
    case kFormatR8G8B8: format = {8, kColourRgb, 3}; return true;
    case kFormatR16G16B16: format = {16, kColourRgb, 6}; return true;
    case kFormatP1: format = {1, kColourPalette, 1}; return true;
    case kFormatP2: format = {2, kColourPalette, 1}; return true;
    case kFormatP4: format = {4, kColourPalette, 1}; return true;
    case kFormatP8: format = {8, kColourPalette, 1}; return true;
    case kFormatA8L8: format = {8, kColourGreyAlpha, 2}; return true;
    case kFormatA16L16: format = {16, kColourGreyAlpha, 4}; return true;
    case kFormatA8R8G8B8: format = {8, kColourRgba, 4}; return true;
    case kFormatA16B16G16R16: format = {16, kColourRgba, 8}; return true;
    default: return false;
    }
}

uint32_t GetRowBytes(uint32_t width, uint32_t bitDepth, uint32_t colourType)
{
    if (!IsValidDepth(bitDepth, colourType))
        return 0;
    const uint64_t bits = uint64_t(width) * ChannelCount(colourType) * bitDepth;
    const uint64_t bytes = (bits + 7) / 8;
    // The filter byte is added to every row, so one byte of room must remain.
    return bytes < UINT32_MAX ? uint32_t(bytes) : 0;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length)
{
    crc = ~crc;
    while (length >= 8) {
        uint32_t low, high;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + 4, 4);
        low ^= crc;
        crc = kCrc.table[7][low & 0xFF] ^ kCrc.table[6][(low >> 8) & 0xFF] ^ kCrc.table[5][(low >> 16) & 0xFF] ^
              kCrc.table[4][low >> 24] ^ kCrc.table[3][high & 0xFF] ^ kCrc.table[2][(high >> 8) & 0xFF] ^
              kCrc.table[1][(high >> 16) & 0xFF] ^ kCrc.table[0][high >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = kCrc.table[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool Encoder::Encode(IBitmap& bitmap)
{
    EncodeFormat format;
    if (!FindEncodeFormat(bitmap.info.format, format))
        return false;
    // An empty image has no valid PNG form (IHDR requires both sizes above 0).
    if (bitmap.info.width == 0 || bitmap.info.height == 0)
        return false;
    if (!LockBitmap(bitmap, kLockRead))
        return false;
    const bool written = WriteImage(bitmap.info, format);
    UnlockBitmap(bitmap);
    ReleaseBlocks();
    return written;
}

bool Encoder::WriteChunk(uint32_t type, const uint8_t* data, uint32_t length)
{
    ScopedBlock chunk(*this, uint64_t(length) + kChunkOverhead);
    uint8_t* out = chunk.Get();
    if (!out)
        return false;
    PutBigEndian(out, length);
    PutBigEndian(out + 4, type);
    if (length != 0)
        std::memcpy(out + 8, data, length);
    PutBigEndian(out + 8 + length, Crc32(0, out + 4, size_t(length) + 4));
    return Write(out, length + kChunkOverhead);
}

bool Encoder::WriteImage(const BitmapInfo& info, const EncodeFormat& format)
{
    const uint32_t rowBytes = GetRowBytes(info.width, format.bitDepth, format.colourType);
    if (rowBytes == 0 || !info.pixels || info.pitch < rowBytes)
        return false;
    // No bitmap holds more pixel bytes than the cap, and the zlib stream counts its input in
    // 32 bits: anything larger is refused before a byte is written.
    if (!FitsBlockCap(uint64_t(rowBytes) * info.height) || (uint64_t(rowBytes) + 1) * info.height > UINT32_MAX)
        return false;
    if (format.colourType == kColourPalette &&
        (!info.palette || info.paletteCount == 0 || (info.paletteFormat != kPaletteBgr && info.paletteFormat != kPaletteBgra)))
        return false;

    if (!Write(kSignature, sizeof kSignature))
        return false;
    uint8_t header[kIhdrLength] = {};
    PutBigEndian(header, info.width);
    PutBigEndian(header + 4, info.height);
    header[8] = format.bitDepth;
    header[9] = format.colourType;
    // header[10..12]: compression 0 (deflate), filter method 0, no interlace.
    if (!WriteChunk(kChunkIhdr, header, kIhdrLength))
        return false;
    if (format.colourType == kColourPalette && !WritePalette(info))
        return false;
    if (!WriteImageData(info, format, rowBytes))
        return false;
    return WriteChunk(kChunkIend, nullptr, 0);
}

bool Encoder::WritePalette(const BitmapInfo& info)
{
    const uint32_t entries = info.paletteCount;
    const uint32_t entryBytes = info.paletteFormat == kPaletteBgra ? 4 : 3;
    const auto* palette = static_cast<const uint8_t*>(info.palette);
    ScopedBlock rgb(*this, uint64_t(entries) * 3);
    ScopedBlock alpha(*this, entries);
    if (!rgb.Get() || !alpha.Get())
        return false;
    uint32_t alphaCount = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = palette + size_t(i) * entryBytes;
        rgb.Get()[i * 3] = entry[2];
        rgb.Get()[i * 3 + 1] = entry[1];
        rgb.Get()[i * 3 + 2] = entry[0];
        const uint8_t a = entryBytes == 4 ? entry[3] : kOpaque;
        alpha.Get()[i] = a;
        if (a != kOpaque)
            alphaCount = i + 1;
    }
    if (!WriteChunk(kChunkPlte, rgb.Get(), entries * 3))
        return false;
    // tRNS carries alphas up to the last entry that is not opaque. An all-opaque palette writes
    // none: a tRNS chunk without data is not valid PNG.
    if (alphaCount != 0 && !WriteChunk(kChunkTrns, alpha.Get(), alphaCount))
        return false;
    return true;
}

namespace {

// The filtered image data (each row its filter type byte, then its bytes in file order, Sub for
// row 0 and Up for the others), handed out piece by piece straight from the bitmap. A piece may
// end inside a row, so no block of the stream ever needs more than its own bytes.
//
// Filtering works on memory order and the byte order is fixed afterwards: the reordering only
// moves bytes within a group, and the filters subtract bytes a whole number of groups apart
// (the filter unit is a multiple of the group), so the two steps give the same bytes either way.
class RowFilter {
public:
    RowFilter(const BitmapInfo& info, uint32_t filterUnit, uint32_t rowBytes)
        : info_(info), unit_(filterUnit), group_(ByteOrderGroup(info.format)), rowBytes_(rowBytes)
    {
    }

    // Writes the next bytes of the stream to out, at most capacity of them (at least
    // kMinBlockInputBytes); returns how many, 0 once the image is done.
    uint32_t Fill(uint8_t* out, uint32_t capacity)
    {
        uint32_t filled = 0;
        while (row_ < info_.height) {
            if (!typeGiven_) {
                if (filled == capacity)
                    break;
                out[filled++] = row_ == 0 ? kFilterSub : kFilterUp;
                typeGiven_ = true;
            }
            uint32_t take = rowBytes_ - at_;
            if (take > capacity - filled) {
                take = capacity - filled;
                take -= take % group_;
                if (take == 0)
                    break;
            }
            FilterPiece(out + filled, take);
            filled += take;
            at_ += take;
            if (at_ == rowBytes_) {
                ++row_;
                at_ = 0;
                typeGiven_ = false;
            }
        }
        return filled;
    }

private:
    const uint8_t* Row(uint32_t y) const { return static_cast<const uint8_t*>(info_.pixels) + size_t(y) * info_.pitch; }

    // Bytes [at_, at_ + count) of the current row.
    void FilterPiece(uint8_t* out, uint32_t count)
    {
        const uint8_t* row = Row(row_);
        const uint32_t from = at_;
        if (row_ == 0) {
            // Sub: the first filter unit has nothing to its left.
            uint32_t i = 0;
            for (; i < count && from + i < unit_; ++i)
                out[i] = row[from + i];
            for (; i < count; ++i)
                out[i] = uint8_t(row[from + i] - row[from + i - unit_]);
        } else {
            const uint8_t* current = row + from;
            const uint8_t* above = Row(row_ - 1) + from;
            for (uint32_t i = 0; i < count; ++i)
                out[i] = uint8_t(current[i] - above[i]);
        }
        ToFileOrder(out, count, info_.format);
    }

    const BitmapInfo& info_;
    const uint32_t unit_;
    const uint32_t group_;
    const uint32_t rowBytes_;
    uint32_t row_ = 0;
    uint32_t at_ = 0;         // bytes of the current row already handed out
    bool typeGiven_ = false;  // the current row's filter type byte handed out
};

// One dynamic block when it pays (at most 105 % of the data), else the same bytes as stored
// blocks; final marks the last block of the stream. The history bytes before data may start
// matches of the dynamic block.
bool WriteBlock(Deflater& deflater, const uint8_t* data, uint32_t history, uint32_t length, bool final)
{
    const Deflater::State start = deflater.SaveState();
    const uint32_t startLength = deflater.OutputLength();
    if (deflater.WriteDynamicBlock(length, data, history, final) &&
        deflater.OutputLength() - startLength <= uint64_t(length) * kDynamicLimitPercent / 100)
        return true;
    // Given up at the program's end: no stored copy of a picture nobody will read.
    if (Qel::ShouldAbandonWork())
        return false;
    deflater.RestoreState(start);
    uint32_t at = 0;
    do {
        const uint32_t take = length - at < kStoredBlockSize ? length - at : kStoredBlockSize;
        if (!deflater.WriteStoredBlock(take, data + at, final && at + take == length))
            return false;
        at += take;
    } while (at < length);
    return true;
}

uint32_t BlockInputBytes()
{
    const uint32_t bytes = g_blockBytesForTesting.load(std::memory_order_relaxed);
    return bytes != 0 ? bytes : kBlockInputBytes;
}

} // namespace

void SetBlockBytesForTesting(uint32_t bytes)
{
    g_blockBytesForTesting.store(bytes != 0 && bytes < kMinBlockInputBytes ? kMinBlockInputBytes : bytes,
                                 std::memory_order_relaxed);
}

void WatchBlocksForTesting(BlockWatch watch) { g_blockWatchForTesting.store(watch, std::memory_order_relaxed); }

// The image data as one zlib stream in blocks of bounded size: a block's rows are filtered,
// matched and coded, its finished output goes out as an IDAT chunk, and only then is the next
// block filtered. The last window's worth of filtered bytes stays in front of the next block,
// whose matches may reach back into it.
bool Encoder::WriteImageData(const BitmapInfo& info, const EncodeFormat& format, uint32_t rowBytes)
{
    const uint64_t rawBytes = (uint64_t(rowBytes) + 1) * info.height;
    if (rawBytes > UINT32_MAX)
        return false;
    const uint32_t raw = uint32_t(rawBytes);
    const uint32_t blockBytes = BlockInputBytes();
    const uint32_t blockInput = raw < blockBytes ? raw : blockBytes;

    Deflater deflater(*this);
    if (!deflater.WriteHeader(raw))
        return false;
    ScopedBlock band(*this, uint64_t(kMatchWindow) + blockInput);
    if (!band.Get())
        return false;

    RowFilter rows(info, format.filterUnit, rowBytes);
    uint8_t* const start = band.Get();
    uint32_t history = 0;
    uint32_t taken = 0;
    uint32_t blocks = 0;
    while (taken < raw) {
        // A large picture takes seconds in all, a block milliseconds: the program's end is
        // looked for before each one.
        if (Qel::ShouldAbandonWork())
            return false;
        const uint32_t length = rows.Fill(start + history, blockInput);
        if (length == 0)
            return false;
        taken += length;
        const bool final = taken == raw;
        if (!WriteBlock(deflater, start + history, history, length, final))
            return false;
        if (final && !deflater.WriteChecksum())
            return false;
        // The last byte of a block is shared with the next one until it is full.
        const uint32_t ready = deflater.FinishedLength();
        if (ready != 0 && !WriteChunk(kChunkIdat, deflater.Data(), ready))
            return false;
        deflater.DropFinished(ready);
        ++blocks;
        if (const BlockWatch watch = g_blockWatchForTesting.load(std::memory_order_relaxed))
            watch(blocks);

        const uint32_t keep = history + length < kMatchWindow ? history + length : kMatchWindow;
        std::memmove(start, start + history + length - keep, keep);
        history = keep;
    }
    return true;
}

} // namespace Png

bool SavePngFile(ConstString<char> path, IBitmap& bitmap)
{
    SaveFileStream stream;
    if (!stream.Open(path))
        return false;
    PngBitmapEncoder<SaveFileStream, Allocator> encoder;
    encoder.SetStream(&stream);
    if (!encoder.Encode(bitmap)) {
        stream.Abandon();
        return false;
    }
    return stream.Commit();
}

} // namespace Qel::Imaging
