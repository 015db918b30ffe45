#include "export/TargaWriter.h"

#include <cstring>

#include "base/WorkAbandon.h"
#include "imaging/PixelFormat.h"

namespace Qel::Imaging {

namespace {

// Targa header fields (Truevision TGA 2.0, "Image Type" and "Image Descriptor").
constexpr uint32_t kHeaderBytes = 18;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeGrey = 3;
constexpr uint8_t kRleTypeOffset = 8; // 2 -> 10, 3 -> 11
constexpr uint8_t kDescriptorTopToBottom = 0x20;
constexpr uint8_t kDescriptorAlphaBits8 = 0x08;
constexpr uint32_t kMaxSide = 0xFFFF;
// A packet covers 1 to 128 pixels; its first byte holds the count less one, with bit 7 for a run.
constexpr uint32_t kMaxPacketPixels = 128;
constexpr uint8_t kRunPacketBit = 0x80;

struct FormatEntry {
    PixelFormat format;
    uint8_t bytesPerPixel;
    uint8_t imageType;
    uint8_t depth;
    uint8_t descriptor;
};

constexpr FormatEntry kFormats[] = {
    {kFormatR8G8B8, 3, kTypeTrueColour, 24, kDescriptorTopToBottom},
    {kFormatA8R8G8B8, 4, kTypeTrueColour, 32, kDescriptorTopToBottom | kDescriptorAlphaBits8},
    {kFormatX1R5G5B5, 2, kTypeTrueColour, 16, kDescriptorTopToBottom},
    {kFormatL8, 1, kTypeGrey, 8, kDescriptorTopToBottom},
};

const FormatEntry* FindFormat(PixelFormat format)
{
    for (const FormatEntry& entry : kFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

void PutU16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

bool SamePixel(const uint8_t* a, const uint8_t* b, uint32_t p)
{
    switch (p) {
    case 1:
        return a[0] == b[0];
    case 2:
        return a[0] == b[0] && a[1] == b[1];
    case 3:
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    case 4: {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    default:
        return std::memcmp(a, b, p) == 0;
    }
}

bool WriteRaw(CachedFileStream<2048>& stream, const BitmapInfo& info, uint32_t p)
{
    const uint64_t rowBytes = uint64_t(p) * info.width;
    const auto* pixels = static_cast<const uint8_t*>(info.pixels);
    const uint64_t total = rowBytes * info.height;
    if (rowBytes == info.pitch && total <= 0xFFFFFFFFu)
        return stream.WriteAll(pixels, uint32_t(total));
    for (uint32_t y = 0; y < info.height; ++y)
        if (Qel::ShouldAbandonWork() || !stream.WriteAll(pixels + size_t(y) * info.pitch, uint32_t(rowBytes)))
            return false;
    return true;
}

bool WriteRle(CachedFileStream<2048>& stream, const BitmapInfo& info, uint32_t p)
{
    uint8_t chunk[TargaWriter::kChunkBytes];
    const auto* pixels = static_cast<const uint8_t*>(info.pixels);
    uint32_t used = 0;
    uint32_t x = 0;
    uint32_t row = 0;
    while (row < info.height) {
        x = TargaWriter::EncodeRow(pixels + size_t(row) * info.pitch, info.width, p, x, chunk, sizeof(chunk), used);
        if (x >= info.width) {
            x = 0;
            ++row;
            // A large picture's rows take seconds; the program's end stops them.
            if (Qel::ShouldAbandonWork())
                return false;
        }
        // The chunk goes out once it is filled or the image is done; the stream gathers
        // the rest. WriteAll takes everything or fails, so nothing is offered twice.
        if (used + 1 + kMaxPacketPixels * p > sizeof(chunk) || row == info.height) {
            if (used && !stream.WriteAll(chunk, used))
                return false;
            used = 0;
        }
    }
    return true;
}

} // namespace

uint32_t TargaWriter::EncodeRow(const uint8_t* row, uint32_t width, uint32_t p, uint32_t x, uint8_t* out,
                                uint32_t capacity, uint32_t& used)
{
    while (x < width) {
        const uint8_t* at = row + size_t(x) * p;
        if (x + 1 < width && SamePixel(at, at + p, p)) {
            if (used + 1 + p > capacity)
                break;
            uint32_t n = 2;
            while (n < kMaxPacketPixels && x + n < width && SamePixel(at, at + size_t(n) * p, p))
                ++n;
            out[used] = uint8_t(kRunPacketBit | (n - 1));
            std::memcpy(out + used + 1, at, p);
            used += 1 + p;
            x += n;
            continue;
        }
        uint32_t n = 1;
        while (n < kMaxPacketPixels && x + n < width && !SamePixel(at + size_t(n - 1) * p, at + size_t(n) * p, p))
            ++n;
        if (used + 1 + n * p > capacity)
            break;
        out[used] = uint8_t(n - 1);
        std::memcpy(out + used + 1, at, size_t(n) * p);
        used += 1 + n * p;
        x += n;
    }
    return x;
}

bool TargaWriter::Write(const Settings& settings, IBitmap& bitmap)
{
    if (!settings.stream)
        return false;
    BitmapLock lock(bitmap, kLockRead);
    if (!lock)
        return false;
    const BitmapInfo& info = bitmap.info;
    const FormatEntry* entry = FindFormat(info.format);
    if (!entry || info.width == 0 || info.height == 0 || info.width > kMaxSide || info.height > kMaxSide ||
        !info.pixels)
        return false;
    uint8_t header[kHeaderBytes] = {};
    header[2] = uint8_t(entry->imageType + (settings.rle ? kRleTypeOffset : 0));
    PutU16(header + 8, settings.xOrigin);
    PutU16(header + 10, settings.yOrigin);
    PutU16(header + 12, info.width);
    PutU16(header + 14, info.height);
    header[16] = entry->depth;
    header[17] = entry->descriptor;
    CachedFileStream<2048>& stream = *settings.stream;
    if (!stream.WriteAll(header, kHeaderBytes))
        return false;
    return settings.rle ? WriteRle(stream, info, entry->bytesPerPixel) : WriteRaw(stream, info, entry->bytesPerPixel);
}

} // namespace Qel::Imaging
