#pragma once
// The two width classes of interface text. A half-width character takes one column (half an em)
// and is drawn from the half-width glyph font; every other character takes two. The layout, the
// measuring of text and the glyph rasteriser all ask this one function, so they never disagree.
#include <cstdint>

namespace Zorbel {

bool IsHalfWidthChar(char16_t c);

} // namespace Zorbel
