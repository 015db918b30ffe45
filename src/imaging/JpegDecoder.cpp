// Reads baseline sequential JPEG (T.81 SOF0, Huffman, 8-bit, one or three components).
// Refuses progressive, extended, lossless, arithmetic-coded, 12-bit and four-component files.
//
// One file for the whole format, as its sections share the decoder's state and tables:
// tables; colour output; inverse DCT; byte input; headers; entropy decoding; MCUs.
#include "imaging/JpegDecoder.h"

#include <array>
#include <cstring>

#include "base/WorkAbandon.h"

namespace Qel::Imaging::Jpeg {

namespace {

// Markers (T.81 Table B.1).
constexpr int kSof0 = 0xC0;
constexpr int kDht = 0xC4;
constexpr int kRst0 = 0xD0;
constexpr int kRst7 = 0xD7;
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kDqt = 0xDB;
constexpr int kDnl = 0xDC;
constexpr int kDri = 0xDD;
constexpr int kApp0 = 0xE0;
constexpr int kApp1 = 0xE1;
constexpr int kApp15 = 0xEF;
constexpr int kCom = 0xFE;

// Largest magnitude categories that 8-bit samples can produce (T.81 F.1.2.1 and F.1.2.2).
constexpr int kMaxDcCategory = 11;
constexpr int kMaxAcCategory = 10;
// Dequantised coefficients are kept within 16 bits so that the 16.16 products fit in 32 bits.
constexpr int32_t kMaxCoefficient = 32767;

// Natural (row-major) index of zig-zag position k (T.81 Figure A.6).
constexpr uint8_t kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// cos(k * pi / 16) in 16.16 fixed point for k = 0..7; the signs come from the cosine itself.
constexpr int32_t kCosine[8] = {65536, 64276, 60547, 54491, 46340, 36409, 25079, 12785};
// Scale of a term whose u and v are both 0 (1/2), and of one with exactly one of them 0 (1/sqrt 2).
constexpr int32_t kScaleBoth = 32768;
constexpr int32_t kScaleOne = 46340;

// T[u][x] = cos((2x + 1) u pi / 16), folded onto the eight magnitudes above.
constexpr std::array<std::array<int32_t, 8>, 8> MakeBasis()
{
    std::array<std::array<int32_t, 8>, 8> basis{};
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            int angle = ((2 * x + 1) * u) % 32; // in units of pi / 16, one full turn is 32
            int sign = 1;
            if (angle > 16)
                angle = 32 - angle; // cos(2pi - a) = cos(a)
            if (angle > 8) {
                angle = 16 - angle; // cos(pi - a) = -cos(a)
                sign = -1;
            }
            basis[u][x] = angle == 8 ? 0 : sign * kCosine[angle];
        }
    }
    return basis;
}
constexpr auto kBasis = MakeBasis();

// Colour conversion factors in 16.16 (the JFIF YCbCr equations).
constexpr int32_t kCbToB = 116117;
constexpr int32_t kCbToG = 22551;
constexpr int32_t kCrToG = 46786;
constexpr int32_t kCrToR = 91881;

struct ColourTables {
    int32_t cbB[256];
    int32_t cbG[256];
    int32_t crG[256];
    int32_t crR[256];
};

constexpr ColourTables MakeColourTables()
{
    ColourTables t{};
    for (int i = 0; i < 256; ++i) {
        t.cbB[i] = (i - 128) * kCbToB / 65536;
        t.cbG[i] = (128 - i) * kCbToG / 65536;
        t.crG[i] = (128 - i) * kCrToG / 65536;
        t.crR[i] = (i - 128) * kCrToR / 65536;
    }
    return t;
}
constexpr ColourTables kColour = MakeColourTables();

