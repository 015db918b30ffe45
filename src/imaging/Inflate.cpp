#include "imaging/Inflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace Qel::Imaging::Png {

namespace {

// zlib header (RFC 1950).
constexpr uint32_t kMethodDeflate = 8;
constexpr uint32_t kPresetDictionaryFlag = 0x20;
constexpr uint32_t kWindowBitsBase = 8; // window = 2^(CINFO + 8)

// Deflate (RFC 1951).
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kLiteralSymbols = 288;
constexpr uint32_t kDistanceSymbols = 32;
constexpr uint32_t kLengthCodeSymbols = 19;
constexpr uint32_t kMaxLengths = 320; // 288 literal/length + 32 distance lengths
constexpr uint32_t kEndOfBlock = 256;
constexpr uint32_t kFirstLengthSymbol = 257;
constexpr uint32_t kMinDistanceCodes = 1;
// Code-length alphabet: 0-15 are lengths, then three run codes.
constexpr uint32_t kRepeatPrevious = 16; // 3-6 times, 2 extra bits
constexpr uint32_t kShortZeroRun = 17;   // 3-10 zeros, 3 extra bits
constexpr uint32_t kLongZeroRun = 18;    // 11-138 zeros, 7 extra bits
constexpr std::array<uint8_t, kLengthCodeSymbols> kLengthCodeOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr std::array<uint16_t, 29> kLengthBase = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115,
    131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Index bits of the first table level per code; longer codes use a subtable.
constexpr uint32_t kLiteralTableBits = 10;
constexpr uint32_t kDistanceTableBits = 8;
constexpr uint32_t kLengthCodeTableBits = 7; // code-length codes are at most 7 bits long

// Entry payload (bits 8-31 of a table entry, see HuffmanCode.h).
constexpr uint32_t kExtraShift = 8;    // bits 8-11: extra bits that follow the code
constexpr uint32_t kKindShift = 12;    // bits 12-14: what the symbol means
constexpr uint32_t kLiteralFlag = 1u << 15;
constexpr uint32_t kValueShift = 16;   // bits 16-31: literal byte, length or distance base
enum Kind : uint32_t { kLengthOrDistance = 0, kEnd = 1, kSkip = 2, kBadSymbol = 3 };

constexpr uint32_t Payload(uint32_t kind, uint32_t value, uint32_t extra)
{
    return (value << kValueShift) | (kind << kKindShift) | (extra << kExtraShift);
}

constexpr auto kLiteralPayload = [] {
    std::array<uint32_t, kLiteralSymbols> payload{};
    for (uint32_t s = 0; s < kLiteralSymbols; ++s) {
        if (s < kEndOfBlock)
            payload[s] = (s << kValueShift) | kLiteralFlag;
        else if (s == kEndOfBlock)
            payload[s] = Payload(kEnd, 0, 0);
        else if (s - kFirstLengthSymbol < kLengthBase.size())
            payload[s] = Payload(kLengthOrDistance, kLengthBase[s - kFirstLengthSymbol], kLengthExtra[s - kFirstLengthSymbol]);
        else
            payload[s] = Payload(kSkip, 0, 0); // 286 and 287 carry no meaning; passed over
    }
    return payload;
}();

constexpr auto kDistancePayload = [] {
    std::array<uint32_t, kDistanceSymbols> payload{};
    for (uint32_t s = 0; s < kDistanceSymbols; ++s)
        payload[s] = s < kDistanceBase.size() ? Payload(kLengthOrDistance, kDistanceBase[s], kDistanceExtra[s])
                                              : Payload(kBadSymbol, 0, 0);
    return payload;
}();

constexpr auto kLengthCodePayload = [] {
    std::array<uint32_t, kLengthCodeSymbols> payload{};
    for (uint32_t s = 0; s < kLengthCodeSymbols; ++s)
        payload[s] = Payload(kLengthOrDistance, s, 0);
    return payload;
}();

constexpr uint32_t kLiteralCapacity = DecodeTableCapacity(kLiteralSymbols, kLiteralTableBits);
constexpr uint32_t kDistanceCapacity = DecodeTableCapacity(kDistanceSymbols, kDistanceTableBits);
constexpr uint32_t kLengthCodeCapacity = DecodeTableCapacity(kLengthCodeSymbols, kLengthCodeTableBits);
constexpr uint32_t kWorkWords = kLiteralCapacity + kDistanceCapacity + kLengthCodeCapacity + 2 * kMaxLengths;

// Output area between two slides of the window; at least the window itself so that a slide
// never copies more than it frees.
constexpr uint32_t kMinOutputArea = 1u << 16;
// The fast loop copies matches in 8-byte steps and may write up to 7 bytes past a match.
constexpr uint32_t kCopyStep = 8;
constexpr uint32_t kBufferSlack = 2 * kCopyStep;

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v; // little-endian targets only, as the deflate bit order needs
}

