// sanitize: address
#include "base/ValueParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/String.h"
#include "base/XmlReader.h"
#include "support/DecimalCommaLocale.h"

namespace {

using Qel::ConstString;
using TestSupport::DecimalCommaLocale;

ConstString<char> View(const std::string& s)
{
    return ConstString<char>::From(s);
}

bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string LongNumber()
{
    // 100 characters; the digits past the 63rd still count.
    return "0." + std::string(88, '0') + "1234567890";
}

const std::vector<std::string>& DoubleTexts()
{
    static const std::vector<std::string> texts = {
        "1.5", "-2.25", "0", "-0", "-0.0", " \t\n3", "+4", "1e3", "1E-3", ".5", "5.", "12ab", "abc", "",
        "-", "+", "+-1", "--1", "e5", "1e", "1e+", "0x1p4", "0X10", "-0x1.8p1", "0x", "0xg", "-0x",
        "inf", "-INF", "infinity", "nan", "1e400", "-1e400", "1e-400", "4e-320", "1,5", "2.5.3",
        "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.0",
        "8.98846567431158e307", LongNumber(), std::string(100, '9'), "0x1p-1080", "1e-4000000000000",
        "1e4000000000000",
        // Out of range only when the hexadecimal digits count four binary places each.
        "0x" + std::string(400, '1') + "p-500", "0x0." + std::string(399, '0') + "1p500",
    };
    return texts;
}

// atof in the "C" locale is the reference for every text.
TEST(ValueParsing, ToDoubleReadsLikeAtofInTheCLocale)
{
    for (const std::string& text : DoubleTexts()) {
        SCOPED_TRACE(text);
        double expected = std::strtod(text.c_str(), nullptr);
        // Not zero-terminated: the parser must stop at the view's end on its own.
        std::string padded = text + "123";
        double got = Qel::ToDouble(ConstString<char>::Units(padded.data(), uint32_t(text.size())));
        EXPECT_TRUE(SameDouble(got, expected)) << got << " vs " << expected;
    }
    EXPECT_EQ(Qel::ToDouble(ConstString<char>()), 0.0);
    EXPECT_DOUBLE_EQ(Qel::ToDouble(View(LongNumber())), 1.23456789e-89);
}

TEST(ValueParsing, ToInt)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"-42", -42},
        {"0", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"-2147483648", -2147483647 - 1},
        {"4294967296", 0},
        {"99999999999", 1215752191},
        {"12ab", 12},
        {"-", 0},
        {"", 0},
        {"+5", 0},
        {" 5", 0},
        {"--5", 0},
        {"007", 7},
        {"1.9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 12345;
        ConstString<char> text(c.text);
        EXPECT_EQ(Qel::ToInt(text, value).text, text.text);
        EXPECT_EQ(value, c.value);
    }
    int32_t value = 5;
    Qel::ToInt(ConstString<char>(), value);
    EXPECT_EQ(value, 0);
}

