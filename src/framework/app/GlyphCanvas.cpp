#include "framework/app/GlyphCanvas.h"

#include <cstring>

#include "base/Memory.h"
#include "imaging/PixelFormat.h"

namespace Zorbel {

using Qel::Imaging::Size;

namespace {

constexpr uint32_t BitsOfCanvasFormat(uint32_t format)
{
    switch (format) {
    case 20: return 24;
    case 22: return 32;
    case 24: return 16;
    default: return 0;
    }
}

// 0x00BBGGRR to the value of an X8R8G8B8 pixel.
constexpr uint32_t ColourRefToPixel(uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

} // namespace

uint32_t GlyphCanvas::RowPitch(uint32_t format, uint32_t width)
{
    return uint32_t(((uint64_t(width) * BitsOfCanvasFormat(format) + 31) / 32) * 4);
}

bool GlyphCanvas::Create(uint32_t format, const Size& size)
{
    Release();
    if (BitsOfCanvasFormat(format) == 0 || size.width == 0 || size.height == 0)
        return false;
    const uint32_t pitch = RowPitch(format, size.width);
    const size_t bytes = Qel::CheckedBytes(pitch, size.height);
    if (bytes == 0)
        return false;
    void* pixels = Qel::MemAlloc(bytes);
    if (!pixels)
        return false;
    std::memset(pixels, 0, bytes);
    info.format = format;
    info.width = size.width;
    info.height = size.height;
    info.pitch = pitch;
    info.pixels = pixels;
    return true;
}

bool GlyphCanvas::Create(uint32_t paletteFormat, uint32_t format, const Size& size, uint32_t pitch)
{
    return paletteFormat == 0 && Create(format, size, pitch);
}

bool GlyphCanvas::Create(uint32_t paletteFormat, uint32_t format, const Size& size)
{
    return paletteFormat == 0 && info.pixels && info.format == format && info.width == size.width &&
           info.height == size.height;
}

bool GlyphCanvas::Create(uint32_t format, const Size& size, uint32_t pitch)
{
    return info.pixels && info.format == format && info.width == size.width && info.height == size.height &&
           info.pitch == pitch;
}

void GlyphCanvas::Release()
{
    if (info.pixels)
        Qel::MemFree(info.pixels);
    info = Qel::Imaging::BitmapInfo{};
}

bool GlyphFont::Create(int32_t height, int32_t width, const char* pattern, const char* configFile)
{
    Release();
    if (height <= 0 || width < 0)
        return false;
    if (!faces_.Open(pattern, configFile, uint32_t(height), uint32_t(width)))
        return false;
    const uint32_t block = uint32_t(width > 0 ? width : height);
    mask_ = static_cast<uint8_t*>(Qel::MemAlloc(size_t(block) * uint32_t(height)));
    if (!mask_) {
        faces_.Close();
        return false;
    }
    height_ = height;
    width_ = width;
    return true;
}

void GlyphFont::Release()
{
    faces_.Close();
    Qel::MemFree(mask_);
    mask_ = nullptr;
    height_ = 0;
    width_ = 0;
    textColour = kGlyphInk;
}

void GlyphFont::DrawText(GlyphCanvas& canvas, const char16_t* text, uint32_t length)
{
    if (!IsCreated() || canvas.info.format != 22 || !canvas.info.pixels)
        return;
    const uint32_t lineHeight = uint32_t(height_);
    const uint32_t block = BlockWidth() < canvas.info.width ? BlockWidth() : canvas.info.width;
    const uint32_t ink = ColourRefToPixel(textColour);
    const bool opaque = backgroundColour != kTransparentBackground;
    const uint32_t background = ColourRefToPixel(backgroundColour);
    auto* pixels = static_cast<uint8_t*>(canvas.info.pixels);

    uint32_t top = 0;
    bool lineDrawn = false;
    for (uint32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            top += lineHeight;
            lineDrawn = false;
            continue;
        }
        if (lineDrawn || top + lineHeight > canvas.info.height)
            continue;
        lineDrawn = true;
        std::memset(mask_, 0, size_t(BlockWidth()) * lineHeight);
        faces_.Render(char32_t(c), mask_, BlockWidth(), BlockWidth(), lineHeight);
        for (uint32_t y = 0; y < lineHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(top + y) * canvas.info.pitch);
            const uint8_t* coverage = mask_ + size_t(y) * BlockWidth();
            // Any coverage at all is ink: the cells are built from a two-level mask.
            for (uint32_t x = 0; x < block; ++x) {
                if (coverage[x] != 0)
                    row[x] = ink;
                else if (opaque)
                    row[x] = background;
            }
        }
    }
}

} // namespace Zorbel
