#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"

using Platform::AtomicFileWriter;
using TestSupport::CountEntries;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::WriteBytes;

namespace {

// Switches the process-wide hooks off again whatever the test did.
struct HookReset {
    ~HookReset()
    {
        AtomicFileWriter::FailWriteForTesting(0);
        AtomicFileWriter::FailCommitForTesting(false);
    }
};

TEST(AtomicFileWriter, CommitReplacesTargetAndLeavesNoTemporaryFile)
{
    for (bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "over an existing file" : "new file");
        TempFolder folder;
        std::string target = folder.File("project.ostprj");
        if (targetExists) {
            ASSERT_TRUE(WriteBytes(target, "previous contents"));
        }
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(target));
        EXPECT_NE(writer.TempPath(), target);
        EXPECT_EQ(writer.TempPath().rfind(folder.Path(), 0), 0u) << "temporary file beside the target";
        ASSERT_TRUE(writer.Write("new ", 4));
        ASSERT_TRUE(writer.Write("bytes", 5));
        // Until the commit the target is what it was.
        EXPECT_EQ(ReadBytes(target), targetExists ? "previous contents" : "");
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(ReadBytes(target), "new bytes");
        EXPECT_EQ(CountEntries(folder.Path()), 1u);
    }
}

enum class Failure { NoCommit, FirstWrite, SecondWrite, Commit };

struct FailureCase {
    const char* label;
    Failure failure;
};

TEST(AtomicFileWriter, FailedSaveLeavesPreviousFileByteIdentical)
{
    const FailureCase cases[] = {
        {"destroyed without commit", Failure::NoCommit},
        {"first write fails", Failure::FirstWrite},
        {"second write fails", Failure::SecondWrite},
        {"commit fails", Failure::Commit},
    };
    const std::string previous("\xEF\xBB\xBF<old>\r\n\0tail", 15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HookReset reset;
        TempFolder folder;
        std::string target = folder.File("image.png");
        ASSERT_TRUE(WriteBytes(target, previous));
        {
            AtomicFileWriter writer;
            ASSERT_TRUE(writer.Open(target));
            if (c.failure == Failure::FirstWrite)
                AtomicFileWriter::FailWriteForTesting(1);
            if (c.failure == Failure::SecondWrite)
                AtomicFileWriter::FailWriteForTesting(2);
            if (c.failure == Failure::Commit)
                AtomicFileWriter::FailCommitForTesting(true);
            bool first = writer.Write("0123456789", 10);
            bool second = writer.Write("abcdefghij", 10);
            EXPECT_EQ(first, c.failure != Failure::FirstWrite);
            EXPECT_EQ(second, c.failure != Failure::FirstWrite && c.failure != Failure::SecondWrite);
            if (c.failure != Failure::NoCommit) {
                EXPECT_FALSE(writer.Commit());
            }
        }
        EXPECT_EQ(ReadBytes(target), previous);
        EXPECT_EQ(CountEntries(folder.Path()), 1u);
    }
}

TEST(AtomicFileWriter, WholeBlockSaveInOneCall)
{
    HookReset reset;
    TempFolder folder;
    std::string target = folder.File("texture.tga");
    ASSERT_TRUE(WriteBytes(target, "old"));
    EXPECT_TRUE(Platform::WriteFileAtomically(target, "new!", 4));
    EXPECT_EQ(ReadBytes(target), "new!");
    AtomicFileWriter::FailWriteForTesting(1);
    EXPECT_FALSE(Platform::WriteFileAtomically(target, "lost", 4));
    EXPECT_EQ(ReadBytes(target), "new!");
    EXPECT_TRUE(Platform::WriteFileAtomically(target, nullptr, 0));
    EXPECT_EQ(ReadBytes(target), "");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(AtomicFileWriter, RefusesTargetsThatCannotBeSaved)
{
    TempFolder folder;
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Open(folder.File("missing/sub.xml")));
    EXPECT_FALSE(writer.Open(""));
    EXPECT_FALSE(writer.Open(folder.Path() + "/"));
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Commit());
    // The target is a folder: the rename fails and the folder stays as it was.
    ASSERT_TRUE(std::filesystem::create_directory(folder.File("dir")));
    ASSERT_TRUE(WriteBytes(folder.File("dir/inner"), "keep"));
    ASSERT_TRUE(writer.Open(folder.File("dir")));
    ASSERT_TRUE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(ReadBytes(folder.File("dir/inner")), "keep");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(AtomicFileWriter, LibraryWritingByPathThenCommit)
{
    TempFolder folder;
    std::string target = folder.File("archive.zip");
    ASSERT_TRUE(WriteBytes(target, "old"));
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(WriteBytes(writer.TempPath(), "written by a library"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadBytes(target), "written by a library");
}

TEST(AtomicFileWriter, SeekBackPatchesEarlierBytes)
{
    TempFolder folder;
    std::string target = folder.File("movie.avi");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("RIFF????data", 12));
    uint64_t position = 0;
    ASSERT_TRUE(writer.Tell(&position));
    EXPECT_EQ(position, 12u);
    ASSERT_TRUE(writer.Seek(4));
    ASSERT_TRUE(writer.Write("1234", 4));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadBytes(target), "RIFF1234data");
}

TEST(AtomicFileWriter, KeepsPermissionsOfTheFileItReplaces)
{
    TempFolder folder;
    std::string target = folder.File("private.ostprj");
    ASSERT_TRUE(WriteBytes(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("new", 3));
    ASSERT_TRUE(writer.Commit());
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The temporary name is longer than the target's; a target whose name is near the 255-byte
// limit of a file name must still save.
TEST(AtomicFileWriter, TargetsWithNamesNearTheLengthLimitSave)
{
    std::string japanese;
    for (int i = 0; i < 80; ++i)
        japanese += "\xE7\x94\xBB"; // 画, three bytes in UTF-8
    const struct {
        const char* label;
        std::string name;
    } cases[] = {
        {"255 ASCII bytes", std::string(248, 'n') + ".ostprj"},
        {"80 Japanese characters", japanese + ".ostprj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        const std::string target = folder.File(c.name);
        ASSERT_TRUE(WriteBytes(target, "old"));
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(target));
        ASSERT_TRUE(writer.Write("new", 3));
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(CountEntries(folder.Path()), 1u);
    }
}

TEST(AtomicFileWriter, TwoSavesOfOneTargetDoNotShareATemporaryFile)
{
    TempFolder folder;
    std::string target = folder.File("t");
    AtomicFileWriter a, b;
    ASSERT_TRUE(a.Open(target));
    ASSERT_TRUE(b.Open(target));
    EXPECT_NE(a.TempPath(), b.TempPath());
    ASSERT_TRUE(a.Write("a", 1));
    ASSERT_TRUE(b.Write("b", 1));
    ASSERT_TRUE(a.Commit());
    ASSERT_TRUE(b.Commit());
    EXPECT_EQ(ReadBytes(target), "b");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

} // namespace