// Clamping by look-up: luma plus the largest chroma term (226 for blue) stays within
// [-kClampOffset, 512 - kClampOffset).
constexpr int kClampOffset = 256;
struct ClampTable {
    uint8_t values[768];
};
constexpr ClampTable MakeClampTable()
{
    ClampTable t{};
    for (int i = 0; i < 768; ++i) {
        const int v = i - kClampOffset;
        t.values[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return t;
}
constexpr ClampTable kClamp = MakeClampTable();

inline uint8_t ClampByte(int32_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline int32_t Div65536(int32_t value)
{
    return value / 65536; // truncates toward zero, as the fixed-point rules require
}

// Adds the contribution of one dequantised coefficient at natural position pos to the 64 sums.
// Each term is truncated exactly as the straight 64 x 64 sum would truncate it.
inline void AccumulateCoefficient(int32_t* sums, int pos, int32_t value)
{
    const int u = pos & 7;
    const int v = pos >> 3;
    if (u == 0 && v == 0) {
        const int32_t t = Div65536(value * kScaleBoth);
        for (int i = 0; i < 64; ++i)
            sums[i] += t;
        return;
    }
    if (v == 0) {
        // Every row gets the same eight terms.
        int32_t row[8];
        for (int x = 0; x < 8; ++x)
            row[x] = Div65536(Div65536(value * kBasis[u][x]) * kScaleOne);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                sums[y * 8 + x] += row[x];
        return;
    }
    if (u == 0) {
        // T[0][x] is 65536, so the first product is the value itself; rows differ, columns do not.
        for (int y = 0; y < 8; ++y) {
            const int32_t t = Div65536(Div65536(value * kBasis[v][y]) * kScaleOne);
            for (int x = 0; x < 8; ++x)
                sums[y * 8 + x] += t;
        }
        return;
    }
    int32_t columns[8];
    for (int x = 0; x < 8; ++x)
        columns[x] = Div65536(value * kBasis[u][x]);
    for (int y = 0; y < 8; ++y) {
        const int32_t factor = kBasis[v][y];
        int32_t* out = sums + y * 8;
        for (int x = 0; x < 8; ++x)
            out[x] += Div65536(columns[x] * factor);
    }
}

inline void SumsToSamples(const int32_t* sums, uint8_t* samples)
{
    for (int i = 0; i < 64; ++i)
        samples[i] = ClampByte(sums[i] / 4 + 128);
}

// Copies an 8 x 8 sample block into a plane, each sample repeated rx times across and ry down.
void PlaceBlock(const uint8_t* samples, uint8_t* plane, uint32_t stride, uint32_t rx, uint32_t ry)
{
    if (rx == 1 && ry == 1) {
        for (int i = 0; i < 8; ++i)
            std::memcpy(plane + i * stride, samples + i * 8, 8);
        return;
    }
    if (rx == 2) {
        for (uint32_t i = 0; i < 8 * ry; ++i) {
            const uint8_t* in = samples + (i / ry) * 8;
            uint8_t* out = plane + i * stride;
            for (int j = 0; j < 8; ++j) {
                out[2 * j] = in[j];
                out[2 * j + 1] = in[j];
            }
        }
        return;
    }
    for (uint32_t i = 0; i < 8 * ry; ++i) {
        const uint8_t* in = samples + (i / ry) * 8;
        uint8_t* out = plane + i * stride;
        for (uint32_t j = 0; j < 8 * rx; ++j)
            out[j] = in[j / rx];
    }
}

inline int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const int64_t sum = int64_t(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return int32_t(sum);
}

// A coefficient times its quantiser, kept within 16 bits.
inline int32_t Dequantise(int32_t value, uint16_t quantiser)
{
    const int64_t product = int64_t(value) * quantiser;
    if (product > kMaxCoefficient)
        return kMaxCoefficient;
    if (product < -kMaxCoefficient)
        return -kMaxCoefficient;
    return int32_t(product);
}

// Adds the decoded coefficients of a block (natural positions and values) to its inverse DCT
// sums; the terms are integers well within 32 bits, so the order of the coefficients is free.
void AccumulateBlock(int32_t* sums, const int32_t* values, const uint8_t* positions, int count,
                     const uint16_t* quant)
{
    for (int i = 0; i < count; ++i) {
        const int pos = positions[i];
        const int32_t value = Dequantise(values[i], quant[pos]);
        if (value != 0)
            AccumulateCoefficient(sums, pos, value);
    }
}

} // namespace

// ---- Colour output ------------------------------------------------------------------------

void WritePixelsBgr(uint8_t* destination, uint32_t pitch, uint32_t columns, uint32_t rows, int components,
                    const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t planeStride)
{
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* out = destination + size_t(r) * pitch;
        const uint8_t* yr = y + size_t(r) * planeStride;
        if (components != 3) {
            for (uint32_t c = 0; c < columns; ++c) {
                out[0] = out[1] = out[2] = yr[c];
                out += 3;
            }
            continue;
        }
        const uint8_t* cbr = cb + size_t(r) * planeStride;
        const uint8_t* crr = cr + size_t(r) * planeStride;
        const uint8_t* clamp = kClamp.values + kClampOffset;
        for (uint32_t c = 0; c < columns; ++c) {
            const int32_t luma = yr[c];
            const uint8_t blue = cbr[c];
            const uint8_t red = crr[c];
            out[0] = clamp[luma + kColour.cbB[blue]];
            out[1] = clamp[luma + kColour.cbG[blue] + kColour.crG[red]];
            out[2] = clamp[luma + kColour.crR[red]];
            out += 3;
        }
    }
}

// ---- Inverse DCT --------------------------------------------------------------------------

void InverseDct(const int32_t* coefficients, uint8_t* samples)
{
    int32_t sums[64] = {};
    for (int pos = 0; pos < 64; ++pos)
        if (coefficients[pos] != 0)
            AccumulateCoefficient(sums, pos, coefficients[pos]);
    SumsToSamples(sums, samples);
}

// ---- Decoder ------------------------------------------------------------------------------

Decoder::Decoder()
{
    for (HuffmanTable& table : m_tables)
        for (int32_t& code : table.maxCode)
            code = -1;
}

// The planes are freed inside Decode, while the derived allocator still exists.
Decoder::~Decoder() = default;

bool Decoder::Decode()
{
    bool ok = ReadHeaders();
    // Tables alone would give an all-grey picture; a frame and a scan must both be present.
    if (ok && (!m_haveFrame || !m_haveScan))
        ok = false;
    if (ok)
        ok = DecodeScan();
    ReleaseBlocks();
    return ok;
}

void Decoder::ReleaseBlocks()
{
    for (uint8_t*& plane : m_planes) {
        if (plane)
            Free(plane);
        plane = nullptr;
    }
}

// ---- Byte input ---------------------------------------------------------------------------

bool Decoder::NextByte(uint8_t& value)
{
    if (m_inputPos == m_inputEnd) {
        if (m_inputEnded)
            return false;
        m_inputPos = 0;
        m_inputEnd = ReadSome(m_input, kInputBufferSize);
        if (m_inputEnd > kInputBufferSize)
            m_inputEnd = 0; // a stream that claims more than it was asked for is not trusted
        if (m_inputEnd == 0) {
            m_inputEnded = true;
            return false;
        }
    }
    value = m_input[m_inputPos++];
    return true;
}

bool Decoder::ReadBytes(uint8_t* out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!NextByte(out[i]))
            return false;
    return true;
}

