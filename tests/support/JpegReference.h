#pragma once
// libjpeg-turbo as a reference for the JPEG tests and benchmarks: encoding test pictures in
// memory, decoding them with libjpeg-turbo's own decoder, and patching single header bytes of
// the result to build files that libjpeg-turbo itself would not write.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace TestJpeg {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

inline void Silence(j_common_ptr, int) {}

// Sets up error for a libjpeg object: errors jump back to error.jump (the caller's setjmp),
// warnings are dropped. Returns what the object's err field takes.
inline jpeg_error_mgr* JumpOnError(ErrorManager& error)
{
    jpeg_error_mgr* manager = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    error.base.emit_message = Silence;
    return manager;
}

struct EncodeOptions {
    int width = 16;
    int height = 16;
    int components = 3; // 1 grey, 3 YCbCr, 4 CMYK
    int lumaH = 1;      // sampling factors of the first component; the others are 1 x 1
    int lumaV = 1;
    int quality = 85;
    bool wideTables = false; // 16-bit quantisation tables (a value above 255 in table 0)
    bool optimise = false;
    int restartInterval = 0; // in MCUs
    bool progressive = false;
    bool arithmetic = false;
    bool separateScans = false; // one scan per component
};

// pixels: width x height x components bytes (RGB for 3, grey for 1, CMYK for 4). Empty on error.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, const EncodeOptions& options)
{
    jpeg_compress_struct info;
    ErrorManager error;
    info.err = JumpOnError(error);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<uint8_t> result;
    jpeg_scan_info scans[3];
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(options.width);
    info.image_height = JDIMENSION(options.height);
    info.input_components = options.components;
    info.in_color_space = options.components == 1 ? JCS_GRAYSCALE : (options.components == 4 ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.wideTables) {
        unsigned int table[64];
        for (int i = 0; i < 64; ++i)
            table[i] = info.quant_tbl_ptrs[0]->quantval[i];
        table[63] = 300; // forces a 16-bit table; libjpeg then labels the frame SOF1
        jpeg_add_quant_table(&info, 0, table, 100, FALSE);
    }
    if (options.components == 1) {
        info.comp_info[0].h_samp_factor = options.lumaH;
        info.comp_info[0].v_samp_factor = options.lumaV;
    }
    if (options.components == 3) {
        info.comp_info[0].h_samp_factor = options.lumaH;
        info.comp_info[0].v_samp_factor = options.lumaV;
        info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
        info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    }
    info.optimize_coding = options.optimise ? TRUE : FALSE;
    info.restart_interval = unsigned(options.restartInterval);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    info.dct_method = JDCT_ISLOW;
    if (options.progressive)
        jpeg_simple_progression(&info);
    if (options.separateScans) {
        for (int c = 0; c < 3; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Ss = 0;
            scans[c].Se = 63;
            scans[c].Ah = scans[c].Al = 0;
        }
        info.scan_info = scans;
        info.num_scans = 3;
    }
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(options.width) * options.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    result.assign(out, out + outSize);
    std::free(out);
    return result;
}

// A stream of tables only (SOI, DQT, DHT, EOI), as jpeg_write_tables gives it.
inline std::vector<uint8_t> EncodeTablesOnly()
{
    jpeg_compress_struct info;
    ErrorManager error;
    info.err = JumpOnError(error);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_write_tables(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> result(out, out + outSize);
    std::free(out);
    return result;
}

// libjpeg-turbo's decode into B, G, R bytes (grey repeated), accurate integer DCT, no fancy
// upsampling. pixels is resized to the picture and keeps its storage when it already fits, so
// that a benchmark can decode into the same buffer again and again. False on error.
inline bool DecodeBgrInto(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int* width = nullptr,
                          int* height = nullptr)
{
    jpeg_decompress_struct info;
    ErrorManager error;
    info.err = JumpOnError(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 3;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (width)
        *width = int(info.output_width);
    if (height)
        *height = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The same decode into a fresh buffer; empty on error.
inline std::vector<uint8_t> DecodeBgr(const std::vector<uint8_t>& file, int* width = nullptr, int* height = nullptr)
{
    std::vector<uint8_t> pixels;
    if (!DecodeBgrInto(file, pixels, width, height))
        return {};
    return pixels;
}

// Offset of the first marker byte pair 0xFF marker among the header segments (before the
// entropy-coded data), or -1.
inline long FindMarker(const std::vector<uint8_t>& file, int marker)
{
    size_t pos = 2; // after SOI
    while (pos + 4 <= file.size()) {
        if (file[pos] != 0xFF)
            return -1;
        const int found = file[pos + 1];
        if (found == marker)
            return long(pos);
        if (found == 0xDA || found == 0xD9)
            return -1;
        const size_t length = (size_t(file[pos + 2]) << 8) | file[pos + 3];
        pos += 2 + length;
    }
    return -1;
}

} // namespace TestJpeg
