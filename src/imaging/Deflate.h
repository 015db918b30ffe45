#pragma once
// Writes zlib streams (RFC 1950 around RFC 1951 deflate) for the PNG encoder: stored blocks and
// dynamic-Huffman blocks, the whole input of a block handed over at once together with the
// window's worth of input before it; the finished output can be handed on block by block.
// Fixed-Huffman blocks, preset dictionaries and run-length codes in the code-length tables are
// never produced.
#include <cstdint>

#include "imaging/MatchFinder.h"
#include "imaging/PngCodecMemory.h"

namespace Qel::Imaging::Png {

// Window sizes the zlib header can announce for this writer.
inline constexpr uint32_t kMinZlibWindow = 256;
inline constexpr uint32_t kMaxZlibWindow = 32768;
// Largest stored block RFC 1951 allows.
inline constexpr uint32_t kMaxStoredBlock = 65535;

class Deflater {
public:
    // What SaveState records: enough to take back everything written after it.
    struct State {
        uint32_t bytePos = 0;
        uint32_t bitMask = 1;
        uint8_t partialByte = 0; // the byte at bytePos (0 when bitMask is 1)
        uint32_t adlerA = 1;
        uint32_t adlerB = 0;
    };

    // The output buffer and every work array come from owner's block cache; tree nodes from a
    // pool over the same owner.
    explicit Deflater(IAllocator& owner);
    // Hands the output buffer back to the cache and the recycled nodes to the allocator.
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Starts the stream for dataLength input bytes in all: the window announced is the smallest
    // power of two from 256 to 32768 that holds the input.
    bool WriteHeader(uint32_t dataLength);
    // Appends count (at most 32) bits of value, least significant first.
    bool WriteBits(uint32_t count, uint32_t value);
    // length at most kMaxStoredBlock.
    bool WriteStoredBlock(uint32_t length, const uint8_t* data, bool final);
    // One block with codes built from this data's exact symbol counts. False (with whatever was
    // written left in place, to be taken back with RestoreState) when a work array cannot be
    // had, the symbol lists would exceed the block cap, or the code lengths stay too long.
    bool WriteDynamicBlock(uint32_t length, const uint8_t* data, bool final);
    // The same for a block that continues the stream: its matches may start in the history
    // bytes before data (the end of the input already taken, at most the window back).
    bool WriteDynamicBlock(uint32_t length, const uint8_t* data, uint32_t history, bool final);
    // The Adler-32 of all input, most significant byte first, after a byte boundary.
    bool WriteChecksum();

    State SaveState() const;
    // Puts the output back to a saved state: the partial byte as it was, every byte after it 0.
    void RestoreState(const State& state);

    const uint8_t* Data() const { return buffer_; }
    // Bytes of output, counting a partly filled last byte.
    uint32_t OutputLength() const { return bytePos_ + (bitCount_ != 0 ? 1 : 0); }
    // Bytes of output that no later write changes: all but a partly filled last byte.
    uint32_t FinishedLength() const { return bytePos_; }
    // Forgets the first count finished bytes once the caller has handed them on, so that a long
    // stream never sits whole in the buffer. A state saved before this cannot be restored.
    void DropFinished(uint32_t count);
    uint32_t WindowSize() const { return windowSize_; }
    // True once the output could not grow; every later write then fails.
    bool Failed() const { return failed_; }

private:
    // Makes sure that bytes up to (not including) end exist; grows the buffer as it must.
    bool Reserve(uint64_t end);
    void AlignToByte();
    void UpdateAdler(const uint8_t* data, uint32_t length);
    // Symbol and extra lists with room for entries each, kept from block to block.
    bool ReserveLists(uint64_t entries);

    IAllocator& owner_;
    NodePool nodes_;
    uint32_t capacity_ = 0;
    uint8_t* buffer_ = nullptr;
    uint32_t bytePos_ = 0;
    uint32_t bitCount_ = 0; // bits already filled in the byte at bytePos_ (the mask is 1 << this)
    uint32_t highWater_ = 0; // end of the bytes ever written, for RestoreState
    uint32_t windowSize_ = 0;
    uint32_t* symbols_ = nullptr;
    uint32_t* extras_ = nullptr;
    uint64_t listEntries_ = 0;
    uint32_t adlerA_ = 1;
    uint32_t adlerB_ = 0;
    bool failed_ = false;
};

} // namespace Qel::Imaging::Png
