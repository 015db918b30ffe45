#pragma once
// Pixel-format codes and their sizes. Codes below 0x80000000 follow the Direct3D 9 format
// numbering (except 11, the library's 8-bit palette index); codes with bit 31 set are the
// library's own. Multi-byte pixels are little-endian; pixels narrower than a byte are packed
// from the most significant bits (the first pixel of a byte sits in bit 7, bits 7-6 or the
// high nibble).
#include <cstdint>

namespace Qel::Imaging {

using PixelFormat = uint32_t;

// Formats whose pixels the library reads and writes.
inline constexpr PixelFormat kFormatP8 = 11;           // 8-bit palette index
inline constexpr PixelFormat kFormatR8G8B8 = 20;       // bytes B, G, R
inline constexpr PixelFormat kFormatA8R8G8B8 = 21;     // A << 24 | R << 16 | G << 8 | B
inline constexpr PixelFormat kFormatX8R8G8B8 = 22;     // as 21, top byte carries nothing
inline constexpr PixelFormat kFormatR5G6B5 = 23;
inline constexpr PixelFormat kFormatX1R5G5B5 = 24;
inline constexpr PixelFormat kFormatA1R5G5B5 = 25;
inline constexpr PixelFormat kFormatA4R4G4B4 = 26;
inline constexpr PixelFormat kFormatA8 = 28;            // size only
inline constexpr PixelFormat kFormatA8B8G8R8 = 32;      // bytes R, G, B, A
inline constexpr PixelFormat kFormatX8B8G8R8 = 33;      // size only
inline constexpr PixelFormat kFormatA2R10G10B10 = 35;
inline constexpr PixelFormat kFormatA16B16G16R16 = 36;  // words R, G, B, A
inline constexpr PixelFormat kFormatA8P8 = 40;          // size only
inline constexpr PixelFormat kFormatL8 = 50;            // 8-bit grey
inline constexpr PixelFormat kFormatA8L8 = 51;          // grey low byte, alpha high byte
inline constexpr PixelFormat kFormatA4L4 = 52;          // grey low nibble, alpha high nibble
inline constexpr PixelFormat kFormatL16 = 81;           // 16-bit grey
inline constexpr PixelFormat kFormatP1 = 0x80000002;    // 1-bit palette index
inline constexpr PixelFormat kFormatP2 = 0x80000004;    // 2-bit palette index
inline constexpr PixelFormat kFormatP4 = 0x80000006;    // 4-bit palette index
inline constexpr PixelFormat kFormatL1 = 0x80000022;    // 1-bit grey
inline constexpr PixelFormat kFormatL2 = 0x80000024;    // 2-bit grey
inline constexpr PixelFormat kFormatL4 = 0x80000026;    // 4-bit grey
inline constexpr PixelFormat kFormatB8G8R8 = 0x80000110;     // bytes R, G, B
inline constexpr PixelFormat kFormatR16G16B16 = 0x80000121;  // words R, G, B
inline constexpr PixelFormat kFormatA16L16 = 0x80000137;     // grey low half, alpha high half

// Bits per pixel of a format; 0 for codes the library does not know.
constexpr uint32_t GetBitsPerPixel(uint32_t format)
{
    switch (format) {
    case 11: case 28: case 50: case 52:
    case 0x80000107:
        return 8;
    case 20: case 0x80000110:
        return 24;
    case 21: case 22: case 32: case 33: case 35:
    case 0x80000109: case 0x80000120: case 0x80000137: case 0x80000301:
        return 32;
    case 23: case 24: case 25: case 26: case 40: case 51: case 81:
    case 0x80000038: case 0x80000108:
        return 16;
    case 36: case 0x80000122: case 0x80000302:
        return 64;
    case 0x80000121:
        return 48;
    case 0x80000001: case 0x80000002: case 0x80000021: case 0x80000022:
    case 0x80000031: case 0x80000032: case 0x80000101: case 0x80000102:
        return 1;
    case 0x80000003: case 0x80000004: case 0x80000023: case 0x80000024:
    case 0x80000033: case 0x80000034: case 0x80000103: case 0x80000104:
    case 0x80000131: case 0x80000132:
        return 2;
    case 0x80000005: case 0x80000006: case 0x80000025: case 0x80000026:
    case 0x80000035: case 0x80000036: case 0x80000105: case 0x80000106:
    case 0x80000133: case 0x80000134:
        return 4;
    default:
        return 0;
    }
}

// Palette entries of a format; 0 for formats without a palette and unknown codes.
constexpr uint32_t GetPaletteSize(uint32_t format)
{
    switch (format) {
    case 11: case 40:
        return 256;
    case 0x80000001: case 0x80000002:
        return 2;
    case 0x80000003: case 0x80000004:
        return 4;
    case 0x80000005: case 0x80000006:
        return 16;
    default:
        return 0;
    }
}

// Bytes of one row of width pixels without padding, in 64 bits so that no width overflows.
constexpr uint64_t PackedRowBytes(uint32_t format, uint32_t width)
{
    const uint64_t bits = GetBitsPerPixel(format);
    if (bits % 8 != 0)
        return (uint64_t(width) * bits + 7) >> 3;
    return (bits >> 3) * width;
}

} // namespace Qel::Imaging
