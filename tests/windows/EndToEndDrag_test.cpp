// Drags that slide past the window's edge, worked as a user with a tablet, a touch screen or a
// remote desktop works them: absolute moves (`xdotool mousemove X Y`), a press and a release, on a
// screen larger than the window so that the pointer can leave it. A Pen stroke that leaves the
// window ends there, and its button brought back held presses again: a second stroke paints where
// it comes back, and each Ctrl+Z takes one of them away; a list's scroll thumb dragged past the
// window's bottom edge goes on following the pointer out there.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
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
// Two nodes of the dropped picture's lattice on its top edge (the Pen changes nodes only), as the
// project's first settings show it: the lattice's nodes (0, 0) and (1, 0), 256 picture pixels
// apart.
constexpr Point kFirstNode{425, 255}, kSecondNode{509, 255};
constexpr Point kAlongTheEdge{465, 255}; // between them, on the lattice
// On the picture below the stroke's line, where the Pen's brush shows once there is relief.
constexpr Point kOnThePicture{477, 300};

// The rows of the timeline's list of layers (names and symbols), the thumb of its scroll bar once
// fifteen layers are listed, and a place on that thumb; a row's text changes this many pixels.
constexpr Rect kLayerRows{8, 614, 345, 746};
constexpr Rect kLayerThumb{353, 626, 362, 690};
constexpr Point kOnTheThumb{357, 640};
constexpr int kRowsChanged = 100;

Rect Around(Point p, int half) { return {p.x - half, p.y - half, p.x + half, p.y + half}; }

// Whether the Pen's brush shows at p.
bool BrushAt(const ScreenImage& s, Point p) { return s.Count(Around(p, 40), IsBrushTinted) >= 40; }

// Whether the program's arrow came to p or went from it: its box there changed from before.
bool ArrowAt(const ScreenImage& s, const ScreenImage& before, Point p)
{
    return s.Changed(before, {p.x - 2, p.y - 2, p.x + 14, p.y + 22}) >= 25;
}

// The file a name leads to: its device and inode.
std::pair<dev_t, ino_t> FileIdentity(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

void Xdo(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    EXPECT_EQ(RunTool(command).exitStatus, 0) << args[0];
}

// A small picture of one colour, cheap for the program to build relief for.
std::string PlainPng()
{
    constexpr uint32_t w = 16, h = 16;
    const std::vector<uint8_t> rgb(size_t(w) * h * 3, 200);
    const std::vector<uint8_t> png = TestSupport::WriteWithLibpng(rgb, w, h);
    return std::string(png.begin(), png.end());
}

} // namespace

