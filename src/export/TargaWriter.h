#pragma once
// Writes one bitmap as a Truevision Targa image, raw or run-length encoded, top row first.
// Only 24-bit, 32-bit (with 8 alpha bits), 16-bit X1R5G5B5 and 8-bit luminance bitmaps are
// written; other formats, empty images and images over the format's 65535-pixel sides are
// refused. No image ID, colour map or footer is written.
#include <cstdint>

#include "export/CachedFileStream.h"
#include "imaging/Bitmap.h"

namespace Qel::Imaging {

class TargaWriter {
public:
    // The size of the chunk that run-length packets are gathered in before each write.
    static constexpr uint32_t kChunkBytes = 2048;

    struct Settings {
        CachedFileStream<2048>* stream = nullptr;
        uint16_t rle = 0; // non-zero: run-length encoded image types 10 and 11
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
    };

    // True when the whole image was handed to the stream. What the stream took before a
    // failure stays in it; the bitmap is always unlocked again.
    static bool Write(const Settings& settings, IBitmap& bitmap);

    // The run-length packets of one row of width pixels of bytesPerPixel bytes each, appended
    // from pixel x on into out[used..capacity) until the row ends or the next packet does not
    // fit. Returns the new x. Exposed for the writer's tests and benchmark.
    static uint32_t EncodeRow(const uint8_t* row, uint32_t width, uint32_t bytesPerPixel, uint32_t x, uint8_t* out,
                              uint32_t capacity, uint32_t& used);
};

} // namespace Qel::Imaging
