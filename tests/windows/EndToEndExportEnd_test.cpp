// The program's end while a model export is writing, driven only through the X server: a picture
// dropped in, File > Export, the Model tab's Start exporting, and the end asked for as soon as
// the export's first temporary file appears. The program runs with OSTREL_TEST_EXPORT_HOLDS, so
// the export holds its written files unput until it is given up, and the end always meets it
// writing, however fast the machine. SIGTERM, and the window's close
// answered No at the save question (asked at once, while the export writes on), each end the
// program promptly; the export is given up, its temporaries are gone, the textures' folder it
// made is removed again and the previous model is still there.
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
// The picture: large and noisy, so its texture and its grid's model file are real work.
constexpr uint32_t kPictureWidth = 1600, kPictureHeight = 1200;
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

// The desk's pattern (four coloured quarters and a white cross), size w x h, each channel moved
// up to 39 levels off its colour by a fixed pseudo-random noise: the view still shows the
// pattern's green, and the texture hardly compresses.
std::string NoisyPatternPng(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const uint8_t quarters[4][3] = {{0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};
            const uint8_t* c = quarters[(bottom ? 2 : 0) + (right ? 1 : 0)];
            const bool cross = (x >= w / 2 - 4 && x < w / 2 + 4) || (y >= h / 2 - 4 && y < h / 2 + 4);
            for (int k = 0; k < 3; ++k) {
                noise = noise * 1664525u + 1013904223u; // Numerical Recipes' LCG
                const uint8_t off = uint8_t((noise >> 24) % 40);
                const uint8_t value = cross ? 255 : c[k];
                rgb[(size_t(y) * w + x) * 3 + k] = value == 255 ? uint8_t(255 - off) : off;
            }
        }
    const std::vector<uint8_t> png = TestSupport::WriteWithLibpng(rgb, w, h);
    return std::string(png.begin(), png.end());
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
        WriteFile(picture, NoisyPatternPng(kPictureWidth, kPictureHeight));
        const std::string model = work + "/model.obj";
        WriteFile(model, "the previous model");
        const std::string log = folder.File("program.log");
        std::vector<std::string> env = UserEnvironment("en_US.UTF-8", home, chooser);
        env.push_back("OSTREL_TEST_EXPORT_HOLDS=1");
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
        // The first temporary (the material file's, opened before the textures) appears once the
        // export writes; the export holds its files unput from then on until it is given up.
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
