// The range table follows the narrow and half-width classes of East Asian text: the alphabetic
// scripts of the Basic Multilingual Plane's first blocks and the half-width forms block are
// narrow; kana, kanji, full-width forms, the ideographic space and everything not listed are wide.
#include "framework/app/CharWidth.h"

namespace Zorbel {

namespace {

struct Range {
    char16_t first;
    char16_t last;
};

// Sorted, disjoint, inclusive.
constexpr Range kHalfWidthRanges[] = {
    {0x0000, 0x10FF}, // ASCII, Latin-1, Latin extended, Greek, Cyrillic ... Georgian
    {0x1E00, 0x1FFF}, // Latin extended additional, Greek extended
    {0x20A0, 0x20CF}, // currency signs
    {0xFF61, 0xFFDC}, // half-width katakana and hangul
    {0xFFE8, 0xFFEE}, // half-width symbols
};

} // namespace

bool IsHalfWidthChar(char16_t c)
{
    for (const Range& range : kHalfWidthRanges) {
        if (c < range.first)
            return false;
        if (c <= range.last)
            return true;
    }
    return false;
}

} // namespace Zorbel
