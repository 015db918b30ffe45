// The movie export along the road a user takes, driven only through the X server: a picture
// dropped into a new project with a small screen size, File > Export, the SimpleMovie tab's
// Start exporting, the file named in the desktop's chooser and "Uncompressed" chosen as the
// compressor. What the program wrote is read by ffprobe and ffmpeg.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/Emulation.h"
#include "support/EndToEndDesk.h"

using namespace EndToEnd;

namespace {

constexpr Field kScreenHeightField{{362, 105}}; // beside the width in the project settings
constexpr Rect kFileDropDown{4, 22, 100, 90};    // the File menu's items, Open to Export
constexpr Rect kTutorialRight{420, 150, 640, 400}; // the tutorial's page, clear of the project settings
// On the SimpleMovie tab of the export settings. Its page fits the window without scrolling, so
// its button stands where the page puts it, not where the Model page's stands once scrolled.
constexpr Field kMovieTimeField{{540, 303}};
constexpr Point kStartMovie{437, 395};
constexpr Rect kStartMovieButton{386, 389, 490, 403};
// The export settings window's title, tabs and first fields: clear of the progress window.
constexpr Rect kExportSettingsTop{376, 204, 648, 340};
// Where the dropped picture's quarters show in a frame that holds the whole screen.
struct Quarter {
    int x, y;
    uint8_t rgb[3];
};
constexpr Quarter kQuarters[4] = {
    {80, 45, {0, 255, 0}}, {240, 45, {255, 0, 255}}, {80, 135, {0, 0, 255}}, {240, 135, {255, 255, 0}}};
constexpr int kMovieWidth = 320, kMovieHeight = 180;

} // namespace

