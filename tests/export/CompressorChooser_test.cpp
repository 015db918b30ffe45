// The compressor choice through stand-in dialog programs put first on PATH, and what each
// answer makes of a movie: written, cancelled without a file, or failed without a file.
#include "export/CompressorChooser.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/WorkAbandon.h"
#include "export/MovieFile.h"
#include "support/MovieFrames.h"
#include "support/StandInDialogs.h"
#include "support/TempFolder.h"

namespace {

using namespace Ostrel::Export;

const VideoFrameFormat kTiny{3, 2, 12};

// PATH holds only a folder of stand-in programs (and what /bin/sh needs), restored afterwards.
class StandInDialogs : public ::testing::Test, protected TestSupport::StandInDialogs {
protected:
    MovieResult WriteTinyMovie(ICompressorChooser& chooser)
    {
        auto frame = TestSupport::MakeMovieFrame(kTiny, 0);
        return WriteMovieFile(Target(), kTiny, 2, chooser, [&](uint32_t) { return frame.data(); });
    }
    std::string Target() { return Folder().File("movie.avi"); }
};

const char kZenityCompressorArgs[] =
    "--list\n--radiolist\n--title=Video Compression\n--text=Compressor:\n--column=\n"
    "--column=Compressor\nTRUE\nUncompressed\nFALSE\nMotion JPEG\n--\n";
const char kZenityQualityArgs[] =
    "--scale\n--title=Video Compression\n--text=Quality (1-100):\n--min-value=1\n"
    "--max-value=100\n--step=1\n--value=85\n--\n";

TEST_F(StandInDialogs, ZenityChoiceSelectsCompressorAndQuality)
{
    AddProgram("zenity", "case \"$1\" in --list) echo 'Motion JPEG';; --scale) echo 42;; esac");
    DesktopCompressorChooser chooser;
    CompressorChoice choice;
    ASSERT_EQ(chooser.Choose(choice), ChoiceResult::kChosen);
    EXPECT_EQ(choice.kind, VideoCompressorKind::kMotionJpeg);
    EXPECT_EQ(choice.quality, 42);
    EXPECT_EQ(Args("zenity"), std::string(kZenityCompressorArgs) + kZenityQualityArgs);
}

TEST_F(StandInDialogs, UncompressedAsksNoQualityAndWritesTheMovie)
{
    AddProgram("zenity", "echo Uncompressed");
    DesktopCompressorChooser chooser;
    EXPECT_EQ(WriteTinyMovie(chooser), MovieResult::kWritten);
    EXPECT_EQ(Args("zenity"), kZenityCompressorArgs);
    std::string bytes = TestSupport::ReadBytes(Target());
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");
}

TEST_F(StandInDialogs, KdialogIsAskedWhenZenityIsMissing)
{
    AddProgram("kdialog", "case \"$3\" in --radiolist) echo 'Motion JPEG';; --inputbox) echo 100;; esac");
    DesktopCompressorChooser chooser;
    CompressorChoice choice;
    ASSERT_EQ(chooser.Choose(choice), ChoiceResult::kChosen);
    EXPECT_EQ(choice.kind, VideoCompressorKind::kMotionJpeg);
    EXPECT_EQ(choice.quality, 100);
    EXPECT_EQ(Args("kdialog"),
              "--title\nVideo Compression\n--radiolist\nCompressor:\nUncompressed\nUncompressed\non\n"
              "Motion JPEG\nMotion JPEG\noff\n--\n"
              "--title\nVideo Compression\n--inputbox\nQuality (1-100):\n85\n--\n");
}

TEST_F(StandInDialogs, CancelEndsWithoutAFileAndWithoutAWord)
{
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"compressor list", "exit 1"},
        {"quality", "case \"$1\" in --list) echo 'Motion JPEG';; *) exit 1;; esac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddProgram("zenity", c.body);
        DesktopCompressorChooser chooser;
        testing::internal::CaptureStderr();
        MovieResult result = WriteTinyMovie(chooser);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, MovieResult::kCancelled);
        EXPECT_EQ(said, "");
        EXPECT_FALSE(std::filesystem::exists(Target()));
    }
}

TEST_F(StandInDialogs, AnswersNotOfferedFailWithOneLine)
{
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"unknown compressor", "echo 'Cinepak Codec'"},
        {"name with extra text", "echo 'Uncompressed '"},
        {"two lines", "printf 'Uncompressed\\nMotion JPEG\\n'"},
        {"empty answer", "true"},
        {"not UTF-8", "printf 'Uncompressed\\377\\n'"},
        {"quality out of range", "case \"$1\" in --list) echo 'Motion JPEG';; *) echo 101;; esac"},
        {"quality zero", "case \"$1\" in --list) echo 'Motion JPEG';; *) echo 0;; esac"},
        {"quality not a number", "case \"$1\" in --list) echo 'Motion JPEG';; *) echo 8x;; esac"},
        {"dialog error status", "exit 5"},
        {"dialog killed", "kill -9 $$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddProgram("zenity", c.body);
        DesktopCompressorChooser chooser;
        testing::internal::CaptureStderr();
        MovieResult result = WriteTinyMovie(chooser);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, MovieResult::kFailed);
        EXPECT_FALSE(std::filesystem::exists(Target()));
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

