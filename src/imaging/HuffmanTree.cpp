#include "imaging/HuffmanTree.h"

#include <utility>

namespace Qel::Imaging::Png {

namespace {

void AssignDepths(const HuffmanNode* node, uint32_t depth, uint32_t* lengths)
{
    if (node->IsLeaf()) {
        lengths[node->symbol] = depth;
        return;
    }
    if (node->left)
        AssignDepths(node->left.Get(), depth + 1, lengths);
    if (node->right)
        AssignDepths(node->right.Get(), depth + 1, lengths);
}

} // namespace

HuffmanTree::~HuffmanTree()
{
    root_.Reset();
    ReleaseCounts();
}

void HuffmanTree::ReleaseCounts()
{
    blocks_.FreeBlock(counts_);
    counts_ = nullptr;
    symbolCount_ = 0;
}

bool HuffmanTree::Count(uint32_t countA, const uint32_t* listA, uint32_t countB, const uint32_t* listB,
                        uint32_t maxSymbol)
{
    root_.Reset();
    ReleaseCounts();
    if (maxSymbol >= kMaxHuffmanAlphabet)
        return false;
    counts_ = static_cast<uint32_t*>(blocks_.AllocBlock((maxSymbol + 1) * sizeof(uint32_t)));
    if (!counts_)
        return false;
    symbolCount_ = maxSymbol + 1;
    for (uint32_t i = 0; i < countA; ++i) {
        if (listA[i] > maxSymbol)
            return false;
        ++counts_[listA[i]];
    }
    for (uint32_t i = 0; i < countB; ++i) {
        if (listB[i] > maxSymbol)
            return false;
        ++counts_[listB[i]];
    }
    return true;
}

bool HuffmanTree::Build()
{
    root_.Reset();
    if (!counts_)
        return false;

    // The active nodes, heaviest first; merged nodes are placed back by weight.
    HuffmanNodeRef active[kMaxHuffmanAlphabet];
    uint32_t m = 0;
    for (uint32_t symbol = 0; symbol < symbolCount_; ++symbol) {
        if (counts_[symbol] == 0)
            continue;
        HuffmanNodeRef leaf = pool_.NewNode();
        if (!leaf)
            return false;
        leaf->symbol = symbol;
        leaf->weight = counts_[symbol];
        leaf->height = 0;
        active[m++] = std::move(leaf);
    }
    if (m == 0)
        return true;
    if (m == 1) {
        active[0]->height = 1;
        root_ = std::move(active[0]);
        return true;
    }

    // An exchange sort, not a stable one: the order it leaves among equal weights decides which
    // of them merge first, and so the code lengths.
    for (uint32_t i = 0; i + 1 < m; ++i)
        for (uint32_t j = i + 1; j < m; ++j)
            if (active[i]->weight < active[j]->weight)
                std::swap(active[i], active[j]);

    while (m >= 2) {
        HuffmanNodeRef merged = pool_.NewNode();
        if (!merged)
            return false;
        HuffmanNodeRef& a = active[m - 2];
        HuffmanNodeRef& b = active[m - 1];
        merged->weight = a->weight + b->weight;
        merged->height = 1 + (a->height > b->height ? a->height : b->height);
        merged->left = std::move(a);
        merged->right = std::move(b);
        m -= 2;
        if (m == 0) {
            root_ = std::move(merged);
            return true;
        }
        uint32_t at = m;
        if (active[m - 1]->weight < merged->weight) {
            at = 0;
            while (active[at]->weight > merged->weight)
                ++at;
            for (uint32_t k = m; k > at; --k)
                active[k] = std::move(active[k - 1]);
        }
        active[at] = std::move(merged);
        ++m;
    }
    return true;
}

bool HuffmanTree::BuildLimited(uint32_t maxHeight)
{
    if (!Build())
        return false;
    for (uint32_t halving = 0; Height() > maxHeight; ++halving) {
        if (halving == kMaxHalvings)
            return false;
        for (uint32_t symbol = 0; symbol < symbolCount_; ++symbol)
            if (counts_[symbol] > 1)
                counts_[symbol] >>= 1;
        if (!Build())
            return false;
    }
    return true;
}

bool HuffmanTree::GetCodeLengths(uint32_t* lengths) const
{
    for (uint32_t symbol = 0; symbol < symbolCount_; ++symbol)
        lengths[symbol] = 0;
    if (!root_)
        return true;
    if (root_->IsLeaf()) {
        lengths[root_->symbol] = 1;
        return true;
    }
    AssignDepths(root_.Get(), 0, lengths);
    return true;
}

} // namespace Qel::Imaging::Png
