#include "export/VideoCompressor.h"

#include <cstring>
#include <vector>

#include "platform/JpegEncoder.h"

namespace Ostrel::Export {

namespace {

constexpr uint32_t FourCc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16
        | uint32_t(uint8_t(d)) << 24;
}

// BI_RGB: the frame format's compression code for plain DIB rows.
constexpr uint32_t kBiRgb = 0;

class UncompressedCompressor final : public IVideoCompressor {
public:
    uint32_t Handler() const override { return FourCc('D', 'I', 'B', ' '); }
    uint32_t Compression() const override { return kBiRgb; }
    bool IsCompressed() const override { return false; }

    bool Compress(const VideoFrameFormat& format, const uint8_t* pixels, const uint8_t** data,
                  size_t* size) override
    {
        uint64_t dibStride = DibStride(format.width);
        uint64_t bytes = dibStride * format.height;
        if (!pixels || format.stride < uint64_t(format.width) * 3 || bytes > SIZE_MAX)
            return false;
        if (format.stride == dibStride) {
            *data = pixels;
            *size = size_t(bytes);
            return true;
        }
        // Readers take DIB rows at their 4-byte stride, so other strides are repacked.
        m_rows.assign(size_t(bytes), 0);
        for (uint32_t y = 0; y < format.height; ++y)
            std::memcpy(m_rows.data() + y * dibStride, pixels + uint64_t(y) * format.stride,
                        size_t(format.width) * 3);
        *data = m_rows.data();
        *size = m_rows.size();
        return true;
    }

private:
    std::vector<uint8_t> m_rows;
};

class MotionJpegCompressor final : public IVideoCompressor {
public:
    explicit MotionJpegCompressor(int quality) : m_quality(quality) {}

    uint32_t Handler() const override { return FourCc('M', 'J', 'P', 'G'); }
    uint32_t Compression() const override { return FourCc('M', 'J', 'P', 'G'); }
    bool IsCompressed() const override { return true; }

    bool Compress(const VideoFrameFormat& format, const uint8_t* pixels, const uint8_t** data,
                  size_t* size) override
    {
        if (!pixels || format.height == 0 || format.stride < uint64_t(format.width) * 3)
            return false;
        // JPEG stores the top row first; the DIB holds it last.
        const uint8_t* top = pixels + uint64_t(format.height - 1) * format.stride;
        return m_encoder.Compress(top, -ptrdiff_t(format.stride), format.width, format.height,
                                  m_quality, data, size);
    }

private:
    Platform::JpegEncoder m_encoder;
    int m_quality;
};

} // namespace

const char* CompressorName(VideoCompressorKind kind)
{
    switch (kind) {
    case VideoCompressorKind::kUncompressed:
        return "Uncompressed";
    case VideoCompressorKind::kMotionJpeg:
        return "Motion JPEG";
    }
    return "";
}

std::unique_ptr<IVideoCompressor> CreateVideoCompressor(const CompressorChoice& choice)
{
    switch (choice.kind) {
    case VideoCompressorKind::kUncompressed:
        return std::make_unique<UncompressedCompressor>();
    case VideoCompressorKind::kMotionJpeg:
        if (choice.quality < kMinVideoQuality || choice.quality > kMaxVideoQuality)
            return nullptr;
        return std::make_unique<MotionJpegCompressor>(choice.quality);
    }
    return nullptr;
}

} // namespace Ostrel::Export
