#pragma once
// The program's 37 built-in pictures (the splash and the tutorial's illustrations), each drawn for
// the frame it is shown in: a synthetic layered landscape (sky and mountains, hills, a house and
// a tree, each a cut-out layer), the layers spread in depth, its relief as a shaded lattice, and
// schematic windows of the program labelled with its own interface texts in English or Japanese.
// Everything is drawn large and bold: the frames show a picture at about a third of its size.
//
// Contents:
//   1. The slot table (frame proportions, channels, language)
//   2. The landscape and its layers
//   3. Reliefs and layer stacks
//   4. Schematic windows
//   5. The pictures, by slot
#include <cstdint>
#include <vector>

#include "PictureCanvas.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/Localization.h"

namespace PictureArtwork {

// ---------------------------------------------------------------------------------------------
// 1. The slot table
// ---------------------------------------------------------------------------------------------

inline constexpr uint32_t kPictureCount = 37;

struct SlotLayout {
    int designWidth; // 256 x the frame's width / height (a captioned frame less its caption line)
    bool alpha;      // stored as RGBA, else RGB
    int language;    // the language of its labels; -1 for none
};

inline constexpr int kNone = -1;
inline constexpr int kEn = int(Ostrel::Localization::kEnglish);
inline constexpr int kJa = int(Ostrel::Localization::kJapanese);

inline constexpr SlotLayout kSlots[kPictureCount] = {
    {427, false, kNone}, // 0  landscape: splash, tutorial 2 "Example"
    {461, false, kNone}, // 1  layers in one plane: tutorial 5 "Before"
    {443, false, kNone}, // 2  layers spread in depth: tutorial 5 "After", splash
    {341, false, kNone}, // 3  2D to 2.5D: tutorial 1
    {256, false, kNone}, // 4  the picture with its cut lines: tutorial 2
    {398, true, kNone},  // 5  the hills layer, repaired behind the house
    {398, true, kNone},  // 6  the front layer
    {512, false, kEn},   // 7  main menu: Window > Project setting
    {512, false, kEn},   // 8  project settings
    {512, false, kJa},   // 9
    {512, false, kJa},   // 10
    {313, false, kEn},   // 11 dropping files onto the window
    {256, true, kEn},    // 12 footage list popup: Add footage
    {256, true, kEn},    // 13 footage property: Image […]
    {398, false, kEn},   // 14 the open dialog
    {313, false, kJa},   // 15
    {256, true, kJa},    // 16
    {256, true, kJa},    // 17
    {398, false, kJa},   // 18
    {313, false, kEn},   // 19 unprojection plane rows in red, green and blue
    {313, false, kJa},   // 20
    {256, true, kNone},  // 21 lattice with the brush
    {256, true, kNone},  // 22 lattice pushed
    {228, true, kEn},    // 23 movie export page
    {228, true, kEn},    // 24 model export page
    {228, true, kJa},    // 25
    {228, true, kJa},    // 26
    {313, true, kEn},    // 27 camera keys
    {341, false, kEn},   // 28 undo, redo, save
    {313, true, kJa},    // 29
    {341, false, kJa},   // 30
    {256, true, kNone},  // 31 a mask image
    {256, true, kNone},  // 32 the lattice pushed inside the mask only
    {199, false, kEn},   // 33 depth brush panel
    {199, false, kJa},   // 34
    {256, false, kNone}, // 35 the relief (shown by no window)
    {256, false, kNone}, // 36 the layer stack (shown by no window)
};

// ---------------------------------------------------------------------------------------------
// 2. The landscape and its layers
// ---------------------------------------------------------------------------------------------

// Layer space: u 0-1023 left to right, v 0-767 top to bottom.
inline constexpr int kLayerU = 1024;
inline constexpr int kLayerV = 768;

enum Layer { kBack, kHills, kFront, kLayerCount };

// Piecewise-linear height through points sorted by u.
inline int Ridge(const std::vector<Point>& points, int u)
{
    for (size_t i = 1; i < points.size(); ++i)
        if (u <= points[i].x) {
            const Point a = points[i - 1], b = points[i];
            return a.y + (b.y - a.y) * (u - a.x) / std::max(1, b.x - a.x);
        }
    return points.back().y;
}

inline const std::vector<Point>& MountainRidge()
{
    static const std::vector<Point> r = {{0, 430},   {150, 290}, {300, 400}, {470, 210},
                                         {640, 410}, {800, 310}, {1024, 420}};
    return r;
}
inline const std::vector<Point>& HillRidge()
{
    static const std::vector<Point> r = {{0, 520}, {200, 468}, {420, 545}, {650, 480}, {850, 450}, {1024, 505}};
    return r;
}

inline bool InHouse(int u, int v)
{
    if (u >= 120 && u < 400 && v >= 520 && v < 720)
        return true;
    // The roof: apex (260, 395) over the eaves 100-420 at v 525.
    return v >= 395 && v < 525 && std::abs(u - 260) * 130 <= (v - 395) * 160;
}
inline bool InTree(int u, int v)
{
    const auto in = [&](int cu, int cv, int r) { return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r; };
    return (u >= 700 && u < 742 && v >= 540 && v < 720) || in(720, 470, 95) || in(660, 540, 62) || in(785, 540, 62);
}

// The colour of a layer at (u, v); false where the layer is transparent. The hills layer is
// repaired behind the house (what the cut-out left hollow is painted in), so that it is whole.
inline bool LayerPixel(int layer, int u, int v, Rgba& out)
{
    switch (layer) {
    case kBack: {
        const int m = Ridge(MountainRidge(), u);
        if (v < m) {
            out = Mix(C(0x3F86D6), C(0xCDEBFF), v * 256 / 500 > 256 ? 256 : v * 256 / 500);
            const int du = u - 800, dv = v - 150;
            if (du * du + dv * dv <= 62 * 62)
                out = C(0xFFD54A);
            return true;
        }
        out = (v - m < 34 && m < 330) ? C(0xF2F5FA) : Mix(C(0x6F7FA0), C(0x56627E), (v - m) * 256 / 420);
        return true;
    }
    case kHills: {
        const int h = Ridge(HillRidge(), u);
        if (v < h)
            return false;
        out = Mix(C(0x6DBE4B), C(0x3E8A2E), std::min(256, (v - h) * 256 / 260));
        // A path winding down the hill.
        const int path = 560 + (v - 460) * 3 / 4 + ((v / 40) % 2 == 0 ? 0 : 12);
        if (std::abs(u - path) < (v - 440) / 12)
            out = C(0xD9C48E);
        return true;
    }
    default: {
        if (v >= 700) {
            out = Mix(C(0x3B7D2A), C(0x275A1C), (v - 700) * 256 / 68);
            return true;
        }
        if (InTree(u, v)) {
            out = (u >= 700 && u < 742 && v >= 560) ? C(0x6E4A2A) : C(0x2F8A3C);
            const int du = u - 690, dv = v - 440;
            if (v < 560 && du * du + dv * dv < 40 * 40)
                out = C(0x4FB55A);
            return true;
        }
        if (InHouse(u, v)) {
            if (v < 525)
                out = C(0xB8452E);
            else if (u >= 180 && u < 250 && v >= 600)
                out = C(0x6A4028);
            else if (u >= 290 && u < 360 && v >= 570 && v < 630)
                out = C(0x9FD3F0);
            else
                out = C(0xEAD6AE);
            return true;
        }
        return false;
    }
    }
}

// The layers composed from the back.
inline bool CompositePixel(int u, int v, Rgba& out)
{
    LayerPixel(kBack, u, v, out);
    Rgba over;
    for (int layer = kHills; layer < kLayerCount; ++layer)
        if (LayerPixel(layer, u, v, over))
            out = over;
    return true;
}

// The whole picture into an axis-aligned rectangle.
inline void DrawLandscape(Canvas& canvas, int x0, int y0, int x1, int y1)
{
    canvas.MapLayer({x0, y0}, {x1 - x0, 0}, {0, y1 - y0}, kLayerU, kLayerV, 256, CompositePixel);
}

// ---------------------------------------------------------------------------------------------
// 3. Reliefs and layer stacks
// ---------------------------------------------------------------------------------------------

// The layers as cards seen from the front left: card k at depth depth[k] (design units, towards
// the back-right), each w x h on screen before turning. Back to front.
inline void DrawLayerCards(Canvas& canvas, Point front, int w, int h, const int depth[kLayerCount], bool outline)
{
    const Point e1{w * 80 / 100, -w * 18 / 100}, e2{0, h};
    for (int layer = kBack; layer < kLayerCount; ++layer) {
        const Point o{front.x + depth[layer] * 2 / 3, front.y - depth[layer] / 2};
        const int shade = 256 - (kLayerCount - 1 - layer) * 14;
        canvas.MapLayer(o, e1, e2, kLayerU, kLayerV, shade,
                        [layer](int u, int v, Rgba& c) { return LayerPixel(layer, u, v, c); });
        if (outline) {
            const Rgba edge = C(0xFFFFFF, 200);
            canvas.Line(o.x, o.y, o.x + e1.x, o.y + e1.y, 2, edge);
            canvas.Line(o.x, o.y + h, o.x + e1.x, o.y + e1.y + h, 2, edge);
            canvas.Line(o.x, o.y, o.x, o.y + h, 2, edge);
            canvas.Line(o.x + e1.x, o.y + e1.y, o.x + e1.x, o.y + e1.y + h, 2, edge);
        }
    }
}

// A relief: a lattice of n x n cells over the picture seen from above the front, each cell
// coloured from the picture and lit by its slope; height(i, j) in design units.
template <class Height>
void DrawRelief(Canvas& canvas, int n, Point nearLeft, int width, int depth, Height height, bool grid,
                Rgba gridColour)
{
    const auto at = [&](int i, int j) {
        // j = 0 is the far row; rows narrow a little with distance.
        const int shrink = (n - j) * width / (n * 7);
        const int x = nearLeft.x + shrink / 2 + i * (width - shrink) / n;
        const int y = nearLeft.y - depth + j * depth / n - height(i, j);
        return Point{x, y};
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Point a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            Rgba colour;
            CompositePixel((2 * i + 1) * kLayerU / (2 * n), (2 * j + 1) * kLayerV / (2 * n), colour);
            // Light from the upper left: faces rising towards the viewer are lit.
            const int slope = (height(i, j) - height(i, j + 1)) * 3 + (height(i, j) - height(i + 1, j)) * 2;
            canvas.Polygon({a, b, c, d}, Shade(colour, std::clamp(256 + slope * 6, 150, 360)));
        }
    if (!grid)
        return;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const Point p = at(i, j);
            if (i < n) {
                const Point q = at(i + 1, j);
                canvas.Line(p.x, p.y, q.x, q.y, 1, gridColour);
            }
            if (j < n) {
                const Point q = at(i, j + 1);
                canvas.Line(p.x, p.y, q.x, q.y, 1, gridColour);
            }
        }
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const Point p = at(i, j);
            canvas.Disc(p.x, p.y, height(i, j) > 0 ? 3 : 2, height(i, j) > 0 ? C(0xFF5030) : C(0xFFFFFF));
        }
}