bool Decoder::SkipBytes(uint32_t count)
{
    uint8_t ignored;
    for (uint32_t i = 0; i < count; ++i)
        if (!NextByte(ignored))
            return false;
    return true;
}

bool Decoder::ReadU16(uint32_t& value)
{
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    value = (uint32_t(bytes[0]) << 8) | bytes[1];
    return true;
}

// Bytes before a marker and stuffed 0xFF 0x00 pairs are passed over; fill bytes (0xFF runs)
// before a marker are allowed (T.81 B.1.1.2). -1 at the end of the data.
int Decoder::NextMarker()
{
    uint8_t byte;
    for (;;) {
        if (!NextByte(byte))
            return -1;
        if (byte != 0xFF)
            continue;
        do {
            if (!NextByte(byte))
                return -1;
        } while (byte == 0xFF);
        if (byte != 0)
            return byte;
    }
}

// ---- Headers ------------------------------------------------------------------------------

namespace {

// Bytes left in the segment being read; every field read checks against it.
struct Segment {
    uint32_t remaining;
    bool Take(uint32_t count)
    {
        if (remaining < count)
            return false;
        remaining -= count;
        return true;
    }
};

} // namespace

bool Decoder::ReadHeaders()
{
    m_width = 0;
    m_height = 0;
    m_componentCount = 0;
    if (!m_inImage) {
        for (;;) {
            const int marker = NextMarker();
            if (marker < 0 || (marker >= 3 && marker <= 191) || marker == 255)
                return false;
            if (marker == kSoi) {
                m_inImage = true;
                break;
            }
        }
    }
    while (m_inImage) {
        const int marker = NextMarker();
        if (marker < 0)
            return false;
        if (marker == kEoi) {
            m_inImage = false;
            break;
        }
        uint32_t length = 0;
        if (!ReadU16(length) || length < 2)
            return false;
        length -= 2;
        bool ok = true;
        switch (marker) {
        case kSof0:
            ok = ReadFrameHeader(length);
            break;
        case kDht:
            ok = ReadHuffmanTables(length);
            break;
        case kDqt:
            ok = ReadQuantisationTables(length);
            break;
        case kSos:
            if (!ReadScanHeader(length))
                return false;
            m_haveScan = true;
            return true;
        case kDnl:
        case kDri: {
            uint32_t value = 0;
            ok = length >= 2 && ReadU16(value) && SkipBytes(length - 2);
            if (marker == kDnl)
                m_height = value;
            else
                m_restartInterval = value;
            break;
        }
        case kApp0:
            ok = ReadApp0(length);
            break;
        default:
            if ((marker >= kApp1 && marker <= kApp15) || marker == kCom) {
                ok = OnMarker(uint32_t(marker)) && SkipBytes(length);
                break;
            }
            return false; // SOF1..SOF15, DAC, RSTn, a second SOI and the rest
        }
        if (!ok)
            return false;
    }
    return true;
}

