// The glyph fonts over fontconfig and FreeType: fontconfig sorts the installed faces for a
// pattern, FreeType opens the first few and draws grey-level glyphs that callers read as ink.
#include "platform/FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

FT_Library AsLibrary(void* p) { return static_cast<FT_Library>(p); }
FT_Face AsFace(void* p) { return static_cast<FT_Face>(p); }

// Mean advance in pixels of the printable ASCII characters the face has at its current size, or
// 0 when it has too few of them to say.
double AverageLatinAdvance(FT_Face face)
{
    constexpr int kEnoughCharacters = 10;
    double sum = 0;
    int count = 0;
    for (FT_ULong c = 0x21; c <= 0x7E; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0)
            continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        sum += double(face->glyph->advance.x) / 64.0;
        ++count;
    }
    return count >= kEnoughCharacters ? sum / count : 0.0;
}

} // namespace

FontFaces::~FontFaces() { Close(); }

void FontFaces::SetError(const char* text, const char* detail)
{
    if (detail)
        std::snprintf(error_, sizeof error_, "%s: %s", text, detail);
    else
        std::snprintf(error_, sizeof error_, "%s", text);
}

void FontFaces::Close()
{
    for (uint32_t i = 0; i < faceCount_; ++i) {
        FT_Done_Face(AsFace(faces_[i]));
        faces_[i] = nullptr;
        family_[i][0] = 0;
    }
    faceCount_ = 0;
    if (library_) {
        FT_Done_FreeType(AsLibrary(library_));
        library_ = nullptr;
    }
}

bool FontFaces::Open(const char* pattern, const char* configFile, uint32_t cellHeight, uint32_t averageWidth)
{
    Close();
    error_[0] = 0;
    if (cellHeight == 0) {
        SetError("no font matched", "cell height 0");
        return false;
    }

    FcConfig* config = nullptr;
    if (configFile && *configFile) {
        config = FcConfigCreate();
        if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile), FcTrue) ||
            !FcConfigBuildFonts(config)) {
            if (config)
                FcConfigDestroy(config);
            SetError("cannot read the font configuration", configFile);
            return false;
        }
    } else {
        config = FcInitLoadConfigAndFonts();
        if (!config) {
            SetError("cannot load the system font configuration");
            return false;
        }
    }

    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern ? pattern : ""));
    FcFontSet* sorted = nullptr;
    if (wanted) {
        FcConfigSubstitute(config, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        sorted = FcFontSort(config, wanted, FcTrue, nullptr, &result);
        FcPatternDestroy(wanted);
    }

    if (FT_Library library = nullptr; FT_Init_FreeType(&library) == 0)
        library_ = library;

    for (int i = 0; sorted && library_ && i < sorted->nfont && faceCount_ < kMaxFaces; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        FT_Face face = nullptr;
        if (FT_New_Face(AsLibrary(library_), reinterpret_cast<const char*>(file), index, &face) != 0)
            continue;
        if (!FT_IS_SCALABLE(face) || face->ascender - face->descender <= 0) {
            FT_Done_Face(face);
            continue;
        }
        // GDI's positive font height is the cell height, ascender minus descender: so is
        // FreeType's cell request.
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.height = FT_Long(cellHeight) << 6;
        if (FT_Request_Size(face, &request) != 0) {
            FT_Done_Face(face);
            continue;
        }
        const uint32_t k = faceCount_++;
        faces_[k] = face;
        ascender_[k] = int(std::lround(double(face->ascender) * cellHeight / double(face->ascender - face->descender)));
        FcChar8* family = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            std::snprintf(family_[k], sizeof family_[k], "%s", reinterpret_cast<const char*>(family));
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    FcConfigDestroy(config);

    if (!library_) {
        SetError("cannot start FreeType");
        return false;
    }
    if (faceCount_ == 0) {
        Close();
        SetError("no font matched", pattern);
        return false;
    }

    if (averageWidth > 0) {
        // A face without enough Latin letters takes the first face's factor.
        double firstScale = 1.0;
        for (uint32_t i = 0; i < faceCount_; ++i) {
            FT_Face face = AsFace(faces_[i]);
            FT_Set_Transform(face, nullptr, nullptr);
            const double average = AverageLatinAdvance(face);
            double scale = average > 0 ? averageWidth / average : firstScale;
            if (i == 0)
                firstScale = scale;
            FT_Matrix matrix{FT_Fixed(std::lround(scale * 65536.0)), 0, 0, 0x10000};
            FT_Set_Transform(face, &matrix, nullptr);
        }
    }
    return true;
}

int FontFaces::FaceFor(char32_t c) const
{
    for (uint32_t i = 0; i < faceCount_; ++i)
        if (FT_Get_Char_Index(AsFace(faces_[i]), FT_ULong(c)) != 0)
            return int(i);
    return -1;
}

const char* FontFaces::FamilyName(uint32_t i) const { return i < faceCount_ ? family_[i] : ""; }

bool FontFaces::Render(char32_t c, uint8_t* mask, uint32_t pitch, uint32_t w, uint32_t h)
{
    const int which = FaceFor(c);
    if (which < 0)
        return false;
    FT_Face face = AsFace(faces_[which]);
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0)
        return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left;
    const int top = ascender_[which] - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + int(row);
        if (y < 0 || y >= int(h))
            continue;
        const unsigned char* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        uint8_t* target = mask + size_t(y) * pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + int(column);
            if (x < 0 || x >= int(w))
                continue;
            uint8_t value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
            else
                value = source[column];
            if (value > target[x])
                target[x] = value;
        }
    }
    return true;
}

} // namespace Platform
