// The converting blit, the half-size reduction and the content bounds over 4096 x 4096 images,
// each against memcpy of the same bytes in the same run: for a conversion or a copy the bytes
// the destination receives, for the half-size reduction and the bounds the bytes of the source
// image that they read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "imaging/Blit.h"
#include "imaging/HalfSize.h"
#include "imaging/Masks.h"

namespace {

using namespace Qel::Imaging;

constexpr uint32_t kSide = 4096;

struct BenchImage {
    BitmapInfo info;
    std::vector<uint8_t> bytes;

    BenchImage(uint32_t format, uint32_t width, uint32_t height)
    {
        info.format = format;
        info.width = width;
        info.height = height;
        info.pitch = uint32_t(PackedRowBytes(format, width));
        bytes.resize(size_t(info.pitch) * height);
        info.pixels = bytes.data();
        std::mt19937 rng(format);
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const uint32_t v = rng();
            std::memcpy(&bytes[i], &v, 4);
        }
    }
    size_t Bytes() const { return bytes.size(); }
};

using ImagePool = std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<BenchImage>>;

// One image per format and size in a pool, made on first use and kept for the run.
BenchImage& FromPool(ImagePool& pool, uint32_t format, uint32_t side)
{
    auto& slot = pool[{format, side}];
    if (!slot)
        slot = std::make_unique<BenchImage>(format, side, side);
    return *slot;
}

BenchImage& Image(uint32_t format, uint32_t side = kSide)
{
    static ImagePool sources;
    return FromPool(sources, format, side);
}

// Destinations come from a pool of their own, so that a same-format blit never writes over
// its own source.
BenchImage& Scratch(uint32_t format, uint32_t side = kSide)
{
    static ImagePool destinations;
    return FromPool(destinations, format, side);
}

void RunBlit(benchmark::State& state, uint32_t dstFormat, uint32_t srcFormat)
{
    BenchImage& src = Image(srcFormat);
    BenchImage& dst = Scratch(dstFormat);
    for (auto _ : state) {
        Blit(dst.info, {0, 0}, {kSide, kSide}, src.info, {0, 0});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.Bytes()));
}

// memcpy of as many bytes as the blit writes, between two blocks of that size.
void RunMemcpy(benchmark::State& state, size_t bytes)
{
    BenchImage& from = Image(21);
    BenchImage& to = Scratch(21);
    for (auto _ : state) {
        std::memcpy(to.bytes.data(), from.bytes.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

size_t BlockBytes(uint32_t format)
{
    return size_t(PackedRowBytes(format, kSide)) * kSide;
}

void BM_ConvertOurs_21_20(benchmark::State& s) { RunBlit(s, 21, 20); }
void BM_ConvertMemcpy_21_20(benchmark::State& s) { RunMemcpy(s, BlockBytes(21)); }
void BM_ConvertOurs_20_21(benchmark::State& s) { RunBlit(s, 20, 21); }
void BM_ConvertMemcpy_20_21(benchmark::State& s) { RunMemcpy(s, BlockBytes(20)); }
void BM_ConvertOurs_21_50(benchmark::State& s) { RunBlit(s, 21, 50); }
void BM_ConvertMemcpy_21_50(benchmark::State& s) { RunMemcpy(s, BlockBytes(21)); }
void BM_CopyOurs_21_21(benchmark::State& s) { RunBlit(s, 21, 21); }
void BM_CopyMemcpy_21_21(benchmark::State& s) { RunMemcpy(s, BlockBytes(21)); }
void BM_CopyOurs_20_20(benchmark::State& s) { RunBlit(s, 20, 20); }
void BM_CopyMemcpy_20_20(benchmark::State& s) { RunMemcpy(s, BlockBytes(20)); }

void RunHalfSize(benchmark::State& state, uint32_t format)
{
    BenchImage& src = Image(format);
    BenchImage& dst = Scratch(format, kSide / 2);
    for (auto _ : state) {
        HalfSize(dst.info, {0, 0}, {kSide, kSide}, src.info, {0, 0});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.Bytes()));
}

void BM_HalfOurs_20(benchmark::State& s) { RunHalfSize(s, 20); }
void BM_HalfMemcpy_20(benchmark::State& s) { RunMemcpy(s, BlockBytes(20)); }
void BM_HalfOurs_21(benchmark::State& s) { RunHalfSize(s, 21); }
void BM_HalfMemcpy_21(benchmark::State& s) { RunMemcpy(s, BlockBytes(21)); }

// A transparent ARGB picture with one opaque pixel in the middle: every row is read to its end,
// the slowest case of the search.
BenchImage& SparseImage()
{
    static std::unique_ptr<BenchImage> image;
    if (!image) {
        image = std::make_unique<BenchImage>(21, kSide, kSide);
        for (size_t i = 3; i < image->bytes.size(); i += 4)
            image->bytes[i] = 0;
        image->bytes[(size_t(kSide / 2) * kSide + kSide / 2) * 4 + 3] = 0x80;
    }
    return *image;
}

void BM_BoundsOurs(benchmark::State& state)
{
    BenchImage& image = SparseImage();
    for (auto _ : state) {
        VertexRegion box = FindNonZeroBounds(image.info);
        benchmark::DoNotOptimize(box);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.Bytes()));
}

void BM_BoundsMemcpy(benchmark::State& state)
{
    SparseImage();
    RunMemcpy(state, BlockBytes(21));
}

} // namespace

BENCHMARK(BM_ConvertOurs_21_20)->Name("BlitConvert/ours/21_from_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMemcpy_21_20)->Name("BlitConvert/memcpy/21_from_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOurs_20_21)->Name("BlitConvert/ours/20_from_21")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMemcpy_20_21)->Name("BlitConvert/memcpy/20_from_21")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOurs_21_50)->Name("BlitConvert/ours/21_from_50")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMemcpy_21_50)->Name("BlitConvert/memcpy/21_from_50")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOurs_21_21)->Name("BlitCopy/ours/21_from_21")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMemcpy_21_21)->Name("BlitCopy/memcpy/21_from_21")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOurs_20_20)->Name("BlitCopy/ours/20_from_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMemcpy_20_20)->Name("BlitCopy/memcpy/20_from_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfOurs_20)->Name("HalfSize/ours/20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfMemcpy_20)->Name("HalfSize/memcpy/20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfOurs_21)->Name("HalfSize/ours/21")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfMemcpy_21)->Name("HalfSize/memcpy/21")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundsOurs)->Name("Bounds/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundsMemcpy)->Name("Bounds/memcpy")->Unit(benchmark::kMillisecond);
