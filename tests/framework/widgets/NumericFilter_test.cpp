// The integer and decimal filters on a text layout: digit steps at each caret place, signs, the
// point, powers of two, doubling, decimals, bounds, defaults, texts that stay as typed and texts
// that are rewritten to the value really held. The whole table runs under "C" and under a
// decimal-comma LC_NUMERIC. Texts naming no finite number ("nan", "inf", "1e400") typed, pasted
// and set into numeric Edits driven headless.
// sanitize: address
#include "framework/widgets/NumericFilter.h"

#include "base/Clipboard.h"
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/RootWindow.h"
#include "support/GlyphCacheTesting.h"
#include "support/MemoryClipboard.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/InputScript.h"

namespace {

using namespace Zorbel;
using namespace Zorbel::Windows::Controls;

constexpr uint32_t kUp = 38;
constexpr uint32_t kDown = 40;
constexpr double kUnset = 8.98846567431158e307;

std::u16string TextOf(const TextLayout& layout)
{
    std::u16string s;
    for (uint32_t i = 0; i < layout.records.Count(); ++i)
        s.push_back(static_cast<char16_t>(layout.GetChar(i)));
    return s;
}

// One filter case: the filter is set up, given a text (through SetText, or set straight into the
// layout when `raw`), the caret placed, then the action runs.
struct Case {
    const char* name;
    bool isFloat;
    std::function<void(IntegerFilter&, FloatFilter&)> setUp;
    std::u16string text;
    uint32_t caret;
    // A key for OnKey, or 0 for "SetText only"; kPow2On switches power-of-two mode on.
    uint32_t key;
    bool changed;
    std::u16string expected;
    double value;
};

constexpr uint32_t kPow2On = 0xFFFF0001u;
constexpr uint32_t kSetValue = 0xFFFF0002u;

void NoSetUp(IntegerFilter&, FloatFilter&) {}
auto Bounds(int32_t lo, int32_t hi)
{
    return [=](IntegerFilter& f, FloatFilter&) {
        f.minValue = lo;
        f.maxValue = hi;
    };
}
auto FloatBounds(double lo, double hi)
{
    return [=](IntegerFilter&, FloatFilter& f) {
        f.minValue = lo;
        f.maxValue = hi;
    };
}
void Pow2(IntegerFilter& f, FloatFilter&) { f.isPow2 = 1; }
void Doubling(IntegerFilter& f, FloatFilter& g)
{
    f.isDoubling = 1;
    g.isDoubling = 1;
}

const Case kCases[] = {
    // Integer digit steps.
    {"100 at its maximum: Up does nothing", false, Bounds(0, 100), u"100", 3, kUp, false, u"100", 100},
    {"100, caret after the last digit: Down", false, Bounds(0, 100), u"100", 3, kDown, true, u"99", 99},
    {"100, caret after the first digit: Down", false, Bounds(0, 100), u"100", 1, kDown, true, u"0", 0},
    {"25, caret at 0: Up", false, NoSetUp, u"25", 0, kUp, true, u"125", 125},
    {"25, caret at 0: Down", false, NoSetUp, u"25", 0, kDown, true, u"-25", -25},
    {"0: Down", false, NoSetUp, u"0", 1, kDown, true, u"-1", -1},
    {"0: Down with a minimum of 0", false, Bounds(0, 10), u"0", 1, kDown, false, u"0", 0},
    {"0: Up", false, NoSetUp, u"0", 1, kUp, true, u"1", 1},
    {"-5, caret after the sign: Up", false, NoSetUp, u"-5", 1, kUp, true, u"5", 5},
    {"199: Up", false, NoSetUp, u"199", 3, kUp, true, u"200", 200},
    {"999: Up", false, NoSetUp, u"999", 3, kUp, true, u"1000", 1000},
    {"-10: Up", false, NoSetUp, u"-10", 3, kUp, true, u"-9", -9},
    {"-100, caret after the 1: Up", false, NoSetUp, u"-100", 2, kUp, true, u"0", 0},
    {"-1: Up", false, NoSetUp, u"-1", 2, kUp, true, u"0", 0},
    {"-9: Down", false, NoSetUp, u"-9", 2, kDown, true, u"-10", -10},
    {"1: Down", false, NoSetUp, u"1", 1, kDown, true, u"0", 0},
    {"105, caret after the 1: Down", false, NoSetUp, u"105", 1, kDown, true, u"5", 5},
    {"2147483647: Up is at the range's end", false, NoSetUp, u"2147483647", 10, kUp, false, u"2147483647", INT32_MAX},
    // Powers of two and doubling.
    {"power of two: 8 up", false, Pow2, u"8", 1, kUp, true, u"16", 16},
    {"power of two: 8 down", false, Pow2, u"8", 1, kDown, true, u"4", 4},
    {"power of two: 1 down", false, Pow2, u"1", 1, kDown, true, u"0", 0},
    {"power of two: 0 down", false, Pow2, u"0", 1, kDown, true, u"-1", -1},
    {"power of two: 0 up", false, Pow2, u"0", 1, kUp, true, u"1", 1},
    {"power of two: -4 up", false, Pow2, u"-4", 2, kUp, true, u"-2", -2},
    {"power of two: 2^30 up stays", false, Pow2, u"1073741824", 10, kUp, false, u"1073741824", 1073741824},
    {"power of two switched on: 5", false, NoSetUp, u"5", 1, kPow2On, true, u"8", 8},
    {"power of two switched on: -5", false, NoSetUp, u"-5", 2, kPow2On, true, u"-8", -8},
    {"power of two switched on: 1 stays", false, NoSetUp, u"1", 1, kPow2On, false, u"1", 1},
    {"doubling: 7 up", false, Doubling, u"7", 1, kUp, true, u"14", 14},
    {"doubling: 7 down", false, Doubling, u"7", 1, kDown, true, u"3", 3},
    {"doubling: -7 down", false, Doubling, u"-7", 2, kDown, true, u"-3", -3},
    {"doubling saturates", false, Doubling, u"1500000000", 10, kUp, true, u"2147483647", INT32_MAX},
    {"doubling stays inside the bounds", false,
     [](IntegerFilter& f, FloatFilter&) {
         f.isDoubling = 1;
         f.maxValue = 50;
     }, u"40", 2, kUp, true, u"50", 50},
    // Signs and typed digits.
    {"'+' on -5", false, NoSetUp, u"-5", 2, u'+', true, u"5", 5},
    {"'+' on 5 is refused", false, NoSetUp, u"5", 1, u'+', false, u"5", 5},
    {"'-' on 5", false, NoSetUp, u"5", 1, u'-', true, u"-5", -5},
    {"'-' with a minimum of 0 is refused", false, Bounds(0, 10), u"5", 1, u'-', false, u"5", 5},
    {"'-' on a lone minus sign: the second sign is rewritten", false, NoSetUp, u"-", 1, u'-', true, u"0", 0},
    {"'-' on -0: the second sign is rewritten", false, NoSetUp, u"-0", 2, u'-', true, u"0", 0},
    {"a digit before the minus sign is refused", false, NoSetUp, u"-5", 0, u'7', false, u"-5", -5},
    {"a digit at the caret", false, NoSetUp, u"15", 1, u'7', true, u"175", 175},
    {"a letter is refused", false, NoSetUp, u"15", 1, u'a', false, u"15", 15},
    {"a digit beyond the maximum is clamped", false, Bounds(0, 100), u"50", 2, u'0', true, u"100", 100},
    {"a digit beyond the 32-bit range shows the value held", false, NoSetUp, u"214748364", 9, u'9', true,
     u"2147483647", INT32_MAX},
    // Texts set or typed whole.
    {"007 stays as typed", false, NoSetUp, u"007", 0, 0, true, u"007", 7},
    {"empty gives the default", false, [](IntegerFilter& f, FloatFilter&) { f.defaultValue = 7; }, u"", 0, 0, true,
     u"7", 7},
    {"outside the bounds: clamped", false, Bounds(-10, 10), u"-50", 0, 0, true, u"-10", -10},
    {"beyond the 32-bit range: saturated", false, NoSetUp, u"99999999999", 0, 0, true, u"2147483647", INT32_MAX},
    {"below the 32-bit range: saturated", false, NoSetUp, u"-99999999999", 0, 0, true, u"-2147483648", INT32_MIN},
    {"a hexadecimal text shows what was read", false, NoSetUp, u"0x1F", 0, 0, true, u"0", 0},
    {"a leading plus keeps its value", false, NoSetUp, u"+12", 0, 0, true, u"+12", 12},
    {"a suffix stays", false, NoSetUp, u"12u", 0, 0, true, u"12u", 12},
    {"a text of 64 characters reads as empty", false, NoSetUp, std::u16string(64, u'1'), 0, 0, true, u"0", 0},

    // Decimal digit steps.
    {"0.5: Up", true, NoSetUp, u"0.5", 3, kUp, true, u"0.6", 0.6},
    {"0.9: Up", true, NoSetUp, u"0.9", 3, kUp, true, u"1.0", 1.0},
    {"9.99: Up at the length limit is refused", true, [](IntegerFilter&, FloatFilter& f) { f.maxLength = 4; },
     u"9.99", 4, kUp, false, u"9.99", 9.99},
    {"1.5, caret after the 1: Down leaves no digit before the point", true, NoSetUp, u"1.5", 1, kDown, true, u".5", 0.5},
    {"-1.5, caret after the 1: Up keeps the sign", true, NoSetUp, u"-1.5", 2, kUp, true, u"-.5", -0.5},
    {"-10.5, caret after the 1: Up", true, NoSetUp, u"-10.5", 2, kUp, true, u"-0.5", -0.5},
    {"2.5, caret at 0: Down", true, NoSetUp, u"2.5", 0, kDown, true, u"-2.5", -2.5},
    {"0.5, caret at 0: Down", true, NoSetUp, u"0.5", 0, kDown, true, u"-1.5", -1.5},
    {"at the maximum Up does nothing", true, FloatBounds(0, 1), u"1.0", 3, kUp, false, u"1.0", 1.0},
    // Point, signs, digits.
    {"'.' where the point is", true, NoSetUp, u"1.25", 1, u'.', false, u"1.25", 1.25},
    {"'.' elsewhere moves the point", true, NoSetUp, u"1.25", 3, u'.', true, u"12.5", 12.5},
    {"'.' before the point moves it left", true, NoSetUp, u"12.5", 1, u'.', true, u"1.25", 1.25},
    {"'.' into an integer text", true, NoSetUp, u"125", 1, u'.', true, u"1.25", 1.25},
    {"'-' twice is refused", true, NoSetUp, u"-2.0", 2, u'-', false, u"-2.0", -2.0},
    {"'-' with a minimum of 0 is refused", true, FloatBounds(0, 10), u"2.0", 1, u'-', false, u"2.0", 2.0},
    {"a digit at the length limit is refused", true, [](IntegerFilter&, FloatFilter& f) { f.maxLength = 3; }, u"1.5",
     3, u'5', false, u"1.5", 1.5},
    // Doubling and decimals.
    {"doubling: 0 up gives 1", true, Doubling, u"0.0", 3, kUp, true, u"1.0", 1.0},
    {"doubling: 3 down", true, Doubling, u"3.0", 3, kDown, true, u"1.5", 1.5},
    {"decimals 2: the value keeps its digits", true, [](IntegerFilter&, FloatFilter& f) { f.decimals = 2; }, u"1.23456",
     0, kSetValue, true, u"1.23", 1.23456},
    {"decimals 2, doubling: the value is re-read from the cut text", true,
     [](IntegerFilter&, FloatFilter& f) {
         f.decimals = 2;
         f.isDoubling = 1;
     },
     u"1.23456", 0, kUp, true, u"2.46", 2.46},
    {"decimals 0 keeps the point", true, [](IntegerFilter&, FloatFilter& f) { f.decimals = 0; }, u"2.75", 0, 0, true,
     u"2.", 2.75},
    // Texts set whole.
    {"007 stays", true, NoSetUp, u"007", 0, 0, true, u"007", 7.0},
    {"empty gives the formatted default", true, [](IntegerFilter&, FloatFilter& f) { f.defaultValue = 2.5; }, u"", 0,
     0, true, u"2.5", 2.5},
    {"outside the bounds: clamped", true, FloatBounds(0, 10), u"12", 0, 0, true, u"10.0", 10.0},
    {"two points are rewritten", true, NoSetUp, u"1.2.3", 0, 0, true, u"1.2", 1.2},
    {"a hexadecimal text shows what was read", true, NoSetUp, u"0x1F", 0, 0, true, u"31.0", 31.0},
    {"a number too long to print is refused", true, NoSetUp, u"1e300", 0, 0, true, u"", 0.0},
    {"a number too long to print that a bound clamps is taken", true, FloatBounds(0, 10), u"1e300", 0, 0, true,
     u"10.0", 10.0},
};

class NumericFilterTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        GlyphCache::Global().Configure(TestSupport::TableSettings(fonts));
        const char* locale = GetParam();
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, locale))
            GTEST_SKIP() << locale << " is not generated on this machine (scripts/setup.sh makes it)";
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        GlyphCache::Global().Stop();
        GlyphCache::Global().Configure(GlyphCacheSettings{});
    }
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    std::string saved_;
};

