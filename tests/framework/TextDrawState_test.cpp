// The render state of text drawing goes through the render-state stack, and selection boxes are
// the shared unit square, read back from a window of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/GlyphCache.h"
#include "framework/app/TextLayout.h"
#include "support/GlCallRecorder.h"
#include "support/GlTestContext.h"
#include "support/GlyphCacheTesting.h"

namespace {

using namespace Zorbel;
using Calls = std::vector<std::string>;

class TextDrawState : public TestSupport::GlTestContext {
protected:
    void SetUp() override
    {
        GlTestContext::SetUp();
        GlyphCache::Global().Configure(TestSupport::TableSettings(fonts));
    }
    void TearDown() override
    {
        GlyphCache::Global().Stop();
        GlyphCache::Global().Configure(GlyphCacheSettings{});
        GlTestContext::TearDown();
    }
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
};

TEST_F(TextDrawState, GlyphStateChangesOnlyWhatTheTopRecordLacks)
{
    // The context's record here: texturing, blending and the alpha test off; the default blend
    // factors and alpha function, which glyphs use as they are.
    TestSupport::GlCallRecorder recorder(true);
    GlyphPage::ApplyDrawState(nullptr);
    EXPECT_EQ(recorder.Take(), (Calls{"glEnable(GL_TEXTURE_2D)", "glEnable(GL_BLEND)", "glEnable(GL_ALPHA_TEST)"}));
    const GlStateRecord& top = GetGlStateStack().Top();
    EXPECT_EQ(top.flags, GlStateRecord::kTexture2D | GlStateRecord::kBlend | GlStateRecord::kAlphaTest);
    GlyphPage::ApplyDrawState(nullptr);
    EXPECT_TRUE(recorder.Take().empty()) << "a second page changes nothing";
}

TEST_F(TextDrawState, SelectionBoxesAreTheUnitSquareInPlainBlendedColour)
{
    TextLayout layout;
    ASSERT_TRUE(layout.SetText(u"ab\ncd"));
    layout.originX = 20;
    layout.originY = 30;
    layout.scale = 32; // one layout pixel per window pixel
    GlyphPage::ApplyDrawState(nullptr); // as after drawing the text itself
    {
        TestSupport::GlCallRecorder recorder(true);
        layout.DrawSelection(1, 4, 0xFFFF0000);
        EXPECT_EQ(recorder.Take(), (Calls{"glDisable(GL_TEXTURE_2D)", "glDisable(GL_ALPHA_TEST)"}));
    }
    Capture("TextSelection");
    // b spans window x 36..52, y 62..94; c spans x 20..36, y 30..62.
    EXPECT_TRUE(pixels.Is(44, 78, 0xFF0000)) << "b";
    EXPECT_TRUE(pixels.Is(28, 46, 0xFF0000)) << "c";
    EXPECT_TRUE(pixels.Is(28, 78, 0x000000)) << "a is not selected";
    EXPECT_TRUE(pixels.Is(44, 46, 0x000000)) << "d is not selected";
    EXPECT_TRUE(pixels.Is(60, 78, 0x000000)) << "nothing past the line's end";

    // Without the shared unit square there is nothing to draw with.
    BeginFrame();
    const uint32_t square = Draw::UnitSquareBuffer;
    Draw::UnitSquareBuffer = 0;
    layout.DrawSelection(1, 4, 0xFFFF0000);
    Draw::UnitSquareBuffer = square;
    Capture("TextSelectionWithoutSquare");
    EXPECT_TRUE(pixels.Is(44, 78, 0x000000));
    EXPECT_TRUE(pixels.Is(28, 46, 0x000000));
}

} // namespace
