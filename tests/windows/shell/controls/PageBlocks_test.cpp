// The page blocks laid out headless by the scripted input driver: framed pictures side by side or
// ending their row, a caption under its picture inside the frame, texts that end their row with
// their scale and colour, and the gap a spacer adds between paragraphs.
#include "windows/shell/controls/PageBlocks.h"

#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "windows/shell/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <string>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Ostrel::Windows::Controls;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Picture;
using Label = Zorbel::Windows::Controls::Text;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PlaceAt;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;

constexpr float kTolerance = 1e-5f;
constexpr float kLine = 0.024f;

std::u16string TextOf(Label* text)
{
    const Qel::ConstString<char16_t> t = text->GetText();
    return std::u16string(t.begin(), t.end());
}

// A page as the tutorial builds them: a Div whose children flow in rows from the top.
Div* AddPage(RootWindow& root)
{
    Div* page = PlaceAt(&root, Qel::MakeCounted<Div>(0u), -0.6f, -0.6f, 1.2f, 1.2f);
    return page;
}

template <typename T>
T* Append(Div* page, Qel::IntrusivePtr<T> window)
{
    page->InsertChild(0xFFFFFFFFu, window);
    return window.Get();
}

EdgePicture* Framed(Div* page, int slot, float width, float height, bool lineBreak)
{
    EdgePicture* picture = Append(page, Qel::MakeCounted<EdgePicture>());
    picture->Build(slot, {Unit::kLines, width}, {Unit::kLines, height}, lineBreak);
    return picture;
}

float Top(IWindow* w) { return w->GetPosition(1) + w->GetSize(1); }

} // namespace

TEST(PageBlocks, FramedPicturesShareARowUntilOneEndsIt)
{
    InputScript script(DriverMode::Headless);
    EdgePicture *first = nullptr, *second = nullptr, *alone = nullptr, *empty = nullptr;
    CustomText* after = nullptr;
    script.Run([&](RootWindow& root) {
        Div* page = AddPage(root);
        first = Framed(page, 4, 7.2f, 7.2f, false);
        second = Framed(page, 5, 11.2f, 7.2f, true);
        alone = Framed(page, 3, 8.8f, 7.2f, true);
        // A slot out of range gives an empty frame of the same size.
        empty = Framed(page, -1, 5.6f, 7.2f, true);
        after = Append(page, Qel::MakeCounted<CustomText>(Qel::ConstString<char16_t>(u"after"), 1.0f));
        script.Frames(2).Do([&] {
            // The frame's own look, its size in lines and the picture filling it.
            for (EdgePicture* p : {first, second, alone, empty}) {
                EXPECT_TRUE(p->HasStyle(Style::kDrawsItself));
                EXPECT_TRUE(p->GetLookFlags() & Div::kFrame);
                ASSERT_EQ(p->ChildCount(), 1u);
                Picture* picture = WindowCast<Picture>(p->ChildAt(0));
                ASSERT_NE(picture, nullptr);
                EXPECT_FALSE(picture->GetTexture()) << "no texture without Load";
                EXPECT_NEAR(p->GetSize(1), p->LinesToHeight(1, 7.2f), kTolerance);
            }
            EXPECT_NEAR(first->GetSize(0), first->LinesToHeight(0, 7.2f), kTolerance);
            EXPECT_NEAR(second->GetSize(0), second->LinesToHeight(0, 11.2f), kTolerance);
            EXPECT_NEAR(empty->GetSize(0), empty->LinesToHeight(0, 5.6f), kTolerance);
            // Side by side, then each on a row of its own.
            EXPECT_NEAR(Top(first), Top(second), kTolerance);
            EXPECT_GE(second->GetPosition(0), first->GetPosition(0) + first->GetSize(0) - kTolerance);
            EXPECT_NEAR(alone->GetPosition(0), first->GetPosition(0), kTolerance);
            EXPECT_LE(Top(alone), first->GetPosition(1) + kTolerance);
            EXPECT_LE(Top(empty), alone->GetPosition(1) + kTolerance);
            EXPECT_LE(Top(after), empty->GetPosition(1) + kTolerance);
            EXPECT_NEAR(after->GetPosition(0), first->GetPosition(0), kTolerance);
        });
    });
}