TEST_P(NumericFilterTest, EdgeCasesAsOneTable)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IntegerFilter ints;
        FloatFilter floats;
        c.setUp(ints, floats);
        TextLayout layout;
        uint32_t caret = 0;
        const Qel::ConstString<char16_t> text = Qel::ConstString<char16_t>::From(c.text);
        bool changed = true;
        if (c.key == kSetValue) {
            floats.SetValue(layout, caret, 1.23456);
        } else if (c.isFloat) {
            floats.SetText(layout, caret, text);
            if (c.key != 0) {
                caret = c.caret;
                changed = floats.OnKey(layout, caret, c.key);
            }
        } else {
            ints.SetText(layout, caret, text);
            if (c.key == kPow2On) {
                changed = ints.SetPowerOfTwo(layout, caret, true);
            } else if (c.key != 0) {
                caret = c.caret;
                changed = ints.OnKey(layout, caret, c.key);
            }
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_TRUE(TextOf(layout) == c.expected) << std::string(TextOf(layout).begin(), TextOf(layout).end());
        if (c.isFloat)
            EXPECT_DOUBLE_EQ(floats.value, c.value);
        else
            EXPECT_EQ(ints.value, static_cast<int32_t>(c.value));
        EXPECT_LE(caret, layout.records.Count());
    }
}

