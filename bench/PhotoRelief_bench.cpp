// A photograph dropped onto a new footage. PhotoRelief: a 4000 x 3000 camera-like JPEG (smooth
// gradients under sensor noise, 4:2:0, quality 90) from the first draw of its new footage to the
// end of the footage's first full pass: the decode through the image cache, the default Map
// layer's lattice, depths, positions and collision map, the merged grids and the mesh blocks
// (ours), against the decode of the same file alone, read from disk as the cache reads it
// (decode). The ratio says how much of the wait for a new picture is the picture itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseServices.h"
#include "base/FileStream.h"
#include "base/ProcedureQueue.h"
#include "base/String.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageFile.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/JpegReference.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"

namespace {

using namespace Ostrel::Projects;

constexpr uint32_t kPhotoWidth = 4000;
constexpr uint32_t kPhotoHeight = 3000;
// A pass that has not ended after this long has hung.
constexpr auto kPassLimit = std::chrono::minutes(2);

// The photograph, written once into a folder that goes away with the program; empty when it
// could not be made.
const std::string& PhotoPath()
{
    static TestSupport::TempFolder folder;
    static const std::string path = [] {
        TestJpeg::EncodeOptions options;
        options.width = int(kPhotoWidth);
        options.height = int(kPhotoHeight);
        options.lumaH = options.lumaV = 2; // 4:2:0, as cameras write
        options.quality = 90;
        const std::vector<uint8_t> bytes =
            TestJpeg::Encode(TestSupport::PhotoLikeImage(kPhotoWidth, kPhotoHeight, 3), options);
        if (bytes.empty())
            return std::string();
        const std::string file = folder.File("photo-4000x3000.jpg");
        TestSupport::WriteBytes(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }();
    return path;
}

// Serves the main queue (the draw image's step waits for its image event there) until the
// footage has no pass pending; false after kPassLimit. Sleeps on the queue between posts rather
// than spinning, so that the pass's workers have every processor.
bool Settle(_2DFootage& footage)
{
    const auto deadline = std::chrono::steady_clock::now() + kPassLimit;
    Qel::ProcedureQueue* queue = Qel::GetMainQueue();
    for (;;) {
        queue->Drain();
        if (footage.GetPendingProcessCount() == 0)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        queue->PostEvent().Wait(1);
    }
    queue->Drain();
    return true;
}

void PhotoReliefOurs(benchmark::State& state)
{
    const std::string& path = PhotoPath();
    if (path.empty() || !Qel::StartBaseServices()) {
        state.SkipWithError("the photograph could not be written");
        return;
    }
    Qel::StartBackgroundThread(); // false when another benchmark started it already
    const Qel::String<char16_t> name(Qel::ConstString<char>(path.c_str()));
    for (auto _ : state) {
        // A new project each time, as a dropped picture gets, and nothing cached from before.
        state.PauseTiming();
        ImageCache::Clear();
        auto project = Qel::MakeCounted<Project>();
        auto footage = project ? project->AddFootageToActiveComposite(nullptr, nullptr, nullptr) : nullptr;
        if (!footage || footage->GetLayers().GetCount() != 1) {
            state.SkipWithError("no footage with one layer");
            break;
        }
        footage->GetDrawImage()->SetFileName(name, nullptr);
        state.ResumeTiming();

        footage->EnableProcess(); // what the footage's first draw asks for
        const bool settled = Settle(*footage);

        state.PauseTiming();
        const bool built = settled && footage->mergedGrid.IsValid() && footage->GetMesh() &&
                           footage->GetMesh()->GetBlocks().Count() != 0;
        footage->DisableProcess();
        const bool released = Settle(*footage);
        footage.Reset();
        project.Reset();
        state.ResumeTiming();
        if (!built || !released) {
            state.SkipWithError(settled ? "the pass built no grid or no mesh" : "the pass never ended");
            break;
        }
    }
    ImageCache::Clear();
}

void PhotoReliefDecode(benchmark::State& state)
{
    const std::string& path = PhotoPath();
    if (path.empty()) {
        state.SkipWithError("the photograph could not be written");
        return;
    }
    const Qel::String<char> file(Qel::ConstString<char>(path.c_str()));
    for (auto _ : state) {
        Qel::FileStream stream;
        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        Qel::Imaging::BitmapFileSource source;
        source.stream = &stream;
        if (!stream.Open(file.AsConstString(), Qel::FileStream::kRead) || !Qel::Imaging::ReadBitmapFile(source, bitmap)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.info.pixels);
    }
}

} // namespace

BENCHMARK(PhotoReliefOurs)->Name("PhotoRelief/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhotoReliefDecode)->Name("PhotoRelief/decode")->UseRealTime()->Unit(benchmark::kMillisecond);
