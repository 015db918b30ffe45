#pragma once
// The glyph cell built the direct way: clear the double-size cell, stamp a 13 x 13 outline square
// at every ink pixel, then set the ink itself. The reference for the separable builder, in tests
// and benchmarks.
#include "framework/app/GlyphRaster.h"

namespace TestSupport {

inline void BuildGlyphCellLiteral(const Qel::Imaging::BitmapInfo& canvas, uint32_t canvasRow, uint32_t blockWidth,
                                  Qel::Imaging::BitmapInfo& work, const Zorbel::GlyphColours& colours)
{
    const uint32_t cellWidth = blockWidth + 12;
    auto pixel = [&](uint32_t x, uint32_t y) -> uint32_t& {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(work.pixels) + size_t(y) * work.pitch)[x];
    };
    auto ink = [&](uint32_t x, uint32_t y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(canvas.pixels) +
                                                 size_t(canvasRow + y) * canvas.pitch)[x] != 0;
    };
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < cellWidth; ++x)
            pixel(x, y) = colours.clear;
    for (uint32_t y = 0; y < Zorbel::kGlyphFontHeight; ++y)
        for (uint32_t x = 0; x < blockWidth; ++x)
            if (ink(x, y))
                for (uint32_t dy = 0; dy < 13; ++dy)
                    for (uint32_t dx = 0; dx < 13; ++dx)
                        if (x + dx < cellWidth && y + dy < 64)
                            pixel(x + dx, y + dy) = colours.outline;
    for (uint32_t y = 0; y < Zorbel::kGlyphFontHeight; ++y)
        for (uint32_t x = 0; x < blockWidth; ++x)
            if (ink(x, y))
                pixel(6 + x, 6 + y) = colours.text;
}

} // namespace TestSupport
