// The ten tutorial pages as built, in both languages, in a real window with the built-in pictures
// loaded: each page's blocks in order against the page table (texts by their tutorial number,
// rules, gaps, pictures by slot and size in lines, captions, the last picture of each row), the
// language's picture slots, the warning in red and every other text in the default colour,
// pictures of one row side by side and the others alone, captions under their pictures, and
// every block inside its page. Each page is saved as a screenshot to look at.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "windows/timeline/TutorialPages.h"

#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "support/PixelReader.h"
#include "support/Utf16Text.h"
#include "support/WidgetDrawing.h"
#include "windows/shell/BuiltinTextures.h"
#include "windows/shell/Localization.h"
#include "windows/shell/TutorialWindow.h"
#include "windows/shell/controls/PageBlocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

namespace L = Ostrel::Localization;
namespace BuiltinTextures = Ostrel::BuiltinTextures;
using Ostrel::Windows::TutorialWindow;
using Ostrel::Windows::Controls::CustomText;
using Ostrel::Windows::Controls::EdgePicture;
using Ostrel::Windows::Controls::Spacer;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Picture;
using Zorbel::Windows::Controls::Separator;
using Label = Zorbel::Windows::Controls::Text;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;
namespace Style = Zorbel::Windows::Style;

constexpr float kTolerance = 1e-5f;

// The pages in the notation of the program's page table: T title, H heading, P paragraph,
// W warning (each with its tutorial text number), - rule, s gap; [slot WxH] a picture (slot
// "en/ja" where the language chooses, "cap n" a caption of text n), "|" after the last picture
// of a row.
const char* const kPages[10] = {
    "T0 - H1 s P2 s [3 24x18]| s P3",
    "T4 - H5 s P6 s [0 12x8.2 cap 7]| s H8 s P9 s [4 7.2x7.2] [5 11.2x7.2] [6 11.2x7.2]| s P10",
    "T11 - H12 s P13 s [7/9 14.4x7.2] [8/10 14.4x7.2]| s H14 s P15 s H16 s P17 W18 s H19 s P20 s",
    "T21 - P22 s H23 s P24 s [11/15 8.8x7.2]| s H25 s P26 s [12/16 7.2x7.2] [13/17 7.2x7.2] [14/18 11.2x7.2]|",
    ("T27 - P28 s [19/20 8.8x7.2]| s H29 s P30 s H31 s P32 s P33 s H34 s P35 s H36 s P37 s "
     "[1 11.2x7.2 cap 38] [2 11.2x7.2 cap 39]|"),
    "T40 - H41 s P42 s H43 s P44 s H45 s P46 s [27/29 8.8x7.2] [28/30 9.6x7.2]|",
    "T47 - H50 s P51 s [21 7.2x7.2] [22 7.2x7.2]| H52 s P53 s",
    "T56 - H57 s P58 s [31 7.2x7.2] [32 7.2x7.2]| s P59 s",
    "T60 - [33/34 5.6x7.2]| H61 s P62 s H63 s P64 s H65 s P66 s H67 s P68 s",
    "T75 - H76 s P77 s [23/25 6.4x7.2] [24/26 6.4x7.2]|",
};

std::string HelpText(int id)
{
    const Qel::String<char16_t> t = L::GetHelpText(id);
    return TestSupport::Utf8(std::u16string_view(t.CStr(), t.Length()));
}

std::string Number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// The table's line of a page, spelt out for the language: texts by content, slots chosen.
std::vector<std::string> Expected(const char* table, bool japanese)
{
    std::vector<std::string> out;
    std::istringstream in(table);
    std::string word;
    while (in >> word) {
        if (word == "-" || word == "s") {
            out.push_back(word);
        } else if (word[0] == '[') {
            std::string slot = word.substr(1), size, cap, number;
            in >> size;
            bool ends = size.back() == '|';
            if (size.back() == ']' || ends) {
                size = size.substr(0, size.find(']'));
            } else {
                in >> cap >> number;
                ends = number.back() == '|';
                number = number.substr(0, number.find(']'));
            }
            const size_t slash = slot.find('/');
            if (slash != std::string::npos)
                slot = japanese ? slot.substr(slash + 1) : slot.substr(0, slash);
            std::string token = "[" + slot + " " + size;
            if (!number.empty())
                token += " cap:" + HelpText(std::stoi(number));
            out.push_back(token + "]" + (ends ? "|" : ""));
        } else {
            out.push_back(word.substr(0, 1) + ":" + HelpText(std::stoi(word.substr(1))));
        }
    }
    return out;
}

int SlotOf(const Picture* picture)
{
    for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot)
        if (picture->GetTexture() && picture->GetTexture().Get() == BuiltinTextures::Get(slot).Get())
            return int(slot);
    return -1;
}

