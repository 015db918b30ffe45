#pragma once
// Half-size reduction: each destination pixel is the plain average (sum of four, shifted right
// by 2) of a 2 x 2 square of source pixels of the same format. Handles 20, 21, 22, 35, 36 and
// 0x80000121; any other format, or two different formats, leaves the destination unchanged.
#include "imaging/Bitmap.h"

namespace Qel::Imaging {

// One loop for one format; clips, then halves.
using HalfSizeConverter = void (*)(const BitmapInfo& destination, const Position& destinationPosition, Size size,
                                   const BitmapInfo& source, const Position& sourcePosition);

// size is the source rectangle; the destination receives (w / 2) x (h / 2) pixels, clipped to
// the destination. A last odd source column or row is not used.
void HalfSize(const BitmapInfo& destination, const Position& destinationPosition, const Size& size,
              const BitmapInfo& source, const Position& sourcePosition);

// The loop HalfSize uses for a format; null for formats it does not handle.
HalfSizeConverter FindHalfSizeConverter(PixelFormat format);

} // namespace Qel::Imaging
