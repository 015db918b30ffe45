// The number row without a window: its parts for each layout (gap, separators only between
// fields, the joined box's look), and its value operations: out-of-range indices, a row without
// fields, integer defaults truncated toward zero, NaN counting as changed, defaults that leave the
// shown text alone, ranges and decimals reaching every field's filter. Its events are in the
// labelled rows' event table (LabelledControls_test.cpp).
#include "windows/shell/controls/CustomEditN.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Mark.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Ostrel::Windows::Controls;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Check;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using Zorbel::Windows::Controls::EditField;
using Zorbel::Windows::Controls::Separator;
using Label = Zorbel::Windows::Controls::Text;
namespace Style = Zorbel::Windows::Style;

constexpr uint32_t kInt = Edit::kInteger | Edit::kRevertible; // 0x50
constexpr uint32_t kFloat = Edit::kFloat | Edit::kRevertible; // 0x60
constexpr uint32_t kChangedColour = 0xFFC0C0FFu;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string TextOf(const CustomEditN& row, uint32_t i)
{
    Qel::String<char16_t> s;
    row.fields[i]->GetField()->GetText(s);
    std::string out;
    for (uint32_t k = 0; k < s.Length(); ++k)
        out += static_cast<char>(s[k]);
    return out;
}

EditField& Field(CustomEditN& row, uint32_t i) { return *row.fields[i]->GetField(); }

