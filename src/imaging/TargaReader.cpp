// Reads Targa files of image types 2, 3, 10 and 11 (true colour 16/24/32 bits, 8-bit grey, raw
// or run-length). Refuses colour-mapped images, other depths and unusual row orders.
#include "imaging/TargaReader.h"

#include <cstring>

#include "base/Limits.h"

namespace Qel::Imaging {

namespace {

constexpr uint32_t kHeaderBytes = 18;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeGrey = 3;
constexpr uint8_t kTypeRleTrueColour = 10;
constexpr uint8_t kTypeRleGrey = 11;
// Descriptor bits 4-5: 0 rows stored bottom-up, 2 (bit 5) top-down; 1 and 3 are right-to-left.
constexpr uint8_t kOrderShift = 4;
constexpr uint8_t kOrderBottomUp = 0;
constexpr uint8_t kOrderTopDown = 2;
constexpr uint8_t kRunFlag = 0x80;
constexpr uint32_t kRleBufferBytes = 2048;

struct Header {
    uint8_t idLength;
    uint8_t mapType;
    uint8_t imageType;
    uint16_t originX;
    uint16_t originY;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t order;
};

Header ParseHeader(const uint8_t* h)
{
    Header header;
    header.idLength = h[0];
    header.mapType = h[1];
    header.imageType = h[2];
    header.originX = uint16_t(h[8] | (h[9] << 8));
    header.originY = uint16_t(h[10] | (h[11] << 8));
    header.width = uint16_t(h[12] | (h[13] << 8));
    header.height = uint16_t(h[14] | (h[15] << 8));
    header.depth = h[16];
    header.order = uint8_t((h[17] >> kOrderShift) & 3);
    return header;
}

// The bitmap format for a header, or 0 when the reader does not take it.
uint32_t FormatOf(const Header& header)
{
    if (header.mapType != 0)
        return 0;
    if (header.order != kOrderBottomUp && header.order != kOrderTopDown)
        return 0;
    switch (header.imageType) {
    case kTypeGrey:
    case kTypeRleGrey:
        return header.depth == 8 ? kFormatL8 : 0;
    case kTypeTrueColour:
    case kTypeRleTrueColour:
        switch (header.depth) {
        case 16:
            return kFormatX1R5G5B5;
        case 24:
            return kFormatR8G8B8;
        case 32:
            return kFormatA8R8G8B8;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

bool ReadExact(IStream& stream, void* buffer, uint32_t count)
{
    uint32_t got = 0;
    return stream.Read(buffer, count, &got) && got == count;
}

// Writes pixels from the write position on, moving to the next row when one is full.
class RowWriter {
public:
    RowWriter(const BitmapInfo& info, uint32_t pixelBytes) : m_info(info), m_pixelBytes(pixelBytes) {}

    bool Complete() const { return m_y >= m_info.height; }

    // Writes count copies of one pixel value.
    void Repeat(const uint8_t* value, uint32_t count)
    {
        while (count > 0 && !Complete()) {
            uint8_t* out = Cursor();
            const uint32_t n = count < m_info.width - m_x ? count : m_info.width - m_x;
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(out + size_t(i) * m_pixelBytes, value, m_pixelBytes);
            Advance(n);
            count -= n;
        }
    }

    // Copies count pixels.
    void Copy(const uint8_t* values, uint32_t count)
    {
        while (count > 0 && !Complete()) {
            const uint32_t n = count < m_info.width - m_x ? count : m_info.width - m_x;
            std::memcpy(Cursor(), values, size_t(n) * m_pixelBytes);
            values += size_t(n) * m_pixelBytes;
            Advance(n);
            count -= n;
        }
    }

    // Zeroes every pixel not yet written, so that a cut-off file leaves no stale memory.
    void ZeroRest()
    {
        const size_t rowBytes = size_t(m_info.width) * m_pixelBytes;
        if (Complete())
            return;
        std::memset(Cursor(), 0, rowBytes - size_t(m_x) * m_pixelBytes);
        for (uint32_t y = m_y + 1; y < m_info.height; ++y)
            std::memset(static_cast<uint8_t*>(m_info.pixels) + size_t(y) * m_info.pitch, 0, rowBytes);
        m_y = m_info.height;
    }

private:
    uint8_t* Cursor() const
    {
        return static_cast<uint8_t*>(m_info.pixels) + size_t(m_y) * m_info.pitch + size_t(m_x) * m_pixelBytes;
    }
    void Advance(uint32_t n)
    {
        m_x += n;
        if (m_x == m_info.width) {
            m_x = 0;
            ++m_y;
        }
    }

    const BitmapInfo& m_info;
    uint32_t m_pixelBytes;
    uint32_t m_x = 0;
    uint32_t m_y = 0;
};

// Run-length packets (Targa 2.0 file format): a header byte whose top bit marks a run; the
// low seven bits are the pixel count minus one. Packets may run across rows.
bool UnpackTargaRle(IStream& stream, const BitmapInfo& info, uint32_t pixelBytes)
{
    RowWriter writer(info, pixelBytes);
    uint8_t buffer[kRleBufferBytes];
    uint32_t fill = 0;
    uint32_t consumed = 0;
    while (!writer.Complete()) {
        // Refill: keep what is not consumed, read up to the free space.
        std::memmove(buffer, buffer + consumed, fill - consumed);
        fill -= consumed;
        consumed = 0;
        uint32_t got = 0;
        if (!stream.Read(buffer + fill, kRleBufferBytes - fill, &got))
            return false;
        fill += got;

        const uint32_t passStart = consumed;
        while (fill - consumed >= 1 + pixelBytes && !writer.Complete()) {
            const uint8_t head = buffer[consumed];
            const uint32_t count = uint32_t(head & 0x7F) + 1;
            if (head & kRunFlag) {
                writer.Repeat(buffer + consumed + 1, count);
                consumed += 1 + pixelBytes;
                continue;
            }
            if (fill - consumed - 1 < count * pixelBytes)
                break; // the rest of this packet comes with the next refill
            writer.Copy(buffer + consumed + 1, count);
            consumed += 1 + count * pixelBytes;
        }
        if (consumed == passStart && got == 0)
            break; // the data ended
    }
    writer.ZeroRest();
    return true;
}

} // namespace

bool LooksLikeTarga(const uint8_t* header18)
{
    return FormatOf(ParseHeader(header18)) != 0;
}

bool TargaReader(IStream& stream, IBitmap& bitmap, TargaOrigin* origin)
{
    uint8_t raw[kHeaderBytes];
    if (!ReadExact(stream, raw, kHeaderBytes))
        return false;
    const Header header = ParseHeader(raw);
    const uint32_t format = FormatOf(header);
    if (format == 0 || header.width == 0 || header.height == 0)
        return false;
    if (header.idLength && !stream.Skip(header.idLength))
        return false;

    const uint32_t pixelBytes = header.depth / 8;
    const uint64_t rowBytes = uint64_t(pixelBytes) * header.width;
    if (!FitsBlockCap(rowBytes * header.height))
        return false;
    const Size size{header.width, header.height};
    const bool runLength = header.imageType == kTypeRleTrueColour || header.imageType == kTypeRleGrey;
    if (!bitmap.Create(format, size, uint32_t(rowBytes)))
        return false;
    {
        BitmapLock lock(bitmap, kLockWrite);
        if (!lock)
            return false;
        if (runLength) {
            if (!UnpackTargaRle(stream, bitmap.info, pixelBytes))
                return false;
        } else if (!ReadExact(stream, bitmap.info.pixels, uint32_t(rowBytes * header.height))) {
            return false;
        }
    }
    if (header.order == kOrderBottomUp)
        FlipRows(bitmap.info);
    if (origin) {
        origin->x = header.originX;
        origin->y = header.originY;
    }
    return true;
}

bool TargaDecode(BuiltinMemoryStream& stream, IBitmap& bitmap)
{
    return TargaReader(stream, bitmap);
}

} // namespace Qel::Imaging
