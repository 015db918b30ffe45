#pragma once
// The drawing surface of the built-in pictures: shapes, gradients, parallelogram-mapped layers
// and labels in one pinned font, drawn at twice the resolution of a design grid 256 units high
// and as wide as the picture's frame is in proportion, then squeezed by exact area weights into
// the stored 256 x 256 picture, so that stretched into its frame it shows undistorted. Integer
// arithmetic only (FreeType's glyph coverage included), so that every run gives the same bytes;
// the PNG bytes come from the program's own encoder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ConstString.h"
#include "base/Memory.h"
#include "base/MemoryStream.h"
#include "framework/app/CharWidth.h"
#include "imaging/Bitmap.h"
#include "imaging/PngEncoder.h"
#include "platform/FontFaces.h"

namespace PictureArtwork {

// ---- The pinned label font ----------------------------------------------------------------------

// IPAGothic of Debian's fonts-ipafont-gothic: every glyph of the labels comes from this one file,
// checked by size and CRC-32 so that another version cannot change the committed pictures.
inline constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline constexpr uint64_t kFontSize = 6235344;
inline constexpr uint32_t kFontCrc = 0xE98A36A7u;

// Whether the font file is the pinned one.
inline bool IsPinnedFontFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() == kFontSize &&
           Qel::Imaging::Png::Crc32(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == kFontCrc;
}

// A fontconfig file that knows the pinned font alone: a folder holding a link to it beside the
// configuration, removed with the object.
class PinnedFont {
public:
    PinnedFont()
    {
        if (!IsPinnedFontFile(kFontFile))
            return;
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        for (uint32_t n = 0; n < 1000 && folder_.empty(); ++n) {
            std::filesystem::path candidate = base / ("ostrel-pictures-" + std::to_string(n));
            if (std::filesystem::create_directory(candidate, error))
                folder_ = candidate;
        }
        if (folder_.empty())
            return;
        std::filesystem::create_directory(folder_ / "fonts", error);
        std::filesystem::create_symlink(kFontFile, folder_ / "fonts" / "ipag.ttf", error);
        std::ofstream out(folder_ / "fonts.conf");
        out << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << (folder_ / "fonts").string() << "</dir>\n"
            << "  <cachedir>" << (folder_ / "cache").string() << "</cachedir>\n</fontconfig>\n";
        ready_ = out.good() && !error;
    }
    ~PinnedFont()
    {
        faces_.clear();
        if (!folder_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(folder_, error);
        }
    }
    PinnedFont(const PinnedFont&) = delete;
    PinnedFont& operator=(const PinnedFont&) = delete;

    // False when the pinned font file is missing or differs.
    bool IsReady() const { return ready_; }

