#pragma once
// Reads Targa (TGA) files of image types 2, 3, 10 and 11: true colour at 16, 24 or 32 bits and
// 8-bit grey, raw or run-length encoded, stored bottom-up or top-down.
// Refuses colour-mapped images, other depths and right-to-left or interleaved row orders.
#include <cstdint>

#include "base/BuiltinMemoryStream.h"
#include "base/Stream.h"
#include "imaging/Bitmap.h"

namespace Qel::Imaging {

// The x- and y-origin fields of the header, handed back by TargaReader.
struct TargaOrigin {
    uint16_t x = 0;
    uint16_t y = 0;
};

// Decodes the Targa file at the stream's position into the bitmap: format 50 (grey), 24
// (16-bit; the attribute bit is not kept), 20 or 21. A run-length file that ends early still
// succeeds; pixels that its data never reaches are zero.
bool TargaReader(IStream& stream, IBitmap& bitmap, TargaOrigin* origin = nullptr);

// The same reader over a picture built into the program.
bool TargaDecode(BuiltinMemoryStream& stream, IBitmap& bitmap);

// True when the first 18 bytes look like a Targa header the reader accepts; used by
// recognition, which has no signature to go by.
bool LooksLikeTarga(const uint8_t* header18);

} // namespace Qel::Imaging
