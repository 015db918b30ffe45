// sanitize: address
#include "imaging/Inflate.h"

#include "support/InflateHarness.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

using Qel::Imaging::Png::Inflater;
using TestSupport::InflateBytes;

namespace {

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data, int level, int windowBits, int strategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> LibdeflateCompress(const std::vector<uint8_t>& data, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, data.size()));
    out.resize(libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Writes deflate bits least significant first, Huffman codes most significant bit first.
class BitWriter {
public:
    void Bits(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    void Code(uint32_t code, uint32_t length)
    {
        for (uint32_t i = length; i-- > 0;)
            Bit((code >> i) & 1);
    }
    void Align()
    {
        while (count_ != 0)
            Bit(0);
    }
    void Byte(uint8_t b) { Bits(b, 8); }
    // Fixed literal/length code of RFC 1951 section 3.2.6.
    void Fixed(uint32_t symbol)
    {
        if (symbol < 144)
            Code(0x30 + symbol, 8);
        else if (symbol < 256)
            Code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            Code(symbol - 256, 7);
        else
            Code(0xC0 + symbol - 280, 8);
    }
    std::vector<uint8_t> Finish()
    {
        Align();
        return bytes;
    }
    std::vector<uint8_t> bytes;

private:
    void Bit(uint32_t bit)
    {
        if (count_ == 0)
            bytes.push_back(0);
        bytes.back() |= uint8_t(bit << count_);
        count_ = (count_ + 1) % 8;
    }
    uint32_t count_ = 0;
};

// zlib header with a 32 KiB window; the check bits are right.
BitWriter ZlibStart(uint8_t cmf = 0x78, uint8_t flg = 0x01)
{
    BitWriter w;
    w.Byte(cmf);
    w.Byte(flg);
    return w;
}

// Canonical codes for lengths, as RFC 1951 assigns them.
std::vector<uint32_t> Canonical(const std::vector<uint32_t>& lengths)
{
    uint32_t count[16] = {}, next[16] = {};
    for (uint32_t l : lengths)
        ++count[l];
    count[0] = 0;
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i)
        codes[i] = lengths[i] ? next[lengths[i]]++ : 0;
    return codes;
}

struct LengthToken {
    uint32_t symbol; // code-length alphabet symbol 0-18
    uint32_t extra;  // value of its extra bits
};

// Dynamic block header: every code-length symbol gets a 5-bit code (an incomplete but valid
// code in which symbol s has code s), then the tokens as given.
void DynamicHeader(BitWriter& w, uint32_t hlit, uint32_t hdist, const std::vector<LengthToken>& tokens)
{
    w.Bits(hlit - 257, 5);
    w.Bits(hdist - 1, 5);
    w.Bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i)
        w.Bits(5, 3);
    for (const LengthToken& t : tokens) {
        w.Code(t.symbol, 5);
        if (t.symbol == 16)
            w.Bits(t.extra, 2);
        else if (t.symbol == 17)
            w.Bits(t.extra, 3);
        else if (t.symbol == 18)
            w.Bits(t.extra, 7);
    }
}

