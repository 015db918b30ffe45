// Leaving nested clipping levels: 50 clipping windows at level 2 inside one level-1 parent (each
// leaves its level with a full-window quad) against the same 50 windows at level 1 (each leaves
// with one stencil clear), in a 1280 x 800 window. Needs an X display; skipped without one.
#include "BenchGlWindow.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 1280, kHeight = 800, kWindows = 50;

namespace Clip = Zorbel::Display::StencilClip;

std::unique_ptr<Platform::AppWindow>& Window()
{
    static std::unique_ptr<Platform::AppWindow> window;
    return window;
}

bool Open()
{
    if (Window())
        return true;
    Window() = Bench::OpenGlBenchWindow(kWidth, kHeight);
    if (!Window())
        return false;
    Zorbel::ResetGlStateStack();
    Zorbel::GetGlStateStack().SetTexture2D(false);
    Clip::Reset();
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}

void Rect(float x, float y, float w, float h)
{
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(w, h, 1);
    Zorbel::Draw::DrawBuffer(Zorbel::Draw::UnitSquareBuffer, GL_QUADS, 4);
    glPopMatrix();
}

void ClipWindow(float x, float y, float w, float h)
{
    Clip::BeginMask(true);
    Rect(x, y, w, h);
    Clip::EndMask();
    Clip::Push();
    glColor4ub(200, 100, 50, 255);
    Rect(x - 10, y - 10, w + 20, h + 20);
    Clip::Pop();
}

void Windows()
{
    for (int i = 0; i < kWindows; ++i)
        ClipWindow(20.0f + (i % 10) * 120.0f, 20.0f + (i / 10) * 150.0f, 100, 120);
}

void StencilNested(benchmark::State& state, bool nested)
{
    if (!Open()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (nested) {
            Clip::BeginMask(true);
            Rect(5, 5, kWidth - 10, kHeight - 10);
            Clip::EndMask();
            Clip::Push();
            Windows();
            Clip::Pop();
        } else {
            Windows();
        }
        glFinish();
    }
}

void StencilNestedOurs(benchmark::State& state) { StencilNested(state, true); }
void StencilNestedFlat(benchmark::State& state) { StencilNested(state, false); }

} // namespace

BENCHMARK(StencilNestedOurs)->Name("StencilNested/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(StencilNestedFlat)->Name("StencilNested/flat")->Unit(benchmark::kMillisecond);
