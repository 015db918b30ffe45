#pragma once
// Reads Windows BMP files with a 40-byte info header: 1-, 4- and 8-bit palette images and 16-,
// 24- and 32-bit true colour, stored bottom-up or top-down.
// Refuses other info headers (OS/2, V4, V5), run-length compression, and channel masks other
// than the 16-bit ones and the standard 32-bit ones.
#include "base/Stream.h"
#include "imaging/Bitmap.h"

namespace Qel::Imaging {

// Decodes the BMP file at the stream's position into the bitmap (formats 0x80000002,
// 0x80000006 and 11 with a palette of format 22; 23 or 24 for 16 bits; 20; 22). The pitch is the
// file's row size. False on anything it cannot read; the bitmap may then be created but unfilled.
bool BmpReader(IStream& stream, IBitmap& bitmap);

} // namespace Qel::Imaging
