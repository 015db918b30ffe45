// sanitize: address
#include "export/CachedFileStream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/Utf16Text.h"

namespace {

using Stream = Qel::CachedFileStream<2048>;
using Platform::AtomicFileWriter;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::Utf16;
using TestSupport::View;
using TestSupport::WriteBytes;

std::string Pattern(size_t n, uint64_t seed = 3)
{
    const std::vector<uint8_t> bytes = TestSupport::RandomBytes(n, seed);
    return std::string(bytes.begin(), bytes.end());
}

class CachedFileStreamTest : public ::testing::Test {
protected:
    void TearDown() override { AtomicFileWriter::FailWriteForTesting(0); }

    bool Open(Stream& stream, const std::string& name, unsigned mode)
    {
        const std::u16string path = Utf16(m_folder.File(name));
        return stream.Open(View(path), mode);
    }

    TempFolder m_folder;
};

TEST_F(CachedFileStreamTest, SmallWritesAreGatheredAndTheSaveAppearsAtClose)
{
    Stream stream;
    ASSERT_TRUE(Open(stream, "a.bin", Stream::kWrite));
    const std::string bytes = Pattern(5000);
    for (size_t i = 0; i < bytes.size(); i += 7)
        ASSERT_TRUE(stream.WriteAll(bytes.data() + i, uint32_t(std::min<size_t>(7, bytes.size() - i))));
    EXPECT_EQ(stream.Tell(), 5000u);
    EXPECT_FALSE(Platform::FileExists(m_folder.File("a.bin"))) << "a save shows nothing before its close";
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadBytes(m_folder.File("a.bin")), bytes);
    EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 1u) << "no temporary file is left";
}

// 3000 bytes in one call: 2048 go out with the full buffer, 952 wait for the close. The hook
// counts the system writes: the first passes, the second (the close's flush) fails.
TEST_F(CachedFileStreamTest, ALargeWriteGoesOutAsOneFullBufferAndKeepsTheRestPending)
{
    ASSERT_TRUE(WriteBytes(m_folder.File("a.bin"), "previous"));
    Stream stream;
    ASSERT_TRUE(Open(stream, "a.bin", Stream::kWrite));
    AtomicFileWriter::FailWriteForTesting(2);
    const std::string bytes = Pattern(3000);
    uint32_t written = 0;
    ASSERT_TRUE(stream.Write(bytes.data(), 3000, &written));
    EXPECT_EQ(written, 3000u);
    EXPECT_FALSE(stream.Close()) << "the pending 952 bytes were the second system write";
    EXPECT_EQ(ReadBytes(m_folder.File("a.bin")), "previous");
    EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 1u);
}

TEST_F(CachedFileStreamTest, AFailedWriteStaysFailedAndTheTargetKeepsItsBytes)
{
    const std::string previous = Pattern(9000, 11);
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        ASSERT_TRUE(WriteBytes(m_folder.File("t.bin"), previous));
        Stream stream;
        ASSERT_TRUE(Open(stream, "t.bin", Stream::kWrite));
        AtomicFileWriter::FailWriteForTesting(failAt);
        const std::string bytes = Pattern(20000);
        bool failed = false;
        for (size_t i = 0; i < bytes.size(); i += 1000) {
            if (!stream.WriteAll(bytes.data() + i, 1000)) {
                failed = true;
                break;
            }
        }
        if (!failed) {
            EXPECT_FALSE(stream.Flush());
        }
        EXPECT_TRUE(stream.IsFailed());
        // Sticky: nothing works any more, and nothing more reaches the file.
        EXPECT_FALSE(stream.WriteAll("x", 1));
        EXPECT_FALSE(stream.Flush());
        EXPECT_FALSE(stream.SeekFromStart(0));
        EXPECT_EQ(stream.Tell(), 0u);
        EXPECT_FALSE(stream.Close());
        AtomicFileWriter::FailWriteForTesting(0);
        EXPECT_EQ(ReadBytes(m_folder.File("t.bin")), previous);
        EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 1u);
    }
}

