#pragma once
// Helpers for glyph cache tests: a cache on the pinned test font without GL textures, and a pump
// that runs frames until a condition holds or a time-out passes.
#include <chrono>
#include <functional>
#include <thread>

#include "framework/app/GlyphCache.h"
#include "support/TestFonts.h"

namespace TestSupport {

inline Zorbel::GlyphCacheSettings TableSettings(const TestFontConfig& fonts, uint32_t stagingCells = Zorbel::kStagingCells,
                                                uint32_t queueBytes = Zorbel::kRequestQueueBytes)
{
    Zorbel::GlyphCacheSettings settings;
    static std::string file;
    file = fonts.File();
    settings.fonts = Zorbel::GlyphFontSource{"monospace", file.c_str()};
    settings.stagingCells = stagingCells;
    settings.queueBytes = queueBytes;
    settings.useGl = false;
    return settings;
}

// Runs Update until done() or the time-out; true when done() held.
inline bool PumpUntil(Zorbel::GlyphCache& cache, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        cache.Update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline bool AllPresent(const Zorbel::GlyphCache& cache)
{
    for (uint32_t p = 0; p < cache.PageCount(); ++p)
        for (const Zorbel::GlyphSlot& slot : cache.Page(p)->slots)
            if (slot.character != 0 && slot.references > 0 && !(slot.state & Zorbel::kSlotPresent))
                return false;
    return true;
}

inline uint32_t PagePixel(const Zorbel::GlyphPage& page, uint32_t x, uint32_t y)
{
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(page.bitmap.info.pixels) +
                                             size_t(y) * page.bitmap.info.pitch)[x];
}

} // namespace TestSupport
