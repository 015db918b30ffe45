#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/FailureCause.h"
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
        AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
    }
};

// The durable steps of the saves in a test, in order, as "synced file", "renamed" and "synced
// folder" with the path each one concerned.
struct DurableStepLog {
    static inline std::vector<std::pair<std::string, std::string>> steps;
    static void Note(AtomicFileWriter::DurableStep step, const std::string& path)
    {
        using Step = AtomicFileWriter::DurableStep;
        steps.emplace_back(step == Step::FileSynced ? "synced file" : step == Step::Renamed ? "renamed" : "synced folder",
                           path);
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

// A save is durable only once the folder's entry for the new file is on disk too: the bytes of
// the temporary file are synced, it is renamed over the target, and then the target's folder is
// synced, else a power cut may bring the previous file back (or no file at all) although the
// program said the work was saved. A save that fails never gets to the rename.
TEST(AtomicFileWriter, ASaveIsDurableOnlyOnceItsFolderIsSyncedAfterTheRename)
{
    HookReset reset;
    enum class Way { Writes, LibraryByPath, WholeBlock, RelativeName, FailedCommit };
    struct Case {
        const char* name;
        Way way;
        bool targetExists;
    };
    const Case cases[] = {
        {"a new file", Way::Writes, false},
        {"over the previous file", Way::Writes, true},
        {"written by a library through its path", Way::LibraryByPath, true},
        {"a whole block in one call", Way::WholeBlock, false},
        {"a name in the current folder", Way::RelativeName, true},
        {"a save that fails before its rename", Way::FailedCommit, true},
    };
    namespace fs = std::filesystem;
    const fs::path startFolder = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder.File("scene.ostprj");
        if (c.targetExists) {
            ASSERT_TRUE(WriteBytes(target, "previous"));
        }
        DurableStepLog::steps.clear();
        AtomicFileWriter::WatchDurableStepsForTesting(&DurableStepLog::Note);
        std::string temp;
        bool saved = false;
        switch (c.way) {
        case Way::Writes:
        case Way::FailedCommit: {
            AtomicFileWriter writer;
            ASSERT_TRUE(writer.Open(target));
            temp = writer.TempPath();
            ASSERT_TRUE(writer.Write("saved", 5));
            AtomicFileWriter::FailCommitForTesting(c.way == Way::FailedCommit);
            saved = writer.Commit();
            AtomicFileWriter::FailCommitForTesting(false);
            break;
        }
        case Way::LibraryByPath: {
            AtomicFileWriter writer;
            ASSERT_TRUE(writer.Open(target));
            temp = writer.TempPath();
            ASSERT_TRUE(WriteBytes(temp, "saved"));
            saved = writer.Commit();
            break;
        }
        case Way::WholeBlock:
            saved = Platform::WriteFileAtomically(target, "saved", 5);
            break;
        case Way::RelativeName: {
            fs::current_path(folder.Path());
            AtomicFileWriter writer;
            const bool opened = writer.Open("scene.ostprj");
            temp = writer.TempPath();
            saved = opened && writer.Write("saved", 5) && writer.Commit();
            fs::current_path(startFolder);
            break;
        }
        }
        AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
        const auto steps = DurableStepLog::steps;
        if (c.way == Way::FailedCommit) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(ReadBytes(target), "previous");
            ASSERT_EQ(steps.size(), 1u) << "a failed save renamed or synced its folder";
            EXPECT_EQ(steps[0].first, "synced file");
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_EQ(ReadBytes(target), "saved");
        ASSERT_EQ(steps.size(), 3u) << "the save's durable steps";
        EXPECT_EQ(steps[0].first, "synced file");
        if (!temp.empty()) {
            EXPECT_EQ(steps[0].second, temp);
        }
        const bool relative = c.way == Way::RelativeName;
        EXPECT_EQ(steps[1].first, "renamed");
        EXPECT_EQ(steps[1].second, relative ? std::string("scene.ostprj") : target);
        EXPECT_EQ(steps[2].first, "synced folder") << "the folder was not synced after the rename";
        if (relative) {
            EXPECT_EQ(steps[2].second, ".") << "the folder the save was made in";
        } else {
            std::error_code error;
            EXPECT_TRUE(fs::equivalent(folder.Path(), steps[2].second, error))
                << steps[2].second << " is not the target's folder";
        }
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
    // The target is a folder: refused before anything is written, with the name said taken,
    // and the folder stays as it was.
    ASSERT_TRUE(std::filesystem::create_directory(folder.File("dir")));
    ASSERT_TRUE(WriteBytes(folder.File("dir/inner"), "keep"));
    Platform::ClearFailureCause();
    EXPECT_FALSE(writer.Open(folder.File("dir")));
    EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kNameTaken);
    EXPECT_EQ(Platform::GetFailurePath(), folder.File("dir"));
    EXPECT_FALSE(writer.Write("x", 1));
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

// The names in a folder that are a temporary of target's save.
std::set<std::string> TemporariesOf(const TempFolder& folder, const std::string& targetName)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("." + targetName + ".saving-", 0) == 0)
            names.insert(name);
    }
    return names;
}