// A bump of peak `top` centred on lattice point (ci, cj) with radius r lattice steps.
inline int Bump(int i, int j, int ci, int cj, int r, int top)
{
    const int d2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
    return d2 >= r * r ? 0 : top * (r * r - d2) / (r * r);
}

// ---------------------------------------------------------------------------------------------
// 4. Schematic windows
// ---------------------------------------------------------------------------------------------

inline constexpr Rgba kBody = C(0x2B2F36);
inline constexpr Rgba kTitleBar = C(0x3A5C91);
inline constexpr Rgba kEdge = C(0xC0C0C0);
inline constexpr Rgba kField = C(0x15171B);
inline constexpr Rgba kTextColour = C(0xFFFFFF);
inline constexpr Rgba kFieldText = C(0xE6E6E6);
inline constexpr Rgba kSelected = C(0x4C7DD0);
inline constexpr Rgba kRed = C(0xFF4040);
inline constexpr Rgba kGreen = C(0x3FD24A);
inline constexpr Rgba kBlue = C(0x4A8CFF);
inline constexpr Rgba kViewport = C(0x1B1D22);

using Label = Qel::String<char16_t>;

inline Label Ui(int id) { return Ostrel::Localization::GetUiText(id); }
inline Label Literal(const char16_t* text) { return Label(Qel::ConstString<char16_t>(text)); }