inline uint32_t LowBits(uint64_t bits, uint32_t count)
{
    return uint32_t(bits & ((uint64_t(1) << count) - 1));
}

} // namespace

Inflater::Inflater(IAllocator& owner, IInflateSource& source, IInflateSink& sink)
    : owner_(owner), source_(source), sink_(sink), nodes_(owner)
{
}

Inflater::~Inflater()
{
    literals_.tree.Reset();
    distances_.tree.Reset();
    lengthCodes_.tree.Reset();
    nodes_.ReleaseFreeList();
    owner_.FreeBlock(work_);
    if (buffer_)
        owner_.Free(buffer_);
}

bool Inflater::Inflate()
{
    const bool ok = Run();
    // Trees go back to the pool at the end of every block; the window lives only for the stream.
    literals_.tree.Reset();
    distances_.tree.Reset();
    lengthCodes_.tree.Reset();
    // What was decoded before any damage still reaches the sink.
    const bool flushed = !sinkFailed_ && Flush();
    if (buffer_) {
        owner_.Free(buffer_);
        buffer_ = nullptr;
    }
    return ok && flushed;
}

bool Inflater::Run()
{
    if (!ReadHeader())
        return false;
    work_ = static_cast<uint32_t*>(owner_.AllocBlock(kWorkWords * sizeof(uint32_t)));
    if (!work_)
        return false;
    uint32_t* next = work_;
    literals_ = {next, kLiteralCapacity, kLiteralTableBits, kLiteralPayload.data(), {}};
    next += kLiteralCapacity;
    distances_ = {next, kDistanceCapacity, kDistanceTableBits, kDistancePayload.data(), {}};
    next += kDistanceCapacity;
    lengthCodes_ = {next, kLengthCodeCapacity, kLengthCodeTableBits, kLengthCodePayload.data(), {}};
    next += kLengthCodeCapacity;
    lengths_ = next;
    codes_ = next + kMaxLengths;

    for (;;) {
        uint32_t final = 0, type = 0;
        if (!GetBits(1, final) || !GetBits(2, type))
            return false;
        bool ok = false;
        switch (type) {
        case 0:
            ok = StoredBlock();
            break;
        case 1:
            ok = FixedCodes() && CompressedBlock();
            break;
        case 2:
            ok = DynamicCodes() && CompressedBlock();
            break;
        default:
            return false;
        }
        literals_.tree.Reset();
        distances_.tree.Reset();
        lengthCodes_.tree.Reset();
        if (!ok)
            return false;
        if (final)
            return true;
    }
}

bool Inflater::ReadHeader()
{
    uint32_t cmf = 0, flg = 0;
    if (!GetBits(8, cmf) || !GetBits(8, flg))
        return false;
    if ((cmf & 0x0F) != kMethodDeflate || (flg & kPresetDictionaryFlag) != 0)
        return false;
    // CINFO above 7 breaks RFC 1950 but is accepted: the window just grows (at most 8 MiB).
    windowSize_ = 1u << ((cmf >> 4) + kWindowBitsBase);
    const uint32_t area = std::max(windowSize_, kMinOutputArea);
    buffer_ = static_cast<uint8_t*>(owner_.Alloc(windowSize_ + area + kBufferSlack));
    if (!buffer_)
        return false;
    // A distance that reaches back before the first byte reads these zeros.
    std::memset(buffer_, 0, windowSize_);
    out_ = flushed_ = buffer_ + windowSize_;
    outLimit_ = out_ + area;
    return true;
}

// ---- bit input ----