bool Decoder::ReadApp0(uint32_t length)
{
    // JFIF and JFXX contents are not used; only their framing is checked by reading through.
    return SkipBytes(length);
}

bool Decoder::ReadFrameHeader(uint32_t length)
{
    Segment segment{length};
    uint8_t head[6];
    if (!segment.Take(6) || !ReadBytes(head, 6))
        return false;
    const uint32_t precision = head[0];
    const uint32_t height = (uint32_t(head[1]) << 8) | head[2];
    const uint32_t width = (uint32_t(head[3]) << 8) | head[4];
    const int count = head[5];
    if (precision != 8 || height == 0 || width == 0 || (count != 1 && count != 3))
        return false;
    uint32_t maxH = 0, maxV = 0;
    Component components[kMaxComponents];
    for (int c = 0; c < count; ++c) {
        uint8_t field[3];
        if (!segment.Take(3) || !ReadBytes(field, 3))
            return false;
        Component& component = components[c];
        component.id = field[0];
        component.h = field[1] >> 4;
        component.v = field[1] & 15;
        component.quantTable = field[2];
        if (component.h == 0 || component.v == 0 || component.quantTable >= 4)
            return false;
        maxH = component.h > maxH ? component.h : maxH;
        maxV = component.v > maxV ? component.v : maxV;
    }
    if (count == 1) {
        // A single-component scan is never interleaved: one block per MCU (T.81 A.2.2).
        components[0].h = components[0].v = 1;
        maxH = maxV = 1;
    }
    for (int c = 0; c < count; ++c)
        if (maxH % components[c].h != 0 || maxV % components[c].v != 0)
            return false;
    if (!SkipBytes(segment.remaining))
        return false;
    m_height = height;
    m_width = width;
    m_componentCount = count;
    m_maxH = maxH;
    m_maxV = maxV;
    for (int c = 0; c < count; ++c)
        m_components[c] = components[c];
    m_haveFrame = true;
    return true;
}

