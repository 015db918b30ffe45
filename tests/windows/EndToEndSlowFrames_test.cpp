// The whole program with frames made slow on purpose (OSTREL_SLOW_FRAME_MS), as a software
// renderer on a busy machine makes them, and a 1600 x 1600 picture shown: quick clicks, each an
// absolute move with a press and a release a few milliseconds apart (as every mouse and
// `xdotool click` gives them), all arriving while one frame runs, still act as clicks. The File
// menu opens, a toolbox check toggles, a right click on the frame grid opens its popup, No in
// the save question goes on without saving; and Ctrl+S pressed and released between two frames
// saves once. Ten times each, every attempt checked by what the program shows or writes.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Emulation.h"
#include "support/EndToEndDesk.h"

using namespace EndToEnd;

namespace {

// Each frame lasts at least this long: ten times and more a quick click's length (xdotool's
// press and release come a few milliseconds apart), so that nearly every click's press and
// release come within one frame, yet short enough that the attempts, each waited on until it
// shows, fit the test's time.
constexpr const char* kSlowFrameMs = "150";
constexpr int kAttempts = 10;

// The menu bar's File title, and the part of the drop-down below the bar that no other window
// changes meanwhile (left of the 3D view, where the relief grows).
constexpr Point kFileTitle{20, 9};
constexpr Rect kFileDropDown{2, 24, 160, 110};
// The renderer's "Alpha test" switch in the toolbox: its check box.
constexpr Point kToolboxCheck{15, 331};
constexpr Rect kToolboxCheckBox{8, 324, 23, 339};
// A cell of the frame grid in the dropped picture's row, and where its popup opens.
constexpr Point kGridCell{420, 620};
constexpr Rect kGridPopup{380, 540, 660, 740};
// The renderer's Reducer switch: drawn reduced, the picture costs the view little, so that the
// frames are as slow as the test makes them (a software renderer draws the whole mesh of a big
// picture for a second or more a frame, and a busy machine much longer).
constexpr Point kReducer{15, 370};
constexpr Rect kReducerBox{8, 363, 23, 378};
// An empty place of the toolbox: a click there closes a menu and a popup.
constexpr Point kEmpty = kParked;

// The 1600 x 1600 picture: the pattern's four quarters with a fine checker, so that the relief
// has detail everywhere.
std::string BigPicturePng()
{
    constexpr uint32_t size = 1600;
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    const uint8_t quarters[4][3] = {{0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint8_t* c = quarters[(y >= size / 2 ? 2 : 0) + (x >= size / 2 ? 1 : 0)];
            const bool dim = ((x / 8) + (y / 8)) % 2 != 0;
            uint8_t* p = &rgb[(size_t(y) * size + x) * 3];
            for (int i = 0; i < 3; ++i)
                p[i] = uint8_t(dim ? c[i] * 3 / 4 : c[i]);
        }
    const std::vector<uint8_t> png = TestSupport::WriteWithLibpng(rgb, size, size);
    return std::string(png.begin(), png.end());
}

std::pair<dev_t, ino_t> FileIdentity(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

// How often text occurs in a file.
int Occurrences(const std::string& file, const std::string& text)
{
    const std::string all = ReadFile(file);
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++n;
    return n;
}

template <typename Done>
bool PollUntil(Done done, std::chrono::milliseconds limit)
{
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(100ms))
        if (done())
            return true;
    return done();
}

} // namespace

TEST(EndToEndSlowFrames, QuickClicksAndAShortcutActOnceEachHoweverLongAFrameTakes)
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
    const std::string picture = work + "/big.png";
    WriteFile(picture, BigPicturePng());
    // A project file that cannot be read: dropped, it asks about the unsaved work first, and
    // after No its failure leaves the work as it was, ready for the next attempt.
    const std::string broken = work + "/broken.ostprj";
    WriteFile(broken, "PK\x03\x04 not a whole archive");
    const std::string project = work + "/slow.ostprj";
    const std::string log = folder.File("program.log");
    std::vector<std::string> env = UserEnvironment("en_US.UTF-8", home, chooser);
    env.push_back(std::string("OSTREL_SLOW_FRAME_MS=") + kSlowFrameMs);
    Program program(env, work, log, {});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(log);
    const ScreenImage splash = desk.ShotWhen(
        "slow-00-splash", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) > 300; }, kFirstPictureLimit);
    ASSERT_GT(splash.Count(kSplashPicture, IsSky), 300) << "the splash did not show:\n" << ReadFile(log);
    desk.QuickClick(kSplashClick);
    desk.ShotWhen("slow-01-start", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) < 20; });
    // The tutorial closed, so that the view shows the picture.
    desk.QuickClick(kTutorialClose);
    const ScreenImage empty = desk.ShotWhen("slow-02-empty", [](const ScreenImage& s) {
        return s.Count(kTutorialTop, IsBright) < 400;
    });
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    const ScreenImage dropped = desk.ShotWhen(
        "slow-03-dropped",
        [&](const ScreenImage& s) { return s.Count(kFootageList, IsBright) > empty.Count(kFootageList, IsBright) + 20; },
        60s);
    ASSERT_GT(dropped.Count(kFootageList, IsBright), empty.Count(kFootageList, IsBright) + 20)
        << "the picture's footage is listed:\n" << ReadFile(log);
    const ScreenImage unreduced = desk.Shot("slow-04-unreduced");
    desk.QuickClick(kReducer);
    const ScreenImage reduced = desk.ShotWhen(
        "slow-05-reduced", [&](const ScreenImage& s) { return s.Changed(unreduced, kReducerBox) >= 6; }, 60s);
    ASSERT_GE(reduced.Changed(unreduced, kReducerBox), 6) << "the Reducer switched on";
    // The relief built whole, so that the attempts' frames are what the view costs at rest.
    EXPECT_TRUE(program.WaitForRest(300s)) << "the program rests once the relief is built";

    // The screen once the pointer rests at kEmpty and the program has drawn what came before.
    const auto settled = [&](const std::string& name, const Rect& r) {
        desk.MoveTo(kEmpty);
        return desk.ShotSettled(name, r, 30s);
    };
    int acted = 0;

    // ---- the File menu: opened by a quick click on its title, closed by one elsewhere ----
    for (int i = 0; i < kAttempts; ++i) {
        const std::string n = "slow-10-file-" + std::to_string(i);
        const ScreenImage closed = settled(n + "-closed", kFileDropDown);
        desk.QuickClick(kFileTitle);
        const ScreenImage open = desk.ShotWhen(
            n + "-open", [&](const ScreenImage& s) { return s.Changed(closed, kFileDropDown) > 300; }, 30s);
        const bool opened = open.Changed(closed, kFileDropDown) > 300;
        EXPECT_TRUE(opened) << "attempt " << i + 1 << ": the File menu opened";
        desk.QuickClick(kEmpty);
        const ScreenImage shut = desk.ShotWhen(
            n + "-shut", [&](const ScreenImage& s) { return s.Changed(closed, kFileDropDown) <= 20; }, 30s);
        ASSERT_LE(shut.Changed(closed, kFileDropDown), 20) << "attempt " << i + 1 << ": the File menu closed again";
        acted += opened ? 1 : 0;
    }
    EXPECT_EQ(acted, kAttempts) << "File menu openings";

    // ---- a toolbox check: every quick click toggles it ----
    acted = 0;
    ScreenImage before = settled("slow-20-check", kToolboxCheckBox);
    for (int i = 0; i < kAttempts; ++i) {
        const std::string n = "slow-20-check-" + std::to_string(i);
        // The pointer goes on at once, as a hand's does: the box is compared without the arrow.
        desk.QuickClick(kToolboxCheck);
        desk.MoveTo(kEmpty);
        const ScreenImage after = desk.ShotWhen(
            n, [&](const ScreenImage& s) { return IsArrowParked(s) && s.Changed(before, kToolboxCheckBox) >= 6; }, 30s);
        const bool toggled = after.Changed(before, kToolboxCheckBox) >= 6;
        EXPECT_TRUE(toggled) << "attempt " << i + 1 << ": the check toggled";
        acted += toggled ? 1 : 0;
        // A second toggle hidden behind the first would show as the box changing back.
        before = settled(n + "-settled", kToolboxCheckBox);
        EXPECT_LE(before.Changed(after, kToolboxCheckBox), 2) << "attempt " << i + 1 << ": toggled once";
    }
    EXPECT_EQ(acted, kAttempts) << "check toggles";

    // ---- the frame grid's popup, by a quick right click on a cell ----
    acted = 0;
    for (int i = 0; i < kAttempts; ++i) {
        const std::string n = "slow-30-grid-" + std::to_string(i);
        const ScreenImage closed = settled(n + "-closed", kGridPopup);
        desk.QuickClick(kGridCell, 3);
        const ScreenImage open =
            desk.ShotWhen(n + "-open", [&](const ScreenImage& s) { return s.Changed(closed, kGridPopup) > 300; }, 30s);
        const bool opened = open.Changed(closed, kGridPopup) > 300;
        EXPECT_TRUE(opened) << "attempt " << i + 1 << ": the frame grid's popup opened";
        desk.QuickClick(kEmpty);
        const ScreenImage shut =
            desk.ShotWhen(n + "-shut", [&](const ScreenImage& s) { return s.Changed(closed, kGridPopup) <= 20; }, 30s);
        ASSERT_LE(shut.Changed(closed, kGridPopup), 20) << "attempt " << i + 1 << ": the popup closed again";
        acted += opened ? 1 : 0;
    }
    EXPECT_EQ(acted, kAttempts) << "popups";

    // ---- No in the save question: the dropped project is opened without saving the work ----
    acted = 0;
    const std::string failed = "Opening the project failed: " + broken;
    for (int i = 0; i < kAttempts; ++i) {
        const std::string n = "slow-40-question-" + std::to_string(i);
        const ScreenImage calm = settled(n + "-calm", kQuestion);
        EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {broken}), "");
        const ScreenImage asked =
            desk.ShotWhen(n + "-asked", [&](const ScreenImage& s) { return s.Changed(calm, kQuestion) >= 300; }, 30s);
        ASSERT_GE(asked.Changed(calm, kQuestion), 300) << "attempt " << i + 1 << ": the drop asks first";
        const int failures = Occurrences(log, failed);
        desk.QuickClick(kQuestionNo);
        desk.MoveTo(kEmpty);
        const bool answered = PollUntil([&] { return Occurrences(log, failed) > failures; }, 30s);
        EXPECT_TRUE(answered) << "attempt " << i + 1 << ": No went on to open the project";
        const ScreenImage gone =
            desk.ShotWhen(n + "-gone", [&](const ScreenImage& s) { return IsArrowParked(s) && s.Changed(calm, kQuestion) <= 40; }, 30s);
        ASSERT_LE(gone.Changed(calm, kQuestion), 40) << "attempt " << i + 1 << ": the question went";
        EXPECT_EQ(Occurrences(log, failed), failures + (answered ? 1 : 0)) << "attempt " << i + 1 << ": opened once";
        acted += answered ? 1 : 0;
    }
    EXPECT_EQ(acted, kAttempts) << "answers";
    EXPECT_FALSE(std::filesystem::exists(project)) << "No saved nothing";

    // ---- Ctrl+S pressed and released between two frames: saved, once ----
    // The first asks for the name, once; the later ones save to it.
    acted = 0;
    chooser.Answer(0, project);
    for (int i = 0; i < kAttempts; ++i) {
        desk.MoveTo(kEmpty);
        const auto previous = FileIdentity(project);
        desk.QuickKey("ctrl+s");
        const bool saved = PollUntil([&] { return FileIdentity(project) != previous; }, 30s);
        EXPECT_TRUE(saved) << "attempt " << i + 1 << ": Ctrl+S saved";
        acted += saved ? 1 : 0;
        // A second save from the same press would rename another file over this one.
        const auto first = FileIdentity(project);
        EXPECT_TRUE(program.WaitForRest()) << "attempt " << i + 1;
        EXPECT_EQ(FileIdentity(project), first) << "attempt " << i + 1 << ": saved once";
    }
    EXPECT_EQ(acted, kAttempts) << "saves";
    EXPECT_EQ(chooser.Calls(), 1u) << "only the first save asked for a name: " << chooser.Args();
    EXPECT_EQ(UnzipList(project), "Project.xml\n");
    if (HasFailure())
        ADD_FAILURE() << ReadFile(log);
}
