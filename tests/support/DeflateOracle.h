#pragma once
// The plain match search that the deflater's symbol lists are defined by: every start of the
// 512-byte window is tried, oldest first, and a newer start wins only when strictly longer.
// Far too slow for images, it is kept here as the reference the fast finder is tested against.
#include <cstdint>
#include <vector>

namespace Qel::Test {

struct SymbolList {
    std::vector<uint32_t> symbols;
    std::vector<uint32_t> extras;
    bool operator==(const SymbolList&) const = default;
};

inline uint32_t OracleLengthSymbol(uint32_t length)
{
    static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    uint32_t code = 28;
    while (base[code] > length)
        --code;
    return 257 + code;
}

// The symbols of data[history ..): the first history bytes were coded before (an earlier block
// of the same stream) and may only start matches.
inline SymbolList BruteForceMatches(const std::vector<uint8_t>& data, size_t history = 0)
{
    SymbolList out;
    const size_t n = data.size();
    auto literal = [&](uint32_t value) {
        out.symbols.push_back(value);
        out.extras.push_back(0xFFFFFFFF);
    };
    if (n < 8) {
        for (size_t i = history; i < n; ++i)
            literal(data[i]);
        literal(256);
        return out;
    }
    size_t p = history;
    for (; p < 4; ++p)
        literal(data[p]);
    while (p < n - 4) {
        size_t bestLength = 0, bestStart = 0;
        for (size_t j = p >= 512 ? p - 512 : 0; j <= p - 4; ++j) {
            if (data[j] != data[p])
                continue;
            size_t length = 0;
            while (length < 258 && j + length < p && p + length < n && data[j + length] == data[p + length])
                ++length;
            if (length >= 3 && length > bestLength) {
                bestLength = length;
                bestStart = j;
            }
        }
        if (bestLength >= 3) {
            out.symbols.push_back(OracleLengthSymbol(uint32_t(bestLength)));
            out.extras.push_back(uint32_t(bestLength << 16 | (p - bestStart)));
            p += bestLength;
        } else {
            literal(data[p]);
            ++p;
        }
    }
    for (; p < n; ++p)
        literal(data[p]);
    literal(256);
    return out;
}

} // namespace Qel::Test