// The same syntax as ToInt, but a number beyond the 32-bit range holds at its end and says so.
TEST(ValueParsing, ToIntSaturating)
{
    const struct {
        const char* text;
        int32_t value;
        bool saturated;
    } cases[] = {
        {"-42", -42, false},
        {"2147483647", 2147483647, false},
        {"-2147483648", -2147483647 - 1, false},
        {"2147483648", 2147483647, true},
        {"-2147483649", -2147483647 - 1, true},
        {"4294967296", 2147483647, true},
        {"99999999999", 2147483647, true},
        {"-99999999999", -2147483647 - 1, true},
        // Far more digits than any 64-bit accumulator holds.
        {"123456789012345678901234567890123456789", 2147483647, true},
        {"-000000000000000000000000000000002147483648", -2147483647 - 1, false},
        {"12ab", 12, false},
        {"0x1F", 0, false},
        {"-", 0, false},
        {"", 0, false},
        {"+5", 0, false},
        {"007", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 12345;
        bool saturated = !c.saturated;
        ConstString<char> text(c.text);
        EXPECT_EQ(Qel::ToIntSaturating(text, value, saturated).text, text.text);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(saturated, c.saturated);
    }
    // A text that stops short of its terminator is read only up to its length.
    int32_t value = 0;
    bool saturated = true;
    Qel::ToIntSaturating(ConstString<char>::Units("21474836479", 10), value, saturated);
    EXPECT_EQ(value, 2147483647);
    EXPECT_FALSE(saturated);
}

std::string Items(const std::string& list)
{
    ConstString<char> view = View(list);
    std::string items;
    ConstString<char> item = Qel::FirstListItem(view);
    for (int guard = 0; guard < 100; ++guard) {
        items += "[" + std::string(item.View()) + "]";
        uint32_t after = uint32_t(item.text - view.text) + item.Length();
        if (after >= view.Length() || list[after] == '}')
            break;
        item = Qel::NextListItem(view, item);
    }
    return items;
}

TEST(ValueParsing, BraceLists)
{
    const struct {
        std::string list;
        const char* items;
        std::vector<double> values;
    } cases[] = {
        {"{1,2.5,-3}", "[1][2.5][-3]", {1, 2.5, -3}},
        {"1,2", "[1][2]", {1, 2}},
        {"7", "[7]", {7}},
        {"{}", "[]", {0}},
        {"", "[]", {0}},
        {"{", "[{]", {0}},
        {"{1,2", "[1][2]", {1, 2}},
        {"{12", "[{12]", {0}},
        {"{1,}", "[1][]", {1, 0}},
        {"{,}", "[][]", {0, 0}},
        {"{1,{2,3},4}", "[1][{2,3}][4]", {1, 0, 4}},
        {"{{1,2},{3,{4}}}", "[{1,2}][{3,{4}}]", {0, 0}},
        {"{1}}", "[1]", {1}},
        {"{ 1.5 , 2e2 }", "[ 1.5 ][ 2e2 ]", {1.5, 200}},
        {"{12ab,-,inf}", "[12ab][-][inf]", {12, 0, std::numeric_limits<double>::infinity()}},
        {"{1,2}trailing", "[1][2]", {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(Items(c.list), c.items);
        Qel::Array<double> values;
        ASSERT_NE(values.PushBack(99.0), nullptr);
        ConstString<char> view = View(c.list);
        EXPECT_EQ(Qel::ParseDoubleList(view, values).text, view.text);
        ASSERT_EQ(values.Count(), c.values.size() + 1) << "appended after what was there";
        EXPECT_EQ(values[0], 99.0);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(values[uint32_t(i + 1)], c.values[i]) << i;
    }
}

TEST(ValueParsing, NextListItemOfAForeignItemIsEmpty)
{
    std::string list = "{1,2}";
    std::string other = "1";
    EXPECT_TRUE(Qel::NextListItem(View(list), View(other)).IsEmpty());
}

TEST(ValueParsing, WrittenDoublesReadBackToSixDecimals)
{
    const double values[] = {-0.0, 0.0, 1e300, -1e300, 8.98846567431158e307, 0.1234564, -123456.7890123,
                             1.5e-7, 2.0, 1e-6, 4294967296.5, -2147483648.25};
    for (double value : values) {
        SCOPED_TRACE(value);
        Qel::String<char> text;
        ASSERT_TRUE(text.AppendTrimmedDouble(value));
        double back = Qel::ToDouble(text.AsConstString());
        EXPECT_NEAR(back, value, 5e-7 * (1 + 1e-9));
        EXPECT_EQ(std::signbit(back), std::signbit(value) && back == back);
        if (std::fabs(value) >= 1e6) {
            EXPECT_EQ(back, value) << "the whole decimal text is read back";
        }
    }
}

TEST(ValueParsing, ResultsIgnoreADecimalCommaLocale)
{
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    for (const std::string& text : DoubleTexts()) {
        doubles.push_back(Qel::ToDouble(View(text)));
        int32_t value = 0;
        Qel::ToInt(View(text), value);
        ints.push_back(value);
    }
    Qel::String<char> written;
    written.AppendTrimmedDouble(-1234.5);

    DecimalCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the locale reads a decimal comma";
    for (size_t i = 0; i < DoubleTexts().size(); ++i) {
        SCOPED_TRACE(DoubleTexts()[i]);
        EXPECT_TRUE(SameDouble(Qel::ToDouble(View(DoubleTexts()[i])), doubles[i]));
        int32_t value = 0;
        Qel::ToInt(View(DoubleTexts()[i]), value);
        EXPECT_EQ(value, ints[i]);
    }
    Qel::Array<double> list;
    Qel::ParseDoubleList("{1.5,2,5}", list);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[0], 1.5);
    Qel::String<char> again;
    again.AppendTrimmedDouble(-1234.5);
    EXPECT_TRUE(again == written);
}

} // namespace

namespace {

TEST(ValueParsing, ProjectFileValueFormsRead)
{
    const struct {
        const char* text;
        bool boolean;
        double real;
        int32_t integer;
        uint32_t unsignedValue;
    } cases[] = {
        {"true", true, 0.0, 0, 0},
        {"True", false, 0.0, 0, 0},
        {"TRUE", false, 0.0, 0, 0},
        {"1", false, 1.0, 1, 1},
        {"", false, 0.0, 0, 0},
        {"true ", false, 0.0, 0, 0},
        {"false", false, 0.0, 0, 0},
        {"-1", false, -1.0, -1, 4294967295u},
        {"2147483648", false, 2147483648.0, INT32_MIN, 2147483648u},
        {"4294967296", false, 4294967296.0, 0, 0},
        {"12ab", false, 12.0, 12, 12},
        {"+5", false, 5.0, 0, 0},
        {" 7", false, 7.0, 0, 0},
        {"1e3", false, 1000.0, 1, 1},
        {"abc", false, 0.0, 0, 0},
        {"nan", false, 0.0, 0, 0},
        {"-nan", false, 0.0, 0, 0},
        {"inf", false, 0.0, 0, 0},
        {"-Infinity", false, 0.0, 0, 0},
        {"1e999", false, 0.0, 1, 1},
        {"-1e999", false, 0.0, -1, 4294967295u},
        {"0x10", false, 16.0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Qel::ParseBool(c.text), c.boolean);
        EXPECT_TRUE(SameDouble(Qel::ParseDouble(c.text), c.real)) << Qel::ParseDouble(c.text);
        EXPECT_EQ(Qel::ParseInt(c.text), c.integer);
        EXPECT_EQ(Qel::ParseUnsigned(c.text), c.unsignedValue);
    }
}

TEST(ValueParsing, ProjectFileListFormsRead)
{
    const struct {
        const char* text;
        double x, y, z;
        int32_t a, b;
    } cases[] = {
        {"{1920,1080}", 1920, 1080, 0, 1920, 1080},
        {"1920,1080", 1920, 1080, 0, 1920, 1080},
        {"{5}", 5, 0, 0, 5, 0},
        {"{}", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"{1.5,-2.25,3}", 1.5, -2.25, 3, 1, -2},
        // The double rule skips a blank, the integer rule does not.
        {"{1, 2, 3}", 1, 2, 3, 1, 0},
        {"{1,{2,3},4}", 1, 0, 4, 1, 0}, // a nested list is one item, which is no number
        {"{nan,inf,1e999}", 0, 0, 0, 0, 0},
        {"{-1,-2}", -1, -2, 0, -1, -2},
        {"{1,2", 1, 2, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double x = -9, y = -9, z = -9;
        Qel::ParseVector3(c.text, x, y, z);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
        double px = -9, py = -9;
        Qel::ParseDoublePair(c.text, px, py);
        EXPECT_EQ(px, c.x);
        EXPECT_EQ(py, c.y);
        int32_t a = -9, b = -9;
        Qel::ParseIntPair(c.text, a, b);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        uint32_t ua = 9, ub = 9;
        Qel::ParseUIntPair(c.text, ua, ub);
        EXPECT_EQ(ua, uint32_t(c.a));
        EXPECT_EQ(ub, uint32_t(c.b));
    }
}

TEST(ValueParsing, ProjectFileDoublesIgnoreADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(Qel::ParseDouble("1.5"), 1.5);
    double x = 0, y = 0;
    Qel::ParseDoublePair("{1.5,-0.25}", x, y);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -0.25);
    EXPECT_EQ(Qel::ParseDouble("nan"), 0.0);
}

TEST(ValueParsing, HugeValuesReadWithoutLimits)
{
    // A number of 100,000 digits and a list of a million items: only the first items matter.
    const std::string digits(100000, '7');
    EXPECT_EQ(Qel::ParseDouble(View(digits)), 0.0); // beyond the double range: not finite
    const std::string fraction = "0." + digits;
    EXPECT_NEAR(Qel::ParseDouble(View(fraction)), 0.7777777777777778, 1e-15);
    (void)Qel::ParseInt(View(digits));
    std::string list = "{";
    for (int i = 0; i < 1000000; ++i)
        list += "1,";
    list += "2}";
    double x = 0, y = 0, z = 0;
    Qel::ParseVector3(View(list), x, y, z);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(z, 1.0);
}

} // namespace

namespace {

TEST(ValueParsing, ReadBoolIfNamedReadsOnlyTheNamedAttribute)
{
    Qel::XmlReader reader("<E isOn=\"true\" isOff=\"True\" />");
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.NextAttribute());
    bool value = false;
    EXPECT_FALSE(Qel::ReadBoolIfNamed(reader, "isoN", value));
    EXPECT_FALSE(value);
    EXPECT_TRUE(Qel::ReadBoolIfNamed(reader, "isOn", value));
    EXPECT_TRUE(value);
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_TRUE(Qel::ReadBoolIfNamed(reader, "isOff", value));
    EXPECT_FALSE(value);
}

} // namespace
