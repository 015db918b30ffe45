// PNG writing against libpng at its default settings, and the deflater alone against zlib at
// level 6 on the same filtered rows.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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

const bool kRegistered = [] {
    for (size_t i = 0; i < std::size(kPictureNames); ++i) {
        benchmark::RegisterBenchmark((std::string("PngEncode/ours/") + kPictureNames[i]).c_str(), EncodeOurs, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("PngEncode/libpng/") + kPictureNames[i]).c_str(), EncodeLibpng, i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Deflate/ours", DeflateOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Deflate/zlib6", DeflateZlib6)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
