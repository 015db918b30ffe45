// Text boxes under growth and as log panes.
//   TypeGrowth/ours         typing one character per frame into a multi-line Edit with both bars
//                           holding 4,000 lines: the field's input, the root's update and layout
//   TypeGrowth/half         the same with 2,000 lines (a ratio of at least 0.4: near-linear)
//   LogAppend/ours          a log Edit (flags 526) of 1,000 lines: one line appended, the first
//                           erased, the root's layout
//   LogAppend/layout_only   the same append, erase and layout on a bare TextLayout
// No GL: the layouts place their glyph records without drawing.
#include "framework/app/TextLayout.h"
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/RootWindow.h"

#include <benchmark/benchmark.h>

#include "support/GlyphCacheTesting.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr char16_t kLine[] = u"a line of the text box, long enough to matter\n";

// The glyph cache on the pinned test font, without GL textures, for the life of a benchmark.
struct Glyphs {
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    Glyphs() { Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    ~Glyphs()
    {
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

Qel::String<char16_t> Lines(int n)
{
    Qel::String<char16_t> text;
    for (int i = 0; i < n; ++i)
        text.Append(kLine);
    return text;
}

EditPtr PlaceEdit(RootWindow& root, uint32_t flags)
{
    EditPtr edit = Qel::MakeCounted<Edit>(flags);
    edit->SetPositionSpec(0, {Unit::kAt, -0.5f});
    edit->SetPositionSpec(1, {Unit::kAt, -0.5f});
    edit->SetSizeSpec(0, {Unit::kAbsolute, 1.0f});
    edit->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    root.InsertChild(kAppend, edit);
    return edit;
}

void Type(benchmark::State& state, int lines)
{
    Glyphs glyphs;
    RootPtr root = Qel::MakeCounted<RootWindow>();
    EditPtr edit = PlaceEdit(*root, Edit::kHorizontalScroll | Edit::kVerticalScroll);
    EditField* field = edit->GetField();
    field->SetText(Lines(lines));
    field->SetCaret(field->GetLength() / 2);
    if (field->GetLength() == 0)
        state.SkipWithError("no glyphs");
    root->Update();
    root->Layout();
    for (auto _ : state) {
        field->OnText(u"x");
        root->Update();
        root->Layout();
    }
    root.Reset();
}

void TypeGrowthOurs(benchmark::State& state) { Type(state, 4000); }
void TypeGrowthHalf(benchmark::State& state) { Type(state, 2000); }

void LogAppendOurs(benchmark::State& state)
{
    Glyphs glyphs;
    RootPtr root = Qel::MakeCounted<RootWindow>();
    EditPtr edit = PlaceEdit(*root, 526u);
    EditField* field = edit->GetField();
    field->SetText(Lines(1000));
    root->Update();
    root->Layout();
    for (auto _ : state) {
        field->AppendText(kLine);
        field->EraseFirstLine();
        root->Layout();
    }
    root.Reset();
}

void LogAppendLayoutOnly(benchmark::State& state)
{
    Glyphs glyphs;
    Zorbel::TextLayoutRef layout = Qel::MakeCounted<Zorbel::TextLayout>();
    layout->SetText(Lines(1000));
    layout->Layout();
    const uint32_t lineLength = sizeof(kLine) / sizeof(kLine[0]) - 1;
    if (layout->records.Count() == 0)
        state.SkipWithError("no glyphs");
    for (auto _ : state) {
        layout->Append(kLine);
        layout->Erase(0, lineLength);
        layout->Layout();
    }
    layout.Reset();
}

} // namespace

BENCHMARK(TypeGrowthOurs)->Name("TypeGrowth/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeGrowthHalf)->Name("TypeGrowth/half")->Unit(benchmark::kMicrosecond);
BENCHMARK(LogAppendOurs)->Name("LogAppend/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LogAppendLayoutOnly)->Name("LogAppend/layout_only")->Unit(benchmark::kMicrosecond);
