#pragma once
// Deterministic pictures for codec tests and benchmarks: a photo-like image (smooth gradients,
// soft shapes and a little noise, so that deflate meets realistic match and literal mixes) and
// plain random bytes.
#include <cmath>
#include <cstdint>
#include <vector>

namespace TestSupport {

// Small xorshift generator so that every run sees the same bytes.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return uint32_t(state_ >> 16);
    }
    uint32_t Below(uint32_t bound) { return bound ? Next() % bound : 0; }

private:
    uint64_t state_;
};

inline std::vector<uint8_t> RandomBytes(size_t count, uint64_t seed)
{
    Random random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = uint8_t(random.Next());
    return bytes;
}

// Interleaved 8-bit samples, channels per pixel (1 to 4), rows top-down without padding.
inline std::vector<uint8_t> PhotoLikeImage(uint32_t width, uint32_t height, uint32_t channels, uint64_t seed = 1)
{
    Random random(seed);
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    const double cx = width * 0.4, cy = height * 0.55, radius = (width < height ? width : height) * 0.3 + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double inside = std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
            const double wave = 0.5 + 0.5 * std::sin(x * 0.021 + y * 0.013);
            for (uint32_t c = 0; c < channels; ++c) {
                double v;
                if (c == 3)
                    v = 255 * (0.6 + 0.4 * inside); // alpha: mostly opaque, soft edge
                else
                    v = 40 + 120 * inside * (1.0 - 0.3 * c) + 60 * wave * (c + 1) / 3.0 + (y * 50.0) / (height + 1);
                v += int(random.Below(7)) - 3; // sensor-like noise
                pixels[(size_t(y) * width + x) * channels + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return pixels;
}

} // namespace TestSupport
