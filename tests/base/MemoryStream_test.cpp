// sanitize: address
#include "base/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

#include "base/BuiltinMemoryStream.h"
#include "base/Limits.h"
#include "base/Memory.h"

namespace {

using Qel::BuiltinMemoryStream;
using Qel::MemoryStream;

std::string Content(const MemoryStream<>& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Size());
}

TEST(MemoryStream, TwoArgumentReadNeedsEveryByte)
{
    MemoryStream<> stream;
    std::string bytes(100, 'x');
    ASSERT_TRUE(stream.Write(bytes.data(), 100, nullptr));
    ASSERT_TRUE(stream.Seek(95));
    char buffer[10];
    EXPECT_FALSE(stream.Read(buffer, 10));
    EXPECT_EQ(stream.Tell(), 100u);
    ASSERT_TRUE(stream.Seek(90));
    EXPECT_TRUE(stream.Read(buffer, 10));
    EXPECT_TRUE(stream.Read(nullptr, 0));
    EXPECT_FALSE(stream.Read(nullptr, 1));
}

TEST(MemoryStream, GrowsToExactlyTheBytesWritten)
{
    MemoryStream<> stream;
    ASSERT_TRUE(stream.Write("abcd", 4, nullptr));
    EXPECT_EQ(stream.Capacity(), 4u);
    ASSERT_TRUE(stream.Seek(2));
    uint32_t written = 0;
    ASSERT_TRUE(stream.Write("XYZ", 3, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(stream.Size(), 5u);
    EXPECT_EQ(stream.Capacity(), 5u);
    EXPECT_EQ(Content(stream), "abXYZ");
}

// The end of a write is computed in 64 bits: 100 + 0xFFFFFFF0 does not wrap to a small size
// that the block already holds. The source buffer is tiny, so a copy would be caught by
// AddressSanitizer.
TEST(MemoryStream, WriteEndingPast32BitsFailsWithoutTouchingMemory)
{
    MemoryStream<> stream;
    std::string bytes(200, 'q');
    ASSERT_TRUE(stream.Write(bytes.data(), 200, nullptr));
    ASSERT_TRUE(stream.Seek(100));
    char small[16] = {};
    // Volatile, so the compiler does not see (and warn about) the oversized copy it guards.
    volatile uint32_t size = 0xFFFFFFF0u;
    uint32_t written = 77;
    EXPECT_FALSE(stream.Write(small, size, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stream.Size(), 200u);
    EXPECT_EQ(stream.Tell(), 100u);
    EXPECT_EQ(Content(stream), bytes);
}

TEST(MemoryStream, SizeAboveTheBlockCapIsRefused)
{
    MemoryStream<> stream;
    EXPECT_EQ(stream.SetSize(uint32_t(Qel::kMaxBlockBytes) + 1), nullptr);
    EXPECT_EQ(stream.Size(), 0u);
    EXPECT_EQ(stream.Capacity(), 0u);
}

TEST(MemoryStream, FailedGrowthChangesNothing)
{
    MemoryStream<> stream;
    ASSERT_TRUE(stream.Write("abcd", 4, nullptr));
    {
        Qel::ScopedAllocationFailure noMemory;
        uint32_t written = 9;
        EXPECT_FALSE(stream.Write("efgh", 4, &written));
        EXPECT_EQ(written, 0u);
        // Writing inside the block needs no memory.
        ASSERT_TRUE(stream.Seek(0));
        EXPECT_TRUE(stream.Write("AB", 2, &written));
        EXPECT_EQ(written, 2u);
    }
    EXPECT_EQ(Content(stream), "ABcd");
    EXPECT_EQ(stream.Tell(), 2u);
}

TEST(MemoryStream, SetSizeKeepsThePositionInside)
{
    MemoryStream<> stream;
    ASSERT_TRUE(stream.Write("0123456789", 10, nullptr));
    EXPECT_EQ(stream.Tell(), 10u);
    ASSERT_NE(stream.SetSize(4), nullptr);
    EXPECT_EQ(stream.Tell(), 4u);
    EXPECT_EQ(stream.Capacity(), 10u) << "shrinking keeps the block";
    char buffer[4];
    uint32_t read = 5;
    EXPECT_TRUE(stream.Read(buffer, 4, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(stream.Skip(1));
    ASSERT_TRUE(stream.Write("x", 1, nullptr));
    EXPECT_EQ(Content(stream), "0123x");
}

TEST(BuiltinMemoryStream, ReadsButRefusesEveryWrite)
{
    static const char kData[] = "built-in bytes";
    BuiltinMemoryStream stream(kData, 14);
    char buffer[8];
    uint32_t read = 0;
    ASSERT_TRUE(stream.Read(buffer, 8, &read));
    EXPECT_EQ(std::string(buffer, read), "built-in");
    const struct {
        const char* label;
        uint32_t position;
        uint32_t size;
    } writes[] = {{"inside", 0, 2}, {"at the end", 14, 1}, {"empty", 3, 0}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.label);
        ASSERT_TRUE(stream.Seek(w.position));
        uint32_t written = 5;
        EXPECT_FALSE(stream.Write("zz", w.size, &written));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(stream.Tell(), w.position);
        EXPECT_EQ(stream.Size(), 14u);
    }
    EXPECT_EQ(std::string(kData), "built-in bytes");
    EXPECT_FALSE(stream.Seek(15));
    ASSERT_TRUE(stream.Seek(9));
    EXPECT_TRUE(stream.Read(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "bytes");
}

TEST(BuiltinMemoryStream, NullDataIsAnEmptyStream)
{
    BuiltinMemoryStream stream(nullptr, 50);
    EXPECT_EQ(stream.Size(), 0u);
    char c;
    uint32_t read = 3;
    EXPECT_TRUE(stream.Read(&c, 1, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(stream.Seek(1));
}

} // namespace