bool Decoder::ReadHuffmanTables(uint32_t length)
{
    Segment segment{length};
    while (segment.remaining > 0) {
        uint8_t head;
        if (!segment.Take(1) || !NextByte(head))
            return false;
        const int tableClass = head >> 4;
        const int number = head & 15;
        if (tableClass > 1 || number > 3)
            return false;
        uint8_t counts[16];
        if (!segment.Take(16) || !ReadBytes(counts, 16))
            return false;
        uint32_t total = 0;
        for (uint8_t count : counts)
            total += count;
        if (total > 256 || !segment.Take(total))
            return false;
        HuffmanTable& table = m_tables[tableClass * 4 + number];
        table = HuffmanTable{};
        if (!ReadBytes(table.symbols, total))
            return false;

        // Canonical codes (T.81 C.2): consecutive within a length, doubled when the length grows.
        int32_t code = 0;
        int32_t index = 0;
        table.maxCode[0] = -1;
        for (int len = 1; len <= 16; ++len) {
            const int32_t n = counts[len - 1];
            table.valueIndex[len] = index - code;
            if (n > 0) {
                if (len <= kFastBits) {
                    for (int32_t i = 0; i < n; ++i) {
                        const int32_t c = code + i;
                        const int shift = kFastBits - len;
                        if ((c >> len) != 0)
                            break; // over-full, refused just below
                        const uint16_t entry = uint16_t((len << 8) | table.symbols[index + i]);
                        for (int32_t fill = 0; fill < (1 << shift); ++fill)
                            table.fast[(c << shift) | fill] = entry;
                    }
                }
                code += n;
                index += n;
                table.maxCode[len] = code - 1;
            } else {
                table.maxCode[len] = -1;
            }
            if (code > (int32_t(1) << len))
                return false; // more codes than the length can hold
            code <<= 1;
        }
        table.maxCode[17] = INT32_MAX;
        table.defined = true;
    }
    return true;
}

bool Decoder::ReadQuantisationTables(uint32_t length)
{
    Segment segment{length};
    while (segment.remaining > 0) {
        uint8_t head;
        if (!segment.Take(1) || !NextByte(head))
            return false;
        const int number = head & 3;
        const bool wide = (head >> 4) != 0;
        uint16_t* table = m_quant[number];
        for (int k = 0; k < 64; ++k) {
            uint32_t value;
            if (wide) {
                if (!segment.Take(2) || !ReadU16(value))
                    return false;
            } else {
                uint8_t byte;
                if (!segment.Take(1) || !NextByte(byte))
                    return false;
                value = byte;
            }
            table[kZigZag[k]] = uint16_t(value);
        }
    }
    return true;
}

bool Decoder::ReadScanHeader(uint32_t length)
{
    Segment segment{length};
    uint8_t count;
    if (!segment.Take(1) || !NextByte(count))
        return false;
    // The pixel pass decodes one interleaved scan; a first scan that leaves out a component
    // (a non-interleaved or multi-scan file) cannot fill the picture.
    if (!m_haveFrame || count != m_componentCount)
        return false;
    for (int c = 0; c < count; ++c) {
        uint8_t field[2];
        if (!segment.Take(2) || !ReadBytes(field, 2))
            return false;
        const int dc = field[1] >> 4;
        const int ac = field[1] & 15;
        if (dc > 2 || ac > 2)
            return false;
        // Scan components are taken in frame order; the selector is not matched.
        m_components[c].dcTable = uint8_t(dc);
        m_components[c].acTable = uint8_t(ac);
    }
    uint8_t spectral[3];
    if (!segment.Take(3) || !ReadBytes(spectral, 3))
        return false;
    return SkipBytes(segment.remaining);
}