// A child process that begins a save of target, writes part of it and is killed before its
// rename, as a crash or a kill -9 would end the program; reaped, so its id names no process.
// Returns the child's id (0 when it could not be run).
pid_t SaveKilledBeforeRename(const std::string& target)
{
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFileWriter writer;
        if (writer.Open(target) && writer.Write("half of a proj", 14))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status))
        return 0;
    return child;
}

TEST(AtomicFileWriter, ASaveRemovesTheTemporariesThatKilledSavesOfItsTargetLeft)
{
    TempFolder folder;
    const std::string target = folder.File("scene.ostprj");
    ASSERT_TRUE(WriteBytes(target, "saved before"));
    const pid_t first = SaveKilledBeforeRename(target), second = SaveKilledBeforeRename(target);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // The kills left their temporaries behind, and the file as it was.
    ASSERT_EQ(TemporariesOf(folder, "scene.ostprj").size(), 2u);
    EXPECT_EQ(ReadBytes(target), "saved before");

    // Names that only look alike are someone else's and stay: another target's temporary of an
    // ended process, and names whose tail is not "PID-N".
    const std::string dead = std::to_string(first);
    const char* const others[] = {
        ".other.ostprj.saving-", // + dead + "-0", another target
        ".scene.ostprj.saving-notes",
        ".scene.ostprj.saving-12",
        ".scene.ostprj.saving--3",
        ".scene.ostprj.saving-12-",
        ".scene.ostprj.saving-1x-3",
    };
    std::vector<std::string> kept;
    for (const char* name : others) {
        std::string n = name;
        if (n == ".other.ostprj.saving-")
            n += dead + "-0";
        ASSERT_TRUE(WriteBytes(folder.File(n), "x"));
        kept.push_back(n);
    }

    ASSERT_TRUE(Platform::WriteFileAtomically(target, "saved after", 11));
    EXPECT_EQ(ReadBytes(target), "saved after");
    EXPECT_TRUE(TemporariesOf(folder, "scene.ostprj").size() == std::size(others) - 1)
        << "only the look-alikes of this target are left";
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder.File(name))) << name;
    for (const std::string& name : TemporariesOf(folder, "scene.ostprj"))
        EXPECT_EQ(name.find(dead + "-"), std::string::npos) << name;
}

// A save whose process this one cannot see (another machine on a shared folder, another PID
// namespace) names a process that is not here; the lock it holds while writing keeps its
// temporary.
TEST(AtomicFileWriter, ASaveLeavesALockedTemporaryAloneWhateverItsProcessId)
{
    TempFolder folder;
    const std::string target = folder.File("scene.ostprj");
    const pid_t ended = SaveKilledBeforeRename(target);
    ASSERT_NE(ended, 0);
    const std::set<std::string> left = TemporariesOf(folder, "scene.ostprj");
    ASSERT_EQ(left.size(), 1u);
    const std::string unseen = folder.File(*left.begin());
    const int fd = ::open(unseen.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(Platform::WriteFileAtomically(target, "ours", 4));
    EXPECT_TRUE(std::filesystem::exists(unseen)) << "a writer holds it";
    ::close(fd);
    EXPECT_TRUE(Platform::WriteFileAtomically(target, "again", 5));
    EXPECT_FALSE(std::filesystem::exists(unseen)) << "nobody holds it any more";
}

TEST(AtomicFileWriter, ASaveLeavesTheTemporaryOfALiveProcessAlone)
{
    TempFolder folder;
    const std::string target = folder.File("scene.ostprj");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[1]);
        AtomicFileWriter writer;
        if (!writer.Open(target) || !writer.Write("still saving", 12))
            ::_exit(1);
        // Until the test lets go (or ends, which closes the pipe too).
        char byte;
        while (::read(pipeEnds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(pipeEnds[0]);
    ASSERT_GT(child, 0);
    // The child's temporary exists once it has opened it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (TemporariesOf(folder, "scene.ostprj").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::set<std::string> live = TemporariesOf(folder, "scene.ostprj");
    EXPECT_EQ(live.size(), 1u);

    const bool saved = Platform::WriteFileAtomically(target, "ours", 4);
    const std::set<std::string> after = TemporariesOf(folder, "scene.ostprj");
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadBytes(target), "ours");
    EXPECT_EQ(after, live) << "the live save's temporary stays";
}

} // namespace