// A window with its title bar; returns the body's top.
inline int Window(Canvas& canvas, int x0, int y0, int x1, int y1, const Label& title, int titleCell = 26)
{
    canvas.Fill(x0, y0, x1, y1, kBody);
    const int bar = titleCell + 10;
    canvas.Fill(x0, y0, x1, y0 + bar, kTitleBar);
    canvas.Frame(x0, y0, x1, y1, 2, kEdge);
    if (title.Length() > 0)
        canvas.Text(x0 + 8, y0 + 5, titleCell, title.AsConstString(), kTextColour, x1 - x0 - 16);
    return y0 + bar;
}

// An edit field with its text.
inline void Field(Canvas& canvas, int x0, int y0, int x1, int y1, const Label& text, int cell = 22)
{
    canvas.Fill(x0, y0, x1, y1, kField);
    canvas.Frame(x0, y0, x1, y1, 1, C(0x70757E));
    canvas.Text(x0 + 5, y0 + (y1 - y0 - cell) / 2, cell, text.AsConstString(), kFieldText, x1 - x0 - 8);
}

inline void Button(Canvas& canvas, int x0, int y0, int x1, int y1, const Label& text, int cell = 22)
{
    canvas.Fill(x0, y0, x1, y1, C(0x4A505A));
    canvas.Frame(x0, y0, x1, y1, 2, kEdge);
    canvas.CentredText((x0 + x1) / 2, (y0 + y1) / 2, cell, text.AsConstString(), kTextColour, x1 - x0 - 8);
}

// A key cap.
inline void Key(Canvas& canvas, int x0, int y0, int x1, int y1, const Label& text, int cell = 24)
{
    canvas.Fill(x0, y0 + 3, x1, y1 + 3, C(0x0E0F12));
    canvas.Fill(x0, y0, x1, y1, C(0xE8E8E8));
    canvas.CentredText((x0 + x1) / 2, (y0 + y1) / 2, cell, text.AsConstString(), C(0x202020), x1 - x0 - 6);
}

