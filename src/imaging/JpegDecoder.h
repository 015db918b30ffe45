#pragma once
// Reads baseline sequential JPEG (ITU-T T.81 SOF0, Huffman coded, 8-bit samples, one or three
// components) into 24-bit B, G, R pixels.
// Refuses progressive, extended, lossless and arithmetic-coded files, 12-bit samples, and
// four-component (CMYK) or multi-scan component layouts.
//
// Jpeg::Decoder is the format core: it knows nothing of files or bitmaps. It pulls bytes through
// ReadSome, and after each minimum coded unit (MCU) it hands the unit's samples, already brought
// to full resolution, to WriteBlock. JpegBitmapDecoder binds it to a stream and an IBitmap.
#include <cstdint>

#include "base/Memory.h"
#include "imaging/Bitmap.h"
#include "imaging/BitmapDecoderBase.h"

namespace Qel::Imaging {

namespace Jpeg {

struct FrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct McuSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct McuPosition {
    uint32_t column = 0;
    uint32_t row = 0;
};

// Converts one clipped MCU from the component planes to B, G, R bytes; one plane is grey, three
// are Y, Cb, Cr (JFIF) in 16.16 fixed point:
//   B = Y + (Cb - 128) * 116117 / 65536
//   G = Y + (128 - Cb) * 22551 / 65536 + (128 - Cr) * 46786 / 65536
//   R = Y + (Cr - 128) * 91881 / 65536
// each product truncated toward zero on its own and each result clamped to 0..255.
void WritePixelsBgr(uint8_t* destination, uint32_t pitch, uint32_t columns, uint32_t rows, int components,
                    const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t planeStride);

// The fixed-point inverse DCT of one dequantised block (natural order, values within +-32767)
// into 64 samples. With T[u][x] = cos((2x + 1) u pi / 16) in 16.16, sample (y, x) is the sum
// over (v, u) of F[v][u] * T[u][x] / 65536 * T[v][y] / 65536, times 1/2 when u = v = 0 and
// 46340 / 65536 when exactly one of them is 0, every division truncating toward zero; then
// sum / 4 + 128, clamped. The decoder runs this arithmetic per non-zero coefficient, which gives
// the same samples as the straight 64 x 64 sum; exposed so that tests can compare the two.
void InverseDct(const int32_t* coefficients, uint8_t* samples);

class Decoder {
public:
    static constexpr int kMaxComponents = 3;
    static constexpr int kTableCount = 8; // class (DC 0, AC 1) x 4 + number
    static constexpr int kFastBits = 9;   // Huffman codes up to this length decode in one look-up
    static constexpr uint32_t kInputBufferSize = 4096;

    Decoder();
    virtual ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes the whole stream. One decoder object decodes one stream.
    bool Decode();

protected:
    // Delivers up to count bytes and returns how many arrived; 0 means the end of the data (or a
    // read error, which the decoder treats the same way).
    virtual uint32_t ReadSome(void* buffer, uint32_t count) = 0;
    virtual void* Alloc(uint32_t size) = 0;
    virtual void Free(void* block) = 0;
    // Called once before the first MCU; false fails the decode.
    virtual bool BeginImage(const FrameSize& frame) { return true; }
    // Called after each decoded MCU; the samples are in Plane(0..ComponentCount()-1).
    virtual void WriteBlock(const FrameSize& frame, const McuSize& mcu, const McuPosition& position) {}
    // Called for APP1..APP15 and COM segments before they are skipped; false fails the decode.
    virtual bool OnMarker(uint32_t marker) { return true; }

    // Full-resolution samples of the current MCU for one component: McuSize rows of PlaneStride()
    // bytes each.
    const uint8_t* Plane(int component) const { return m_planes[component]; }
    uint32_t PlaneStride() const { return m_planeStride; }
    int ComponentCount() const { return m_componentCount; }

private:
    struct Component {
        uint8_t id = 0;
        uint8_t h = 0;
        uint8_t v = 0;
        uint8_t quantTable = 0;
        uint8_t dcTable = 0;
        uint8_t acTable = 0;
    };

    // Canonical Huffman decoding table, rebuilt whenever a DHT defines it.
    struct HuffmanTable {
        bool defined = false;
        // Fast look-up by the next kFastBits bits: (code length << 8) | symbol, 0 when longer.
        uint16_t fast[1 << kFastBits] = {};
        int32_t maxCode[18] = {};  // largest code of each length, -1 when none
        int32_t valueIndex[18] = {}; // index into symbols of the first code of each length, minus that code
        uint8_t symbols[256] = {};
    };

    bool ReadHeaders();
    bool DecodeScan();

    bool ReadFrameHeader(uint32_t length);
    bool ReadHuffmanTables(uint32_t length);
    bool ReadQuantisationTables(uint32_t length);
    bool ReadScanHeader(uint32_t length);
    bool ReadApp0(uint32_t length);

    // Byte input through the buffer.
    bool NextByte(uint8_t& value);
    bool ReadBytes(uint8_t* out, uint32_t count);
    bool SkipBytes(uint32_t count);
    bool ReadU16(uint32_t& value);
    int NextMarker();

