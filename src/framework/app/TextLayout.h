#pragma once
// The one text object of the interface: UTF-16 text as glyph records (one per code unit) whose
// glyphs come from the glyph cache, placed in columns and lines, drawn as one vertex buffer per
// glyph page. For editable text it maps indices to caret positions and back, moves the caret by
// lines and draws selection boxes. Layout and buffers are rebuilt lazily when marked stale.
//
// Layout units: an em is 32 layout pixels (a line, a full-width glyph); a column is half an em.
// Layout y grows upwards: the first line is at (lines - 1) x 32, the last at 0. An interface
// point is origin + scale x (layout pixels / 32).
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"
#include "base/Counted.h"
#include "framework/app/GlyphCache.h"

namespace Zorbel {

struct GlyphRecord {
    GlyphPage* page = nullptr; // one page reference and one slot reference; null for blanks
    uint32_t slot = 0;         // the slot on the page; for a blank, the character itself
    uint8_t reserved = 0;
    uint8_t mark = 0;          // while buffers are built: 0 not visited, 1 drawn, 2 clipped out
    uint32_t x = 0;
    uint32_t y = 0;
};

class GlyphBuffer : public Qel::CountedBase<GlyphBuffer> {
public:
    GlyphPageRef page;
    uint32_t glBuffer = 0;
    uint32_t quads = 0;
    ~GlyphBuffer();
};

using GlyphBufferRef = Qel::IntrusivePtr<GlyphBuffer>;

struct LayoutPosition {
    uint32_t x = 0;
    uint32_t y = 0;
};

// A selection box in layout pixels: x0 .. x1, y0 .. y1 + 32.
struct SelectionBox {
    int32_t x0, y0, x1, y1;
};

class TextLayout : public Qel::CountedBase<TextLayout> {
public:
    static constexpr uint32_t kOriginOnly = 1;
    static constexpr uint32_t kLayoutStale = 2;
    static constexpr uint32_t kBuffersStale = 4;
    static constexpr uint32_t kUnsetClipBits = 0x7F000000;

    using Text = Qel::ConstString<char16_t>;

    uint32_t flags = kBuffersStale;
    Qel::Array<GlyphRecord> records;
    Qel::Array<GlyphBufferRef> buffers;
    uint32_t widest = 0; // columns
    uint32_t lines = 1;
    float clipX, clipY, clipWidth, clipHeight; // interface units; see IsClipSet
    float scale = 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;

    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    bool IsClipSet() const;
    void SetClip(float x, float y, float width, float height);
    void UnsetClip();

    void Reset();
    void Clear();
    bool SetText(Text text, uint32_t textColour = 0xFFFFFFFF, uint32_t outlineColour = 0xFF000000, uint32_t third = 0);
    bool Append(Text text, uint32_t textColour = 0xFFFFFFFF, uint32_t outlineColour = 0xFF000000, uint32_t third = 0);
    // False, changing nothing, when index is past the record count.
    bool Insert(uint32_t index, Text text, uint32_t textColour = 0xFFFFFFFF, uint32_t outlineColour = 0xFF000000,
                uint32_t third = 0);
    bool Overwrite(uint32_t index, Text text, uint32_t textColour = 0xFFFFFFFF, uint32_t outlineColour = 0xFF000000,
                   uint32_t third = 0);
    void Erase(uint32_t index, uint32_t count);

    void Layout();
    // Brings the per-page quad lists up to date (and their GL buffers when GL is there).
    void BuildBuffers();
    // Colours: bytes blue, green, red, alpha in memory.
    void Draw(uint32_t colour);
    void DrawSelection(uint32_t from, uint32_t to, uint32_t colour);
    // The boxes DrawSelection draws (clipped boxes left out); false when it would draw nothing.
    bool SelectionBoxes(uint32_t from, uint32_t to, Qel::Array<SelectionBox>& boxes);

    LayoutPosition IndexToPosition(uint32_t index);
    uint32_t PositionToIndex(float x, float y);
    uint32_t MoveUp(uint32_t index, uint32_t n);
    uint32_t MoveDown(uint32_t index, uint32_t n);
    uint32_t GetChar(uint32_t index) const;

    static float MeasureText(Text text);

private:
    struct ClipPixels {
        bool set;
        int64_t x, y, w, h;
    };
    ClipPixels ClipInPixels() const;
    static bool OutsideClip(const ClipPixels& clip, int64_t x, int64_t y, int64_t w, int64_t h);
    bool BuildRecords(Qel::Array<GlyphRecord>& out, Text text, const GlyphStyleKey& key);
    static void GiveBack(Qel::Array<GlyphRecord>& list, uint32_t from, uint32_t count);
    // Puts built in place of the replaced records at index, all or nothing: without room for
    // them the built records are given back and false returned.
    bool Splice(uint32_t index, uint32_t replaced, Qel::Array<GlyphRecord>& built);
    void MarkChanged() { flags |= kLayoutStale | kBuffersStale; }
    uint32_t ColumnsBefore(uint32_t index) const;
    void UploadQuads(GlyphBuffer& buffer, const float* vertices, uint32_t floats, bool allocated);
};

using TextLayoutRef = Qel::IntrusivePtr<TextLayout>;

} // namespace Zorbel
