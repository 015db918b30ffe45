// Text boxes in a real window under the X server: keys and typed text arrive as SDL events (the
// control characters made from key presses and repeats, an accented letter and a CJK character
// through text input), one copy and one paste go through the desktop's clipboard, and the drawn
// pixels show the selection boxes and the caret of the focused box, no caret in an unfocused one,
// and a revertible edit in progress in the editing colour.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "base/Clipboard.h"
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/RootWindow.h"
#include "platform/SystemClipboard.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"
#include "support/WindowPixels.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kShift = 0xA0, kCtrl = 0xA2;
constexpr uint8_t kBack = 8, kTab = 9, kEnter = 13, kEsc = 27, kEnd = 35, kHome = 36, kRight = 39;
// Layout pixels per text line.
constexpr float kLayoutEm = 32.0f;

std::u16string TextOf(EditField& f)
{
    Qel::String<char16_t> s;
    f.GetText(s);
    return std::u16string(s.View());
}

Edit* Place(IWindow* parent, EditPtr edit, float x, float y, float w, float h)
{
    edit->SetPositionSpec(0, {Unit::kAt, x});
    edit->SetPositionSpec(1, {Unit::kAt, y});
    edit->SetSizeSpec(0, {Unit::kAbsolute, w});
    if (h > 0)
        edit->SetSizeSpec(1, {Unit::kAbsolute, h});
    parent->InsertChild(kAppend, edit);
    return edit.Get();
}

struct EditDrawing : TestSupport::GlyphDrawingTest {
    void TearDown() override
    {
        Zorbel::ClearClipboardData();
        GlyphDrawingTest::TearDown();
    }

    // Where a caret index of a field lies, in window units: its x and the middle of its line.
    static Qel::Vector2<float> CaretPoint(EditField& f, uint32_t index)
    {
        Zorbel::TextLayout& layout = *f.GetLayout();
        const Zorbel::LayoutPosition p = layout.IndexToPosition(index);
        return {layout.originX + float(p.x) * layout.scale / kLayoutEm,
                layout.originY + float(p.y) * layout.scale / kLayoutEm + 0.5f * f.GetSize(1)};
    }
    // The smallest channel of the brightest pixel within r pixels: high only where something
    // white (the caret, a selection box) was drawn.
    int WhitestNear(Qel::Vector2<float> at, int r = 1) const
    {
        const Qel::Vector2<float> p = projection.ToPixel(at.x, at.y);
        int best = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                uint32_t c = 0;
                if (pixels.At(p.x + float(dx), p.y + float(dy), c))
                    best = std::max(best, int(std::min({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF})));
            }
        return best;
    }
    // Pixels of a window's rectangle drawn in a strong red (the editing colour 0xFFFF4040).
    int RedPixels(IWindow* w) const
    {
        return TestSupport::CountWindowPixels(pixels, projection, w, [](uint32_t c) {
            const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, bl = c & 0xFF;
            return r > 140 && g < r / 2 && bl < r / 2;
        });
    }

    PixelReader pixels;
    TestSupport::ScreenProjection projection;
};

TEST_F(EditDrawing, KeysAndTextInputArriveAsSdlEventsAndCopyGoesThroughTheDesktopClipboard)
{
    InputScript script(DriverMode::Xvfb);
    // Steps run after the set-up returns: they use outer variables only.
    Edit *edit = nullptr, *revertible = nullptr;
    script.Run([&](RootWindow& root) {
        edit = Place(&root, Qel::MakeCounted<Edit>(Edit::kMultiLine | Edit::kUndo | Edit::kAcceptTab), -0.4f,
                           0.0f, 0.8f, 0.2f);
        revertible = Place(&root, Qel::MakeCounted<Edit>(Edit::kRevertible), -0.4f, -0.2f, 0.8f, 0.0f);
        EditField& f = *edit->GetField();
        EditField& r = *revertible->GetField();
        script.PointAt(edit->GetContentDiv()).Click().Frames(1).Do([&] { ASSERT_EQ(root.focus, edit); });
        // An accented letter and a CJK character through SDL text input, as an input method sends them.
        script.Type("ab\xC3\xA9\xE5\xAD\x97").Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"ab\u00E9\u5B57"); });
        // Backspace held: the first press and two repeats each erase one character.
        script.KeyDown(kBack).KeyRepeat(kBack).KeyRepeat(kBack).KeyUp(kBack).Frames(1).Do([&] {
            EXPECT_EQ(TextOf(f), u"a");
        });
        script.Key(kTab).Key(kEnter).Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"a\t\n"); });
        // Ctrl+A, then Ctrl+C through the desktop's clipboard: no letter of the chords is typed.
        script.Chord({kCtrl}, 'A').Chord({kCtrl}, 'C').Frames(1).Do([&] {
            EXPECT_EQ(TextOf(f), u"a\t\n");
            std::string desktop;
            EXPECT_TRUE(Platform::GetSystemClipboard().GetText(desktop));
            EXPECT_EQ(desktop, "a\t\n");
        });
        script.Chord({kCtrl}, 'X').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u""); });
        // Another program's text with CR LF line ends, pasted after the desktop's change notice.
        script.Do([&] {
            EXPECT_TRUE(Platform::GetSystemClipboard().SetText("x\r\ny"));
            Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
        });
        script.Chord({kCtrl}, 'V').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"x\ny"); });
        script.Chord({kCtrl}, 'Z').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u""); });
        script.Chord({kCtrl}, 'Y').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"x\ny"); });
        // Esc in a revertible box brings the old text back.
        script.Do([&] { r.SetText(u"old"); });
        script.PointAt(revertible->GetContentDiv()).Click().Frames(1).Do([&] { ASSERT_EQ(root.focus, revertible); });
        script.Key(kEnd).Type("er").Frames(1).Do([&] {
            EXPECT_EQ(TextOf(r), u"older");
            EXPECT_TRUE(r.GetFieldFlags() & EditField::kRevertibleEdit);
        });
        script.Key(kEsc).Frames(1).Do([&] {
            EXPECT_EQ(TextOf(r), u"old");
            EXPECT_FALSE(r.GetFieldFlags() & EditField::kRevertibleEdit);
        });
    });
}