std::vector<LengthToken> Plain(const std::vector<uint32_t>& lengths)
{
    std::vector<LengthToken> tokens;
    for (uint32_t l : lengths)
        tokens.push_back({l, 0});
    return tokens;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

// ---- streams from zlib and libdeflate ----

struct ZlibCase {
    const char* name;
    int level;
    int windowBits;
    int strategy;
};

class InflateZlibStreams : public testing::TestWithParam<ZlibCase> {};

TEST_P(InflateZlibStreams, GiveTheOriginalBytes)
{
    const ZlibCase& c = GetParam();
    const std::vector<std::vector<uint8_t>> inputs = {
        TestSupport::PhotoLikeImage(160, 90, 3, 7),
        TestSupport::RandomBytes(70000, 3),
        std::vector<uint8_t>(100000, 0x5A),
        {},
    };
    for (const auto& data : inputs) {
        const auto stream = ZlibCompress(data, c.level, c.windowBits, c.strategy);
        for (size_t span : {size_t(1) << 20, size_t(4096), size_t(13)}) {
            const auto result = InflateBytes(stream, span);
            ASSERT_TRUE(result.ok) << data.size() << " bytes, span " << span;
            ASSERT_EQ(result.bytes, data) << data.size() << " bytes, span " << span;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, InflateZlibStreams,
    testing::Values(ZlibCase{"Level0", 0, 15, Z_DEFAULT_STRATEGY}, ZlibCase{"Level1", 1, 15, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Level2", 2, 15, Z_DEFAULT_STRATEGY}, ZlibCase{"Level3", 3, 15, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Level4", 4, 15, Z_DEFAULT_STRATEGY}, ZlibCase{"Level5", 5, 15, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Level6", 6, 15, Z_DEFAULT_STRATEGY}, ZlibCase{"Level7", 7, 15, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Level8", 8, 15, Z_DEFAULT_STRATEGY}, ZlibCase{"Level9", 9, 15, Z_DEFAULT_STRATEGY},
                    ZlibCase{"FixedOnly", 6, 15, Z_FIXED}, ZlibCase{"HuffmanOnly", 6, 15, Z_HUFFMAN_ONLY},
                    ZlibCase{"Rle", 6, 15, Z_RLE}, ZlibCase{"Filtered", 6, 15, Z_FILTERED},
                    ZlibCase{"Window8", 9, 8, Z_DEFAULT_STRATEGY}, ZlibCase{"Window9", 9, 9, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Window10", 9, 10, Z_DEFAULT_STRATEGY}, ZlibCase{"Window11", 9, 11, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Window12", 9, 12, Z_DEFAULT_STRATEGY}, ZlibCase{"Window13", 9, 13, Z_DEFAULT_STRATEGY},
                    ZlibCase{"Window14", 9, 14, Z_DEFAULT_STRATEGY}),
    [](const testing::TestParamInfo<ZlibCase>& info) { return std::string(info.param.name); });

TEST(Inflate, LibdeflateStreamsOfEveryLevel)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        TestSupport::PhotoLikeImage(200, 120, 4, 11),
        TestSupport::RandomBytes(40000, 5),
    };
    for (int level = 1; level <= 12; ++level) {
        for (const auto& data : inputs) {
            const auto result = InflateBytes(LibdeflateCompress(data, level));
            ASSERT_TRUE(result.ok) << "level " << level;
            ASSERT_EQ(result.bytes, data) << "level " << level;
        }
    }
}

TEST(Inflate, TreeWalkGivesTheOriginalBytesToo)
{
    const auto data = TestSupport::PhotoLikeImage(64, 48, 3, 2);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const auto result = InflateBytes(ZlibCompress(data, 9, 15, strategy), 4096, Inflater::Decoding::TreeWalk);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.bytes, data);
    }
}

// ---- hand-made streams ----

struct CraftedCase {
    const char* name;
    std::vector<uint8_t> stream;
    bool ok;
    std::vector<uint8_t> expected; // checked when ok
};

