// One frame of the 3D view over a 4000 x 3000 photograph with relief, seen whole through the
// footage's camera in a 1024 x 768 window, every tile uploaded: the mesh drawn as the view draws
// it, from the coarser vertex sets where its vertices stand below a pixel apart (ours), against
// the same mesh drawn from every vertex (full). Each frame ends in glFinish, so a software
// renderer's work counts whole. Run it under Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchGlWindow.h"
#include "base/BaseServices.h"
#include "base/ProcedureQueue.h"
#include "base/String.h"
#include "imaging/ImageCache.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/JpegReference.h"
#include "support/ReliefView.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"

namespace {

using namespace Ostrel::Projects;

constexpr uint32_t kPhotoWidth = 4000;
constexpr uint32_t kPhotoHeight = 3000;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr auto kPassLimit = std::chrono::minutes(3);

struct ReliefScene {
    std::unique_ptr<Platform::AppWindow> window;
    TestSupport::TempFolder folder;
    Qel::IntrusivePtr<Project> project;
    Qel::IntrusivePtr<_2DFootage> footage;
    double nearest = 1.0, farthest = 2.0;
    std::string failure;

    // Serves the main queue (a pass waits there for the image event) and uploads what the passes
    // finish, as the view's frames do, until no pass is pending.
    bool Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPassLimit;
        Qel::ProcedureQueue* queue = Qel::GetMainQueue();
        for (;;) {
            queue->Drain();
            if (const auto mesh = footage->GetMesh())
                mesh->UploadFinished();
            if (footage->GetPendingProcessCount() == 0)
                break;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            queue->PostEvent().Wait(1);
        }
        queue->Drain();
        if (const auto mesh = footage->GetMesh())
            mesh->UploadFinished();
        return true;
    }

    bool Build()
    {
        window = Bench::OpenGlBenchWindow(kWindowWidth, kWindowHeight);
        if (!window)
            return Fail("no display");
        if (!Qel::StartBaseServices())
            return Fail("no base services");
        Qel::StartBackgroundThread(); // false when another benchmark started it already
        TestJpeg::EncodeOptions options;
        options.width = int(kPhotoWidth);
        options.height = int(kPhotoHeight);
        options.lumaH = options.lumaV = 2;
        options.quality = 90;
        const std::vector<uint8_t> bytes =
            TestJpeg::Encode(TestSupport::PhotoLikeImage(kPhotoWidth, kPhotoHeight, 3), options);
        const std::string path = folder.File("photo-4000x3000.jpg");
        if (bytes.empty() || !TestSupport::WriteBytes(path, std::string(bytes.begin(), bytes.end())))
            return Fail("the photograph could not be written");
        ImageCache::Clear();
        project = Qel::MakeCounted<Project>();
        footage = project ? project->AddFootageToActiveComposite(nullptr, nullptr, nullptr) : nullptr;
        if (!footage || footage->GetLayers().GetCount() != 1)
            return Fail("no footage with one layer");
        footage->GetDrawImage()->SetFileName(Qel::String<char16_t>(Qel::ConstString<char>(path.c_str())), nullptr);
        footage->EnableProcess();
        if (!Settle())
            return Fail("the first pass never ended");
        if (!TestSupport::ShapeRelief(footage->GetLayers().At(0), 0.1) || !Settle())
            return Fail("no relief");
        const auto mesh = footage->GetMesh();
        if (!mesh || mesh->GetBlocks().Count() < 150 || mesh->GetFinishedCount() != 0)
            return Fail("the mesh is not built and uploaded");
        TestSupport::FootageDepthRange(*footage, nearest, farthest);
        return true;
    }
    bool Fail(const char* why)
    {
        failure = why;
        return false;
    }

    // One frame of the view: the whole picture, depth-tested and textured as the view draws it.
    void DrawFrame()
    {
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        TestSupport::LookThroughFootageCamera(*footage, kWindowWidth, kWindowHeight, 0, 0, kPhotoWidth, kPhotoHeight,
                                              nearest, farthest);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        footage->GetMesh()->Draw();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }
};

ReliefScene* Scene()
{
    static ReliefScene* scene = [] {
        auto* made = new ReliefScene; // kept for the program's life: its GL names die with it
        made->Build();
        return made;
    }();
    return scene;
}

void Measure(benchmark::State& state, bool everyVertex)
{
    ReliefScene* scene = Scene();
    if (!scene->failure.empty()) {
        state.SkipWithError(scene->failure.c_str());
        return;
    }
    scene->window->MakeCurrent();
    const auto mesh = scene->footage->GetMesh();
    mesh->SetDrawEveryVertex(everyVertex);
    // Warm-up frames: the first makes and uploads the shared index sets, and the renderer
    // compiles its shaders for the view's state.
    const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do
        scene->DrawFrame();
    while (std::chrono::steady_clock::now() < warm);
    for (auto _ : state)
        scene->DrawFrame();
    state.counters["level"] = double(mesh->GetDrawnLevel());
    mesh->SetDrawEveryVertex(false);
}

void ViewDrawOurs(benchmark::State& state) { Measure(state, false); }
void ViewDrawFull(benchmark::State& state) { Measure(state, true); }

} // namespace

BENCHMARK(ViewDrawOurs)->Name("ViewDraw/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ViewDrawFull)->Name("ViewDraw/full")->UseRealTime()->Unit(benchmark::kMillisecond);