// A vertical list of rows, one highlighted (-1: none); an empty label is a separator line, a
// third of a row high, as the program's menus and popups draw it. Returns the bottom.
inline int Rows(Canvas& canvas, int x0, int y0, int x1, int rowHeight, const std::vector<Label>& rows, int selected,
                int cell = 24)
{
    const auto height = [rowHeight](const Label& row) { return row.Length() > 0 ? rowHeight : rowHeight / 3; };
    int bottom = y0 + 6;
    for (const Label& row : rows)
        bottom += height(row);
    canvas.Fill(x0, y0, x1, bottom, C(0x23262C));
    int y = y0 + 3;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int h = height(rows[i]);
        if (rows[i].Length() == 0)
            canvas.Fill(x0 + 8, y + h / 2 - 1, x1 - 8, y + h / 2 + 1, C(0x70757E));
        else if (int(i) == selected)
            canvas.Fill(x0 + 3, y, x1 - 3, y + h, kSelected);
        if (rows[i].Length() > 0)
            canvas.Text(x0 + 10, y + (h - cell) / 2, cell, rows[i].AsConstString(), kTextColour, x1 - x0 - 20);
        y += h;
    }
    canvas.Frame(x0, y0, x1, bottom, 2, kEdge);
    return bottom;
}

// The main menu bar across the top with the program's titles (File, Window, Help), the title
// `open` highlighted; returns the open title's left edge, under which its drop-down hangs.
inline int MenuBar(Canvas& canvas, int width, int height, int cell, int open)
{
    canvas.Fill(0, 0, width, height, C(0x2B2F36));
    canvas.Frame(0, 0, width, height, 2, kEdge);
    const int titles[] = {0, 1, 111};
    int x = 4, openLeft = 4;
    for (int t = 0; t < 3; ++t) {
        const Label title = Ui(titles[t]);
        const int w = Canvas::TextWidth(title.AsConstString(), cell) + cell;
        if (t == open) {
            canvas.Fill(x, 4, x + w, height - 4, kSelected);
            openLeft = x;
        }
        canvas.Text(x + cell / 2, (height - cell) / 2, cell, title.AsConstString(), kTextColour);
        x += w;
    }
    return openLeft;
}

// A small picture-file icon with its name under it.
inline void FileIcon(Canvas& canvas, int x, int y, int size, int layer, const Label& name, int cell = 20)
{
    canvas.Fill(x, y, x + size, y + size * 3 / 4, C(0xF4F4F4));
    canvas.MapLayer({x + 3, y + 3}, {size - 6, 0}, {0, size * 3 / 4 - 6}, kLayerU, kLayerV, 256,
                    [layer](int u, int v, Rgba& c) {
                        if (layer < 0)
                            return CompositePixel(u, v, c);
                        if (!LayerPixel(layer, u, v, c))
                            c = C(0xFFFFFF);
                        return true;
                    });
    canvas.CentredText(x + size / 2, y + size * 3 / 4 + 4 + cell / 2, cell, name.AsConstString(), kTextColour,
                       size + 20);
}

// ---------------------------------------------------------------------------------------------
// 5. The pictures, by slot
// ---------------------------------------------------------------------------------------------

