#include "framework/app/GlyphRaster.h"

#include <cstdio>
#include <cstring>

#include "base/Memory.h"
#include "imaging/HalfSize.h"

namespace Zorbel {

using Qel::Imaging::BitmapInfo;
using Qel::Imaging::Position;
using Qel::Imaging::Size;

namespace {

constexpr uint32_t kListUnits = 2 * GlyphRasteriser::kMaxBatch + 1;

// Sets bits x .. x + 12 for every bit x of m: shifts of 1, 2, 4 cover 0 .. 7, then 5 more reach 12.
constexpr uint64_t DilateRow(uint64_t m)
{
    m |= m << 1;
    m |= m << 2;
    m |= m << 4;
    return m | (m << 5);
}
static_assert(DilateRow(1) == 0x1FFF);

} // namespace

void BuildGlyphCell(const BitmapInfo& canvas, uint32_t canvasRow, uint32_t blockWidth, BitmapInfo& work,
                    const GlyphColours& colours)
{
    const uint32_t cellWidth = blockWidth + kOutlineSquare - 1;
    const uint32_t cellHeight = kGlyphFontHeight + kOutlineSquare - 1;
    // Row masks of the ink (bit x = canvas pixel x not 0) and of the horizontal run.
    uint64_t ink[kGlyphFontHeight];
    uint64_t across[kGlyphFontHeight];
    for (uint32_t y = 0; y < kGlyphFontHeight; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(canvas.pixels) + size_t(canvasRow + y) * canvas.pitch);
        uint64_t m = 0;
        for (uint32_t x = 0; x < blockWidth; ++x)
            m |= uint64_t(row[x] != 0) << x;
        ink[y] = m;
        across[y] = DilateRow(m);
    }
    const uint64_t cellMask = cellWidth >= 64 ? ~uint64_t(0) : (uint64_t(1) << cellWidth) - 1;
    for (uint32_t y = 0; y < cellHeight; ++y) {
        // Vertical run: canvas rows y - 12 .. y.
        uint64_t outline = 0;
        const uint32_t from = y >= kOutlineSquare - 1 ? y - (kOutlineSquare - 1) : 0;
        const uint32_t to = y < kGlyphFontHeight ? y : kGlyphFontHeight - 1;
        for (uint32_t k = from; k <= to; ++k)
            outline |= across[k];
        outline &= cellMask;
        const uint64_t text =
            (y >= kOutlineOffset && y - kOutlineOffset < kGlyphFontHeight) ? ink[y - kOutlineOffset] << kOutlineOffset : 0;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(work.pixels) + size_t(y) * work.pitch);
        for (uint32_t x = 0; x < cellWidth; ++x) {
            const uint64_t bit = uint64_t(1) << x;
            out[x] = (text & bit) ? colours.text : (outline & bit) ? colours.outline : colours.clear;
        }
    }
}

bool GlyphRasteriser::Create(const GlyphFontSource& source)
{
    Release();
    auto fail = [this](const char* what, const char* detail) {
        // The detail lives in a font that Release clears, so the line is written first.
        char reason[sizeof error_ + Platform::FontFaces::kErrorCapacity];
        std::snprintf(reason, sizeof reason, "%s%s%s", what, detail && *detail ? ": " : "", detail ? detail : "");
        Release();
        std::memcpy(error_, reason, sizeof error_ - 1);
        error_[sizeof error_ - 1] = 0;
        return false;
    };
    error_[0] = 0;
    if (!canvas_.Create(22, Size{kCanvasWidth, kCanvasHeight}))
        return fail("glyph cache: cannot allocate the glyph canvas", nullptr);
    if (!fullWidth_.Create(int32_t(kGlyphFontHeight), 0, source.pattern, source.configFile))
        return fail("glyph cache: cannot open the full-width glyph font", fullWidth_.Error());
    if (!halfWidth_.Create(int32_t(kGlyphFontHeight), int32_t(kHalfGlyphFontWidth), source.pattern, source.configFile))
        return fail("glyph cache: cannot open the half-width glyph font", halfWidth_.Error());
    // White on opaque black: any canvas pixel that is not 0 is ink.
    for (GlyphFont* font : {&fullWidth_, &halfWidth_}) {
        font->textColour = 0x00FFFFFF;
        font->backgroundColour = 0x00000000;
    }
    if (!work_.Create(Qel::Imaging::kFormatA8R8G8B8, Size{kWorkCellSize, kWorkCellSize}))
        return fail("glyph cache: cannot allocate the glyph work cell", nullptr);
    for (char16_t*& list : lists_) {
        list = static_cast<char16_t*>(Qel::MemAlloc(kListUnits * sizeof(char16_t)));
        if (!list)
            return fail("glyph cache: cannot allocate the glyph character lists", nullptr);
    }
    return true;
}

void GlyphRasteriser::Release()
{
    canvas_.Release();
    fullWidth_.Release();
    halfWidth_.Release();
    work_.Destroy();
    for (char16_t*& list : lists_) {
        Qel::MemFree(list);
        list = nullptr;
    }
    listLength_[0] = listLength_[1] = 0;
}

void GlyphRasteriser::Rasterise(const char16_t* characters, const uint16_t* slotWords, uint32_t n, BitmapInfo& staging,
                                uint32_t firstCell, uint32_t cellCount, const GlyphColours& colours,
                                GlyphCellBuilder builder)
{
    if (!canvas_.info.pixels || !lists_[0] || cellCount == 0)
        return;
    if (n > kMaxBatch)
        n = kMaxBatch;
    listLength_[0] = listLength_[1] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (IsBlankGlyph(characters[i]))
            continue;
        const int list = (slotWords[i] & kSlotWordHalfWidth) ? 0 : 1;
        lists_[list][listLength_[list]++] = characters[i];
        lists_[list][listLength_[list]++] = u'\n';
    }
    for (int list = 0; list < 2; ++list)
        lists_[list][listLength_[list]] = 0;
    if (listLength_[0])
        Pass(true, characters, slotWords, n, staging, firstCell, cellCount, colours, builder);
    if (listLength_[1])
        Pass(false, characters, slotWords, n, staging, firstCell, cellCount, colours, builder);
}

void GlyphRasteriser::Pass(bool half, const char16_t* characters, const uint16_t* slotWords, uint32_t n,
                           BitmapInfo& staging, uint32_t firstCell, uint32_t cellCount, const GlyphColours& colours,
                           GlyphCellBuilder builder)
{
    GlyphFont& font = half ? halfWidth_ : fullWidth_;
    font.DrawText(canvas_, lists_[half ? 0 : 1], listLength_[half ? 0 : 1]);
    const uint32_t block = font.BlockWidth();
    const uint32_t doubleWidth = half ? kCellSize : kWorkCellSize;
    uint32_t k = firstCell % cellCount;
    uint32_t row = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (IsBlankGlyph(characters[i]))
            continue;
        if (((slotWords[i] & kSlotWordHalfWidth) != 0) == half) {
            builder(canvas_.info, row, block, work_.info, colours);
            Qel::Imaging::HalfSize(staging, Position{0, kCellSize * k}, Size{doubleWidth, kWorkCellSize}, work_.info,
                                   Position{0, 0});
            row += kGlyphFontHeight;
        }
        k = (k + 1) % cellCount;
    }
}

} // namespace Zorbel