TEST_P(NumericFilterTest, NormalizeKeepsTheCaretAndRewritesOnlyWhatIsNoNumber)
{
    IntegerFilter ints;
    TextLayout layout;
    uint32_t caret = 0;
    ints.SetText(layout, caret, u"42");
    caret = 1;
    EXPECT_FALSE(ints.Normalize(layout, caret));
    EXPECT_EQ(caret, 1u);
    layout.SetText(u"");
    ints.defaultValue = 3;
    EXPECT_TRUE(ints.Normalize(layout, caret));
    EXPECT_TRUE(TextOf(layout) == u"3");
    EXPECT_EQ(caret, 1u);

    FloatFilter floats;
    floats.maxLength = 4;
    floats.decimals = 1;
    layout.SetText(u"001.25");
    caret = 6;
    EXPECT_TRUE(floats.Normalize(layout, caret)) << "longer than maxLength";
    EXPECT_TRUE(TextOf(layout) == u"1.25") << "the rewritten text is not cut to decimals";
    EXPECT_EQ(caret, 4u);
    EXPECT_EQ(FloatFilter::IsSet(kUnset), false);
    EXPECT_EQ(FloatFilter::IsSet(1e300), true);
}

// --- Texts that name no finite number, through the Edit ------------------------------------------

namespace Controls = Zorbel::Windows::Controls;

