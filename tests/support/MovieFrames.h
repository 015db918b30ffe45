#pragma once
// Synthetic movie frames (the movie tests check files with ffprobe and ffmpeg through
// OutsideTools.h). A frame is a 24-bit bottom-up DIB: a smooth gradient (blue across, green
// down, red by frame number) with the frame number drawn in black on white at the top left.
#include <cstdint>
#include <string>
#include <vector>

#include "export/VideoCompressor.h"

namespace TestSupport {

// 3 x 5 digit glyphs, one bit per cell, top row first.
inline const uint16_t kDigitGlyphs[10] = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF,
};

// Pixels of frame index at the format's stride; padding bytes are left at 0xCD so that a
// writer that stores them shows up.
inline std::vector<uint8_t> MakeMovieFrame(const Ostrel::Export::VideoFrameFormat& format, uint32_t index)
{
    std::vector<uint8_t> pixels(size_t(format.stride) * format.height, 0xCD);
    const uint32_t w = format.width, h = format.height;
    auto at = [&](uint32_t x, uint32_t yFromTop) {
        return pixels.data() + size_t(h - 1 - yFromTop) * format.stride + size_t(x) * 3;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = at(x, y);
            p[0] = uint8_t(w > 1 ? x * 255 / (w - 1) : 0);
            p[1] = uint8_t(h > 1 ? y * 255 / (h - 1) : 0);
            p[2] = uint8_t(64 + index * 5);
        }
    // The number, at a scale that makes it readable in a full-size frame.
    const uint32_t scale = h / 60;
    if (scale == 0)
        return pixels;
    std::string digits = std::to_string(index);
    const uint32_t margin = scale;
    const uint32_t boxW = uint32_t(digits.size()) * 4 * scale + margin;
    const uint32_t boxH = 5 * scale + 2 * margin;
    for (uint32_t y = 0; y < boxH && y < h; ++y)
        for (uint32_t x = 0; x < boxW + margin && x < w; ++x) {
            uint8_t* p = at(x, y);
            p[0] = p[1] = p[2] = 255;
        }
    for (size_t d = 0; d < digits.size(); ++d) {
        uint16_t glyph = kDigitGlyphs[digits[d] - '0'];
        for (uint32_t row = 0; row < 5; ++row)
            for (uint32_t col = 0; col < 3; ++col) {
                if (!(glyph >> (14 - (row * 3 + col)) & 1))
                    continue;
                for (uint32_t sy = 0; sy < scale; ++sy)
                    for (uint32_t sx = 0; sx < scale; ++sx) {
                        uint32_t x = margin + uint32_t(d) * 4 * scale + col * scale + sx;
                        uint32_t y = margin + row * scale + sy;
                        if (x < w && y < h) {
                            uint8_t* p = at(x, y);
                            p[0] = p[1] = p[2] = 0;
                        }
                    }
            }
    }
    return pixels;
}

// The frame as top-down rows of packed B, G, R (what ffmpeg's bgr24 holds).
inline std::vector<uint8_t> TopDownBgr(const Ostrel::Export::VideoFrameFormat& format, const std::vector<uint8_t>& dib)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(format.width) * 3 * format.height);
    for (uint32_t y = 0; y < format.height; ++y) {
        const uint8_t* row = dib.data() + size_t(format.height - 1 - y) * format.stride;
        out.insert(out.end(), row, row + size_t(format.width) * 3);
    }
    return out;
}

} // namespace TestSupport
