#pragma once
// Image files built byte by byte for the reader, recognition and cache tests: BMP files for any
// header, Targa files raw or run-length in either row order, and PNG files of any colour type
// written by libpng.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "support/LibpngImages.h"

namespace TestImageFiles {

// ---- BMP ----------------------------------------------------------------------------------

inline void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

struct BmpLayout {
    uint16_t bits = 24;
    int32_t width = 4;
    int32_t height = 2; // positive: stored bottom-up
    uint32_t compression = 0;
    std::vector<uint32_t> masks;   // written after the header when not empty
    uint32_t paletteEntries = 0;   // 4 bytes each, written after the masks
    uint32_t gap = 0;              // extra bytes between the palette and the pixels
    uint32_t infoSize = 40;
};

inline uint32_t BmpRowBytes(const BmpLayout& layout) { return ((uint32_t(layout.bits) * uint32_t(layout.width) + 31) >> 5) << 2; }

inline uint32_t BmpRowCount(const BmpLayout& layout) { return layout.height < 0 ? uint32_t(-layout.height) : uint32_t(layout.height); }

// The picture rows top-down, each RowBytes long, filled with a pattern unique to the row.
inline std::vector<uint8_t> BmpLogicalRows(const BmpLayout& layout)
{
    std::vector<uint8_t> rows(size_t(BmpRowBytes(layout)) * BmpRowCount(layout));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 37 + 11);
    return rows;
}

inline std::vector<uint8_t> BmpPalette(uint32_t entries)
{
    std::vector<uint8_t> palette(size_t(entries) * 4);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(255 - i);
    return palette;
}

inline std::vector<uint8_t> BuildBmp(const BmpLayout& layout, const std::vector<uint8_t>& logicalRows)
{
    std::vector<uint8_t> file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 14, layout.infoSize);
    Put32(file, 18, uint32_t(layout.width));
    Put32(file, 22, uint32_t(layout.height));
    Put16(file, 26, 1);
    Put16(file, 28, layout.bits);
    Put32(file, 30, layout.compression);
    for (uint32_t mask : layout.masks) {
        file.resize(file.size() + 4);
        Put32(file, file.size() - 4, mask);
    }
    const auto palette = BmpPalette(layout.paletteEntries);
    file.insert(file.end(), palette.begin(), palette.end());
    file.resize(file.size() + layout.gap, 0xEE);
    Put32(file, 10, uint32_t(file.size()));
    const uint32_t rowBytes = BmpRowBytes(layout);
    const uint32_t rows = BmpRowCount(layout);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t logical = layout.height > 0 ? rows - 1 - r : r;
        file.insert(file.end(), logicalRows.begin() + long(size_t(logical) * rowBytes),
                    logicalRows.begin() + long(size_t(logical + 1) * rowBytes));
    }
    Put32(file, 2, uint32_t(file.size()));
    return file;
}

// ---- Targa --------------------------------------------------------------------------------

struct TgaLayout {
    uint8_t type = 2;
    uint8_t depth = 24;
    uint16_t width = 5;
    uint16_t height = 3;
    uint8_t descriptor = 0x20; // top-down
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint16_t originX = 0;
    uint16_t originY = 0;
};

// A Targa description with every other field at its default.
inline TgaLayout TgaShape(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t descriptor)
{
    TgaLayout layout;
    layout.type = type;
    layout.depth = depth;
    layout.width = width;
    layout.height = height;
    layout.descriptor = descriptor;
    return layout;
}

inline bool TgaTopDown(const TgaLayout& layout) { return (layout.descriptor & 0x30) == 0x20; }
inline bool TgaRunLength(const TgaLayout& layout) { return layout.type == 10 || layout.type == 11; }

// Picture pixels top-down; runs of equal pixels so that the encoder emits run packets too.
inline std::vector<uint8_t> TgaPixels(const TgaLayout& layout)
{
    const uint32_t p = layout.depth / 8;
    std::vector<uint8_t> pixels(size_t(layout.width) * layout.height * p);
    for (size_t i = 0; i < size_t(layout.width) * layout.height; ++i)
        for (uint32_t b = 0; b < p; ++b)
            pixels[i * p + b] = uint8_t((i / 3) * 29 + b * 7 + 1); // groups of three equal pixels
    return pixels;
}

