// zlib stream writer of the PNG codec: header, stored and dynamic-Huffman blocks, Adler-32.
// Fixed-Huffman blocks and run-length coded code-length tables are never written.
#include "imaging/Deflate.h"

#include <cstring>

#include "base/Limits.h"
#include "imaging/HuffmanCode.h"
#include "imaging/HuffmanTree.h"

namespace Qel::Imaging::Png {

namespace {

// RFC 1950: compression method 8 (deflate) in the low nibble of CMF; FLG level field 2
// ("default") without a preset dictionary, completed so that CMF * 256 + FLG is a multiple of 31.
constexpr uint32_t kMethodDeflate = 8;
constexpr uint32_t kFlagsDefaultLevel = 0x80;
constexpr uint32_t kHeaderCheckDivisor = 31;
constexpr uint32_t kAdlerModulus = 65521;
// Bytes that can be summed before the 32-bit Adler sums must be reduced (zlib's NMAX).
constexpr uint32_t kAdlerRun = 5552;

// RFC 1951 block types, and the code-length alphabet with its transmission order.
constexpr uint32_t kBlockStored = 0;
constexpr uint32_t kBlockDynamic = 2;
constexpr uint32_t kCodeLengthSymbols = 19;
constexpr uint32_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr uint32_t kMinLiteralLengthCodes = 257;
constexpr uint32_t kCodeLengthBits = 3;

// The first output buffer, and its growth rule (twice plus the cache's per-block overhead), keep
// every buffer exactly one size class of the block cache: 1 MiB, 2 MiB, ... with the overhead.
constexpr uint64_t kCacheBlockOverhead = 24;
constexpr uint64_t kFirstCapacity = (uint64_t(1) << 20) - kCacheBlockOverhead;

uint32_t Log2(uint32_t powerOfTwo) { return 31 - uint32_t(__builtin_clz(powerOfTwo)); }

// Gathers bits in a 64-bit register and stores them 32 at a time; the room was reserved before.
class BitSink {
public:
    BitSink(uint8_t* out, uint32_t filledBits) : out_(out), acc_(*out & ((1u << filledBits) - 1)), bits_(filledBits) {}

    // count + the bits pending stay below 64 because fewer than 32 are ever pending.
    void Put(uint32_t value, uint32_t count)
    {
        acc_ |= uint64_t(value) << bits_;
        bits_ += count;
        if (bits_ >= 32) {
            const uint32_t word = uint32_t(acc_);
            const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
            std::memcpy(out_, bytes, 4);
            out_ += 4;
            acc_ >>= 32;
            bits_ -= 32;
        }
    }

