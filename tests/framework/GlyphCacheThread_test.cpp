// sanitize: thread
// The raster thread: many glyphs through a small staging ring, stopping while busy, and sleeping
// while finished requests wait for the main thread.
#include <gtest/gtest.h>

#include <string>

#include "framework/app/TextLayout.h"
#include "support/GlyphCacheTesting.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Zorbel;
using TestSupport::PumpUntil;

class GlyphRasterThread : public ::testing::Test {
protected:
    void TearDown() override
    {
        cache.Stop();
        cache.Configure(GlyphCacheSettings{});
    }
    // n distinct characters that the pinned font has: Latin, then kana, then kanji.
    std::u16string DistinctText(uint32_t n)
    {
        Platform::FontFaces faces;
        EXPECT_TRUE(faces.Open("monospace", fonts.File().c_str(), 52, 0));
        std::u16string text;
        auto take = [&](char16_t from, char16_t to) {
            for (char16_t c = from; c <= to && text.size() < n; ++c)
                if (faces.FaceFor(c) >= 0)
                    text.push_back(c);
        };
        take(u'!', u'~');
        take(u'ぁ', u'ゖ');
        take(u'ァ', u'ヺ');
        take(char16_t(0x4E00), char16_t(0x9FA0));
        return text;
    }
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    GlyphCache& cache = GlyphCache::Global();
};

// White opaque ink, only next to opaque pixels; a transparent background of black channels.
void ExpectOutlinedCell(const GlyphPage& page, uint32_t slot, char16_t c)
{
    const uint32_t x0 = page.CellX(slot), y0 = page.CellY(slot), w = page.GlyphWidth();
    bool ink = false;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = TestSupport::PagePixel(page, x0 + x, y0 + y);
            if ((p >> 24) == 0) {
                ASSERT_EQ(p, 0u) << "character " << int(c);
            }
            ink = ink || (p & 0xFF) != 0; // thin strokes halve to grey
            if (p == 0xFFFFFFFF) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        ASSERT_NE(TestSupport::PagePixel(page, x0 + x + dx, y0 + y + dy) >> 24, 0u)
                            << "ink must sit inside its outline: character " << int(c);
            }
        }
    EXPECT_TRUE(ink) << "character " << int(c);
    EXPECT_EQ(TestSupport::PagePixel(page, x0, y0), 0u) << "character " << int(c);
}

TEST_F(GlyphRasterThread, TwoThousandGlyphsPassThroughA64CellRing)
{
    cache.Configure(TestSupport::TableSettings(fonts, 64));
    ASSERT_TRUE(cache.Start());
    const std::u16string text = DistinctText(2000);
    ASSERT_EQ(text.size(), 2000u);
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(TextLayout::Text::From(text)));
    ASSERT_TRUE(PumpUntil(cache, [&] { return TestSupport::AllPresent(cache); }));
    for (uint32_t i = 0; i < layout.records.Count(); ++i) {
        const GlyphRecord& r = layout.records[i];
        ASSERT_NE(r.page, nullptr);
        ASSERT_EQ(r.page->slots[r.slot].state, kSlotPresent);
        ExpectOutlinedCell(*r.page, r.slot, text[i]);
    }
    EXPECT_EQ(cache.HeldCells(), 0u);
    EXPECT_EQ(cache.FirstCell(), 2000u % 64);
}

TEST_F(GlyphRasterThread, StopWithABusyQueueJoins)
{
    cache.Configure(TestSupport::TableSettings(fonts, 64));
    ASSERT_TRUE(cache.Start());
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(TextLayout::Text::From(DistinctText(1500))));
    cache.Update();
    TestSupport::BoundedThread stop([&] { cache.Stop(); });
    ASSERT_TRUE(stop.Join());
    EXPECT_FALSE(cache.IsRasterThreadRunning());
}

TEST_F(GlyphRasterThread, SleepsWhileFinishedRequestsWaitForTheMainThread)
{
    cache.Configure(TestSupport::TableSettings(fonts));
    ASSERT_TRUE(cache.Start());
    constexpr uint32_t kAttempts = 20, kPerAttempt = 10;
    const std::u16string text = DistinctText(kAttempts * kPerAttempt);
    TextLayout full, half;
    // Update retires what is finished right after it queues, so a quick raster thread can have
    // a request uploaded within the same call; new characters are tried until one waits. Ten
    // characters a request keep the raster thread busy longer than that gap on a fast machine.
    bool waiting = false;
    for (uint32_t attempt = 0; attempt < kAttempts && !waiting; ++attempt) {
        ASSERT_TRUE(full.SetText(u"日本語"));
        ASSERT_TRUE(half.SetText(TextLayout::Text::From(text.substr(kPerAttempt * attempt, kPerAttempt))));
        const uint32_t before = cache.WakeUps();
        cache.Update(); // up to two requests queued; the frame does not come back for a while
        ASSERT_TRUE(TestSupport::Eventually([&] { return cache.QueuedRequests() == cache.FinishedRequests(); }));
        waiting = cache.QueuedRequests() > 0;
        EXPECT_LE(cache.WakeUps() - before, 2u) << "one pass per request";
    }
    ASSERT_TRUE(waiting) << "every request was uploaded within the call that queued it";
    const uint32_t wakeUps = cache.WakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(cache.WakeUps(), wakeUps);
    EXPECT_GT(cache.QueuedRequests(), 0u);
    cache.Update();
    EXPECT_EQ(cache.QueuedRequests(), 0u);
    EXPECT_TRUE(TestSupport::AllPresent(cache));
}

TEST_F(GlyphRasterThread, TextSetSinceTheLastUpdateWaitsUntilItsGlyphsArePresent)
{
    // The resting frame loop asks this after an update: text set there is not queued until the
    // next Update, so the queue alone would let the loop sleep with the text undrawn.
    cache.Configure(TestSupport::TableSettings(fonts));
    ASSERT_TRUE(cache.Start());
    cache.Update();
    EXPECT_FALSE(cache.HasWaitingSlots()) << "nothing set yet";
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(u"Wait"));
    EXPECT_EQ(cache.QueuedRequests(), 0u);
    EXPECT_TRUE(cache.HasWaitingSlots()) << "new text, not yet asked for";
    ASSERT_TRUE(PumpUntil(cache, [&] { return TestSupport::AllPresent(cache); }));
    cache.Update();
    EXPECT_FALSE(cache.HasWaitingSlots()) << "every glyph drawn";
    EXPECT_EQ(cache.QueuedRequests(), 0u);
    ASSERT_TRUE(layout.SetText(u"tWai"));
    EXPECT_FALSE(cache.HasWaitingSlots()) << "the same glyphs again need no raster work";
    layout.Clear();
    ASSERT_TRUE(layout.SetText(u"Z"));
    EXPECT_TRUE(cache.HasWaitingSlots());
}

} // namespace
