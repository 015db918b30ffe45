#pragma once
// The raster side of the glyph cache: a batch of characters is drawn with the glyph fonts onto
// the canvas, one glyph per canvas line, and each glyph becomes a staging cell: at double size
// the ink is set in the text colour over an outline (the ink dilated by a 13 x 13 square, drawn
// in the outline colour) on a clear background, and the double-size cell is halved.
//
// The outline is built as a separable running maximum over 64-bit row masks: a horizontal run
// of 13 then a vertical run of 13, giving exactly the pixels that stamping a 13 x 13 square per
// ink pixel gives, without the 169 writes per ink pixel.
#include <cstdint>

#include "framework/app/GlyphCanvas.h"
#include "imaging/Bitmap.h"

namespace Zorbel {

// Geometry of the glyph fonts and cells (pixels).
inline constexpr uint32_t kGlyphFontHeight = 52;    // 2 x 32 - 12: a cell at double size less the outline
inline constexpr uint32_t kHalfGlyphFontWidth = 20; // 32 - 12
inline constexpr uint32_t kOutlineSquare = 13;      // the dilation square at double size
inline constexpr uint32_t kOutlineOffset = 6;       // ink sits at the square's centre
inline constexpr uint32_t kCellSize = 32;
inline constexpr uint32_t kWorkCellSize = 64;
inline constexpr uint32_t kCanvasWidth = 64;
inline constexpr uint32_t kCanvasHeight = 32768;
// Slot words of a request: bits 0-14 the slot index, bit 15 a half-width page.
inline constexpr uint16_t kSlotWordHalfWidth = 0x8000;

// A8R8G8B8 colours of one style's cells.
struct GlyphColours {
    uint32_t text = 0xFFFFFFFF;
    uint32_t outline = 0xFF000000;
    uint32_t clear = 0x00000000; // the outline colour with alpha 0
};

// Builds one double-size cell: the (blockWidth + 12) x 64 area at the work bitmap's (0, 0) from
// the blockWidth x 52 canvas block whose top row is canvasRow.
using GlyphCellBuilder = void (*)(const Qel::Imaging::BitmapInfo& canvas, uint32_t canvasRow, uint32_t blockWidth,
                                  Qel::Imaging::BitmapInfo& work, const GlyphColours& colours);

// The separable running maximum (the program's builder).
void BuildGlyphCell(const Qel::Imaging::BitmapInfo& canvas, uint32_t canvasRow, uint32_t blockWidth,
                    Qel::Imaging::BitmapInfo& work, const GlyphColours& colours);

// Where the glyph fonts come from.
struct GlyphFontSource {
    const char* pattern = "monospace:lang=ja";
    const char* configFile = nullptr; // a fontconfig file instead of the system's (tests)
};

// The raster thread's working set: canvas, the two glyph fonts, the work cell and the two
// character lists. Made on the main thread, then used by one thread at a time.
class GlyphRasteriser {
public:
    // Makes everything; false with a one-line reason in Error() when any part cannot be made,
    // and then nothing is held.
    bool Create(const GlyphFontSource& source);
    void Release();
    const char* Error() const { return error_; }

    GlyphCanvas& Canvas() { return canvas_; }
    GlyphFont& FullWidthFont() { return fullWidth_; }
    GlyphFont& HalfWidthFont() { return halfWidth_; }

    // Renders n characters (with their slot words) into staging cells firstCell, firstCell + 1,
    // ... modulo cellCount, cell k at staging rows 32k to 32k + 31. At most 512 characters.
    void Rasterise(const char16_t* characters, const uint16_t* slotWords, uint32_t n,
                   Qel::Imaging::BitmapInfo& staging, uint32_t firstCell, uint32_t cellCount,
                   const GlyphColours& colours, GlyphCellBuilder builder = &BuildGlyphCell);

    static constexpr uint32_t kMaxBatch = 512;

private:
    void Pass(bool half, const char16_t* characters, const uint16_t* slotWords, uint32_t n,
              Qel::Imaging::BitmapInfo& staging, uint32_t firstCell, uint32_t cellCount,
              const GlyphColours& colours, GlyphCellBuilder builder);

    GlyphCanvas canvas_;
    GlyphFont fullWidth_;
    GlyphFont halfWidth_;
    Qel::Imaging::Bitmap<Qel::Allocator> work_;
    char16_t* lists_[2] = {}; // half-width, full-width: a character and a line feed each
    uint32_t listLength_[2] = {};
    char error_[300] = {};
};

// Characters that never need a glyph: NUL, space, U+3000, tab and line feed.
constexpr bool IsBlankGlyph(char16_t c)
{
    return c == 0 || c == u' ' || c == u'\u3000' || c == u'\t' || c == u'\n';
}

} // namespace Zorbel
