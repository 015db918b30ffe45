// Dragging over the main-window-sized tree, and resizing a panel that holds many windows.
//   DragOver/ours     a frame of 2,000 windows in four panels (1,000 of them drawing) while a
//                     drag runs over it: update with hover, drop-target test and cursor, layout,
//                     render
//   DragOver/idle     the same frame with the pointer moving and no drag
//   AreaResize/ours   an Area holding 2,000 windows made one step wider or narrower per frame:
//                     update and relayout
//   AreaResize/half   the same with 1,000 windows (a ratio of at least 0.4 means near-linear
//                     growth)
// Every iteration ends with glFinish, in a 1280 x 800 window. Needs an X display; skipped
// without one.
#include "BenchGlWindow.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/RootWindow.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <benchmark/benchmark.h>

#include <memory>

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
    parent->AddChild(kAppend, window);
    return window;
}

// 4 panels (each a drag unit), each with 7 groups of 7 rows of 9 leaves, leaves hidden so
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
        WindowPtr panel = Add(root.Get(), {10, 1.0f}, {0, 0}, Style::kDragUnit | Style::kDragArea);
        for (int g = 0; g < kGroups; ++g) {
            WindowPtr group = Add(panel.Get(), {0, 0}, {1, 0}, Style::kRowBreak | Style::kDragArea);
            for (int r = 0; r < kRows; ++r) {
                WindowPtr row = Add(group.Get(), {0, 0}, {1, 0}, Style::kRowBreak | Style::kDragArea);
                for (int l = 0; l < kLeaves; ++l, ++leaf) {
                    WindowPtr w = Add(row.Get(), {15, 0.03f}, {15, 0.012f},
                                      (l + 1 == kLeaves ? Style::kRowBreak : 0) | Style::kDragArea);
                    const bool shown = (leaf + 1) * kShownLeaves / kAllLeaves > leaf * kShownLeaves / kAllLeaves;
                    w->SetVisible(shown);
                }
            }
        }
    }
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

void DragOver(benchmark::State& state, bool dragging)
{
    if (!Open()) {
        state.SkipWithError("no display");
        return;
    }
    RootPtr root = MainWindowTree();
    Zorbel::FrameState& frame = Zorbel::GetFrameState();
    frame = Zorbel::FrameState();
    int i = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        MovePointer(++i);
        frame.inputConsumed = false;
        frame.requestedCursor = 0;
        if (dragging) {
            // Button 0 held while the drag runs.
            frame.input.buttons = frame.input.previousButtons = 1;
            root->dragSource = root->ChildAt(0);
            root->flags_ |= RootWindow::kDragButton0;
        }
        root->Update();
        root->Layout();
        root->Render();
        glFinish();
    }
    frame = Zorbel::FrameState();
}

void AreaResize(benchmark::State& state, int n)
{
    if (!Open()) {
        state.SkipWithError("no display");
        return;
    }
    RootPtr root = Qel::MakeCounted<RootWindow>();
    Qel::IntrusivePtr<Controls::Area> area =
        Qel::MakeCounted<Controls::Area>(Controls::Area::kTitleBar | Controls::Area::kResizable);
    area->SetPositionSpec(0, {Unit::kAt, -0.8f});
    area->SetPositionSpec(1, {Unit::kAt, -0.5f});
    area->SetSizeSpec(0, {Unit::kAbsolute, 1.0f});
    area->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    root->InsertChild(kAppend, area);
    for (int k = 0; k < n; ++k)
        Add(area.Get(), {15, 0.01f}, {15, 0.0004f}, k % 40 == 39 ? Style::kRowBreak : 0);
    root->Layout();
    Zorbel::GetFrameState() = Zorbel::FrameState();
    int i = 0;
    for (auto _ : state) {
        // One edge step per frame, back and forth.
        area->SetSizeSpec(0, {Unit::kAbsolute, 1.0f + 0.002f * static_cast<float>(++i % 2)});
        root->Update();
        root->Layout();
        glFinish();
    }
}

void DragOverOurs(benchmark::State& state) { DragOver(state, true); }
void DragOverIdle(benchmark::State& state) { DragOver(state, false); }
void AreaResizeOurs(benchmark::State& state) { AreaResize(state, 2000); }
void AreaResizeHalf(benchmark::State& state) { AreaResize(state, 1000); }

} // namespace

BENCHMARK(DragOverOurs)->Name("DragOver/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DragOverIdle)->Name("DragOver/idle")->Unit(benchmark::kMillisecond);
BENCHMARK(AreaResizeOurs)->Name("AreaResize/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AreaResizeHalf)->Name("AreaResize/half")->Unit(benchmark::kMillisecond);