void Inflater::RefillFromSpan()
{
    if (bitCount_ < 64)
        bits_ &= (uint64_t(1) << bitCount_) - 1; // the slow path keeps no bits beyond the count
    while (bitCount_ <= 56 && in_ < inEnd_) {
        bits_ |= uint64_t(*in_++) << bitCount_;
        bitCount_ += 8;
    }
}

bool Inflater::FetchMore()
{
    while (in_ == inEnd_) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!source_.FetchSpan(data, size))
            return false;
        in_ = data;
        inEnd_ = data + size;
    }
    return true;
}

bool Inflater::Need(uint32_t count)
{
    while (bitCount_ < count) {
        if (in_ == inEnd_ && !FetchMore())
            return false;
        RefillFromSpan();
    }
    return true;
}

bool Inflater::GetBits(uint32_t count, uint32_t& value)
{
    if (!Need(count))
        return false;
    value = LowBits(bits_, count);
    bits_ >>= count;
    bitCount_ -= count;
    return true;
}

// ---- output window ----

bool Inflater::Flush()
{
    if (out_ == flushed_)
        return true;
    if (!sink_.PutSpan(flushed_, uint32_t(out_ - flushed_))) {
        sinkFailed_ = true;
        return false;
    }
    flushed_ = out_;
    return true;
}

bool Inflater::MakeRoom(uint32_t bytes)
{
    return uint32_t(outLimit_ - out_) >= bytes || Slide();
}

// Hands the output area to the sink and keeps the last window of bytes for later matches.
bool Inflater::Slide()
{
    if (!Flush())
        return false;
    std::memmove(buffer_, out_ - windowSize_, windowSize_);
    out_ = flushed_ = buffer_ + windowSize_;
    return true;
}

bool Inflater::CopyMatch(uint32_t length, uint32_t distance)
{
    if (distance > windowSize_) // only in streams that break their own header: wrap like a ring
        distance = ((distance - 1) & (windowSize_ - 1)) + 1;
    if (!MakeRoom(length))
        return false;
    const uint8_t* from = out_ - distance;
    if (distance >= length) {
        std::memcpy(out_, from, length);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            out_[i] = from[i];
    }
    out_ += length;
    return true;
}

// ---- blocks ----

bool Inflater::StoredBlock()
{
    const uint32_t partial = bitCount_ % 8;
    bits_ >>= partial;
    bitCount_ -= partial;
    uint32_t length = 0, complement = 0;
    if (!GetBits(16, length) || !GetBits(16, complement))
        return false; // NLEN is not checked against LEN
    while (length > 0) {
        if (!MakeRoom(1))
            return false;
        if (bitCount_ >= 8) {
            *out_++ = uint8_t(bits_);
            bits_ >>= 8;
            bitCount_ -= 8;
            --length;
            continue;
        }
        bits_ = 0;
        bitCount_ = 0;
        if (in_ == inEnd_ && !FetchMore())
            return false;
        const uint32_t count = std::min({length, uint32_t(inEnd_ - in_), uint32_t(outLimit_ - out_)});
        std::memcpy(out_, in_, count);
        out_ += count;
        in_ += count;
        length -= count;
    }
    return true;
}

bool Inflater::PrepareCode(Code& code, uint32_t count, const uint32_t* lengths)
{
    code.tree.Reset();
    if (decoding_ == Decoding::Tables &&
        BuildDecodeTable(code.table, code.capacity, code.primaryBits, count, lengths, code.payload))
        return true;
    // Over-subscribed sets decode as the bit-walk tree resolves them.
    if (!AssignCanonicalCodes(owner_, count, lengths, codes_))
        return false;
    code.tree = BuildDecodeTree(nodes_, count, lengths, codes_);
    return bool(code.tree);
}

