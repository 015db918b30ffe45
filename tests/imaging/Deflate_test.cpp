// sanitize: address
#include "imaging/Deflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Qel::Imaging::Png;

// Plain heap memory with two ways to fail: a countdown over all allocations, and a size above
// which every allocation fails.
class TestAllocator : public IAllocator {
public:
    ~TestAllocator() override
    {
        ReleaseBlocks();
        EXPECT_EQ(live, 0) << "codec memory not handed back";
    }
    void* Alloc(uint32_t size) override
    {
        if (size > largestAllowed || failAfter == 0)
            return nullptr;
        if (failAfter > 0)
            --failAfter;
        ++live;
        ++allocations;
        return std::malloc(size);
    }
    void Free(void* block) override
    {
        if (block)
            --live;
        std::free(block);
    }

    int live = 0;
    int allocations = 0;
    int failAfter = -1;
    uint32_t largestAllowed = UINT32_MAX;
};

std::vector<uint8_t> Output(const Deflater& deflater)
{
    return {deflater.Data(), deflater.Data() + deflater.OutputLength()};
}

std::vector<uint8_t> InflateWithZlib(const std::vector<uint8_t>& stream, size_t expectedSize, bool& ok)
{
    std::vector<uint8_t> out(expectedSize + 1);
    uLongf outLength = uLongf(out.size());
    ok = uncompress(out.data(), &outLength, stream.data(), uLong(stream.size())) == Z_OK;
    out.resize(ok ? outLength : 0);
    return out;
}

std::vector<uint8_t> InflateWithLibdeflate(const std::vector<uint8_t>& stream, size_t expectedSize, bool& ok)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::vector<uint8_t> out(expectedSize + 1);
    size_t actual = 0;
    ok = libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &actual) ==
         LIBDEFLATE_SUCCESS;
    libdeflate_free_decompressor(d);
    out.resize(ok ? actual : 0);
    return out;
}

void ExpectBothInflate(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& input)
{
    bool ok = false;
    EXPECT_EQ(InflateWithZlib(stream, input.size(), ok), input);
    EXPECT_TRUE(ok) << "zlib refused the stream";
    EXPECT_EQ(InflateWithLibdeflate(stream, input.size(), ok), input);
    EXPECT_TRUE(ok) << "libdeflate refused the stream";
}

constexpr uint32_t kStoredChunk = 32768;

bool WriteStored(Deflater& deflater, const std::vector<uint8_t>& input)
{
    const uint32_t n = uint32_t(input.size());
    uint32_t at = 0;
    do {
        const uint32_t take = n - at < kStoredChunk ? n - at : kStoredChunk;
        if (!deflater.WriteStoredBlock(take, input.data() + at, at + take == n))
            return false;
        at += take;
    } while (at < n);
    return true;
}

enum class Mode { Stored, Dynamic, DynamicTakenBack };

std::vector<uint8_t> Compress(const std::vector<uint8_t>& input, Mode mode)
{
    TestAllocator allocator;
    std::vector<uint8_t> out;
    {
        Deflater deflater(allocator);
        EXPECT_TRUE(deflater.WriteHeader(uint32_t(input.size())));
        const Deflater::State before = deflater.SaveState();
        const std::vector<uint8_t> snapshot = Output(deflater);
        if (mode != Mode::Stored) {
            EXPECT_TRUE(deflater.WriteDynamicBlock(uint32_t(input.size()), input.data(), true));
        }
        if (mode == Mode::DynamicTakenBack) {
            deflater.RestoreState(before);
            EXPECT_EQ(Output(deflater), snapshot);
        }
        if (mode != Mode::Dynamic) {
            EXPECT_TRUE(WriteStored(deflater, input));
        }
        EXPECT_TRUE(deflater.WriteChecksum());
        out = Output(deflater);
    }
    return out;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, uint32_t alphabet = 256)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(rng() % alphabet);
    return out;
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

struct StreamCase {
    const char* name;
    std::vector<uint8_t> input;
};

