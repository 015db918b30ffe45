// The program started for a Japanese user, driven only through the X server: the menu bar shows
// its titles in Japanese, each character in a cell of its own, and the tutorial's third page shows
// the Japanese versions of its two pictures. The pictures on the screen are compared with the
// committed picture files, decoded by libpng, not with anything the program decoded.
// sanitize: serial
// (Runs alone: the whole program waits on real time, and on a machine busy with other tests its
// frames come too slowly for the steps' limits.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app/TextLayout.h"
#include "framework/widgets/Menu.h"
#include "framework/widgets/Text.h"
#include "support/Emulation.h"
#include "support/EndToEndDesk.h"

using namespace EndToEnd;

namespace {

// The interface spans 2 units across the window's width (its field of view is measured across),
// and the window is 1024 pixels wide.
constexpr double kPixelsPerUnit = 1024 / 2.0;
// The menu bar's row of titles, and a point in each title.
constexpr Rect kMenuBar{0, 1, 260, 19};
constexpr Point kMenuTitles[3] = {{33, 9}, {102, 9}, {165, 9}};
// Where tutorial page 3 shows its two pictures side by side, as the layout puts them at this
// window size; the search allows a few pixels either way.
constexpr Rect kPage3Pictures[2] = {{244, 265, 437, 359}, {445, 265, 638, 359}};
constexpr int kSlack = 4;

// The frame an open menu title is drawn with (0xFFC0C0C0).
inline bool IsFrame(int r, int g, int b) { return r == 192 && g == 192 && b == 192; }

// A built-in picture as committed beside the program's sources, decoded by libpng.
ScreenImage BuiltinPicture(int slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "picture-%02d.png", slot);
    return ScreenImage(std::string(OSTREL_SOURCE_DIR) + "/src/windows/shell/pictures/" + name, {0, 0});
}

// The texel of a 256 x 256 picture that nearest-neighbour scaling puts at screen pixel (x, y) of r.
struct Texel {
    int x, y;
};
Texel Sampled(const Rect& r, int x, int y)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    return {std::min(255, (2 * (x - r.left) + 1) * 256 / (2 * w)),
            std::min(255, (2 * (y - r.top) + 1) * 256 / (2 * h))};
}

int ChannelDistance(const uint8_t* a, const uint8_t* b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The mean channel difference between the screen in r and the picture scaled into r, over every
// step-th pixel: small where the picture is placed right.
double ScaledDifference(const ScreenImage& screen, const ScreenImage& picture, const Rect& r, int step)
{
    double sum = 0;
    int n = 0;
    for (int y = r.top; y < r.bottom; y += step)
        for (int x = r.left; x < r.right; x += step, ++n) {
            const Texel t = Sampled(r, x, y);
            sum += ChannelDistance(screen.At(x, y), picture.At(t.x, t.y));
        }
    return n ? sum / n : 255.0;
}

// Pixels of r that differ from the picture scaled into r by more than a small tolerance, where
// each pixel may also take a texel next to its own: where exactly a sample falls between two
// texels is the renderer's rounding.
int Mismatches(const ScreenImage& screen, const ScreenImage& picture, const Rect& r)
{
    constexpr int kTolerance = 24;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const Texel t = Sampled(r, x, y);
            int best = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    best = std::min(best, ChannelDistance(screen.At(x, y), picture.At(std::clamp(t.x + dx, 0, 255),
                                                                                       std::clamp(t.y + dy, 0, 255))));
            n += best > kTolerance ? 1 : 0;
        }
    return n;
}

// The rectangle near expected where the screen shows the picture best.
Rect FindPicture(const ScreenImage& screen, const ScreenImage& picture, const Rect& expected)
{
    Rect best = expected;
    double bestDifference = 1e9;
    for (int left = expected.left - kSlack; left <= expected.left + kSlack; ++left)
        for (int top = expected.top - kSlack; top <= expected.top + kSlack; ++top)
            for (int right = expected.right - kSlack; right <= expected.right + kSlack; ++right)
                for (int bottom = expected.bottom - kSlack; bottom <= expected.bottom + kSlack; ++bottom) {
                    const Rect r{left, top, right, bottom};
                    const double d = ScaledDifference(screen, picture, r, 4);
                    if (d < bestDifference) {
                        bestDifference = d;
                        best = r;
                    }
                }
    return best;
}