bool Inflater::FixedCodes()
{
    // RFC 1951 section 3.2.6.
    for (uint32_t s = 0; s < kLiteralSymbols; ++s)
        lengths_[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (uint32_t s = 0; s < kDistanceSymbols; ++s)
        lengths_[kLiteralSymbols + s] = 5; // a 5-bit number, most significant bit first
    return PrepareCode(literals_, kLiteralSymbols, lengths_) &&
           PrepareCode(distances_, kDistanceSymbols, lengths_ + kLiteralSymbols);
}

bool Inflater::DynamicCodes()
{
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!GetBits(5, hlit) || !GetBits(5, hdist) || !GetBits(4, hclen))
        return false;
    const uint32_t literalCount = hlit + kFirstLengthSymbol;
    const uint32_t distanceCount = hdist + kMinDistanceCodes;
    uint32_t lengthCodeLengths[kLengthCodeSymbols] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        if (!GetBits(3, lengthCodeLengths[kLengthCodeOrder[i]]))
            return false;
    }
    if (!PrepareCode(lengthCodes_, kLengthCodeSymbols, lengthCodeLengths))
        return false;

    const uint32_t total = literalCount + distanceCount;
    uint32_t filled = 0;
    while (filled < total) {
        uint32_t entry = 0;
        if (!DecodeSymbol(lengthCodes_, entry))
            return false;
        const uint32_t symbol = entry >> kValueShift;
        if (symbol < kRepeatPrevious) {
            lengths_[filled++] = symbol;
            continue;
        }
        uint32_t repeat = 0, value = 0, extra = 0;
        if (symbol == kRepeatPrevious) {
            if (filled == 0)
                return false; // nothing to repeat
            value = lengths_[filled - 1];
            if (!GetBits(2, extra))
                return false;
            repeat = 3 + extra;
        } else if (symbol == kShortZeroRun) {
            if (!GetBits(3, extra))
                return false;
            repeat = 3 + extra;
        } else if (symbol == kLongZeroRun) {
            if (!GetBits(7, extra))
                return false;
            repeat = 11 + extra;
        } else {
            return false;
        }
        if (repeat > total - filled)
            return false; // a run past the declared lengths
        for (uint32_t i = 0; i < repeat; ++i)
            lengths_[filled++] = value;
    }
    lengthCodes_.tree.Reset();
    return PrepareCode(literals_, literalCount, lengths_) &&
           PrepareCode(distances_, distanceCount, lengths_ + literalCount);
}

bool Inflater::DecodeSymbol(Code& code, uint32_t& entry)
{
    if (code.tree) {
        const HuffmanNode* node = code.tree.Get();
        do {
            if (!Need(1))
                return false;
            const bool one = bits_ & 1;
            bits_ >>= 1;
            --bitCount_;
            node = one ? node->right.Get() : node->left.Get();
            if (!node)
                return false;
        } while (!node->IsLeaf());
        entry = code.payload[node->symbol];
        return true;
    }
    const uint32_t primaryMask = (1u << code.primaryBits) - 1;
    for (;;) {
        RefillFromSpan();
        uint32_t e = code.table[bits_ & primaryMask];
        if (e & kEntrySubtable)
            e = code.table[(e >> 16) + LowBits(bits_ >> code.primaryBits, (e >> 8) & 0xF)];
        if (!(e & kEntryInvalid) && (e & kEntryLengthMask) <= bitCount_) {
            bits_ >>= e & kEntryLengthMask;
            bitCount_ -= e & kEntryLengthMask;
            entry = e;
            return true;
        }
        // Either no code starts with these bits, or the code is longer than the bits in hand.
        if (bitCount_ >= kMaxCodeBits || !FetchMore())
            return false;
    }
}

bool Inflater::CompressedBlock()
{
    const bool tablesOnly = !literals_.tree && !distances_.tree;
    for (;;) {
        // The fast loop runs whenever enough input is in hand; the careful path below takes
        // the symbols at the end of each input span.
        if (tablesOnly && inEnd_ - in_ >= 16) {
            bool blockEnded = false;
            if (!FastLoop(blockEnded))
                return false;
            if (blockEnded)
                return true;
        }
        if (!MakeRoom(kMaxMatch))
            return false;
        uint32_t entry = 0;
        if (!DecodeSymbol(literals_, entry))
            return false;
        if (entry & kLiteralFlag) {
            *out_++ = uint8_t(entry >> kValueShift);
            continue;
        }
        const uint32_t kind = (entry >> kKindShift) & 7;
        if (kind == kEnd)
            return true;
        if (kind == kSkip)
            continue;
        if (kind != kLengthOrDistance)
            return false;
        uint32_t extra = 0;
        if (!GetBits((entry >> kExtraShift) & 0xF, extra))
            return false;
        const uint32_t length = (entry >> kValueShift) + extra;
        if (!DecodeSymbol(distances_, entry) || ((entry >> kKindShift) & 7) != kLengthOrDistance)
            return false;
        if (!GetBits((entry >> kExtraShift) & 0xF, extra))
            return false;
        if (!CopyMatch(length, (entry >> kValueShift) + extra))
            return false;
    }
}

