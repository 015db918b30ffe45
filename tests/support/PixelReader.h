#pragma once
// Reads back what a rendering pass drew: capture the back buffer (in the after-views callback,
// or after drawing in a test's own context), then look up pixels at window points, which tests
// compute with the display's own projection. Every capture is also saved as a PNG beside the
// test programs ("pixel-frames/<name>.png") for a look at what went wrong.
#include "framework/app/Display.h"
#include "platform/Gl.h"
#include "support/PngReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestSupport {

// Where a point of a view's eye coordinates lands in the window, for the mono pass of that view.
inline Qel::Vector2<float> ProjectInView(uint32_t view, float x, float y, float z)
{
    const Zorbel::Display::ViewRect rect = Zorbel::Display::GetViewRect(view);
    const Zorbel::Display::Frustum f = Zorbel::Display::GetViewBounds(view);
    const double n = f.nearPlane;
    const double ndcX = x * 2 * n / (-(f.right - f.left) * z) - (f.right + f.left) / (f.right - f.left);
    const double ndcY = y * 2 * n / (-(f.top - f.bottom) * z) - (f.top + f.bottom) / (f.top - f.bottom);
    return {static_cast<float>((ndcX * 0.5 + 0.5) * rect.width + rect.x),
            static_cast<float>((ndcY * 0.5 + 0.5) * rect.height + rect.y)};
}

class PixelReader {
public:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows from the bottom, as GL reads them

    // Reads the colour buffer of the current viewport's whole drawable (the back buffer for a
    // double-buffered window, the first colour attachment of a bound off-screen target) and
    // saves it under `name`.
    void Capture(const std::string& name, int drawableWidth, int drawableHeight)
    {
        width = drawableWidth;
        height = drawableHeight;
        rgb.assign(static_cast<size_t>(width) * height * 3, 0);
        glFinish();
        GLint target = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &target);
        glReadBuffer(target != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        Save(name);
    }

    // The pixel that covers window point (x, y) (lower-left origin), as 0xRRGGBB; false outside.
    bool At(float x, float y, uint32_t& colour) const
    {
        const int px = static_cast<int>(std::floor(x));
        const int py = static_cast<int>(std::floor(y));
        if (px < 0 || py < 0 || px >= width || py >= height)
            return false;
        const uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
        colour = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        return true;
    }

    // Whether the pixel at (x, y) is `expected` within `tolerance` per channel.
    bool Is(float x, float y, uint32_t expected, int tolerance = 8) const
    {
        uint32_t colour = 0;
        if (!At(x, y, colour))
            return false;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((colour >> shift) & 0xFF);
            const int b = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - b) > tolerance)
                return false;
        }
        return true;
    }

    // Whether any pixel within `radius` of (x, y) is `expected` (for one-pixel lines).
    bool AnyNear(float x, float y, uint32_t expected, int radius = 1, int tolerance = 8) const
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (Is(x + static_cast<float>(dx), y + static_cast<float>(dy), expected, tolerance))
                    return true;
        return false;
    }

    static std::filesystem::path FrameFolder()
    {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", error);
        return (error ? std::filesystem::temp_directory_path() : exe.parent_path()) / "pixel-frames";
    }

private:
    void Save(const std::string& name) const
    {
        if (width <= 0 || height <= 0)
            return;
        // PNG rows run from the top.
        std::vector<uint8_t> flipped(rgb.size());
        const size_t row = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y)
            std::copy_n(&rgb[static_cast<size_t>(height - 1 - y) * row], row, &flipped[static_cast<size_t>(y) * row]);
        const std::vector<uint8_t> file = WriteWithLibpng(flipped, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        std::error_code error;
        std::filesystem::create_directories(FrameFolder(), error);
        std::ofstream(FrameFolder() / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
};

} // namespace TestSupport
