// Failures said on the screen of the whole program, in English and in Japanese, driven only
// through the X server: a save into a read-only folder, a project on the command line that is a
// FIFO, and a project whose picture was deleted each put a red line into the hint strip above
// the view, where the screen showed something else before, and the work stays as it was.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Emulation.h"
#include "support/EndToEndDesk.h"
#include "support/RefusingFolders.h"
#include "support/XdndSource.h"

using namespace EndToEnd;

namespace {

// A line of text changes a few hundred of the strip's pixels; a caret or a shade, a handful.
constexpr int kNewLine = 60;

// Pixels of r that are red in one screen and not in the other: where the strip's red text
// differs (red on black is too dark a change for ScreenImage::Changed).
int RedChanged(const ScreenImage& a, const ScreenImage& b, const Rect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            n += IsRed(p[0], p[1], p[2]) != IsRed(q[0], q[1], q[2]) ? 1 : 0;
        }
    return n;
}

class EndToEndFailures : public ::testing::TestWithParam<const char*> {};

TEST_P(EndToEndFailures, AreSaidInTheHintStripAndTheWorkStays)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string lang = GetParam();
    Desk desk;
    ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
    Chooser chooser;
    TestSupport::TempFolder folder;
    const std::string home = folder.File("home"), work = folder.File("work");
    for (const std::string& f : {home, work})
        std::filesystem::create_directories(f);
    TestSupport::RefusingFolder readOnly;
    const std::string locked = folder.File("locked");
    ASSERT_TRUE(readOnly.Make(TestSupport::RefusingFolder::kReadOnly, locked));
    const std::string picture = work + "/pattern.png";
    WriteFile(picture, PatternPng());
    const std::string project = work + "/kept.ostprj";
    const std::string fifo = work + "/pipe.ostprj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto env = UserEnvironment(lang, home, chooser);
    std::string logs;

    // ---- a save into a read-only folder ----
    const std::string firstLog = folder.File("first.log");
    std::optional<Program> program;
    program.emplace(env, work, firstLog, std::vector<std::string>{});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(firstLog);
    // Polled, not waited for: on a busy machine the first frames with the hint come late.
    const ScreenImage start =
        desk.ShotWhen(lang + "-01-start", [&](const ScreenImage& s) { return s.Count(kHint, IsRed) > 100; });
    EXPECT_GT(start.Count(kHint, IsRed), 100) << "the first-run hint, in red";
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    // The explorer lists the new footage (the view shows it only once the camera is reset).
    const ScreenImage dropped = desk.ShotWhen(
        lang + "-02-dropped", [&](const ScreenImage& s) { return s.Changed(start, kFootageList) >= kNewLine; });
    ASSERT_GE(dropped.Changed(start, kFootageList), kNewLine) << "the picture's footage is listed";

    chooser.Answer(0, locked + "/work.ostprj");
    desk.Enter(kParked);
    desk.Key("ctrl+s"); // no path yet: the chooser asks
    const ScreenImage failedSave = desk.ShotWhen(
        lang + "-03-failed-save", [&](const ScreenImage& s) {
            return RedChanged(s, dropped, kHint) >= kNewLine && s.Count(kHint, IsRed) > 100;
        });
    EXPECT_EQ(chooser.Calls(), 1u) << chooser.Args();
    EXPECT_GE(RedChanged(failedSave, dropped, kHint), kNewLine) << "the strip says the save failed";
    EXPECT_GT(failedSave.Count(kHint, IsRed), 100) << "in red";
    EXPECT_LE(failedSave.Changed(dropped, kFootageList), 5) << "the work stays";
    EXPECT_FALSE(std::filesystem::exists(locked + "/work.ostprj"));
    EXPECT_FALSE(program->WaitForExit(0ms)) << "a failed save ends nothing:\n" << ReadFile(firstLog);

    // The same work saved where it can be, for the third start.
    chooser.Answer(0, project);
    desk.Key("ctrl+s");
    for (const auto end = Clock::now() + 20s; !std::filesystem::exists(project) && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(project)) << chooser.Args() << ReadFile(firstLog);
    std::this_thread::sleep_for(1000ms);
    program.reset();
    logs += "the first run's log:\n" + ReadFile(firstLog);

    // ---- the command line names a FIFO ----
    const std::string secondLog = folder.File("second.log");
    program.emplace(env, work, secondLog, std::vector<std::string>{fifo});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(secondLog);
    const ScreenImage refused = desk.ShotWhen(
        lang + "-04-refused-open", [&](const ScreenImage& s) {
            // (A window not drawn yet differs too, but shows no red.)
            return RedChanged(s, start, kHint) >= kNewLine && s.Count(kHint, IsRed) > 100;
        });
    EXPECT_GE(RedChanged(refused, start, kHint), kNewLine) << "the strip says the project was refused, not the first hint";
    EXPECT_GT(refused.Count(kHint, IsRed), 100) << "in red";
    EXPECT_FALSE(program->WaitForExit(0ms)) << "a refused project ends nothing:\n" << ReadFile(secondLog);
    EXPECT_NE(ReadFile(secondLog).find("Opening the project failed: " + fifo), std::string::npos) << ReadFile(secondLog);
    program.reset();
    logs += "the second run's log:\n" + ReadFile(secondLog);

    // ---- the saved project, its picture deleted ----
    ASSERT_TRUE(std::filesystem::remove(picture));
    const std::string thirdLog = folder.File("third.log");
    program.emplace(env, work, thirdLog, std::vector<std::string>{project});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(thirdLog);
    // Loaded, the strip would show the tool's hint in white; the picture's failure is red.
    const ScreenImage missing = desk.ShotWhen(lang + "-05-missing-picture", [&](const ScreenImage& s) {
        return RedChanged(s, start, kHint) >= kNewLine && RedChanged(s, refused, kHint) >= kNewLine &&
               s.Count(kHint, IsRed) > 100;
    });
    EXPECT_GE(RedChanged(missing, start, kHint), kNewLine);
    EXPECT_GE(RedChanged(missing, refused, kHint), kNewLine) << "another line than the refused project's";
    EXPECT_GT(missing.Count(kHint, IsRed), 100) << "the missing picture is said in red";
    EXPECT_NE(ReadFile(thirdLog).find("The picture could not be read: " + picture), std::string::npos)
        << ReadFile(thirdLog);
    EXPECT_FALSE(program->WaitForExit(0ms)) << "a missing picture ends nothing:\n" << ReadFile(thirdLog);
    program.reset();
    logs += "the third run's log:\n" + ReadFile(thirdLog);

    if (HasFailure())
        ADD_FAILURE() << logs;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, EndToEndFailures, ::testing::Values("en_US.UTF-8", "ja_JP.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 2) == "ja" ? "Japanese" : "English";
                         });

} // namespace
