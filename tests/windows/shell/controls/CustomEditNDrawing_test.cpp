// The number row in a real window under the X server: a field that the user types away from its
// default is drawn in the changed colour the page gave it (0xFFC0C0FF), read back from the
// pixels, while a field left at its default stays in the normal colour, and typing the default
// back returns the first field to it.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "windows/shell/controls/CustomEditN.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/RootWindow.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <string>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"
#include "support/WindowPixels.h"

namespace {

using namespace Ostrel::Windows::Controls;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::Controls::Edit;
using Zorbel::Windows::Controls::EditField;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;
using TestSupport::PlaceAt;

constexpr uint8_t kEnter = 13, kEnd = 35, kBack = 8;
constexpr uint32_t kChangedColour = 0xFFC0C0FFu; // red 0xC0, green 0xC0, blue 0xFF
constexpr uint32_t kFloatCommit = Edit::kFloat | Edit::kRevertible;

std::string TextOf(Edit* edit)
{
    Qel::String<char16_t> s;
    edit->GetField()->GetText(s);
    std::string out;
    for (uint32_t i = 0; i < s.Length(); ++i)
        out += static_cast<char>(s[i]);
    return out;
}

struct CustomEditNDrawing : TestSupport::GlyphDrawingTest {
    // Pixels of a window's rectangle with the changed colour's blue cast: blue well above red and
    // green. White text, the grey box and the frame are neutral, so only changed text counts.
    int BluishPixels(IWindow* w) const
    {
        return TestSupport::CountWindowPixels(pixels, projection, w, [](uint32_t c) {
            const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, bl = c & 0xFF;
            return bl > 120 && bl - r > 25 && bl - g > 25;
        });
    }
    // Pixels of the rectangle bright enough to be text of either colour.
    int TextPixels(IWindow* w) const
    {
        return TestSupport::CountWindowPixels(pixels, projection, w, [](uint32_t c) { return (c >> 8 & 0xFF) > 110; });
    }

    PixelReader pixels;
    TestSupport::ScreenProjection projection;
};

TEST_F(CustomEditNDrawing, AFieldTypedAwayFromItsDefaultIsDrawnInTheChangedColour)
{
    InputScript script(DriverMode::Xvfb);
    CustomEditN *typed = nullptr, *kept = nullptr;
    int before = -1, afterTyped = -1, afterKept = -1, keptText = -1, restored = -1;
    script.Run([&](RootWindow& root) {
        typed = PlaceAt(&root, Qel::MakeCounted<CustomEditN>(1u, CustomEditN::kLabel, kFloatCommit), -0.5f, 0.1f, 1.0f, 0.04f);
        kept = PlaceAt(&root, Qel::MakeCounted<CustomEditN>(1u, CustomEditN::kLabel, kFloatCommit), -0.5f, -0.1f, 1.0f, 0.04f);
        for (CustomEditN* row : {typed, kept}) {
            row->label->SetText(u"FOV  ");
            row->SetDecimals(1);
            row->fields[0]->GetField()->changedColour = kChangedColour;
            row->SetValues3(45.0, 0.0, 0.0);
            row->SetDefaultValue(0, 45.0);
        }
        // Steps run after this function returns: they capture the field by value.
        Edit* field = typed->fields[0].Get();
        script.Frames(3).Do([&] { projection.Take(); });
        script.CapturePixels(&pixels, "controls-number-row-default");
        script.Do([&, field] { before = BluishPixels(field->GetField()); });
        script.PointAt(field->GetContentDiv()).Click().Frames(1).Key(kEnd).Type("5").Frames(1).Key(kEnter).Frames(2);
        script.Do([&, field] {
            EXPECT_EQ(TextOf(field), "45.05") << "the typing arrived";
            EXPECT_EQ(field->GetField()->CurrentTextColour(), kChangedColour);
            EXPECT_EQ(kept->fields[0]->GetField()->CurrentTextColour(), kept->fields[0]->GetField()->normalColour);
            EXPECT_TRUE(typed->IsAnyFieldChanged());
            EXPECT_FALSE(kept->IsAnyFieldChanged());
        });
        script.CapturePixels(&pixels, "controls-number-row-changed");
        script.Do([&, field] {
            afterTyped = BluishPixels(field->GetField());
            afterKept = BluishPixels(kept->fields[0]->GetField());
            keptText = TextPixels(kept->fields[0]->GetField());
        });
        // Backspace and Enter: 45.0 again, the default.
        script.Key(kBack).Frames(1).Key(kEnter).Frames(2).Do([&, field] {
            EXPECT_EQ(field->GetField()->floatFilter.value, 45.0);
            EXPECT_EQ(field->GetField()->CurrentTextColour(), field->GetField()->normalColour);
        });
        script.CapturePixels(&pixels, "controls-number-row-restored");
        script.Do([&, field] { restored = BluishPixels(field->GetField()); });
    });
    EXPECT_EQ(before, 0) << "at its default the field is not drawn changed";
    EXPECT_GT(afterTyped, 8) << "the typed field's text in the changed colour";
    EXPECT_GT(keptText, 8) << "the other field's text was drawn";
    EXPECT_EQ(afterKept, 0) << "the field left at its default in the normal colour";
    EXPECT_EQ(restored, 0) << "back at its default";
}

} // namespace
