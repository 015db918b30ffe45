#pragma once
// Turns a movie frame as it was read back (32-bit pixels with bytes R, G, B, A, rows bottom-up)
// into the frame the movie stores (24-bit bytes B, G, R, rows bottom-up, a DIB), in one pass:
// the colour swap, the conversion and, for a frame rendered at double size, the 2 x 2 box
// average. The bytes are those of SwapRedBlue, the converting blit and HalfSize done in turn.
#include "base/ThreadPool.h"
#include "imaging/Bitmap.h"

namespace Ostrel::Export {

// source: format 32 (bytes R, G, B, A); output: format 20 (bytes B, G, R). With halve the
// source must be at least twice the output in each direction, else at least its size. Only the
// output's pixels are written; the padding at the end of its rows keeps its bytes. False, and
// nothing written, when the formats or sizes do not fit. With a pool, a large frame's rows are
// shared among its workers (the bytes are the same); without, they are done here.
bool ConvertReadBackToDib(const Qel::Imaging::BitmapInfo& source, const Qel::Imaging::BitmapInfo& output, bool halve,
                          Qel::Threading::ThreadPool* pool = nullptr);

// Test seam: false makes the conversion take its plain (non-vector) path, so that tests can hold
// it to the same bytes as the vector one. True by default.
bool& UseVectorPathForTesting();

} // namespace Ostrel::Export
