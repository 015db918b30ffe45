// The program's end while a model export is writing, driven only through the X server: a picture
// dropped in, File > Export, the Model tab's Start exporting, and the end asked for while the
// export's texture is still open. The export is caught in the test-only slow switch
// (OSTREL_SLOW_EXPORT_MS holds each texture open, before its pixels go in, long enough to be
// caught there), not in the real writing stages: their checks for the end (the attach, the
// texture encoders, the material and model files) are covered by the export's unit tests.
// SIGTERM, and the window's close answered No at the save question (asked at once, while the
// export writes on), each end the program promptly; the export is given up, its temporaries are
// gone, the textures' folder it made is removed again and the previous model is still there.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Emulation.h"
#include "support/EndToEndDesk.h"

using namespace EndToEnd;

namespace {

constexpr Rect kExportTabs{kModelTab.x - 60, kModelTab.y - 8, kModelTab.x + 60, kModelTab.y + 8};
constexpr Rect kAroundStartExporting{kStartExporting.x - 80, kStartExporting.y - 40, kStartExporting.x + 80,
                                     kStartExporting.y + 40};
// Far longer than any wait below: the export can only stop early by being given up.
constexpr char kSlowExportMs[] = "60000";
// How long the end may take once asked for.
constexpr auto kPromptly = 2s;

// The save temporaries anywhere below folder.
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().filename().string().find(".saving-") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += n + "\n";
    return text;
}

} // namespace

TEST(EndToEndExportEnd, TheEndAskedForDuringAModelExportGivesItUpPromptly)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    enum class End { kSigterm, kCloseAnsweredNo };
    const struct Case {
        const char* name;
        End end;
    } cases[] = {
        {"sigterm", End::kSigterm},
        {"close", End::kCloseAnsweredNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
        Chooser chooser;
        TestSupport::TempFolder folder;
        const std::string home = folder.File("home"), work = folder.File("work");
        for (const std::string& f : {home, work})
            std::filesystem::create_directories(f);
        const std::string picture = work + "/pattern.png";
        WriteFile(picture, PatternPng());
        const std::string model = work + "/model.obj";
        WriteFile(model, "the previous model");
        const std::string log = folder.File("program.log");
        std::vector<std::string> env = UserEnvironment("en_US.UTF-8", home, chooser);
        env.push_back(std::string("OSTREL_SLOW_EXPORT_MS=") + kSlowExportMs);
        Program program(env, work, log, {});
        const std::string shot = std::string("export-end-") + c.name;

        ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(log);
        const ScreenImage splash = desk.ShotWhen(
            shot + "-00-splash", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) > 300; },
            kFirstPictureLimit);
        ASSERT_GT(splash.Count(kSplashPicture, IsSky), 300) << "the splash did not show:\n" << ReadFile(log);
        desk.Click(kSplashClick);
        desk.Click(kTutorialClose);
        desk.ShotWhen(shot + "-01-tutorial-closed", [](const ScreenImage& s) {
            return s.Count(kSplashPicture, IsSky) < 20 && s.Count(kTutorialTop, IsBright) < 400;
        });
        desk.Click(kProjectWindowClose);

        EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
        desk.Enter(kParked);
        const ScreenImage dropped = desk.ShotWhen(
            shot + "-02-dropped", [](const ScreenImage& s) { return s.Count(kViewport, IsPatternGreen) > 500; }, 60s);
        ASSERT_GT(dropped.Count(kViewport, IsPatternGreen), 500) << "the view shows the picture";

        // ---- File > Export, Model tab, Start exporting ----
        chooser.Answer(0, model);
        desk.Click(kFileMenu);
        desk.Click(kExportItem);
        desk.ShotWhen(shot + "-03-export-window",
                      [&](const ScreenImage& s) { return s.Difference(dropped, kExportTabs) > 5.0; });
        desk.Click(kModelTab);
        desk.ShotSettled(shot + "-04-model-tab", kAroundStartExporting);
        desk.Wheel(kExportPage, 10);
        desk.ShotSettled(shot + "-05-model-page-scrolled", kAroundStartExporting);
        desk.Click(kStartExporting);
        desk.Enter(kParked);
        // The texture's temporary appears once the export writes it.
        for (const auto end = Clock::now() + 60s; Temporaries(work).empty() && Clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(Temporaries(work).empty()) << "the export did not begin writing:\n"
                                                << chooser.Args() << ReadFile(log);
        desk.Shot(shot + "-06-exporting");

        // ---- the end asked for ----
        if (c.end == End::kSigterm) {
            ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
            const std::optional<int> status = program.WaitForExit(kPromptly);
            ASSERT_TRUE(status) << "SIGTERM did not end the program within 2 s:\n" << ReadFile(log);
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        } else {
            desk.Close();
            // The project holds the dropped picture, so the save question comes before the end,
            // at once, while the export goes on writing.
            const ScreenImage asked = desk.ShotWhen(
                shot + "-07-asked", [&](const ScreenImage& s) { return s.Changed(dropped, kQuestion) >= 300; }, 5s);
            EXPECT_GE(asked.Changed(dropped, kQuestion), 300) << "closing with changes asks";
            EXPECT_FALSE(program.WaitForExit(0ms)) << "the program asks before it ends";
            EXPECT_NE(Joined(Temporaries(work)), "") << "the export runs on beside the question";
            desk.ShotSettled(shot + "-08-question-beside-export", kQuestion);
            // Answered beside the export: No gives it up and ends the program promptly.
            desk.Click(kQuestionNo);
            const std::optional<int> status = program.WaitForExit(kPromptly);
            ASSERT_TRUE(status) << "No did not end the program within 2 s:\n" << ReadFile(log);
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        }

        EXPECT_EQ(Joined(Temporaries(work)), "") << "no temporary is left";
        EXPECT_EQ(ReadFile(model), "the previous model");
        EXPECT_FALSE(std::filesystem::exists(work + "/model.mtl"));
        EXPECT_FALSE(std::filesystem::exists(work + "/model")) << "the textures' folder the export made is gone";
        EXPECT_EQ(chooser.Calls(), 1u) << chooser.Args();
        if (HasFailure())
            ADD_FAILURE() << "the program's log:\n" << ReadFile(log);
    }
}
