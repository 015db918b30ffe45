#pragma once
// PNG files made and read with libpng, as the reference for the codec's own decoder and encoder.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace TestSupport {

struct LibpngOptions {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    int filters = PNG_ALL_FILTERS; // PNG_FILTER_NONE ... PNG_FILTER_PAETH, or a mix
    int level = 6;
    size_t idatBytes = 8192;       // size of the IDAT chunks that libpng writes
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS of a palette image
    bool colorKey = false;             // tRNS of a grey or RGB image
    png_color_16 key{};
};

// Rows in file order (packed samples, 16-bit big-endian), rowBytes each.
inline std::vector<uint8_t> EncodeWithLibpng(const LibpngOptions& o, const std::vector<uint8_t>& rows)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, o.width, o.height, o.bitDepth, o.colorType,
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!o.palette.empty())
        png_set_PLTE(png, info, o.palette.data(), int(o.palette.size()));
    if (!o.paletteAlpha.empty())
        png_set_tRNS(png, info, o.paletteAlpha.data(), int(o.paletteAlpha.size()), nullptr);
    if (o.colorKey) {
        png_color_16 key = o.key;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_set_filter(png, 0, o.filters);
    png_set_compression_level(png, o.level);
    png_set_compression_buffer_size(png, o.idatBytes);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> pointers(o.height);
    for (uint32_t y = 0; y < o.height; ++y)
        pointers[y] = const_cast<png_bytep>(rows.data() + y * rowBytes);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

struct LibpngDecoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int colorType = 0, bitDepth = 0;
    size_t rowBytes = 0;
    std::vector<uint8_t> pixels; // rows of rowBytes
};

// Decodes with the transforms that give this program's memory order: B, G, R(, A) for 8-bit
// colour, little-endian 16-bit samples, packed samples and palette indices as in the file.
inline LibpngDecoded DecodeWithLibpng(const std::vector<uint8_t>& file)
{
    struct Reader {
        const std::vector<uint8_t>* file;
        size_t position;
    } reader{&file, 0};
    LibpngDecoded result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return LibpngDecoded{};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t size) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->position + size > r->file->size())
            png_error(p, "short file");
        std::memcpy(data, r->file->data() + r->position, size);
        r->position += size;
    });
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.colorType = png_get_color_type(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    if (result.bitDepth == 16)
        png_set_swap(png);
    else if (result.colorType == PNG_COLOR_TYPE_RGB || result.colorType == PNG_COLOR_TYPE_RGBA)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    result.rowBytes = png_get_rowbytes(png, info);
    result.pixels.resize(result.rowBytes * result.height);
    std::vector<png_bytep> pointers(result.height);
    for (uint32_t y = 0; y < result.height; ++y)
        pointers[y] = result.pixels.data() + y * result.rowBytes;
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

} // namespace TestSupport