TEST(PageBlocks, CaptionSitsUnderItsPictureInsideTheFrame)
{
    InputScript script(DriverMode::Headless);
    EdgePicture *captioned = nullptr, *next = nullptr;
    script.Run([&](RootWindow& root) {
        Div* page = AddPage(root);
        captioned = Append(page, Qel::MakeCounted<EdgePicture>(0u, Qel::ConstString<char16_t>(u"Example"),
                                                                Zorbel::Windows::LayoutSpec{Unit::kLines, 12.0f},
                                                                Zorbel::Windows::LayoutSpec{Unit::kLines, 8.2f}, false));
        next = Framed(page, 1, 4.0f, 4.0f, true);
        script.Frames(2).Do([&] {
            ASSERT_EQ(captioned->ChildCount(), 2u);
            Picture* picture = WindowCast<Picture>(captioned->ChildAt(0));
            Label* caption = WindowCast<Label>(captioned->ChildAt(1));
            ASSERT_NE(picture, nullptr);
            ASSERT_NE(caption, nullptr);
            EXPECT_TRUE(picture->HasStyle(Style::kRowBreak));
            EXPECT_FALSE(captioned->HasStyle(Style::kRowBreak));
            EXPECT_EQ(TextOf(caption), u"Example");
            EXPECT_NEAR(captioned->GetSize(0), captioned->LinesToHeight(0, 12.0f), kTolerance);
            EXPECT_NEAR(captioned->GetSize(1), captioned->LinesToHeight(1, 8.2f), kTolerance);
            // The caption below the picture (y grows upwards), both inside the frame.
            EXPECT_LE(Top(caption), picture->GetPosition(1) + kTolerance);
            EXPECT_GT(picture->GetSize(1), 6.0f * kLine);
            EXPECT_GE(caption->GetPosition(1), captioned->GetPosition(1) - kTolerance);
            EXPECT_LE(Top(picture), Top(captioned) + kTolerance);
            // The captioned frame did not end its row: the next frame stands beside it.
            EXPECT_GE(next->GetPosition(0), captioned->GetPosition(0) + captioned->GetSize(0) - kTolerance);
            EXPECT_GE(next->GetPosition(1), captioned->GetPosition(1) - kTolerance);
            EXPECT_LE(Top(next), Top(captioned) + kTolerance);
        });
    });
}

