// The whole program along the road a new user takes, driven only through the X server as a user
// would: started, the tutorial paged and closed, a picture dropped in, its depth painted with the
// Pen and looked at from aside, saved through the desktop's chooser, closed and opened again from
// its file. What the user sees is read back from the server's screen, what the program wrote is
// checked by outside tools.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Emulation.h"
#include "support/EndToEndDesk.h"

using namespace EndToEnd;

namespace {

constexpr Point kLayerRow{40, 620};       // the dropped picture's row in the timeline's layer list
// Along the picture's top edge, from left of it to right of it after F11: the lattice nodes of
// the top row lie on that edge (at 0 and 256 picture pixels), and the Pen changes nodes only.
constexpr Point kStrokeFrom{384, 245}, kStrokeTo{548, 245};
// On the picture below the stroke's line, where the Pen's brush shows once there is relief.
constexpr Point kOnThePicture{466, 300};
constexpr Rect kAroundOnThePicture{kOnThePicture.x - 40, kOnThePicture.y - 40, kOnThePicture.x + 40, kOnThePicture.y + 40};
constexpr Point kViewCorner{200, 480};      // empty view, well away from the picture
constexpr Rect kProgressWindow{410, 346, 615, 422}; // over the empty view below the picture
constexpr Rect kThirdFootageRow{804, 94, 1012, 109}; // the explorer's third footage row
constexpr Rect kExportTabs{kModelTab.x - 60, kModelTab.y - 8, kModelTab.x + 60, kModelTab.y + 8};
// Around the export page's Start exporting button, to see the page come to rest.
constexpr Rect kAroundStartExporting{kStartExporting.x - 80, kStartExporting.y - 40, kStartExporting.x + 80, kStartExporting.y + 40};

// The file a name leads to: its device and inode.
std::pair<dev_t, ino_t> FileIdentity(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Anything but the view's black: the progress window's grey body (dimmed with the disabled tree).
bool IsLit(int r, int g, int b) { return r + g + b > 30; }

// The z of a "Minimum point" or "Maximum point" line of `assimp info`.
std::optional<double> AssimpZ(const std::string& info, const std::string& label)
{
    const size_t at = info.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t open = info.find('(', at), close = info.find(')', at);
    if (open == std::string::npos || close == std::string::npos)
        return std::nullopt;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(info.substr(open + 1, close - open - 1).c_str(), "%lf %lf %lf", &x, &y, &z) != 3)
        return std::nullopt;
    return z;
}

// The name a process runs under; empty once it has gone.
std::string ProcessName(pid_t pid)
{
    std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

} // namespace

TEST(EndToEnd, NewUserDropsSavesReopensAndQuits)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    // Processes orphaned below the program come to this process instead of the system's first.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Desk desk;
    ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
    Chooser chooser;
    TestSupport::TempFolder folder;
    const std::string home = folder.File("home"), work = folder.File("work"), elsewhere = folder.File("elsewhere");
    for (const std::string& f : {home, work, elsewhere, work + "/pictures", work + "/projects"})
        std::filesystem::create_directories(f);
    const std::string picture = work + "/pictures/pattern.png";
    WriteFile(picture, PatternPng());
    const std::string project = work + "/projects/road.ostprj";
    const auto env = [&](const std::string& lang) { return UserEnvironment(lang, home, chooser); };

    // ---- the first start: splash, tutorial, project settings and the red hint ----
    const std::string firstLog = folder.File("first.log");
    std::optional<Program> program;
    program.emplace(env("en_US.UTF-8"), work, firstLog, std::vector<std::string>{});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(firstLog);
    // The splash shows for its first five seconds while the rest comes up: the shots are taken
    // until each of them has shown, in one shot or another.
    bool splash = false, redHint = false, page = false, projectWindow = false;
    desk.ShotWhen("01-start", [&](const ScreenImage& s) {
        splash = splash || s.Count(kSplashPicture, IsSky) > 300;
        redHint = redHint || s.Count(kHint, IsRed) > 100;
        page = page || s.Count(kPageLabel, IsBright) > 20;
        projectWindow = projectWindow || s.Count(kProjectWindow, IsBright) > 200;
        return splash && redHint && page && projectWindow;
    }, kFirstPictureLimit);
    EXPECT_TRUE(splash) << "the splash shows its pictures";
    EXPECT_TRUE(redHint) << "the hint asks for the project settings in red";
    EXPECT_TRUE(page) << "the tutorial shows its page";
    EXPECT_TRUE(projectWindow) << "the project settings window is open";

