// The glyph cache's tables: pages and slots, the request ring, resubmission, slot reuse.
#include <gtest/gtest.h>

#include "framework/app/GlyphCache.h"
#include "framework/app/TextLayout.h"
#include "support/GlyphCacheTesting.h"

namespace {

using namespace Zorbel;
using TestSupport::PumpUntil;

const GlyphStyleKey kKey{};

// Distinct full-width characters: kanji from U+4E00.
char16_t Kanji(uint32_t i) { return char16_t(0x4E00 + i); }

class GlyphCacheTables : public ::testing::Test {
protected:
    void TearDown() override
    {
        cache.Stop();
        cache.Configure(GlyphCacheSettings{});
    }
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    // Text layouts take their slots from the program's cache.
    GlyphCache& cache = GlyphCache::Global();
};

TEST_F(GlyphCacheTables, The226thFullWidthCharacterOpensASecondPage)
{
    cache.Configure(TestSupport::TableSettings(fonts));
    std::vector<GlyphPageRef> held;
    for (uint32_t i = 0; i < 225; ++i) {
        uint32_t slot = 0;
        held.push_back(cache.FindOrAllocSlot(kKey, Kanji(i), false, slot));
        ASSERT_TRUE(held.back());
        EXPECT_EQ(slot, i);
    }
    EXPECT_EQ(cache.PageCount(), 1u);
    uint32_t slot = 99;
    GlyphPageRef second = cache.FindOrAllocSlot(kKey, Kanji(225), false, slot);
    EXPECT_EQ(cache.PageCount(), 2u);
    EXPECT_EQ(second.Get(), cache.Page(1));
    EXPECT_EQ(slot, 0u);
    // Asking again finds the same slot and counts another reference.
    GlyphPageRef again = cache.FindOrAllocSlot(kKey, Kanji(7), false, slot);
    EXPECT_EQ(again.Get(), cache.Page(0));
    EXPECT_EQ(slot, 7u);
    EXPECT_EQ(cache.Page(0)->slots[7].references, 2u);
    // Half-width characters go to their own pages of 450 slots; a different key too.
    GlyphPageRef half = cache.FindOrAllocSlot(kKey, u'A', true, slot);
    EXPECT_EQ(half->slots.Count(), 450u);
    EXPECT_EQ(half->columns, 30u);
    GlyphPageRef other = cache.FindOrAllocSlot(GlyphStyleKey{0, 0xFF00FF00, 0xFF000000, 0}, Kanji(0), false, slot);
    EXPECT_EQ(cache.PageCount(), 4u);
    EXPECT_EQ(slot, 0u);
}

TEST_F(GlyphCacheTables, BlanksNeverTakeASlot)
{
    cache.Configure(TestSupport::TableSettings(fonts));
    TextLayout layout;
    const char16_t text[] = {0, u' ', 0x3000, u'\t', u'\n'};
    ASSERT_TRUE(layout.SetText(TextLayout::Text::Units(text, 5)));
    ASSERT_EQ(layout.records.Count(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(layout.records[i].page, nullptr);
        EXPECT_EQ(layout.GetChar(i), uint32_t(text[i]));
    }
    EXPECT_EQ(cache.PageCount(), 0u);
}

TEST(GlyphRequestRing, AllocationAndRetirementUseTwoRegions)
{
    GlyphRequestRing ring;
    ASSERT_TRUE(ring.Allocate(64));
    EXPECT_EQ(GlyphRequestRing::RecordSize(1), 16u);
    EXPECT_EQ(GlyphRequestRing::RecordSize(3), 24u);
    EXPECT_EQ(GlyphRequestRing::RecordSize(13), 64u);
    EXPECT_FALSE(ring.Append(nullptr, 14).record); // bigger than the whole ring: refused, nothing written
    EXPECT_EQ(ring.Used(), 0u);

    ASSERT_TRUE(ring.Append(nullptr, 3).record); // A: 0..24
    ASSERT_TRUE(ring.Append(nullptr, 3).record); // A: 0..48
    ASSERT_TRUE(ring.Append(nullptr, 1).record); // A: 0..64
    EXPECT_FALSE(ring.Append(nullptr, 1).record); // full
    EXPECT_EQ(ring.RegionA(), 64u);
    ring.RemoveHead(); // read 24
    EXPECT_EQ(ring.ReadOffset(), 24u);
    EXPECT_EQ(GlyphRequestRing::RecordSize(2), 24u);
    GlyphRequestView b = ring.Append(nullptr, 2); // exactly the 24 bytes before the read offset: region B
    ASSERT_TRUE(b.record);
    EXPECT_EQ(ring.RegionA(), 40u);
    EXPECT_EQ(ring.Used(), 64u);
    EXPECT_FALSE(ring.Append(nullptr, 1).record); // nothing free
    // Queue order: region A, then region B.
    uint32_t counts[4] = {};
    uint32_t k = 0;
    for (GlyphRequestView v = ring.Head(); v.record; v = ring.Next(v))
        counts[k++] = v.count;
    EXPECT_EQ(k, 3u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(counts[1], 1u);
    EXPECT_EQ(counts[2], 2u);
    ring.RemoveHead();
    ring.RemoveHead(); // region A empties: region B becomes region A
    EXPECT_EQ(ring.ReadOffset(), 0u);
    EXPECT_EQ(ring.RegionA(), 24u);
    EXPECT_EQ(ring.Head().count, 2u);
    ring.RemoveHead();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.ReadOffset(), 0u);
}

TEST_F(GlyphCacheTables, AFullQueueResubmitsTheSameSlotsLater)
{
    // 128 bytes: a request of 20 characters (96 bytes) leaves no room for one of 10 (56).
    cache.Configure(TestSupport::TableSettings(fonts, kStagingCells, 128));
    ASSERT_TRUE(cache.Start());
    TextLayout full, half;
    ASSERT_TRUE(full.SetText(u"一二三四五六七八九十百千万円年月日時分秒"));
    ASSERT_TRUE(half.SetText(u"abcdefghij"));
    cache.Update();
    GlyphPage* halfPage = half.records[0].page;
    for (const GlyphSlot& slot : halfPage->slots)
        if (slot.character) {
            EXPECT_EQ(slot.state, 0u) << "not queued while the ring is full";
        }
    EXPECT_TRUE(PumpUntil(cache, [&] { return TestSupport::AllPresent(cache); }));
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(halfPage->slots[half.records[i].slot].state, kSlotPresent);
    EXPECT_EQ(cache.RingUsed(), 0u);
    EXPECT_EQ(cache.HeldCells(), 0u);
    EXPECT_EQ(cache.FirstCell(), 30u); // the staging ring moved on by every rendered character
}

TEST_F(GlyphCacheTables, UnreferencedFullWidthSlotsAreReusedOnlyAfterTheirPagesNextUpload)
{
    cache.Configure(TestSupport::TableSettings(fonts));
    ASSERT_TRUE(cache.Start());
    TextLayout a, b, halfText;
    ASSERT_TRUE(a.SetText(u"山川"));
    ASSERT_TRUE(halfText.SetText(u"xy"));
    ASSERT_TRUE(PumpUntil(cache, [&] { return TestSupport::AllPresent(cache); }));
    GlyphPage* page = a.records[0].page;
    GlyphPage* halfPage = halfText.records[0].page;
    const uint32_t mountain = a.records[0].slot;
    EXPECT_NE(TestSupport::PagePixel(*page, page->CellX(mountain) + 16, page->CellY(mountain) + 16) >> 24, 0u);

    a.Reset();
    halfText.Reset();
    EXPECT_EQ(page->slots[mountain].character, u'山') << "kept until the page's next upload";
    // A request that finds the character again gets its old slot back.
    uint32_t slot = 0;
    {
        GlyphPageRef again = cache.FindOrAllocSlot(kKey, u'川', false, slot);
        EXPECT_EQ(slot, 1u);
        again->ReleaseSlot(slot);
    }
    // New glyphs on the page: at their upload the unreferenced cells are blanked.
    ASSERT_TRUE(b.SetText(u"木"));
    EXPECT_EQ(b.records[0].slot, 2u) << "the old slots are not free yet";
    ASSERT_TRUE(PumpUntil(cache, [&] { return TestSupport::AllPresent(cache); }));
    EXPECT_EQ(page->slots[mountain].character, 0);
    EXPECT_EQ(page->slots[1].character, 0);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(TestSupport::PagePixel(*page, page->CellX(mountain) + x, page->CellY(mountain) + y), 0u);
    // The freed slot is the first one handed out again.
    TextLayout c;
    ASSERT_TRUE(c.SetText(u"火"));
    EXPECT_EQ(c.records[0].slot, 0u);
    // The half-width page keeps its glyphs however often it uploads.
    TextLayout more;
    ASSERT_TRUE(more.SetText(u"z"));
    ASSERT_TRUE(PumpUntil(cache, [&] { return TestSupport::AllPresent(cache); }));
    EXPECT_EQ(halfPage->slots[0].character, u'x');
    EXPECT_EQ(halfPage->slots[0].state, kSlotPresent);
}

TEST_F(GlyphCacheTables, FailedStartLeavesEmptyCellsAndSaysWhy)
{
    struct Case {
        const char* name;
        bool emptyFonts;
        int64_t allocationsBeforeFailure; // -1: none injected
        const char* expected;
    };
    TestSupport::TestFontConfig empty({});
    // The ring, the canvas, then the fonts' own allocations, then the work cell, then staging.
    const Case cases[] = {
        {"no font", true, -1, "no font matched"},
        {"ring", false, 0, "request queue"},
        {"canvas", false, 1, "canvas"},
    };
    for (const Case& c : cases) {
        GlyphCacheSettings settings = TestSupport::TableSettings(c.emptyFonts ? empty : fonts);
        cache.Configure(settings);
        testing::internal::CaptureStderr();
        bool started;
        {
            Qel::ScopedAllocationFailure failure(c.allocationsBeforeFailure);
            started = cache.Start();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(started) << c.name;
        EXPECT_FALSE(cache.IsRasterThreadRunning()) << c.name;
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name;
        // Text still lays out, with cells that never fill.
        TextLayout layout;
        ASSERT_TRUE(layout.SetText(u"A字"));
        for (int frame = 0; frame < 5; ++frame)
            cache.Update();
        EXPECT_NE(layout.records[1].page, nullptr);
        EXPECT_EQ(layout.records[1].page->slots[layout.records[1].slot].state & kSlotPresent, 0);
        layout.Reset();
        cache.Stop();
    }
}

TEST_F(GlyphCacheTables, AStagingAllocationFailureStartsNoThread)
{
    // Count the allocations a good start makes, then fail the last one (the staging cells).
    cache.Configure(TestSupport::TableSettings(fonts));
    for (int64_t successes = 0; successes < 64; ++successes) {
        testing::internal::CaptureStderr();
        bool started;
        {
            Qel::ScopedAllocationFailure failure(successes);
            started = cache.Start();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        cache.Stop();
        if (started)
            break;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << successes << ": " << err;
        if (err.find("staging") != std::string::npos)
            return;
    }
    FAIL() << "no start failed at the staging allocation";
}

} // namespace
