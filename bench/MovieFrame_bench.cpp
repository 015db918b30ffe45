// The movie export's per-frame pixel work at 1920 x 1080 with double-size sampling.
// MovieFramePost: a 3840 x 2160 RGBA read-back turned into a 1920 x 1080 bottom-up 24-bit frame
// (colour swap, conversion, 2 x 2 reduction, its rows shared among the first worker pool as in
// the exporter) against one memcpy of the read-back bitmap.
// FrameReadBack: resolving a 3840 x 2160 4-sample target and reading it through ReadBack against
// the same resolve followed by one plain glReadPixels into a malloc'd buffer. The second needs
// an X display and is skipped without one.
#include "base/BaseServices.h"
#include "export/MovieFrameConversion.h"
#include "export/OffscreenTarget.h"
#include "export/VideoCompressor.h"
#include "framework/app/GlEntryPoints.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace Qel::Imaging;
using Target = Ostrel::Projects::Project::SimpleMovieExporter::OffscreenTarget;

constexpr uint32_t kRenderWidth = 3840, kRenderHeight = 2160;
constexpr uint32_t kOutputWidth = 1920, kOutputHeight = 1080;

struct PostInput {
    Bitmap<Qel::Allocator> readBack;
    Bitmap<Qel::Allocator> output;
    PostInput()
    {
        readBack.Create(kFormatA8B8G8R8, {kRenderWidth, kRenderHeight}, kRenderWidth * 4);
        output.Create(kFormatR8G8B8, {kOutputWidth, kOutputHeight}, uint32_t(Ostrel::Export::DibStride(kOutputWidth)));
        std::mt19937 random(130);
        auto* p = static_cast<uint32_t*>(readBack.info.pixels);
        for (size_t i = 0; i < size_t(kRenderWidth) * kRenderHeight; ++i)
            p[i] = uint32_t(random());
    }
};

PostInput& Input()
{
    static PostInput input;
    return input;
}

// The pool the exporter shares a frame's rows with.
Qel::Threading::ThreadPool* FirstPool()
{
    static Qel::Threading::ThreadPool* pool = [] {
        Qel::StartBaseServices();
        return Qel::GetFirstWorkerPool();
    }();
    return pool;
}

void MovieFramePostOurs(benchmark::State& state)
{
    PostInput& in = Input();
    Qel::Threading::ThreadPool* pool = FirstPool();
    for (auto _ : state) {
        Ostrel::Export::ConvertReadBackToDib(in.readBack.info, in.output.info, true, pool);
        benchmark::DoNotOptimize(in.output.info.pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MovieFramePostOurs)->Name("MovieFramePost/ours")->Unit(benchmark::kMillisecond);

void MovieFramePostMemcpy(benchmark::State& state)
{
    PostInput& in = Input();
    const size_t bytes = size_t(kRenderWidth) * kRenderHeight * 4;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
    std::memset(copy.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(copy.get(), in.readBack.info.pixels, bytes);
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MovieFramePostMemcpy)->Name("MovieFramePost/memcpy")->Unit(benchmark::kMillisecond);

// One window with a GL context and the framebuffer entry points; null without a display.
Platform::AppWindow* Context()
{
    static std::unique_ptr<Platform::AppWindow> window;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (Platform::StartVideo()) {
            window = Platform::AppWindow::Create("movie bench", Platform::GlFormat{false, 32, 24, 8});
            if (window) {
                window->MakeCurrent();
                glewExperimental = GL_TRUE;
                glewInit();
                glGetError();
                Zorbel::LoadBufferObjectTable();
                if (!Zorbel::LoadFramebufferTable())
                    window.reset();
            }
        }
    }
    if (window)
        window->MakeCurrent();
    return window.get();
}

// Draws something into the bound framebuffer so the resolve has samples to average.
void DrawScene(uint32_t width, uint32_t height)
{
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLES);
    glColor3ub(255, 128, 0);
    glVertex2f(-0.9f, -0.8f);
    glVertex2f(0.8f, -0.3f);
    glVertex2f(0.1f, 0.9f);
    glEnd();
}

void FrameReadBackOurs(benchmark::State& state)
{
    if (!Context()) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    if (!target.Create(kRenderWidth, kRenderHeight, 0x2A02)) {
        state.SkipWithError("no 4-sample target");
        return;
    }
    target.BindForDrawing();
    DrawScene(kRenderWidth, kRenderHeight);
    Bitmap<Qel::Allocator> readBack;
    readBack.Create(kFormatA8B8G8R8, {kRenderWidth, kRenderHeight}, kRenderWidth * 4);
    for (auto _ : state) {
        if (!target.ReadBack(readBack, {0, 0, kRenderWidth, kRenderHeight}))
            state.SkipWithError("read-back failed");
        benchmark::DoNotOptimize(readBack.info.pixels);
    }
    Zorbel::GetFramebufferTable().glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
BENCHMARK(FrameReadBackOurs)->Name("FrameReadBack/ours")->Unit(benchmark::kMillisecond);

void FrameReadBackGlReadPixels(benchmark::State& state)
{
    if (!Context()) {
        state.SkipWithError("no display");
        return;
    }
    const Zorbel::FramebufferTable& gl = Zorbel::GetFramebufferTable();
    const GLsizei w = kRenderWidth, h = kRenderHeight;
    GLuint buffers[3] = {}, framebuffers[2] = {};
    gl.glGenRenderbuffers(3, buffers);
    gl.glGenFramebuffers(2, framebuffers);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, w, h);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, w, h);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, buffers[2]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, w, h);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    DrawScene(kRenderWidth, kRenderHeight);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[2]);
    void* pixels = std::malloc(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (auto _ : state) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        gl.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        benchmark::DoNotOptimize(pixels);
    }
    std::free(pixels);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(2, framebuffers);
    gl.glDeleteRenderbuffers(3, buffers);
}
BENCHMARK(FrameReadBackGlReadPixels)->Name("FrameReadBack/glReadPixels")->Unit(benchmark::kMillisecond);

} // namespace