// The fields build their texts' glyph records through the glyph cache, on the pinned font.
struct NumberRow : testing::Test {
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    void SetUp() override { Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    void TearDown() override
    {
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

// --- Parts --------------------------------------------------------------------------------------------

// The row's children as words: check, label, gap, field, sep.
std::string Parts(CustomEditN& row)
{
    std::string out;
    uint32_t field = 0;
    for (uint32_t i = 0; i < row.ChildCount(); ++i) {
        IWindow* c = row.ChildAt(i);
        std::string word = "?";
        if (c == row.check.Get() && WindowCast<Check>(c))
            word = "check";
        else if (c == row.label.Get() && WindowCast<Label>(c))
            word = "label";
        else if (WindowCast<Edit>(c))
            word = field < row.fields.Count() && row.fields[field++].Get() == c ? "field" : "stray-field";
        else if (WindowCast<Separator>(c))
            word = "sep";
        else if (WindowCast<Div>(c) && c->ChildCount() == 0)
            word = "gap";
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

struct PartsCase {
    uint32_t fieldCount, layoutFlags, editFlags;
    const char* parts;
};

TEST_F(NumberRow, PartsFollowTheLayoutFlags)
{
    const PartsCase cases[] = {
        {3, CustomEditN::kJoined, kInt, "field sep field sep field"},
        {1, CustomEditN::kJoined, kFloat, "field"},
        {2, 0, kFloat, "field field"},
        {0, CustomEditN::kLabel, kFloat, "label gap"},
        {2, CustomEditN::kEnableCheck | CustomEditN::kLabel, kFloat, "check label gap field field"},
        {1, CustomEditN::kEnableCheck, kInt, "check gap field"},
        {2, CustomEditN::kLabel | CustomEditN::kJoined, kInt, "label gap field sep field"},
    };
    for (const PartsCase& c : cases) {
        const CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(c.fieldCount, c.layoutFlags, c.editFlags);
        const std::string name = std::to_string(c.fieldCount) + " fields, layout " + std::to_string(c.layoutFlags);
        EXPECT_EQ(Parts(*row), c.parts) << name;
        EXPECT_EQ(row->fields.Count(), c.fieldCount) << name;
        EXPECT_EQ(row->layoutFlags, c.layoutFlags) << name;
        EXPECT_EQ(row->check.Get() != nullptr, (c.layoutFlags & CustomEditN::kEnableCheck) != 0) << name;
        EXPECT_EQ(row->label.Get() != nullptr, (c.layoutFlags & CustomEditN::kLabel) != 0) << name;
        EXPECT_TRUE(row->HasStyle(Style::kRowBreak)) << name;
        for (uint32_t side = 0; side < 4; ++side)
            EXPECT_EQ(row->GetPadding(side), 0.0f) << name;

        const bool joined = (c.layoutFlags & CustomEditN::kJoined) != 0;
        for (uint32_t i = 0; i < row->ChildCount(); ++i) {
            IWindow* child = row->ChildAt(i);
            if (Separator* sep = WindowCast<Separator>(child)) {
                EXPECT_FALSE(sep->orientation & Separator::kHorizontal) << name << ": a vertical line";
                EXPECT_EQ(sep->GetSizeSpec(1).unit, Zorbel::Windows::Unit::kTextLines) << name;
                EXPECT_EQ(sep->GetSizeSpec(1).value, 1.0f) << name;
            } else if (Parts(*row).find("gap") != std::string::npos && WindowCast<Div>(child) && !WindowCast<Edit>(child) &&
                       child->ChildCount() == 0) {
                EXPECT_EQ(child->GetSizeSpec(0).unit, Zorbel::Windows::Unit::kTextLines) << name;
                EXPECT_EQ(child->GetSizeSpec(0).value, 0.5f) << name;
                EXPECT_EQ(child->GetSizeSpec(1).unit, Zorbel::Windows::Unit::kTextLines) << name;
                EXPECT_EQ(child->GetSizeSpec(1).value, 1.0f) << name;
            }
        }
        for (uint32_t i = 0; i < row->fields.Count(); ++i) {
            Edit& f = *row->fields[i];
            EXPECT_EQ(f.GetFlags(), c.editFlags) << name;
            EXPECT_EQ(f.GetLookFlags() & (Div::kBackground | Div::kFrame), joined ? 0u : (Div::kBackground | Div::kFrame))
                << name << ": a joined field has no box of its own";
        }
        if (joined) {
            EXPECT_TRUE(row->HasStyle(Style::kDrawsItself)) << name;
            EXPECT_TRUE(row->GetLookFlags() & Div::kBackground) << name;
            EXPECT_EQ(row->GetBackgroundKind(), 2u) << name;
            EXPECT_EQ(row->GetBackgroundColour(), 0xE0404040u) << name;
            EXPECT_EQ(row->GetSpacing(0), 0.0f) << name;
            EXPECT_EQ(row->GetSpacing(1), 0.0f) << name;
        } else {
            EXPECT_EQ(row->GetLookFlags(), 0u) << name;
            EXPECT_GT(row->GetSpacing(0), 0.0f) << name << ": the toolkit's spacing stays";
        }
    }
}

// --- Values -------------------------------------------------------------------------------------------

TEST_F(NumberRow, WithoutFieldsOrPastTheLastFieldNothingIsReadOrWritten)
{
    const CustomEditNPtr none = Qel::MakeCounted<CustomEditN>(0u, CustomEditN::kLabel, kFloat);
    none->SetValues3(1.0, 2.0, 3.0);
    none->SetDefaultValues3(4.0, 5.0, 6.0);
    none->SetDefaultInts(1, 2);
    const uint32_t ints[2] = {7, 8};
    none->SetInts(ints);
    none->SetRange(0.0, 1.0);
    none->SetDecimals(2);
    EXPECT_EQ(none->GetValue(0), 0.0);
    EXPECT_FALSE(none->IsAnyFieldChanged());

    const CustomEditNPtr three = Qel::MakeCounted<CustomEditN>(3u, CustomEditN::kLabel, kFloat);
    three->SetValues3(1.5, 2.5, 3.5);
    EXPECT_EQ(three->GetValue(2), 3.5) << "the values arrived";
    EXPECT_EQ(three->GetValue(3), 0.0);
    EXPECT_EQ(three->GetValue(5), 0.0);
    three->SetDefaultValue(5, 9.0);
    EXPECT_TRUE(three->IsAnyFieldChanged()) << "the defaults are still 0";

    // Two fields: the third value of the triples is dropped, and read back as 0.
    const CustomEditNPtr two = Qel::MakeCounted<CustomEditN>(2u, CustomEditN::kLabel, kFloat);
    two->SetValues3(1.0, 2.0, 3.0);
    two->SetDefaultValues3(1.0, 2.0, 3.0);
    double out3[3] = {-1, -1, -1};
    two->GetValues3(out3);
    EXPECT_EQ(out3[0], 1.0);
    EXPECT_EQ(out3[1], 2.0);
    EXPECT_EQ(out3[2], 0.0);
    double out2[2] = {-1, -1};
    two->GetValues2(out2);
    EXPECT_EQ(out2[1], 2.0);
    EXPECT_FALSE(two->IsAnyFieldChanged());
}

TEST_F(NumberRow, IntegerDefaultsAreTruncatedTowardZero)
{
    const CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(2u, CustomEditN::kLabel, kInt);
    for (uint32_t i = 0; i < 2; ++i)
        Field(*row, i).changedColour = kChangedColour;
    const uint32_t shown[2] = {2, 4294967294u};
    row->SetInts(shown);
    EXPECT_EQ(TextOf(*row, 0), "2");
    EXPECT_EQ(TextOf(*row, 1), "-2") << "an unsigned value reaches the signed filter as its bits";
    EXPECT_EQ(Field(*row, 0).CurrentTextColour(), kChangedColour) << "2 against the default 0";

    const struct {
        double given;
        int32_t stored;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {-0.5, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {kNaN, 0}};
    for (const auto& c : cases) {
        row->SetDefaultValue(1, c.given);
        EXPECT_EQ(Field(*row, 1).integerFilter.defaultValue, c.stored) << c.given;
    }
    row->SetDefaultValue(0, 2.9);
    EXPECT_EQ(Field(*row, 0).integerFilter.defaultValue, 2);
    EXPECT_FALSE(Field(*row, 0).IsChangedFromDefault());
    EXPECT_EQ(Field(*row, 0).CurrentTextColour(), Field(*row, 0).normalColour) << "2.9 as a default clears the colour of 2";
    EXPECT_EQ(TextOf(*row, 0), "2") << "a default leaves the text alone";

    row->SetDefaultInts(2, 4294967294u);
    EXPECT_FALSE(row->IsAnyFieldChanged());
    // Values written as doubles into integer fields truncate the same way.
    row->SetValues3(7.9, -7.9, 99.0);
    EXPECT_EQ(TextOf(*row, 0), "7");
    EXPECT_EQ(TextOf(*row, 1), "-7");
    EXPECT_TRUE(row->IsAnyFieldChanged());
}

TEST_F(NumberRow, FloatDefaultsDecideTheChangedColourAndNaNAlwaysDiffers)
{
    const CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(3u, CustomEditN::kLabel, kFloat);
    for (uint32_t i = 0; i < 3; ++i)
        Field(*row, i).changedColour = kChangedColour;
    row->SetValues3(45.0, 2318.0, 0.5);
    const std::string shown[3] = {TextOf(*row, 0), TextOf(*row, 1), TextOf(*row, 2)};
    EXPECT_TRUE(row->IsAnyFieldChanged());
    row->SetDefaultValues3(45.0, 2318.0, 0.25);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(TextOf(*row, i), shown[i]) << "a default never changes the text";
    EXPECT_EQ(Field(*row, 0).CurrentTextColour(), Field(*row, 0).normalColour);
    EXPECT_EQ(Field(*row, 2).CurrentTextColour(), kChangedColour);
    EXPECT_TRUE(row->IsAnyFieldChanged()) << "field 2 differs";
    row->SetDefaultValue(2, 0.5);
    EXPECT_FALSE(row->IsAnyFieldChanged());

    // NaN on either side, or both, differs.
    row->SetDefaultValue(0, kNaN);
    EXPECT_TRUE(Field(*row, 0).IsChangedFromDefault());
    EXPECT_TRUE(row->IsAnyFieldChanged()) << "a NaN default";
    row->SetDefaultValue(0, 45.0);
    EXPECT_FALSE(row->IsAnyFieldChanged());
    Field(*row, 1).floatFilter.value = kNaN;
    EXPECT_TRUE(row->IsAnyFieldChanged()) << "a NaN value";
    EXPECT_TRUE(std::isnan(row->GetValue(1)));
    row->SetDefaultValue(1, kNaN);
    EXPECT_TRUE(row->IsAnyFieldChanged()) << "NaN against NaN";
    EXPECT_EQ(Field(*row, 1).CurrentTextColour(), kChangedColour);

    // An unsigned default reaches a floating-point field as its value.
    row->SetDefaultInts(4000000000u, 3);
    EXPECT_EQ(Field(*row, 0).floatFilter.defaultValue, 4e9);
    EXPECT_EQ(Field(*row, 1).floatFilter.defaultValue, 3.0);
}

TEST_F(NumberRow, RangesAndDecimalsReachEveryField)
{
    const CustomEditNPtr ints = Qel::MakeCounted<CustomEditN>(2u, CustomEditN::kLabel, kInt);
    ints->SetRange(-1.9, 5.9);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Field(*ints, i).integerFilter.minValue, -1) << i;
        EXPECT_EQ(Field(*ints, i).integerFilter.maxValue, 5) << i;
    }
    const uint32_t big[2] = {10, 10};
    ints->SetInts(big);
    EXPECT_EQ(TextOf(*ints, 1), "5") << "the bounds hold";
    ints->SetRange(int32_t(1), int32_t(16384));
    EXPECT_EQ(Field(*ints, 0).integerFilter.maxValue, 16384);

    const CustomEditNPtr floats = Qel::MakeCounted<CustomEditN>(3u, CustomEditN::kJoined, kFloat);
    floats->SetRange(int32_t(-1), int32_t(1));
    EXPECT_EQ(Field(*floats, 2).floatFilter.minValue, -1.0);
    floats->SetRange(-0.5, 0.75);
    floats->SetDecimals(1);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(*floats, i).floatFilter.maxValue, 0.75) << i;
        EXPECT_EQ(Field(*floats, i).floatFilter.decimals, 1u) << i;
    }
    floats->SetValues3(0.25, 3.0, -3.0);
    EXPECT_EQ(TextOf(*floats, 0), "0.2") << "one decimal shown";
    EXPECT_EQ(floats->GetValue(0), 0.25) << "the value keeps every digit";
    EXPECT_EQ(floats->GetValue(1), 0.75);
    EXPECT_EQ(floats->GetValue(2), -0.5);
}

} // namespace