    // The font at a cell height in pixels; null when it cannot be opened.
    Platform::FontFaces* At(uint32_t cellHeight)
    {
        if (!ready_)
            return nullptr;
        std::unique_ptr<Platform::FontFaces>& faces = faces_[cellHeight];
        if (!faces) {
            faces = std::make_unique<Platform::FontFaces>();
            const std::string config = (folder_ / "fonts.conf").string();
            if (!faces->Open("IPAGothic", config.c_str(), cellHeight, 0))
                return nullptr;
        }
        return faces.get();
    }

private:
    std::filesystem::path folder_;
    bool ready_ = false;
    std::map<uint32_t, std::unique_ptr<Platform::FontFaces>> faces_;
};

// ---- Colours and the canvas ---------------------------------------------------------------------

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// 0xRRGGBB, opaque; or with an alpha byte.
constexpr Rgba C(uint32_t rgb, uint8_t alpha = 255)
{
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
}

// t of 256 steps from a to b.
constexpr Rgba Mix(Rgba a, Rgba b, int t)
{
    const auto m = [t](int x, int y) { return uint8_t(x + ((y - x) * t) / 256); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Multiplies the colour by k / 256 (k above 256 brightens, capped).
constexpr Rgba Shade(Rgba c, int k)
{
    const auto s = [k](int x) { return uint8_t(x * k / 256 > 255 ? 255 : x * k / 256); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

struct Point {
    int x = 0, y = 0;
};

// Coordinates are design units: y down, 256 units high, width() units wide. The surface holds two
// pixels per unit; a pixel is inside a shape when its centre is.
class Canvas {
public:
    static constexpr int kScale = 2;
    static constexpr int kHeight = 256;

    Canvas(int designWidth, Rgba background, PinnedFont& font)
        : width_(designWidth), w_(designWidth * kScale), h_(kHeight * kScale),
          pixels_(size_t(w_) * h_, background), font_(font)
    {
    }

    int width() const { return width_; }
    // Where the labels and the pointers went, in design units, for checks of the layout, and
    // what each label says (beside its box), for checks of what a picture shows.
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    struct PointerMark {
        Point tip;
        Box box;
    };
    const std::vector<Box>& labels() const { return labels_; }
    const std::vector<std::u16string>& labelTexts() const { return labelTexts_; }
    const std::vector<PointerMark>& pointers() const { return pointers_; }
    // False when a label could not be drawn (the font is missing).
    bool ok() const { return ok_; }
    const std::vector<Rgba>& pixels() const { return pixels_; }
    int pixelWidth() const { return w_; }

    // Source-over at coverage 0-255.
    void Blend(int x, int y, Rgba c, int coverage = 255)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0)
            return;
        Rgba& d = pixels_[size_t(y) * w_ + x];
        const int a = c.a * coverage / 255;
        if (a == 0)
            return;
        const int da = d.a * (255 - a) / 255;
        const int oa = a + da;
        const auto ch = [&](int s, int t) { return uint8_t((s * a + t * da + oa / 2) / oa); };
        d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), uint8_t(oa)};
    }
    // ---- Shapes, in design units ----

    void Fill(int x0, int y0, int x1, int y1, Rgba c)
    {
        for (int y = y0 * kScale; y < y1 * kScale; ++y)
            for (int x = x0 * kScale; x < x1 * kScale; ++x)
                Blend(x, y, c);
    }
    // A vertical gradient from top to bottom colour.
    void Gradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom)
    {
        const int rows = (y1 - y0) * kScale;
        for (int y = 0; y < rows; ++y)
            for (int x = x0 * kScale; x < x1 * kScale; ++x)
                Blend(x, y0 * kScale + y, Mix(top, bottom, rows > 1 ? y * 256 / (rows - 1) : 0));
    }
    // An outline of thickness t inside the rectangle.
    void Frame(int x0, int y0, int x1, int y1, int t, Rgba c)
    {
        Fill(x0, y0, x1, y0 + t, c);
        Fill(x0, y1 - t, x1, y1, c);
        Fill(x0, y0 + t, x0 + t, y1 - t, c);
        Fill(x1 - t, y0 + t, x1, y1 - t, c);
    }
    void Disc(int cx, int cy, int r, Rgba c)
    {
        ForEachCentre(cx - r, cy - r, cx + r, cy + r, [&](int x, int y, int px, int py) {
            const int64_t dx = px - 4 * cx, dy = py - 4 * cy;
            if (dx * dx + dy * dy <= int64_t(16) * r * r)
                Blend(x, y, c);
        });
    }
    void Ring(int cx, int cy, int r, int t, Rgba c)
    {
        ForEachCentre(cx - r, cy - r, cx + r, cy + r, [&](int x, int y, int px, int py) {
            const int64_t dx = px - 4 * cx, dy = py - 4 * cy, d = dx * dx + dy * dy;
            if (d <= int64_t(16) * r * r && d >= int64_t(16) * (r - t) * (r - t))
                Blend(x, y, c);
        });
    }
    // An axis-aligned ellipse outline of thickness about t (radii rx, ry).
    void EllipseRing(int cx, int cy, int rx, int ry, int t, Rgba c)
    {
        ForEachCentre(cx - rx, cy - ry, cx + rx, cy + ry, [&](int x, int y, int px, int py) {
            const int64_t dx = px - 4 * cx, dy = py - 4 * cy;
            const auto inside = [&](int64_t ax, int64_t ay) {
                return ax > 0 && ay > 0 && dx * dx * ay * ay + dy * dy * ax * ax <= ax * ax * ay * ay;
            };
            if (inside(4 * rx, 4 * ry) && !inside(4 * (rx - t), 4 * (ry - t)))
                Blend(x, y, c);
        });
    }
    // A segment of width t with round ends.
    void Line(int x0, int y0, int x1, int y1, int t, Rgba c)
    {
        const int r = (t + 1) / 2 + 1;
        const int64_t ax = 4 * x0, ay = 4 * y0, bx = 4 * x1, by = 4 * y1;
        const int64_t vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
        const int64_t limit = int64_t(2 * t) * int64_t(2 * t); // (t / 2 in quarter units)^2
        ForEachCentre(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r,
                      [&](int x, int y, int px, int py) {
                          const int64_t wx = px - ax, wy = py - ay;
                          const int64_t dot = wx * vx + wy * vy;
                          int64_t d2;
                          if (len2 == 0 || dot <= 0) {
                              d2 = wx * wx + wy * wy;
                          } else if (dot >= len2) {
                              d2 = (px - bx) * (px - bx) + (py - by) * (py - by);
                          } else {
                              const int64_t cross = wx * vy - wy * vx;
                              d2 = cross * cross / len2;
                          }
                          if (d2 <= limit)
                              Blend(x, y, c);
                      });
    }
    // A dashed straight line: dashes of `on` units every `period`.
    void Dashed(int x0, int y0, int x1, int y1, int t, int on, int period, Rgba c)
    {
        const int dx = x1 - x0, dy = y1 - y0;
        const int length = Isqrt(dx * dx + dy * dy);
        for (int s = 0; s < length; s += period) {
            const int e = std::min(s + on, length);
            Line(x0 + dx * s / length, y0 + dy * s / length, x0 + dx * e / length, y0 + dy * e / length, t, c);
        }
    }
    // A filled polygon (even-odd rule).
    void Polygon(const std::vector<Point>& points, Rgba c)
    {
        if (points.size() < 3)
            return;
        int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (const Point& p : points) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        ForEachCentre(x0, y0, x1, y1, [&](int x, int y, int px, int py) {
            bool inside = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const int64_t yi = 4 * points[i].y, yj = 4 * points[j].y;
                if ((yi > py) == (yj > py))
                    continue;
                const int64_t xi = 4 * points[i].x, xj = 4 * points[j].x;
                // px < xi + (py - yi) (xj - xi) / (yj - yi), compared without division.
                const int64_t lhs = (px - xi) * (yj - yi), rhs = (py - yi) * (xj - xi);
                if (yj > yi ? lhs < rhs : lhs > rhs)
                    inside = !inside;
            }
            if (inside)
                Blend(x, y, c);
        });
    }
    // An arrow from (x0, y0) to the tip (x1, y1).
    void Arrow(int x0, int y0, int x1, int y1, int t, Rgba c)
    {
        const int dx = x1 - x0, dy = y1 - y0;
        const int length = std::max(1, Isqrt(dx * dx + dy * dy));
        const int head = t * 3;
        const int bx = x1 - dx * head / length, by = y1 - dy * head / length;
        Line(x0, y0, bx, by, t, c);
        const int nx = -dy * head * 2 / (3 * length), ny = dx * head * 2 / (3 * length);
        Polygon({{x1, y1}, {bx + nx, by + ny}, {bx - nx, by - ny}}, c);
    }
    // The mouse pointer with its tip at (x, y), s units tall.
    void Pointer(int x, int y, int s)
    {
        pointers_.push_back({{x, y}, {x - 2, y - 2, x + s * 72 / 100 + 2, y + s * 108 / 100 + 2}});
        const std::vector<Point> outline = {{x, y},
                                            {x, y + s},
                                            {x + s * 28 / 100, y + s * 74 / 100},
                                            {x + s * 46 / 100, y + s * 108 / 100},
                                            {x + s * 60 / 100, y + s * 101 / 100},
                                            {x + s * 43 / 100, y + s * 68 / 100},
                                            {x + s * 72 / 100, y + s * 68 / 100}};
        // A black rim: the shape drawn 2 units larger in every direction first.
        for (int oy = -2; oy <= 2; oy += 2)
            for (int ox = -2; ox <= 2; ox += 2) {
                std::vector<Point> moved;
                for (const Point& p : outline)
                    moved.push_back({p.x + ox, p.y + oy});
                Polygon(moved, C(0x000000));
            }
        Polygon(outline, C(0xFFFFFF));
    }

    // ---- Labels ----

    // Width in units of a text at a cell height.
    static int TextWidth(Qel::ConstString<char16_t> text, int cell)
    {
        int units = 0, widest = 0;
        for (uint32_t i = 0; i < text.Length(); ++i) {
            if (text[i] == u'\n') {
                widest = std::max(widest, units);
                units = 0;
                continue;
            }
            units += Zorbel::IsHalfWidthChar(text[i]) ? 1 : 2;
        }
        return std::max(widest, units) * cell / 2;
    }
    // Draws text with its cell's top-left at (x, y); a maxWidth above 0 shrinks the cell until the
    // text fits. Returns the cell used. Bold thickens every stroke by half a unit.
    int Text(int x, int y, int cell, Qel::ConstString<char16_t> text, Rgba c, int maxWidth = 0, bool bold = true)
    {
        const int width = TextWidth(text, cell);
        if (maxWidth > 0 && width > maxWidth)
            cell = cell * maxWidth / width;
        const int lines = 1 + int(std::count(text.begin(), text.end(), u'\n'));
        labels_.push_back({x, y, x + TextWidth(text, cell), y + cell * lines});
        labelTexts_.emplace_back(text.begin(), text.end());
        Platform::FontFaces* faces = font_.At(uint32_t(cell * kScale));
        if (!faces) {
            ok_ = false;
            return cell;
        }
        const int cellPx = cell * kScale;
        int pen = x * kScale, top = y * kScale;
        std::vector<uint8_t> mask;
        for (uint32_t i = 0; i < text.Length(); ++i) {
            const char16_t ch = text[i];
            if (ch == u'\n') {
                pen = x * kScale;
                top += cellPx;
                continue;
            }
            const int advance = Zorbel::IsHalfWidthChar(ch) ? cellPx / 2 : cellPx;
            const int mw = advance + 4, mh = cellPx + 2;
            mask.assign(size_t(mw) * mh, 0);
            // The glyph's pen at column 1 so that a stroke may lean one pixel left of it.
            faces->Render(char32_t(ch), mask.data() + 1, uint32_t(mw), uint32_t(mw - 1), uint32_t(cellPx));
            for (int my = 0; my < mh; ++my)
                for (int mx = 0; mx < mw; ++mx) {
                    int v = mask[size_t(my) * mw + mx];
                    if (bold) {
                        if (mx > 0)
                            v = std::max<int>(v, mask[size_t(my) * mw + mx - 1]);
                        if (my > 0)
                            v = std::max<int>(v, mask[size_t(my - 1) * mw + mx]);
                    }
                    Blend(pen + mx - 1, top + my, c, v);
                }
            pen += advance;
        }
        return cell;
    }
    // Text centred on (cx, cy).
    int CentredText(int cx, int cy, int cell, Qel::ConstString<char16_t> text, Rgba c, int maxWidth = 0)
    {
        const int width = TextWidth(text, cell);
        if (maxWidth > 0 && width > maxWidth)
            cell = cell * maxWidth / width;
        return Text(cx - TextWidth(text, cell) / 2, cy - cell / 2, cell, text, c);
    }

    // ---- Mapped layers ----

    // Paints a picture function f(u, v, out) -> bool over the parallelogram whose corner
    // (u, v) = (0, 0) is at o and whose edges e1 (along u, uSize long) and e2 (along v, vSize)
    // span it; shade scales the colour by shade / 256.
    template <class Function>
    void MapLayer(Point o, Point e1, Point e2, int uSize, int vSize, int shade, Function f)
    {
        const int64_t det = int64_t(e1.x) * e2.y - int64_t(e1.y) * e2.x;
        if (det == 0)
            return;
        const int xs[4] = {o.x, o.x + e1.x, o.x + e2.x, o.x + e1.x + e2.x};
        const int ys[4] = {o.y, o.y + e1.y, o.y + e2.y, o.y + e1.y + e2.y};
        const int x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
        const int y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
        ForEachCentre(x0, y0, x1, y1, [&](int x, int y, int px, int py) {
            const int64_t dx = px - 4 * o.x, dy = py - 4 * o.y;
            const int64_t a = dx * e2.y - dy * e2.x, b = int64_t(e1.x) * dy - int64_t(e1.y) * dx;
            // u = a / (4 det) * uSize, with det's sign folded in.
            const int64_t d4 = 4 * det;
            const int64_t u = FloorDiv(a * uSize, d4), v = FloorDiv(b * vSize, d4);
            if (u < 0 || v < 0 || u >= uSize || v >= vSize)
                return;
            Rgba c;
            if (f(int(u), int(v), c))
                Blend(x, y, shade == 256 ? c : Shade(c, shade));
        });
    }

    // ---- The stored picture ----

    // Squeezes the surface into width x 256 texels by exact area weights (colours weighted by
    // alpha), as rows of RGBA bytes from the top.
    std::vector<uint8_t> Resample(int width = 256, int height = 256) const
    {
        std::vector<uint8_t> out(size_t(width) * height * 4);
        // Output texel x spans [x w_, (x + 1) w_) in units of 1 / width of a surface pixel.
        for (int oy = 0; oy < height; ++oy)
            for (int ox = 0; ox < width; ++ox) {
                int64_t sa = 0, sr = 0, sg = 0, sb = 0, total = 0;
                const int64_t ya = int64_t(oy) * h_, yb = int64_t(oy + 1) * h_;
                const int64_t xa = int64_t(ox) * w_, xb = int64_t(ox + 1) * w_;
                for (int64_t sy = ya / height; sy * height < yb && sy < h_; ++sy) {
                    const int64_t wy = std::min(yb, (sy + 1) * height) - std::max(ya, sy * height);
                    for (int64_t sx = xa / width; sx * width < xb && sx < w_; ++sx) {
                        const int64_t wx = std::min(xb, (sx + 1) * width) - std::max(xa, sx * width);
                        const int64_t weight = wx * wy;
                        const Rgba& p = pixels_[size_t(sy) * w_ + size_t(sx)];
                        total += weight;
                        sa += weight * p.a;
                        sr += weight * p.a * p.r;
                        sg += weight * p.a * p.g;
                        sb += weight * p.a * p.b;
                    }
                }
                uint8_t* d = &out[(size_t(oy) * width + ox) * 4];
                d[3] = uint8_t((sa + total / 2) / total);
                if (sa > 0) {
                    d[0] = uint8_t((sr + sa / 2) / sa);
                    d[1] = uint8_t((sg + sa / 2) / sa);
                    d[2] = uint8_t((sb + sa / 2) / sa);
                }
            }
        return out;
    }