TEST(EndToEndMovie, SimpleMovieTabWritesTheMoveAsAnUncompressedMovie)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    Desk desk;
    ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
    Chooser chooser;
    TestSupport::TempFolder folder;
    const std::string home = folder.File("home"), work = folder.File("work");
    for (const std::string& f : {home, work})
        std::filesystem::create_directories(f);
    const std::string picture = work + "/pattern.png";
    WriteFile(picture, PatternPng());
    std::string movie = work + "/movie.avi";
    if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT")) {
        movie = std::string(keep) + "/simple-movie.avi";
        std::filesystem::remove(movie);
    }
    const std::string log = folder.File("movie.log");
    Program program(UserEnvironment("en_US.UTF-8", home, chooser),
                    work, log, {});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(log);
    const ScreenImage splash =
        desk.ShotWhen("movie-01-start", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) > 300; }, kFirstPictureLimit);
    ASSERT_GT(splash.Count(kSplashPicture, IsSky), 300) << "the splash did not show:\n" << ReadFile(log);
    desk.Click(kSplashClick);
    desk.Click(kTutorialClose);
    const ScreenImage closed = desk.ShotWhen("movie-01a-tutorial-closed", [](const ScreenImage& s) {
        return s.Count(kSplashPicture, IsSky) < 20 && s.Count(kTutorialRight, IsBright) < 20;
    });
    ASSERT_LT(closed.Count(kTutorialRight, IsBright), 20) << "the splash and the tutorial have gone";

    // ---- a small screen: the movie's frame size ----
    for (const auto& [field, value] : {std::pair{kScreenWidthField, "320"}, std::pair{kScreenHeightField, "180"}}) {
        desk.Click(field);
        desk.Key("ctrl+a");
        desk.Type(value);
        desk.Key("Return");
        const Rect area = field.Area();
        const ScreenImage typed = desk.ShotWhen(
            std::string("movie-01b-typed-") + value, [&](const ScreenImage& s) { return s.Changed(closed, area) >= 30; });
        ASSERT_GE(typed.Changed(closed, area), 30) << "the field shows " << value;
    }
    desk.Click(kProjectWindowClose);

    // ---- the picture dropped in ----
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    desk.Enter(kParked);
    const ScreenImage dropped = desk.ShotWhen(
        "movie-02-dropped", [](const ScreenImage& s) { return s.Count(kViewport, IsPatternGreen) > 500; });
    ASSERT_GT(dropped.Count(kViewport, IsPatternGreen), 500) << "the view shows the picture";

    // ---- File > Export, SimpleMovie tab: two seconds, started ----
    desk.Click(kFileMenu);
    const ScreenImage fileMenu = desk.ShotWhen(
        "movie-03a-file-menu", [&](const ScreenImage& s) { return s.Difference(dropped, kFileDropDown) > 10.0; });
    ASSERT_GT(fileMenu.Difference(dropped, kFileDropDown), 10.0) << "the File menu opened";
    desk.Click(kExportItem);
    const ScreenImage exportWindow = desk.ShotWhen(
        "movie-03-export-settings", [](const ScreenImage& s) { return s.Count(kStartMovieButton, IsBright) > 400; });
    ASSERT_GT(exportWindow.Count(kStartMovieButton, IsBright), 400) << "the SimpleMovie tab shows Start exporting";
    // Two seconds at the movie's 30 frames a second.
    desk.Click(kMovieTimeField);
    desk.Key("ctrl+a");
    desk.Type("2");
    desk.Key("Return");
    chooser.Answer(0, movie);
    chooser.Answer(0, "Uncompressed");
    desk.Click(kStartMovie);
    desk.Enter(kParked);
    // (The window fades out.)
    const ScreenImage started = desk.ShotWhen(
        "movie-04-started", [&](const ScreenImage& s) { return s.Difference(dropped, kExportSettingsTop) < 2.0; });
    EXPECT_GT(exportWindow.Difference(dropped, kExportSettingsTop), 10.0) << "the export settings window showed";
    EXPECT_LT(started.Difference(dropped, kExportSettingsTop), 2.0) << "Start exporting closed the export settings";
    for (const auto end = Clock::now() + 60s; !std::filesystem::exists(movie) && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(movie)) << chooser.Args() << ReadFile(log);
    const ScreenImage exported = desk.ShotWhen(
        "movie-05-exported", [&](const ScreenImage& s) { return s.Difference(dropped, kViewport) < 2.0; });
    EXPECT_LT(exported.Difference(dropped, kViewport), 2.0) << "the progress window has gone and the view is as it was";
    EXPECT_FALSE(program.WaitForExit(0ms)) << "the program runs on";

    // The save chooser for an AVI file, then the compressor question.
    EXPECT_EQ(chooser.Calls(), 2u) << chooser.Args();
    EXPECT_EQ(chooser.Left(), "") << "both answers were taken";
    const std::string args = chooser.Args();
    const size_t save = args.find("--save"), avi = args.find("*.[aA][vV][iI]"), list = args.find("--list");
    EXPECT_TRUE(save != std::string::npos && avi != std::string::npos && list != std::string::npos && save < list &&
                avi < list)
        << args;
    EXPECT_NE(args.find("\nUncompressed\n", list == std::string::npos ? 0 : list), std::string::npos) << args;

    // ---- what ffprobe and ffmpeg read ----
    const std::map<std::string, std::string> probe = TestSupport::ProbeVideo(movie);
    const auto value = [&](const char* key) { return probe.count(key) ? probe.at(key) : std::string("(none)"); };
    EXPECT_EQ(value("error"), "(none)");
    EXPECT_EQ(value("codec_name"), "rawvideo");
    EXPECT_EQ(value("nb_read_frames"), "60");
    EXPECT_EQ(value("r_frame_rate"), "30/1");
    EXPECT_EQ(value("width"), std::to_string(kMovieWidth));
    EXPECT_EQ(value("height"), std::to_string(kMovieHeight));
    EXPECT_EQ(TestSupport::DecodeErrors(movie), "");
    const std::vector<std::string> sums = TestSupport::FrameMd5s({"-i", movie});
    ASSERT_EQ(sums.size(), 60u);
    EXPECT_GT(std::set<std::string>(sums.begin(), sums.end()).size(), 1u) << "the camera moves: the frames differ";

    // The first frame holds the whole picture the right way up: its four quarters in place.
    const std::vector<uint8_t> pixels = TestSupport::DecodeAll(movie, "rgb24", folder.File("frames.rgb"));
    const size_t frameBytes = size_t(kMovieWidth) * kMovieHeight * 3;
    ASSERT_EQ(pixels.size(), 60 * frameBytes);
    for (const Quarter& q : kQuarters) {
        const uint8_t* p = &pixels[(size_t(q.y) * kMovieWidth + q.x) * 3];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], q.rgb[c], 40) << "frame 0 at " << q.x << "," << q.y << " channel " << c;
    }

    if (HasFailure())
        ADD_FAILURE() << "the program's log:\n" << ReadFile(log);
}