// ---- Entropy decoding ---------------------------------------------------------------------

// Keeps at least 57 bits in the reader. Past a marker or the end of the data the reader
// delivers zero bits, so damaged data decodes to something harmless and never stalls.
void Decoder::FillBits()
{
    while (m_bitCount <= 56) {
        uint32_t byte = 0;
        if (m_pendingMarker < 0 && !m_dataEnded) {
            uint8_t value;
            if (!NextByte(value)) {
                m_dataEnded = true;
            } else if (value != 0xFF) {
                byte = value;
            } else {
                uint8_t next;
                do {
                    if (!NextByte(next)) {
                        m_dataEnded = true;
                        break;
                    }
                } while (next == 0xFF);
                if (!m_dataEnded) {
                    if (next == 0)
                        byte = 0xFF;
                    else
                        m_pendingMarker = next;
                }
            }
        }
        m_bits |= uint64_t(byte) << (56 - m_bitCount);
        m_bitCount += 8;
    }
}

inline uint32_t Decoder::PeekBits(int count)
{
    return uint32_t(m_bits >> (64 - count));
}

inline void Decoder::DropBits(int count)
{
    m_bits <<= count;
    m_bitCount -= count;
}

inline int32_t Decoder::ReceiveExtend(int count)
{
    const int32_t value = int32_t(PeekBits(count));
    DropBits(count);
    // T.81 F.2.2.1 EXTEND: a leading 0 bit means a negative value.
    if (value < (int32_t(1) << (count - 1)))
        return value + 1 - (int32_t(1) << count);
    return value;
}

inline int Decoder::DecodeSymbol(const HuffmanTable& table)
{
    const uint16_t entry = table.fast[PeekBits(kFastBits)];
    if (entry != 0) {
        DropBits(entry >> 8);
        return entry & 0xFF;
    }
    const uint32_t bits16 = PeekBits(16);
    for (int len = kFastBits + 1; len <= 16; ++len) {
        const int32_t code = int32_t(bits16 >> (16 - len));
        if (code <= table.maxCode[len]) {
            const int32_t index = table.valueIndex[len] + code;
            if (index < 0 || index > 255)
                return -1;
            DropBits(len);
            return table.symbols[index];
        }
    }
    return -1;
}

void Decoder::ResetBitReader()
{
    m_bits = 0;
    m_bitCount = 0;
}

// At a restart point the padding bits are dropped and the next marker is taken; RST0..RST7
// restart the DC predictors, any other marker changes nothing.
bool Decoder::HandleRestart()
{
    ResetBitReader();
    int marker = m_pendingMarker;
    m_pendingMarker = -1;
    if (marker < 0 && !m_dataEnded)
        marker = NextMarker();
    if (marker < 0)
        m_dataEnded = true;
    if (marker >= kRst0 && marker <= kRst7)
        for (int32_t& predictor : m_predictors)
            predictor = 0;
    return true;
}

// The DC difference of a block (T.81 F.2.2.1); false when the block is damaged there.
inline bool Decoder::DecodeDcDifference(const HuffmanTable& table, int32_t& difference)
{
    if (m_bitCount < 32)
        FillBits();
    const int category = DecodeSymbol(table);
    if (category < 0 || category > kMaxDcCategory)
        return false;
    difference = category ? ReceiveExtend(category) : 0;
    return true;
}