std::vector<CraftedCase> CraftedCases()
{
    std::vector<CraftedCase> cases;
    {
        // A 256-byte window: a block repeated at distance 256 decodes from that window.
        const auto block = TestSupport::RandomBytes(256, 9);
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i)
            data.insert(data.end(), block.begin(), block.end());
        auto stream = ZlibCompress(data, 9, 9, Z_DEFAULT_STRATEGY);
        stream[0] = 0x08; // CINFO 0
        stream[1] = 0x00; // check bits now wrong as well
        cases.push_back({"Window256WrongCheckBits", stream, true, data});
    }
    {
        BitWriter w = ZlibStart();
        w.Bits(0, 1); // stored, empty, not final
        w.Bits(0, 2);
        w.Align();
        for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF})
            w.Byte(b);
        w.Bits(1, 1); // final fixed block
        w.Bits(1, 2);
        w.Fixed('A');
        w.Fixed(256);
        cases.push_back({"EmptyStoredThenFixed", w.Finish(), true, Bytes("A")});
    }
    {
        // Stored "abcdef" with a wrong NLEN, then a match that reaches into it.
        BitWriter w = ZlibStart();
        w.Bits(0, 1);
        w.Bits(0, 2);
        w.Align();
        for (uint8_t b : {0x06, 0x00, 0x12, 0x34})
            w.Byte(b);
        for (char ch : std::string("abcdef"))
            w.Byte(uint8_t(ch));
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed(260);     // length 6
        w.Code(4, 5);     // distance code 4: 5-6, one extra bit
        w.Bits(1, 1);     // distance 6
        w.Fixed(256);
        cases.push_back({"StoredBytesReachedByMatchNlenIgnored", w.Finish(), true, Bytes("abcdefabcdef")});
    }
    {
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed('x');
        w.Fixed(286); // no meaning: passed over
        w.Fixed(287);
        w.Fixed('y');
        w.Fixed(256);
        cases.push_back({"FixedSymbols286And287Skipped", w.Finish(), true, Bytes("xy")});
    }
    {
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed('x');
        w.Fixed(285); // length 258
        w.Code(0, 5); // distance 1
        w.Fixed(256);
        cases.push_back({"Distance1Length258", w.Finish(), true, std::vector<uint8_t>(259, 'x')});
    }
    {
        // A distance before the first byte reads the zeroed window.
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed('q');
        w.Fixed(257); // length 3
        w.Code(4, 5); // distance 5
        w.Bits(0, 1);
        w.Fixed(256);
        cases.push_back({"DistanceBeforeStartReadsZeros", w.Finish(), true, {'q', 0, 0, 0}});
    }
    {
        // A stream that ends right after its final block (no Adler-32) still counts.
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed('z');
        w.Fixed(256);
        cases.push_back({"NoAdler32", w.Finish(), true, Bytes("z")});
    }
    for (uint32_t code : {30u, 31u}) {
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed('a');
        w.Fixed(257);
        w.Code(code, 5);
        w.Fixed(256);
        cases.push_back({code == 30 ? "FixedDistanceCode30" : "FixedDistanceCode31", w.Finish(), false, {}});
    }
    {
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(3, 2);
        cases.push_back({"BlockType3", w.Finish(), false, {}});
    }
    cases.push_back({"PresetDictionary", {0x78, 0x20 | 0x1B, 0x03, 0x00}, false, {}});
    cases.push_back({"MethodNot8", {0x77, 0x01, 0x03, 0x00}, false, {}});
    cases.push_back({"Empty", {}, false, {}});
    cases.push_back({"HeaderOnly", {0x78, 0x01}, false, {}});

    // Dynamic blocks over a 4-symbol literal/length code: 'a', 'b', end of block, length 3.
    std::vector<uint32_t> lit(258, 0);
    lit['a'] = lit['b'] = lit[256] = lit[257] = 2;
    const auto litCodes = Canonical(lit);
    {
        // No distance code at all: literals decode, a match fails.
        std::vector<uint32_t> lengths = lit;
        lengths.push_back(0);
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(2, 2);
        DynamicHeader(w, 258, 1, Plain(lengths));
        w.Code(litCodes['a'], 2);
        w.Code(litCodes['b'], 2);
        w.Code(litCodes[256], 2);
        cases.push_back({"DynamicWithoutDistancesLiteralsOnly", w.Finish(), true, Bytes("ab")});

        BitWriter m = ZlibStart();
        m.Bits(1, 1);
        m.Bits(2, 2);
        DynamicHeader(m, 258, 1, Plain(lengths));
        m.Code(litCodes['a'], 2);
        m.Code(litCodes[257], 2);
        m.Bits(0, 8);
        cases.push_back({"DynamicWithoutDistancesMatchFails", m.Finish(), false, {}});
    }
    {
        // Distance code 30 given a length in a dynamic block: using it fails.
        std::vector<uint32_t> lengths = lit;
        std::vector<uint32_t> dist(31, 0);
        dist[0] = dist[30] = 1;
        lengths.insert(lengths.end(), dist.begin(), dist.end());
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(2, 2);
        DynamicHeader(w, 258, 31, Plain(lengths));
        w.Code(litCodes['a'], 2);
        w.Code(litCodes[257], 2);
        w.Code(1, 1); // distance code 30
        w.Code(litCodes[256], 2);
        cases.push_back({"DynamicDistanceCode30", w.Finish(), false, {}});
    }
    {
        // Over-subscribed: 'a', 'b' and end of block all of length 1. The end-of-block code
        // (2, over one bit) walks the same path as 'a' and takes that node over.
        std::vector<uint32_t> lengths(257, 0);
        lengths['a'] = lengths['b'] = lengths[256] = 1;
        lengths.push_back(1); // one distance code
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(2, 2);
        DynamicHeader(w, 257, 1, Plain(lengths));
        w.Code(1, 1); // 'b'
        w.Code(1, 1); // 'b'
        w.Code(0, 1); // end of block (was 'a')
        cases.push_back({"OverSubscribedCodeAsTheTreeResolves", w.Finish(), true, Bytes("bb")});
    }
    {
        std::vector<LengthToken> tokens = {{16, 0}};
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(2, 2);
        DynamicHeader(w, 257, 1, tokens);
        cases.push_back({"RepeatAsFirstLength", w.Finish(), false, {}});
    }
    {
        // 257 + 1 lengths declared; 18 with 138 zeros after 200 lengths runs past them.
        std::vector<LengthToken> tokens = {{18, 127}, {18, 51}, {18, 127}};
        BitWriter w = ZlibStart();
        w.Bits(1, 1);
        w.Bits(2, 2);
        DynamicHeader(w, 257, 1, tokens);
        cases.push_back({"LengthRunPastTheTable", w.Finish(), false, {}});
    }
    return cases;
}

