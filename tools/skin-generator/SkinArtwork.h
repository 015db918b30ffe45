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

// The symbol each small element shows, as the Mark styles and the check box use them. Every
// element's second quad (the Mark's disabled glyph) repeats the first in a dimmer grey.
enum class Symbol { Arrow, Down, Up, Cross, Check, Grip, Document, Folder, OpenFolder, Eye, Plus, Minus, Help };

inline Symbol SymbolOf(int element)
{
    switch (element) {
    case 7: case 8: return Symbol::Arrow;        // Mark style 1: turned by the Mark's rotation
    case 9: case 10: return Symbol::Down;        // style 2: a list that opens downward
    case 11: case 12: return Symbol::Up;         // style 3: a list that opens upward
    case 13: case 14: return Symbol::Document;   // style 5: a tree item
    case 15: case 16: return Symbol::Help;       // style 11: the title bar's help button
    case 17: case 18: return Symbol::Folder;     // style 6: a closed tree folder
    case 19: case 20: return Symbol::OpenFolder; // style 7: an open tree folder
    case 21: case 22: return Symbol::Check;      // the check box's inner mark
    case 23: case 24: return Symbol::Cross;      // style 0: close
    case 25: case 26: return Symbol::Grip;       // style 4: the scroll bar's thumb
    case 27: case 28: return Symbol::Eye;        // style 8: the visibility column
    case 29: case 30: return Symbol::Plus;       // style 9: show a hidden body
    default: return Symbol::Minus;               // style 10: hide the body
    }
}

// Whether texel (x, y) of a 24 x 24 cell (y from the top as drawn upright) lies in the symbol;
// dx and dy are twice the offset from the cell's centre, so they stay whole numbers.
inline bool InSymbol(Symbol symbol, int x, int y)
{
    const int dx = 2 * x - 23, dy = 2 * y - 23;
    const int ax = std::abs(dx), ay = std::abs(dy);
    switch (symbol) {
    case Symbol::Arrow: // a triangle pointing up: rotation 0 turns it left, 1 right, 2 down
    case Symbol::Up: return y >= 5 && y <= 18 && ax <= (y - 5) * 16 / 13 + 1;
    case Symbol::Down: return y >= 5 && y <= 18 && ax <= (18 - y) * 16 / 13 + 1;
    case Symbol::Cross: return std::abs(ax - ay) <= 3 && ax <= 15;
    case Symbol::Check: // a short stroke down to the bottom point, a long one up to the right
        return (x >= 4 && x <= 10 && std::abs(y - x - 7) <= 1) || (x >= 10 && x <= 19 && std::abs(x + y - 27) <= 1);
    case Symbol::Grip: return y >= 6 && y <= 17 && x >= 7 && x <= 16 && (x - 7) % 4 < 2;
    case Symbol::Document: {
        const bool outline = x >= 6 && x <= 17 && y >= 3 && y <= 20 && !(x >= 8 && x <= 15 && y >= 5 && y <= 18);
        const bool lines = x >= 9 && x <= 14 && (y == 8 || y == 11 || y == 14);
        return outline || lines;
    }
    case Symbol::Folder: return (x >= 3 && x <= 9 && y >= 5 && y <= 7) || (x >= 3 && x <= 20 && y >= 7 && y <= 18);
    case Symbol::OpenFolder: {
        const bool tab = x >= 3 && x <= 9 && y >= 5 && y <= 6;
        const bool back = x >= 3 && x <= 18 && y >= 7 && y <= 18 && (x <= 4 || y <= 8);
        const bool front = y >= 11 && y <= 18 && x >= 3 + (18 - y) / 2 && x <= 17 + (18 - y) / 2;
        return tab || back || front;
    }
    case Symbol::Eye: {
        // An almond (where two large circles overlap) drawn as a rim, with a round pupil.
        const auto almond = [&](int r) {
            return dx * dx + (dy - 14) * (dy - 14) <= r * r && dx * dx + (dy + 14) * (dy + 14) <= r * r;
        };
        return (almond(24) && !almond(20)) || dx * dx + dy * dy <= 7 * 7;
    }
    case Symbol::Plus: return (ax <= 3 && ay <= 15) || (ay <= 3 && ax <= 15);
    case Symbol::Minus: return ay <= 3 && ax <= 15;
    case Symbol::Help: {
        // A hook (the upper half and the lower right quarter of a ring), a stem and a dot.
        const int ry = dy + 8, r2 = dx * dx + ry * ry;
        const bool hook = r2 >= 7 * 7 && r2 <= 13 * 13 && (ry <= 0 || dx >= 0);
        const bool stem = ax <= 3 && dy >= 1 && dy <= 9;
        const bool dot = dx * dx + (dy - 15) * (dy - 15) <= 4 * 4;
        return hook || stem || dot;
    }
    }
    return false;
}

// A small element: its symbol in white, or in a translucent grey as the disabled glyph.
inline void DrawMark(Image& image, int x0, int y0, int size, int element)
{
    const Symbol symbol = SymbolOf(element);
    const bool disabled = element % 2 == 0 && element != 22; // the second quad of each Mark style
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (InSymbol(symbol, x, y))
                image.Set(x0 + x, y0 + y, disabled ? 160 : 255, disabled ? 160 : 255);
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