namespace Pictures {

inline void Landscape(Canvas& c) { DrawLandscape(c, 0, 0, c.width(), 256); }

// Before: the layers all in one plane; after: spread in depth.
inline void Cards(Canvas& c, bool spread)
{
    c.Gradient(0, 0, c.width(), 256, C(0x30353F), C(0x15171B));
    // A floor grid for depth.
    for (int k = 0; k <= 8; ++k) {
        const int y = 150 + k * 13;
        c.Line(0, y, c.width(), y, 1, C(0x4A5262));
    }
    const int w = c.width() * (spread ? 55 : 62) / 100, h = spread ? 140 : 150;
    const int flat[kLayerCount] = {0, 0, 0};
    const int deep[kLayerCount] = {110, 55, 0};
    const int* depth = spread ? deep : flat;
    const int x = spread ? 60 : (c.width() - w * 80 / 100) / 2;
    DrawLayerCards(c, {x, spread ? 108 : 84}, w, h, depth, true);
}

inline void TwoDToRelief(Canvas& c)
{
    c.Gradient(0, 0, c.width(), 256, C(0x2E3440), C(0x14161A));
    DrawLandscape(c, 12, 70, 142, 168);
    c.Frame(10, 68, 144, 170, 2, kEdge);
    c.CentredText(77, 34, 36, Literal(u"2D").AsConstString(), kTextColour);
    c.Arrow(150, 119, 182, 119, 8, C(0xFFB030));
    const int depth[kLayerCount] = {90, 45, 0};
    DrawLayerCards(c, {186, 118}, 110, 92, depth, true);
    c.CentredText(262, 34, 36, Literal(u"2.5D").AsConstString(), kTextColour);
}

inline void CutLines(Canvas& c)
{
    DrawLandscape(c, 0, 0, 256, 256);
    // The cuts: along the hill ridge and around the house and the tree.
    const std::vector<Point>& ridge = HillRidge();
    for (size_t i = 1; i < ridge.size(); ++i)
        c.Dashed(ridge[i - 1].x / 4, ridge[i - 1].y / 3, ridge[i].x / 4, ridge[i].y / 3, 3, 8, 13, C(0xFF3030));
    // Layer space to design units: u / 4, v / 3.
    c.Dashed(23, 176, 65, 129, 3, 8, 13, C(0xFF3030));
    c.Dashed(65, 129, 107, 176, 3, 8, 13, C(0xFF3030));
    c.Dashed(107, 176, 107, 234, 3, 8, 13, C(0xFF3030));
    c.Dashed(23, 176, 23, 234, 3, 8, 13, C(0xFF3030));
    c.EllipseRing(180, 180, 40, 62, 3, C(0xFF3030));
}

inline void OneLayer(Canvas& c, int layer)
{
    const int w = 256 * 4 / 3, x = (c.width() - w) / 2;
    c.MapLayer({x, 0}, {w, 0}, {0, 256}, kLayerU, kLayerV, 256, [&](int u, int v, Rgba& out) {
        if (!LayerPixel(layer, u, v, out))
            return false;
        // Mark what was painted in behind the house: light diagonal hatching.
        if (layer == kHills && InHouse(u, v) && ((u + v) / 18) % 2 == 0)
            out = Mix(out, C(0xFFFFFF), 90);
        return true;
    });
}

inline void MainMenu(Canvas& c)
{
    c.Fill(0, 0, 512, 256, kViewport);
    // The viewport's relief, faint behind the menu.
    DrawLandscape(c, 200, 70, 500, 245);
    c.Fill(200, 70, 500, 245, C(0x1B1D22, 120));
    // Window > Project setting, the Window menu's one item.
    const int left = MenuBar(c, 512, 44, 28, 1);
    const Label item = Ui(6);
    const int right = left + Canvas::TextWidth(item.AsConstString(), 28) + 60;
    Rows(c, left, 44, right, 48, {item}, 0, 28);
    c.Frame(left + 2, 48, right - 2, 97, 3, kRed);
    c.Pointer(right - 40, 74, 44);
}

inline void ProjectSettings(Canvas& c)
{
    c.Fill(0, 0, 512, 256, kViewport);
    int y = Window(c, 4, 4, 508, 252, Ui(6), 26) + 6;
    c.Text(14, y, 24, Ui(36).AsConstString(), C(0xA8C8FF));
    y += 32;
    const int labelWidth = 240;
    const struct {
        int id;
        const char16_t* a;
        const char16_t* b;
    } rows[] = {{37, u"1920", u"1080"}, {38, u"45", nullptr}, {40, u"1304", nullptr}, {41, u"960", u"540"}};
    for (const auto& row : rows) {
        c.Text(14, y + 4, 24, Ui(row.id).AsConstString(), kTextColour, labelWidth - 20);
        Field(c, labelWidth, y, labelWidth + 120, y + 34, Literal(row.a), 24);
        if (row.b)
            Field(c, labelWidth + 130, y, labelWidth + 250, y + 34, Literal(row.b), 24);
        if (row.id == 37)
            c.Frame(labelWidth - 6, y - 5, labelWidth + 256, y + 39, 3, kRed);
        y += 44;
    }
}

inline void DropFiles(Canvas& c)
{
    c.Fill(0, 0, c.width(), 256, C(0x3B4A5E));
    // The desktop's files.
    FileIcon(c, 10, 40, 64, kBack, Literal(u"a.png"));
    FileIcon(c, 10, 140, 64, kFront, Literal(u"b.png"));
    // The program's window with its explorer.
    const int top = Window(c, 120, 10, 306, 246, Ui(13), 24);
    c.Text(130, top + 8, 22, Ui(14).AsConstString(), C(0xA8C8FF), 170);
    Rows(c, 128, top + 40, 298, 36, {Literal(u"a.png"), Literal(u"b.png")}, 1, 22);
    // Dragged below the list, where the new footage lands.
    c.Arrow(70, 190, 196, 196, 8, C(0xFFB030));
    c.Pointer(200, 192, 36);
    c.Fill(226, 214, 248, 222, C(0x40E040));
    c.Fill(233, 207, 241, 229, C(0x40E040));
}

// A right click on the footage list's background offers its one item, Add footage.
inline void ExplorerPopup(Canvas& c)
{
    const int top = Window(c, 4, 4, 252, 252, Ui(13), 24);
    c.Text(14, top + 8, 22, Ui(14).AsConstString(), C(0xA8C8FF), 220);
    c.Fill(12, top + 40, 244, 244, kField);
    c.Frame(12, top + 40, 244, 244, 1, C(0x70757E));
    const Label item = Ui(87);
    // Room right of the label for the pointer, which points at the row without hiding its text.
    const int x0 = 16, y0 = 124, x1 = x0 + Canvas::TextWidth(item.AsConstString(), 22) + 56;
    Rows(c, x0, y0, x1, 40, {item}, 0, 22);
    c.Pointer(x1 - 26, y0 + 22, 32);
}

inline void ImageRow(Canvas& c)
{
    int y = Window(c, 4, 30, 252, 226, Ui(115), 22) + 12;
    c.Text(14, y + 5, 24, Ui(89).AsConstString(), kTextColour, 90);
    Field(c, 14, y + 36, 196, y + 72, Literal(u"a.png"), 22);
    Button(c, 202, y + 36, 244, y + 72, Literal(Ostrel::Localization::kPickButtonCaption), 22);
    c.Frame(198, y + 32, 248, y + 76, 3, kRed);
    y += 86;
    // The page's next group, Unprojection, by its title bar.
    c.Fill(14, y, 244, y + 34, kTitleBar);
    c.Text(22, y + 5, 24, Ui(91).AsConstString(), kTextColour, 210);
    // At the button's lower right, clear of its caption.
    c.Pointer(238, 138, 36);
}

inline void OpenDialog(Canvas& c)
{
    c.Fill(0, 0, c.width(), 256, C(0x3B4A5E));
    const int top = Window(c, 4, 4, c.width() - 4, 252, Ui(2), 24);
    const int listRight = c.width() - 14;
    const std::vector<Label> names = {Literal(u"a.png"), Literal(u"b.png"), Literal(u"c.png")};
    for (size_t i = 0; i < names.size(); ++i) {
        const int y = top + 8 + int(i) * 44;
        if (i == 0)
            c.Fill(12, y, listRight, y + 40, kSelected);
        FileIcon(c, 18, y + 4, 40, i == 0 ? -1 : int(i), Literal(u""), 1);
        c.Text(70, y + 8, 24, names[i].AsConstString(), kTextColour);
    }
    Field(c, 12, 190, listRight, 212, Ui(93), 16);
    Button(c, listRight - 110, 218, listRight, 248, Ui(2), 22);
    c.Frame(listRight - 114, 214, listRight + 4, 252, 3, kRed);
}

inline void UnprojectionRows(Canvas& c)
{
    c.Fill(0, 0, c.width(), 256, kViewport);
    int y = Window(c, 4, 4, c.width() - 4, 252, Ui(20), 22) + 8;
    const struct {
        int id;
        int fields;
        Rgba frame;
        const char16_t* values[3];
    } rows[] = {{92, 2, kRed, {u"512", u"384", nullptr}},
                {95, 3, kGreen, {u"0", u"0", u"1304"}},
                {96, 3, kBlue, {u"0", u"15", u"0"}}};
    const int labelWidth = 140, fieldWidth = (c.width() - 14 - labelWidth) / 3;
    for (const auto& row : rows) {
        c.Text(12, y + 9, 20, Ui(row.id).AsConstString(), kTextColour, labelWidth - 16);
        for (int f = 0; f < row.fields; ++f) {
            const int x = labelWidth + f * fieldWidth;
            Field(c, x, y + 4, x + fieldWidth - 5, y + 36, Literal(row.values[f]), 20);
        }
        const int frameLeft = row.id == 95 ? labelWidth + 2 * fieldWidth - 4 : 6;
        c.Frame(frameLeft, y - 1, c.width() - 8, y + 41, 3, row.frame);
        y += 50;
    }
    // Facing front.
    c.Fill(14, y + 6, 40, y + 32, kField);
    c.Frame(14, y + 6, 40, y + 32, 2, kEdge);
    c.Text(50, y + 7, 22, Ui(97).AsConstString(), kTextColour, c.width() - 60);
}

inline void LatticeBrush(Canvas& c, bool pushed)
{
    const auto height = [pushed](int i, int j) { return pushed ? Bump(i, j, 5, 5, 4, 70) : 0; };
    DrawRelief(c, 10, {16, 236}, 224, 150, height, true, C(0xFFFFFF, 150));
    if (!pushed) {
        c.EllipseRing(133, 161, 60, 32, 4, C(0xFFB030));
        c.Pointer(133, 161, 44);
    } else {
        c.Arrow(226, 150, 226, 60, 7, C(0xFFB030));
    }
}

inline void ExportPage(Canvas& c, bool model)
{
    using Ostrel::Localization::GetExportPageText;
    const int w = c.width();
    c.Fill(4, 4, w - 4, 252, kBody);
    c.Frame(4, 4, w - 4, 252, 2, kEdge);
    // The two tabs.
    for (int tab = 0; tab < 2; ++tab) {
        const int x0 = 8 + tab * (w - 16) / 2, x1 = 8 + (tab + 1) * (w - 16) / 2;
        const bool on = tab == (model ? 1 : 0);
        c.Fill(x0, 8, x1 - 2, 42, on ? kSelected : C(0x3A3F48));
        const Label name = GetExportPageText(Ostrel::Projects::ExportPage(tab));
        c.CentredText((x0 + x1) / 2, 25, 20, name.AsConstString(), kTextColour, x1 - x0 - 10);
    }
    int y = 52;
    if (!model) {
        for (int id : {43, 44, 45}) {
            c.Text(12, y, 20, Ui(id).AsConstString(), kTextColour, w - 24);
            Field(c, 12, y + 24, w - 12, y + 52, Literal(id == 45 ? u"10.0" : u"0, 0, 1304"), 20);
            y += 58;
        }
    } else {
        const Label values[] = {Ostrel::Localization::GetModelFileFormatText(Ostrel::Projects::ModelFileFormat(0)),
                                Ostrel::Localization::GetModelTextureFileFormatText(
                                    Ostrel::Projects::ModelTextureFileFormat(0)),
                                Ostrel::Localization::GetModelOriginText(Ostrel::Projects::ModelOrigin(0))};
        const int ids[] = {52, 54, 53};
        for (int k = 0; k < 3; ++k) {
            c.Text(12, y, 20, Ui(ids[k]).AsConstString(), kTextColour, w - 24);
            Field(c, 12, y + 24, w - 12, y + 52, values[k], 20);
            y += 58;
        }
    }
    Button(c, 12, 222, w - 12, 248, Ui(50), 20);
    c.Frame(8, 218, w - 8, 252, 3, kRed);
}

inline void CameraKeys(Canvas& c)
{
    using Ostrel::Localization::GetLayerPropertyText;
    const int w = c.width();
    c.Fill(4, 4, w - 4, 252, C(0x23262C, 235));
    c.Frame(4, 4, w - 4, 252, 2, kEdge);
    const struct {
        const char16_t* key;
        int lit;
        Label label;
    } rows[] = {{u"Shift", 1, Ui(44)},
                {u"Ctrl", 1, GetLayerPropertyText(Ostrel::Projects::PropertyListColumn(6))},
                {u"Shift", 2, Literal(u"")},
                {u"F11", 0, Ui(119)}};
    int y = 14;
    for (const auto& row : rows) {
        Key(c, 12, y + 6, 84, y + 46, Literal(row.key), 22);
        if (row.lit > 0) {
            c.Text(92, y + 12, 26, Literal(u"+").AsConstString(), kTextColour);
            // A small mouse: the full drawing shrunk by hand to 30 x 45.
            const int x = 116;
            c.Polygon({{x + 3, y + 5}, {x + 10, y}, {x + 20, y}, {x + 27, y + 5}, {x + 30, y + 22},
                       {x + 26, y + 40}, {x + 4, y + 40}, {x, y + 22}},
                      C(0xE6E6E6));
            if (row.lit == 1)
                c.Polygon({{x + 3, y + 5}, {x + 10, y}, {x + 15, y}, {x + 15, y + 19}, {x + 1, y + 19}},
                          C(0xFFB030));
            else
                c.Fill(x + 12, y + 4, x + 18, y + 16, C(0xFFB030));
        }
        const int x = row.lit == 0 ? 116 : 158;
        if (row.lit == 2) {
            // Zoom: a magnifier.
            c.Ring(x + 22, y + 20, 15, 5, kTextColour);
            c.Line(x + 32, y + 31, x + 46, y + 45, 6, kTextColour);
            c.Text(x + 56, y + 10, 26, Literal(u"+ -").AsConstString(), kTextColour);
        } else {
            c.Text(x, y + 12, 24, row.label.AsConstString(), kTextColour, w - x - 10);
        }
        y += 60;
    }
}

inline void UndoSave(Canvas& c)
{
    const int w = c.width();
    c.Fill(0, 0, w, 256, kViewport);
    // File > Save: Open, Save, Save as, a separator, Export.
    const int left = MenuBar(c, w, 40, 22, 0);
    Rows(c, left, 40, left + 166, 42, {Ui(2), Ui(3), Ui(4), Literal(u""), Ui(5)}, 1, 24);
    c.Frame(left + 2, 85, left + 164, 129, 3, kRed);
    // Right of the longest label and high in the row, so that it covers no label below.
    c.Pointer(140, 92, 40);
    // The keys.
    const struct {
        const char16_t* key;
        int symbol;
    } keys[] = {{u"Z", 0}, {u"Y", 1}, {u"S", 2}};
    int y = 56;
    for (const auto& key : keys) {
        Key(c, 182, y, 244, y + 40, Literal(u"Ctrl"), 20);
        c.Text(248, y + 6, 24, Literal(u"+").AsConstString(), kTextColour);
        Key(c, 266, y, 300, y + 40, Literal(key.key), 24);
        const int x = 318, cy = y + 20;
        if (key.symbol < 2) {
            const int dir = key.symbol == 0 ? -1 : 1;
            c.Ring(x, cy + 6, 12, 4, C(0xFFB030));
            c.Fill(x - 14, cy + 6, x + 14, cy + 20, kViewport);
            c.Polygon({{x + dir * 12 - 8, cy + 4}, {x + dir * 12 + 8, cy + 4}, {x + dir * 12, cy + 14}}, C(0xFFB030));
        } else {
            // A disk.
            c.Fill(x - 13, cy - 13, x + 13, cy + 13, C(0x4A8CFF));
            c.Fill(x - 8, cy - 13, x + 8, cy - 3, C(0xE6E6E6));
            c.Fill(x - 9, cy + 3, x + 9, cy + 13, C(0x1B1D22));
        }
        y += 62;
    }
}

inline void MaskImage(Canvas& c)
{
    c.Fill(16, 16, 240, 240, C(0x000000));
    c.MapLayer({16, 16}, {224, 0}, {0, 224}, kLayerU, kLayerV, 256, [](int u, int v, Rgba& out) {
        if (!InHouse(u, v))
            return false;
        out = C(0xFFFFFF);
        return true;
    });
    c.Frame(16, 16, 240, 240, 2, kEdge);
}

inline void MaskedRelief(Canvas& c)
{
    constexpr int n = 10;
    const auto height = [](int i, int j) {
        // The lattice point's place in the picture, raised where the mask (the house) is white.
        const int u = std::min(kLayerU - 1, i * kLayerU / n), v = std::min(kLayerV - 1, j * kLayerV / n);
        return InHouse(u, v) || InHouse(std::min(kLayerU - 1, u + 50), v) ? 45 : 0;
    };
    DrawRelief(c, n, {16, 236}, 224, 150, height, true, C(0xFFFFFF, 150));
}

inline void DepthBrushPanel(Canvas& c)
{
    using Ostrel::Localization::GetDepthBrushOperationText;
    const int w = c.width();
    c.Fill(0, 0, w, 256, kViewport);
    const int top = Window(c, 2, 2, w - 2, 254, Ui(8), 20) + 6;
    // The tool combo over the vertex-add rule combo, then the size, power and value fields.
    c.Text(10, top + 2, 20, Ui(30).AsConstString(), kTextColour, 66);
    Field(c, 80, top, w - 10, top + 24, GetDepthBrushOperationText(Ostrel::Projects::DepthBrushOperation(0)), 18);
    Field(c, 80, top + 28, w - 10, top + 52,
          Ostrel::Localization::GetVertexAddRuleText(Ostrel::Projects::VertexAddRule(0)), 18);
    int y = top + 60;
    const struct {
        int id;
        const char16_t* value;
    } rows[] = {{31, u"32"}, {32, u"50"}, {33, u"0"}};
    for (const auto& row : rows) {
        c.Text(10, y + 3, 20, Ui(row.id).AsConstString(), kTextColour, 66);
        Field(c, 80, y, w - 10, y + 26, Literal(row.value), 20);
        y += 34;
    }
    // The tool combo's list, open over what lies below it: every tool the panel offers.
    std::vector<Label> tools;
    for (int t = 0; t < 6; ++t)
        tools.push_back(GetDepthBrushOperationText(Ostrel::Projects::DepthBrushOperation(t)));
    Rows(c, 80, top + 24, w - 10, 22, tools, 0, 18);
}

} // namespace Pictures

