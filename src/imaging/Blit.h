#pragma once
// The converting blit: copies a rectangle of pixels from one block into another and converts
// every pixel from the source's format into the destination's on the way. It never scales,
// never blends and reports nothing; unsupported pairs and positions outside a block leave the
// destination as it was.
#include "imaging/Bitmap.h"

namespace Qel::Imaging {

// One specialised loop for one (destination, source) pair of formats. Clips, then converts.
using BlitConverter = void (*)(const BitmapInfo& destination, const Position& destinationPosition, Size size,
                               const BitmapInfo& source, const Position& sourcePosition);

// Copies size pixels from sourcePosition in source to destinationPosition in destination.
// The rectangle is only shortened at its right and bottom to fit both blocks; a position
// outside its block cancels the whole blit. The descriptors themselves are not changed.
void Blit(const BitmapInfo& destination, const Position& destinationPosition, const Size& size,
          const BitmapInfo& source, const Position& sourcePosition);

// Pixels per band of BlitAbandonable: a few milliseconds of converting.
inline constexpr uint32_t kBlitBandPixels = uint32_t(1) << 20;

// The same blit in bands of whole rows of about bandPixels pixels, with a checkpoint of long work
// (Qel::Checkpoint: waiting work beside a pass runs, then the program's end or the pass's
// give-up is read) before each band: converting a whole photograph takes long enough to hold up
// either. False when given up, the bands before done and the rest of the destination as it was;
// true otherwise, with the destination as Blit leaves it.
bool BlitAbandonable(const BitmapInfo& destination, const Position& destinationPosition, const Size& size,
                     const BitmapInfo& source, const Position& sourcePosition, uint32_t bandPixels = kBlitBandPixels);

// The converter of the 32-bit same-format pairs (21, 22, 35 and 0x80000137 from themselves):
// clips like every converter and copies whole 32-bit words without looking at either format,
// so the caller makes sure both blocks hold 32-bit pixels.
void Blit32Copy(const BitmapInfo& destination, const Position& destinationPosition, Size size,
                const BitmapInfo& source, const Position& sourcePosition);

// The converter that Blit uses for a pair; null for a pair that does nothing.
BlitConverter FindBlitConverter(PixelFormat destination, PixelFormat source);

// True for the formats Blit reads as a source and writes as a destination (18 codes).
bool IsBlitFormat(PixelFormat format);

} // namespace Qel::Imaging