std::vector<StreamCase> StreamCases()
{
    std::vector<StreamCase> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"seven bytes", Text("abcdefg")},
        {"period three", Text("abcabcabcabc")},
        {"equal bytes", std::vector<uint8_t>(12, 'x')},
        {"random", RandomBytes(100000, 1)},
        {"small alphabet", RandomBytes(70000, 2, 3)},
        {"constant", std::vector<uint8_t>(200000, 0)},
        {"exactly one stored chunk", RandomBytes(kStoredChunk, 3, 16)},
        {"one byte past a stored chunk", RandomBytes(kStoredChunk + 1, 4, 16)},
    };
    // Only one distance code (all matches 4 back): its code has a single length-1 entry.
    std::vector<uint8_t> single;
    for (int i = 0; i < 3000; ++i)
        single.push_back(uint8_t(i % 4 == 0 ? i / 4 : 7));
    cases.push_back({"one distance code", single});
    // Every literal and every length symbol used, so both codes are long and full.
    std::vector<uint8_t> mixed = RandomBytes(5000, 5);
    for (uint32_t length = 3; length <= 258; ++length) {
        mixed.push_back(uint8_t(length));
        for (uint32_t i = 0; i < length; ++i)
            mixed.push_back(mixed[mixed.size() - 300]);
    }
    cases.push_back({"every match length", mixed});
    return cases;
}

TEST(DeflaterTest, StreamsInflateToTheirInput)
{
    for (const StreamCase& c : StreamCases()) {
        for (Mode mode : {Mode::Stored, Mode::Dynamic, Mode::DynamicTakenBack}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(int(mode)));
            ExpectBothInflate(Compress(c.input, mode), c.input);
        }
    }
}

TEST(DeflaterTest, DynamicBlockCompressesRedundantData)
{
    const std::vector<uint8_t> constant(200000, 0);
    EXPECT_LT(Compress(constant, Mode::Dynamic).size(), 2000u);
    // Four symbols carry two bits each; matches among them cost a little more.
    const std::vector<uint8_t> fourValues = RandomBytes(100000, 6, 4);
    EXPECT_LT(Compress(fourValues, Mode::Dynamic).size(), 100000u * 35 / 100);
}

