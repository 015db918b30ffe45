// Placing 64 textures of 64 to 512 pixels a side into an atlas (fixed seed), against clearing
// the resulting atlas and copying every texture into its cell.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "export/AtlasPacker.h"

namespace {

using Ostrel::Projects::AtlasPacker::Cell;

constexpr int kTextures = 64;
constexpr uint32_t kBytesPerPixel = 4;

// The cells in falling area order, as the export orders them.
std::vector<Cell> Cells()
{
    std::mt19937 random(4064);
    std::vector<Cell> cells;
    for (int i = 0; i < kTextures; ++i)
        cells.push_back({0, 0, 64 + uint32_t(random() % 449) + 2, 64 + uint32_t(random() % 449) + 2});
    for (size_t k = 0; k + 1 < cells.size(); ++k)
        for (size_t j = k + 1; j < cells.size(); ++j)
            if (uint64_t(cells[k].w) * cells[k].h < uint64_t(cells[j].w) * cells[j].h)
                std::swap(cells[k], cells[j]);
    return cells;
}

void AtlasPackOurs(benchmark::State& state)
{
    const std::vector<Cell> start = Cells();
    for (auto _ : state) {
        std::vector<Cell> cells = start;
        uint64_t side = 0;
        if (!Ostrel::Projects::AtlasPacker::Pack(cells.data(), kTextures, side))
            state.SkipWithError("packing failed");
        benchmark::DoNotOptimize(cells.data());
    }
}

void AtlasPackClearAndFill(benchmark::State& state)
{
    std::vector<Cell> cells = Cells();
    uint64_t side = 0;
    Ostrel::Projects::AtlasPacker::Pack(cells.data(), kTextures, side);
    uint32_t width = 0, height = 0;
    for (const Cell& c : cells) {
        width = std::max(width, c.x + c.w);
        height = std::max(height, c.y + c.h);
    }
    std::vector<std::vector<uint8_t>> textures;
    for (const Cell& c : cells)
        textures.emplace_back(size_t(c.w - 2) * (c.h - 2) * kBytesPerPixel, uint8_t(c.w));
    std::vector<uint8_t> atlas(size_t(width) * height * kBytesPerPixel);
    const size_t pitch = size_t(width) * kBytesPerPixel;
    for (auto _ : state) {
        std::memset(atlas.data(), 0, atlas.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            const Cell& c = cells[k];
            const size_t row = size_t(c.w - 2) * kBytesPerPixel;
            for (uint32_t y = 0; y + 2 < c.h; ++y)
                std::memcpy(atlas.data() + (c.y + 1 + y) * pitch + (c.x + 1) * kBytesPerPixel,
                            textures[k].data() + y * row, row);
        }
        benchmark::DoNotOptimize(atlas.data());
    }
}

} // namespace

BENCHMARK(AtlasPackOurs)->Name("AtlasPack/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(AtlasPackClearAndFill)->Name("AtlasPack/clear_and_fill")->Unit(benchmark::kMicrosecond);