// Appends the non-zero AC coefficients of a block (T.81 F.2.2.2); false when the block is damaged,
// keeping what was decoded before the damage.
inline bool Decoder::DecodeAcCoefficients(const HuffmanTable& table, int32_t* values, uint8_t* positions,
                                          int& nonZero)
{
    for (int k = 1; k < 64;) {
        if (m_bitCount < 32)
            FillBits();
        const int rs = DecodeSymbol(table);
        if (rs < 0)
            return false;
        const int run = rs >> 4;
        const int size = rs & 15;
        if (size == 0) {
            if (run != 15)
                return true; // end of block
            if (k + 15 > 63)
                return false;
            k += 16; // sixteen zeros
            continue;
        }
        if (size > kMaxAcCategory || k + run > 63)
            return false;
        k += run;
        positions[nonZero] = kZigZag[k];
        values[nonZero] = ReceiveExtend(size);
        ++nonZero;
        ++k;
    }
    return true;
}

// Decodes one block's coefficients (unquantised) as a list of non-zero natural positions and
// values. False when the block is damaged; what was decoded before the damage is kept.
bool Decoder::DecodeBlock(int component, int32_t* values, uint8_t* positions, int& nonZero)
{
    nonZero = 0;
    const Component& info = m_components[component];
    const HuffmanTable& dc = m_tables[info.dcTable];
    const HuffmanTable& ac = m_tables[4 + info.acTable];
    int32_t difference = 0;
    if (!dc.defined || !DecodeDcDifference(dc, difference))
        return false;
    m_predictors[component] = SaturatingAdd(m_predictors[component], difference);
    if (m_predictors[component] != 0) {
        positions[0] = 0;
        values[0] = m_predictors[component];
        nonZero = 1;
    }
    if (!ac.defined)
        return false;
    return DecodeAcCoefficients(ac, values, positions, nonZero);
}

// ---- MCUs ---------------------------------------------------------------------------------

void Decoder::DecodeMcu()
{
    for (ZeroBitBlock& block : m_zeroBitBlocks)
        block.planeHoldsSamples = false; // the planes are written over below
    int32_t values[64];
    uint8_t positions[64];
    uint8_t samples[64];
    for (int c = 0; c < m_componentCount; ++c) {
        const Component& component = m_components[c];
        const uint32_t rx = m_maxH / component.h;
        const uint32_t ry = m_maxV / component.v;
        const uint16_t* quant = m_quant[component.quantTable];
        for (uint32_t by = 0; by < component.v; ++by) {
            for (uint32_t bx = 0; bx < component.h; ++bx) {
                int nonZero = 0;
                DecodeBlock(c, values, positions, nonZero); // damage keeps what was decoded
                int32_t sums[64] = {};
                AccumulateBlock(sums, values, positions, nonZero, quant);
                SumsToSamples(sums, samples);
                uint8_t* target = m_planes[c] + size_t(by) * 8 * ry * m_planeStride + size_t(bx) * 8 * rx;
                PlaceBlock(samples, target, m_planeStride, rx, ry);
            }
        }
    }
}

// True when the reader holds nothing but zero bits and reads no more until the next restart
// point: the data has ended, or a marker stopped it. The bits left in m_bits below its count are
// zero, so m_bits == 0 says that no bit of data is waiting.
bool Decoder::ReaderHoldsOnlyZeroBits() const
{
    return m_bits == 0 && (m_dataEnded || m_pendingMarker >= 0);
}

// Decodes one block of each component from the zero bits themselves, so that the outcome is that
// of DecodeBlock by construction; the reader holds zero bits before and after.
void Decoder::LearnZeroBitBlocks()
{
    int32_t values[64];
    uint8_t positions[64];
    for (int c = 0; c < m_componentCount; ++c) {
        ZeroBitBlock& block = m_zeroBitBlocks[c];
        block = ZeroBitBlock{};
        const Component& info = m_components[c];
        const HuffmanTable& dc = m_tables[info.dcTable];
        const HuffmanTable& ac = m_tables[4 + info.acTable];
        block.dcDecoded = dc.defined && DecodeDcDifference(dc, block.dcDifference);
        if (!block.dcDecoded)
            continue; // a block damaged in its DC part has no coefficient at all
        int nonZero = 0;
        if (ac.defined)
            DecodeAcCoefficients(ac, values, positions, nonZero);
        AccumulateBlock(block.acSums, values, positions, nonZero, m_quant[info.quantTable]);
    }
    m_zeroBitBlocksKnown = true;
}