TEST(Inflate, CraftedStreams)
{
    for (const CraftedCase& c : CraftedCases()) {
        for (auto decoding : {Inflater::Decoding::Tables, Inflater::Decoding::TreeWalk}) {
            for (size_t span : {size_t(4096), size_t(1)}) {
                const auto result = InflateBytes(c.stream, span, decoding);
                EXPECT_EQ(result.ok, c.ok) << c.name << " span " << span;
                if (c.ok && result.ok) {
                    EXPECT_EQ(result.bytes, c.expected) << c.name << " span " << span;
                }
            }
        }
    }
}

TEST(Inflate, WindowSizeFollowsTheHeader)
{
    for (uint8_t cinfo : {0, 7, 15}) {
        BitWriter w = ZlibStart(uint8_t((cinfo << 4) | 8), 0);
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.Fixed('k');
        w.Fixed(256);
        const auto stream = w.Finish();
        TestSupport::CountingAllocator allocator;
        TestSupport::SpanSource source(stream, 4096);
        TestSupport::VectorSink sink;
        Inflater inflater(allocator, source, sink);
        ASSERT_TRUE(inflater.Inflate());
        EXPECT_EQ(inflater.WindowSize(), 256u << cinfo);
        EXPECT_EQ(sink.bytes, Bytes("k"));
    }
}

TEST(Inflate, DistanceBeyondASmallWindowWrapsInsideIt)
{
    // With a 256-byte window a distance of 256 + 3 reads the byte 3 back, as a ring of 256 would.
    BitWriter w = ZlibStart(0x08, 0);
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (char ch : std::string("abcde"))
        w.Fixed(uint8_t(ch));
    w.Fixed(257);  // length 3
    w.Code(16, 5); // distance code 16: 257-384, 7 extra bits
    w.Bits(2, 7);  // distance 259
    w.Fixed(256);
    const auto result = InflateBytes(w.Finish());
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, Bytes("abcdecde"));
}

