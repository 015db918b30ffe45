#include "imaging/HuffmanCode.h"

namespace Qel::Imaging::Png {

namespace {

// Larger primary tables stop paying for themselves long before this.
constexpr uint32_t kMaxPrimaryBits = 12;

} // namespace

bool AssignCanonicalCodes(IAllocator& allocator, uint32_t count, const uint32_t* lengths, uint32_t* codes)
{
    constexpr uint32_t kSlots = kMaxCodeBits + 1;
    auto* lengthCount = static_cast<uint32_t*>(allocator.AllocBlock(kSlots * sizeof(uint32_t)));
    auto* nextCode = static_cast<uint32_t*>(allocator.AllocBlock(kSlots * sizeof(uint32_t)));
    bool ok = lengthCount && nextCode;
    for (uint32_t i = 0; ok && i < count; ++i) {
        if (lengths[i] > kMaxCodeBits)
            ok = false;
        else
            ++lengthCount[lengths[i]];
    }
    if (ok) {
        lengthCount[0] = 0;
        uint32_t code = 0;
        for (uint32_t bits = 1; bits < kSlots; ++bits) {
            code = (code + lengthCount[bits - 1]) << 1;
            nextCode[bits] = code;
        }
        for (uint32_t i = 0; i < count; ++i)
            codes[i] = lengths[i] != 0 ? nextCode[lengths[i]]++ : 0;
    }
    allocator.FreeBlock(nextCode);
    allocator.FreeBlock(lengthCount);
    return ok;
}

HuffmanNodeRef BuildDecodeTree(NodePool& nodes, uint32_t count, const uint32_t* lengths, const uint32_t* codes)
{
    HuffmanNodeRef root = nodes.NewNode();
    if (!root)
        return root;
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        const uint32_t length = lengths[symbol];
        if (length == 0)
            continue;
        HuffmanNode* node = root.Get();
        for (uint32_t bit = length; bit-- > 0;) {
            HuffmanNodeRef& child = (codes[symbol] >> bit) & 1 ? node->right : node->left;
            if (!child) {
                child = nodes.NewNode();
                if (!child)
                    return HuffmanNodeRef();
            }
            node = child.Get();
        }
        node->symbol = symbol;
    }
    return root;
}

CodeFill ClassifyCode(uint32_t count, const uint32_t* lengths)
{
    uint32_t lengthCount[kMaxCodeBits + 1] = {};
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (lengths[i] > kMaxCodeBits)
            return CodeFill::OverSubscribed;
        if (lengths[i] != 0) {
            ++lengthCount[lengths[i]];
            ++used;
        }
    }
    if (used == 0)
        return CodeFill::Empty;
    int64_t left = 1;
    for (uint32_t bits = 1; bits <= kMaxCodeBits; ++bits) {
        left = left * 2 - lengthCount[bits];
        if (left < 0)
            return CodeFill::OverSubscribed;
    }
    return left == 0 ? CodeFill::Complete : CodeFill::Incomplete;
}

bool BuildDecodeTable(uint32_t* table, uint32_t capacity, uint32_t primaryBits, uint32_t count,
                      const uint32_t* lengths, const uint32_t* payload)
{
    if (primaryBits == 0 || primaryBits > kMaxPrimaryBits || capacity < (1u << primaryBits))
        return false;
    const CodeFill fill = ClassifyCode(count, lengths);
    if (fill == CodeFill::OverSubscribed)
        return false;

    uint32_t lengthCount[kMaxCodeBits + 1] = {};
    for (uint32_t i = 0; i < count; ++i)
        ++lengthCount[lengths[i]];
    lengthCount[0] = 0;
    uint32_t nextCode[kMaxCodeBits + 1] = {};
    uint32_t code = 0;
    for (uint32_t bits = 1; bits <= kMaxCodeBits; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        nextCode[bits] = code;
    }

    const uint32_t primarySize = 1u << primaryBits;
    const uint32_t primaryMask = primarySize - 1;
    for (uint32_t i = 0; i < primarySize; ++i)
        table[i] = kEntryInvalid;

    // Pass 1: short codes straight into the primary table; for long codes note the longest
    // code per primary index, which decides the size of that index's subtable.
    uint8_t longest[1u << kMaxPrimaryBits];
    uint32_t longCodes = 0;
    uint32_t codeOf[kMaxCodeBits + 1];
    for (uint32_t bits = 0; bits <= kMaxCodeBits; ++bits)
        codeOf[bits] = nextCode[bits];
    for (uint32_t i = 0; i < primarySize; ++i)
        longest[i] = 0;
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        const uint32_t length = lengths[symbol];
        if (length == 0)
            continue;
        const uint32_t reversed = ReverseBits(codeOf[length]++, length);
        if (length <= primaryBits) {
            const uint32_t entry = (payload[symbol] & ~0xFFu) | length;
            for (uint32_t index = reversed; index < primarySize; index += 1u << length)
                table[index] = entry;
        } else {
            uint8_t& top = longest[reversed & primaryMask];
            if (length > top)
                top = uint8_t(length);
            ++longCodes;
        }
    }
    if (longCodes == 0)
        return true;

    // Pass 2: lay out the subtables and link them from the primary table.
    uint32_t offset = primarySize;
    for (uint32_t i = 0; i < primarySize; ++i) {
        if (longest[i] == 0)
            continue;
        const uint32_t subBits = longest[i] - primaryBits;
        const uint32_t subSize = 1u << subBits;
        if (offset + subSize > capacity || offset > 0xFFFF)
            return false;
        table[i] = (offset << 16) | (subBits << 8) | kEntrySubtable;
        for (uint32_t j = 0; j < subSize; ++j)
            table[offset + j] = kEntryInvalid;
        offset += subSize;
    }

    // Pass 3: long codes into their subtables.
    for (uint32_t bits = 0; bits <= kMaxCodeBits; ++bits)
        codeOf[bits] = nextCode[bits];
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        const uint32_t length = lengths[symbol];
        if (length == 0)
            continue;
        const uint32_t reversed = ReverseBits(codeOf[length]++, length);
        if (length <= primaryBits)
            continue;
        const uint32_t link = table[reversed & primaryMask];
        const uint32_t base = link >> 16;
        const uint32_t subBits = (link >> 8) & 0xF;
        const uint32_t entry = (payload[symbol] & ~0xFFu) | length;
        for (uint32_t index = reversed >> primaryBits; index < (1u << subBits); index += 1u << (length - primaryBits))
            table[base + index] = entry;
    }
    return true;
}

} // namespace Qel::Imaging::Png
