#pragma once
// The artwork of the skin (512 x 512, each element at its texture rectangle with transparent
// gaps between) and of the stereo cursor (256 x 256, eight 64 x 64 cells, each shape centred on
// its cell so the hot spot is the centre, alpha 0 outside the shape), drawn with integer
// arithmetic only so that every run gives the same bytes, and the run-length Targa encoding
// (type 10, 32 bits per pixel, first row at the top) in which both are stored.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace SkinArtwork {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra; // rows from the top

    Image(int w, int h) : width(w), height(h), bgra(static_cast<size_t>(w) * h * 4, 0) {}
    void Set(int x, int y, uint8_t grey, uint8_t alpha)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = p[1] = p[2] = grey;
        p[3] = alpha;
    }
};

// Texture rectangles in texels {s0, t0 (lower edge, exclusive), s1 (exclusive), t1 (top row)}.
inline constexpr int kElements[33][4] = {
    {1, 129, 129, 1},     {1, 257, 127, 131},   {129, 257, 255, 131}, {131, 129, 259, 1},   {261, 129, 389, 1},
    {391, 65, 455, 1},    {391, 131, 455, 67},  {457, 25, 481, 1},    {483, 25, 507, 1},    {457, 51, 481, 27},
    {483, 51, 507, 27},   {457, 77, 481, 53},   {483, 77, 507, 53},   {457, 103, 481, 79},  {483, 103, 507, 79},
    {457, 129, 481, 105}, {483, 129, 507, 105}, {257, 155, 281, 131}, {283, 155, 307, 131}, {309, 155, 333, 131},
    {335, 155, 359, 131}, {361, 155, 385, 131}, {457, 155, 481, 131}, {483, 155, 507, 131}, {387, 157, 411, 133},
    {413, 157, 437, 133}, {257, 181, 281, 157}, {283, 181, 307, 157}, {309, 181, 333, 157}, {335, 181, 359, 157},
    {361, 181, 385, 157}, {439, 181, 463, 157}, {465, 181, 489, 157},
};
inline constexpr int kUnusedElement = 6;

// A frame: an opaque border of a tenth of the extent (the nine-patch's fixed corners) around a
// translucent centre; shade sets the grey.
inline void DrawFrame(Image& image, int x0, int y0, int w, int h, uint8_t shade, uint8_t centreAlpha)
{
    const int border = w / 10 > 1 ? w / 10 : 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            if (edge < border) {
                // A bevel: lighter at the outer edge.
                image.Set(x0 + x, y0 + y, static_cast<uint8_t>(shade - (edge * 48) / border), 255);
            } else {
                image.Set(x0 + x, y0 + y, shade, centreAlpha);
            }
        }
}

// A 24 x 24 mark: one of four symbols (triangle right, triangle down, cross, disc) by number.
inline void DrawMark(Image& image, int x0, int y0, int size, int symbol)
{
    const int c2 = size - 1; // twice the centre
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int dx = 2 * x - c2, dy = 2 * y - c2; // from the centre, doubled
            bool in = false;
            switch (symbol % 4) {
            case 0: in = x >= 6 && x <= 17 && std::abs(dy) <= (17 - x) + 1; break;
            case 1: in = y >= 6 && y <= 17 && std::abs(dx) <= (17 - y) + 1; break;
            case 2: in = std::abs(std::abs(dx) - std::abs(dy)) <= 3 && std::abs(dx) <= 16; break;
            default: in = dx * dx + dy * dy <= 14 * 14; break;
            }
            if (in)
                image.Set(x0 + x, y0 + y, 255, 255);
        }
}

inline Image DrawSkin()
{
    Image image(512, 512);
    for (int e = 0; e < 33; ++e) {
        if (e == kUnusedElement)
            continue;
        const int x0 = kElements[e][0], y0 = kElements[e][3];
        const int w = kElements[e][2] - x0, h = kElements[e][1] - y0;
        if (w >= 100)
            DrawFrame(image, x0, y0, w, h, e == 4 ? 200 : 255, e == 0 ? 96 : 160);
        else if (w == 64)
            DrawFrame(image, x0, y0, w, h, 255, 48);
        else
            DrawMark(image, x0, y0, w, e);
    }
    return image;
}