    // Stores what is pending; returns the byte now being filled and the bits filled in it.
    uint8_t* Finish(uint32_t& filledBits)
    {
        while (bits_ >= 8) {
            *out_++ = uint8_t(acc_);
            acc_ >>= 8;
            bits_ -= 8;
        }
        *out_ = uint8_t(acc_);
        filledBits = bits_;
        return out_;
    }

private:
    uint8_t* out_;
    uint64_t acc_;
    uint32_t bits_;
};

// Huffman codes are sent most significant bit first, the bit writer fills from the least
// significant end; every code is reversed once here.
void ReverseCodes(uint32_t count, const uint32_t* lengths, uint32_t* codes)
{
    for (uint32_t i = 0; i < count; ++i)
        codes[i] = ReverseBits(codes[i], lengths[i]);
}

uint32_t TrimmedCount(const uint32_t* lengths, uint32_t count, uint32_t minimum)
{
    while (count > minimum && lengths[count - 1] == 0)
        --count;
    return count;
}

} // namespace

Deflater::Deflater(IAllocator& owner) : owner_(owner), nodes_(owner) {}

Deflater::~Deflater()
{
    owner_.FreeBlock(extras_);
    owner_.FreeBlock(symbols_);
    owner_.FreeBlock(buffer_);
}

bool Deflater::ReserveLists(uint64_t entries)
{
    if (entries <= listEntries_)
        return true;
    // Handed back before the larger pair is taken, so that a failure leaves no half pair.
    owner_.FreeBlock(extras_);
    owner_.FreeBlock(symbols_);
    extras_ = symbols_ = nullptr;
    listEntries_ = 0;
    const uint64_t bytes = entries * sizeof(uint32_t);
    if (bytes > UINT32_MAX || !FitsBlockCap(bytes))
        return false;
    symbols_ = static_cast<uint32_t*>(owner_.AllocBlock(uint32_t(bytes)));
    extras_ = symbols_ ? static_cast<uint32_t*>(owner_.AllocBlock(uint32_t(bytes))) : nullptr;
    if (!extras_) {
        owner_.FreeBlock(symbols_);
        symbols_ = nullptr;
        return false;
    }
    listEntries_ = entries;
    return true;
}

void Deflater::DropFinished(uint32_t count)
{
    if (count == 0 || !buffer_)
        return;
    if (count > bytePos_)
        count = bytePos_;
    const uint32_t kept = highWater_ - count;
    std::memmove(buffer_, buffer_ + count, kept);
    // Bytes past the end of the output stay 0: the bit writer adds to them.
    std::memset(buffer_ + kept, 0, count);
    bytePos_ -= count;
    highWater_ = kept;
}

bool Deflater::Reserve(uint64_t end)
{
    if (failed_)
        return false;
    if (end <= capacity_)
        return true;
    uint64_t grown = capacity_;
    while (grown < end)
        grown = grown == 0 ? kFirstCapacity : grown * 2 + kCacheBlockOverhead;
    // Doubling may overshoot the cap although what is needed fits under it.
    const uint64_t limit = kMaxBlockBytes < UINT32_MAX ? kMaxBlockBytes : UINT32_MAX;
    if (grown > limit)
        grown = end <= limit ? limit : 0;
    void* block = grown != 0 ? owner_.AllocBlock(uint32_t(grown)) : nullptr;
    if (!block) {
        failed_ = true;
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    if (buffer_)
        std::memcpy(bytes, buffer_, highWater_);
    owner_.FreeBlock(buffer_);
    buffer_ = bytes;
    capacity_ = IAllocator::BlockSize(block);
    return true;
}

void Deflater::AlignToByte()
{
    if (bitCount_ != 0) {
        ++bytePos_;
        bitCount_ = 0;
    }
}

bool Deflater::WriteBits(uint32_t count, uint32_t value)
{
    if (count == 0)
        return !failed_;
    if (!Reserve(uint64_t(bytePos_) + 8))
        return false;
    const uint64_t mask = (uint64_t(1) << count) - 1;
    uint64_t word = 0;
    std::memcpy(&word, buffer_ + bytePos_, 8);
    word |= (uint64_t(value) & mask) << bitCount_; // the bytes past the filled bits are 0
    std::memcpy(buffer_ + bytePos_, &word, 8);
    bitCount_ += count;
    bytePos_ += bitCount_ >> 3;
    bitCount_ &= 7;
    if (OutputLength() > highWater_)
        highWater_ = OutputLength();
    return true;
}

bool Deflater::WriteHeader(uint32_t dataLength)
{
    windowSize_ = kMinZlibWindow;
    while (windowSize_ < dataLength && windowSize_ < kMaxZlibWindow)
        windowSize_ *= 2;
    const uint32_t cmf = (Log2(windowSize_) - 8) << 4 | kMethodDeflate;
    uint32_t flg = kFlagsDefaultLevel;
    while ((cmf * 256 + flg) % kHeaderCheckDivisor != 0)
        ++flg;
    AlignToByte();
    if (!WriteBits(8, cmf) || !WriteBits(8, flg))
        return false;
    adlerA_ = 1;
    adlerB_ = 0;
    return true;
}

void Deflater::UpdateAdler(const uint8_t* data, uint32_t length)
{
    uint32_t a = adlerA_, b = adlerB_;
    while (length > 0) {
        const uint32_t run = length < kAdlerRun ? length : kAdlerRun;
        for (uint32_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
        data += run;
        length -= run;
    }
    adlerA_ = a;
    adlerB_ = b;
}

bool Deflater::WriteStoredBlock(uint32_t length, const uint8_t* data, bool final)
{
    if (length > kMaxStoredBlock)
        return false;
    if (!WriteBits(3, (final ? 1u : 0u) | kBlockStored << 1))
        return false;
    AlignToByte();
    if (!Reserve(uint64_t(bytePos_) + 4 + length + 1))
        return false;
    uint8_t* out = buffer_ + bytePos_;
    const uint32_t complement = ~length & 0xFFFF;
    out[0] = uint8_t(length);
    out[1] = uint8_t(length >> 8);
    out[2] = uint8_t(complement);
    out[3] = uint8_t(complement >> 8);
    if (length != 0)
        std::memcpy(out + 4, data, length);
    bytePos_ += 4 + length;
    if (bytePos_ > highWater_)
        highWater_ = bytePos_;
    UpdateAdler(data, length);
    return true;
}

bool Deflater::WriteChecksum()
{
    AlignToByte();
    const uint32_t adler = adlerB_ << 16 | adlerA_;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!WriteBits(8, (adler >> shift) & 0xFF))
            return false;
    return true;
}

Deflater::State Deflater::SaveState() const
{
    State state;
    state.bytePos = bytePos_;
    state.bitMask = 1u << bitCount_;
    state.partialByte = bitCount_ != 0 ? buffer_[bytePos_] : 0;
    state.adlerA = adlerA_;
    state.adlerB = adlerB_;
    return state;
}

void Deflater::RestoreState(const State& state)
{
    if (buffer_) {
        const uint32_t from = state.bytePos < highWater_ ? state.bytePos : highWater_;
        std::memset(buffer_ + from, 0, highWater_ - from);
        if (state.bytePos < capacity_)
            buffer_[state.bytePos] = state.partialByte;
    }
    bytePos_ = state.bytePos;
    bitCount_ = state.bitMask != 0 ? Log2(state.bitMask) : 0;
    highWater_ = OutputLength();
    adlerA_ = state.adlerA;
    adlerB_ = state.adlerB;
    failed_ = false;
}

bool Deflater::WriteDynamicBlock(uint32_t length, const uint8_t* data, bool final)
{
    return WriteDynamicBlock(length, data, 0, final);
}

bool Deflater::WriteDynamicBlock(uint32_t length, const uint8_t* data, uint32_t history, bool final)
{
    if (failed_)
        return false;

    // Symbol lists: length + 1 entries each, computed in 64 bits. They stay with the deflater,
    // so that a stream of many blocks neither allocates nor clears them again for each block.
    if (!ReserveLists(uint64_t(length) + 1))
        return false;
    uint32_t* symbols = symbols_;
    uint32_t* extras = extras_;
    const uint32_t symbolCount = FindMatches(data, history, length, symbols, extras);
    if (symbolCount == 0)
        return false; // given up

    // Exact counts are kept aside: the limiting step halves the tree's own copy.
    uint32_t literalCounts[kLiteralLengthSymbols] = {};
    uint32_t distanceCounts[kDistanceSymbols] = {};
    uint32_t literalLengths[kLiteralLengthSymbols];
    uint32_t distanceLengths[kDistanceSymbols] = {};
    uint32_t literalCodes[kLiteralLengthSymbols];
    uint32_t distanceCodes[kDistanceSymbols] = {};

    HuffmanTree tree(nodes_, owner_);
    if (!tree.Count(symbolCount, symbols, 0, nullptr, kLiteralLengthSymbols - 1))
        return false;
    std::memcpy(literalCounts, tree.Counts(), sizeof literalCounts);
    if (!tree.BuildLimited(kMaxSymbolCodeBits) || !tree.GetCodeLengths(literalLengths))
        return false;
    const uint32_t literalCodeCount = TrimmedCount(literalLengths, kLiteralLengthSymbols, kMinLiteralLengthCodes);

    uint32_t distanceCodeCount = 1;
    bool anyDistance = false;
    if (!tree.Count(0, nullptr, 0, nullptr, kDistanceSymbols - 1))
        return false;
    for (uint32_t i = 0; i < symbolCount; ++i) {
        if ((extras[i] & 0xFFFF) < 0xFFFF) {
            ++tree.Counts()[DistanceCode(extras[i] & 0xFFFF)];
            anyDistance = true;
        }
    }
    if (anyDistance) {
        std::memcpy(distanceCounts, tree.Counts(), sizeof distanceCounts);
        if (!tree.BuildLimited(kMaxSymbolCodeBits) || !tree.GetCodeLengths(distanceLengths))
            return false;
        distanceCodeCount = TrimmedCount(distanceLengths, kDistanceSymbols, 1);
    }

    uint32_t codeLengthLengths[kCodeLengthSymbols];
    uint32_t codeLengthCodes[kCodeLengthSymbols];
    if (!tree.Count(literalCodeCount, literalLengths, distanceCodeCount, distanceLengths, kCodeLengthSymbols - 1) ||
        !tree.BuildLimited(kMaxCodeLengthCodeBits) || !tree.GetCodeLengths(codeLengthLengths))
        return false;

    if (!AssignCanonicalCodes(owner_, kLiteralLengthSymbols, literalLengths, literalCodes) ||
        !AssignCanonicalCodes(owner_, kDistanceSymbols, distanceLengths, distanceCodes) ||
        !AssignCanonicalCodes(owner_, kCodeLengthSymbols, codeLengthLengths, codeLengthCodes))
        return false;
    ReverseCodes(kLiteralLengthSymbols, literalLengths, literalCodes);
    ReverseCodes(kDistanceSymbols, distanceLengths, distanceCodes);
    ReverseCodes(kCodeLengthSymbols, codeLengthLengths, codeLengthCodes);

    // The exact size of the block, so that the output grows once and the writing loop needs no
    // checks.
    uint64_t bits = 3 + 5 + 5 + 4 + uint64_t(kCodeLengthSymbols) * kCodeLengthBits;
    for (uint32_t i = 0; i < literalCodeCount; ++i)
        bits += codeLengthLengths[literalLengths[i]];
    for (uint32_t i = 0; i < distanceCodeCount; ++i)
        bits += codeLengthLengths[distanceLengths[i]];
    for (uint32_t s = 0; s < kLiteralLengthSymbols; ++s) {
        uint64_t perSymbol = literalLengths[s];
        if (s >= kFirstLengthSymbol)
            perSymbol += LengthExtraBits(s);
        bits += uint64_t(literalCounts[s]) * perSymbol;
    }
    for (uint32_t d = 0; d < kDistanceSymbols; ++d)
        bits += uint64_t(distanceCounts[d]) * (distanceLengths[d] + DistanceExtraBits(d));
    if (!Reserve(uint64_t(bytePos_) + (bitCount_ + bits + 7) / 8 + 1))
        return false;

    BitSink sink(buffer_ + bytePos_, bitCount_);
    sink.Put((final ? 1u : 0u) | kBlockDynamic << 1, 3);
    sink.Put(literalCodeCount - kMinLiteralLengthCodes, 5);
    sink.Put(distanceCodeCount - 1, 5);
    sink.Put(kCodeLengthSymbols - 4, 4);
    for (uint32_t i = 0; i < kCodeLengthSymbols; ++i)
        sink.Put(codeLengthLengths[kCodeLengthOrder[i]], kCodeLengthBits);
    for (uint32_t i = 0; i < literalCodeCount; ++i)
        sink.Put(codeLengthCodes[literalLengths[i]], codeLengthLengths[literalLengths[i]]);
    for (uint32_t i = 0; i < distanceCodeCount; ++i)
        sink.Put(codeLengthCodes[distanceLengths[i]], codeLengthLengths[distanceLengths[i]]);

    for (uint32_t i = 0; i < symbolCount; ++i) {
        const uint32_t symbol = symbols[i];
        sink.Put(literalCodes[symbol], literalLengths[symbol]);
        if (symbol < kFirstLengthSymbol)
            continue;
        const uint32_t matchLength = extras[i] >> 16;
        const uint32_t distance = extras[i] & 0xFFFF;
        const uint32_t distanceCode = DistanceCode(distance);
        sink.Put(matchLength - LengthBase(symbol), LengthExtraBits(symbol));
        sink.Put(distanceCodes[distanceCode] | (distance - DistanceBase(distanceCode)) << distanceLengths[distanceCode],
                 distanceLengths[distanceCode] + DistanceExtraBits(distanceCode));
    }
    uint32_t filled = 0;
    bytePos_ = uint32_t(sink.Finish(filled) - buffer_);
    bitCount_ = filled;
    if (OutputLength() > highWater_)
        highWater_ = OutputLength();

    UpdateAdler(data, length);
    return true;
}

} // namespace Qel::Imaging::Png
