// The seven function help pages drawn in the window in both languages: each topic's body lines
// fit the page's width (only the height scrolls), and each topic is saved as a screenshot to
// look at.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "windows/timeline/FunctionHelpPages.h"

#include "framework/widgets/Combo.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "support/PixelReader.h"
#include "support/WidgetDrawing.h"
#include "windows/shell/Localization.h"
#include "windows/shell/controls/PageBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

namespace L = Ostrel::Localization;
using Ostrel::Windows::FunctionHelpWindow;
using Ostrel::Windows::Controls::CustomText;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Div;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;

float Right(IWindow* w) { return w->GetPosition(0) + w->GetSize(0); }

struct Language {
    const char* name;
    uint32_t value;
};
const Language kLanguages[] = {{"English", L::kEnglish}, {"Japanese", L::kJapanese}};
std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

struct FunctionHelpPages : TestSupport::GlyphDrawingTest, testing::WithParamInterface<Language> {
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

TEST_P(FunctionHelpPages, EveryTopicsLinesFitThePageWidth)
{
    const std::string language = GetParam().value == L::kJapanese ? "ja" : "en";
    InputScript script(DriverMode::Xvfb);
    std::vector<PixelReader> shots(7);
    Qel::IntrusivePtr<FunctionHelpWindow, Qel::Threading::UnsafePolicy> help;
    script.Run([&](Zorbel::Windows::RootWindow& root) {
        help = Qel::MakeCounted<FunctionHelpWindow>();
        root.InsertChild(0xFFFFFFFFu, help);
        for (int topic = 0; topic < 7; ++topic) {
            script.Do([&, topic] {
                help->ShowTopic(topic);
                help->topicCombo->Select(uint32_t(topic));
            });
            script.Frames(3).Do([&, topic] {
                SCOPED_TRACE(topic);
                auto* page = WindowCast<Div>(help->pages[uint32_t(topic)].Get());
                ASSERT_EQ(page->GetParent(), help->pageHolder->GetClientWindow());
                auto* body = WindowCast<CustomText>(page->GetClientWindow()->ChildAt(0));
                ASSERT_NE(body, nullptr);
                ASSERT_TRUE(body->IsLaidOut());
                EXPECT_LE(Right(body), Right(page->GetViewport()) + 1e-5f) << "a line runs past the page";
                EXPECT_GE(body->GetPosition(0), page->GetPosition(0) - 1e-5f);
                EXPECT_LE(Right(page), Right(help.Get()) + 1e-5f);
            });
            script.CapturePixels(&shots[uint32_t(topic)], "function-help-" + std::to_string(topic) + "-" + language);
        }
        script.Do([&] {
            help->RemoveFromParent();
            help.Reset();
        });
    });
    EXPECT_TRUE(script.Finished());
    for (const PixelReader& shot : shots)
        EXPECT_GT(shot.width, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, FunctionHelpPages, testing::ValuesIn(kLanguages), LanguageName);
