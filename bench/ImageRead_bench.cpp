// Image reading against the reference libraries on the same input:
//   JpegDecode: a 2048 x 1536 4:2:0 quality-85 photo-like JPEG into B, G, R rows (libjpeg-turbo
//               with the accurate integer DCT and no fancy upsampling).
//   CacheLoadPng: a 4096 x 4096 RGBA PNG file through the image cache (decode, content box,
//               crop and masks) against libpng decoding the same file.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

#include "base/BuiltinMemoryStream.h"
#include "base/String.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageCache.h"
#include "imaging/JpegDecoder.h"
#include "support/ImageFileBuilders.h"
#include "support/JpegReference.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"

namespace {

constexpr uint32_t kJpegWidth = 2048;
constexpr uint32_t kJpegHeight = 1536;
constexpr uint32_t kPngSide = 4096;

const std::vector<uint8_t>& PhotoJpeg()
{
    static const std::vector<uint8_t> file = [] {
        TestJpeg::EncodeOptions options;
        options.width = int(kJpegWidth);
        options.height = int(kJpegHeight);
        options.lumaH = options.lumaV = 2;
        options.quality = 85;
        return TestJpeg::Encode(TestSupport::PhotoLikeImage(kJpegWidth, kJpegHeight, 3), options);
    }();
    return file;
}

void JpegDecodeOurs(benchmark::State& state)
{
    const auto& file = PhotoJpeg();
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
    for (auto _ : state) {
        Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
        Qel::Imaging::JpegBitmapDecoder<Qel::BuiltinMemoryStream> decoder(&stream, &bitmap);
        const bool ok = decoder.Decode();
        if (decoder.IsBitmapLocked())
            Qel::Imaging::UnlockBitmap(bitmap);
        if (!ok) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.info.pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kJpegWidth * kJpegHeight * 3);
}

void JpegDecodeLibjpegTurbo(benchmark::State& state)
{
    const auto& file = PhotoJpeg();
    std::vector<uint8_t> pixels(size_t(kJpegWidth) * kJpegHeight * 3);
    for (auto _ : state) {
        if (!TestJpeg::DecodeBgrInto(file, pixels)) {
            state.SkipWithError("libjpeg-turbo failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kJpegWidth * kJpegHeight * 3);
}

// The RGBA PNG file, written once into a folder that goes away with the program.
const std::string& PhotoPngPath()
{
    static TestSupport::TempFolder folder;
    static const std::string path = [] {
        const std::string file = folder.File("photo-4096.png");
        TestImageFiles::PngLayout layout;
        layout.width = kPngSide;
        layout.height = kPngSide;
        layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        const auto bytes = TestImageFiles::WritePng(layout, TestSupport::PhotoLikeImage(kPngSide, kPngSide, 4));
        TestSupport::WriteBytes(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }();
    return path;
}

void CacheLoadPngOurs(benchmark::State& state)
{
    const Qel::String<char16_t> name(Qel::ConstString<char>(PhotoPngPath().c_str()));
    for (auto _ : state) {
        Ostrel::Projects::ImageCache::Clear();
        auto entry = Ostrel::Projects::ImageCache::GetDrawImage(name);
        if (!entry) {
            state.SkipWithError("cache load failed");
            break;
        }
        benchmark::DoNotOptimize(entry->bitmap.info.pixels);
    }
    Ostrel::Projects::ImageCache::Clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * kPngSide * kPngSide * 4);
}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void CacheLoadPngLibpng(benchmark::State& state)
{
    const std::string& path = PhotoPngPath();
    std::vector<uint8_t> pixels(size_t(kPngSide) * kPngSide * 4);
    std::vector<png_bytep> rows(kPngSide);
    for (uint32_t y = 0; y < kPngSide; ++y)
        rows[y] = pixels.data() + size_t(y) * kPngSide * 4;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open");
            break;
        }
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, file);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPngSide * kPngSide * 4);
}

} // namespace

BENCHMARK(JpegDecodeOurs)->Name("JpegDecode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeLibjpegTurbo)->Name("JpegDecode/libjpeg_turbo")->Unit(benchmark::kMillisecond);
BENCHMARK(CacheLoadPngOurs)->Name("CacheLoadPng/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CacheLoadPngLibpng)->Name("CacheLoadPng/libpng")->Unit(benchmark::kMillisecond);