struct NumberBox {
    const char* name;
    uint32_t flags;
    bool bounded;
    double lo, hi;
    std::u16string start; // the text before each case, and so the previous value's text
    double startValue;
};

// What a refused text leaves: the previous value, or the bound that clamping gives.
enum class Outcome { Stays, Minimum, Maximum };

struct NamedNumber {
    const char* text;
    // Per box, in the order of kBoxes: bounded decimal, unbounded decimal, integer.
    Outcome outcome[3];
};

const NumberBox kBoxes[] = {
    {"bounded decimal", Controls::Edit::kFloat, true, 0.0, 10.0, u"5.25", 5.25},
    {"unbounded decimal", Controls::Edit::kFloat, false, 0.0, 0.0, u"5.25", 5.25},
    {"integer", Controls::Edit::kInteger, true, -100.0, 100.0, u"42", 42.0},
};

constexpr Outcome S = Outcome::Stays, Lo = Outcome::Minimum, Hi = Outcome::Maximum;
const NamedNumber kNamed[] = {
    {"nan", {S, S, S}}, {"NaN", {S, S, S}},       {"inf", {Hi, S, Hi}},
    {"-inf", {Lo, S, Lo}}, {"1e400", {Hi, S, Hi}}, {"-1e400", {Lo, S, Lo}},
};

// Counts the Edit's change reports: typed text always ends in one, even when nothing changed.
struct ChangeCounter {
    int changes = 0;
    bool Changed(Controls::Edit&, const Windows::Text&)
    {
        ++changes;
        return true;
    }
};

