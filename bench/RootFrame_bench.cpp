// The root window's frame on a main-window-sized tree, and the growth of a forced relayout.
//   RootFrame/ours            a steady frame of 2,000 windows in four panels nested four deep,
//                             1,000 of them visible and each drawing one flat quad: update with
//                             the pointer moving, layout without relayout, render
//   RootFrame/plain_quads     the same 1,000 quads through the shared unit-square buffer alone
//   RootFrameRelayout/ours    the steady frame with a relayout requested
//   RootFrameRelayout/plain_quads
//   LayoutGrowth/ours         forced relayout of 4,000 windows, 3,000 of them one column of rows
//   LayoutGrowth/half         the same shape with 2,000 windows (a ratio of at least 0.4 means
//                             near-linear growth)
// Every iteration ends with glFinish, in a 1280 x 800 window. Needs an X display; skipped
// without one.
#include "BenchGlWindow.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/RootWindow.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Zorbel::Windows;

constexpr int kWidth = 1280, kHeight = 800;
constexpr uint32_t kAppend = 0xFFFFFFFFu;

std::unique_ptr<Platform::AppWindow>& Window()
{
    static std::unique_ptr<Platform::AppWindow> window;
    return window;
}

bool Open()
{
    return Bench::BeginUiBench(Window(), kWidth, kHeight);
}

// A window that draws one flat quad of its colour.
class Flat : public IWindow {
public:
    void Draw() override
    {
        uint32_t c = 0;
        ModulateColor(c);
        Bench::DrawFlatQuad(this, c);
    }
};

WindowPtr Add(IWindow* parent, LayoutSpec w, LayoutSpec h, uint32_t style = 0)
{
    WindowPtr window(Qel::New<Flat>());
    window->SetSizeSpec(0, w);
    window->SetSizeSpec(1, h);
    window->SetStyleBits(style, true);
    window->SetColour(0xFF000000u | (0x010203u * (parent->ChildCount() % 64 + 64)));
    parent->InsertChild(kAppend, window);
    return window;
}

// 4 panels, each with 7 groups of 7 rows of 9 leaves (1,992 windows), with leaves hidden so
// that 1,000 windows draw.
RootPtr MainWindowTree()
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    constexpr int kPanels = 4, kGroups = 7, kRows = 7, kLeaves = 9;
    constexpr int kContainers = kPanels * (1 + kGroups + kGroups * kRows);
    constexpr int kAllLeaves = kPanels * kGroups * kRows * kLeaves;
    constexpr int kShownLeaves = 1000 - kContainers;
    int leaf = 0;
    for (int p = 0; p < kPanels; ++p) {
        WindowPtr panel = Add(root.Get(), {10, 1.0f}, {0, 0});
        for (int g = 0; g < kGroups; ++g) {
            WindowPtr group = Add(panel.Get(), {0, 0}, {1, 0}, Style::kRowBreak);
            for (int r = 0; r < kRows; ++r) {
                WindowPtr row = Add(group.Get(), {0, 0}, {1, 0}, Style::kRowBreak);
                for (int l = 0; l < kLeaves; ++l, ++leaf) {
                    WindowPtr w = Add(row.Get(), {15, 0.03f}, {15, 0.012f}, l + 1 == kLeaves ? Style::kRowBreak : 0);
                    // Spread the shown leaves evenly.
                    const bool shown = (leaf + 1) * kShownLeaves / kAllLeaves > leaf * kShownLeaves / kAllLeaves;
                    w->SetVisible(shown);
                }
            }
        }
    }
    root->Layout();
    return root;
}

// n windows: three quarters one column of rows, the rest in a flowing panel beside it.
RootPtr ColumnTree(int n)
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    WindowPtr column = Add(root.Get(), {10, 0.5f}, {0, 0});
    for (int i = 0; i < n * 3 / 4 - 2; ++i)
        Add(column.Get(), {0, 0}, {15, 0.0004f}, Style::kRowBreak);
    WindowPtr panel = Add(root.Get(), {10, 0.5f}, {0, 0});
    for (int i = 0; i < n / 4; ++i)
        Add(panel.Get(), {15, 0.01f}, {15, 0.01f}, i % 20 == 19 ? Style::kRowBreak : 0);
    root->Layout();
    return root;
}

void MovePointer(int i)
{
    float* p = Zorbel::StereoCursor::GetState().position;
    const float td = GetUiScale();
    p[0] = (static_cast<float>(i % 200) / 100.0f - 1.0f) * td;
    p[1] = (static_cast<float>(i % 130) / 100.0f - 0.65f) * td;
    p[2] = -6.0f;
}

void RootFrame(benchmark::State& state, bool relayout)
{
    if (!Open()) {
        state.SkipWithError("no display");
        return;
    }
    RootPtr root = MainWindowTree();
    int i = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        MovePointer(++i);
        root->Update();
        if (relayout)
            root->RequestRelayout();
        root->Layout();
        root->Render();
        glFinish();
    }
}

void PlainQuads(benchmark::State& state)
{
    if (!Open()) {
        state.SkipWithError("no display");
        return;
    }
    RootPtr root = MainWindowTree();
    std::vector<IWindow*> drawn;
    std::vector<IWindow*> stack{root.Get()};
    while (!stack.empty()) {
        IWindow* w = stack.back();
        stack.pop_back();
        if (!w->HasState(State::kVisible))
            continue;
        if (w != root.Get())
            drawn.push_back(w);
        for (uint32_t c = 0; c < w->ChildCount(); ++c)
            stack.push_back(w->ChildAt(c));
    }
    Zorbel::GlStateStack& gl = Zorbel::GetGlStateStack();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.SetBlend(true);
        gl.SetTexture2D(false);
        glPushMatrix();
        glTranslatef(0, 0, -6.0f);
        const float s = GetUiScale();
        glScalef(s, s, s);
        for (IWindow* w : drawn)
            Bench::DrawFlatQuad(w, w->GetColour());
        glPopMatrix();
        glFinish();
    }
    state.counters["quads"] = static_cast<double>(drawn.size());
}

void LayoutGrowth(benchmark::State& state, int n)
{
    if (!Open()) {
        state.SkipWithError("no display");
        return;
    }
    RootPtr root = ColumnTree(n);
    for (auto _ : state) {
        root->RequestRelayout();
        root->Layout();
        glFinish();
    }
}

void RootFrameOurs(benchmark::State& state) { RootFrame(state, false); }
void RootFrameRelayoutOurs(benchmark::State& state) { RootFrame(state, true); }
void LayoutGrowthOurs(benchmark::State& state) { LayoutGrowth(state, 4000); }
void LayoutGrowthHalf(benchmark::State& state) { LayoutGrowth(state, 2000); }

} // namespace

BENCHMARK(RootFrameOurs)->Name("RootFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQuads)->Name("RootFrame/plain_quads")->Unit(benchmark::kMillisecond);
BENCHMARK(RootFrameRelayoutOurs)->Name("RootFrameRelayout/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQuads)->Name("RootFrameRelayout/plain_quads")->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutGrowthOurs)->Name("LayoutGrowth/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutGrowthHalf)->Name("LayoutGrowth/half")->Unit(benchmark::kMillisecond);
