// Saves that go in place together: nothing before Commit, then every file in the order handed
// over; a failure or a give-up anywhere leaves every previous file byte for byte and nothing new
// (no file, no temporary, no folder the set made), and a folder that was there stays.
#include "base/SaveFileSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/SaveFileStream.h"
#include "base/WorkAbandon.h"
#include "platform/AtomicFile.h"
#include "platform/FailureCause.h"
#include "support/TempFolder.h"

namespace {

using Platform::AtomicFileWriter;
using Qel::SaveFileSet;
using TestSupport::ReadBytes;
using TestSupport::ReadTree;
using TestSupport::TempFolder;
using TestSupport::WriteBytes;
namespace fs = std::filesystem;

// The renames the saves made, in order.
std::vector<std::string> g_renamed;

class SaveFileSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_renamed.clear();
        AtomicFileWriter::WatchDurableStepsForTesting([](AtomicFileWriter::DurableStep step, const std::string& path) {
            if (step == AtomicFileWriter::DurableStep::Renamed)
                g_renamed.push_back(path);
        });
    }
    void TearDown() override
    {
        AtomicFileWriter::WatchDurableStepsForTesting(nullptr);
        AtomicFileWriter::FailWriteForTesting(0);
        AtomicFileWriter::FailCommitForTesting(false);
        Qel::ResumeWork();
    }

    // Writes bytes through a save stream and hands it to set.
    bool AddFile(SaveFileSet& set, const std::string& path, const std::string& bytes)
    {
        Qel::SaveFileStream stream;
        uint32_t written = 0;
        const bool ok = stream.Open(Qel::ConstString<char>::Units(path.data(), uint32_t(path.size()))) &&
                        stream.Write(bytes.data(), uint32_t(bytes.size()), &written) && written == bytes.size();
        if (!ok)
            set.Fail();
        return stream.FinishInto(set) && ok;
    }

    // A previous export: a model, its material file and a texture in the folder "scene".
    void WritePrevious()
    {
        fs::create_directories(folder.File("scene"));
        ASSERT_TRUE(WriteBytes(folder.File("scene.obj"), "old model"));
        ASSERT_TRUE(WriteBytes(folder.File("scene.mtl"), "old materials"));
        ASSERT_TRUE(WriteBytes(folder.File("scene/tree.png"), "old texture"));
    }

    // The folder emptied and the previous export written again, for the next case: what it
    // holds then.
    std::map<std::string, std::string> FreshPrevious()
    {
        fs::remove_all(folder.Path());
        fs::create_directories(folder.Path());
        WritePrevious();
        return ReadTree(folder.Path());
    }

    TempFolder folder;
};

TEST_F(SaveFileSetTest, NothingMovesBeforeCommitThenAllGoInTheOrderHandedOver)
{
    WritePrevious();
    SaveFileSet set;
    ASSERT_TRUE(AddFile(set, folder.File("scene/tree.png"), "new texture"));
    ASSERT_TRUE(AddFile(set, folder.File("scene/rock.png"), "new rock"));
    ASSERT_TRUE(AddFile(set, folder.File("scene.mtl"), "new materials"));
    ASSERT_TRUE(AddFile(set, folder.File("scene.obj"), "new model"));
    EXPECT_TRUE(g_renamed.empty());
    EXPECT_EQ(ReadBytes(folder.File("scene.obj")), "old model");
    EXPECT_FALSE(fs::exists(folder.File("scene/rock.png")));

    ASSERT_TRUE(set.Commit());
    const std::vector<std::string> order = {folder.File("scene/tree.png"), folder.File("scene/rock.png"),
                                            folder.File("scene.mtl"), folder.File("scene.obj")};
    EXPECT_EQ(g_renamed, order);
    const std::map<std::string, std::string> expected = {{"scene/", ""},
                                                         {"scene/tree.png", "new texture"},
                                                         {"scene/rock.png", "new rock"},
                                                         {"scene.mtl", "new materials"},
                                                         {"scene.obj", "new model"}};
    EXPECT_EQ(ReadTree(folder.Path()), expected) << "no temporary is left";
}

