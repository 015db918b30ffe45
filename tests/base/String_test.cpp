// sanitize: address
#include "base/String.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/DecimalCommaLocale.h"

namespace {

using Qel::ConstString;
using Qel::String;

std::string Text(const String<char>& s) { return std::string(s.View()); }

TEST(String, ResizeAllocatesExactlyAndNeverShrinks)
{
    String<char> s;
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_STREQ(s.CStr(), "");

    // Resize(0) on a string without a buffer makes a one-unit buffer holding 0.
    ASSERT_NE(s.Resize(0), nullptr);
    EXPECT_EQ(s.Capacity(), 1u);
    EXPECT_EQ(s.Data()[0], '\0');

    ASSERT_NE(s.Resize(5), nullptr);
    EXPECT_EQ(s.Capacity(), 6u);
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_EQ(s.Data()[5], '\0');
    std::memcpy(s.Data(), "hello", 5);

    // Shrinking keeps the buffer and writes the terminator at the new end.
    char* before = s.Data();
    ASSERT_EQ(s.Resize(2), before);
    EXPECT_EQ(s.Capacity(), 6u);
    EXPECT_EQ(Text(s), "he");
    EXPECT_EQ(s.Data()[2], '\0');

    // Growing to less than the capacity reuses it; growing to exactly the capacity reallocates
    // (room for the terminator is needed).
    ASSERT_NE(s.Resize(5), nullptr);
    EXPECT_EQ(s.Capacity(), 6u);
    ASSERT_NE(s.Resize(6), nullptr);
    EXPECT_EQ(s.Capacity(), 7u);
    EXPECT_EQ(s.Data()[6], '\0');
}

TEST(String, LengthsBeyondTheCapFailLikeAllocationFailures)
{
    const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu,
                              uint32_t(Qel::kMaxBlockBytes / 2 + 1)};
    for (uint32_t n : sizes) {
        String<char16_t> s(u"keep");
        EXPECT_EQ(s.Resize(n), nullptr) << n;
        EXPECT_EQ(s.Length(), 4u);
        EXPECT_TRUE(s.Equals(u"keep"));
        EXPECT_FALSE(s.AppendRepeated(n, u'x')) << n;
        EXPECT_TRUE(s.Equals(u"keep"));
    }
}

TEST(String, AppendsAndAssigns)
{
    String<char> s;
    EXPECT_TRUE(s.Append(ConstString<char>("ab")));
    EXPECT_TRUE(s.AppendCString("cd"));
    EXPECT_TRUE(s.AppendCString(nullptr));
    EXPECT_TRUE(s.AppendRepeated(3, ' '));
    EXPECT_TRUE(s.AppendUnit('!'));
    EXPECT_EQ(Text(s), "abcd   !");
    EXPECT_EQ(s.Capacity(), s.Length() + 1); // grown to exactly the length needed

    String<char> t;
    EXPECT_TRUE(t.Assign(ConstString<char>::Units("xyz", 2)));
    EXPECT_EQ(Text(t), "xy");
    EXPECT_TRUE(t.Append(t)); // appending itself
    EXPECT_EQ(Text(t), "xyxy");
    EXPECT_TRUE(t.Append(ConstString<char>::Slice(t.AsConstString(), 1, 2))); // a view into itself
    EXPECT_EQ(Text(t), "xyxyyx");
    EXPECT_TRUE(t.Assign(ConstString<char>::Slice(t.AsConstString(), 2)));
    EXPECT_EQ(Text(t), "xyyx");

    String<char16_t> w;
    EXPECT_TRUE(w.InsertAt(0, u'b'));
    EXPECT_TRUE(w.InsertAt(0, u'a'));
    EXPECT_TRUE(w.InsertAt(2, u'c'));
    EXPECT_FALSE(w.InsertAt(9, u'z'));
    EXPECT_TRUE(w.Equals(u"abc"));

    // Each byte widens to one unit.
    String<char16_t> widened(ConstString<char>("Comp 1"));
    EXPECT_TRUE(widened.Equals(u"Comp 1"));

    // Copies own their text.
    String<char> copy(s);
    copy[0] = 'X';
    EXPECT_EQ(Text(s), "abcd   !");
    EXPECT_EQ(copy.AsConstString().lengthWord, copy.Length() | Qel::kZeroTerminatedFlag);
}

