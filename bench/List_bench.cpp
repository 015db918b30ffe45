// Growth of the list view's per-frame work with its length: each frame one Page Down key, then the
// root's update and layout, in a list with a vertical bar.
//   ListPage/ours  4,000 rows
//   ListPage/half  2,000 rows (a ratio of at least 0.4 means near-linear growth)
// No GL: the rows lay out without drawing.
#include "framework/widgets/List.h"
#include "framework/widgets/RootWindow.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint32_t kPageDown = 34;

void Page(benchmark::State& state, int rows)
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    ListPtr list = Qel::MakeCounted<List>(List::kAutoColumn | List::kNoHeader | List::kVerticalBar);
    list->SetPositionSpec(0, {Unit::kAt, -0.5f});
    list->SetPositionSpec(1, {Unit::kAt, -0.5f});
    list->SetSizeSpec(0, {Unit::kAbsolute, 1.0f});
    list->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    root->InsertChild(kAppend, WindowPtr(list.Get()));
    for (int i = 0; i < rows; ++i) {
        const std::u16string label = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        list->AddRow(Qel::ConstString<char16_t>(label.c_str()), BindKey(static_cast<uint32_t>(i)));
    }
    root->focus = list.Get();
    root->Update();
    root->Layout();
    ListRow* last = list->RowAt(list->CountRows() - 1);
    for (auto _ : state) {
        if (list->GetCurrentRow() == last)
            list->SetCurrentRow(nullptr, true);
        list->OnKeyInput(kPageDown);
        root->Update();
        root->Layout();
    }
    list.Reset();
    root.Reset();
}

void ListPageOurs(benchmark::State& state) { Page(state, 4000); }
void ListPageHalf(benchmark::State& state) { Page(state, 2000); }

} // namespace

BENCHMARK(ListPageOurs)->Name("ListPage/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListPageHalf)->Name("ListPage/half")->Unit(benchmark::kMicrosecond);