struct NumericEditTest : testing::Test {
    TestSupport::MemoryClipboard clipboard;
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    void SetUp() override { GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    void TearDown() override
    {
        ClearClipboardData();
        GlyphCache::Global().Stop();
        GlyphCache::Global().Configure(GlyphCacheSettings{});
    }
};

double ValueOf(Controls::EditField& f, const NumberBox& box)
{
    return box.flags == Controls::Edit::kInteger ? double(f.integerFilter.value) : f.floatFilter.value;
}

// Finite, inside the bounds, and shown as itself.
void ExpectSound(Controls::EditField& f, const NumberBox& box)
{
    const double v = ValueOf(f, box);
    EXPECT_TRUE(std::isfinite(v)) << v;
    if (box.bounded) {
        EXPECT_GE(v, box.lo);
        EXPECT_LE(v, box.hi);
    }
    const std::u16string text = TextOf(*f.GetLayout());
    const std::string narrow(text.begin(), text.end());
    EXPECT_EQ(narrow.find_first_not_of("+-.0123456789"), std::string::npos) << narrow;
    EXPECT_EQ(std::strtod(narrow.c_str(), nullptr), v) << narrow;
}

void ExpectOutcome(Controls::EditField& f, const NumberBox& box, Outcome outcome)
{
    ExpectSound(f, box);
    const double want = outcome == Outcome::Stays ? box.startValue : outcome == Outcome::Minimum ? box.lo : box.hi;
    EXPECT_EQ(ValueOf(f, box), want);
    if (outcome == Outcome::Stays) {
        EXPECT_TRUE(TextOf(*f.GetLayout()) == box.start) << "the previous text stays";
    }
}

TEST_F(NumericEditTest, TextsNamingNoFiniteNumberAreRefusedOrClampedAsOneTable)
{
    for (size_t b = 0; b < std::size(kBoxes); ++b) {
        const NumberBox& box = kBoxes[b];
        SCOPED_TRACE(box.name);
        TestSupport::InputScript run(TestSupport::DriverMode::Headless);
        ChangeCounter counter;
        int& changes = counter.changes;
        run.Run([&](Windows::RootWindow& root) {
            Controls::EditPtr made = Qel::MakeCounted<Controls::Edit>(box.flags);
            Controls::Edit* edit = made.Get();
            edit->SetPositionSpec(0, {Windows::Unit::kAt, -0.3f});
            edit->SetPositionSpec(1, {Windows::Unit::kAt, 0.0f});
            edit->SetSizeSpec(0, {Windows::Unit::kAbsolute, 0.6f});
            root.InsertChild(0xFFFFFFFFu, made);
            edit->changedEvent.Connect(&counter, &ChangeCounter::Changed);
            Controls::EditField& f = *edit->GetField();
            if (box.bounded) {
                f.integerFilter.minValue = int32_t(box.lo);
                f.integerFilter.maxValue = int32_t(box.hi);
                f.floatFilter.minValue = box.lo;
                f.floatFilter.maxValue = box.hi;
            }
            const auto reset = [&f, &box] { f.SetText(Qel::ConstString<char16_t>::From(box.start)); };
            run.PointAt(edit).Click().Frames(1);
            for (const NamedNumber& n : kNamed) {
                const Outcome outcome = n.outcome[b];
                // Typed: the letters are refused key by key, the digits and signs go in.
                run.Do(reset).Do([&changes] { changes = 0; }).Type(n.text).Frames(1).Do([&f, &box, &changes, n] {
                    SCOPED_TRACE(std::string("typed ") + n.text);
                    EXPECT_GT(changes, 0) << "the typed text reached the field";
                    ExpectSound(f, box);
                });
                // Pasted over the whole text.
                run.Do(reset).Do([this, &changes, n] {
                    changes = 0;
                    clipboard.CopyFromOtherProgram(n.text);
                    HandleClipboardMessage(ClipboardMessage::Changed);
                });
                run.Chord({0xA2}, 'A').Chord({0xA2}, 'V').Frames(1).Do([&f, &box, &changes, n, outcome] {
                    SCOPED_TRACE(std::string("pasted ") + n.text);
                    EXPECT_GT(changes, 0);
                    ExpectOutcome(f, box, outcome);
                });
                // Set by the program, as text and as a number.
                run.Do([&f, &box, reset, n, outcome] {
                    SCOPED_TRACE(std::string("set ") + n.text);
                    reset();
                    f.SetText(Qel::ConstString<char16_t>::From(std::u16string(n.text, n.text + std::strlen(n.text))));
                    ExpectOutcome(f, box, outcome);
                    reset();
                    f.SetDoubleValue(std::strtod(n.text, nullptr));
                    ExpectOutcome(f, box, outcome);
                });
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumericFilterTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'C' ? "C" : "DecimalComma");
                         });

} // namespace
