// sanitize: address
#include "base/ConstString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Qel::ByteOrderMark;
using Qel::ConstString;
using Qel::kToEnd;
using Qel::kZeroTerminatedFlag;

std::string Text(ConstString<char> s) { return std::string(s.View()); }

TEST(ConstString, LiteralCarriesLengthAndTerminatorMark)
{
    const ConstString<char> s("abcd");
    EXPECT_EQ(s.Length(), 4u);
    EXPECT_EQ(s.lengthWord, 4u | kZeroTerminatedFlag);
    EXPECT_TRUE(s.IsZeroTerminated());

    const ConstString<char> none;
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_FALSE(none.IsZeroTerminated());
    // A null pointer reads as empty whatever its length word says.
    const ConstString<char> nullWithLength(nullptr, 7);
    EXPECT_EQ(nullWithLength.Length(), 0u);
}

TEST(ConstString, SliceKeepsTerminatorMarkOnlyWhenReachingTheEnd)
{
    const ConstString<char> literal("abcd");
    const ConstString<char> unmarked = ConstString<char>::Units("abcd", 4);
    struct Case {
        ConstString<char> source;
        uint32_t offset, length;
        const char* text;
        bool marked;
    };
    const Case cases[] = {
        {literal, 2, kToEnd, "cd", true},
        {literal, 1, 2, "bc", false},
        {literal, 2, 2, "cd", true},
        {literal, 0, kToEnd, "abcd", true},
        {literal, 4, kToEnd, "", true},
        {literal, 0, 0, "", false},
        {literal, 1, 100, "bcd", true},            // runs past the end: cut at the end
        {literal, 3, 0xFFFFFFFE, "d", true},        // offset + length overflows 32 bits
        {literal, 5, kToEnd, "", false},            // offset past the end
        {literal, 0xFFFFFFFF, 1, "", false},
        {unmarked, 2, kToEnd, "cd", false},         // never more marked than the source
    };
    for (const Case& c : cases) {
        const ConstString<char> slice = ConstString<char>::Slice(c.source, c.offset, c.length);
        EXPECT_EQ(Text(slice), c.text) << c.offset << "," << c.length;
        EXPECT_EQ(slice.IsZeroTerminated(), c.marked) << c.offset << "," << c.length;
        if (slice.IsZeroTerminated()) {
            EXPECT_EQ(slice.text[slice.Length()], '\0');
        }
    }
}

TEST(ConstString, EqualsTreatsAllEmptyFormsAlike)
{
    const char zero[] = {'\0', 'x'};
    struct Case {
        ConstString<char> a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {ConstString<char>("abc"), "abc", true},
        {ConstString<char>("abc"), "abd", false},
        {ConstString<char>("abc"), "ab", false},
        {ConstString<char>("ab"), "abc", false},
        {ConstString<char>("ABC"), "abc", false},               // case-sensitive
        {ConstString<char>(), "", true},                        // null equals empty
        {ConstString<char>(), nullptr, true},
        {ConstString<char>::Units("", 0), "", true},
        {ConstString<char>::Units(zero, 2), "", true},         // first unit 0 counts as empty
        {ConstString<char>(), "a", false},
        {ConstString<char>::Units("abcdef", 3), "abc", true},  // only the view's units count
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << Text(c.a) << " vs " << (c.b ? c.b : "(null)");
}

TEST(ConstString, EqualsRangeFollowsRangeRules)
{
    const ConstString<char> other("abcd");
    struct Case {
        const char* self;
        uint32_t offset, length;
        bool equal;
    };
    const Case cases[] = {
        {"bc", 1, 2, true},
        {"bc", 1, kToEnd, false},        // "bcd"
        {"bcd", 1, kToEnd, true},
        {"abcd", 0, kToEnd, true},        // whole text
        {"", 5, kToEnd, true},            // offset past the end: the empty range
        {"a", 5, kToEnd, false},
        {"", 4, kToEnd, true},
        {"", 3, 2, true},                 // runs past the end: the empty range
        {"d", 3, 2, false},
        {"", 1, 0xFFFFFFFE, true},        // offset + length overflows 32 bits
        {"", 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstString<char>(c.self).EqualsRange(other, {c.offset, c.length}), c.equal)
            << c.self << " {" << c.offset << "," << c.length << "}";
}

TEST(ConstString, SkipByteOrderMarkNarrowsAndTellsWhichMark)
{
    struct Case {
        std::string bytes;
        ByteOrderMark mark;
        std::string rest;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF<", ByteOrderMark::Utf8, "<"},
        {"\xEF\xBB\xBF", ByteOrderMark::Utf8, ""},
        {"\xEF\xBB", ByteOrderMark::None, "\xEF\xBB"},   // too short for the UTF-8 mark
        {std::string("\xFF\xFE" "A\0", 4), ByteOrderMark::Utf16LittleEndian, std::string("A\0", 2)},
        {std::string("\xFE\xFF\0A", 4), ByteOrderMark::Utf16BigEndian, std::string("\0A", 2)},
        {"\xFF", ByteOrderMark::None, "\xFF"},
        {"<a/>", ByteOrderMark::None, "<a/>"},
        {"", ByteOrderMark::None, ""},
    };
    for (const Case& c : cases) {
        // Exactly sized copies, so that AddressSanitizer sees any read past the view.
        std::unique_ptr<char[]> owned(new char[c.bytes.size()]);
        std::memcpy(owned.get(), c.bytes.data(), c.bytes.size());
        ConstString<char> view = ConstString<char>::Units(owned.get(), uint32_t(c.bytes.size()));
        EXPECT_EQ(view.SkipByteOrderMark(), c.mark);
        EXPECT_EQ(Text(view), c.rest);
        if (c.mark != ByteOrderMark::None) {
            EXPECT_FALSE(view.IsZeroTerminated());
        }
    }
}

TEST(ConstString, ZeroTerminatedCopiesOnlyUnmarkedViews)
{
    const ConstString<char> literal("path");
    Qel::ZeroTerminated<char> direct(literal);
    EXPECT_EQ(direct.Get(), literal.text);

    const char buffer[] = {'a', 'b', 'c'}; // no terminator at all
    Qel::ZeroTerminated<char> copy(ConstString<char>::Units(buffer, 2));
    ASSERT_NE(copy.Get(), nullptr);
    EXPECT_NE(copy.Get(), buffer);
    EXPECT_STREQ(copy.Get(), "ab");

    Qel::ZeroTerminated<char16_t> empty{ConstString<char16_t>()};
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_EQ(empty.Get()[0], u'\0');
}

} // namespace