// Decodes symbols while at least 8 input bytes and a full match of room are in hand, so that
// one refill per symbol covers the longest length/distance pair (15 + 5 + 15 + 13 bits) and no
// bound needs checking on the way.
bool Inflater::FastLoop(bool& blockEnded)
{
    const uint32_t* literalTable = literals_.table;
    const uint32_t* distanceTable = distances_.table;
    const uint32_t literalMask = (1u << kLiteralTableBits) - 1;
    const uint32_t distanceMask = (1u << kDistanceTableBits) - 1;
    const uint32_t windowMask = windowSize_ - 1;
    uint64_t bits = bits_;
    uint32_t bitCount = bitCount_;
    const uint8_t* in = in_;
    uint8_t* out = out_;
    bool ok = true;
    // Signed, like the pointer differences it is compared with in both builds.
    constexpr ptrdiff_t kFastOutRoom = kMaxMatch + kCopyStep;

    for (;;) {
        if (inEnd_ - in < 8 || outLimit_ - out < kFastOutRoom) {
            if (outLimit_ - out < kFastOutRoom && inEnd_ - in >= 8) {
                out_ = out;
                if (!Slide()) {
                    ok = false;
                    break;
                }
                out = out_;
                continue;
            }
            break;
        }
        bits |= Load64(in) << bitCount;
        in += (63 - bitCount) >> 3;
        bitCount |= 56;

        uint32_t e = literalTable[bits & literalMask];
        if (e & kEntrySubtable)
            e = literalTable[(e >> 16) + LowBits(bits >> kLiteralTableBits, (e >> 8) & 0xF)];
        if (e & kLiteralFlag) {
            bits >>= e & kEntryLengthMask;
            bitCount -= e & kEntryLengthMask;
            *out++ = uint8_t(e >> kValueShift);
            // A second literal often fits in the same refill.
            e = literalTable[bits & literalMask];
            if ((e & (kLiteralFlag | kEntrySubtable)) == kLiteralFlag) {
                bits >>= e & kEntryLengthMask;
                bitCount -= e & kEntryLengthMask;
                *out++ = uint8_t(e >> kValueShift);
            }
            continue;
        }
        if (e & kEntryInvalid) {
            ok = false;
            break;
        }
        bits >>= e & kEntryLengthMask;
        bitCount -= e & kEntryLengthMask;
        const uint32_t kind = (e >> kKindShift) & 7;
        if (kind == kEnd) {
            blockEnded = true;
            break;
        }
        if (kind == kSkip)
            continue;
        uint32_t extraBits = (e >> kExtraShift) & 0xF;
        const uint32_t length = (e >> kValueShift) + LowBits(bits, extraBits);
        bits >>= extraBits;
        bitCount -= extraBits;

        e = distanceTable[bits & distanceMask];
        if (e & kEntrySubtable)
            e = distanceTable[(e >> 16) + LowBits(bits >> kDistanceTableBits, (e >> 8) & 0xF)];
        if ((e & kEntryInvalid) || ((e >> kKindShift) & 7) != kLengthOrDistance) {
            ok = false;
            break;
        }
        bits >>= e & kEntryLengthMask;
        bitCount -= e & kEntryLengthMask;
        extraBits = (e >> kExtraShift) & 0xF;
        uint32_t distance = (e >> kValueShift) + LowBits(bits, extraBits);
        bits >>= extraBits;
        bitCount -= extraBits;
        if (distance > windowSize_)
            distance = ((distance - 1) & windowMask) + 1;

        const uint8_t* from = out - distance;
        uint8_t* to = out;
        uint8_t* end = out + length;
        if (distance >= kCopyStep) {
            do {
                std::memcpy(to, from, kCopyStep);
                to += kCopyStep;
                from += kCopyStep;
            } while (to < end);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            do {
                *to++ = *from++;
            } while (to < end);
        }
        out = end;
    }
    bits_ = bits;
    bitCount_ = bitCount;
    in_ = in;
    out_ = out;
    return ok;
}

} // namespace Qel::Imaging::Png
