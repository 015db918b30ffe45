// Which byte strings count as UTF-8: the well-formed ones only (no overlong forms, surrogates,
// values past U+10FFFF or cut sequences).
#include "base/Utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, AcceptsWellFormedTextOnly)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with controls", "a b\n\t/x", true},
        {"two, three and four bytes", "\xC3\xA9 \xE7\x94\xBB \xF0\x9F\x98\x80", true},
        {"highest value", "\xF4\x8F\xBF\xBF", true},
        {"embedded zero", std::string("a\0b", 3), true},
        {"lone continuation", "\x80", false},
        {"invalid lead", "\xFF", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut at the end", "ab\xE7\x94", false},
        {"continuation missing", "\xC3" "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qel::IsUtf8(c.bytes), c.valid) << c.name;
}

} // namespace
