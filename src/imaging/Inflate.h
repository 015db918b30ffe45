#pragma once
// Inflater for zlib streams (RFC 1950 around RFC 1951 deflate data), table-driven.
// Leniencies kept on purpose: the header check bits, stored-block NLEN and the Adler-32 are not
// verified; refused: preset dictionaries, compression methods other than 8, block type 3,
// distance codes 30 and 31, and malformed code-length tables.
#include "imaging/HuffmanCode.h"
#include "imaging/PngCodecMemory.h"

#include <cstdint>

namespace Qel::Imaging::Png {

// Where the compressed bytes come from, one span at a time (for a PNG: the IDAT data, chunk by
// chunk). The span stays valid until the next call. False when the data has ended or a read
// failed; the inflater asks for a new span only when it needs more bits.
class IInflateSource {
public:
    virtual bool FetchSpan(const uint8_t*& data, uint32_t& size) = 0;

protected:
    ~IInflateSource() = default;
};

// Receives the decompressed bytes in order, in spans of any size. False stops the inflater with
// a failure.
class IInflateSink {
public:
    virtual bool PutSpan(const uint8_t* data, uint32_t size) = 0;

protected:
    ~IInflateSink() = default;
};

class Inflater {
public:
    // How Huffman codes are decoded. Tables is the normal way; codes that a table cannot hold
    // (over-subscribed sets, which are decoded as the bit-walk tree resolves them) fall back to
    // the tree walk either way. TreeWalk decodes every code bit by bit, as a reference.
    enum class Decoding { Tables, TreeWalk };

    Inflater(IAllocator& owner, IInflateSource& source, IInflateSink& sink);
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater();

    void SetDecoding(Decoding decoding) { decoding_ = decoding; }

    // Decodes one whole zlib stream. Output decoded before a failure has been handed to the sink.
    bool Inflate();

    // Window size of the last stream's header (0 before Inflate read one).
    uint32_t WindowSize() const { return windowSize_; }

private:
    // One Huffman code of the current block: a lookup table, or the tree when the code must be
    // walked bit by bit.
    struct Code {
        uint32_t* table = nullptr;
        uint32_t capacity = 0;
        uint32_t primaryBits = 0;
        const uint32_t* payload = nullptr; // entry payload per symbol
        HuffmanNodeRef tree;
    };

    bool Run();
    bool ReadHeader();
    bool StoredBlock();
    bool FixedCodes();
    bool DynamicCodes();
    bool PrepareCode(Code& code, uint32_t count, const uint32_t* lengths);
    bool CompressedBlock();
    bool FastLoop(bool& blockEnded);
    bool DecodeSymbol(Code& code, uint32_t& entry);
    bool CopyMatch(uint32_t length, uint32_t distance);
    bool MakeRoom(uint32_t bytes);
    bool Slide();
    bool Flush();

    // Bit input.
    void RefillFromSpan();
    bool FetchMore();
    bool Need(uint32_t count);
    bool GetBits(uint32_t count, uint32_t& value);

    IAllocator& owner_;
    IInflateSource& source_;
    IInflateSink& sink_;
    NodePool nodes_;
    Decoding decoding_ = Decoding::Tables;

    uint64_t bits_ = 0;
    uint32_t bitCount_ = 0;
    const uint8_t* in_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    bool sinkFailed_ = false;

    uint8_t* buffer_ = nullptr;   // history of windowSize_ bytes, then the output area
    uint32_t windowSize_ = 0;
    uint8_t* out_ = nullptr;
    uint8_t* flushed_ = nullptr;
    uint8_t* outLimit_ = nullptr;

    uint32_t* work_ = nullptr;    // one cache block: tables and code-length arrays
    uint32_t* lengths_ = nullptr; // code lengths of the block, literal/length then distance
    uint32_t* codes_ = nullptr;   // canonical codes for tree building
    Code literals_;
    Code distances_;
    Code lengthCodes_;
};

} // namespace Qel::Imaging::Png
