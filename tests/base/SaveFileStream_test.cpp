#include "base/SaveFileStream.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

using Qel::SaveFileStream;
using Platform::AtomicFileWriter;
using TestSupport::CountEntries;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::WriteBytes;

TEST(SaveFileStream, CommitReplacesTarget)
{
    TempFolder folder;
    std::string target = folder.File("out.obj");
    ASSERT_TRUE(WriteBytes(target, "old"));
    SaveFileStream stream;
    ASSERT_TRUE(stream.Open(target.c_str()));
    uint32_t written = 0;
    ASSERT_TRUE(stream.Write("v 1 2 3\n", 8, &written));
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(stream.Tell(), 8u);
    ASSERT_TRUE(stream.Seek(2));
    ASSERT_TRUE(stream.Skip(2));
    ASSERT_TRUE(stream.Write("9", 1, nullptr));
    char c;
    EXPECT_FALSE(stream.Read(&c, 1, nullptr));
    EXPECT_EQ(ReadBytes(target), "old");
    ASSERT_TRUE(stream.Commit());
    EXPECT_EQ(ReadBytes(target), "v 1 9 3\n");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(SaveFileStream, FailedOrDroppedSaveKeepsPreviousFile)
{
    for (int failing : {0, 1, 2}) {
        SCOPED_TRACE(failing);
        TempFolder folder;
        std::string target = folder.File("out.png");
        ASSERT_TRUE(WriteBytes(target, "previous"));
        {
            SaveFileStream stream;
            ASSERT_TRUE(stream.Open(target.c_str()));
            AtomicFileWriter::FailWriteForTesting(failing);
            bool ok = stream.Write("12345", 5, nullptr);
            ok = stream.Write("67890", 5, nullptr) && ok;
            AtomicFileWriter::FailWriteForTesting(0);
            if (failing) {
                EXPECT_FALSE(ok);
                EXPECT_FALSE(stream.Commit());
            }
        }
        EXPECT_EQ(ReadBytes(target), "previous");
        EXPECT_EQ(CountEntries(folder.Path()), 1u);
    }
}

} // namespace
