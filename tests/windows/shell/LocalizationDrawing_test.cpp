// The Japanese interface drawn: with a Japanese locale a label of the first menu text shows a
// glyph in every character cell, through the pinned Japanese font. A missing font fails.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "support/InputScript.h"
#include "support/PixelReader.h"
#include "support/TestFonts.h"
#include "support/Utf16Text.h"
#include "support/WidgetDrawing.h"
#include "windows/shell/Localization.h"
#include "windows/shell/ProgramEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

namespace L = Ostrel::Localization;
using Label = Zorbel::Windows::Controls::Text;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;
using TestSupport::PlaceAt;

struct JapaneseLabel : TestSupport::GlyphDrawingTest {
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::GothicFontFile().empty()) << "the setup script installs a Japanese font";
        GlyphDrawingTest::SetUp();
        saved = L::CurrentLanguage;
    }
    void TearDown() override
    {
        L::CurrentLanguage = saved;
        GlyphDrawingTest::TearDown();
    }
    uint32_t saved = 0;
};

int MaxChannelDifference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

TEST_F(JapaneseLabel, EveryCharacterCellOfTheFileMenuHasAGlyph)
{
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "ja_JP.UTF-8", 1);
    Ostrel::ProgramEntry::ChooseLanguage();
    ASSERT_EQ(L::CurrentLanguage, L::kJapanese);
    const Qel::String<char16_t> text = L::GetUiText(0);
    ASSERT_EQ(std::u16string(text.View()), u"ファイル");

    constexpr float kScale = 3.0f;
    const float em = Label::kLineHeight * kScale; // a full-width character is one em wide
    const float x0 = -0.4f, y0 = 0.0f;
    Label* label = nullptr;
    float origin = 0;
    PixelReader pixels;
    TestSupport::ScreenProjection projection;
    InputScript script(DriverMode::Xvfb);
    script.Run([&](Zorbel::Windows::RootWindow& root) {
        Qel::IntrusivePtr<Label, Qel::Threading::UnsafePolicy> made = Qel::MakeCounted<Label>(text.AsConstString());
        made->textScale = kScale;
        made->alignX = 1;
        made->alignY = 2;
        label = PlaceAt(&root, made, x0, y0, em * 6, em);
        script.Frames(4).Do([&] {
            ASSERT_TRUE(label->IsLaidOut());
            origin = label->TextOrigin(0);
            projection.Take();
        });
        script.CapturePixels(&pixels, "windows-japanese-file-menu");
    });

    uint32_t background = 0;
    const Qel::Vector2<float> away = projection.ToPixel(x0 - em, y0 + em * 0.5f);
    ASSERT_TRUE(pixels.At(away.x, away.y, background));
    // Ink per cell, inside a margin so that a neighbour's overhang does not count.
    const int cells = int(text.Length()) + 1; // the cell after the text stays empty
    for (int cell = 0; cell < cells; ++cell) {
        const Qel::Vector2<float> a = projection.ToPixel(origin + em * (float(cell) + 0.1f), y0 + em * 0.1f);
        const Qel::Vector2<float> b = projection.ToPixel(origin + em * (float(cell) + 0.9f), y0 + em * 0.9f);
        int ink = 0;
        for (int y = int(std::min(a.y, b.y)); y <= int(std::max(a.y, b.y)); ++y)
            for (int x = int(std::min(a.x, b.x)); x <= int(std::max(a.x, b.x)); ++x) {
                uint32_t c = 0;
                if (pixels.At(float(x), float(y), c) && MaxChannelDifference(c, background) > 64)
                    ++ink;
            }
        if (cell < int(text.Length()))
            EXPECT_GE(ink, 10) << "character " << cell << " drew no glyph";
        else
            EXPECT_EQ(ink, 0) << "ink after the text";
    }
}

} // namespace
