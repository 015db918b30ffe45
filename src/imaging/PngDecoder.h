#pragma once
// Reads PNG files (all standard colour types and bit depths; Adam7 at depths 8 and 16) into
// bitmaps, inflating the image data with the codec's own inflater. Deliberately lenient: chunk
// CRCs, the zlib check bits and the Adler-32 are not verified, and data that ends early still
// gives a picture. Refused: interlaced images below 8 bits and interlaced 16-bit grey and alpha.
#include "imaging/Bitmap.h"
#include "imaging/BitmapDecoderBase.h"
#include "imaging/Inflate.h"
#include "imaging/PngCodecMemory.h"

#include <cstdint>

namespace Qel::Imaging {

namespace Png {

// The format core: chunks, the source that spans the IDAT chunks, the choice of pixel format
// and the reconstruction of rows. Derived classes supply memory and the stream (Read, Seek).
class Decoder : public IAllocator, private IInflateSource, private IInflateSink {
public:
    Decoder();
    ~Decoder() override;

    // Reads exactly count bytes; a short read is a failure.
    virtual bool Read(void* buffer, uint32_t count) = 0;
    // Moves the read position forward by count bytes.
    virtual bool Seek(uint32_t count) = 0;

    // Decodes the whole stream into bitmap. False on damaged data and also when no image could
    // be begun (no IDAT, a colour type and depth that cannot be laid out, a failed set-up).
    // After a failure the bitmap may hold part of the image; it is never left locked.
    bool Decode(IBitmap& bitmap);

    // tRNS colour of a grey or RGB image: grey, 0x00RRGGBB (8-bit RGB) or R | G << 16 | B << 32
    // (16-bit RGB); all ones when no tRNS chunk was read.
    uint64_t GetColorKey() const { return colorKey_; }

    // IHDR fields in file order (valid after Decode read them).
    uint32_t Width() const { return header_[0]; }
    uint32_t Height() const { return header_[1]; }
    uint32_t BitDepth() const { return header_[2]; }
    uint32_t ColorType() const { return header_[3]; }
    uint32_t InterlaceMethod() const { return header_[6]; }

    // Only for tests: decode every Huffman code by walking its tree.
    void SetInflateDecoding(Inflater::Decoding decoding) { inflateDecoding_ = decoding; }

private:
    enum class HeaderResult { Chunk, End, Bad };

    bool RunChunks();
    void ResetState();
    HeaderResult ReadChunkHeader();
    bool LoadChunkBuffer();
    bool ReadChunkData(void* buffer, uint32_t count);
    bool SkipRestOfChunk();
    uint32_t ChunkBytesLeft() const;
    bool ReadTransparency();
    bool BeginImage();
    bool RunInflater();

    bool FetchSpan(const uint8_t*& data, uint32_t& size) override;
    bool PutSpan(const uint8_t* data, uint32_t size) override;

    // Row assembly.
    void StartPass();
    void FinishRow(const uint8_t* raw);
    void FinishPartialPassRow();
    void StoreRow(const uint8_t* row);
    void StorePassPixels(const uint8_t* row, uint32_t count);

    IBitmap* bitmap_ = nullptr;
    bool imageBegun_ = false; // the bitmap is created, zeroed and locked
    bool imageReady_ = false; // ... and the row buffers exist
    bool dataEnded_ = false;  // the image (and for Adam7 the one tolerated extra byte) is complete
    Inflater::Decoding inflateDecoding_ = Inflater::Decoding::Tables;

    // Chunk reading.
    uint32_t chunkType_ = 0;
    bool chunkOpen_ = false;
    uint32_t chunkUnread_ = 0;  // bytes of the current chunk still in the stream
    uint32_t bufferCount_ = 0;
    uint32_t bufferPos_ = 0;
    uint8_t* chunkBuffer_ = nullptr;

    // Image layout.
    uint32_t header_[7] = {};
    uint32_t format_ = 0;
    uint32_t interlaceMethod_ = 0;
    bool interlaceAllowed_ = false;
    uint32_t filterUnit_ = 0;
    uint32_t rowBytes_ = 0;
    uint8_t* rowStorage_ = nullptr;
    uint8_t* currentRow_ = nullptr;  // both rows are preceded by kRowLead zero bytes
    uint8_t* previousRow_ = nullptr;

    // Row assembly state.
    bool expectFilter_ = true;
    uint32_t filterType_ = 0;
    uint32_t rowPos_ = 0;
    uint32_t row_ = 0;
    uint32_t pass_ = 0;       // Adam7 pass 1-7; 0 for non-interlaced images
    uint32_t passWidth_ = 0;
    uint32_t passHeight_ = 0;
    uint32_t passRowBytes_ = 0;
    bool extraByteSeen_ = false;
    uint32_t bytesSinceCheckpoint_ = 0; // row bytes stored since the last look for waiting work

    // Palette and transparency as read (at most 256 entries each).
    uint8_t palette_[768] = {};
    uint32_t paletteBytes_ = 0;
    uint8_t transparency_[256] = {};
    uint32_t transparencyBytes_ = 0;
    bool transparencyRead_ = false;
    uint64_t colorKey_ = ~uint64_t(0);
    uint32_t gamma_ = 100000; // read, not applied: pictures are used as stored
};

} // namespace Png

// The PNG decoder over a stream type (Read(buffer, size, bytesRead) and Skip(count), as
// Qel::IStream has them) and an allocator type with static Alloc and Free.
template <class Stream, class Allocator>
class PngBitmapDecoder : public BitmapDecoderBase<Stream>, public Allocator, public Png::Decoder {
public:
    PngBitmapDecoder() = default;
    ~PngBitmapDecoder() override { ReleaseBlocks(); }

    void* Alloc(uint32_t size) override { return Allocator::Alloc(size); }
    void Free(void* block) override { Allocator::Free(block); }
    bool Read(void* buffer, uint32_t count) override
    {
        uint32_t read = 0;
        return this->m_stream && this->m_stream->Read(buffer, count, &read) && read == count;
    }
    bool Seek(uint32_t count) override { return this->m_stream && this->m_stream->Skip(count); }
};

} // namespace Qel::Imaging
