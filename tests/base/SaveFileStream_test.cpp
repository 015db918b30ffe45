#include "base/SaveFileStream.h"

#include <gtest/gtest.h>

#include "base/WorkAbandon.h"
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

// The program's end raised between two writes, or just before the commit: a save of abandonable
// work (an export) fails from there on and leaves the previous file and no temporary; a save
// outside such work (the project file) is written whole all the same.
TEST(SaveFileStream, AGivenUpSaveOfAbandonableWorkKeepsThePreviousFile)
{
    const struct Case {
        const char* name;
        bool abandonable;
        bool raisedBeforeSecondWrite;
        bool secondWrite, committed;
    } cases[] = {
        {"an export, between writes", true, true, false, false},
        {"an export, before the commit", true, false, true, false},
        {"a project save, between writes", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder.File("out.obj");
        ASSERT_TRUE(WriteBytes(target, "previous"));
        bool second = false, committed = false;
        {
            const Qel::AbandonableWork scope(c.abandonable);
            SaveFileStream stream;
            ASSERT_TRUE(stream.Open(target.c_str()));
            EXPECT_TRUE(stream.Write("12345", 5, nullptr));
            if (c.raisedBeforeSecondWrite)
                Qel::AbandonWork();
            second = stream.Write("67890", 5, nullptr);
            Qel::AbandonWork();
            committed = stream.Commit();
        }
        Qel::ResumeWork();
        EXPECT_EQ(second, c.secondWrite);
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(ReadBytes(target), c.committed ? "1234567890" : "previous");
        EXPECT_EQ(CountEntries(folder.Path()), 1u) << "no temporary is left";
    }
}

} // namespace