// Draws the picture of a slot (below kPictureCount) onto a canvas of its design width, with the
// labels of its language.
inline void DrawSlot(uint32_t slot, Canvas& c)
{
    const SlotLayout& layout = kSlots[slot];
    const uint32_t language = Ostrel::Localization::CurrentLanguage;
    if (layout.language != kNone)
        Ostrel::Localization::CurrentLanguage = uint32_t(layout.language);
    using namespace Pictures;
    switch (slot) {
    case 0: Landscape(c); break;
    case 1: Cards(c, false); break;
    case 2: Cards(c, true); break;
    case 3: TwoDToRelief(c); break;
    case 4: CutLines(c); break;
    case 5: OneLayer(c, kHills); break;
    case 6: OneLayer(c, kFront); break;
    case 7: case 9: MainMenu(c); break;
    case 8: case 10: ProjectSettings(c); break;
    case 11: case 15: DropFiles(c); break;
    case 12: case 16: ExplorerPopup(c); break;
    case 13: case 17: ImageRow(c); break;
    case 14: case 18: OpenDialog(c); break;
    case 19: case 20: UnprojectionRows(c); break;
    case 21: LatticeBrush(c, false); break;
    case 22: LatticeBrush(c, true); break;
    case 23: case 25: ExportPage(c, false); break;
    case 24: case 26: ExportPage(c, true); break;
    case 27: case 29: CameraKeys(c); break;
    case 28: case 30: UndoSave(c); break;
    case 31: MaskImage(c); break;
    case 32: MaskedRelief(c); break;
    case 33: case 34: DepthBrushPanel(c); break;
    case 35: {
        c.Gradient(0, 0, 256, 256, C(0x30353F), C(0x15171B));
        DrawRelief(c, 16, {8, 240}, 240, 170, [](int i, int j) { return Bump(i, j, 8, 9, 7, 60); }, false, C(0));
        break;
    }
    default: {
        c.Gradient(0, 0, 256, 256, C(0x30353F), C(0x15171B));
        const int depth[kLayerCount] = {120, 60, 0};
        DrawLayerCards(c, {8, 110}, 160, 120, depth, true);
        break;
    }
    }
    Ostrel::Localization::CurrentLanguage = language;
}

// The picture of a slot as RGBA rows of 256 x 256; empty when a label could not be drawn.
inline std::vector<uint8_t> DrawPixels(uint32_t slot, PinnedFont& font)
{
    const SlotLayout& layout = kSlots[slot];
    Canvas c(layout.designWidth, layout.alpha ? C(0, 0) : C(0x000000), font);
    DrawSlot(slot, c);
    if (!c.ok())
        return {};
    return c.Resample();
}

// The stored PNG file of a slot; empty when it could not be drawn.
inline std::vector<uint8_t> DrawPicture(uint32_t slot, PinnedFont& font)
{
    if (slot >= kPictureCount)
        return {};
    const std::vector<uint8_t> rgba = DrawPixels(slot, font);
    if (rgba.empty())
        return {};
    return EncodePng(rgba, 256, 256, kSlots[slot].alpha);
}

} // namespace PictureArtwork