    const ScreenImage afterSplash = desk.ShotWhen("02-after-splash", [](const ScreenImage& s) {
        return s.Count(kSplashPicture, IsSky) < 20 && s.Count(kTutorialTop, IsBright) > 300;
    });
    EXPECT_LT(afterSplash.Count(kSplashPicture, IsSky), 20) << "the splash has gone after 5 s";
    EXPECT_GT(afterSplash.Count(kTutorialTop, IsBright), 300) << "the tutorial is open";

    desk.Click(kTutorialNext);
    const ScreenImage second = desk.ShotWhen("03-tutorial-next", [&](const ScreenImage& s) {
        return s.Changed(afterSplash, kPageNumber) >= 5 && s.Difference(afterSplash, kTutorialPage) > 5.0;
    });
    EXPECT_GE(second.Changed(afterSplash, kPageNumber), 5) << "the page number changed";
    EXPECT_LE(second.Changed(afterSplash, kPageTotal), 3) << "out of the same ten pages";
    EXPECT_GT(second.Difference(afterSplash, kTutorialPage), 5.0) << "the next page shows";

    desk.Click(kTutorialClose);

    // ---- the screen size typed in, undone and redone ----
    const ScreenImage beforeTyping = desk.ShotWhen(
        "04a-before-typing", [](const ScreenImage& s) { return s.Count(kTutorialTop, IsBright) < 20; });
    desk.Click(kScreenWidthField);
    desk.Key("ctrl+a");
    desk.Type("320");
    desk.Key("Return");
    // The field shows what is typed in red until Return takes it, and the selected old value over a
    // white band (about 300 bright pixels; the value alone has under 100).
    const auto taken = [&](const ScreenImage& s) {
        return s.Changed(beforeTyping, kScreenWidthField.Area()) >= 30 && s.Count(kScreenWidthField.Area(), IsRed) == 0 &&
               s.Count(kScreenWidthField.Area(), IsBright) < 150;
    };
    const ScreenImage typed = desk.ShotWhen("04b-typed", taken);
    EXPECT_GE(typed.Changed(beforeTyping, kScreenWidthField.Area()), 30) << "the field shows 320";
    EXPECT_TRUE(taken(typed)) << "Return took 320";
    desk.Key("ctrl+z");
    const ScreenImage typingUndone = desk.ShotWhen("04c-typing-undone", [&](const ScreenImage& s) {
        return s.Changed(beforeTyping, kScreenWidthField.Area()) <= 20 && s.Changed(typed, kScreenWidthField.Area()) >= 30;
    });
    // (The caret may blink in the field.)
    EXPECT_LE(typingUndone.Changed(beforeTyping, kScreenWidthField.Area()), 20) << "Ctrl+Z shows 1920 again";
    EXPECT_GE(typingUndone.Changed(typed, kScreenWidthField.Area()), 30) << "Ctrl+Z shows 1920 again";
    desk.Key("ctrl+y");
    const ScreenImage typingRedone = desk.ShotWhen("04d-typing-redone", [&](const ScreenImage& s) {
        return s.Changed(typed, kScreenWidthField.Area()) <= 20 && s.Changed(beforeTyping, kScreenWidthField.Area()) >= 30;
    });
    EXPECT_LE(typingRedone.Changed(typed, kScreenWidthField.Area()), 20) << "Ctrl+Y shows 320 again";
    EXPECT_GE(typingRedone.Changed(beforeTyping, kScreenWidthField.Area()), 30) << "Ctrl+Y shows 320 again";

