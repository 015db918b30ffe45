// sanitize: address
#include "imaging/MatchFinder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/WorkAbandon.h"
#include "support/DeflateOracle.h"

namespace {

using namespace Qel::Imaging::Png;
using Qel::Test::BruteForceMatches;
using Qel::Test::SymbolList;

SymbolList Fast(const std::vector<uint8_t>& data)
{
    SymbolList out;
    out.symbols.assign(data.size() + 1, 0xDEADBEEF);
    out.extras.assign(data.size() + 1, 0xDEADBEEF);
    const uint32_t count = FindMatches(data.data(), uint32_t(data.size()), out.symbols.data(), out.extras.data());
    out.symbols.resize(count);
    out.extras.resize(count);
    return out;
}

// The symbols of data[history ..), the bytes before it given as the history of the block.
SymbolList FastAfter(const std::vector<uint8_t>& data, size_t history)
{
    const size_t length = data.size() - history;
    SymbolList out;
    out.symbols.assign(length + 1, 0xDEADBEEF);
    out.extras.assign(length + 1, 0xDEADBEEF);
    const uint32_t count = FindMatches(data.data() + history, uint32_t(history), uint32_t(length), out.symbols.data(),
                                       out.extras.data());
    out.symbols.resize(count);
    out.extras.resize(count);
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Match {
    uint32_t length;
    uint32_t distance;
};

// Literal bytes and matches in order, read from a symbol list (the end symbol dropped).
std::string Describe(const SymbolList& list)
{
    std::string out;
    for (size_t i = 0; i < list.symbols.size(); ++i) {
        const uint32_t s = list.symbols[i];
        if (s < 256)
            out += char(s);
        else if (s > 256)
            out += "<" + std::to_string(list.extras[i] >> 16) + "," + std::to_string(list.extras[i] & 0xFFFF) + ">";
    }
    return out;
}

struct RuleCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The documented search rule on small inputs; every case also goes through the plain search.
TEST(MatchFinderTest, FollowsTheSearchRule)
{
    const RuleCase cases[] = {
        {"seven bytes are never searched", "aaaaaaa", "aaaaaaa"},
        {"period 3 is coded at distance 6", "abcabcabcabc", "abcabc<6,6>"},
        {"a run reaches back only four bytes", std::string(12, 'x'), "xxxx<4,4>xxxx"},
        {"the last four bytes start no match", "abcdefabcd", "abcdefabcd"},
        {"a match may run to the end of the data", "abcdefghabcdefgh", "abcdefgh<8,8>"},
        {"of two equal matches the older wins", "abcdQabcdRabcdS", "abcdQ<4,5>R<4,10>S"},
        {"a longer newer match beats an older one", "abcdXXabcdeYYYabcde", "abcdXX<4,6>eYYY<5,8>"},
        {"two equal bytes are no match", "abXXXXab" + std::string(20, 'Z'), "abXXXXabZZZZ<4,4><8,8>ZZZZ"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = Bytes(c.input);
        const SymbolList fast = Fast(data);
        EXPECT_EQ(Describe(fast), c.expected);
        ASSERT_FALSE(fast.symbols.empty());
        EXPECT_EQ(fast.symbols.back(), kEndOfBlockSymbol);
        EXPECT_EQ(fast.extras.back(), kNoMatch);
        EXPECT_EQ(fast, BruteForceMatches(data));
    }
}

// A block that continues a stream: the bytes before it start matches (as deflate allows across
// blocks) but give no symbols of their own, and count as the bytes before it in the search rule.
TEST(MatchFinderTest, HistoryBeforeABlockStartsMatches)
{
    struct HistoryCase {
        const char* name;
        std::string history, block, expected;
    };
    const HistoryCase cases[] = {
        {"the block repeats its history", "abcdefgh", "abcdefgh", "<8,8>"},
        {"a match may start right at the block", "xyzw", "xyzwxyzwQ", "<4,4><4,8>Q"},
        {"short history: the first four bytes stay literals", "ab", "abababab", "ab<4,4>ab"},
        {"the last four bytes still start no match", "abcdefgh", "Zabcd", "Zabcd"},
        {"history alone further back than the window", std::string("abcdef") + std::string(520, '-'), "abcdefQ",
         "abcdefQ"},
        {"empty block", "abcdefgh", "", ""},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = Bytes(c.history + c.block);
        const SymbolList fast = FastAfter(data, c.history.size());
        EXPECT_EQ(Describe(fast), c.expected);
        EXPECT_EQ(fast, BruteForceMatches(data, c.history.size()));
    }
}

// The program's end raised before the search: a search of abandonable work longer than the check
// stride gives up (0 symbols); a shorter one, or one outside abandonable work, is whole.
TEST(MatchFinderTest, TheProgramsEndGivesUpALongSearchOfAbandonableWork)
{
    const struct Case {
        const char* name;
        size_t bytes;
        bool abandonable;
        bool givenUp;
    } cases[] = {
        {"long, abandonable", 3u << 20, true, true},
        {"long, must finish", 3u << 20, false, false},
        {"shorter than the stride", 64u << 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data(c.bytes, uint8_t(7));
        SymbolList found;
        Qel::AbandonWork();
        {
            const Qel::AbandonableWork scope(c.abandonable);
            found = Fast(data);
        }
        Qel::ResumeWork();
        if (c.givenUp) {
            EXPECT_TRUE(found.symbols.empty());
        } else {
            ASSERT_FALSE(found.symbols.empty());
            EXPECT_EQ(found.symbols.back(), kEndOfBlockSymbol);
            EXPECT_EQ(found, Fast(data));
        }
    }
}

TEST(MatchFinderTest, EmptyInputIsOnlyTheEndSymbol)
{
    uint32_t symbol = 0, extra = 0;
    EXPECT_EQ(FindMatches(nullptr, 0, &symbol, &extra), 1u);
    EXPECT_EQ(symbol, kEndOfBlockSymbol);
    EXPECT_EQ(extra, kNoMatch);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, uint32_t alphabet)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(rng() % alphabet);
    return out;
}

std::vector<uint8_t> Periodic(size_t n, size_t period, uint32_t seed)
{
    const std::vector<uint8_t> unit = RandomBytes(period, seed, 256);
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = unit[i % period];
    return out;
}

// Up-filtered rows of a noisy gradient: small residuals with many short, competing matches.
std::vector<uint8_t> FilteredImage(uint32_t width, uint32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    const uint32_t rowBytes = width * 3;
    std::vector<uint8_t> pixels(size_t(rowBytes) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < rowBytes; ++x)
            pixels[size_t(y) * rowBytes + x] = uint8_t((x / 3) * 2 + y + (x % 3) * 40 + rng() % 5);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y) {
        out.push_back(y == 0 ? 1 : 2);
        for (uint32_t x = 0; x < rowBytes; ++x) {
            const uint8_t cur = pixels[size_t(y) * rowBytes + x];
            const uint8_t ref = y == 0 ? (x >= 3 ? pixels[x - 3] : 0) : pixels[size_t(y - 1) * rowBytes + x];
            out.push_back(uint8_t(cur - ref));
        }
    }
    return out;
}

// Long runs and repeats with distances at the window edge.
std::vector<uint8_t> EdgeOfWindow(uint32_t seed)
{
    std::vector<uint8_t> out = RandomBytes(600, seed, 256);
    for (int i = 0; i < 40; ++i) {
        const size_t from = out.size() - 512 + (i % 3);
        for (int k = 0; k < 300; ++k)
            out.push_back(out[from + k]);
        out.push_back(uint8_t(i));
    }
    return out;
}

struct InputCase {
    const char* name;
    std::vector<uint8_t> data;
};

TEST(MatchFinderTest, AgreesWithThePlainSearch)
{
    const InputCase cases[] = {
        {"random", RandomBytes(20000, 1, 256)},
        {"random over four values", RandomBytes(20000, 2, 4)},
        {"random over two values", RandomBytes(5000, 3, 2)},
        {"constant", std::vector<uint8_t>(20000, 0x55)},
        {"period 1 after noise", [] { auto v = RandomBytes(100, 4, 256); v.resize(3000, 7); return v; }()},
        {"period 4", Periodic(20000, 4, 5)},
        {"period 7", Periodic(20000, 7, 6)},
        {"period 300", Periodic(20000, 300, 7)},
        {"period 511", Periodic(20000, 511, 8)},
        {"period 512", Periodic(20000, 512, 9)},
        {"period 513", Periodic(20000, 513, 10)},
        {"window edge", EdgeOfWindow(11)},
        {"filtered image", FilteredImage(200, 60, 12)},
        {"filtered image, odd width", FilteredImage(37, 200, 13)},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fast(c.data), BruteForceMatches(c.data));
        // The same data as the block after a history of each size, up to beyond the window.
        for (size_t history : {5, 513}) {
            if (history >= c.data.size())
                continue;
            ASSERT_EQ(FastAfter(c.data, history), BruteForceMatches(c.data, history)) << "history " << history;
        }
    }
}

// Every prefix length from the no-search size to a few periods, so the end-of-input limits
// (the last four bytes, a match running to the end) meet the search at every offset.
TEST(MatchFinderTest, AgreesWithThePlainSearchAtEveryShortLength)
{
    const std::vector<uint8_t> sources[] = {Periodic(80, 5, 20), std::vector<uint8_t>(80, 1),
                                           RandomBytes(80, 21, 3)};
    for (const auto& source : sources) {
        for (size_t n = 0; n <= source.size(); ++n) {
            const std::vector<uint8_t> data(source.begin(), source.begin() + n);
            ASSERT_EQ(Fast(data), BruteForceMatches(data)) << "length " << n;
        }
    }
}

TEST(MatchFinderTest, SymbolTablesMatchTheDeflateFormat)
{
    struct LengthCase {
        uint32_t length, symbol, extraBits;
    };
    const LengthCase lengths[] = {{3, 257, 0}, {10, 264, 0}, {11, 265, 1}, {12, 265, 1}, {13, 266, 1},
                                  {18, 268, 1}, {19, 269, 2}, {34, 272, 2}, {35, 273, 3}, {130, 280, 4},
                                  {131, 281, 5}, {227, 284, 5}, {257, 284, 5}, {258, 285, 0}};
    for (const LengthCase& c : lengths) {
        EXPECT_EQ(LengthSymbol(c.length), c.symbol) << c.length;
        EXPECT_EQ(LengthExtraBits(c.symbol), c.extraBits) << c.length;
        EXPECT_LE(LengthBase(c.symbol), c.length);
        EXPECT_LT(c.length - LengthBase(c.symbol), 1u << c.extraBits | (c.extraBits == 0));
    }
    struct DistanceCase {
        uint32_t distance, code;
    };
    const DistanceCase distances[] = {{1, 0},    {4, 3},    {5, 4},     {6, 4},     {7, 5},    {8, 5},
                                      {9, 6},    {384, 16}, {385, 17},  {512, 17},  {513, 18}, {1024, 19},
                                      {1025, 20}, {24576, 28}, {24577, 29}, {32768, 29}};
    for (const DistanceCase& c : distances) {
        EXPECT_EQ(DistanceCode(c.distance), c.code) << c.distance;
        EXPECT_LE(DistanceBase(c.code), c.distance);
        EXPECT_LT(c.distance - DistanceBase(c.code), 1u << DistanceExtraBits(c.code));
    }
}

} // namespace
