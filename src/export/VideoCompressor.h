#pragma once
// The video compressors a movie can be written with, and the choice between them. Both are
// intra-only (every frame a key frame), so key-frame interval and data rate mean nothing here.
// Frames come in as 24-bit bottom-up rows of bytes B, G, R, as a Windows DIB stores them.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ostrel::Export {

// The pixels of one movie frame: width x height pixels of 3 bytes, rows bottom-up, stride bytes
// from the start of one row to the next (at least width x 3).
struct VideoFrameFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
};

// Bytes of one row as a DIB stores it: width x 3 rounded up to a multiple of 4.
constexpr uint64_t DibStride(uint32_t width) { return (uint64_t(width) * 3 + 3) & ~uint64_t(3); }

enum class VideoCompressorKind {
    kUncompressed, // "Uncompressed": the DIB rows as given
    kMotionJpeg,   // "Motion JPEG": one baseline JPEG per frame
};

inline constexpr int kMinVideoQuality = 1;
inline constexpr int kMaxVideoQuality = 100;
inline constexpr int kDefaultVideoQuality = 85;

struct CompressorChoice {
    VideoCompressorKind kind = VideoCompressorKind::kUncompressed;
    int quality = kDefaultVideoQuality; // 1..100; only Motion JPEG uses it
};

// Names shown to the user and accepted back from the chooser dialog.
const char* CompressorName(VideoCompressorKind kind);

class IVideoCompressor {
public:
    virtual ~IVideoCompressor() = default;
    // The stream header's handler code and the frame format's compression code (FOURCCs, as
    // little-endian 32-bit values).
    virtual uint32_t Handler() const = 0;
    virtual uint32_t Compression() const = 0;
    // True when frames are stored compressed ("dc" chunks); false for raw DIB rows ("db").
    virtual bool IsCompressed() const = 0;
    // Turns one frame into the bytes of its chunk. *data stays valid until the next call.
    virtual bool Compress(const VideoFrameFormat& format, const uint8_t* pixels,
                          const uint8_t** data, size_t* size) = 0;
};

// Null when the choice names no compressor or its quality lies outside 1..100.
std::unique_ptr<IVideoCompressor> CreateVideoCompressor(const CompressorChoice& choice);

} // namespace Ostrel::Export