TEST_F(StandInDialogs, NoDialogProgramFailsWithOneLine)
{
    DesktopCompressorChooser chooser;
    testing::internal::CaptureStderr();
    MovieResult result = WriteTinyMovie(chooser);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, MovieResult::kFailed);
    EXPECT_FALSE(std::filesystem::exists(Target()));
    EXPECT_NE(said.find("zenity"), std::string::npos);
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// ---- The movie around the choice -------------------------------------------------------

TEST(MovieFile, ScriptedAnswersDecideTheOutcome)
{
    struct Case {
        const char* name;
        ScriptedCompressorChooser::Answer answer;
        MovieResult expected;
    };
    const Case cases[] = {
        {"uncompressed", {ChoiceResult::kChosen, {VideoCompressorKind::kUncompressed, 85}}, MovieResult::kWritten},
        {"motion jpeg", {ChoiceResult::kChosen, {VideoCompressorKind::kMotionJpeg, 1}}, MovieResult::kWritten},
        {"cancelled", {ChoiceResult::kCancelled, {}}, MovieResult::kCancelled},
        {"failed", {ChoiceResult::kFailed, {}}, MovieResult::kFailed},
        {"quality out of range", {ChoiceResult::kChosen, {VideoCompressorKind::kMotionJpeg, 0}}, MovieResult::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        std::string target = folder.File("movie.avi");
        ASSERT_TRUE(TestSupport::WriteBytes(target, "old"));
        ScriptedCompressorChooser chooser({c.answer});
        auto frame = TestSupport::MakeMovieFrame(kTiny, 0);
        MovieResult result = WriteMovieFile(target, kTiny, 3, chooser, [&](uint32_t) { return frame.data(); });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(chooser.Calls(), 1);
        EXPECT_EQ(TestSupport::ReadBytes(target) == "old", c.expected != MovieResult::kWritten);
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    }
}

TEST(MovieFile, RefusedFormatAsksNothingAndOpensNothing)
{
    TestSupport::TempFolder folder;
    ScriptedCompressorChooser chooser({{ChoiceResult::kChosen, {}}});
    int fetched = 0;
    MovieResult result = WriteMovieFile(folder.File("m.avi"), {20000, 20000, 60000}, 1, chooser,
                                        [&](uint32_t) { ++fetched; return nullptr; });
    EXPECT_EQ(result, MovieResult::kFailed);
    EXPECT_EQ(chooser.Calls(), 0);
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u);
}

TEST(MovieFile, MissingFrameKeepsThePreviousFile)
{
    TestSupport::TempFolder folder;
    std::string target = folder.File("movie.avi");
    ASSERT_TRUE(TestSupport::WriteBytes(target, "old"));
    ScriptedCompressorChooser chooser({{ChoiceResult::kChosen, {}}});
    auto frame = TestSupport::MakeMovieFrame(kTiny, 0);
    MovieResult result = WriteMovieFile(target, kTiny, 3, chooser, [&](uint32_t i) {
        return i < 2 ? frame.data() : nullptr;
    });
    EXPECT_EQ(result, MovieResult::kFailed);
    EXPECT_EQ(TestSupport::ReadBytes(target), "old");
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
}

// The program's end raised while frame k is fetched: an abandonable export stops before the
// next frame (or before the last one's index is written) and drops the movie, the previous file
// and the folder as they were; outside an abandonable scope the movie is written whole.
TEST(MovieFile, TheProgramsEndBetweenFramesDropsTheMovie)
{
    constexpr uint32_t kFrames = 3;
    const struct Case {
        const char* name;
        bool abandonable;
        uint32_t raisedAt;
    } cases[] = {
        {"at the first frame", true, 0},
        {"at a middle frame", true, 1},
        {"at the last frame", true, kFrames - 1},
        {"outside an abandonable scope", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        const std::string target = folder.File("movie.avi");
        ASSERT_TRUE(TestSupport::WriteBytes(target, "old"));
        ScriptedCompressorChooser chooser({{ChoiceResult::kChosen, {}}});
        auto frame = TestSupport::MakeMovieFrame(kTiny, 0);
        uint32_t fetched = 0;
        MovieResult result = MovieResult::kWritten;
        {
            const Qel::AbandonableWork scope(c.abandonable);
            result = WriteMovieFile(target, kTiny, kFrames, chooser, [&](uint32_t i) {
                ++fetched;
                if (i == c.raisedAt)
                    Qel::AbandonWork();
                return frame.data();
            });
        }
        Qel::ResumeWork();
        if (c.abandonable) {
            EXPECT_EQ(result, MovieResult::kFailed);
            EXPECT_EQ(fetched, c.raisedAt + 1) << "no frame is fetched once the end is raised";
            EXPECT_EQ(TestSupport::ReadBytes(target), "old");
        } else {
            EXPECT_EQ(result, MovieResult::kWritten);
            EXPECT_EQ(fetched, kFrames);
            EXPECT_NE(TestSupport::ReadBytes(target), "old");
        }
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u) << "no temporary is left beside the movie";
    }
}

} // namespace