    desk.Click(kProjectWindowClose);
    desk.Enter(kParked);
    const ScreenImage closed = desk.ShotWhen("04-windows-closed", [](const ScreenImage& s) {
        return s.Count(kHint, IsRed) == 0 && s.Count(kHint, IsWhite) > 100 && s.Count(kProjectWindow, IsBright) < 20;
    });
    EXPECT_EQ(closed.Count(kHint, IsRed), 0) << "no red hint once the windows are closed";
    EXPECT_GT(closed.Count(kHint, IsWhite), 100) << "the hint is white";
    EXPECT_LT(closed.Count(kProjectWindow, IsBright), 20) << "the project settings window has gone";
    EXPECT_LT(closed.Count(kTutorialTop, IsBright), 20) << "the tutorial has gone";
    EXPECT_LT(closed.Count(kTutorialPage, IsBright), 20) << "the tutorial has gone";

    // ---- the picture dropped in, undone and redone ----
    const ScreenImage empty = closed;
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    // The picture's blocks appear one by one: the shot waits for two of its quarters.
    const ScreenImage dropped = desk.ShotWhen("05-dropped", [&](const ScreenImage& s) {
        return s.Count(kViewport, IsPatternMagenta) > 500 && s.Count(kViewport, IsPatternGreen) > 500 &&
               s.Count(kFootageList, IsBright) > empty.Count(kFootageList, IsBright) + 20 &&
               s.Count(kLayerList, IsBright) > empty.Count(kLayerList, IsBright) + 20;
    });
    EXPECT_GT(dropped.Count(kFootageList, IsBright), empty.Count(kFootageList, IsBright) + 20)
        << "a footage row in the explorer";
    EXPECT_GT(dropped.Count(kLayerList, IsBright), empty.Count(kLayerList, IsBright) + 20)
        << "a layer row in the timeline";
    EXPECT_GT(dropped.Count(kViewport, IsPatternGreen), 500) << "the view shows the picture";
    EXPECT_GT(dropped.Count(kViewport, IsPatternMagenta), 500) << "the view shows the picture";

    // Undo and redo wait while the view is rebuilt: the shots are taken until it shows them.
    desk.Key("ctrl+z");
    const ScreenImage undone = desk.ShotWhen("06-drop-undone", [&](const ScreenImage& s) {
        return s.Count(kViewport, IsPatternGreen) < 20 && s.Difference(empty, kLayerList) < 1.0;
    });
    EXPECT_LT(undone.Count(kViewport, IsPatternGreen), 20) << "Ctrl+Z took the picture out";
    EXPECT_LT(undone.Difference(empty, kFootageList), 1.0) << "the footage row has gone";
    EXPECT_LT(undone.Difference(empty, kLayerList), 1.0) << "the layer row has gone";
    desk.Key("ctrl+y");
    // The picture shows from a coarse preview until its tiles are uploaded: the shot compared with
    // the reopened project's waits for them.
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the redo";
    const ScreenImage redone = desk.ShotWhen("07-drop-redone", [&](const ScreenImage& s) {
        return s.Count(kViewport, IsPatternGreen) > 500 && s.Difference(dropped, kLayerList) < 1.0;
    });
    EXPECT_GT(redone.Count(kViewport, IsPatternGreen), 500) << "Ctrl+Y put the picture back";
    EXPECT_LT(redone.Difference(dropped, kFootageList), 1.0) << "the footage row is back";
    EXPECT_LT(redone.Difference(dropped, kLayerList), 1.0) << "the layer row is back";

