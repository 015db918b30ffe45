// PNG decoding and inflating against zlib, libdeflate and libpng on the same photo-like images.
#include "imaging/Inflate.h"
#include "imaging/PngDecoder.h"

#include "base/BuiltinMemoryStream.h"
#include "support/InflateHarness.h"
#include "support/LibpngImages.h"
#include "support/TestImages.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 2048;
constexpr uint32_t kHeight = 1536;

struct TestPng {
    std::vector<uint8_t> file;
    std::vector<uint8_t> idat;  // the zlib stream, IDAT chunks joined
    size_t rawBytes = 0;        // decompressed size (filter bytes included)
};

std::vector<uint8_t> JoinIdat(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> stream;
    size_t at = 8;
    while (at + 8 <= file.size()) {
        const uint32_t length = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        at += 12 + length;
    }
    return stream;
}

// "rgb", "rgba" or "rgba-interlaced", made once.
const TestPng& Image(const std::string& name)
{
    static std::map<std::string, TestPng> images;
    auto found = images.find(name);
    if (found != images.end())
        return found->second;
    const bool alpha = name != "rgb";
    TestSupport::LibpngOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.colorType = alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    o.interlaced = name == "rgba-interlaced";
    TestPng png;
    png.file = TestSupport::EncodeWithLibpng(o, TestSupport::PhotoLikeImage(kWidth, kHeight, alpha ? 4 : 3, 5));
    png.idat = JoinIdat(png.file);
    uLongf size = uLongf(kWidth) * kHeight * 5 + kHeight * 8;
    std::vector<uint8_t> raw(size);
    uncompress(raw.data(), &size, png.idat.data(), uLong(png.idat.size()));
    png.rawBytes = size;
    return images.emplace(name, std::move(png)).first->second;
}

class BufferSink : public Qel::Imaging::Png::IInflateSink {
public:
    explicit BufferSink(std::vector<uint8_t>& out) : out_(out) {}
    bool PutSpan(const uint8_t* data, uint32_t size) override
    {
        if (used_ + size > out_.size())
            return false;
        std::memcpy(out_.data() + used_, data, size);
        used_ += size;
        return true;
    }

private:
    std::vector<uint8_t>& out_;
    size_t used_ = 0;
};

void InflateOurs(benchmark::State& state, const char* name)
{
    const TestPng& png = Image(name);
    std::vector<uint8_t> out(png.rawBytes);
    TestSupport::CountingAllocator allocator;
    for (auto _ : state) {
        TestSupport::SpanSource source(png.idat, 4096);
        BufferSink sink(out);
        Qel::Imaging::Png::Inflater inflater(allocator, source, sink);
        if (!inflater.Inflate())
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.rawBytes));
}

void InflateZlib(benchmark::State& state, const char* name)
{
    const TestPng& png = Image(name);
    std::vector<uint8_t> out(png.rawBytes);
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, png.idat.data(), uLong(png.idat.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.rawBytes));
}

void InflateLibdeflate(benchmark::State& state, const char* name)
{
    const TestPng& png = Image(name);
    std::vector<uint8_t> out(png.rawBytes);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t size = 0;
        if (libdeflate_zlib_decompress(d, png.idat.data(), png.idat.size(), out.data(), out.size(), &size) !=
            LIBDEFLATE_SUCCESS)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.rawBytes));
}

void DecodeOurs(benchmark::State& state, const char* name)
{
    const TestPng& png = Image(name);
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
    for (auto _ : state) {
        Qel::BuiltinMemoryStream stream(png.file.data(), uint32_t(png.file.size()));
        Qel::Imaging::PngBitmapDecoder<Qel::BuiltinMemoryStream, Qel::Allocator> decoder;
        decoder.SetStream(&stream);
        if (!decoder.Decode(bitmap))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.info.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// libpng over the same bytes, rows in B, G, R(, A) order as the program keeps them.
void DecodeLibpng(benchmark::State& state, const char* name)
{
    const TestPng& png = Image(name);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    std::vector<png_bytep> rows(kHeight);
    for (auto _ : state) {
        struct Reader {
            const std::vector<uint8_t>* file;
            size_t position;
        } reader{&png.file, 0};
        png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        if (setjmp(png_jmpbuf(p))) {
            png_destroy_read_struct(&p, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(p, &reader, [](png_structp s, png_bytep data, png_size_t size) {
            auto* r = static_cast<Reader*>(png_get_io_ptr(s));
            std::memcpy(data, r->file->data() + r->position, size);
            r->position += size;
        });
        png_read_info(p, info);
        png_set_bgr(p);
        png_set_interlace_handling(p);
        png_read_update_info(p, info);
        const size_t rowBytes = png_get_rowbytes(p, info);
        for (uint32_t y = 0; y < kHeight; ++y)
            rows[y] = pixels.data() + y * rowBytes;
        png_read_image(p, rows.data());
        png_read_end(p, nullptr);
        png_destroy_read_struct(&p, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

} // namespace

BENCHMARK_CAPTURE(InflateOurs, rgb, "rgb")->Name("Inflate/ours/rgb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateZlib, rgb, "rgb")->Name("Inflate/zlib/rgb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateLibdeflate, rgb, "rgb")->Name("Inflate/libdeflate/rgb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateOurs, rgba, "rgba")->Name("Inflate/ours/rgba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateZlib, rgba, "rgba")->Name("Inflate/zlib/rgba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateLibdeflate, rgba, "rgba")->Name("Inflate/libdeflate/rgba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOurs, rgb, "rgb")->Name("PngDecode/ours/rgb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLibpng, rgb, "rgb")->Name("PngDecode/libpng/rgb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOurs, rgba, "rgba")->Name("PngDecode/ours/rgba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLibpng, rgba, "rgba")->Name("PngDecode/libpng/rgba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOurs, interlaced, "rgba-interlaced")->Name("PngDecodeInterlaced/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLibpng, interlaced, "rgba-interlaced")->Name("PngDecodeInterlaced/libpng")->Unit(benchmark::kMillisecond);
