#pragma once
// Image files by type: recognises PNG, BMP, JPEG and Targa from their first bytes (or takes the
// caller's word for the type) and decodes them into a bitmap in the format that suits the file.
#include <cstdint>

#include "base/Stream.h"
#include "imaging/Bitmap.h"

namespace Qel::Imaging {

// BitmapFileSource::fileType values.
enum BitmapFileType : uint32_t {
    kFileTypeRecognise = 0,
    kFileTypeBmp = 1,
    kFileTypeJpeg = 2,
    kFileTypePng = 3,
    kFileTypeTarga = 4,
};

// Bytes read for recognition; a file shorter than this is not recognised.
inline constexpr uint32_t kRecognitionBytes = 32;

struct BitmapFileSource {
    IStream* stream = nullptr;            // positioned at the image's first byte; not owned
    uint32_t fileType = kFileTypeRecognise; // in: 0 recognise, or the type to read as
    uint32_t originX = 0;                 // out: a Targa header's x-origin, else 0
    uint32_t originY = 0;                 // out: a Targa header's y-origin, else 0
    uint64_t colorKey = ~uint64_t(0);     // out: a PNG's tRNS colour key, else all ones
};

// The file type that the first bytes announce, testing PNG, BMP, JPEG and then Targa;
// kFileTypeRecognise when none matches or fewer than kRecognitionBytes are given.
uint32_t RecogniseBitmapFile(const uint8_t* bytes, uint32_t count);

// Decodes the image at the stream's position into the bitmap. False when the type is not
// recognised or the decode fails; the bitmap is never left locked.
bool ReadBitmapFile(BitmapFileSource& source, IBitmap& bitmap);

} // namespace Qel::Imaging