TEST_F(CachedFileStreamTest, AnAbandonedSaveLeavesNoTrace)
{
    Stream stream;
    ASSERT_TRUE(Open(stream, "gone.bin", Stream::kWrite));
    ASSERT_TRUE(stream.WriteAll("abc", 3));
    stream.Abandon();
    EXPECT_EQ(TestSupport::CountEntries(m_folder.Path()), 0u);
    // A stream that was never opened writes nothing and closes cleanly.
    Stream idle;
    EXPECT_FALSE(idle.WriteAll("a", 1));
    EXPECT_TRUE(idle.Close());
}

TEST_F(CachedFileStreamTest, DestructionCommitsPendingBytes)
{
    {
        Stream stream;
        ASSERT_TRUE(Open(stream, "ten.bin", Stream::kWrite));
        ASSERT_TRUE(stream.WriteAll("0123456789", 10));
    }
    EXPECT_EQ(ReadBytes(m_folder.File("ten.bin")), "0123456789");
}

// A 5000-byte read from a 10000-byte file: 4096 bytes straight into the destination and one
// block into the buffer, of which 904 are consumed.
TEST_F(CachedFileStreamTest, ReadsBypassTheBufferInWholeBlocksAndSeekInsideIt)
{
    const std::string bytes = Pattern(10000);
    ASSERT_TRUE(WriteBytes(m_folder.File("r.bin"), bytes));
    Stream stream;
    ASSERT_TRUE(Open(stream, "r.bin", Stream::kRead));
    std::string out(5000, '\0');
    uint32_t got = 0;
    ASSERT_TRUE(stream.Read(out.data(), 5000, &got));
    EXPECT_EQ(got, 5000u);
    EXPECT_EQ(out, bytes.substr(0, 5000));
    EXPECT_EQ(stream.Tell(), 5000u);
    ASSERT_TRUE(stream.SeekRelative(100));
    EXPECT_EQ(stream.Tell(), 5100u);
    char ten[10];
    ASSERT_TRUE(stream.Read(ten, 10, &got));
    EXPECT_EQ(std::string(ten, 10), bytes.substr(5100, 10));
    // Past the buffer, and then past the end: the read count is short and the result true.
    ASSERT_TRUE(stream.SeekRelative(3000));
    EXPECT_EQ(stream.Tell(), 8110u);
    std::string rest(4000, '\0');
    ASSERT_TRUE(stream.Read(rest.data(), 4000, &got));
    EXPECT_EQ(got, 1890u);
    EXPECT_EQ(rest.substr(0, got), bytes.substr(8110));
    ASSERT_TRUE(stream.SeekFromStart(2));
    ASSERT_TRUE(stream.Read(ten, 3, &got));
    EXPECT_EQ(std::string(ten, 3), bytes.substr(2, 3));
    // A read-only stream refuses writes without failing: reads go on, the file keeps its bytes.
    EXPECT_FALSE(stream.WriteAll("XY", 2));
    EXPECT_FALSE(stream.IsFailed());
    ASSERT_TRUE(stream.Read(ten, 3, &got));
    EXPECT_EQ(std::string(ten, 3), bytes.substr(5, 3));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadBytes(m_folder.File("r.bin")), bytes);
    EXPECT_FALSE(Open(stream, "missing.bin", Stream::kRead));
}

// In read-and-write mode the bytes read ahead go back first, so the write lands right after
// the last byte read.
TEST_F(CachedFileStreamTest, AWriteAfterReadsLandsAfterTheLastByteRead)
{
    const std::string bytes = Pattern(6000);
    ASSERT_TRUE(WriteBytes(m_folder.File("rw.bin"), bytes));
    Stream stream;
    ASSERT_TRUE(Open(stream, "rw.bin", Stream::kRead | Stream::kWrite));
    char head[10];
    uint32_t got = 0;
    ASSERT_TRUE(stream.Read(head, 10, &got));
    ASSERT_TRUE(stream.WriteAll("XY", 2));
    EXPECT_EQ(stream.Tell(), 12u);
    EXPECT_TRUE(stream.Close());
    std::string expected = bytes;
    expected.replace(10, 2, "XY");
    EXPECT_EQ(ReadBytes(m_folder.File("rw.bin")), expected);
}

} // namespace
