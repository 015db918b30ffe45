// The program worked as a user with a graphics tablet, a touch screen, a virtual machine's tablet
// device or a remote desktop works it: every move of the pointer is an absolute one (`xdotool
// mousemove X Y`), every action a click or a press and release, with no change of focus and no
// relative motion. In English and in Japanese, on the first start: the File menu opens; Help
// opens over the Project setting window and its Function help item shows the help window; a
// toolbox check toggles. Once a picture is dropped, the open Help menu shows every item whole,
// above the floating windows; a Pen stroke painted by press, absolute moves and release changes
// the depth that File > Save writes.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Emulation.h"
#include "support/EndToEndDesk.h"

using namespace EndToEnd;

namespace {

constexpr Point kLayerRow{40, 620}; // the dropped picture's row in the timeline's layer list
// Along the dropped picture's top edge, across two nodes of its lattice (the Pen changes nodes
// only), as the project's first settings show it.
constexpr Point kStrokeFrom{414, 255}, kStrokeTo{540, 255};
// On the picture below the stroke's line, where the Pen's brush shows once there is relief.
constexpr Point kOnThePicture{477, 300};
constexpr Rect kAroundOnThePicture{kOnThePicture.x - 40, kOnThePicture.y - 40, kOnThePicture.x + 40, kOnThePicture.y + 40};
constexpr Point kHelpWindowClose{736, 248}; // the Function help window's close button
// The menu bar's row; under it the drop-downs open, over the toolbox and the project settings.
constexpr int kBarRow = 9;
constexpr Rect kBelowBar{0, 20, 330, 160};
// The project settings window as it first opens, its title bar included.
constexpr Rect kProjectFrame{155, 40, 405, 265};
// The renderer's "Alpha test" switch in the toolbox: its check box.
constexpr Point kToolboxCheck{15, 331};
constexpr Rect kToolboxCheckBox{8, 324, 23, 339};

struct Language {
    const char* name;
    const char* lang;
    int fileTitle, windowTitle, helpTitle; // the titles' middles along the bar
};
// Half-width titles measure half an em a character, full-width ones an em.
const Language kLanguages[] = {
    {"en", "en_US.UTF-8", 20, 64, 106},
    {"ja", "ja_JP.UTF-8", 33, 102, 165},
};

// Rows of text in the box of a drop-down (inside its frame lines): runs of rows that have
// bright pixels, at least four rows high.
std::vector<std::pair<int, int>> TextBands(const ScreenImage& screen, const Rect& box)
{
    const Rect r{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    std::vector<std::pair<int, int>> bands;
    int start = -1;
    for (int y = r.top; y <= r.bottom; ++y) {
        const bool ink = y < r.bottom && screen.Count({r.left, y, r.right, y + 1}, IsBright) >= 2;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            if (y - start >= 4)
                bands.emplace_back(start, y);
            start = -1;
        }
    }
    return bands;
}

// The box of the pixels whose brightness changed much between two shots, within r: the item
// texts that a drop-down added.
Rect ChangedBox(const ScreenImage& a, const ScreenImage& b, const Rect& r)
{
    Rect box{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (a.Changed(b, {x, y, x + 1, y + 1}) > 0) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

} // namespace

class EndToEndPointer : public testing::TestWithParam<Language> {};

TEST_P(EndToEndPointer, MenusHelpToolboxAndPenWithAbsoluteMovesAndClicksOnly)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    const Language& language = GetParam();
    const std::string n = language.name;
    Desk desk;
    ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
    Chooser chooser;
    TestSupport::TempFolder folder;
    const std::string home = folder.File("home"), work = folder.File("work");
    for (const std::string& f : {home, work, work + "/pictures", work + "/projects"})
        std::filesystem::create_directories(f);
    const std::string picture = work + "/pictures/pattern.png";
    WriteFile(picture, PatternPng());
    const std::string project = work + "/projects/pointer.ostprj";
    const std::string log = folder.File(n + ".log");
    Program program(UserEnvironment(language.lang, home, chooser), work, log, {});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(log);
    const ScreenImage splash =
        desk.ShotWhen(n + "-p00-splash", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) > 300; }, kFirstPictureLimit);
    ASSERT_GT(splash.Count(kSplashPicture, IsSky), 300) << "the splash did not show:\n" << ReadFile(log);
    desk.Click(kSplashClick);
    desk.MoveTo(kParked);
    const ScreenImage start =
        desk.ShotWhen(n + "-p01-start", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) < 20; });
    ASSERT_LT(start.Count(kSplashPicture, IsSky), 20) << "a click on the splash took it away";
    ASSERT_GT(start.Count(kProjectWindow, IsBright), 200) << "the project settings window is open";

    const Rect below = kBelowBar;
    // A drop-down opened by a click on its title, shot once the arrow is drawn parked away from it
    // (over the drop-down it adds ink of its own); its items are the rows of text in the box that
    // it changed.
    const auto openMenu = [&](int title, const std::string& name, const ScreenImage& before, size_t items) {
        desk.Click({title, kBarRow});
        desk.MoveTo(kParked);
        return desk.ShotWhen(name, [&](const ScreenImage& s) {
            return IsArrowParked(s) && s.Changed(before, below) > 100 &&
                   TextBands(s, ChangedBox(s, before, below)).size() >= items;
        });
    };
    // ---- the File menu opens under its title ----
    const ScreenImage file = openMenu(language.fileTitle, n + "-p02-file", start, 4);
    const std::vector<std::pair<int, int>> fileItems = TextBands(file, ChangedBox(file, start, below));
    ASSERT_GE(fileItems.size(), 4u) << "the File menu shows Open, Save, Save as and Export";
    desk.Click(kParked);

    // ---- Help over the Project setting window, and its Function help ----
    desk.MoveTo(kParked);
    const ScreenImage closed = desk.ShotWhen(n + "-p03-closed", [&](const ScreenImage& s) {
        return s.Changed(start, below) <= 20;
    });
    const ScreenImage help = openMenu(language.helpTitle, n + "-p04-help", closed, 3);
    const Rect helpBox = ChangedBox(help, closed, below);
    ASSERT_LT(helpBox.left, helpBox.right) << "the Help menu opened";
    const std::vector<std::pair<int, int>> helpItems = TextBands(help, helpBox);
    ASSERT_EQ(helpItems.size(), 3u) << "Control help, Function help and Tutorial show, each whole, over the project "
                                       "settings window: box "
                                    << helpBox.left << "," << helpBox.top << " - " << helpBox.right << ","
                                    << helpBox.bottom;
    // Where the drop-down and the project settings window meet, the drop-down is drawn: the
    // window's pixels there changed (a menu under the window would leave them as they were).
    const Rect overlap{kProjectFrame.left, kProjectFrame.top, std::min(helpBox.right, kProjectFrame.right),
                       std::min(helpBox.bottom, kProjectFrame.bottom)};
    ASSERT_GT(overlap.right - overlap.left, 8) << "the drop-down reaches over the project settings window";
    ASSERT_GT(overlap.bottom - overlap.top, 8) << "the drop-down reaches over the project settings window";
    EXPECT_GT(help.Difference(closed, overlap), 20.0) << "the drop-down is drawn above the project settings window";
    const Point functionHelp{(helpBox.left + helpBox.right) / 2, (helpItems[1].first + helpItems[1].second) / 2};
    desk.Click(functionHelp);
    desk.MoveTo(kParked);
    // The help window stands in the middle of the main window, 34 by 21 lines.
    const Rect helpWindow{330, 280, 700, 480};
    const ScreenImage helpShown = desk.ShotWhen(
        n + "-p05-function-help", [&](const ScreenImage& s) { return s.Difference(closed, helpWindow) > 8.0; });
    EXPECT_GT(helpShown.Difference(closed, helpWindow), 8.0) << "the Function help window shows";

    // ---- a toolbox check toggles ----
    const ScreenImage uncheckedShot = desk.Shot(n + "-p06-before-check");
    desk.Click(kToolboxCheck);
    desk.MoveTo(kParked);
    const ScreenImage checkedShot = desk.ShotWhen(n + "-p07-check", [&](const ScreenImage& s) {
        return s.Changed(uncheckedShot, kToolboxCheckBox) >= 6;
    });
    EXPECT_GE(checkedShot.Changed(uncheckedShot, kToolboxCheckBox), 6) << "the check toggled";
    desk.Click(kToolboxCheck);
    desk.MoveTo(kParked);
    const ScreenImage uncheckedAgain = desk.ShotWhen(n + "-p08-check-again", [&](const ScreenImage& s) {
        return s.Changed(uncheckedShot, kToolboxCheckBox) <= 2;
    });
    EXPECT_LE(uncheckedAgain.Changed(uncheckedShot, kToolboxCheckBox), 2) << "the check toggled back";

    // ---- a picture dropped: the open Help menu whole, above every floating window ----
    // The help window and the tutorial closed, so that the view shows the picture.
    desk.Click(kHelpWindowClose);
    desk.Click(kTutorialClose);
    desk.MoveTo(kParked);
    const ScreenImage empty = desk.Shot(n + "-p09-empty");
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    const ScreenImage dropped = desk.ShotWhen(n + "-p09-dropped", [&](const ScreenImage& s) {
        return s.Count(kFootageList, IsBright) > empty.Count(kFootageList, IsBright) + 20;
    });
    ASSERT_GT(dropped.Count(kFootageList, IsBright), empty.Count(kFootageList, IsBright) + 20)
        << "a footage row in the explorer";
    // Watched in the menu's own box: the picture's blocks appear meanwhile and change the rest.
    desk.Click({language.helpTitle, kBarRow});
    desk.MoveTo(kParked);
    const ScreenImage helpAfterDrop = desk.ShotWhen(n + "-p10-help-after-drop", [&](const ScreenImage& s) {
        return TextBands(s, helpBox).size() == 3 && s.Changed(help, helpBox) <= 40;
    });
    EXPECT_EQ(TextBands(helpAfterDrop, helpBox).size(), 3u) << "each Help item shows whole";
    EXPECT_LE(helpAfterDrop.Changed(help, helpBox), 40) << "the drop-down as it was over the project settings window";
    desk.Click(kParked);

    // ---- a Pen stroke: press, absolute moves, release; saved through File > Save ----
    // The Pen paints on the relief, which the picture's pass builds while the picture shows flat
    // (for long on a busy machine): the pointer waits over the picture until the brush shows.
    desk.Click(kLayerRow);
    desk.MoveTo(kParked);
    desk.ShotSettled(n + "-p10b-layer-current", kViewport); // the view shows the click
    desk.MoveTo(kOnThePicture);
    const ScreenImage brush = desk.ShotWhen(
        n + "-p10c-brush", [&](const ScreenImage& s) { return s.Count(kAroundOnThePicture, IsBrushTinted) >= 40; }, 60s);
    EXPECT_GE(brush.Count(kAroundOnThePicture, IsBrushTinted), 40) << "the Pen's brush shows over the picture";
    desk.Drag(kStrokeFrom, kStrokeTo);
    desk.MoveTo(kParked);
    chooser.Answer(0, project);
    desk.MoveTo(kParked);
    // The menu's items are found by what changed since this shot: taken once the relief is whole
    // and the arrow parked.
    EXPECT_TRUE(program.WaitForRest()) << "the program rests after the stroke";
    const ScreenImage beforeSave = desk.ShotWhen(n + "-p11-before-save", IsArrowParked);
    const ScreenImage fileAgain = openMenu(language.fileTitle, n + "-p12-file-again", beforeSave, 4);
    const std::vector<std::pair<int, int>> items = TextBands(fileAgain, ChangedBox(fileAgain, beforeSave, below));
    ASSERT_GE(items.size(), 4u);
    desk.Click({language.fileTitle, (items[1].first + items[1].second) / 2}); // Save
    desk.MoveTo(kParked);
    for (const auto end = Clock::now() + 20s; !std::filesystem::exists(project) && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    // A save renames its finished temporary over the target: once the name is there, it is whole.
    ASSERT_TRUE(std::filesystem::exists(project)) << chooser.Args() << ReadFile(log);
    const std::string document = ProjectDocument(project);
    const std::string depths = Attribute(document, "PhysicalDepthMap", "values").value_or("");
    EXPECT_TRUE(HasNonZero(depths)) << "the stroke's depths were saved: " << depths;
}

INSTANTIATE_TEST_SUITE_P(Languages, EndToEndPointer, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });
