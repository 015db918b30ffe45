// Hash-chain match finder for the PNG codec's deflater. The chains only make the search fast;
// which match is taken is fixed by the rule in MatchFinder.h.
#include "imaging/MatchFinder.h"

#include <cstring>

#include "base/WorkAbandon.h"

namespace Qel::Imaging::Png {

namespace {

// RFC 1951 3.2.5: base lengths and extra bits of the length symbols 257..285.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distances and extra bits of the distance codes 0..29.
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                        33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct LengthTable {
    uint8_t symbolOffset[kMaxMatchLength + 1] = {};
    constexpr LengthTable()
    {
        for (uint32_t code = 0; code < 29; ++code) {
            const uint32_t end = code + 1 < 29 ? kLengthBase[code + 1] : kMaxMatchLength + 1;
            for (uint32_t length = kLengthBase[code]; length < end && length <= kMaxMatchLength; ++length)
                symbolOffset[length] = uint8_t(code);
        }
    }
};
constexpr LengthTable kLengthTable;

// Chains are bucketed by a hash of the first three bytes; candidates are confirmed byte for byte.
constexpr uint32_t kHashBits = 15;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kNoPosition = 0xFFFFFFFF;

inline uint32_t Load3(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

inline uint32_t Hash3(uint32_t prefix) { return (prefix * 0x9E3779B1u) >> (32 - kHashBits); }

inline uint64_t Load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Number of equal leading bytes of a and b, at most limit.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    while (n + 8 <= limit) {
        const uint64_t diff = Load8(a + n) ^ Load8(b + n);
        if (diff != 0)
            return n + uint32_t(__builtin_ctzll(diff) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

inline void PutLiteral(uint32_t*& symbols, uint32_t*& extras, uint32_t byte)
{
    *symbols++ = byte;
    *extras++ = kNoMatch;
}

} // namespace

uint32_t LengthSymbol(uint32_t matchLength) { return kFirstLengthSymbol + kLengthTable.symbolOffset[matchLength]; }
uint32_t LengthExtraBits(uint32_t lengthSymbol) { return kLengthExtra[lengthSymbol - kFirstLengthSymbol]; }
uint32_t LengthBase(uint32_t lengthSymbol) { return kLengthBase[lengthSymbol - kFirstLengthSymbol]; }

uint32_t DistanceCode(uint32_t distance)
{
    // Codes come in pairs that share a power-of-two range, so the code follows from the
    // position of the top bit of distance - 1 and the bit below it.
    if (distance <= 4)
        return distance - 1;
    const uint32_t d = distance - 1;
    const uint32_t top = 31 - uint32_t(__builtin_clz(d));
    return top * 2 + ((d >> (top - 1)) & 1);
}
uint32_t DistanceExtraBits(uint32_t distanceCode) { return kDistanceExtra[distanceCode]; }
uint32_t DistanceBase(uint32_t distanceCode) { return kDistanceBase[distanceCode]; }

uint32_t FindMatches(const uint8_t* data, uint32_t length, uint32_t* symbols, uint32_t* extras)
{
    return FindMatches(data, 0, length, symbols, extras);
}

uint32_t FindMatches(const uint8_t* block, uint32_t history, uint32_t length, uint32_t* symbols, uint32_t* extras)
{
    uint32_t* const first = symbols;
    // Positions count from the first byte of the history; the block's own bytes start there.
    const uint8_t* const data = block - history;
    const uint64_t total = uint64_t(history) + length;
    if (total < kMinSearchInput || total > UINT32_MAX) {
        for (uint32_t i = 0; i < length; ++i)
            PutLiteral(symbols, extras, block[i]);
        PutLiteral(symbols, extras, kEndOfBlockSymbol);
        return uint32_t(symbols - first);
    }

    // head[h]: the newest position whose prefix hashes to h. previous[j % window]: the position
    // before j in j's chain. A slot is overwritten only by the position one window later, which
    // is inserted after the last search that could still reach j.
    static_assert((kMatchWindow & (kMatchWindow - 1)) == 0, "window must be a power of two");
    uint32_t head[kHashSize];
    std::memset(head, 0xFF, sizeof head);
    uint32_t previous[kMatchWindow];
    uint32_t candidates[kMatchWindow];

    const uint32_t end = uint32_t(total);
    const uint32_t firstSearched = history > kMinMatchDistance ? history : kMinMatchDistance;
    for (uint32_t i = history; i < firstSearched && i < end; ++i)
        PutLiteral(symbols, extras, data[i]);

    // History further back than the window can start no match.
    uint32_t nextInsert = history > kMatchWindow ? history - kMatchWindow : 0;
    uint32_t p = firstSearched;
    // A match may start only while 4 or more bytes follow the current one.
    const uint32_t searchEnd = end - 4;
    constexpr uint64_t kAbandonCheckBytes = uint64_t(1) << 20;
    uint64_t nextCheck = p + kAbandonCheckBytes;
    while (p < searchEnd) {
        if (p >= nextCheck) {
            if (ShouldAbandonWork())
                return 0;
            nextCheck = p + kAbandonCheckBytes;
        }
        for (; nextInsert + kMinMatchDistance <= p; ++nextInsert) {
            const uint32_t h = Hash3(Load3(data + nextInsert));
            previous[nextInsert & (kMatchWindow - 1)] = head[h];
            head[h] = nextInsert;
        }

        const uint32_t low = p > kMatchWindow ? p - kMatchWindow : 0;
        const uint32_t prefix = Load3(data + p);
        uint32_t count = 0;
        for (uint32_t j = head[Hash3(prefix)]; j != kNoPosition && j >= low;
             j = previous[j & (kMatchWindow - 1)]) {
            if (Load3(data + j) == prefix)
                candidates[count++] = j;
        }

        // Oldest first, a later start replacing the best only when strictly longer. A start's
        // reach is bounded by its distance, which shrinks as the starts get newer, so the walk
        // stops once no later start could be longer.
        const uint32_t reach = end - p < kMaxMatchLength ? end - p : kMaxMatchLength;
        uint32_t bestLength = 0;
        uint32_t bestStart = 0;
        for (uint32_t k = count; k-- > 0;) {
            const uint32_t j = candidates[k];
            const uint32_t limit = p - j < reach ? p - j : reach;
            if (limit <= bestLength)
                break;
            if (bestLength != 0 && data[j + bestLength] != data[p + bestLength])
                continue;
            const uint32_t matched = CommonLength(data + j, data + p, limit);
            if (matched > bestLength) {
                bestLength = matched;
                bestStart = j;
                if (bestLength == reach)
                    break;
            }
        }

        if (bestLength >= kMinMatchLength) {
            *symbols++ = LengthSymbol(bestLength);
            *extras++ = bestLength << 16 | (p - bestStart);
            p += bestLength;
        } else {
            PutLiteral(symbols, extras, data[p]);
            ++p;
        }
    }
    for (; p < end; ++p)
        PutLiteral(symbols, extras, data[p]);
    PutLiteral(symbols, extras, kEndOfBlockSymbol);
    return uint32_t(symbols - first);
}

} // namespace Qel::Imaging::Png
