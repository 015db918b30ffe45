#include "imaging/Bitmap.h"

#include <cstring>

#include "base/Limits.h"
#include "imaging/PixelConversion.h"

namespace Qel::Imaging {

// ---- Lock protocol ---------------------------------------------------------------------

bool LockBitmap(IBitmap& bitmap, uint32_t mode)
{
    if (bitmap.lockCount == 0) {
        if (!bitmap.Lock(mode))
            return false;
        bitmap.lockMode = mode;
        bitmap.lockCount = 1;
        return true;
    }
    if ((mode & bitmap.lockMode) != mode)
        return false;
    ++bitmap.lockCount;
    return true;
}

void UnlockBitmap(IBitmap& bitmap)
{
    if (bitmap.lockCount == 0)
        return;
    if (--bitmap.lockCount == 0) {
        bitmap.lockMode = 0;
        bitmap.Unlock();
    }
}

// ---- Colour to pixel value -------------------------------------------------------------

namespace {

struct Channels8 {
    uint32_t a, r, g, b;
};

Channels8 SplitColour(uint32_t colour)
{
    return {colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
}

// Grey of the colour at a depth, computed on channels already brought to that depth.
uint32_t GreyAt(const Channels8& c, unsigned bits)
{
    return GreyFromRgb(ChangeChannelWidth(c.r, 8, bits), ChangeChannelWidth(c.g, 8, bits),
                       ChangeChannelWidth(c.b, 8, bits));
}

} // namespace

uint64_t ColorToA16B16G16R16(const uint32_t& colour)
{
    const Channels8 c = SplitColour(colour);
    return uint64_t(c.r * 257) | uint64_t(c.g * 257) << 16 | uint64_t(c.b * 257) << 32 |
           uint64_t(c.a * 257) << 48;
}

uint32_t ColorToGrey16Alpha16(const uint32_t& colour)
{
    const Channels8 c = SplitColour(colour);
    return GreyAt(c, 16) | (c.a * 257) << 16;
}

void OrColorRgb48(uint64_t& value, const uint32_t& colour)
{
    const Channels8 c = SplitColour(colour);
    value |= uint64_t(c.r * 257) | uint64_t(c.g * 257) << 16 | uint64_t(c.b * 257) << 32;
}

bool ColorToPixelValue(uint32_t format, const uint32_t& colour, uint64_t& value)
{
    const Channels8 c = SplitColour(colour);
    switch (format) {
    case kFormatR8G8B8:
        value = colour & 0xFFFFFF;
        return true;
    case kFormatA8R8G8B8:
        value = colour;
        return true;
    case kFormatX8R8G8B8:
        value = colour & 0xFFFFFF;
        return true;
    case kFormatR5G6B5:
        value = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        return true;
    case kFormatA1R5G5B5:
        value = (c.a >> 7) << 15 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        return true;
    case kFormatA4R4G4B4:
        value = (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4;
        return true;
    case kFormatA2R10G10B10:
        value = (c.a >> 6) << 30 | ChangeChannelWidth(c.r, 8, 10) << 20 | ChangeChannelWidth(c.g, 8, 10) << 10 |
                ChangeChannelWidth(c.b, 8, 10);
        return true;
    case kFormatA16B16G16R16:
        value = ColorToA16B16G16R16(colour);
        return true;
    case kFormatL8:
        value = GreyAt(c, 8);
        return true;
    case kFormatA8L8:
        value = GreyAt(c, 8) | c.a << 8;
        return true;
    case kFormatA4L4:
        value = GreyAt(c, 4) | (c.a >> 4) << 4;
        return true;
    case kFormatL16:
        value = GreyAt(c, 16);
        return true;
    case kFormatL1:
        value = GreyAt(c, 1);
        return true;
    case kFormatL2:
        value = GreyAt(c, 2);
        return true;
    case kFormatL4:
        value = GreyAt(c, 4);
        return true;
    case kFormatR16G16B16:
        value = 0;
        OrColorRgb48(value, colour);
        return true;
    case kFormatA16L16:
        value = ColorToGrey16Alpha16(colour);
        return true;
    default:
        return false;
    }
}

// ---- Whole-bitmap operations ------------------------------------------------------------

void ClearBitmap(BitmapInfo& target)
{
    if (!target.pixels || target.height == 0)
        return;
    const uint64_t rowBytes = PackedRowBytes(target.format, target.width);
    auto* base = static_cast<uint8_t*>(target.pixels);
    if (rowBytes == target.pitch) {
        std::memset(base, 0, size_t(target.pitch) * target.height);
        return;
    }
    for (uint32_t y = 0; y < target.height; ++y)
        std::memset(base + size_t(y) * target.pitch, 0, size_t(rowBytes));
}

namespace {

template <class Word>
void FillWords(BitmapInfo& target, Word value)
{
    auto* row = static_cast<uint8_t*>(target.pixels);
    for (uint32_t y = 0; y < target.height; ++y, row += target.pitch) {
        for (uint32_t x = 0; x < target.width; ++x)
            std::memcpy(row + size_t(x) * sizeof(Word), &value, sizeof(Word));
    }
}

// Byte-sized pixels of n bytes (3 for 24-bit, 6 for 48-bit), little-endian.
void FillBytes(BitmapInfo& target, uint64_t value, unsigned n)
{
    uint8_t bytes[8];
    for (unsigned i = 0; i < n; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    auto* row = static_cast<uint8_t*>(target.pixels);
    for (uint32_t y = 0; y < target.height; ++y, row += target.pitch) {
        uint8_t* p = row;
        for (uint32_t x = 0; x < target.width; ++x, p += n)
            std::memcpy(p, bytes, n);
    }
}

// 1-, 2- and 4-bit pixels: whole bytes are set at once, and only the bits of the last pixels
// change in a partly used last byte.
void FillSubByte(BitmapInfo& target, uint32_t value, unsigned bits)
{
    const unsigned perByte = 8 / bits;
    uint8_t full = 0;
    for (unsigned i = 0; i < perByte; ++i)
        full = uint8_t(full << bits | value);
    const uint32_t wholeBytes = target.width / perByte;
    const unsigned rest = target.width % perByte;
    // Bits of the first `rest` pixels of a byte, counted from bit 7 down.
    const uint8_t restMask = uint8_t(0xFF00 >> (rest * bits));
    auto* row = static_cast<uint8_t*>(target.pixels);
    for (uint32_t y = 0; y < target.height; ++y, row += target.pitch) {
        std::memset(row, full, wholeBytes);
        if (rest)
            row[wholeBytes] = uint8_t((row[wholeBytes] & ~restMask) | (full & restMask));
    }
}

} // namespace

void Fill(BitmapInfo& target, const uint32_t& colour)
{
    uint64_t value = 0;
    if (!target.pixels || !ColorToPixelValue(target.format, colour, value))
        return;
    switch (GetBitsPerPixel(target.format)) {
    case 1: case 2: case 4:
        FillSubByte(target, uint32_t(value), GetBitsPerPixel(target.format));
        break;
    case 8:
        FillWords<uint8_t>(target, uint8_t(value));
        break;
    case 16:
        FillWords<uint16_t>(target, uint16_t(value));
        break;
    case 24:
        FillBytes(target, value, 3);
        break;
    case 32:
        FillWords<uint32_t>(target, uint32_t(value));
        break;
    case 48:
        FillBytes(target, value, 6);
        break;
    case 64:
        FillWords<uint64_t>(target, value);
        break;
    default:
        break;
    }
}

void FlipRows(BitmapInfo& target)
{
    if (!target.pixels || target.height < 2)
        return;
    auto* base = static_cast<uint8_t*>(target.pixels);
    const size_t pitch = target.pitch;
    uint8_t buffer[1024];
    for (uint32_t i = 0; i < target.height / 2; ++i) {
        uint8_t* a = base + size_t(i) * pitch;
        uint8_t* b = base + size_t(target.height - 1 - i) * pitch;
        for (size_t done = 0; done < pitch; done += sizeof(buffer)) {
            const size_t n = pitch - done < sizeof(buffer) ? pitch - done : sizeof(buffer);
            std::memcpy(buffer, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, buffer, n);
        }
    }
}

// ---- Creation --------------------------------------------------------------------------

namespace Detail {

bool PlanBitmap(uint32_t paletteFormat, uint32_t format, const Size& size, bool hasPitch, uint32_t pitch,
                bool withPalette, BitmapLayout& layout)
{
    const uint64_t packed = PackedRowBytes(format, size.width);
    if (packed > UINT32_MAX)
        return false;
    if (hasPitch && pitch < packed)
        return false;
    const uint64_t rowPitch = hasPitch ? pitch : packed;
    const uint64_t pixelBytes = rowPitch * size.height; // both below 2^32: no 64-bit overflow
    if (!FitsBlockCap(pixelBytes))
        return false;
    uint64_t paletteBytes = 0;
    uint32_t paletteCount = 0;
    if (withPalette) {
        paletteCount = GetPaletteSize(format);
        paletteBytes = (uint64_t(GetBitsPerPixel(paletteFormat)) * paletteCount + 7) >> 3;
        if (!FitsBlockCap(paletteBytes))
            return false;
    }
    layout.pitch = uint32_t(rowPitch);
    layout.packedRowBytes = uint32_t(packed);
    layout.pixelBytes = size_t(pixelBytes);
    layout.paletteBytes = size_t(paletteBytes);
    layout.paletteCount = paletteCount;
    return true;
}

void ZeroRowPadding(BitmapInfo& info, uint32_t packedRowBytes)
{
    auto* row = static_cast<uint8_t*>(info.pixels);
    const size_t padding = info.pitch - packedRowBytes;
    for (uint32_t y = 0; y < info.height; ++y, row += info.pitch)
        std::memset(row + packedRowBytes, 0, padding);
}

} // namespace Detail

} // namespace Qel::Imaging
