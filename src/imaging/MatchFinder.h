#pragma once
// Match finding for the PNG codec's deflater (RFC 1951 length/distance symbols).
//
// The search rule is deliberately narrow and fixed: a match starts at least 4 and at most 512
// bytes back, never runs into the bytes being coded, and among equally long matches the one
// furthest back wins. The output must not depend on how the search is carried out, so the fast
// finder here (hash chains over three-byte prefixes) gives exactly the symbols that trying every
// start of the window would give; the tests hold it against that plain search.
#include <cstdint>

namespace Qel::Imaging::Png {

// Search window and match limits. 258 and 3 come from RFC 1951; the 512-byte window and the
// 4-byte minimum distance are this codec's own choice.
inline constexpr uint32_t kMatchWindow = 512;
inline constexpr uint32_t kMinMatchDistance = 4;
inline constexpr uint32_t kMinMatchLength = 3;
inline constexpr uint32_t kMaxMatchLength = 258;
// Inputs shorter than this are sent as literals without a search.
inline constexpr uint32_t kMinSearchInput = 8;

// Symbols of the literal/length alphabet (RFC 1951 3.2.5).
inline constexpr uint32_t kEndOfBlockSymbol = 256;
inline constexpr uint32_t kFirstLengthSymbol = 257;
inline constexpr uint32_t kLastLengthSymbol = 285;
inline constexpr uint32_t kLiteralLengthSymbols = 286;
inline constexpr uint32_t kDistanceSymbols = 30;
// Extra value of a symbol that is not a length.
inline constexpr uint32_t kNoMatch = 0xFFFFFFFF;

// Produces the symbol list of data[0 .. length): one entry per symbol in symbols (a literal byte,
// 257..285 for a match, 256 at the end) and at the same index in extras the match as
// length * 65536 + distance, or kNoMatch. Both arrays need room for length + 1 entries. Returns
// the number of symbols, at least 1 (the end of the block); 0 when abandonable work was given up
// part way (Qel::ShouldAbandonWork, asked every mebibyte: a large picture takes seconds).
uint32_t FindMatches(const uint8_t* data, uint32_t length, uint32_t* symbols, uint32_t* extras);

// The same for a block that continues a stream: the history bytes before data (the end of the
// blocks already coded) may be the start of a match, as deflate allows across blocks, and count
// as the bytes before data in the search rule; they produce no symbols. With history 0 this is
// the call above.
uint32_t FindMatches(const uint8_t* data, uint32_t history, uint32_t length, uint32_t* symbols, uint32_t* extras);

// RFC 1951 tables. LengthSymbol takes 3..258, DistanceCode 1..32768.
uint32_t LengthSymbol(uint32_t matchLength);
uint32_t LengthExtraBits(uint32_t lengthSymbol);
uint32_t LengthBase(uint32_t lengthSymbol);
uint32_t DistanceCode(uint32_t distance);
uint32_t DistanceExtraBits(uint32_t distanceCode);
uint32_t DistanceBase(uint32_t distanceCode);

} // namespace Qel::Imaging::Png
