// Reads Windows BMP files with a 40-byte info header (1, 4, 8, 16, 24 and 32 bits per pixel).
// Refuses other info headers, run-length compression and unusual channel masks.
#include "imaging/BmpReader.h"

#include <cstdint>

#include "base/Limits.h"

namespace Qel::Imaging {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;      // BITMAPINFOHEADER; V4 and V5 headers are longer
constexpr uint32_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr uint16_t kSignature = 0x4D42;        // "BM"
constexpr uint32_t kCompressionNone = 0;       // BI_RGB
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS: three channel masks follow
constexpr uint32_t kMaskBytes = 12;
constexpr uint32_t kPaletteEntryBytes = 4;     // blue, green, red, reserved: format 22

// 16-bit masks that match format 24 (X1R5G5B5); any other 16-bit masks are read as R5G6B5.
constexpr uint32_t kMask555[3] = {0x7C00, 0x3E0, 0x1F};
// The only 32-bit masks whose pixels are format 22 as they stand.
constexpr uint32_t kMask888[3] = {0xFF0000, 0xFF00, 0xFF};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool ReadExact(IStream& stream, void* buffer, uint32_t count)
{
    uint32_t got = 0;
    return stream.Read(buffer, count, &got) && got == count;
}

bool SameMasks(const uint8_t* masks, const uint32_t (&expected)[3])
{
    return U32(masks) == expected[0] && U32(masks + 4) == expected[1] && U32(masks + 8) == expected[2];
}

} // namespace

bool BmpReader(IStream& stream, IBitmap& bitmap)
{
    uint8_t header[kHeaderBytes];
    if (!ReadExact(stream, header, kHeaderBytes))
        return false;
    const uint32_t dataOffset = U32(header + 10);
    const int32_t width = int32_t(U32(header + 18));
    const int32_t height = int32_t(U32(header + 22));
    const uint32_t bits = U16(header + 28);
    const uint32_t compression = U32(header + 30);
    if (U16(header) != kSignature || dataOffset < kHeaderBytes || U32(header + 14) != kInfoHeaderBytes)
        return false;
    // INT32_MIN has no positive counterpart, so it cannot be a row count.
    if (width < 1 || height == 0 || height == INT32_MIN)
        return false;
    uint32_t remaining = dataOffset - kHeaderBytes;

    uint32_t format = 0;
    uint32_t paletteEntries = 0;
    switch (bits) {
    case 1:
        format = kFormatP1;
        paletteEntries = 2;
        break;
    case 4:
        format = kFormatP4;
        paletteEntries = 16;
        break;
    case 8:
        format = kFormatP8;
        paletteEntries = 256;
        break;
    case 16:
    case 32: {
        if (compression == kCompressionNone) {
            format = bits == 16 ? kFormatX1R5G5B5 : kFormatX8R8G8B8;
            break;
        }
        if (compression != kCompressionBitFields)
            return false;
        uint8_t masks[kMaskBytes];
        if (remaining < kMaskBytes || !ReadExact(stream, masks, kMaskBytes))
            return false;
        remaining -= kMaskBytes;
        if (bits == 16)
            format = SameMasks(masks, kMask555) ? kFormatX1R5G5B5 : kFormatR5G6B5;
        else if (SameMasks(masks, kMask888))
            format = kFormatX8R8G8B8;
        else
            return false;
        break;
    }
    case 24:
        format = kFormatR8G8B8;
        break;
    default:
        return false;
    }
    // Run-length (1, 2) and the other compressions would be read as rows of garbage.
    if (bits != 16 && bits != 32 && compression != kCompressionNone)
        return false;

    const uint32_t rows = height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height);
    const uint64_t rowBytes = ((uint64_t(bits) * uint32_t(width) + 31) >> 5) << 2;
    if (rowBytes > UINT32_MAX || !FitsBlockCap(rowBytes * rows))
        return false;
    const Size size{uint32_t(width), rows};
    const bool created = paletteEntries ? bitmap.Create(kFormatX8R8G8B8, format, size, uint32_t(rowBytes))
                                        : bitmap.Create(format, size, uint32_t(rowBytes));
    if (!created)
        return false;

    BitmapLock lock(bitmap, kLockWrite);
    if (!lock)
        return false;
    if (paletteEntries) {
        const uint32_t paletteBytes = paletteEntries * kPaletteEntryBytes;
        // The colours-used field is not consulted: the whole palette must precede the pixels.
        if (remaining < paletteBytes || !bitmap.info.palette ||
            !ReadExact(stream, bitmap.info.palette, paletteBytes))
            return false;
        remaining -= paletteBytes;
    }
    if (remaining && !stream.Skip(remaining))
        return false;
    if (!ReadExact(stream, bitmap.info.pixels, uint32_t(rowBytes * rows)))
        return false;
    if (height > 0)
        FlipRows(bitmap.info);
    return true;
}

} // namespace Qel::Imaging
