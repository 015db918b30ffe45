// Growth of the tree view's per-frame work with its size: each frame the root's update and
// layout after one keyboard or pointer step, in an expanded tree of folders of 20 items.
//   TreeNavigate/ours     one Down key per frame, 200 folders with a vertical bar
//   TreeNavigate/half     the same with 100 folders (a ratio of at least 0.4 means near-linear growth)
//   TreeShiftSelect/ours  a click on the first row, then Shift+click on the last, in the 200-folder
//                         multi-select tree with a k8 listener
//   TreeShiftSelect/half  the 100-folder tree
// No GL: the rows lay out without drawing.
#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Tree.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint32_t kDown = 40;

TreePtr Build(RootWindow* root, uint32_t flags, int folders)
{
    TreePtr tree = Qel::MakeCounted<Tree>(flags);
    tree->SetPositionSpec(0, {Unit::kAt, -0.5f});
    tree->SetPositionSpec(1, {Unit::kAt, -0.5f});
    tree->SetSizeSpec(0, {Unit::kAbsolute, 1.0f});
    tree->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    root->InsertChild(kAppend, tree);
    for (int f = 0; f < folders; ++f) {
        TreeFolderPtr folder = Qel::MakeCounted<TreeFolder>();
        for (int i = 0; i < 20; ++i)
            folder->AddChild(kAppend, Qel::MakeCounted<TreeItem>());
        tree->AddChild(kAppend, folder);
        folder->Expand();
    }
    root->Update();
    root->Layout();
    return tree;
}

void Navigate(benchmark::State& state, int folders)
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    TreePtr tree = Build(root.Get(), Tree::kVerticalBar, folders);
    root->focus = tree.Get();
    const uint32_t last = tree->GetRows().Count() - 1;
    for (auto _ : state) {
        if (tree->IndexOfCurrent() == last)
            tree->SetCurrent(nullptr, true);
        tree->OnKeyInput(kDown);
        root->Update();
        root->Layout();
    }
    tree.Reset();
    root.Reset();
}

struct Counter {
    uint64_t selected = 0;
    bool Selected(Tree&, TreeElement*)
    {
        ++selected;
        return false;
    }
};

void ShiftSelect(benchmark::State& state, int folders)
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    TreePtr tree = Build(root.Get(), Tree::kMultiSelect, folders);
    Counter counter;
    tree->elementSelectedEvent.Connect(&counter, &Counter::Selected);
    Zorbel::InputSample& in = Zorbel::GetFrameState().input;
    TreeElement* first = tree->GetRows()[0];
    TreeElement* lastRow = tree->GetRows()[tree->GetRows().Count() - 1];
    for (auto _ : state) {
        in.keys[in.currentTable][Zorbel::Keys::kLeftShift] = 0;
        tree->OnElementClick(first, 0);
        root->Update();
        root->Layout();
        in.keys[in.currentTable][Zorbel::Keys::kLeftShift] = Zorbel::InputSample::kDown;
        tree->OnElementClick(lastRow, 0);
        root->Update();
        root->Layout();
    }
    in.keys[in.currentTable][Zorbel::Keys::kLeftShift] = 0;
    benchmark::DoNotOptimize(counter.selected);
    tree.Reset();
    root.Reset();
}

void TreeNavigateOurs(benchmark::State& state) { Navigate(state, 200); }
void TreeNavigateHalf(benchmark::State& state) { Navigate(state, 100); }
void TreeShiftSelectOurs(benchmark::State& state) { ShiftSelect(state, 200); }
void TreeShiftSelectHalf(benchmark::State& state) { ShiftSelect(state, 100); }

} // namespace

BENCHMARK(TreeNavigateOurs)->Name("TreeNavigate/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeNavigateHalf)->Name("TreeNavigate/half")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeShiftSelectOurs)->Name("TreeShiftSelect/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeShiftSelectHalf)->Name("TreeShiftSelect/half")->Unit(benchmark::kMicrosecond);
