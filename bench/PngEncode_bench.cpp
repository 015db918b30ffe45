// PNG writing against libpng at its default settings, and the deflater alone against zlib at
// level 6 on the same filtered rows.
//
// PngEncodeLarge: a photograph's texture as the model export writes it, 4000 x 3000 RGBA, against
// libpng at its defaults (zlib level 6, the level our stream announces). The files go to a sink
// that only counts them, as a file on disk would not stay in memory; both report the peak
// resident memory above what the process held before the encode (peak_MiB) beside the image's
// own size (image_MiB): the encoder must hold a bounded number of blocks, never the whole.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BenchPeakMemory.h"
#include "base/MemoryStream.h"
#include "imaging/Deflate.h"
#include "imaging/PngEncoder.h"
#include "support/PngReference.h"

namespace {

using namespace Qel::Imaging;

struct Picture {
    const char* name;
    std::vector<uint8_t> rgb; // bytes R, G, B
};

const std::vector<Picture>& Pictures()
{
    using namespace TestSupport;
    static const std::vector<Picture> pictures = {
        {"photo-like", PhotoLikeRgb(kMeasureWidth, kMeasureHeight)},
        {"smooth", SmoothImage(kMeasureWidth, kMeasureHeight)},
        {"flat-graphic", FlatGraphicImage(kMeasureWidth, kMeasureHeight)},
    };
    return pictures;
}

// Pictures are made on first use, not while the benchmarks are registered.
constexpr const char* kPictureNames[] = {"photo-like", "smooth", "flat-graphic"};

void EncodeOurs(benchmark::State& state, size_t index)
{
    const Picture& picture = Pictures()[index];
    Bitmap<Qel::Allocator> bitmap;
    if (!bitmap.Create(kFormatR8G8B8, {TestSupport::kMeasureWidth, TestSupport::kMeasureHeight})) {
        state.SkipWithError("no bitmap");
        return;
    }
    auto* pixels = static_cast<uint8_t*>(bitmap.info.pixels);
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        pixels[i] = picture.rgb[i + 2];
        pixels[i + 1] = picture.rgb[i + 1];
        pixels[i + 2] = picture.rgb[i];
    }
    size_t bytes = 0;
    for (auto _ : state) {
        Qel::MemoryStream<> stream;
        PngBitmapEncoder<Qel::MemoryStream<>, Qel::Allocator> encoder;
        encoder.SetStream(&stream);
        if (!encoder.Encode(bitmap)) {
            state.SkipWithError("encode failed");
            return;
        }
        bytes = stream.Size();
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.rgb.size()));
}

void EncodeLibpng(benchmark::State& state, size_t index)
{
    const Picture& picture = Pictures()[index];
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file =
            TestSupport::WriteWithLibpng(picture.rgb, TestSupport::kMeasureWidth, TestSupport::kMeasureHeight);
        benchmark::DoNotOptimize(file.data());
        bytes = file.size();
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.rgb.size()));
}

// The rows of the photo-like picture filtered as the encoder does (Sub, then Up).
const std::vector<uint8_t>& FilteredRows()
{
    static const std::vector<uint8_t> rows = [] {
        const std::vector<uint8_t>& rgb = Pictures()[0].rgb;
        const size_t rowBytes = size_t(TestSupport::kMeasureWidth) * 3;
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < TestSupport::kMeasureHeight; ++y) {
            const uint8_t* row = &rgb[y * rowBytes];
            out.push_back(y == 0 ? 1 : 2);
            for (size_t i = 0; i < rowBytes; ++i)
                out.push_back(uint8_t(row[i] - (y == 0 ? (i >= 3 ? row[i - 3] : 0) : row[i - rowBytes])));
        }
        return out;
    }();
    return rows;
}

class BenchAllocator : public Png::IAllocator {
public:
    ~BenchAllocator() override { ReleaseBlocks(); }
    void* Alloc(uint32_t size) override { return Qel::MemAlloc(size); }
    void Free(void* block) override { Qel::MemFree(block); }
};

void DeflateOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& input = FilteredRows();
    BenchAllocator allocator;
    size_t bytes = 0;
    for (auto _ : state) {
        Png::Deflater deflater(allocator);
        if (!deflater.WriteHeader(uint32_t(input.size())) ||
            !deflater.WriteDynamicBlock(uint32_t(input.size()), input.data(), true) || !deflater.WriteChecksum()) {
            state.SkipWithError("deflate failed");
            return;
        }
        bytes = deflater.OutputLength();
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void DeflateZlib6(benchmark::State& state)
{
    const std::vector<uint8_t>& input = FilteredRows();
    std::vector<uint8_t> out(compressBound(uLong(input.size())));
    size_t bytes = 0;
    for (auto _ : state) {
        uLongf length = uLongf(out.size());
        if (compress2(out.data(), &length, input.data(), uLong(input.size()), 6) != Z_OK) {
            state.SkipWithError("zlib failed");
            return;
        }
        bytes = length;
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// --- PngEncodeLarge ---

constexpr uint32_t kLargeWidth = 4000;
constexpr uint32_t kLargeHeight = 3000;

// The photograph's samples (R, G, B, A) and the same pixels as the export's texture bitmap
// (format 21: B, G, R, A in memory). Made once, on first use.
struct LargeTexture {
    LargeTexture() : rgba(TestSupport::PhotoLikeImage(kLargeWidth, kLargeHeight, 4))
    {
        if (!bitmap.Create(kFormatA8R8G8B8, {kLargeWidth, kLargeHeight}))
            return;
        for (uint32_t y = 0; y < kLargeHeight; ++y) {
            auto* row = static_cast<uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
            const uint8_t* in = rgba.data() + size_t(y) * kLargeWidth * 4;
            for (uint32_t x = 0; x < kLargeWidth; ++x) {
                row[x * 4] = in[x * 4 + 2];
                row[x * 4 + 1] = in[x * 4 + 1];
                row[x * 4 + 2] = in[x * 4];
                row[x * 4 + 3] = in[x * 4 + 3];
            }
        }
        ready = true;
    }
    double ImageMiB() const { return double(rgba.size()) / (1024.0 * 1024.0); }

    std::vector<uint8_t> rgba;
    Bitmap<Qel::Allocator> bitmap;
    bool ready = false;
};

LargeTexture& TheLargeTexture()
{
    static LargeTexture texture;
    return texture;
}

// A file that is counted and dropped.
struct CountingSink {
    bool Write(const void*, uint32_t count, uint32_t* written)
    {
        bytes += count;
        *written = count;
        return true;
    }
    uint64_t bytes = 0;
};

void CountForLibpng(png_structp png, png_bytep, png_size_t length)
{
    static_cast<CountingSink*>(png_get_io_ptr(png))->bytes += length;
}

// One encode of the large texture a round into a counting sink, with the peak memory above the
// round's start; encode(texture, sink) is the writer under test.
template <typename Encode>
void EncodeLarge(benchmark::State& state, const Encode& encode)
{
    LargeTexture& texture = TheLargeTexture();
    if (!texture.ready) {
        state.SkipWithError("no texture");
        return;
    }
    double peak = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const Bench::PeakMemory memory;
        if (!memory.WasReset())
            state.SkipWithError("the peak memory mark could not be reset");
        CountingSink sink;
        if (!encode(texture, sink)) {
            state.SkipWithError("encode failed");
            return;
        }
        peak = std::max(peak, memory.AboveStartMiB());
        bytes = sink.bytes;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["peak_MiB"] = peak;
    state.counters["image_MiB"] = texture.ImageMiB();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture.rgba.size()));
}

void EncodeLargeOurs(benchmark::State& state)
{
    EncodeLarge(state, [](LargeTexture& texture, CountingSink& sink) {
        PngBitmapEncoder<CountingSink, Qel::Allocator> encoder;
        encoder.SetStream(&sink);
        return encoder.Encode(texture.bitmap);
    });
}

void EncodeLargeLibpng(benchmark::State& state)
{
    EncodeLarge(state, [](LargeTexture& texture, CountingSink& sink) {
        return TestSupport::WriteWithLibpng(texture.rgba.data(), kLargeWidth, kLargeHeight, 4, CountForLibpng, &sink);
    });
}

const bool kRegistered = [] {
    for (size_t i = 0; i < std::size(kPictureNames); ++i) {
        benchmark::RegisterBenchmark((std::string("PngEncode/ours/") + kPictureNames[i]).c_str(), EncodeOurs, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("PngEncode/libpng/") + kPictureNames[i]).c_str(), EncodeLibpng, i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("PngEncodeLarge/ours", EncodeLargeOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PngEncodeLarge/libpng", EncodeLargeLibpng)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Deflate/ours", DeflateOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Deflate/zlib6", DeflateZlib6)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