    // ---- a stroke with the Pen, seen with the camera stepped aside, undone and redone ----
    // The view takes a while to show the undo or redo: the shots are taken until it does.
    // (An undo or redo's pass and its uploads take many seconds on a busy machine.)
    const auto shotUntil = [&](const std::string& name, auto done) { return desk.ShotWhen(name, done, 60s); };
    desk.Click(kLayerRow);
    desk.MoveTo(kParked);
    const ScreenImage current = desk.ShotWhen("07a-layer-current", [&](const ScreenImage& s) {
        return s.Count(kViewport, IsWhite) > redone.Count(kViewport, IsWhite) + 200;
    });
    // (Its lattice's lines run through the view.)
    EXPECT_GT(current.Count(kViewport, IsWhite), redone.Count(kViewport, IsWhite) + 200)
        << "a click on the layer's row makes it the one the tools work on";
    // The Pen paints on the relief, which a pass builds after the redo while the picture shows
    // flat meanwhile (for long on a busy machine): a stroke before it finds nothing under the
    // brush. As a user does, the pointer waits over the picture until the brush shows there.
    desk.MoveTo(kOnThePicture);
    const ScreenImage brush = desk.ShotWhen(
        "07a2-brush", [&](const ScreenImage& s) { return s.Count(kAroundOnThePicture, IsBrushTinted) >= 40; }, 60s);
    EXPECT_GE(brush.Count(kAroundOnThePicture, IsBrushTinted), 40) << "the Pen's brush shows over the picture";
    desk.Drag(kStrokeFrom, kStrokeTo);
    desk.MoveTo(kParked);
    // The relief follows the stroke through passes that can leave the view the same for seconds
    // on a busy machine: the shots that the undo and redo are compared with wait until the
    // program has done them.
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the stroke";
    const ScreenImage stroked = desk.ShotSettled("07b-stroked", kViewport);
    // From where the picture was taken the relief lies along the lines of sight: a step aside
    // (Shift) and a turn back (Ctrl) show it.
    desk.Hold("shift", kViewCorner, {kViewCorner.x + 200, kViewCorner.y});
    desk.Hold("ctrl", kViewCorner, {kViewCorner.x - 20, kViewCorner.y});
    desk.MoveTo(kParked);
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the camera moved";
    const ScreenImage aside = desk.ShotWhen("07c-aside", [&](const ScreenImage& s) { return s.Changed(stroked, kViewport) > 300; });
    EXPECT_GT(aside.Changed(stroked, kViewport), 300) << "the camera moved";
    desk.Key("ctrl+z");
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the stroke's undo";
    const ScreenImage strokeUndone =
        shotUntil("07d-stroke-undone", [&](const ScreenImage& s) { return s.Changed(aside, kViewport) >= 300; });
    EXPECT_GE(strokeUndone.Changed(aside, kViewport), 300) << "Ctrl+Z took the stroke's relief away";
    EXPECT_GT(strokeUndone.Count(kViewport, IsPatternGreen), 500) << "Ctrl+Z undid the stroke, not the picture";
    desk.Key("ctrl+y");
    const ScreenImage strokeRedone =
        shotUntil("07e-stroke-redone", [&](const ScreenImage& s) { return s.Changed(aside, kViewport) <= 10; });
    EXPECT_LE(strokeRedone.Changed(aside, kViewport), 10) << "Ctrl+Y brought the relief back";
    EXPECT_GE(strokeRedone.Changed(strokeUndone, kViewport), 300) << "Ctrl+Y brought the relief back";