TEST(EndToEndDrag, PastTheWindowsEdgeAStrokeEndsAndAnotherBeginsWhereItComesBackAndAScrollThumbFollows)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    Desk desk;
    ASSERT_TRUE(desk.Ok()) << "Xvfb did not start";
    Chooser chooser;
    TestSupport::TempFolder folder;
    const std::string home = folder.File("home"), work = folder.File("work");
    for (const std::string& f : {home, work, work + "/pictures", work + "/projects"})
        std::filesystem::create_directories(f);
    const std::string picture = work + "/pictures/pattern.png";
    WriteFile(picture, PatternPng());
    const std::string project = work + "/projects/drag.ostprj";
    const std::string log = folder.File("program.log");
    Program program(UserEnvironment("en_US.UTF-8", home, chooser), work, log, {});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(log);
    const ScreenImage splash = desk.ShotWhen(
        "d00-splash", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) > 300; }, kFirstPictureLimit);
    ASSERT_GT(splash.Count(kSplashPicture, IsSky), 300) << "the splash did not show:\n" << ReadFile(log);
    desk.Click(kSplashClick);
    // The tutorial closed, so that the view shows the picture.
    desk.Click(kTutorialClose);
    desk.MoveTo(kParked);
    const ScreenImage empty =
        desk.ShotWhen("d01-start", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) < 20; });
    ASSERT_LT(empty.Count(kSplashPicture, IsSky), 20) << "a click on the splash took it away";

    // ---- a Pen stroke out of the window and back, its button held all along ----
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), {picture}), "");
    const ScreenImage dropped = desk.ShotWhen("d02-dropped", [&](const ScreenImage& s) {
        return s.Count(kFootageList, IsBright) > empty.Count(kFootageList, IsBright) + 20;
    });
    ASSERT_GT(dropped.Count(kFootageList, IsBright), empty.Count(kFootageList, IsBright) + 20)
        << "a footage row in the explorer";
    desk.Click(kLayerRow);
    desk.MoveTo(kParked);
    desk.ShotSettled("d03-layer-current", kViewport);
    // The Pen paints on the relief, which the picture's pass builds while the picture shows flat
    // (for long on a busy machine): the pointer waits over the picture until the brush shows.
    desk.MoveTo(kOnThePicture);
    const ScreenImage brush =
        desk.ShotWhen("d04-brush", [&](const ScreenImage& s) { return BrushAt(s, kOnThePicture); }, 60s);
    ASSERT_TRUE(BrushAt(brush, kOnThePicture)) << "the Pen's brush shows over the picture";

    // Pressed on the first node, moved along the edge and out over the window's top edge, moved
    // about out there for many frames (the mouse kept by the buttons pressed since the last frame
    // instead of the buttons held would be given back after three of them) and back in on the
    // second node, the button held all along: the stroke ends where it leaves, and the button
    // back over the view presses again, so that a new stroke paints where it comes back. Each
    // place is waited on until the program has drawn its arrow there (or taken it away), so that
    // the frames see the strokes in order.
    const ScreenImage onThePicture = desk.Shot("d05-on-the-picture");
    desk.MoveTo(kFirstNode);
    const ScreenImage atFirst = desk.ShotWhen(
        "d05-at-first-node", [&](const ScreenImage& s) { return ArrowAt(s, onThePicture, kFirstNode); });
    ASSERT_TRUE(ArrowAt(atFirst, onThePicture, kFirstNode));
    Xdo({"mousedown", "1"});
    desk.MoveTo(kAlongTheEdge);
    const ScreenImage along =
        desk.ShotWhen("d06-along", [&](const ScreenImage& s) { return ArrowAt(s, atFirst, kAlongTheEdge); });
    EXPECT_TRUE(ArrowAt(along, atFirst, kAlongTheEdge)) << "the stroke went on along the edge";
    desk.MoveTo({kAlongTheEdge.x, -40});
    const ScreenImage out =
        desk.ShotWhen("d07-out", [&](const ScreenImage& s) { return ArrowAt(s, along, kAlongTheEdge); });
    EXPECT_TRUE(ArrowAt(out, along, kAlongTheEdge)) << "the arrow left with the pointer";
    for (int x = kAlongTheEdge.x; x <= kSecondNode.x + 60; x += 15)
        desk.MoveTo({x, -40 - (x % 4) * 10});
    std::this_thread::sleep_for(1s);
    desk.MoveTo({kSecondNode.x, -40});
    desk.MoveTo(kSecondNode);
    const ScreenImage back =
        desk.ShotWhen("d08-back", [&](const ScreenImage& s) { return ArrowAt(s, out, kSecondNode); });
    EXPECT_TRUE(ArrowAt(back, out, kSecondNode)) << "the pointer came back on the second node";
    Xdo({"mouseup", "1"});
    desk.MoveTo(kParked);
    EXPECT_TRUE(program.WaitForRest()) << "the program rests after the stroke";

    // Saved after the strokes and after each Ctrl+Z: the depths of the nodes where the stroke was
    // pressed and where it came back (the nodes in row order over the lattice's region {x, y, w, h}).
    struct Saved {
        std::string values;
        double pressed = 0.0, cameBack = 0.0;
    };
    const auto save = [&](const char* step) {
        const auto last = FileIdentity(project);
        desk.Key("ctrl+s");
        for (const auto end = Clock::now() + 30s; FileIdentity(project) == last && Clock::now() < end;)
            std::this_thread::sleep_for(100ms);
        Saved saved;
        EXPECT_NE(FileIdentity(project), last) << step << ": Ctrl+S saved\n" << chooser.Args() << ReadFile(log);
        const std::string document = ProjectDocument(project);
        saved.values = Attribute(document, "PhysicalDepthMap", "values").value_or("");
        const std::vector<double> depths = Numbers(saved.values);
        const std::vector<double> region =
            Numbers(Attribute(document, "DepthMap", "physicalDepthMapRegion").value_or(""));
        EXPECT_EQ(region.size(), 4u) << step << ": " << document;
        const auto depthOnTopEdge = [&](int node) {
            if (region.size() != 4)
                return 0.0;
            const double index = (0 - region[1]) * region[2] + (node - region[0]);
            return index >= 0 && index < double(depths.size()) ? depths[size_t(index)] : 0.0;
        };
        saved.pressed = depthOnTopEdge(0);
        saved.cameBack = depthOnTopEdge(1);
        return saved;
    };
    chooser.Answer(0, project);
    const Saved stroked = save("after the strokes");
    EXPECT_NE(stroked.pressed, 0.0) << "the stroke painted where it was pressed: " << stroked.values;
    EXPECT_NE(stroked.cameBack, 0.0) << "a stroke painted where it came back: " << stroked.values;

    // The first Ctrl+Z takes away the stroke after the return, the second the one before.
    desk.Key("ctrl+z");
    EXPECT_TRUE(program.WaitForRest()) << "the program rests after the first undo";
    const Saved once = save("after one Ctrl+Z");
    EXPECT_NE(once.pressed, 0.0) << "the stroke before the return stays: " << once.values;
    EXPECT_EQ(once.cameBack, 0.0) << "the stroke after the return was one undo step: " << once.values;
    desk.Key("ctrl+z");
    EXPECT_TRUE(program.WaitForRest()) << "the program rests after the second undo";
    const Saved twice = save("after two Ctrl+Z");
    EXPECT_FALSE(twice.values.empty()) << "the picture's depth map was saved";
    EXPECT_FALSE(HasNonZero(twice.values)) << "two Ctrl+Z took both strokes away: " << twice.values;

    // ---- a list's scroll thumb dragged past the window's bottom edge ----
    // Pictures enough for more layers than the timeline's list shows: small ones, quick to build.
    std::vector<std::string> more;
    for (int i = 10; i < 24; ++i) {
        more.push_back(work + "/pictures/plain" + std::to_string(i) + ".png");
        WriteFile(more.back(), PlainPng());
    }
    EXPECT_EQ(TestSupport::XdndSource::Drop(desk.Window(), more), "");
    desk.MoveTo(kParked);
    EXPECT_TRUE(program.WaitForRest()) << "the program rests after the drop";
    const ScreenImage first = desk.ShotSettled("d10-layers", kLayerRows);
    ASSERT_GT(first.Count(kLayerThumb, IsBright), 200) << "the list of layers has a scroll thumb";
    // Pressed on the thumb, then down past the window's bottom edge: the list goes to its end.
    desk.MoveTo(kOnTheThumb);
    Xdo({"mousedown", "1"});
    desk.MoveTo({kOnTheThumb.x, 800});
    const ScreenImage atTheEnd = desk.ShotWhen("d11-past-the-bottom", [&](const ScreenImage& s) {
        return s.Changed(first, kLayerRows) >= kRowsChanged;
    });
    EXPECT_GE(atTheEnd.Changed(first, kLayerRows), kRowsChanged) << "the list scrolled to its end";
    // Still outside, along under the window and up beside it: the thumb follows the pointer back
    // above its track, and the list shows its first rows again, the pointer never back in.
    desk.MoveTo({-40, 800});
    desk.MoveTo({-40, 700});
    desk.MoveTo({-40, 560});
    const ScreenImage backUp = desk.ShotWhen("d12-up-outside", [&](const ScreenImage& s) {
        return s.Changed(first, kLayerRows) <= 10;
    });
    EXPECT_LE(backUp.Changed(first, kLayerRows), 10) << "the thumb followed the pointer outside the window";
    // Let go out there: the release counts, so that coming back in over the list moves nothing.
    Xdo({"mouseup", "1"});
    desk.MoveTo({kOnTheThumb.x, 730});
    const ScreenImage overTheTrack = desk.ShotWhen("d13-back-in", [&](const ScreenImage& s) {
        return ArrowAt(s, backUp, {kOnTheThumb.x, 730});
    });
    EXPECT_TRUE(ArrowAt(overTheTrack, backUp, {kOnTheThumb.x, 730})) << "the pointer came back in";
    EXPECT_LE(overTheTrack.Changed(first, kLayerRows), 10) << "the thumb was let go outside";
}
