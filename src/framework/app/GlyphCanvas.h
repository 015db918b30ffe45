#pragma once
// The canvas that glyphs are drawn into before they become cells, and the two glyph fonts that
// draw them. The canvas is a plain heap bitmap laid out as a device-independent bitmap would be:
// top-down rows, each padded to a multiple of 4 bytes. A glyph font draws white ink on an opaque
// black background, so every canvas pixel that is not 0 belongs to a character.
#include <cstdint>

#include "imaging/Bitmap.h"
#include "platform/FontFaces.h"

namespace Zorbel {

class GlyphCanvas : public Qel::Imaging::IBitmap {
public:
    GlyphCanvas() = default;
    ~GlyphCanvas() { Release(); }

    // Formats 20, 22 and 24 only; anything else is refused with nothing allocated. Releases
    // what was held first.
    bool Create(uint32_t format, const Qel::Imaging::Size& size) override;
    // The canvas cannot be resized through the bitmap interface: these succeed only when asked
    // for exactly what the canvas already is.
    bool Create(uint32_t paletteFormat, uint32_t format, const Qel::Imaging::Size& size, uint32_t pitch) override;
    bool Create(uint32_t paletteFormat, uint32_t format, const Qel::Imaging::Size& size) override;
    bool Create(uint32_t format, const Qel::Imaging::Size& size, uint32_t pitch) override;
    // Frees the pixels and clears the description; safe on an empty canvas.
    void Release();

    // ((width x bits per pixel + 31) / 32) x 4.
    static uint32_t RowPitch(uint32_t format, uint32_t width);
};

// Colours here are GDI-style 0x00BBGGRR values.
inline constexpr uint32_t kGlyphInk = 0x00FFFFFF;
inline constexpr uint32_t kTransparentBackground = 0xFFFFFFFF;

class GlyphFont {
public:
    uint32_t textColour = kGlyphInk;
    uint32_t backgroundColour = kTransparentBackground;

    GlyphFont() = default;
    ~GlyphFont() { Release(); }
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // Opens the faces that fontconfig sorts for pattern (configFile: see Platform::FontFaces)
    // with a cell height of height pixels; width 0 keeps the faces' own aspect, above 0 scales
    // them to that average width and clips every glyph to width x height. Releases what was held
    // first; false (with Error()) when no face could be opened.
    bool Create(int32_t height, int32_t width, const char* pattern, const char* configFile);
    // Height 0, text colour white again; the background colour stays.
    void Release();
    bool IsCreated() const { return height_ > 0; }
    int32_t Height() const { return height_; }
    // The width of one glyph block: the given width, or the height for the faces' own aspect.
    uint32_t BlockWidth() const { return uint32_t(width_ > 0 ? width_ : height_); }
    const char* Error() const { return faces_.Error(); }
    Platform::FontFaces& Faces() { return faces_; }

    // Draws text into a canvas of format 22 from its top-left corner without clipping to a
    // rectangle: one line per font height, a line feed starting the next one. Each line holds
    // one glyph drawn at the line's left edge (the glyph cache's batches); further characters
    // of a line are not drawn. With an opaque background each line's block is filled first.
    void DrawText(GlyphCanvas& canvas, const char16_t* text, uint32_t length);

private:
    Platform::FontFaces faces_;
    int32_t height_ = 0;
    int32_t width_ = 0;
    uint8_t* mask_ = nullptr; // one block of coverage, BlockWidth() x height
};

} // namespace Zorbel