private:
    static int64_t FloorDiv(int64_t a, int64_t b)
    {
        if (b < 0)
            a = -a, b = -b;
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    }
    static int Isqrt(int n)
    {
        int r = 0;
        while ((r + 1) * (r + 1) <= n)
            ++r;
        return r;
    }
    // Calls f(x, y, px, py) for each surface pixel of the design rectangle, px and py being its
    // centre in quarter units.
    template <class Function>
    void ForEachCentre(int x0, int y0, int x1, int y1, Function f)
    {
        const int sx0 = std::max(0, x0 * kScale - 1), sx1 = std::min(w_, x1 * kScale + 1);
        const int sy0 = std::max(0, y0 * kScale - 1), sy1 = std::min(h_, y1 * kScale + 1);
        for (int y = sy0; y < sy1; ++y)
            for (int x = sx0; x < sx1; ++x)
                f(x, y, 2 * x + 1, 2 * y + 1);
    }

    int width_;
    int w_, h_;
    std::vector<Rgba> pixels_;
    std::vector<Box> labels_;
    std::vector<std::u16string> labelTexts_;
    std::vector<PointerMark> pointers_;
    PinnedFont& font_;
    bool ok_ = true;
};

// ---- PNG ---------------------------------------------------------------------------------------

// A complete PNG file of rows of RGBA bytes: colour type 6 with alpha, else 2 (alpha dropped).
inline std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, bool alpha)
{
    using namespace Qel::Imaging;
    Bitmap<Qel::Allocator> bitmap;
    if (!bitmap.Create(alpha ? kFormatA8R8G8B8 : kFormatR8G8B8, Size{width, height}))
        return {};
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* s = &rgba[(size_t(y) * width + x) * 4];
            uint8_t* d = row + size_t(x) * (alpha ? 4 : 3);
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (alpha)
                d[3] = s[3];
        }
    }
    Qel::MemoryStream<> stream;
    PngBitmapEncoder<Qel::MemoryStream<>, Qel::Allocator> encoder;
    encoder.SetStream(&stream);
    if (!encoder.Encode(bitmap))
        return {};
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Size());
}

} // namespace PictureArtwork
