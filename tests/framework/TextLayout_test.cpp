// Text layout: columns, lines, caret mapping, selection boxes, clipping and slot references.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "framework/app/TextLayout.h"
#include "support/GlyphCacheTesting.h"

namespace {

using namespace Zorbel;

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    void TearDown() override
    {
        GlyphCache::Global().Stop();
        GlyphCache::Global().Configure(GlyphCacheSettings{});
    }
    // Every slot's reference count, by (page, slot).
    static std::map<std::pair<const GlyphPage*, uint32_t>, uint32_t> SlotCounts()
    {
        std::map<std::pair<const GlyphPage*, uint32_t>, uint32_t> counts;
        GlyphCache& cache = GlyphCache::Global();
        for (uint32_t p = 0; p < cache.PageCount(); ++p)
            for (uint32_t s = 0; s < cache.Page(p)->slots.Count(); ++s)
                if (cache.Page(p)->slots[s].references)
                    counts[{cache.Page(p), s}] = cache.Page(p)->slots[s].references;
        return counts;
    }
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
};

TEST_F(TextLayoutTest, EdgeCases)
{
    struct Case {
        const char* name;
        const char16_t* text;
        std::function<void(TextLayout&)> check;
    };
    const Case cases[] = {
        {"a tab b: the tab reaches column 4", u"a\tb",
         [](TextLayout& t) {
             EXPECT_EQ(t.IndexToPosition(0).x, 0u);
             EXPECT_EQ(t.IndexToPosition(1).x, 16u);
             EXPECT_EQ(t.IndexToPosition(2).x, 64u);
             EXPECT_EQ(t.widest, 5u);
         }},
        {"a full-width character then a tab advances two columns", u"字\tb",
         [](TextLayout& t) {
             EXPECT_EQ(t.IndexToPosition(1).x, 32u);
             EXPECT_EQ(t.IndexToPosition(2).x, 64u);
         }},
        {"empty", u"",
         [](TextLayout& t) {
             EXPECT_EQ(t.lines, 1u);
             EXPECT_EQ(t.widest, 0u);
             EXPECT_EQ(t.IndexToPosition(0).x, 0u);
             EXPECT_EQ(t.IndexToPosition(0).y, 0u);
             t.BuildBuffers();
             EXPECT_EQ(t.buffers.Count(), 0u);
         }},
        {"a trailing line feed puts the end at x 0 one line below", u"ab\n",
         [](TextLayout& t) {
             EXPECT_EQ(t.lines, 2u);
             EXPECT_EQ(t.IndexToPosition(0).y, 32u);
             EXPECT_EQ(t.IndexToPosition(3).x, 0u);
             EXPECT_EQ(t.IndexToPosition(3).y, 0u);
         }},
        {"moving up from between c and d lands between a and b", u"ab\ncd",
         [](TextLayout& t) {
             EXPECT_EQ(t.MoveUp(4, 1), 1u);
             EXPECT_EQ(t.MoveDown(1, 1), 4u);
             EXPECT_EQ(t.MoveUp(1, 1), 1u); // first line: unchanged
         }},
        {"a point in a glyph's right half gives that glyph", u"abc",
         [](TextLayout& t) {
             t.scale = 32.0f; // interface units are layout pixels
             EXPECT_EQ(t.PositionToIndex(16 + 12, 10), 1u);
             EXPECT_EQ(t.PositionToIndex(16 + 2, 10), 1u);
             EXPECT_EQ(t.PositionToIndex(60, 10), 3u); // past the end of the line
             EXPECT_EQ(t.PositionToIndex(5, 100), 0u); // above the first line
         }},
        {"selecting 1 to 4 over two lines gives two boxes", u"ab\ncd",
         [](TextLayout& t) {
             Qel::Array<SelectionBox> boxes;
             ASSERT_TRUE(t.SelectionBoxes(1, 4, boxes));
             ASSERT_EQ(boxes.Count(), 2u);
             EXPECT_EQ(boxes[0].x0, 16);
             EXPECT_EQ(boxes[0].x1, 32);
             EXPECT_EQ(boxes[0].y0, 32);
             EXPECT_EQ(boxes[1].x0, 0);
             EXPECT_EQ(boxes[1].x1, 16);
             EXPECT_EQ(boxes[1].y0, 0);
             EXPECT_FALSE(t.SelectionBoxes(2, 2, boxes));
             EXPECT_FALSE(t.SelectionBoxes(1, 6, boxes));
         }},
        {"erasing more than the rest removes only the rest", u"abcd",
         [](TextLayout& t) {
             t.Erase(2, 100);
             EXPECT_EQ(t.records.Count(), 2u);
             EXPECT_EQ(t.GetChar(1), uint32_t(u'b'));
             EXPECT_EQ(t.GetChar(2), 0u);
         }},
        {"widest line and line count", u"a\nbcd\u3000e\n",
         [](TextLayout& t) {
             EXPECT_EQ(t.lines, 3u);
             EXPECT_EQ(t.widest, 6u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout layout;
        ASSERT_TRUE(layout.SetText(c.text));
        layout.Layout();
        c.check(layout);
    }
}

TEST_F(TextLayoutTest, MeasureTextCountsColumnsAndTabs)
{
    struct Case {
        const char16_t* text;
        float ems;
    } cases[] = {{u"", 0}, {u"ab", 1}, {u"字", 1}, {u"a\t", 2}, {u"字\tx", 2.5f}, {u"abc\n字字字", 3}, {u"\u3000 ", 1.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TextLayout::MeasureText(c.text), c.ems);
}

TEST_F(TextLayoutTest, GlyphsOutsideTheClipAreLeftOutOfTheBuffers)
{
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(u"abcdefgh\n字字字字"));
    layout.scale = 32.0f;
    layout.Layout();
    layout.BuildBuffers();
    ASSERT_EQ(layout.buffers.Count(), 2u);
    EXPECT_EQ(layout.buffers[0]->quads, 8u);
    EXPECT_EQ(layout.buffers[1]->quads, 4u);

    // x from 0 to 40: half-width glyphs at 0, 16 and 32 reach into it; y from 33: the second line
    // (0 to 32) lies wholly below it, while a glyph that only touches an edge would count as in.
    layout.SetClip(0, 33, 40, 31);
    layout.BuildBuffers();
    EXPECT_EQ(layout.buffers[0]->quads, 3u);
    EXPECT_EQ(layout.buffers[1]->quads, 0u);
    // Moving the origin moves the clip in layout pixels.
    layout.originY = 40; // the clip now spans layout y -7 to 24
    layout.flags |= TextLayout::kBuffersStale;
    layout.BuildBuffers();
    EXPECT_EQ(layout.buffers[0]->quads, 0u);
    EXPECT_EQ(layout.buffers[1]->quads, 2u); // 字 at 0 and 32
    layout.UnsetClip();
    layout.flags |= TextLayout::kBuffersStale;
    layout.BuildBuffers();
    EXPECT_EQ(layout.buffers[1]->quads, 4u);
}

TEST_F(TextLayoutTest, InsertAndOverwritePastTheEndChangeNothing)
{
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(u"ab"));
    const auto before = SlotCounts();
    const uint32_t pages = GlyphCache::Global().PageCount();
    EXPECT_FALSE(layout.Insert(3, u"新x"));
    EXPECT_FALSE(layout.Overwrite(3, u"新x"));
    EXPECT_EQ(layout.records.Count(), 2u);
    EXPECT_EQ(SlotCounts(), before);
    EXPECT_EQ(GlyphCache::Global().PageCount(), pages);
    // At the end itself both add.
    EXPECT_TRUE(layout.Insert(2, u"c"));
    EXPECT_TRUE(layout.Overwrite(3, u"d"));
    EXPECT_EQ(layout.GetChar(3), uint32_t(u'd'));
    EXPECT_TRUE(layout.Overwrite(0, u"xyz"));
    EXPECT_EQ(layout.records.Count(), 6u);
    EXPECT_EQ(layout.GetChar(0), uint32_t(u'x'));
    EXPECT_EQ(layout.GetChar(3), uint32_t(u'b'));
    EXPECT_TRUE(layout.Overwrite(0, u""));
    EXPECT_EQ(layout.GetChar(0), uint32_t(u'y'));
}

TEST_F(TextLayoutTest, AnOverwriteAtTheEndThatFindsNoRoomChangesNothing)
{
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(u"ab")); // room for exactly two records
    const auto before = SlotCounts();
    bool added;
    {
        // The new record's own array may be made; growing the layout's records fails.
        Qel::ScopedAllocationFailure failure(1);
        added = layout.Overwrite(2, u"a");
    }
    EXPECT_FALSE(added);
    EXPECT_EQ(layout.records.Count(), 2u);
    EXPECT_EQ(SlotCounts(), before) << "the built record's slot reference was given back";
    EXPECT_TRUE(layout.Overwrite(2, u"a"));
    EXPECT_EQ(layout.GetChar(2), uint32_t(u'a'));
}

TEST_F(TextLayoutTest, AClipLargerThanAnyNumberOfPixelsKeepsEveryGlyph)
{
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(u"abcdefgh\n字字字字"));
    layout.scale = 32.0f;
    layout.SetClip(-1e30f, -1e30f, 3e30f, 3e30f);
    layout.BuildBuffers();
    ASSERT_EQ(layout.buffers.Count(), 2u);
    EXPECT_EQ(layout.buffers[0]->quads, 8u);
    EXPECT_EQ(layout.buffers[1]->quads, 4u);
    // Points far off the text: right of the last line is its end, left of it its first index.
    EXPECT_EQ(layout.PositionToIndex(1e30f, 0), layout.records.Count());
    EXPECT_EQ(layout.PositionToIndex(-1e30f, 0), 9u);
}

