// The splash window drawn with the built-in pictures in both languages: both pictures show
// inside their frames over the dark panel, and the panel is saved as a screenshot to look at.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "windows/shell/SplashWindow.h"

#include "framework/widgets/RootWindow.h"
#include "support/PixelReader.h"
#include "support/WidgetDrawing.h"
#include "windows/shell/BuiltinTextures.h"
#include "windows/shell/Localization.h"
#include "windows/shell/controls/PageBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

namespace L = Ostrel::Localization;
using Ostrel::Windows::SplashWindow;
using Ostrel::Windows::Controls::EdgePicture;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;

void CollectPictures(IWindow* w, std::vector<IWindow*>& out)
{
    for (uint32_t i = 0; i < w->ChildCount(); ++i) {
        if (WindowCast<EdgePicture>(w->ChildAt(i)))
            out.push_back(w->ChildAt(i));
        CollectPictures(w->ChildAt(i), out);
    }
}

struct Language {
    const char* name;
    uint32_t value;
};
const Language kLanguages[] = {{"English", L::kEnglish}, {"Japanese", L::kJapanese}};
std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

struct SplashDrawing : TestSupport::GlyphDrawingTest, testing::WithParamInterface<Language> {
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::GothicFontFile().empty()) << "the setup script installs a Japanese font";
        GlyphDrawingTest::SetUp();
        saved = L::CurrentLanguage;
        L::CurrentLanguage = GetParam().value;
    }
    void TearDown() override
    {
        L::CurrentLanguage = saved;
        GlyphDrawingTest::TearDown();
    }
    uint32_t saved = 0;
};

} // namespace

TEST_P(SplashDrawing, BothPicturesShowOverTheDarkPanel)
{
    InputScript script(DriverMode::Xvfb);
    PixelReader pixels;
    TestSupport::ScreenProjection projection;
    std::vector<Qel::Vector2<float>> centres;
    Qel::Vector2<float> panelCorner{0, 0};
    Qel::IntrusivePtr<SplashWindow, Qel::Threading::UnsafePolicy> splash;
    script.Run([&](Zorbel::Windows::RootWindow& root) {
        Ostrel::BuiltinTextures::Load();
        splash = Qel::MakeCounted<SplashWindow>();
        root.InsertChild(0xFFFFFFFFu, splash);
        script.Frames(3).Do([&] {
            projection.Take();
            std::vector<IWindow*> pictures;
            CollectPictures(splash.Get(), pictures);
            ASSERT_EQ(pictures.size(), 2u);
            for (IWindow* p : pictures)
                centres.push_back(projection.ToPixel(p->GetPosition(0) + p->GetSize(0) / 2,
                                                     p->GetPosition(1) + p->GetSize(1) / 2));
            // Inside the panel's margin, below its top-left corner.
            panelCorner = projection.ToPixel(splash->GetPosition(0) + 0.01f,
                                             splash->GetPosition(1) + splash->GetSize(1) - 0.01f);
        });
        script.CapturePixels(&pixels, std::string("splash-") + (GetParam().value == L::kJapanese ? "ja" : "en"));
        script.Do([&] {
            splash->RemoveFromParent();
            splash.Reset();
            Ostrel::BuiltinTextures::Release();
        });
    });
    EXPECT_TRUE(script.Finished());
    ASSERT_GT(pixels.width, 0);
    ASSERT_EQ(centres.size(), 2u);
    uint32_t panel = 0;
    ASSERT_TRUE(pixels.At(panelCorner.x, panelCorner.y, panel));
    const auto brightness = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    EXPECT_LT(brightness(panel), 3u * 48u) << std::hex << panel << ": the panel is dark";
    for (const auto& c : centres) {
        uint32_t colour = 0;
        ASSERT_TRUE(pixels.At(c.x, c.y, colour));
        EXPECT_NE(colour, panel) << "a picture shows at " << c.x << "," << c.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SplashDrawing, testing::ValuesIn(kLanguages), LanguageName);
