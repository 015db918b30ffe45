#pragma once
// The per-channel rules that every pixel conversion follows: how a channel value changes its
// number of bits, and how grey is made from colour. Shared by the colour fill of Bitmap and by
// the converters of Blit, so that both give the same values.
#include <cstdint>

namespace Qel::Imaging {

// Brings a channel value v of `from` bits to `to` bits:
// - narrowing keeps the top bits;
// - a whole multiple repeats the value (4-bit 0x9 -> 0x99);
// - 5->8, 6->8, 6->10, 8->10 and 10->16 are (v << k) | (v >> k) with k = to - from, so the top
//   of the range does not always reach the top (5-bit 31 -> 251, 10-bit 1023 -> 65487);
// - 4->10, 5->16 and 6->16 repeat the pattern from the top and cut it at `to` bits.
// With constant widths the compiler folds this to a couple of shifts.
constexpr uint32_t ChangeChannelWidth(uint32_t v, unsigned from, unsigned to)
{
    if (to == from)
        return v;
    if (to < from)
        return v >> (from - to);
    if (to % from == 0) {
        uint32_t r = 0;
        for (unsigned filled = 0; filled < to; filled += from)
            r = (r << from) | v;
        return r;
    }
    if (to < 2 * from) {
        const unsigned k = to - from;
        return (v << k) | (v >> k);
    }
    // Pattern repeated from the most significant bit down, the last copy cut.
    uint32_t r = 0;
    int shift = int(to) - int(from);
    while (shift > -int(from)) {
        r |= shift >= 0 ? v << shift : v >> -shift;
        shift -= int(from);
    }
    return r & ((uint32_t(1) << to) - 1);
}

// Grey from R, G and B already brought to the grey width; the weights add up to 256, so equal
// channels give that same value.
constexpr uint32_t GreyFromRgb(uint32_t r, uint32_t g, uint32_t b)
{
    return (77 * r + 150 * g + 29 * b) >> 8;
}

// All ones at a width of up to 32 bits.
constexpr uint32_t ChannelMax(unsigned bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits) - 1;
}

} // namespace Qel::Imaging