TEST(PageBlocks, CustomTextsEndTheirRowWithTheirScaleAndColour)
{
    struct Case {
        const char* name;
        CustomTextPtr (*make)();
        std::u16string text;
        float scale;
        uint32_t colour;
    };
    const Case cases[] = {
        {"plain", [] { return Qel::MakeCounted<CustomText>(Qel::ConstString<char16_t>(u"Title"), 1.5f); }, u"Title",
         1.5f, 0xFFFFFFFFu},
        {"coloured",
         [] { return Qel::MakeCounted<CustomText>(Qel::ConstString<char16_t>(u"Warning"), 0xFFFF4040u, 1.0f); },
         u"Warning", 1.0f, 0xFFFF4040u},
        {"subtitle", [] { return Qel::MakeCounted<CustomText>(1.2f); }, u"Realtime 2D to 2.5D Modeling tool.", 1.2f,
         0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputScript script(DriverMode::Headless);
        CustomText* text = nullptr;
        EdgePicture* follower = nullptr;
        script.Run([&](RootWindow& root) {
            Div* page = AddPage(root);
            text = Append(page, c.make());
            // A frame that would share a row with anything that did not end it.
            follower = Framed(page, 0, 2.0f, 2.0f, false);
            script.Frames(2).Do([&] {
                EXPECT_EQ(TextOf(text), c.text);
                EXPECT_FLOAT_EQ(text->textScale, c.scale);
                EXPECT_EQ(text->GetColour(), c.colour);
                EXPECT_TRUE(text->HasStyle(Style::kRowBreak));
                EXPECT_TRUE(text->IsKindOf(&Label::kTypeTag));
                EXPECT_LE(Top(follower), text->GetPosition(1) + kTolerance);
                EXPECT_NEAR(text->GetSize(1), c.scale * kLine, 0.2f * kLine) << "one line at its scale";
            });
        });
    }
}

TEST(PageBlocks, ASpacerMovesTheNextParagraphDownByItsHeight)
{
    const auto gapBetweenParagraphs = [](bool spaced, float& spacerHeight) {
        InputScript script(DriverMode::Headless);
        CustomText *a = nullptr, *b = nullptr;
        Spacer* spacer = nullptr;
        float gap = 0;
        script.Run([&](RootWindow& root) {
            Div* page = AddPage(root);
            a = Append(page, Qel::MakeCounted<CustomText>(Qel::ConstString<char16_t>(u"one"), 1.0f));
            if (spaced)
                spacer = Append(page, Qel::MakeCounted<Spacer>());
            b = Append(page, Qel::MakeCounted<CustomText>(Qel::ConstString<char16_t>(u"two"), 1.0f));
            script.Frames(2).Do([&] {
                if (spacer) {
                    spacerHeight = spacer->GetSize(1);
                    EXPECT_TRUE(spacer->HasStyle(Style::kRowBreak));
                    EXPECT_EQ(spacer->ChildCount(), 0u);
                    EXPECT_EQ(spacer->GetSizeSpec(1).unit, Unit::kLines);
                    EXPECT_FALSE(spacer->HasStyle(Style::kDrawsItself)) << "draws nothing";
                }
                gap = a->GetPosition(1) - Top(b);
            });
        });
        return gap;
    };
    float spacerHeight = 0;
    const float plain = gapBetweenParagraphs(false, spacerHeight);
    const float spaced = gapBetweenParagraphs(true, spacerHeight);
    EXPECT_NEAR(spacerHeight, 0.2f * kLine, kTolerance);
    // The spacer's own height, plus the one row gap that its row brings.
    EXPECT_GT(spaced - plain, spacerHeight - kTolerance);
    EXPECT_LT(spaced - plain, spacerHeight + 0.01f);
}

TEST(PageBlocks, IdentityAnswersOwnTagAndTheToolkitBases)
{
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow&) {
        const EdgePicturePtr picture = Qel::MakeCounted<EdgePicture>();
        const SpacerPtr spacer = Qel::MakeCounted<Spacer>();
        const CustomTextPtr text = Qel::MakeCounted<CustomText>(1.0f);
        EXPECT_EQ(picture->GetTypeId(), &EdgePicture::kTypeTag);
        EXPECT_TRUE(picture->IsKindOf(&Div::kTypeTag));
        EXPECT_TRUE(picture->IsKindOf(&IWindow::kTypeTag));
        EXPECT_FALSE(picture->IsKindOf(&Spacer::kTypeTag));
        EXPECT_EQ(spacer->GetTypeId(), &Spacer::kTypeTag);
        EXPECT_TRUE(spacer->IsKindOf(&Div::kTypeTag));
        EXPECT_FALSE(spacer->IsKindOf(&EdgePicture::kTypeTag));
        EXPECT_EQ(text->GetTypeId(), &CustomText::kTypeTag);
        EXPECT_TRUE(text->IsKindOf(&Label::kTypeTag));
        EXPECT_TRUE(text->IsKindOf(&IWindow::kTypeTag));
        EXPECT_FALSE(text->IsKindOf(&Div::kTypeTag));
        EXPECT_EQ(picture->ChildCount(), 0u) << "an empty frame until built";
    });
}
