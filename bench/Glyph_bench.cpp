// Glyph rasterising, slot lookup and text layout with the pinned test font.
//   GlyphRasterise: 512 full-width characters through the raster step, the separable outline
//                   against the per-pixel 13 x 13 stamp.
//   GlyphLookup:    the slot of every unit of a 2,000-unit Latin and kana text whose characters
//                   lie on 8 full pages, through the index against a walk over every slot.
//   TextLayout:     SetText, layout and buffer fill of that text while 8 full pages of other
//                   characters exist, against the same while one such page exists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/app/CharWidth.h"
#include "framework/app/GlyphCache.h"
#include "framework/app/TextLayout.h"
#include "support/LiteralGlyphStamp.h"
#include "support/TestFonts.h"

namespace {

using namespace Zorbel;

TestSupport::TestFontConfig& Fonts()
{
    static TestSupport::TestFontConfig fonts({TestSupport::GothicFontFile()});
    return fonts;
}

void RasteriseBench(benchmark::State& state, GlyphCellBuilder builder)
{
    GlyphRasteriser raster;
    if (!raster.Create(GlyphFontSource{"monospace", Fonts().File().c_str()})) {
        state.SkipWithError(raster.Error());
        return;
    }
    std::vector<char16_t> characters;
    std::vector<uint16_t> words;
    for (uint32_t i = 0; characters.size() < 512; ++i) {
        const char16_t c = char16_t(0x4E00 + i);
        if (raster.FullWidthFont().Faces().FaceFor(c) < 0)
            continue;
        characters.push_back(c);
        words.push_back(uint16_t(characters.size() - 1));
    }
    Qel::Imaging::Bitmap<Qel::Allocator> staging;
    staging.Create(21, Qel::Imaging::Size{32, 32 * 512});
    for (auto _ : state) {
        raster.Rasterise(characters.data(), words.data(), 512, staging.info, 0, 512, GlyphColours{}, builder);
        benchmark::DoNotOptimize(staging.info.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 512);
}

void GlyphRasterise_ours(benchmark::State& state) { RasteriseBench(state, &BuildGlyphCell); }
void GlyphRasterise_literal_stamp(benchmark::State& state) { RasteriseBench(state, &TestSupport::BuildGlyphCellLiteral); }
BENCHMARK(GlyphRasterise_ours)->Name("GlyphRasterise/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GlyphRasterise_literal_stamp)->Name("GlyphRasterise/literal_stamp")->Unit(benchmark::kMillisecond);

// The 2,000-unit text: Latin letters and kana, repeated.
const std::u16string& LookupText()
{
    static std::u16string text = [] {
        std::u16string t;
        const std::u16string part = u"The quick brown fox ひらがなとカタカナのまじったぶんしょう jumps over the lazy dog ";
        while (t.size() < 2000)
            t += part;
        t.resize(2000);
        return t;
    }();
    return text;
}

// Fills the program's cache: `fullPages` full-width pages whose last one holds the text's kana,
// the others filled with kanji, and a half-width page with the text's Latin letters.
void PreparePages(uint32_t fullPages, std::vector<GlyphPageRef>& held)
{
    GlyphCache& cache = GlyphCache::Global();
    held.clear();
    cache.ForgetPages();
    GlyphCacheSettings settings;
    settings.useGl = false;
    cache.Configure(settings);
    const GlyphStyleKey key{};
    uint32_t slot = 0;
    uint32_t next = 0;
    const uint32_t fillers = (fullPages - 1) * 225;
    for (uint32_t i = 0; i < fillers; ++i)
        held.push_back(cache.FindOrAllocSlot(key, char16_t(0x4E00 + next++), false, slot));
    for (char16_t c : LookupText())
        if (!IsBlankGlyph(c))
            held.push_back(cache.FindOrAllocSlot(key, c, IsHalfWidthChar(c), slot));
    // Top the last full-width page up so that every full-width page is full.
    GlyphPage* last = nullptr;
    for (uint32_t p = 0; p < cache.PageCount(); ++p)
        if (!cache.Page(p)->IsHalfWidth())
            last = cache.Page(p);
    for (uint32_t s = 0; last && s < last->slots.Count(); ++s)
        if (last->slots[s].character == 0)
            held.push_back(cache.FindOrAllocSlot(key, char16_t(0x4E00 + next++), false, slot));
}

void GlyphLookup_ours(benchmark::State& state)
{
    std::vector<GlyphPageRef> held;
    PreparePages(8, held);
    GlyphCache& cache = GlyphCache::Global();
    const GlyphStyleKey key{};
    const std::u16string& text = LookupText();
    for (auto _ : state) {
        for (char16_t c : text) {
            if (IsBlankGlyph(c))
                continue;
            uint32_t slot = 0;
            GlyphPageRef page = cache.FindOrAllocSlot(key, c, IsHalfWidthChar(c), slot);
            page->ReleaseSlot(slot);
            benchmark::DoNotOptimize(slot);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    held.clear();
    cache.ForgetPages();
}

void GlyphLookup_slot_scan(benchmark::State& state)
{
    std::vector<GlyphPageRef> held;
    PreparePages(8, held);
    GlyphCache& cache = GlyphCache::Global();
    const GlyphStyleKey key{};
    const std::u16string& text = LookupText();
    for (auto _ : state) {
        for (char16_t c : text) {
            if (IsBlankGlyph(c))
                continue;
            const bool half = IsHalfWidthChar(c);
            // Every slot of every page of the key and width class, in order.
            for (uint32_t p = 0; p < cache.PageCount(); ++p) {
                GlyphPage* page = cache.Page(p);
                if (!(page->key == key) || page->IsHalfWidth() != half)
                    continue;
                bool found = false;
                for (uint32_t s = 0; s < page->slots.Count(); ++s)
                    if (page->slots[s].character == c) {
                        GlyphPageRef ref(page);
                        ++page->slots[s].references;
                        ref->ReleaseSlot(s);
                        benchmark::DoNotOptimize(s);
                        found = true;
                        break;
                    }
                if (found)
                    break;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    held.clear();
    cache.ForgetPages();
}
BENCHMARK(GlyphLookup_ours)->Name("GlyphLookup/ours");
BENCHMARK(GlyphLookup_slot_scan)->Name("GlyphLookup/slot_scan");

void LayoutBench(benchmark::State& state, uint32_t fullPages)
{
    std::vector<GlyphPageRef> held;
    PreparePages(fullPages, held);
    const std::u16string& text = LookupText();
    {
        TextLayout layout;
        for (auto _ : state) {
            layout.SetText(TextLayout::Text::From(text));
            layout.Layout();
            layout.BuildBuffers();
            benchmark::DoNotOptimize(layout.buffers.Count());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    held.clear();
    GlyphCache::Global().ForgetPages();
}

void TextLayout_ours(benchmark::State& state) { LayoutBench(state, 8); }
void TextLayout_one_page(benchmark::State& state) { LayoutBench(state, 1); }
BENCHMARK(TextLayout_ours)->Name("TextLayout/ours");
BENCHMARK(TextLayout_one_page)->Name("TextLayout/one_page");

} // namespace