// DecodeMcu for a reader that holds only zero bits: each block moves its component's predictor
// by the same difference, and only a change of its dequantised DC coefficient changes its samples.
// Once the samples stay, the plane already holds them and the MCU is the last one again.
void Decoder::DecodeMcuFromZeroBits()
{
    if (!m_zeroBitBlocksKnown)
        LearnZeroBitBlocks();
    for (int c = 0; c < m_componentCount; ++c) {
        const Component& component = m_components[c];
        ZeroBitBlock& block = m_zeroBitBlocks[c];
        const uint32_t rx = m_maxH / component.h;
        const uint32_t ry = m_maxV / component.v;
        const uint16_t* quant = m_quant[component.quantTable];
        bool planeCurrent = block.planeHoldsSamples;
        bool changed = false;
        for (uint32_t by = 0; by < component.v; ++by) {
            for (uint32_t bx = 0; bx < component.h; ++bx) {
                int32_t dc = 0;
                if (block.dcDecoded) {
                    m_predictors[c] = SaturatingAdd(m_predictors[c], block.dcDifference);
                    dc = Dequantise(m_predictors[c], quant[0]);
                }
                if (!block.haveSamples || dc != block.samplesDc) {
                    int32_t sums[64];
                    std::memcpy(sums, block.acSums, sizeof sums);
                    if (dc != 0)
                        AccumulateCoefficient(sums, 0, dc);
                    SumsToSamples(sums, block.samples);
                    block.samplesDc = dc;
                    block.haveSamples = true;
                    planeCurrent = false;
                    changed = true;
                }
                if (!planeCurrent) {
                    uint8_t* target = m_planes[c] + size_t(by) * 8 * ry * m_planeStride + size_t(bx) * 8 * rx;
                    PlaceBlock(block.samples, target, m_planeStride, rx, ry);
                }
            }
        }
        // Unless the samples changed on the way, every block of the plane now holds them.
        block.planeHoldsSamples = !changed;
    }
}

bool Decoder::DecodeScan()
{
    if (m_width == 0 || m_height == 0 || m_componentCount == 0)
        return false;
    const McuSize mcu{8 * m_maxH, 8 * m_maxV};
    const uint32_t across = ((m_width + 7) / 8 + m_maxH - 1) / m_maxH;
    const uint32_t down = ((m_height + 7) / 8 + m_maxV - 1) / m_maxV;
    const FrameSize frame{m_width, m_height};
    if (!BeginImage(frame))
        return false;
    m_planeStride = mcu.width;
    for (int c = 0; c < m_componentCount; ++c) {
        m_planes[c] = static_cast<uint8_t*>(Alloc(mcu.width * mcu.height));
        if (!m_planes[c])
            return false;
    }
    for (int32_t& predictor : m_predictors)
        predictor = 0;
    ResetBitReader();
    m_zeroBitBlocksKnown = false;

    uint32_t sinceRestart = 0;
    const uint64_t total = uint64_t(across) * down;
    uint64_t done = 0;
    for (uint32_t row = 0; row < down; ++row) {
        for (uint32_t column = 0; column < across; ++column) {
            if (ReaderHoldsOnlyZeroBits())
                DecodeMcuFromZeroBits();
            else
                DecodeMcu();
            WriteBlock(frame, mcu, McuPosition{column, row});
            ++done;
            if (m_restartInterval != 0 && ++sinceRestart == m_restartInterval) {
                sinceRestart = 0;
                if (done < total)
                    HandleRestart();
            }
        }
        // A photograph's rows take seconds: between rows of MCUs the work that reads it lets
        // waiting work run, and a read given up ends here (its picture is not taken as bad).
        if (Qel::Checkpoint())
            return false;
    }
    return true;
}

} // namespace Qel::Imaging::Jpeg
