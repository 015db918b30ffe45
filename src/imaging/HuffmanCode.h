#pragma once
// Canonical Huffman codes of RFC 1951 section 3.2.2: code assignment from code lengths, the
// bit-walk decode tree, and the lookup tables that the inflater decodes with.
#include "imaging/PngCodecMemory.h"

#include <cstdint>

namespace Qel::Imaging::Png {

// Longest code that deflate allows.
inline constexpr uint32_t kMaxCodeBits = 15;

// Canonical codes for count symbols: codes[i] gets the code of lengths[i] (0 when the length
// is 0), most significant bit first. The two work arrays come from the allocator's block cache.
// False when a work block cannot be had or a length is above kMaxCodeBits. Over-subscribed
// sets still get codes (they overlap); incomplete sets get a prefix-free subset.
bool AssignCanonicalCodes(IAllocator& allocator, uint32_t count, const uint32_t* lengths, uint32_t* codes);

// A tree that decodes the codes bit by bit: for each symbol in increasing order with a length,
// walk from the root along its code from the most significant bit (0 = left, 1 = right),
// creating nodes, and give the last node the symbol. Lengths are not checked: an over-subscribed
// set builds a tree anyway, a later symbol on the same path taking the node over. Null when a
// node cannot be had.
HuffmanNodeRef BuildDecodeTree(NodePool& nodes, uint32_t count, const uint32_t* lengths, const uint32_t* codes);

// How a code set relates to the code space.
enum class CodeFill { Empty, Incomplete, Complete, OverSubscribed };
CodeFill ClassifyCode(uint32_t count, const uint32_t* lengths);

// Lookup table for codes read least significant bit first (the deflate bit order). An index of
// primaryBits input bits gives an entry; codes longer than primaryBits go through a subtable.
//
// Entry layout (u32): bits 0-4 the full code length of a leaf; bit 5 marks a subtable link
// (bits 8-11 its index bits, bits 16-31 its offset); bit 6 marks bits that no code starts with;
// bits 8-31 of a leaf are the caller's payload for that symbol.
inline constexpr uint32_t kEntryLengthMask = 0x1F;
inline constexpr uint32_t kEntrySubtable = 0x20;
inline constexpr uint32_t kEntryInvalid = 0x40;
inline constexpr uint32_t kEntryPayloadShift = 8;

// Entries that a table needs at most for count symbols with a primaryBits index.
constexpr uint32_t DecodeTableCapacity(uint32_t count, uint32_t primaryBits)
{
    return (1u << primaryBits) + count * (1u << (kMaxCodeBits - primaryBits));
}

// Fills table (of capacity entries) for a set that is not over-subscribed; payload[i] (bits 8-31
// only) goes into the entries of symbol i. False for an over-subscribed set, lengths above
// kMaxCodeBits or too little capacity: such a set is decoded with BuildDecodeTree.
bool BuildDecodeTable(uint32_t* table, uint32_t capacity, uint32_t primaryBits, uint32_t count,
                      const uint32_t* lengths, const uint32_t* payload);

// Reverses the low count bits of code.
constexpr uint32_t ReverseBits(uint32_t code, uint32_t count)
{
    uint32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        result = (result << 1) | (code & 1);
        code >>= 1;
    }
    return result;
}

} // namespace Qel::Imaging::Png