// Cursor shapes within a 64 x 64 cell whose centre (32, 32) is the hot spot; white with a black
// outline, nothing at all outside the shape.
inline bool InCursorShape(int shape, int x, int y, int grow)
{
    const int dx = x - 32, dy = y - 32;
    const int ax = std::abs(dx), ay = std::abs(dy);
    switch (shape) {
    case 0: // arrow: tip at the hot spot, body down and to the right
        return dx >= -grow && dy >= -grow && dx <= dy / 2 + grow && dy <= 22 + grow;
    case 1: // drop allowed: a plus
        return (ax <= 3 + grow && ay <= 14 + grow) || (ay <= 3 + grow && ax <= 14 + grow);
    case 2: { // drop refused: a ring with a bar
        const int r2 = dx * dx + dy * dy;
        const bool ring = r2 <= (16 + grow) * (16 + grow) && r2 >= (11 - grow) * (11 - grow);
        const bool bar = std::abs(dx - dy) <= 3 + grow && ax <= 12 + grow;
        return ring || bar;
    }
    case 3: // move: a four-way cross
        return (ax <= 2 + grow && ay <= 20 + grow) || (ay <= 2 + grow && ax <= 20 + grow) ||
               (ax + ay <= 8 + grow);
    case 4: // resize left-right
        return (ay <= 2 + grow && ax <= 20 + grow) || (ax >= 12 && ax <= 20 + grow && ay <= 20 + grow - ax);
    case 5: // resize up-down
        return (ax <= 2 + grow && ay <= 20 + grow) || (ay >= 12 && ay <= 20 + grow && ax <= 20 + grow - ay);
    case 6: // resize along the main diagonal
        return std::abs(dx - dy) <= 3 + grow && ax <= 16 + grow && ay <= 16 + grow;
    default: // resize along the other diagonal
        return std::abs(dx + dy) <= 3 + grow && ax <= 16 + grow && ay <= 16 + grow;
    }
}

inline Image DrawCursor()
{
    Image image(256, 256);
    for (int shape = 0; shape < 8; ++shape) {
        const int cx = (shape % 4) * 64, cy = (shape / 4) * 64;
        // One texel of every cell stays empty so that nearest sampling never leaks a neighbour.
        for (int y = 1; y < 63; ++y)
            for (int x = 1; x < 63; ++x) {
                if (InCursorShape(shape, x, y, 0))
                    image.Set(cx + x, cy + y, 255, 255);
                else if (InCursorShape(shape, x, y, 1))
                    image.Set(cx + x, cy + y, 0, 255);
            }
    }
    return image;
}

// Run-length Targa: repeated pixels as run packets of up to 128, the rest as raw packets.
inline std::vector<uint8_t> EncodeRleTarga(const Image& image)
{
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(image.width), static_cast<uint8_t>(image.width >> 8),
                                static_cast<uint8_t>(image.height), static_cast<uint8_t>(image.height >> 8),
                                32, 0x28};
    const auto pixel = [&](size_t i) { return &image.bgra[i * 4]; };
    const auto same = [&](size_t a, size_t b) {
        const uint8_t *p = pixel(a), *q = pixel(b);
        return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3];
    };
    for (int y = 0; y < image.height; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * image.width;
        const size_t rowEnd = rowStart + image.width;
        size_t i = rowStart;
        while (i < rowEnd) {
            size_t run = 1;
            while (i + run < rowEnd && run < 128 && same(i, i + run))
                ++run;
            if (run >= 2) {
                out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                out.insert(out.end(), pixel(i), pixel(i) + 4);
                i += run;
                continue;
            }
            size_t raw = 1;
            while (i + raw < rowEnd && raw < 128 && !(i + raw + 1 < rowEnd && same(i + raw, i + raw + 1)))
                ++raw;
            out.push_back(static_cast<uint8_t>(raw - 1));
            out.insert(out.end(), pixel(i), pixel(i) + raw * 4);
            i += raw;
        }
    }
    return out;
}

} // namespace SkinArtwork