TEST_F(EditDrawing, FocusedBoxShowsSelectionAndCaretUnfocusedNoCaretRevertibleEditInItsColour)
{
    InputScript script(DriverMode::Xvfb);
    Edit *focused = nullptr, *unfocused = nullptr, *editing = nullptr, *plain = nullptr;
    // Spaces leave room to see boxes and the caret between the letters.
    const char16_t* text = u"x          y          z";
    script.Run([&](RootWindow& root) {
        focused = Place(&root, Qel::MakeCounted<Edit>(0u), -0.6f, 0.3f, 1.2f, 0.08f);
        unfocused = Place(&root, Qel::MakeCounted<Edit>(0u), -0.6f, 0.15f, 1.2f, 0.08f);
        editing = Place(&root, Qel::MakeCounted<Edit>(Edit::kRevertible), -0.6f, 0.0f, 1.2f, 0.08f);
        plain = Place(&root, Qel::MakeCounted<Edit>(0u), -0.6f, -0.15f, 1.2f, 0.08f);
        for (Edit* e : {focused, unfocused, editing, plain})
            e->GetField()->SetText(text);
        script.PointAt(focused->GetContentDiv()).Click().Frames(1).Do([&] {
            ASSERT_EQ(root.focus, focused);
            focused->GetField()->SetCaret(1);
            unfocused->GetField()->SetCaret(16);
            plain->GetField()->SetText(u"MMMM");
            // Typing into a revertible box without Enter leaves the edit in progress.
            editing->GetField()->SetText(u"MMM");
            editing->GetField()->SetCaret(3);
            editing->GetField()->OnText(u"M");
        });
        // Shift+Right selects characters 1 to 6 (spaces).
        script.KeyDown(kShift);
        for (int i = 0; i < 5; ++i)
            script.Key(kRight);
        script.KeyUp(kShift).Frames(2).Do([&] {
            EXPECT_EQ(focused->GetField()->GetAnchor(), 1u);
            EXPECT_EQ(focused->GetField()->GetSelectionEnd(), 6u);
            EXPECT_TRUE(editing->GetField()->GetFieldFlags() & EditField::kRevertibleEdit);
            projection.Take();
        });
        script.CapturePixels(&pixels, "widgets-edit-selection");
        script.Do([&] {
            EditField& f = *focused->GetField();
            // Inside the selection (characters 2 to 5): a nearly white box.
            const Qel::Vector2<float> a = CaretPoint(f, 2), b = CaretPoint(f, 5);
            EXPECT_GT(WhitestNear({(a.x + b.x) / 2, a.y}), 200) << "selection box";
            // The same place of the unfocused box holds neither box nor caret.
            EditField& u = *unfocused->GetField();
            const Qel::Vector2<float> c = CaretPoint(u, 2), d = CaretPoint(u, 5);
            EXPECT_LT(WhitestNear({(c.x + d.x) / 2, c.y}), 120) << "no selection in the other box";
            EXPECT_LT(WhitestNear(CaretPoint(u, 16)), 120) << "no caret without the focus";
            EXPECT_GT(RedPixels(editing->GetField()), 20) << "an edit in progress in the editing colour";
            EXPECT_EQ(RedPixels(plain->GetField()), 0) << "a plain text is not red";
        });
        // A caret move without Shift drops the selection and shows the caret between spaces.
        script.Key(kHome).Key(kRight).Key(kRight).Key(kRight).Frames(2).Do([&] {
            EXPECT_FALSE(focused->GetField()->HasSelection());
            EXPECT_EQ(focused->GetField()->GetCaret(), 3u);
        });
        script.CapturePixels(&pixels, "widgets-edit-caret");
        script.Do([&] {
            EditField& f = *focused->GetField();
            EXPECT_GT(WhitestNear(CaretPoint(f, 3)), 200) << "the caret of the focused box";
            const Qel::Vector2<float> a = CaretPoint(f, 4), b = CaretPoint(f, 6);
            EXPECT_LT(WhitestNear({(a.x + b.x) / 2, a.y}), 120) << "no box left after the move";
        });
    });
}

} // namespace