// A built page read back in the same notation.
std::vector<std::string> Actual(IWindow* page)
{
    std::vector<std::string> out;
    IWindow* client = page->GetClientWindow();
    for (uint32_t i = 0; i < client->ChildCount(); ++i) {
        IWindow* w = client->ChildAt(i);
        if (auto* text = WindowCast<CustomText>(w)) {
            const char kind = text->GetColour() == 0xFFFF4040u ? 'W'
                              : text->textScale == 1.5f      ? 'T'
                              : text->textScale == 1.2f      ? 'H'
                              : text->textScale == 1.0f      ? 'P'
                                                             : '?';
            if (kind != 'W' && text->GetColour() != 0xFFFFFFFFu)
                out.push_back("coloured text");
            out.push_back(std::string(1, kind) + ":" + TestSupport::Utf8(std::u16string_view(text->GetText().Text(), text->GetText().Length())));
        } else if (WindowCast<Separator>(w)) {
            out.push_back("-");
        } else if (WindowCast<Spacer>(w)) {
            out.push_back("s");
        } else if (auto* frame = WindowCast<EdgePicture>(w)) {
            auto* picture = WindowCast<Picture>(frame->ChildAt(0));
            std::string token = "[" + (picture ? std::to_string(SlotOf(picture)) : std::string("?")) + " " +
                                Number(frame->GetSizeSpec(0).value) + "x" + Number(frame->GetSizeSpec(1).value);
            if (auto* caption = WindowCast<Label>(frame->ChildAt(1)))
                token += " cap:" + TestSupport::Utf8(std::u16string_view(caption->GetText().Text(), caption->GetText().Length()));
            out.push_back(token + "]" + (frame->HasStyle(Style::kRowBreak) ? "|" : ""));
        } else {
            out.push_back("unknown window");
        }
    }
    return out;
}

float Top(IWindow* w) { return w->GetPosition(1) + w->GetSize(1); }
float Right(IWindow* w) { return w->GetPosition(0) + w->GetSize(0); }

// Side by side within a row, each row below the one before; captions under their pictures;
// every block inside the page.
void CheckLayout(IWindow* page)
{
    IWindow* client = page->GetClientWindow();
    for (uint32_t i = 0; i < client->ChildCount(); ++i) {
        IWindow* w = client->ChildAt(i);
        SCOPED_TRACE(i);
        EXPECT_GE(w->GetPosition(0), page->GetPosition(0) - kTolerance);
        EXPECT_LE(Right(w), Right(page) + kTolerance) << "beyond the page's right edge";
        EXPECT_GE(w->GetPosition(1), page->GetPosition(1) - kTolerance) << "below the page's foot";
        EXPECT_LE(Top(w), Top(page) + kTolerance);
        IWindow* next = i + 1 < client->ChildCount() ? client->ChildAt(i + 1) : nullptr;
        if (auto* frame = WindowCast<EdgePicture>(w)) {
            if (next && !frame->HasStyle(Style::kRowBreak)) {
                EXPECT_NE(WindowCast<EdgePicture>(next), nullptr) << "a row of pictures";
                EXPECT_NEAR(Top(next), Top(frame), kTolerance) << "side by side";
                EXPECT_GE(next->GetPosition(0), Right(frame) - kTolerance);
            }
            if (frame->ChildCount() == 2) {
                IWindow* picture = frame->ChildAt(0);
                IWindow* caption = frame->ChildAt(1);
                EXPECT_LE(Top(caption), picture->GetPosition(1) + kTolerance) << "the caption under its picture";
                EXPECT_GE(caption->GetPosition(1), frame->GetPosition(1) - kTolerance);
                EXPECT_LE(Right(caption), Right(frame) + kTolerance);
            }
        }
        if (next && w->HasStyle(Style::kRowBreak)) {
            EXPECT_LE(Top(next), w->GetPosition(1) + kTolerance) << "the next block starts a new row";
        }
    }
}

struct Language {
    const char* name;
    uint32_t value;
};
const Language kLanguages[] = {{"English", L::kEnglish}, {"Japanese", L::kJapanese}};
std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

struct TutorialPages : TestSupport::GlyphDrawingTest, testing::WithParamInterface<Language> {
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

TEST_P(TutorialPages, EachPageHoldsItsTableInItsLanguageLaidOutInsideThePage)
{
    const bool japanese = GetParam().value == L::kJapanese;
    InputScript script(DriverMode::Xvfb);
    std::vector<PixelReader> shots(10);
    Qel::IntrusivePtr<TutorialWindow, Qel::Threading::UnsafePolicy> tutorial;
    script.Run([&](Zorbel::Windows::RootWindow& root) {
        BuiltinTextures::Load();
        // The pages choose their slots when they are built.
        tutorial = Qel::MakeCounted<TutorialWindow>();
        root.InsertChild(0xFFFFFFFFu, tutorial);
        for (uint32_t page = 0; page < 10; ++page) {
            script.Do([&, page] { tutorial->ShowPage(page); });
            script.Frames(3).Do([&, page] {
                SCOPED_TRACE(page + 1);
                IWindow* shown = tutorial->pages[page].Get();
                ASSERT_EQ(tutorial->pageHolder->GetClientWindow()->ChildAt(0), shown);
                EXPECT_EQ(Actual(shown), Expected(kPages[page], japanese));
                CheckLayout(shown);
            });
            script.CapturePixels(&shots[page], std::string("tutorial-page-") + std::to_string(page + 1) + "-" +
                                                   (japanese ? "ja" : "en"));
        }
        script.Do([&] {
            tutorial->RemoveFromParent();
            tutorial.Reset();
            BuiltinTextures::Release();
        });
    });
    EXPECT_TRUE(script.Finished());
    for (const PixelReader& shot : shots)
        EXPECT_GT(shot.width, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, TutorialPages, testing::ValuesIn(kLanguages), LanguageName);
