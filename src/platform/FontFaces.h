#pragma once
// The program's glyph fonts: the faces that fontconfig sorts for one pattern, opened with
// FreeType and sized like a GDI font (a cell height, optionally an average width). A character
// that the first face lacks is drawn by the next face of the sort that has it.
//
// Not thread-safe: one thread at a time may use an object (the glyph cache opens its faces on
// the main thread and then hands them to its raster thread).
#include <cstdint>

namespace Platform {

class FontFaces {
public:
    // How many faces of the sort are kept; later ones rarely add coverage.
    static constexpr uint32_t kMaxFaces = 8;
    static constexpr uint32_t kErrorCapacity = 256;

    FontFaces() = default;
    ~FontFaces();
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;

    // Opens the faces that fontconfig sorts for pattern (fontconfig's own pattern syntax, e.g.
    // "monospace:lang=ja"). configFile names a fontconfig file to use instead of the system's
    // (tests pin fonts that way); null or empty for the system configuration. Then sizes them so
    // that ascender - descender is cellHeight pixels; averageWidth above 0 scales the faces
    // horizontally so that the first face's average Latin advance is that many pixels.
    // False, with Error() telling why, when nothing matched or a face could not be opened.
    bool Open(const char* pattern, const char* configFile, uint32_t cellHeight, uint32_t averageWidth);
    void Close();
    bool IsOpen() const { return faceCount_ > 0; }
    const char* Error() const { return error_; }

    uint32_t FaceCount() const { return faceCount_; }
    // Index of the first face that has a glyph for c; -1 when none has.
    int FaceFor(char32_t c) const;
    // The family name of face i ("" when out of range).
    const char* FamilyName(uint32_t i) const;

    // Draws c into a w x h coverage mask (one byte per pixel, rows top-down, pitch bytes apart)
    // with the cell's top at row 0 and the pen at column 0; pixels outside the block are dropped.
    // The mask is not cleared first. False when no face has the character.
    bool Render(char32_t c, uint8_t* mask, uint32_t pitch, uint32_t w, uint32_t h);

private:
    void SetError(const char* text, const char* detail = nullptr);

    void* library_ = nullptr;           // FT_Library
    void* faces_[kMaxFaces] = {};       // FT_Face, in sort order
    char family_[kMaxFaces][64] = {};
    int ascender_[kMaxFaces] = {};      // pixels from the cell top to the baseline, per face
    uint32_t faceCount_ = 0;
    char error_[kErrorCapacity] = {};
};

} // namespace Platform
