#pragma once
// Writes bitmaps as PNG files: grey, RGB, palette, grey-alpha and RGBA at the bit depths the
// library holds, rows filtered Sub (first row) then Up, never interlaced. The image data is one
// zlib stream coded in deflate blocks of about a mebibyte of filtered bytes, each written out as
// its own IDAT chunk (a small image gets one), so memory stays bounded for any image size.
// Pixel formats without a PNG counterpart and empty bitmaps are refused before anything is
// written; no ancillary chunks other than tRNS are produced.
#include <cstdint>

#include "base/ConstString.h"
#include "imaging/Bitmap.h"
#include "imaging/PngCodecMemory.h"

namespace Qel::Imaging {

namespace Png {

// PNG colour types (PNG standard, IHDR).
inline constexpr uint8_t kColourGrey = 0;
inline constexpr uint8_t kColourRgb = 2;
inline constexpr uint8_t kColourPalette = 3;
inline constexpr uint8_t kColourGreyAlpha = 4;
inline constexpr uint8_t kColourRgba = 6;

// What a pixel format becomes in the file.
struct EncodeFormat {
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t filterUnit = 0; // bytes per complete pixel, at least 1 (the Sub filter's step)
};

// False for every format that has no PNG counterpart.
bool FindEncodeFormat(uint32_t pixelFormat, EncodeFormat& format);

// Bytes of one row in the file for a valid (bit depth, colour type) pair; 0 for any other pair
// or a row that would not fit in 32 bits.
uint32_t GetRowBytes(uint32_t width, uint32_t bitDepth, uint32_t colourType);

// CRC-32 of the PNG standard (and of zlib), continued from crc (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);

// Test hook: filtered bytes per deflate block (at least 16); 0 restores the usual size.
void SetBlockBytesForTesting(uint32_t bytes);
// Test hook: called on the encoding thread after each block's IDAT chunk has been written, with
// the number of blocks written so far in this image; null removes it.
using BlockWatch = void (*)(uint32_t blocksWritten);
void WatchBlocksForTesting(BlockWatch watch);

// The encoding core: derived classes supply raw memory (Alloc, Free) and the byte sink (Write).
class Encoder : public IAllocator {
public:
    Encoder() = default;

    // True only when all count bytes were written.
    virtual bool Write(const void* data, uint32_t count) = 0;

    // Writes the complete PNG file for bitmap. False, with whatever was written left in the
    // sink, when the format is refused, the bitmap is empty or cannot be locked for reading, a
    // palette image has no usable palette, memory runs out, a write fails, or the program ends
    // during abandonable work (looked for before each block of the image data).
    bool Encode(IBitmap& bitmap);

private:
    bool WriteImage(const BitmapInfo& info, const EncodeFormat& format);
    bool WriteChunk(uint32_t type, const uint8_t* data, uint32_t length);
    bool WritePalette(const BitmapInfo& info);
    bool WriteImageData(const BitmapInfo& info, const EncodeFormat& format, uint32_t rowBytes);
};

} // namespace Png

// Holds the stream an encoder writes to; set by the owner, not owned.
template <class Stream>
class BitmapEncoderBase {
public:
    void SetStream(Stream* stream) { m_stream = stream; }
    Stream* GetStream() const { return m_stream; }

protected:
    Stream* m_stream = nullptr;
};

// The PNG encoder over a stream type with Write(data, u32 count, u32* written) and an allocator
// type with static Alloc and Free.
template <class Stream, class Allocator>
class PngBitmapEncoder : public BitmapEncoderBase<Stream>, public Allocator, public Png::Encoder {
public:
    PngBitmapEncoder() = default;
    ~PngBitmapEncoder() override { ReleaseBlocks(); }

    void* Alloc(uint32_t size) override { return Allocator::Alloc(size); }
    void Free(void* block) override { Allocator::Free(block); }
    bool Write(const void* data, uint32_t count) override
    {
        if (!this->m_stream)
            return false;
        uint32_t written = 0;
        return this->m_stream->Write(data, count, &written) && written == count;
    }
};

// Saves bitmap as a PNG file at the UTF-8 path. The bytes go to a temporary file beside the
// target, which replaces the target only when the whole image was written; on failure the
// previous file is left as it was.
bool SavePngFile(ConstString<char> path, IBitmap& bitmap);

} // namespace Qel::Imaging
