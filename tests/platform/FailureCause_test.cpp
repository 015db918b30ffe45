// Why a save or a read failed, as the calls that failed noted it on their thread: a read-only
// place and a full one (mounted over a folder, since root writes through permission bits), a
// missing folder, a missing file, a file of another kind than the reader takes, and a name held
// by a file or a dangling link where a folder was to be made. A retry that succeeds leaves
// nothing behind it that a later failure could be mistaken for.
#include "platform/AtomicFile.h"
#include "platform/FailureCause.h"
#include "platform/File.h"
#include "platform/PathOps.h"
#include "platform/Zip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "support/RefusingFolders.h"
#include "support/TempFolder.h"

namespace {

using Platform::FailureCause;
using TestSupport::RefusingFolder;
using TestSupport::TempFolder;

const char* Name(FailureCause cause)
{
    switch (cause) {
    case FailureCause::kNone: return "none";
    case FailureCause::kOther: return "other";
    case FailureCause::kNoPermission: return "no permission";
    case FailureCause::kNoSpace: return "no space";
    case FailureCause::kNoFolder: return "no folder";
    case FailureCause::kNoFile: return "no file";
    case FailureCause::kNotItsKind: return "not its kind";
    case FailureCause::kNameTaken: return "name taken";
    case FailureCause::kPastFileLimits: return "past the file's limits";
    case FailureCause::kPastMachineMemory: return "past the machine's memory";
    }
    return "?";
}

bool SaveBytes(const std::string& path) { return Platform::WriteFileAtomically(path, "0123456789", 10); }

bool ReadArchive(const std::string& path)
{
    Platform::ZipReader reader;
    return reader.Open(path);
}

bool ReadFile(const std::string& path)
{
    Platform::File file;
    return file.Open(path, Platform::File::kRead);
}

// A link in the folder to a name that does not exist; the link's path.
std::string DanglingLink(TempFolder& folder, RefusingFolder&)
{
    std::error_code error;
    std::filesystem::create_symlink(folder.File("nowhere"), folder.File("link"), error);
    return error ? std::string() : folder.File("link");
}

struct Case {
    const char* name;
    bool mounts;
    // Makes the place and gives the path the call is about; empty when that failed.
    std::function<std::string(TempFolder&, RefusingFolder&)> setUp;
    std::function<bool(const std::string&)> call;
    FailureCause cause;
};

const Case kCases[] = {
    {"a save into a read-only folder", true,
     [](TempFolder& f, RefusingFolder& m) { return m.Make(RefusingFolder::kReadOnly, f.File("ro")) ? f.File("ro/a.ostprj") : ""; },
     SaveBytes, FailureCause::kNoPermission},
    {"a save into a full tmpfs", true,
     [](TempFolder& f, RefusingFolder& m) { return m.Make(RefusingFolder::kFull, f.File("full")) ? f.File("full/a.ostprj") : ""; },
     SaveBytes, FailureCause::kNoSpace},
    {"a save into a missing folder", false, [](TempFolder& f, RefusingFolder&) { return f.File("gone/a.ostprj"); },
     SaveBytes, FailureCause::kNoFolder},
    {"a save below a file", false,
     [](TempFolder& f, RefusingFolder&) { return TestSupport::WriteBytes(f.File("plain"), "x") ? f.File("plain/a.ostprj") : ""; },
     SaveBytes, FailureCause::kNoFolder},
    {"a folder made in a read-only folder", true,
     [](TempFolder& f, RefusingFolder& m) { return m.Make(RefusingFolder::kReadOnly, f.File("ro")) ? f.File("ro/sub") : ""; },
     Platform::MakeDirectory, FailureCause::kNoPermission},
    {"a folder made where a file stands", false,
     [](TempFolder& f, RefusingFolder&) { return TestSupport::WriteBytes(f.File("plain"), "x") ? f.File("plain") : ""; },
     Platform::MakeDirectory, FailureCause::kNameTaken},
    // The folder it would go in exists: not a missing folder, whatever a later look at the link
    // finds.
    {"a folder made over a dangling link", false, DanglingLink, Platform::MakeDirectory, FailureCause::kNameTaken},
    {"a file read through a dangling link", false, DanglingLink, ReadFile, FailureCause::kNoFile},
    {"an archive read from a missing file", false, [](TempFolder& f, RefusingFolder&) { return f.File("a.ostprj"); },
     ReadArchive, FailureCause::kNoFile},
    {"an archive read from a missing folder", false, [](TempFolder& f, RefusingFolder&) { return f.File("gone/a.ostprj"); },
     ReadArchive, FailureCause::kNoFolder},
    {"an archive read from a text file", false,
     [](TempFolder& f, RefusingFolder&) { return TestSupport::WriteBytes(f.File("a.ostprj"), "notes\n") ? f.File("a.ostprj") : ""; },
     ReadArchive, FailureCause::kNotItsKind},
    {"an archive read from a folder", false,
     [](TempFolder& f, RefusingFolder&) { return std::filesystem::create_directory(f.File("d.ostprj")) ? f.File("d.ostprj") : ""; },
     ReadArchive, FailureCause::kNotItsKind},
    {"a file read from a missing file", false, [](TempFolder& f, RefusingFolder&) { return f.File("p.png"); }, ReadFile,
     FailureCause::kNoFile},
    {"a file read from a folder", false, [](TempFolder& f, RefusingFolder&) { return f.Path(); }, ReadFile,
     FailureCause::kNotItsKind},
};

TEST(FailureCause, TheFailedCallNotesWhy)
{
    bool skipped = false;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.mounts && !RefusingFolder::WhyMountsAreRefused().empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << RefusingFolder::WhyMountsAreRefused() << std::endl;
            skipped = true;
            continue;
        }
        TempFolder folder;
        RefusingFolder mount;
        const std::string path = c.setUp(folder, mount);
        ASSERT_FALSE(path.empty()) << "set up";
        // Noted before, by a failure of another kind: the call's own cause replaces it.
        Platform::NoteFailureCause(FailureCause::kOther);
        EXPECT_FALSE(c.call(path));
        EXPECT_STREQ(Name(Platform::GetFailureCause()), Name(c.cause));
    }
    if (skipped)
        GTEST_SKIP() << "cases that need a mount: " << RefusingFolder::WhyMountsAreRefused();
}

TEST(FailureCause, IsKeptPerThreadAndCleared)
{
    TempFolder folder;
    Platform::ClearFailureCause();
    EXPECT_STREQ(Name(Platform::GetFailureCause()), "none");
    std::thread other([&] { EXPECT_FALSE(SaveBytes(folder.File("gone/a"))); });
    other.join();
    EXPECT_STREQ(Name(Platform::GetFailureCause()), "none") << "another thread's failure is its own";
    EXPECT_FALSE(ReadFile(folder.File("missing")));
    EXPECT_STREQ(Name(Platform::GetFailureCause()), "no file");
    Platform::ClearFailureCause();
    EXPECT_TRUE(SaveBytes(folder.File("good")));
    EXPECT_STREQ(Name(Platform::GetFailureCause()), "none") << "a good save notes nothing";
}

} // namespace