    // Entropy-coded data.
    void FillBits();
    uint32_t PeekBits(int count);
    void DropBits(int count);
    int32_t ReceiveExtend(int count);
    int DecodeSymbol(const HuffmanTable& table);
    void ResetBitReader();
    bool HandleRestart();
    bool DecodeDcDifference(const HuffmanTable& table, int32_t& difference);
    bool DecodeAcCoefficients(const HuffmanTable& table, int32_t* values, uint8_t* positions, int& nonZero);
    bool DecodeBlock(int component, int32_t* coefficients, uint8_t* positions, int& nonZero);
    void DecodeMcu();

    // Past the end of the data (or a marker inside it) the reader delivers zero bits, and every
    // block decodes to the same coefficients but for its DC predictor. A file cut short that
    // declares a tall picture would otherwise run the entropy decoder and the inverse DCT over
    // nothing for every MCU left; these blocks are worked out once instead.
    bool ReaderHoldsOnlyZeroBits() const;
    void LearnZeroBitBlocks();
    void DecodeMcuFromZeroBits();

    void ReleaseBlocks();

    // Input buffer.
    uint8_t m_input[kInputBufferSize];
    uint32_t m_inputPos = 0;
    uint32_t m_inputEnd = 0;
    bool m_inputEnded = false;

    // Bit reader: bits are left-aligned in m_bits.
    uint64_t m_bits = 0;
    int m_bitCount = 0;
    int m_pendingMarker = -1; // a marker met inside the entropy-coded data
    bool m_dataEnded = false;

    // Frame.
    bool m_inImage = false;
    bool m_haveFrame = false;
    bool m_haveScan = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int m_componentCount = 0;
    uint32_t m_maxH = 0;
    uint32_t m_maxV = 0;
    uint32_t m_restartInterval = 0;
    Component m_components[kMaxComponents];

    HuffmanTable m_tables[kTableCount];
    uint16_t m_quant[4][64] = {};

    // What a block of each component decodes to from zero bits: its DC difference (when its DC
    // part decodes at all), the inverse DCT sums of its AC coefficients, and the samples last
    // made from them with the DC coefficient they were made for, which every block of the
    // component's plane holds when planeHoldsSamples is set.
    struct ZeroBitBlock {
        bool dcDecoded = false;
        int32_t dcDifference = 0;
        int32_t acSums[64] = {};
        bool haveSamples = false;
        int32_t samplesDc = 0;
        uint8_t samples[64] = {};
        bool planeHoldsSamples = false;
    };
    ZeroBitBlock m_zeroBitBlocks[kMaxComponents];
    bool m_zeroBitBlocksKnown = false;

    // Decoding.
    uint8_t* m_planes[kMaxComponents] = {};
    uint32_t m_planeStride = 0;
    int32_t m_predictors[kMaxComponents] = {};
};

} // namespace Jpeg

// Binds the core to a byte stream (anything with Read(buffer, size, &bytesRead), as Qel::IStream
// has it), an allocator type with static Alloc and Free, and a target bitmap, which it creates as
// format 20 and locks for writing. The caller releases that lock when IsBitmapLocked() is true
// after Decode, also after a failed decode.
template <class Stream, class Allocator = Qel::Allocator>
class JpegBitmapDecoder : public BitmapDecoderBase<Stream>, public Jpeg::Decoder {
public:
    JpegBitmapDecoder() = default;
    JpegBitmapDecoder(Stream* stream, IBitmap* bitmap) : m_bitmap(bitmap) { this->SetStream(stream); }

    void SetBitmap(IBitmap* bitmap) { m_bitmap = bitmap; }
    bool IsBitmapLocked() const { return m_bitmapLocked; }

protected:
    uint32_t ReadSome(void* buffer, uint32_t count) override
    {
        uint32_t got = 0;
        if (!this->m_stream || !this->m_stream->Read(buffer, count, &got))
            return 0;
        return got;
    }
    void* Alloc(uint32_t size) override { return Allocator::Alloc(size); }
    void Free(void* block) override { Allocator::Free(block); }

    bool BeginImage(const Jpeg::FrameSize& frame) override
    {
        if (!m_bitmap)
            return false;
        Size size{frame.width, frame.height};
        if (!m_bitmap->Create(kFormatR8G8B8, size))
            return false;
        if (!LockBitmap(*m_bitmap, kLockWrite))
            return false;
        m_bitmapLocked = true;
        return true;
    }

    void WriteBlock(const Jpeg::FrameSize& frame, const Jpeg::McuSize& mcu,
                    const Jpeg::McuPosition& position) override
    {
        const BitmapInfo& info = m_bitmap->info;
        const uint32_t x0 = position.column * mcu.width;
        const uint32_t y0 = position.row * mcu.height;
        if (x0 >= frame.width || y0 >= frame.height)
            return;
        const uint32_t columns = frame.width - x0 < mcu.width ? frame.width - x0 : mcu.width;
        const uint32_t rows = frame.height - y0 < mcu.height ? frame.height - y0 : mcu.height;
        uint8_t* destination = static_cast<uint8_t*>(info.pixels) + size_t(y0) * info.pitch + size_t(x0) * 3;
        Jpeg::WritePixelsBgr(destination, info.pitch, columns, rows, ComponentCount(), Plane(0), Plane(1),
                             Plane(2), PlaneStride());
    }

private:
    IBitmap* m_bitmap = nullptr;
    bool m_bitmapLocked = false;
};

} // namespace Qel::Imaging