TEST(DeflaterTest, HeaderAnnouncesTheSmallestWindowThatHoldsTheInput)
{
    struct Case {
        uint32_t length;
        uint8_t cmf, flg;
        uint32_t window;
    };
    const Case cases[] = {{0, 0x08, 0x99, 256},      {256, 0x08, 0x99, 256},    {257, 0x18, 0x95, 512},
                          {300, 0x18, 0x95, 512},    {32768, 0x78, 0x9C, 32768}, {40000, 0x78, 0x9C, 32768},
                          {0xFFFFFFFF, 0x78, 0x9C, 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TestAllocator allocator;
        Deflater deflater(allocator);
        ASSERT_TRUE(deflater.WriteHeader(c.length));
        EXPECT_EQ(deflater.WindowSize(), c.window);
        EXPECT_EQ(Output(deflater), (std::vector<uint8_t>{c.cmf, c.flg}));
        EXPECT_EQ((c.cmf * 256 + c.flg) % 31, 0);
    }
}

TEST(DeflaterTest, BitsFillBytesFromTheLeastSignificantEnd)
{
    TestAllocator allocator;
    Deflater deflater(allocator);
    ASSERT_TRUE(deflater.WriteBits(3, 0b101));
    ASSERT_TRUE(deflater.WriteBits(7, 0b1111111));
    ASSERT_TRUE(deflater.WriteBits(1, 0xFFFFFFFE)); // only the low bit counts
    EXPECT_EQ(Output(deflater), (std::vector<uint8_t>{0xFD, 0x03}));
    ASSERT_TRUE(deflater.WriteBits(32, 0x12345678));
    EXPECT_EQ(deflater.OutputLength(), 6u);
}

TEST(DeflaterTest, TakingABlockBackRestoresTheBytesBeforeIt)
{
    const std::vector<uint8_t> input = RandomBytes(50000, 7, 8);
    for (uint32_t leadingBits : {0u, 3u, 7u}) {
        SCOPED_TRACE(leadingBits);
        TestAllocator allocator;
        Deflater deflater(allocator);
        ASSERT_TRUE(deflater.WriteHeader(uint32_t(input.size())));
        ASSERT_TRUE(deflater.WriteBits(leadingBits, 0x55));
        const std::vector<uint8_t> before = Output(deflater);
        const Deflater::State state = deflater.SaveState();
        ASSERT_TRUE(deflater.WriteDynamicBlock(uint32_t(input.size()), input.data(), false));
        const uint32_t writtenLength = deflater.OutputLength();
        ASSERT_GT(writtenLength, before.size() + 1000);
        deflater.RestoreState(state);
        EXPECT_EQ(Output(deflater), before);
        // Nothing of the taken-back block is left behind the restored position.
        const uint8_t* data = deflater.Data();
        for (uint32_t i = uint32_t(before.size()); i < writtenLength; ++i)
            ASSERT_EQ(data[i], 0) << "byte " << i;
        if (!before.empty() && leadingBits != 0) {
            EXPECT_EQ(data[before.size() - 1] >> leadingBits, 0);
        }
    }
}

TEST(DeflaterTest, ChecksumIsTheAdlerOfAllInput)
{
    const std::vector<uint8_t> input = RandomBytes(300000, 8);
    for (Mode mode : {Mode::Stored, Mode::Dynamic, Mode::DynamicTakenBack}) {
        const std::vector<uint8_t> stream = Compress(input, mode);
        ASSERT_GE(stream.size(), 6u);
        const uint32_t expected = uint32_t(adler32(adler32(0, nullptr, 0), input.data(), uInt(input.size())));
        const uint8_t* tail = stream.data() + stream.size() - 4;
        EXPECT_EQ(uint32_t(tail[0]) << 24 | tail[1] << 16 | tail[2] << 8 | tail[3], expected);
    }
}

TEST(DeflaterTest, StoredBlockRefusesMoreThanTheFormatHolds)
{
    TestAllocator allocator;
    Deflater deflater(allocator);
    std::vector<uint8_t> big(70000);
    EXPECT_FALSE(deflater.WriteStoredBlock(65536, big.data(), true));
    EXPECT_TRUE(deflater.WriteStoredBlock(65535, big.data(), true));
}

// Fails the dynamic block at each of its allocations in turn (and once by size): the block
// reports failure, and the stream taken back and written as stored blocks is still sound.
TEST(DeflaterTest, AllocationFailureFailsTheBlockAndStoredBlocksStillWork)
{
    const std::vector<uint8_t> input = RandomBytes(60000, 9, 6);
    int allocations = 0;
    {
        TestAllocator allocator;
        Deflater deflater(allocator);
        ASSERT_TRUE(deflater.WriteHeader(uint32_t(input.size())));
        const int before = allocator.allocations;
        ASSERT_TRUE(deflater.WriteDynamicBlock(uint32_t(input.size()), input.data(), true));
        allocations = allocator.allocations - before;
    }
    ASSERT_GT(allocations, 5);
    // The symbol lists need about 240 KiB each; the output buffer starts at 1 MiB.
    const uint32_t listsTooLarge = 128 * 1024;
    for (int failing = -1; failing < allocations; ++failing) {
        SCOPED_TRACE(failing < 0 ? std::string("symbol lists too large") : "allocation " + std::to_string(failing));
        TestAllocator allocator;
        std::vector<uint8_t> stream;
        {
            Deflater deflater(allocator);
            ASSERT_TRUE(deflater.WriteHeader(uint32_t(input.size())));
            const Deflater::State state = deflater.SaveState();
            if (failing < 0)
                allocator.largestAllowed = listsTooLarge;
            else
                allocator.failAfter = failing;
            EXPECT_FALSE(deflater.WriteDynamicBlock(uint32_t(input.size()), input.data(), true));
            allocator.largestAllowed = UINT32_MAX;
            allocator.failAfter = -1;
            deflater.RestoreState(state);
            ASSERT_TRUE(WriteStored(deflater, input));
            ASSERT_TRUE(deflater.WriteChecksum());
            stream = Output(deflater);
        }
        ExpectBothInflate(stream, input);
    }
}

TEST(DeflaterTest, OutputThatCannotGrowFailsEveryLaterWrite)
{
    TestAllocator allocator;
    allocator.failAfter = 0;
    Deflater deflater(allocator);
    EXPECT_FALSE(deflater.WriteHeader(100));
    EXPECT_TRUE(deflater.Failed());
    allocator.failAfter = -1;
    EXPECT_FALSE(deflater.WriteBits(8, 1));
    deflater.RestoreState(Deflater::State{});
    EXPECT_TRUE(deflater.WriteHeader(100));
}

} // namespace