// Pixels in file order (bottom-up files store the last row first).
inline std::vector<uint8_t> TgaFileOrder(const TgaLayout& layout, const std::vector<uint8_t>& pixels)
{
    if (TgaTopDown(layout))
        return pixels;
    const size_t rowBytes = size_t(layout.width) * (layout.depth / 8);
    std::vector<uint8_t> out;
    for (int r = layout.height - 1; r >= 0; --r)
        out.insert(out.end(), pixels.begin() + long(r * rowBytes), pixels.begin() + long((r + 1) * rowBytes));
    return out;
}

// Run-length packets over the whole sequence, crossing rows freely.
inline std::vector<uint8_t> EncodeTgaRle(const std::vector<uint8_t>& sequence, uint32_t p)
{
    std::vector<uint8_t> out;
    const size_t count = sequence.size() / p;
    size_t i = 0;
    auto same = [&](size_t a, size_t b) { return std::memcmp(&sequence[a * p], &sequence[b * p], p) == 0; };
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), sequence.begin() + long(i * p), sequence.begin() + long((i + 1) * p));
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), sequence.begin() + long(i * p), sequence.begin() + long((i + raw) * p));
        i += raw;
    }
    return out;
}

inline std::vector<uint8_t> TgaHeader(const TgaLayout& layout)
{
    std::vector<uint8_t> h(18, 0);
    h[0] = layout.idLength;
    h[1] = layout.mapType;
    h[2] = layout.type;
    h[8] = uint8_t(layout.originX);
    h[9] = uint8_t(layout.originX >> 8);
    h[10] = uint8_t(layout.originY);
    h[11] = uint8_t(layout.originY >> 8);
    h[12] = uint8_t(layout.width);
    h[13] = uint8_t(layout.width >> 8);
    h[14] = uint8_t(layout.height);
    h[15] = uint8_t(layout.height >> 8);
    h[16] = layout.depth;
    h[17] = layout.descriptor;
    for (uint8_t i = 0; i < layout.idLength; ++i)
        h.push_back(uint8_t(0xA0 + i));
    return h;
}

inline std::vector<uint8_t> BuildTga(const TgaLayout& layout, const std::vector<uint8_t>& pixels)
{
    auto file = TgaHeader(layout);
    const auto sequence = TgaFileOrder(layout, pixels);
    const auto body = TgaRunLength(layout) ? EncodeTgaRle(sequence, layout.depth / 8) : sequence;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// ---- PNG ----------------------------------------------------------------------------------

struct PngLayout {
    uint32_t width = 1;
    uint32_t height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<uint8_t> palette; // R, G, B per entry
    std::vector<uint8_t> alphas;  // tRNS of a palette image
    bool colourKey = false;       // tRNS colour of a grey or RGB image
    png_color_16 key{};
};

// rows: the file's raw row bytes (big-endian 16-bit samples, sub-byte pixels packed), top-down.
// Written by the libpng reference writer; empty when libpng refuses the header.
inline std::vector<uint8_t> WritePng(const PngLayout& layout, const std::vector<uint8_t>& rows)
{
    TestSupport::LibpngOptions options;
    options.width = layout.width;
    options.height = layout.height;
    options.bitDepth = layout.bitDepth;
    options.colorType = layout.colorType;
    for (size_t i = 0; i + 3 <= layout.palette.size(); i += 3)
        options.palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    options.paletteAlpha = layout.alphas;
    options.colorKey = layout.alphas.empty() && layout.colourKey;
    options.key = layout.key;
    return TestSupport::EncodeWithLibpng(options, rows);
}

// An uncompressed, top-down 32-bit Targa of side x side with a pattern in every channel, opaque
// but for a transparent band of the given width along the left edge; decoded fast, for footages
// whose passes should have real work in every stage.
inline std::vector<uint8_t> PatternTarga(uint32_t side, uint32_t transparentColumns = 0)
{
    std::vector<uint8_t> file(18 + size_t(side) * side * 4);
    file[2] = 2;
    file[12] = uint8_t(side & 0xFF);
    file[13] = uint8_t(side >> 8);
    file[14] = uint8_t(side & 0xFF);
    file[15] = uint8_t(side >> 8);
    file[16] = 32;
    file[17] = 0x28; // top-down rows, 8 alpha bits
    uint8_t* p = file.data() + 18;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x, p += 4) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = x < transparentColumns ? 0 : 255;
        }
    }
    return file;
}

} // namespace TestImageFiles