TEST(Inflate, TruncatedStreamsFailAndKeepWhatWasDecoded)
{
    const auto data = TestSupport::PhotoLikeImage(100, 60, 3, 4);
    const auto stream = ZlibCompress(data, 6, 15, Z_DEFAULT_STRATEGY);
    // Without the 4 Adler-32 bytes the stream is still whole; any shorter cut fails.
    for (size_t cut = 0; cut + 4 < stream.size(); cut += 97) {
        const std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
        const auto result = InflateBytes(part, 64);
        EXPECT_FALSE(result.ok) << cut;
        ASSERT_LE(result.bytes.size(), data.size());
        EXPECT_TRUE(std::equal(result.bytes.begin(), result.bytes.end(), data.begin())) << cut;
    }
    const std::vector<uint8_t> noAdler(stream.begin(), stream.end() - 4);
    EXPECT_TRUE(InflateBytes(noAdler).ok);
    auto wrongAdler = stream;
    wrongAdler.back() ^= 0xFF;
    EXPECT_EQ(InflateBytes(wrongAdler).bytes, data);
}

TEST(Inflate, RefusedOutputStopsTheStream)
{
    const auto data = TestSupport::RandomBytes(200000, 8);
    const auto stream = ZlibCompress(data, 1, 15, Z_DEFAULT_STRATEGY);
    TestSupport::CountingAllocator allocator;
    TestSupport::SpanSource source(stream, 4096);
    TestSupport::VectorSink sink(100000);
    {
        Inflater inflater(allocator, source, sink);
        EXPECT_FALSE(inflater.Inflate());
    }
    EXPECT_LE(sink.bytes.size(), 100000u);
    allocator.ReleaseBlocks();
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(Inflate, FailedAllocationsFailCleanly)
{
    const auto data = TestSupport::PhotoLikeImage(40, 40, 3, 1);
    const auto stream = ZlibCompress(data, 9, 15, Z_DEFAULT_STRATEGY);
    for (int allowed = 0; allowed < 12; ++allowed) {
        for (auto decoding : {Inflater::Decoding::Tables, Inflater::Decoding::TreeWalk}) {
            TestSupport::CountingAllocator allocator;
            allocator.FailAfter(allowed);
            TestSupport::SpanSource source(stream, 4096);
            TestSupport::VectorSink sink;
            bool ok;
            {
                Inflater inflater(allocator, source, sink);
                inflater.SetDecoding(decoding);
                ok = inflater.Inflate();
            }
            if (ok) {
                EXPECT_EQ(sink.bytes, data);
            }
            allocator.ReleaseBlocks();
            EXPECT_EQ(allocator.Live(), 0) << allowed;
        }
    }
}

// The two decoding paths must agree on damaged data: the same bytes, and both fail or neither.
TEST(Inflate, TablesAndTreeWalkAgreeOnMutatedStreams)
{
    const auto photo = TestSupport::PhotoLikeImage(48, 32, 3, 6);
    std::vector<std::vector<uint8_t>> streams = {
        ZlibCompress(photo, 9, 15, Z_DEFAULT_STRATEGY),
        ZlibCompress(photo, 6, 15, Z_FIXED),
        ZlibCompress(photo, 6, 15, Z_HUFFMAN_ONLY),
        LibdeflateCompress(photo, 12),
    };
    TestSupport::Random random(42);
    int agreedFailures = 0;
    for (int round = 0; round < 1500; ++round) {
        auto stream = streams[round % streams.size()];
        const uint32_t flips = 1 + random.Below(3);
        for (uint32_t i = 0; i < flips; ++i) {
            const uint32_t at = 2 + random.Below(uint32_t(stream.size() - 2));
            stream[at] ^= uint8_t(1u << random.Below(8));
        }
        if (random.Below(4) == 0)
            stream.resize(2 + random.Below(uint32_t(stream.size() - 2)));
        const size_t span = random.Below(2) ? 4096 : 1 + random.Below(20);
        const auto tables = InflateBytes(stream, span, Inflater::Decoding::Tables);
        const auto tree = InflateBytes(stream, span, Inflater::Decoding::TreeWalk);
        ASSERT_EQ(tables.ok, tree.ok) << "round " << round;
        ASSERT_EQ(tables.bytes, tree.bytes) << "round " << round;
        agreedFailures += !tables.ok;
    }
    EXPECT_GT(agreedFailures, 100); // the mutations did reach the error paths
}
