// Chooses the reader for an image file (PNG, BMP, JPEG, Targa) from its first bytes or the
// caller's word. Targa has no signature, so it is recognised last, from a plausible header.
#include "imaging/ImageFile.h"

#include <cstring>

#include "base/Memory.h"
#include "imaging/BmpReader.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PngDecoder.h"
#include "imaging/TargaReader.h"

namespace Qel::Imaging {

namespace {

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint8_t kBmpSignature[2] = {'B', 'M'};
constexpr uint8_t kJpegSignature[2] = {0xFF, 0xD8}; // SOI
constexpr uint32_t kTargaHeaderBytes = 18;

bool ReadPng(BitmapFileSource& source, IBitmap& bitmap)
{
    PngBitmapDecoder<IStream, Allocator> decoder;
    decoder.SetStream(source.stream);
    const bool ok = decoder.Decode(bitmap);
    source.colorKey = decoder.GetColorKey();
    return ok;
}

bool ReadJpeg(BitmapFileSource& source, IBitmap& bitmap)
{
    JpegBitmapDecoder<IStream, Allocator> decoder(source.stream, &bitmap);
    const bool ok = decoder.Decode();
    if (decoder.IsBitmapLocked())
        UnlockBitmap(bitmap);
    return ok;
}

bool ReadTarga(BitmapFileSource& source, IBitmap& bitmap)
{
    TargaOrigin origin;
    const bool ok = TargaReader(*source.stream, bitmap, &origin);
    source.originX = origin.x;
    source.originY = origin.y;
    return ok;
}

} // namespace

uint32_t RecogniseBitmapFile(const uint8_t* bytes, uint32_t count)
{
    if (!bytes || count < kRecognitionBytes)
        return kFileTypeRecognise;
    if (std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return kFileTypePng;
    if (std::memcmp(bytes, kBmpSignature, sizeof kBmpSignature) == 0)
        return kFileTypeBmp;
    if (std::memcmp(bytes, kJpegSignature, sizeof kJpegSignature) == 0)
        return kFileTypeJpeg;
    if (LooksLikeTarga(bytes))
        return kFileTypeTarga;
    return kFileTypeRecognise;
}

bool ReadBitmapFile(BitmapFileSource& source, IBitmap& bitmap)
{
    source.originX = 0;
    source.originY = 0;
    source.colorKey = ~uint64_t(0);
    if (!source.stream)
        return false;

    uint32_t type = source.fileType;
    if (type == kFileTypeRecognise) {
        const uint32_t start = source.stream->Tell();
        uint8_t head[kRecognitionBytes];
        uint32_t got = 0;
        if (!source.stream->Read(head, kRecognitionBytes, &got) || got < kRecognitionBytes)
            return false;
        if (!source.stream->Seek(start))
            return false;
        type = RecogniseBitmapFile(head, got);
        static_assert(kRecognitionBytes >= kTargaHeaderBytes, "the Targa test needs a whole header");
    }
    switch (type) {
    case kFileTypePng:
        return ReadPng(source, bitmap);
    case kFileTypeBmp:
        return BmpReader(*source.stream, bitmap);
    case kFileTypeJpeg:
        return ReadJpeg(source, bitmap);
    case kFileTypeTarga:
        return ReadTarga(source, bitmap);
    default:
        return false;
    }
}

} // namespace Qel::Imaging
