// Growth of scrolling a long list: a scrolling Div of Text rows scrolled by one wheel step
// (two scroll steps) per frame, each frame the root's update and layout.
//   ScrollGrowth/ours   4,000 rows
//   ScrollGrowth/half   2,000 rows (a ratio of at least 0.4 means near-linear growth)
// No GL: the rows lay out their glyph records without drawing.
#include "framework/widgets/Div.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/Text.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

void Scroll(benchmark::State& state, int rows)
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    DivPtr div = Qel::MakeCounted<Div>(Div::kVerticalScroll);
    div->SetPositionSpec(0, {Unit::kAt, -0.5f});
    div->SetPositionSpec(1, {Unit::kAt, -0.5f});
    div->SetSizeSpec(0, {Unit::kAbsolute, 1.0f});
    div->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    root->InsertChild(kAppend, div);
    for (int i = 0; i < rows; ++i) {
        Qel::IntrusivePtr<Controls::Text> row = Qel::MakeCounted<Controls::Text>(u"row of the list");
        row->SetStyleBits(Style::kRowBreak, true);
        div->AddChild(kAppend, row);
    }
    root->Update();
    root->Layout();
    ScrollBar* bar = div->GetVerticalBar();
    for (auto _ : state) {
        const ScrollBar::Range& r = bar->GetRange();
        if (bar->GetValue() >= r.maximum - r.page)
            bar->SetValue(0.0f);
        else
            bar->SetValue(ScrollBar::Snap(r, bar->GetValue(), 2 * r.step));
        root->Update();
        root->Layout();
    }
    root.Reset();
}

void ScrollGrowthOurs(benchmark::State& state) { Scroll(state, 4000); }
void ScrollGrowthHalf(benchmark::State& state) { Scroll(state, 2000); }

} // namespace

BENCHMARK(ScrollGrowthOurs)->Name("ScrollGrowth/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollGrowthHalf)->Name("ScrollGrowth/half")->Unit(benchmark::kMicrosecond);
