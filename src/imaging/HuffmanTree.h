#pragma once
// Huffman code lengths for the PNG codec's deflater, built from exact symbol counts and held
// under a length limit by halving the counts. The construction order (which node is merged and
// where it is placed) is fixed so that the same counts always give the same lengths.
#include <cstdint>

#include "imaging/PngCodecMemory.h"

namespace Qel::Imaging::Png {

// Limits of RFC 1951: literal/length and distance codes up to 15 bits, the code-length code up
// to 7.
inline constexpr uint32_t kMaxSymbolCodeBits = 15;
inline constexpr uint32_t kMaxCodeLengthCodeBits = 7;
// How many times the counts are halved before a code that stays too long is given up.
inline constexpr uint32_t kMaxHalvings = 32;
// Largest alphabet this builder takes (the deflate alphabets have 286, 30 and 19 symbols).
inline constexpr uint32_t kMaxHuffmanAlphabet = 320;

class HuffmanTree {
public:
    // Nodes come from pool, the count array from the block cache of blocks.
    HuffmanTree(NodePool& pool, IAllocator& blocks) : pool_(pool), blocks_(blocks) {}
    ~HuffmanTree();
    HuffmanTree(const HuffmanTree&) = delete;
    HuffmanTree& operator=(const HuffmanTree&) = delete;

    // Starts a new alphabet of maxSymbol + 1 symbols and counts every entry of both lists (either
    // may be empty). False when a symbol is above maxSymbol, the alphabet is too large or the
    // count array cannot be had.
    bool Count(uint32_t countA, const uint32_t* listA, uint32_t countB, const uint32_t* listB, uint32_t maxSymbol);

    // Builds the tree from the current counts. No used symbol leaves no tree; a single one is a
    // root leaf of height 1. False when a node cannot be had.
    bool Build();

    // Builds, halving every count above 1 while the tree is higher than maxHeight, at most
    // kMaxHalvings times. False when the limit is still not met, or on a failed allocation.
    bool BuildLimited(uint32_t maxHeight);

    // One length per alphabet symbol (0 for unused ones); a root leaf gives its symbol length 1.
    bool GetCodeLengths(uint32_t* lengths) const;

    uint32_t SymbolCount() const { return symbolCount_; }
    // Height of the root (the longest code); 0 without a tree.
    uint32_t Height() const { return root_ ? root_->height : 0; }
    // The counts of the current alphabet, for callers that count on their own after Count.
    uint32_t* Counts() { return counts_; }

private:
    void ReleaseCounts();

    NodePool& pool_;
    IAllocator& blocks_;
    HuffmanNodeRef root_;
    uint32_t symbolCount_ = 0;
    uint32_t* counts_ = nullptr;
};

} // namespace Qel::Imaging::Png