TEST(String, CompareUsesRangeOfOther)
{
    const String<char16_t> other(u"abcd");
    struct Case {
        const char16_t* self;
        uint32_t offset, length;
        bool equal;
    };
    const Case cases[] = {
        {u"bc", 1, 2, true},   {u"bc", 1, Qel::kToEnd, false}, {u"abcd", 0, Qel::kToEnd, true},
        {u"", 5, 1, true},     {u"d", 3, 2, false},            {u"", 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String<char16_t>(c.self).Compare(other, {c.offset, c.length}), c.equal);
    EXPECT_TRUE(String<char16_t>().Equals(u""));
    EXPECT_FALSE(String<char16_t>(u"a").Equals(u"A"));
}

TEST(String, AppendIntAndUnsigned)
{
    struct IntCase {
        int32_t value;
        const char* text;
    };
    const IntCase ints[] = {
        {0, "0"}, {42, "42"}, {-7, "-7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}, {-10, "-10"},
    };
    for (const IntCase& c : ints) {
        String<char> s("x=");
        EXPECT_TRUE(s.AppendInt(c.value));
        EXPECT_EQ(Text(s), std::string("x=") + c.text);
    }
    struct UnsignedCase {
        uint32_t value;
        const char16_t* text;
    };
    const UnsignedCase unsigneds[] = {{0, u"Layer 0"}, {7, u"Layer 7"}, {4294967295u, u"Layer 4294967295"}};
    for (const UnsignedCase& c : unsigneds) {
        String<char16_t> s(u"Layer ");
        EXPECT_TRUE(s.AppendUnsigned(c.value));
        EXPECT_TRUE(s.Equals(c.text));
    }
}

struct DoubleCase {
    double value;
    const char* text;
};

const DoubleCase kDoubles[] = {
    {2.0, "2.0"},
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {100.0, "100.0"},
    {0.25, "0.25"},
    {-3.1, "-3.1"},
    {1.5e-7, "0.0"},       // six decimals before trimming
    {0.001, "0.001"},
    {-0.25, "-0.25"},
    {1.5, "1.5"},
    {123456.000001, "123456.000001"},
    {10.10, "10.1"},
    {1e15, "1000000000000000.0"},
};

TEST(String, AppendTrimmedDoubleTrimsTrailingZeros)
{
    for (const DoubleCase& c : kDoubles) {
        String<char> s("v=");
        EXPECT_TRUE(s.AppendTrimmedDouble(c.value));
        EXPECT_EQ(Text(s), std::string("v=") + c.text) << c.value;
    }
}

// The "%f" text of v in the "C" locale with trailing zeros cut.
std::string ExpectedLongDouble(double v)
{
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%f", v);
    std::string text(buffer);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.push_back('0');
    return text;
}

TEST(String, AppendTrimmedDoubleAppendsLongNumbersWhole)
{
    // The unset-position marker and other numbers of 64 characters and more.
    const double values[] = {1e300, 8.98846567431158e307, -DBL_MAX, DBL_MAX};
    for (double v : values) {
        String<char> s("[");
        EXPECT_TRUE(s.AppendTrimmedDouble(v));
        const std::string expected = "[" + ExpectedLongDouble(v);
        EXPECT_EQ(Text(s), expected);
        EXPECT_GT(s.Length(), 300u);
    }
}

TEST(String, FormatGrowsToTheFullLength)
{
    String<char> s("old");
    EXPECT_TRUE(s.Format("%s-%d", "id", 12));
    EXPECT_EQ(Text(s), "id-12");
    EXPECT_GE(s.Capacity(), 512u); // keeps a buffer of at least 512 bytes once used

    const std::string big(2000, 'q');
    EXPECT_TRUE(s.Format("<%s>", big.c_str()));
    EXPECT_EQ(s.Length(), 2002u);
    EXPECT_EQ(Text(s), "<" + big + ">");

    EXPECT_TRUE(s.Format("%s", ""));
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Data()[0], '\0');

    EXPECT_TRUE(s.Format("%016llX", 0x1234ABCDull));
    EXPECT_EQ(Text(s), "000000001234ABCD");
}

TEST(String, NumbersIgnoreADecimalCommaLocale)
{
    String<char> inC, formattedInC;
    for (const DoubleCase& c : kDoubles)
        ASSERT_TRUE(inC.AppendTrimmedDouble(c.value));
    ASSERT_TRUE(formattedInC.Format("%f %.3f %g %d", 1.5, -2.25, 0.125, 7));

    TestSupport::DecimalCommaLocale german;
    if (!german.Active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The locale itself prints a comma: the check below would prove nothing otherwise.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    String<char> inGerman, formattedInGerman;
    for (const DoubleCase& c : kDoubles)
        ASSERT_TRUE(inGerman.AppendTrimmedDouble(c.value));
    ASSERT_TRUE(formattedInGerman.Format("%f %.3f %g %d", 1.5, -2.25, 0.125, 7));
    EXPECT_EQ(Text(inGerman), Text(inC));
    EXPECT_EQ(Text(formattedInGerman), Text(formattedInC));
    EXPECT_EQ(Text(formattedInGerman), "1.500000 -2.250 0.125 7");
}

TEST(String, GrowingOperationsLeaveTextUnchangedWhenMemoryRunsOut)
{
    struct Case {
        const char* name;
        bool (*grow)(String<char>&);
    };
    const Case cases[] = {
        {"Resize", [](String<char>& s) { return s.Resize(64) != nullptr; }},
        {"Assign", [](String<char>& s) { return s.Assign(ConstString<char>("a much longer text than before")); }},
        {"Append", [](String<char>& s) { return s.Append(ConstString<char>("-tail")); }},
        {"AppendCString", [](String<char>& s) { return s.AppendCString("-tail"); }},
        {"AppendRepeated", [](String<char>& s) { return s.AppendRepeated(9, ' '); }},
        {"AppendInt", [](String<char>& s) { return s.AppendInt(INT_MIN); }},
        {"AppendUnsigned", [](String<char>& s) { return s.AppendUnsigned(99); }},
        {"AppendTrimmedDouble", [](String<char>& s) { return s.AppendTrimmedDouble(1e300); }},
        {"InsertAt", [](String<char>& s) { return s.InsertAt(1, 'x'); }},
        {"Format", [](String<char>& s) { return s.Format("%0600d", 5); }},
    };
    for (const Case& c : cases) {
        String<char> s("text");
        {
            Qel::ScopedAllocationFailure failing;
            EXPECT_FALSE(c.grow(s)) << c.name;
        }
        EXPECT_EQ(Text(s), "text") << c.name;
        EXPECT_EQ(s.Data()[s.Length()], '\0') << c.name;
        // The same operation works once memory is back.
        EXPECT_TRUE(c.grow(s)) << c.name;
    }
}

TEST(String, FormatFitsTheBufferItHasWhenMoreCannotBeHad)
{
    String<char> s;
    ASSERT_NE(s.Resize(100), nullptr);
    Qel::ScopedAllocationFailure failing;
    EXPECT_TRUE(s.Format("%d-%s", 5, "x")); // the 512-byte buffer fails, the old one is enough
    EXPECT_EQ(Text(s), "5-x");
    EXPECT_FALSE(s.Format("%0200d", 5));    // does not fit and cannot grow: unchanged
    EXPECT_EQ(Text(s), "5-x");
}

// An allocator whose blocks stop at a size, as in a crowded address space.
struct BoundedAllocator {
    static inline size_t limit = SIZE_MAX;
    static void* Alloc(size_t bytes) { return bytes > limit ? nullptr : Qel::MemAlloc(bytes); }
    static void* Realloc(void* block, size_t bytes) { return bytes > limit ? nullptr : Qel::MemRealloc(block, bytes); }
    static void Free(void* block) { Qel::MemFree(block); }
};

// Many small appends must not each copy the whole text: the room doubles; when the doubled room
// cannot be had a bounded step is taken instead of going back to exact growth; only when
// neither can be had is the text left to grow exactly. The text itself never changes.
TEST(String, MakeRoomByDoublingDoublesOrTakesABoundedStep)
{
    using Text8 = String<char, BoundedAllocator>;
    constexpr uint32_t kMiB = 1u << 20;
    struct Case {
        const char* what;
        uint32_t length;   // of the text before, its capacity one more
        size_t limit;      // the largest block the allocator gives
        uint32_t capacity; // after room for one more unit (the room and its terminator)
    };
    const Case cases[] = {
        {"small text: 256 at least", 10, SIZE_MAX, 256 + 1},
        {"doubled", 4 * kMiB, SIZE_MAX, 2 * (4 * kMiB + 1) + 1},
        {"a step of an eighth", 12 * kMiB, 16 * kMiB, 12 * kMiB + 1 + (12 * kMiB + 1) / 8 + 1},
        {"a step of a mebibyte", 4 * kMiB, 6 * kMiB, 4 * kMiB + 1 + kMiB + 1},
        {"neither: unchanged", 4 * kMiB, 4 * kMiB + 64, 4 * kMiB + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoundedAllocator::limit = SIZE_MAX;
        Text8 text;
        ASSERT_NE(text.Resize(c.length), nullptr);
        std::memset(text.Data(), 'a', c.length);
        ASSERT_EQ(text.Capacity(), c.length + 1);
        BoundedAllocator::limit = c.limit;
        EXPECT_TRUE(Qel::MakeRoomByDoubling(text, uint64_t(c.length) + 1));
        EXPECT_EQ(text.Capacity(), c.capacity);
        EXPECT_EQ(text.Length(), c.length);
        EXPECT_EQ(text.Data()[c.length], '\0');
        EXPECT_EQ(text.Data()[c.length - 1], 'a');
        // The append the room was made for.
        EXPECT_TRUE(text.AppendUnit('b'));
        EXPECT_EQ(text.Data()[c.length], 'b');
    }
    BoundedAllocator::limit = SIZE_MAX;
    // Room that is there already is room enough; room past the block cap is refused.
    Text8 text;
    ASSERT_TRUE(Qel::MakeRoomByDoubling(text, 100));
    EXPECT_EQ(text.Capacity(), 257u);
    EXPECT_TRUE(Qel::MakeRoomByDoubling(text, 256));
    EXPECT_EQ(text.Capacity(), 257u);
    EXPECT_FALSE(Qel::MakeRoomByDoubling(text, Qel::kMaxBlockBytes));
    EXPECT_EQ(text.Capacity(), 257u);
}

} // namespace
