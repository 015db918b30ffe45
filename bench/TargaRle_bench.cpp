// Run-length Targa writing of a 4096 x 4096 32-bit photo-like image through the cached file
// stream (safe save included), against one fwrite of its raw pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/TargaWriter.h"
#include "imaging/PixelFormat.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/Utf16Text.h"

namespace {

constexpr uint32_t kSide = 4096;

Qel::Imaging::Bitmap<Qel::Allocator>& Photo()
{
    static Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
    if (!bitmap.info.pixels && bitmap.Create(Qel::Imaging::kFormatA8R8G8B8, {kSide, kSide})) {
        const std::vector<uint8_t> pixels = TestSupport::PhotoLikeImage(kSide, kSide, 4, 3);
        std::memcpy(bitmap.info.pixels, pixels.data(), pixels.size());
    }
    return bitmap;
}

void TargaRleOurs(benchmark::State& state)
{
    TestSupport::TempFolder folder;
    auto& bitmap = Photo();
    const std::u16string path = TestSupport::Utf16(folder.File("t.tga"));
    for (auto _ : state) {
        Qel::CachedFileStream<2048> stream;
        Qel::Imaging::TargaWriter::Settings settings;
        settings.stream = &stream;
        settings.rle = 1;
        if (!stream.Open(TestSupport::View(path), Qel::CachedFileStream<2048>::kWrite) ||
            !Qel::Imaging::TargaWriter::Write(settings, bitmap) || !stream.Close())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void TargaRleFwriteRaw(benchmark::State& state)
{
    TestSupport::TempFolder folder;
    auto& bitmap = Photo();
    for (auto _ : state) {
        FILE* file = std::fopen(folder.File("t.raw").c_str(), "wb");
        if (!file) {
            state.SkipWithError("no file");
            return;
        }
        std::fwrite(bitmap.info.pixels, 1, size_t(kSide) * kSide * 4, file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

BENCHMARK(TargaRleOurs)->Name("TargaRle/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TargaRleFwriteRaw)->Name("TargaRle/fwrite_raw")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