// The columns of row y between from and to (excluded) drawn in the frame colour of an open title.
std::vector<int> FrameColumns(const ScreenImage& screen, int y, int from, int to)
{
    std::vector<int> columns;
    for (int x = from; x < to; ++x) {
        const uint8_t* p = screen.At(x, y);
        if (IsFrame(p[0], p[1], p[2]))
            columns.push_back(x);
    }
    return columns;
}

// The bright pixels of a character cell.
struct InkMask {
    int width = 0, height = 0;
    std::vector<bool> ink;
    InkMask(const ScreenImage& screen, const Rect& r) : width(r.right - r.left), height(r.bottom - r.top)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint8_t* p = screen.At(x, y);
                ink.push_back(IsBright(p[0], p[1], p[2]));
            }
    }
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y * width + x)]; }
};

// The fewest pixels in which two cells differ when one may be shifted by a pixel either way:
// two drawings of one glyph differ in next to none, two different glyphs in many.
int ShiftedDifference(const InkMask& a, const InkMask& b)
{
    int fewest = a.width * a.height;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int n = 0;
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    n += a.At(x, y) != b.At(x + dx, y + dy) ? 1 : 0;
            fewest = std::min(fewest, n);
        }
    return fewest;
}

} // namespace

TEST(EndToEndJapanese, MenuTitlesAndTutorialPicturesInJapanese)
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
    const std::string log = folder.File("ja.log");
    Program program(UserEnvironment("ja_JP.UTF-8", home, chooser),
                    work, log, {});
    ASSERT_NE(desk.WaitForWindow(30s), 0ul) << ReadFile(log);
    // The splash shows first, over the tutorial; a click takes it away at once.
    const ScreenImage splash =
        desk.ShotWhen("ja-00-splash", [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) > 300; }, kFirstPictureLimit);
    ASSERT_GT(splash.Count(kSplashPicture, IsSky), 300) << "the splash did not show:\n" << ReadFile(log);
    desk.Click(kSplashClick);
    ScreenImage page = desk.ShotWhen("ja-01-tutorial-page-1",
                                     [](const ScreenImage& s) { return s.Count(kSplashPicture, IsSky) < 20; });
    ASSERT_LT(page.Count(kSplashPicture, IsSky), 20) << "the splash has gone";

    // ---- tutorial page 3: the Japanese pictures, not the English ones ----
    for (int next = 2; next <= 3; ++next) {
        desk.Click(kTutorialNext);
        desk.Enter(kParked);
        const ScreenImage before = page;
        page = desk.ShotWhen("ja-01-tutorial-page-" + std::to_string(next),
                             [&](const ScreenImage& s) { return s.Difference(before, kTutorialPage) > 5.0; });
        ASSERT_GT(page.Difference(before, kTutorialPage), 5.0) << "page " << next << " shows";
    }
    const ScreenImage page3 = page;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 1) + " of the page");
        const ScreenImage japanese = BuiltinPicture(9 + i), english = BuiltinPicture(7 + i);
        ASSERT_TRUE(japanese.Ok() && english.Ok()) << OSTREL_SOURCE_DIR;
        const Rect r = FindPicture(page3, japanese, kPage3Pictures[i]);
        const int area = (r.right - r.left) * (r.bottom - r.top);
        const int offJapanese = Mismatches(page3, japanese, r), offEnglish = Mismatches(page3, english, r);
        EXPECT_LE(offJapanese, area / 100) << "slot " << 9 + i << " at " << r.left << "," << r.top << " - " << r.right
                                           << "," << r.bottom;
        // The English version differs only in its labels: what tells the two apart.
        EXPECT_GE(offEnglish, area / 50) << "slot " << 7 + i << " is told apart from slot " << 9 + i;
    }

    // ---- the menu bar: three Japanese titles, each as wide as the text layout measures it ----
    const std::u16string titles[3] = {u"ファイル", u"ウィンドウ", u"ヘルプ"};
    const double em = Zorbel::Windows::Controls::Text::kLineHeight * kPixelsPerUnit;
    const double padding = Zorbel::Windows::Controls::MenuItem::kSidePadding * kPixelsPerUnit;
    const char* const names[3] = {"ファイル", "ウィンドウ", "ヘルプ"};
    int left[3] = {}, width[3] = {};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // An open title is framed: its box is the title's cell in the bar. The first opens with a
        // click; while a drop-down is open, resting the pointer on the next title opens that one.
        if (i == 0)
            desk.Click(kMenuTitles[0]);
        else
            desk.MoveTo(kMenuTitles[i]);
        const auto frameOf = [](const ScreenImage& s) {
            return FrameColumns(s, (kMenuBar.top + kMenuBar.bottom) / 2, kMenuBar.left + 1, kMenuBar.right);
        };
        const int after = i == 0 ? kMenuBar.left : left[i - 1] + width[i - 1] - 1;
        const ScreenImage open = desk.ShotWhen("ja-0" + std::to_string(2 + i) + "-menu-" + std::to_string(i + 1),
                                               [&](const ScreenImage& s) {
                                                   const std::vector<int> f = frameOf(s);
                                                   return f.size() == 2 && f[0] >= after;
                                               });
        const std::vector<int> frame = frameOf(open);
        ASSERT_EQ(frame.size(), 2u) << "the open title is framed";
        ASSERT_GE(frame[0], after) << "the title under the pointer opened";
        left[i] = frame[0];
        width[i] = frame[1] + 1 - frame[0];
        // Every character of these titles is full width: one em each.
        const float measured = Zorbel::TextLayout::MeasureText({titles[i].data(), uint32_t(titles[i].size())});
        EXPECT_EQ(measured, float(titles[i].size())) << "full-width characters measure one em each";
        EXPECT_NEAR(width[i], measured * em + 2 * padding, 1.5);
        if (i > 0) {
            EXPECT_NEAR(left[i], left[i - 1] + width[i - 1], 2.5) << "titles follow each other";
        }
    }

    // Closed, the bar shows a glyph in every character cell, each of its own shape.
    desk.Click(kParked);
    const ScreenImage closed = desk.ShotSettled("ja-05-menu-closed", kMenuBar);
    std::vector<std::pair<char16_t, InkMask>> glyphs;
    for (int i = 0; i < 3; ++i)
        for (size_t j = 0; j < titles[i].size(); ++j) {
            const int from = int(std::lround(left[i] + padding + double(j) * em));
            const Rect cell{from + 1, kMenuBar.top + 1, int(std::lround(left[i] + padding + double(j + 1) * em)) - 1,
                            kMenuBar.bottom - 1};
            const int ink = closed.Count(cell, IsBright);
            EXPECT_GE(ink, 6) << names[i] << ": character " << j + 1 << " has no glyph";
            glyphs.emplace_back(titles[i][j], InkMask(closed, cell));
        }
    for (size_t a = 0; a < glyphs.size(); ++a)
        for (size_t b = a + 1; b < glyphs.size(); ++b)
            if (glyphs[a].first != glyphs[b].first) {
                EXPECT_GE(ShiftedDifference(glyphs[a].second, glyphs[b].second), 6)
                    << "characters " << a + 1 << " and " << b + 1 << " look alike: not their glyphs";
            }
    // The titles share ウ and ル: each of those cells looks more like its twin than like any other
    // character, so the cells hold the titles' characters, not just shapes that differ.
    int repeated = 0;
    for (size_t a = 0; a < glyphs.size(); ++a)
        for (size_t b = a + 1; b < glyphs.size(); ++b) {
            if (glyphs[a].first != glyphs[b].first)
                continue;
            ++repeated;
            const int twins = ShiftedDifference(glyphs[a].second, glyphs[b].second);
            for (size_t c = 0; c < glyphs.size(); ++c)
                if (glyphs[c].first != glyphs[a].first) {
                    EXPECT_LT(twins, ShiftedDifference(glyphs[a].second, glyphs[c].second))
                        << "character " << a + 1 << " looks more like " << c + 1 << " than like " << b + 1;
                    EXPECT_LT(twins, ShiftedDifference(glyphs[b].second, glyphs[c].second))
                        << "character " << b + 1 << " looks more like " << c + 1 << " than like " << a + 1;
                }
        }
    EXPECT_EQ(repeated, 2);
    const Rect afterTitles{left[2] + width[2] + 1, kMenuBar.top + 1, kMenuBar.right, kMenuBar.bottom - 1};
    EXPECT_EQ(closed.Count(afterTitles, IsBright), 0) << "nothing after the third title";

    if (HasFailure())
        ADD_FAILURE() << "the program's log:\n" << ReadFile(log);
}