// The set fails in each of its ways, with a folder of its own and a new file among the
// previous ones: every previous file stays, and nothing of the set is left.
TEST_F(SaveFileSetTest, AFailureAnywhereRollsTheWholeSetBack)
{
    enum class How { kWriteFails, kWriterSaysSo, kFirstRenameFails, kDroppedUncommitted };
    const struct Case {
        const char* name;
        How how;
        int failingWrite; // the write that fails, for kWriteFails
    } cases[] = {
        {"the first file's write fails", How::kWriteFails, 1},
        {"the last file's write fails", How::kWriteFails, 4},
        {"a writer fails the set", How::kWriterSaysSo, 0},
        {"the first rename fails", How::kFirstRenameFails, 0},
        {"the set goes without Commit", How::kDroppedUncommitted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = FreshPrevious();
        g_renamed.clear();
        bool committed = true;
        {
            SaveFileSet set;
            ASSERT_TRUE(set.MakeFolder(folder.File("atlas")));
            AtomicFileWriter::FailWriteForTesting(c.failingWrite);
            bool ok = AddFile(set, folder.File("atlas/atlas.png"), "atlas");
            ok = AddFile(set, folder.File("scene/tree.png"), "new texture") && ok;
            ok = AddFile(set, folder.File("scene.mtl"), "new materials") && ok;
            ok = AddFile(set, folder.File("scene.obj"), "new model") && ok;
            AtomicFileWriter::FailWriteForTesting(0);
            EXPECT_EQ(ok, c.how != How::kWriteFails);
            if (c.how == How::kWriterSaysSo)
                set.Fail();
            AtomicFileWriter::FailCommitForTesting(c.how == How::kFirstRenameFails);
            if (c.how != How::kDroppedUncommitted)
                committed = set.Commit();
            AtomicFileWriter::FailCommitForTesting(false);
        }
        EXPECT_FALSE(committed && c.how != How::kDroppedUncommitted);
        EXPECT_TRUE(g_renamed.empty());
        EXPECT_EQ(ReadTree(folder.Path()), before);
    }
}

// The program's end during abandonable work, before a file is handed over or after all were:
// the set refuses, and everything goes back. Outside abandonable work the end changes nothing.
TEST_F(SaveFileSetTest, AGivenUpSetRollsBackAndWorkThatIsNotAbandonableCommits)
{
    const struct Case {
        const char* name;
        bool abandonable;
        int endBeforeFile; // 1..3: before that file is handed over; 4: before Commit; 0: never
        bool committed;
    } cases[] = {
        {"given up before the second file", true, 2, false},
        {"given up before commit", true, 4, false},
        {"not given up", true, 0, true},
        {"the end outside abandonable work", false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = FreshPrevious();
        bool committed = false;
        {
            const Qel::AbandonableWork work(c.abandonable);
            SaveFileSet set;
            ASSERT_TRUE(set.MakeFolder(folder.File("atlas")));
            const std::string files[] = {"atlas/atlas.png", "scene.mtl", "scene.obj"};
            for (int k = 1; k <= 3; ++k) {
                if (k == c.endBeforeFile)
                    Qel::AbandonWork();
                AddFile(set, folder.File(files[k - 1]), "new");
            }
            if (c.endBeforeFile == 4)
                Qel::AbandonWork();
            committed = set.Commit();
            Qel::ResumeWork();
        }
        EXPECT_EQ(committed, c.committed);
        if (!c.committed) {
            EXPECT_EQ(ReadTree(folder.Path()), before);
        } else {
            EXPECT_EQ(ReadBytes(folder.File("atlas/atlas.png")), "new");
            EXPECT_EQ(ReadBytes(folder.File("scene.obj")), "new");
        }
    }
}

// Folders: one the set made goes with a failed set, even after a file went into it; one that
// was there stays, empty as it was; one the set could not make because a file holds its name
// fails the set and names that file.
TEST_F(SaveFileSetTest, OnlyTheFoldersTheSetMadeGoWithIt)
{
    fs::create_directories(folder.File("there"));
    ASSERT_TRUE(WriteBytes(folder.File("taken"), "in the way"));
    {
        SaveFileSet set;
        EXPECT_TRUE(set.MakeFolder(folder.File("made")));
        EXPECT_TRUE(set.MakeFolder(folder.File("made"))) << "asked again, it is there";
        EXPECT_TRUE(set.MakeFolder(folder.File("there")));
        EXPECT_TRUE(AddFile(set, folder.File("made/a.png"), "a"));
        EXPECT_TRUE(AddFile(set, folder.File("there/b.png"), "b"));
        Platform::ClearFailureCause();
        EXPECT_FALSE(set.MakeFolder(folder.File("taken")));
        EXPECT_EQ(Platform::GetFailureCause(), Platform::FailureCause::kNameTaken);
        EXPECT_EQ(Platform::GetFailurePath(), folder.File("taken"));
        EXPECT_TRUE(set.IsFailed());
        EXPECT_FALSE(set.Commit());
    }
    const std::map<std::string, std::string> expected = {{"there/", ""}, {"taken", "in the way"}};
    EXPECT_EQ(ReadTree(folder.Path()), expected);

    // Committed, a folder the set made stays with its files.
    SaveFileSet set;
    ASSERT_TRUE(set.MakeFolder(folder.File("made")));
    ASSERT_TRUE(AddFile(set, folder.File("made/a.png"), "a"));
    ASSERT_TRUE(set.Commit());
    set.Abandon();
    EXPECT_EQ(ReadBytes(folder.File("made/a.png")), "a");
}

} // namespace
