// The width classes follow code page 932, the code page of the Japanese interface font: a
// character that code page 932 writes with one byte (ASCII, the half-width katakana and the two
// it maps onto ASCII bytes, U+00A5 and U+203E) is half width, one that it writes with two bytes
// (kana, kanji, full-width forms, and also "×", "°", Greek and Cyrillic, which the Japanese font
// draws a full em wide) is full width. Characters that code page 932 cannot write at all keep the
// narrow classes of East Asian text: the alphabetic scripts of the Basic Multilingual Plane's
// first blocks and the half-width forms block are narrow, everything else is wide.
//
// The table is fixed, derived once with glibc's iconv ("CP932"): every code unit outside the
// surrogates was converted alone and sorted by its byte count. A constant table keeps the answer
// the same on every machine (no converter needed at run time), safe on any thread, and a binary
// search away for the text layout, which asks once per character. The tests check it against
// iconv again.
#include "framework/app/CharWidth.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace Zorbel {

namespace {

struct Range {
    char16_t first;
    char16_t last;
};

// Sorted, disjoint, inclusive. The gaps inside the first blocks are the characters that code
// page 932 writes with two bytes.
constexpr Range kHalfWidthRanges[] = {
    {0x0000, 0x00A1}, // ASCII, controls; not ¢ £
    {0x00A4, 0x00A6}, // not § ¨
    {0x00A9, 0x00AB}, // not ¬
    {0x00AD, 0x00AF}, // not ° ±
    {0x00B2, 0x00B3}, // not ´ ¶
    {0x00B5, 0x00B5},
    {0x00B7, 0x00D6}, // not ×
    {0x00D8, 0x00F6}, // not ÷
    {0x00F8, 0x0390}, // Latin extended ...; not the Greek capitals
    {0x03A2, 0x03A2},
    {0x03AA, 0x03B0}, // not the Greek small letters
    {0x03C2, 0x03C2},
    {0x03CA, 0x0400}, // not Ё
    {0x0402, 0x040F}, // not the Cyrillic letters from А to я
    {0x0450, 0x0450}, // not ё
    {0x0452, 0x10FF}, // ... Georgian
    {0x1E00, 0x1FFF}, // Latin extended additional, Greek extended
    {0x203E, 0x203E}, // overline, written as the byte 0x7E
    {0x20A0, 0x20CF}, // currency signs
    {0xFF61, 0xFFDC}, // half-width katakana and hangul
    {0xFFE8, 0xFFEE}, // half-width symbols
};

constexpr bool IsSortedAndDisjoint()
{
    for (size_t i = 0; i < std::size(kHalfWidthRanges); ++i) {
        if (kHalfWidthRanges[i].first > kHalfWidthRanges[i].last)
            return false;
        if (i > 0 && kHalfWidthRanges[i - 1].last >= kHalfWidthRanges[i].first)
            return false;
    }
    return true;
}
static_assert(IsSortedAndDisjoint(), "the binary search needs sorted, disjoint ranges");

} // namespace

bool IsHalfWidthChar(char16_t c)
{
    // The first range whose last character is not below c is the only one that can hold c.
    const Range* range = std::lower_bound(std::begin(kHalfWidthRanges), std::end(kHalfWidthRanges), c,
                                          [](const Range& r, char16_t value) { return r.last < value; });
    return range != std::end(kHalfWidthRanges) && range->first <= c;
}

} // namespace Zorbel