    // ---- saved: the first time through the chooser, the second at once ----
    desk.Enter(kViewCorner);
    desk.Key("F11");
    desk.MoveTo(kParked);
    const ScreenImage beforeSave =
        desk.ShotWhen("08-before-save", [&](const ScreenImage& s) { return s.Changed(stroked, kViewport) <= 20; });
    EXPECT_LE(beforeSave.Changed(stroked, kViewport), 20) << "F11 put the camera back";
    chooser.Answer(0, project);
    // The save is over within a few frames: the progress window is watched for, not shot.
    const int quiet = beforeSave.Count(kProgressWindow, IsLit);
    std::future<bool> progress = desk.Watch(kProgressWindow, IsLit, quiet + 5000, 20s);
    desk.Key("ctrl+s");
    // The project appears under its name only once it has been written whole.
    for (const auto end = Clock::now() + 20s; !std::filesystem::exists(project) && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(progress.get()) << "the progress window showed while the project was saved";
    ASSERT_TRUE(std::filesystem::exists(project)) << chooser.Args() << ReadFile(firstLog);
    EXPECT_EQ(chooser.Calls(), 1u);
    EXPECT_NE(chooser.Args().find("--save"), std::string::npos) << chooser.Args();
    EXPECT_EQ(UnzipList(project), "Project.xml\n");
    const Platform::ProcessResult test = RunTool({"unzip", "-t", project}, Platform::StandardError::kCollected);
    EXPECT_EQ(test.exitStatus, 0) << test.output;
    const std::string document = ProjectDocument(project);
    EXPECT_NE(document.find("<Header"), std::string::npos) << document.substr(0, 400);
    EXPECT_EQ(Attribute(document, "DrawImage", "fileName").value_or("(none)"), "../pictures/pattern.png");
    const std::string depths = Attribute(document, "PhysicalDepthMap", "values").value_or("");
    EXPECT_TRUE(HasNonZero(depths)) << "the stroke's depths were saved: " << depths;
    const ScreenImage saved =
        desk.ShotWhen("09-saved", [&](const ScreenImage& s) { return s.Difference(beforeSave, kViewport) < 2.0; });
    EXPECT_LT(saved.Difference(beforeSave, kViewport), 2.0) << "the progress window has gone";
    if (const char* keep = std::getenv("OSTREL_TEST_OUTPUT"))
        std::filesystem::copy_file(project, std::string(keep) + "/road.ostprj",
                                   std::filesystem::copy_options::overwrite_existing);

    // Saving under a name chosen in the chooser keeps the work marked modified: closing now asks,
    // and Cancel keeps the program and the mark.
    desk.Close();
    const ScreenImage askedAfterSaveAs = desk.ShotWhen(
        "09a-asked-after-save-as", [&](const ScreenImage& s) { return s.Changed(saved, kQuestion) >= 300; }, 5s);
    EXPECT_GE(askedAfterSaveAs.Changed(saved, kQuestion), 300) << "still modified after the save through the chooser";
    desk.Click(kQuestionCancel);
    desk.MoveTo(kParked);
    const ScreenImage keptAfterSaveAs = desk.ShotWhen(
        "09b-kept-after-save-as", [&](const ScreenImage& s) { return s.Changed(saved, kQuestion) <= 40; }, 5s);
    EXPECT_LE(keptAfterSaveAs.Changed(saved, kQuestion), 40) << "Cancel took the question away";
    EXPECT_FALSE(program->WaitForExit(0ms)) << "Cancel keeps the program running";

    // A save renames a new file over the old one: the name then leads to another file.
    const auto firstSave = FileIdentity(project);
    desk.Key("ctrl+s");
    for (const auto end = Clock::now() + 20s; FileIdentity(project) == firstSave && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(FileIdentity(project), firstSave) << "the second Ctrl+S saved";
    EXPECT_EQ(chooser.Calls(), 1u) << "the second Ctrl+S saved without asking";

    desk.Close();
    std::optional<int> status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "the saved project did not close:\n" << ReadFile(firstLog);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(chooser.Calls(), 1u) << "closing the saved project asked nothing";
    program.reset();

    // ---- opened again from another folder with the project as the argument ----
    const std::string secondLog = folder.File("second.log");
    program.emplace(env("en_US.UTF-8"), elsewhere, secondLog, std::vector<std::string>{project});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(secondLog);
    // The project's pictures are read and their relief built behind the splash: long on a busy machine.
    const ScreenImage reopened = desk.ShotWhen(
        "10-reopened",
        [&](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) < 20 && s.Changed(redone, kPictureArea) <= 40; },
        kFirstPictureLimit);
    EXPECT_LT(reopened.Count(kSplashPicture, IsSky), 20) << "the splash has gone";
    EXPECT_LT(reopened.Count(kTutorialTop, IsBright), 20) << "no tutorial on a later start";
    // Compared with the view before the stroke and without the lattice's lines: no depth layer is
    // current after opening, and from the reset camera the relief lies along the lines of sight.
    EXPECT_LE(reopened.Changed(redone, kPictureArea), 40) << "the view shows the saved work as it was";
    EXPECT_GT(reopened.Count(kPictureArea, IsPatternGreen), 1000) << "the view shows the saved work";

    // ---- the model exported through File > Export, Model tab ----
    const std::string model = elsewhere + "/model.obj";
    chooser.Answer(0, model);
    desk.Click(kFileMenu);
    desk.Click(kExportItem);
    desk.ShotWhen("10a-export-window", [&](const ScreenImage& s) { return s.Difference(reopened, kExportTabs) > 5.0; });
    desk.Click(kModelTab);
    desk.ShotSettled("10b-model-tab", kAroundStartExporting);
    desk.Wheel(kExportPage, 10);
    // The page scrolls over frames: the button is clicked where it has come to rest.
    desk.ShotSettled("10c-model-page-scrolled", kAroundStartExporting);
    desk.Click(kStartExporting);
    const std::string texture = elsewhere + "/model/pattern.png";
    // Each file appears under its name once written whole.
    const auto exported = [&] {
        return std::filesystem::exists(model) && std::filesystem::exists(elsewhere + "/model.mtl") &&
               std::filesystem::exists(texture);
    };
    for (const auto end = Clock::now() + 30s; !exported() && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(chooser.Calls(), 2u) << chooser.Args();
    const Platform::ProcessResult info =
        RunTool({"timeout", "60", "assimp", "info", model, "-r"}, Platform::StandardError::kCollected);
    EXPECT_EQ(info.exitStatus, 0) << info.output;
    EXPECT_EQ(TestSupport::AssimpCount(info.output, "Faces"), 320 * 180) << info.output;
    EXPECT_EQ(TestSupport::AssimpCount(info.output, "Materials"), 2) << "the picture's and assimp's default";
    EXPECT_NE(info.output.find("'DefaultMaterial'"), std::string::npos) << info.output;
    const std::optional<double> nearest = AssimpZ(info.output, "Minimum point");
    const std::optional<double> farthest = AssimpZ(info.output, "Maximum point");
    ASSERT_TRUE(nearest && farthest) << info.output;
    EXPECT_GT(*farthest - *nearest, 0.0) << "the stroke's relief reached the model:\n" << info.output;
    const std::string mtl = ReadFile(elsewhere + "/model.mtl");
    EXPECT_NE(mtl.find("map_Kd " + texture), std::string::npos) << mtl;
    const Platform::ProcessResult check = RunTool({"pngcheck", texture}, Platform::StandardError::kCollected);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    desk.Click(kExportWindowClose);

    // ---- bad files dropped: a corrupt picture beside a good one, a truncated project ----
    const std::string savedBytes = ReadFile(project);
    const std::string broken = work + "/pictures/broken.png";
    WriteFile(broken, PatternPng().substr(0, 60));
    const std::string truncated = elsewhere + "/truncated.ostprj";
    WriteFile(truncated, savedBytes.substr(0, savedBytes.size() / 2));
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {broken, picture}), "");
    const int oneRow = reopened.Count(kFootageList, IsBright);
    // The corrupt one is listed too, as a footage whose picture cannot be read, in the second row:
    // the good one is the third. The list is shot for the comparisons below once the corrupt
    // picture has been read (the log says so) and two shots in a row show it the same: its row
    // may change when its picture is found unreadable, and that comes a while later on a busy machine.
    for (const auto end = Clock::now() + 60s;
         ReadFile(secondLog).find("The picture could not be read: " + broken) == std::string::npos && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    desk.ShotWhen("11-modified", [&](const ScreenImage& s) { return s.Count(kThirdFootageRow, IsBright) >= oneRow - oneRow / 5; });
    // (The question compared with this shot covers the good picture's lower edge.)
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the drop";
    const ScreenImage modified = desk.ShotSettled("11-modified", kFootageList);
    EXPECT_GE(modified.Count(kThirdFootageRow, IsBright), oneRow - oneRow / 5) << "the good picture was added";
    EXPECT_GE(modified.Count(kFootageList, IsBright), 3 * oneRow - oneRow / 2) << "both dropped files are listed";
    EXPECT_FALSE(program->WaitForExit(0ms)) << ReadFile(secondLog);

    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {truncated}), "");
    const ScreenImage askedOnDrop = desk.ShotWhen(
        "11a-asked-on-drop", [&](const ScreenImage& s) { return s.Changed(modified, kQuestion) >= 300; }, 5s);
    EXPECT_GE(askedOnDrop.Changed(modified, kQuestion), 300) << "opening another project asks first";
    desk.Click(kQuestionNo);
    desk.MoveTo(kParked);
    for (const auto end = Clock::now() + 10s;
         ReadFile(secondLog).find("Opening the project failed") == std::string::npos && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(ReadFile(secondLog).find("Opening the project failed: " + truncated), std::string::npos)
        << ReadFile(secondLog);
    // The log says so before the open's progress window has gone (the list shows dimmed under it).
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the refused project";
    const ScreenImage workKept = desk.Shot("11b-work-kept");
    EXPECT_LE(workKept.Changed(modified, kFootageList), 10) << "the work stays";
    EXPECT_GT(workKept.Count(kPictureArea, IsPatternGreen), 1000) << "the work stays";

    // ---- closing with unsaved changes: Cancel keeps everything, No ends without saving ----
    desk.Close();
    const ScreenImage asked =
        desk.ShotWhen("12-asked", [&](const ScreenImage& s) { return s.Changed(modified, kQuestion) >= 300; }, 5s);
    EXPECT_GE(asked.Changed(modified, kQuestion), 300) << "closing with changes asks";
    desk.Click(kQuestionCancel);
    EXPECT_FALSE(program->WaitForExit(1500ms)) << "Cancel keeps the program running";
    desk.MoveTo(kParked);
    const ScreenImage cancelled =
        desk.ShotWhen("13-cancelled", [&](const ScreenImage& s) { return s.Changed(modified, kQuestion) <= 40; });
    EXPECT_LE(cancelled.Changed(modified, kQuestion), 40) << "the question has gone";
    desk.Close();
    const ScreenImage askedAgain = desk.ShotWhen(
        "14-asked-again", [&](const ScreenImage& s) { return s.Changed(modified, kQuestion) >= 300; }, 5s);
    EXPECT_GE(askedAgain.Changed(modified, kQuestion), 300) << "still modified: a second close asks again";
    const std::set<pid_t> children = TestSupport::Descendants(program->Pid());
    desk.Click(kQuestionNo);
    status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "No did not end the program:\n" << ReadFile(secondLog);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(children.empty()) << children.size() << " processes below the program";
    for (pid_t child : children)
        EXPECT_TRUE(TestSupport::GoneWithin(child, 10s)) << "process " << child << " was left behind";
    // What the program started and left running came to this process when it ended (a subreaper):
    // nothing may be here but the test's own X server.
    int servers = 0;
    for (pid_t left : TestSupport::Descendants(getpid())) {
        if (left != getpid()) {
            EXPECT_EQ(ProcessName(left), "Xvfb") << "process " << left << " outlived the program";
            servers += ProcessName(left) == "Xvfb" ? 1 : 0;
        }
    }
    EXPECT_EQ(servers, 1) << "the walk below this process finds its X server";
    EXPECT_EQ(ReadFile(project), savedBytes) << "No left the project file as it was";
    EXPECT_EQ(chooser.Calls(), 2u) << "No asked for no file";

    // ---- a truncated project as the argument: an empty project without a path ----
    const std::string thirdLog = folder.File("third.log");
    program.emplace(env("en_US.UTF-8"), elsewhere, thirdLog, std::vector<std::string>{truncated});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(thirdLog);
    // Once the splash has gone the load has ended one way or the other.
    const ScreenImage emptyProject = desk.ShotWhen("15-truncated-argument", [&](const ScreenImage& s) {
        return s.Count(kSplashPicture, IsSky) < 20 &&
               ReadFile(thirdLog).find("Opening the project failed") != std::string::npos;
    });
    EXPECT_FALSE(program->WaitForExit(0ms)) << "the program runs on:\n" << ReadFile(thirdLog);
    EXPECT_LT(emptyProject.Count(kViewport, IsPatternGreen), 20) << "nothing of the project shows";
    EXPECT_NE(ReadFile(thirdLog).find("Opening the project failed: " + truncated), std::string::npos)
        << "the failure is logged with the file's name:\n" << ReadFile(thirdLog);
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    const ScreenImage droppedAgain = desk.ShotWhen(
        "15a-dropped", [](const ScreenImage& s) { return s.Count(kViewport, IsPatternGreen) > 500; });
    EXPECT_GT(droppedAgain.Count(kViewport, IsPatternGreen), 500) << "the picture went into the empty project";
    // A folder that cannot be made, root or not: its parent is a regular file.
    const std::string underAFile = picture + "/road.ostprj";
    chooser.Answer(0, underAFile);
    desk.Enter(kParked);
    desk.Key("ctrl+s"); // no path: the chooser asks
    for (const auto end = Clock::now() + 10s; chooser.Calls() < 3 && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(chooser.Calls(), 3u) << "the project has no path, so saving asks for one";
    for (const auto end = Clock::now() + 10s;
         ReadFile(thirdLog).find("Saving the project failed") == std::string::npos && Clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(ReadFile(thirdLog).find("Saving the project failed"), std::string::npos) << "the failure is logged";
    EXPECT_FALSE(program->WaitForExit(0ms)) << "a failed save quits nothing:\n" << ReadFile(thirdLog);
    EXPECT_FALSE(std::filesystem::exists(underAFile));
    EXPECT_TRUE(program->WaitForRest()) << "the program rests after the failed save";
    const ScreenImage failedSave = desk.Shot("16-failed-save");
    EXPECT_GT(failedSave.Count(kViewport, IsPatternGreen), 500) << "the work stays";
    // The pointer has not moved since the chooser closed over the window: the keys reach the
    // program all the same.
    desk.Key("ctrl+z");
    const ScreenImage keysBack = desk.ShotWhen(
        "16a-keys-after-chooser", [](const ScreenImage& s) { return s.Count(kViewport, IsPatternGreen) < 20; }, 10s);
    EXPECT_LT(keysBack.Count(kViewport, IsPatternGreen), 20) << "Ctrl+Z after the chooser undid the drop";
    desk.Key("ctrl+y");
    const ScreenImage dropBack = desk.ShotWhen(
        "16b-drop-back", [](const ScreenImage& s) { return s.Count(kViewport, IsPatternGreen) > 500; }, 10s);
    EXPECT_GT(dropBack.Count(kViewport, IsPatternGreen), 500) << "Ctrl+Y put the work back";
    desk.Close();
    const ScreenImage stillModified = desk.ShotWhen(
        "17-still-modified", [&](const ScreenImage& s) { return s.Changed(failedSave, kQuestion) >= 300; }, 5s);
    EXPECT_GE(stillModified.Changed(failedSave, kQuestion), 300) << "still modified after the failed save";
    desk.Click(kQuestionNo);
    status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "the empty project did not close:\n" << ReadFile(thirdLog);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(ReadFile(project), savedBytes);

    if (HasFailure())
        ADD_FAILURE() << "the first run's log:\n" << ReadFile(firstLog) << "the second run's log:\n" << ReadFile(secondLog)
                      << "the third run's log:\n" << ReadFile(thirdLog);
}
