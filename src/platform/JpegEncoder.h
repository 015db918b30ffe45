#pragma once
// Baseline JPEG compression of 24-bit pictures through libjpeg-turbo, for Motion-JPEG movie
// frames. One encoder is kept for a whole movie so that its tables and buffers are set up once.
// Only 8-bit, three-component (blue, green, red in memory) input is taken.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    static constexpr int kMinQuality = 1;
    static constexpr int kMaxQuality = 100;

    // Compresses width x height pixels of bytes B, G, R. firstRow points at the picture's top
    // row and rowStep is the signed distance in bytes from one row to the row below it, so a
    // bottom-up bitmap is passed as its last row with a negative step. Quality outside 1..100
    // is refused. On success *data and *size describe the JPEG file, valid until the next call.
    bool Compress(const uint8_t* firstRow, ptrdiff_t rowStep, uint32_t width, uint32_t height,
                  int quality, const uint8_t** data, size_t* size);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Platform