TEST_F(TextLayoutTest, MixedEditsGiveEverySlotReferenceBack)
{
    const auto start = SlotCounts();
    {
        TextLayout layout;
        ASSERT_TRUE(layout.SetText(u"日本語 text\twith\nlines"));
        ASSERT_TRUE(layout.Append(u"、追加"));
        ASSERT_TRUE(layout.Insert(3, u"abc字"));
        ASSERT_TRUE(layout.Overwrite(0, u"上書き"));
        layout.Erase(5, 4);
        EXPECT_FALSE(layout.Insert(1000, u"x"));
        layout.Clear();
        ASSERT_TRUE(layout.SetText(u"again 再び"));
        ASSERT_TRUE(layout.Overwrite(2, u"ZZ"));
        layout.BuildBuffers();
        layout.Reset();
        EXPECT_EQ(SlotCounts(), start);
        ASSERT_TRUE(layout.SetText(u"left for the destructor 残り"));
    }
    EXPECT_EQ(SlotCounts(), start);
    // Every page reference went back too: only the cache holds the pages.
    for (uint32_t p = 0; p < GlyphCache::Global().PageCount(); ++p)
        EXPECT_EQ(GlyphCache::Global().Page(p)->RefCount(), 1u);
}

TEST_F(TextLayoutTest, ResetAndClearKeepWhatTheyShould)
{
    TextLayout layout;
    layout.scale = 2.0f;
    layout.originX = 5.0f;
    layout.SetClip(0, 0, 10, 10);
    ASSERT_TRUE(layout.SetText(u"abc"));
    layout.flags |= TextLayout::kOriginOnly;
    layout.Clear();
    EXPECT_EQ(layout.flags & (TextLayout::kOriginOnly | TextLayout::kLayoutStale), 0u);
    EXPECT_NE(layout.flags & TextLayout::kBuffersStale, 0u);
    EXPECT_FLOAT_EQ(layout.scale, 2.0f);
    EXPECT_TRUE(layout.IsClipSet());
    layout.Reset();
    EXPECT_FLOAT_EQ(layout.scale, 1.0f);
    EXPECT_FLOAT_EQ(layout.originX, 0.0f);
    EXPECT_FALSE(layout.IsClipSet());
}

} // namespace
