#pragma once
// libpng as the reference for the PNG writer: a reader that reports the file's header, raw rows
// (in file byte order, no transforms), palette and transparency and treats every libpng
// warning as a failure; a writer at libpng's default settings; and the three RGB pictures the
// writer is measured on (photo-like, smooth, flat graphic).
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestImages.h"

namespace TestSupport {

struct LibpngImage {
    bool ok = false;
    std::string error;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> palette; // R, G, B per entry
    std::vector<uint8_t> alphas;  // tRNS of a palette image
    bool hasTrns = false;
};

namespace Detail {

struct ReadSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

inline void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (source->size - source->at < length)
        png_error(png, "read past the end");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

inline void OnError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

inline void OnWarning(png_structp png, png_const_charp message)
{
    // A warning (a bad ancillary chunk, an ignored checksum) fails the read as well.
    *static_cast<std::string*>(png_get_error_ptr(png)) = std::string("warning: ") + message;
    png_longjmp(png, 1);
}

inline void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void NoFlush(png_structp) {}

} // namespace Detail

inline LibpngImage ReadWithLibpng(const std::vector<uint8_t>& file)
{
    LibpngImage image;
    Detail::ReadSource source{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &image.error, Detail::OnError, Detail::OnWarning);
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    std::vector<png_bytep> pointers;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, Detail::ReadFromMemory);
        // Checksums are checked, never waved through.
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        image.width = png_get_image_width(png, info);
        image.height = png_get_image_height(png, info);
        image.bitDepth = png_get_bit_depth(png, info);
        image.colourType = png_get_color_type(png, info);
        image.interlace = png_get_interlace_type(png, info);
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) & PNG_INFO_PLTE)
            for (int i = 0; i < entries; ++i)
                image.palette.insert(image.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) & PNG_INFO_tRNS) {
            image.hasTrns = true;
            if (alphas)
                image.alphas.assign(alphas, alphas + alphaCount);
        }
        const size_t rowBytes = png_get_rowbytes(png, info);
        image.rows.assign(image.height, std::vector<uint8_t>(rowBytes));
        for (auto& row : image.rows)
            pointers.push_back(row.data());
        png_read_image(png, pointers.data());
        png_read_end(png, endInfo);
        image.ok = true;
    }
    png_destroy_read_struct(&png, &info, &endInfo);
    return image;
}

// 8-bit samples, channels per pixel (3: R, G, B; 4: R, G, B, A), rows top-down without padding,
// written by libpng at its defaults (adaptive filtering and zlib level 6); every byte of the file
// goes to write. False when libpng failed.
inline bool WriteWithLibpng(const uint8_t* samples, uint32_t width, uint32_t height, uint32_t channels,
                            png_rw_ptr write, void* io)
{
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, Detail::OnError, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, io, write, Detail::NoFlush);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, samples + size_t(y) * width * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// An 8-bit RGB picture (bytes R, G, B, rows top-down) written by libpng at its defaults.
inline std::vector<uint8_t> WriteWithLibpng(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out;
    if (!WriteWithLibpng(rgb.data(), width, height, 3, Detail::WriteToVector, &out))
        out.clear();
    return out;
}

// ---- pictures the writer is measured on (8-bit RGB, bytes R, G, B) ----

inline constexpr uint32_t kMeasureWidth = 1024;
inline constexpr uint32_t kMeasureHeight = 768;

// Soft gradients without noise, as a rendered sky, a lit surface or a depth ramp: slow waves,
// linear ramps and a broad highlight, different in each channel.
inline std::vector<uint8_t> SmoothImage(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const double hx = width * 0.6, hy = height * 0.4, spread = 2.0 * (width * 0.14) * (width * 0.14) + 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const double highlight = std::exp(-((x - hx) * (x - hx) + (y - hy) * (y - hy)) / spread);
                const double v = 128 + 70 * std::sin(x * 0.004 + c) * std::cos(y * 0.006 + 0.5 * c) +
                                 40.0 * x / (width + 1) - 30.0 * y / (height + 1) + 20 * highlight;
                rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return rgb;
}

// Flat-coloured rectangles, stripes and thin lines on a plain background, as a diagram or a
// user-interface texture.
inline std::vector<uint8_t> FlatGraphicImage(uint32_t width, uint32_t height, uint64_t seed = 3)
{
    Random random(seed);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour) {
        for (uint32_t y = y0; y < y1 && y < height; ++y)
            for (uint32_t x = x0; x < x1 && x < width; ++x) {
                uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
                p[0] = uint8_t(colour >> 16);
                p[1] = uint8_t(colour >> 8);
                p[2] = uint8_t(colour);
            }
    };
    fill(0, 0, width, height, 0xF0F0E8);
    const uint32_t colours[] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD, 0x202020, 0xFFFFFF};
    for (int i = 0; i < 60; ++i) {
        const uint32_t x = random.Below(width), y = random.Below(height);
        fill(x, y, x + 20 + random.Below(200), y + 10 + random.Below(120), colours[random.Below(7)]);
    }
    for (uint32_t y = 16; y < height; y += 48)
        fill(0, y, width, y + 1, 0x808080);
    for (uint32_t x = 24; x < width; x += 96)
        fill(x, 0, x + 2, height, 0x404040);
    return rgb;
}

inline std::vector<uint8_t> PhotoLikeRgb(uint32_t width, uint32_t height) { return PhotoLikeImage(width, height, 3); }

} // namespace TestSupport
