// Movie writing: 60 full-size frames to a file through the AVI writer, uncompressed against one
// plain write per frame (synced, as every save is), and as Motion JPEG against libjpeg-turbo
// compressing the same frames into memory.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "export/AviWriter.h"
#include "platform/File.h"
#include "support/MovieFrames.h"

namespace {

using namespace Ostrel::Export;

constexpr uint32_t kFrames = 60;
const VideoFrameFormat kFormat{1920, 1080, 5760};

// A few distinct frames, repeated: making 60 would dominate the set-up.
const std::vector<std::vector<uint8_t>>& Frames()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> made;
        for (uint32_t i = 0; i < 4; ++i)
            made.push_back(TestSupport::MakeMovieFrame(kFormat, i));
        return made;
    }();
    return frames;
}

std::string BenchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void WriteMovie(benchmark::State& state, VideoCompressorKind kind, const char* name)
{
    const auto& frames = Frames();
    auto compressor = CreateVideoCompressor({kind, 85});
    const std::string path = BenchPath(name);
    for (auto _ : state) {
        AviWriter writer;
        bool ok = writer.Open(path, kFormat, kFrames, *compressor);
        for (uint32_t i = 0; ok && i < kFrames; ++i)
            ok = writer.WriteFrame(frames[i % frames.size()].data());
        if (!ok || !writer.Finish())
            state.SkipWithError("the movie could not be written");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kFormat.stride * kFormat.height);
}

void AviWriteOurs(benchmark::State& state)
{
    WriteMovie(state, VideoCompressorKind::kUncompressed, "ostrel-bench-raw.avi");
}

void AviWriteFrames(benchmark::State& state)
{
    const auto& frames = Frames();
    const std::string path = BenchPath("ostrel-bench-frames.bin");
    const size_t frameBytes = size_t(kFormat.stride) * kFormat.height;
    for (auto _ : state) {
        Platform::File file;
        bool ok = file.Open(path, Platform::File::kWrite);
        for (uint32_t i = 0; ok && i < kFrames; ++i)
            ok = file.Write(frames[i % frames.size()].data(), frameBytes, nullptr);
        if (!ok || !file.Sync() || !file.Close())
            state.SkipWithError("the frames could not be written");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * frameBytes);
}

void MjpegWriteOurs(benchmark::State& state)
{
    WriteMovie(state, VideoCompressorKind::kMotionJpeg, "ostrel-bench-mjpeg.avi");
}

struct JumpingError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// One frame into memory, as a program using libjpeg-turbo directly would; the set-up of every
// frame is included, as it is in ours.
bool CompressFrame(jpeg_compress_struct& info, JumpingError& error, const uint8_t* dib, size_t& total)
{
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(error.jump)) {
        std::free(out);
        return false;
    }
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = kFormat.width;
    info.image_height = kFormat.height;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(dib + size_t(kFormat.height - 1 - info.next_scanline) * kFormat.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    total += outSize;
    std::free(out);
    return true;
}

void MjpegWriteLibjpegTurbo(benchmark::State& state)
{
    const auto& frames = Frames();
    jpeg_compress_struct info;
    JumpingError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JumpingError*>(common->err)->jump, 1);
    };
    jpeg_create_compress(&info);
    size_t total = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFrames; ++i)
            if (!CompressFrame(info, error, frames[i % frames.size()].data(), total)) {
                state.SkipWithError("libjpeg-turbo failed");
                break;
            }
    }
    jpeg_destroy_compress(&info);
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kFormat.stride * kFormat.height);
}

BENCHMARK(AviWriteOurs)->Name("AviWrite/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AviWriteFrames)->Name("AviWrite/write_frames")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MjpegWriteOurs)->Name("MjpegWrite/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MjpegWriteLibjpegTurbo)->Name("MjpegWrite/libjpeg_turbo")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
