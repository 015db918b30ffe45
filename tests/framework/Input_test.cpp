// Keyboard, text and mouse sampling, driven frame by frame through the input injector under the
// X server: one script of clicks, keys, typing and wheel, run with pushed SDL events and with
// XTest, must give the same frame states; and the pointer as absolute positions.
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/Input.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/InputInjector.h"

namespace {

using TestSupport::InjectMode;
using TestSupport::InputInjector;
using TestSupport::TestApp;
namespace K = Zorbel::Keys;

struct Frame {
    bool captured = false;
    bool keyboard = false;
    bool readFailed = false;
    bool aDown = false, aRepeat = false, bDown = false, zDown = false;
    uint32_t doubleClicks = 0;
    int32_t wheel = 0;
    int32_t x = 0, y = 0;
    std::u16string text;
    bool cursorShown = false;
    int32_t systemX = 0, systemY = 0;
    bool operator==(const Frame&) const = default;
};

std::string Describe(const Frame& f)
{
    return "captured " + std::to_string(f.captured) + " keyboard " + std::to_string(f.keyboard) + " failed " +
           std::to_string(f.readFailed) + " A " + std::to_string(f.aDown) + "/" + std::to_string(f.aRepeat) + " B " +
           std::to_string(f.bDown) + " Z " + std::to_string(f.zDown) + " dbl " + std::to_string(f.doubleClicks) +
           " wheel " + std::to_string(f.wheel) + " pointer " + std::to_string(f.x) + "," + std::to_string(f.y) +
           " text " + std::to_string(f.text.size());
}

constexpr int kPress = 5; // frame of the held key's press

// Frames whose text the script checks (elsewhere XTest's key presses also type).
const std::map<int, const char*> kTextFrames = {{116, "300 typed"}, {119, "non-BMP at the limit"}, {122, "control"}, {123, "control after the shortcut"}};

std::vector<Frame> RunScript(InjectMode mode)
{
    TestApp app;
    InputInjector in(mode);
    std::vector<Frame> frames(1);
    app.onUpdate = [&](int n) {
        const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
        Frame f;
        f.captured = Zorbel::Input::IsCaptured();
        f.keyboard = Zorbel::Input::IsKeyboardEnabled();
        f.readFailed = Zorbel::Input::HasReadFailed();
        f.aDown = s.IsKeyDown('A');
        f.aRepeat = s.IsKeyRepeat('A');
        f.bDown = s.IsKeyDown('B');
        f.zDown = s.IsKeyDown('Z');
        f.doubleClicks = s.doubleClicks;
        f.wheel = s.wheel;
        f.x = s.x;
        f.y = s.y;
        if (kTextFrames.count(n))
            f.text = std::u16string(s.text, s.textLength);
        f.cursorShown = Zorbel::Input::IsSystemCursorShown();
        Zorbel::Input::GetSystemPointer(f.systemX, f.systemY);
        frames.push_back(f);

        switch (n) {
        case 2: in.MoveTo(200, 150); break;
        case kPress - 1: in.KeyDown('A'); break;
        case kPress + 60: in.KeyUp('A'); break;
        case 67: in.Button(0, true); break;
        case 68: in.Button(0, false); break;
        case 86: in.Button(0, true); break; // 19 frames after the first press
        case 87: in.Button(0, false); break;
        case 90: in.Button(0, true); break;
        case 91: in.Button(0, false); break;
        case 111: in.Button(0, true); break; // 21 frames after
        case 112: in.Button(0, false); break;
        case 115: in.Type(std::string(300, '7')); break;
        case 118: in.Type(std::string(254, '1') + "\xF0\x9F\x98\x80"); break;
        case 121:
            in.KeyDown(K::kLeftControl);
            in.Tap('Z');
            in.KeyUp(K::kLeftControl);
            in.Tap(K::kBack);
            in.Tap(K::kReturn);
            break;
        case 124: in.Wheel(1); break;
        case 127: in.FocusLost(); break;
        case 128: in.KeyDown('B'); break;
        case 129: in.KeyUp('B'); break;
        case 130:
            in.FocusGained();
            in.MoveTo(210, 150);
            break;
        case 132: in.MoveTo(-20, 150); break; // off the window's left edge
        case 137:
            Zorbel::Input::SetDeviceFailure(true);
            in.MoveTo(100, 100);
            break;
        case 139: in.MoveTo(110, 110); break;
        case 141:
            Zorbel::Input::SetDeviceFailure(false);
            in.Click(1);
            in.MoveTo(120, 120);
            break;
        case 145: Zorbel::Application::PostQuitRequest(); break;
        default: break;
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::Input::SetDeviceFailure(false);
    return frames;
}

void CheckScript(const std::vector<Frame>& f)
{
    ASSERT_GE(f.size(), 146u);
    EXPECT_FALSE(f[2].captured);
    EXPECT_FALSE(f[2].aDown) << "keys read up while the mouse is free";
    EXPECT_TRUE(f[3].captured);
    EXPECT_TRUE(f[3].keyboard);

    // Repeats of the held key: 50, 55 and 60 frames after the press.
    std::vector<int> repeats;
    for (int n = kPress; n <= kPress + 62; ++n)
        if (f[n].aRepeat)
            repeats.push_back(n - kPress);
    EXPECT_EQ(repeats, (std::vector<int>{50, 55, 60}));
    EXPECT_TRUE(f[kPress].aDown);
    EXPECT_FALSE(f[kPress + 62].aDown);

    // Double clicks: presses polled on frames 68 and 87 (19 apart) give one; 91 and 112 none.
    std::vector<int> doubles;
    for (int n = 60; n <= 114; ++n)
        if (f[n].doubleClicks & 1u)
            doubles.push_back(n);
    EXPECT_EQ(doubles, (std::vector<int>{87}));

    EXPECT_EQ(f[116].text, std::u16string(255, u'7'));
    EXPECT_EQ(f[119].text, std::u16string(254, u'1')) << "a character that does not fit is left out whole";
    // Ctrl+Z, then Backspace and Return, in one burst: the shortcut's frame sees Ctrl held, and
    // the keys after Ctrl's release come a frame later, without it.
    EXPECT_EQ(f[122].text, (std::u16string{26}));
    EXPECT_EQ(f[123].text, (std::u16string{8, 13}));
    EXPECT_TRUE(f[122].zDown) << "a key tapped between two polls is down in one";
    EXPECT_FALSE(f[123].zDown);
    EXPECT_EQ(f[125].wheel, 120);
    EXPECT_EQ(f[126].wheel, 0);

    // Focus loss releases the mouse and disables the keyboard.
    EXPECT_TRUE(f[127].captured);
    EXPECT_FALSE(f[128].captured);
    EXPECT_FALSE(f[128].keyboard);
    EXPECT_FALSE(f[129].bDown);
    EXPECT_TRUE(f[131].captured);

    // The pointer leaves on frame 133 (reported at the window's edge, and as gone); the checks of
    // frames 134, 135 and 136 find it out, and the third releases the mouse, with the system
    // cursor where the program's pointer was.
    EXPECT_EQ(f[133].x, 0);
    EXPECT_TRUE(f[135].captured);
    EXPECT_FALSE(f[136].captured);
    EXPECT_TRUE(f[136].cursorShown);
    EXPECT_EQ(f[136].systemX, f[136].x);
    EXPECT_EQ(f[136].systemY, f[136].y);

    // A device that cannot be read releases, and nothing captures again until a click.
    EXPECT_FALSE(f[138].captured);
    EXPECT_TRUE(f[138].readFailed);
    EXPECT_FALSE(f[140].captured);
    EXPECT_TRUE(f[142].captured);
}

} // namespace

TEST(InputScript, PushedSdlEvents)
{
    CheckScript(RunScript(InjectMode::Sdl));
}

TEST(InputScript, XTestGivesTheSameFrameStates)
{
    const std::vector<Frame> sdl = RunScript(InjectMode::Sdl);
    const std::vector<Frame> xtest = RunScript(InjectMode::XTest);
    CheckScript(xtest);
    ASSERT_EQ(sdl.size(), xtest.size());
    for (size_t n = 1; n < sdl.size(); ++n)
        EXPECT_EQ(Describe(sdl[n]), Describe(xtest[n])) << "frame " << n;
}

// The program's pointer is the system's: positions as a tablet, a touch screen or a remote
// desktop report them, motion as their change, and nothing holds the system pointer.
TEST(InputPointer, AbsolutePositionsAreThePointerAndTheirChangeTheMotion)
{
    struct Seen {
        bool captured = false;
        int32_t x = 0, y = 0, dx = 0, dy = 0;
        uint32_t buttons = 0;
        bool cursorShown = true;
        bool confined = true;
    };
    TestApp app;
    InputInjector in(InjectMode::Sdl);
    std::vector<Seen> f(1);
    app.onUpdate = [&](int n) {
        const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
        Seen v;
        v.captured = Zorbel::Input::IsCaptured();
        v.x = s.x;
        v.y = s.y;
        v.dx = s.dx;
        v.dy = s.dy;
        v.buttons = s.buttons;
        v.cursorShown = Zorbel::Input::IsSystemCursorShown();
        SDL_Window* window = SDL_GetWindowFromID(Zorbel::Application::GetWindow()->Id());
        v.confined = SDL_GetRelativeMouseMode() == SDL_TRUE || SDL_GetWindowGrab(window) == SDL_TRUE ||
                     SDL_GetWindowMouseGrab(window) == SDL_TRUE;
        f.push_back(v);
        switch (n) {
        case 2:
            in.FocusGained();
            in.MoveTo(100, 80);
            break;
        case 4: in.MoveTo(160, 50); break;
        case 6: // three reports between two polls: the last place counts
            in.MoveTo(170, 60);
            in.MoveTo(190, 65);
            in.MoveTo(185, 70);
            break;
        case 8: in.FocusLost(); break;
        case 10:
            in.FocusGained();
            in.ButtonAt(0, true, 300, 200); // a tap with no motion before it
            break;
        case 12: in.ButtonAt(0, false, 300, 200); break;
        case 14: in.PointerLeft(); break; // the last report was inside the window
        case 18: in.MoveTo(50, 60); break;
        case 20:
            in.ButtonAt(0, true, 50, 60);
            in.MoveTo(-30, 60); // held: the window system goes on reporting outside
            break;
        case 21: break; // the press is seen where it was; the move comes in the next frame
        case 22: in.MoveTo(-40, 60); break;
        case 24: in.ButtonAt(0, false, -40, 60); break;
        case 30: Zorbel::Application::PostQuitRequest(); break;
        default: break;
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_GE(f.size(), 31u);

    EXPECT_FALSE(f[2].captured);
    EXPECT_TRUE(f[3].captured);
    EXPECT_EQ(f[3].x, 100);
    EXPECT_EQ(f[3].y, 80);
    EXPECT_EQ(f[3].dx, 0) << "taking the mouse is no motion";
    EXPECT_FALSE(f[3].cursorShown);
    for (int n = 1; n < 27; ++n)
        EXPECT_FALSE(f[n].confined) << "frame " << n;

    EXPECT_EQ(f[5].x, 160);
    EXPECT_EQ(f[5].y, 50);
    EXPECT_EQ(f[5].dx, 60);
    EXPECT_EQ(f[5].dy, -30);
    EXPECT_EQ(f[6].dx, 0);

    EXPECT_EQ(f[7].x, 185);
    EXPECT_EQ(f[7].y, 70);
    EXPECT_EQ(f[7].dx, 25);
    EXPECT_EQ(f[7].dy, 20);

    EXPECT_FALSE(f[9].captured);
    EXPECT_TRUE(f[9].cursorShown);

    // The tap takes the mouse where it lands, and the press counts.
    EXPECT_TRUE(f[11].captured);
    EXPECT_EQ(f[11].x, 300);
    EXPECT_EQ(f[11].y, 200);
    EXPECT_EQ(f[11].buttons & 1u, 1u);
    EXPECT_EQ(f[13].buttons & 1u, 0u);

    // Off the window: given back on the third frame that finds it out, the system cursor shown
    // again.
    EXPECT_TRUE(f[17].captured);
    EXPECT_FALSE(f[18].captured);
    EXPECT_TRUE(f[18].cursorShown);
    EXPECT_TRUE(f[19].captured);
    EXPECT_EQ(f[19].x, 50);

    // A drag past the edge follows the pointer outside (the window holds the pointer while a
    // button is down, and SDL reports it wherever it goes) and keeps the mouse while its button
    // is held, so that coming back in neither ends it nor presses anew; once let go outside, the
    // mouse is given back on the third frame that finds it out.
    EXPECT_TRUE(f[21].captured);
    EXPECT_EQ(f[21].x, 50);
    EXPECT_EQ(f[21].buttons & 1u, 1u);
    EXPECT_EQ(f[22].x, -30);
    EXPECT_EQ(f[22].dx, -80);
    EXPECT_EQ(f[22].buttons & 1u, 1u);
    EXPECT_EQ(f[23].x, -40);
    EXPECT_TRUE(f[24].captured);
    EXPECT_EQ(f[24].buttons & 1u, 1u);
    EXPECT_EQ(f[25].buttons & 1u, 0u);
    EXPECT_FALSE(f[28].captured);
}

// A drag that slides off the window, stays out for several frames and comes back in with its
// button held keeps the mouse all along: the windows see the button down on every frame from the
// press to the release, wherever the pointer is, and the pointer's places outside as they are
// and as outside the client area (so that a window can take the button brought back held for the
// press a mouse given back and taken again would read). Let go outside, the release counts and
// the mouse is given back. With pushed SDL events and through the X server, where SDL's own hold
// on the pointer is what keeps the reports coming.
TEST(InputPointer, ADragOffTheWindowAndBackKeepsTheMouseAndTellsThePointerOutsideFromIn)
{
    for (const InjectMode mode : {InjectMode::Sdl, InjectMode::XTest}) {
        SCOPED_TRACE(TestSupport::ModeName(mode));
        struct Seen {
            bool captured = false, down = false, cursorShown = false, inClient = false;
            int32_t x = 0, y = 0;
        };
        TestApp app;
        InputInjector in(mode);
        std::vector<Seen> f(1);
        int32_t height = 0;
        constexpr int kPressed = 5, kLetGo = 23, kEnd = 32; // the frames that see the press and the release
        app.onUpdate = [&](int n) {
            const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
            f.push_back({Zorbel::Input::IsCaptured(), (s.buttons & 1u) != 0, Zorbel::Input::IsSystemCursorShown(),
                         Zorbel::Input::IsPointerInClient(), s.x, s.y});
            height = Zorbel::Display::GetClientSize().height;
            switch (n) {
            case 2:
                in.FocusGained();
                in.MoveTo(100, 100);
                break;
            case kPressed - 1: in.Button(0, true); break;
            case 6: in.MoveTo(100, height - 10); break;
            case 8: in.MoveTo(100, height + 40); break; // off the bottom edge
            case 10: in.MoveTo(-30, height + 40); break;
            case 12: in.MoveTo(-30, 300); break; // up along the left edge, outside
            case 14: in.MoveTo(-30, 200); break;
            case 16: in.MoveTo(120, 200); break; // back in
            case 18: in.MoveTo(120, height + 30); break; // out again
            case kLetGo - 1: in.Button(0, false); break;
            case kEnd: Zorbel::Application::PostQuitRequest(); break;
            default: break;
            }
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        ASSERT_GE(f.size(), size_t(kEnd + 1));
        ASSERT_GT(height, 0);

        int presses = 0, releases = 0;
        for (int n = 3; n <= kEnd; ++n) {
            presses += f[n].down && !f[n - 1].down ? 1 : 0;
            releases += !f[n].down && f[n - 1].down ? 1 : 0;
        }
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(releases, 1);
        for (int n = kPressed; n < kLetGo; ++n) {
            EXPECT_TRUE(f[n].captured) << "frame " << n;
            EXPECT_TRUE(f[n].down) << "the stroke ended at frame " << n << ", the pointer at " << f[n].x << ","
                                   << f[n].y;
        }
        EXPECT_FALSE(f[kLetGo].down) << "the release outside counts";
        // Where the pointer went, outside too.
        EXPECT_EQ(f[9].y, height + 40);
        EXPECT_EQ(f[11].x, -30);
        EXPECT_EQ(f[13].y, 300);
        EXPECT_EQ(f[17].x, 120);
        EXPECT_EQ(f[17].y, 200);
        EXPECT_EQ(f[kLetGo].y, height + 30);
        // The frames tell the pointer outside from the pointer back in.
        for (const int n : {9, 11, 13, kLetGo})
            EXPECT_FALSE(f[n].inClient) << "frame " << n;
        for (const int n : {7, 17})
            EXPECT_TRUE(f[n].inClient) << "frame " << n;
        // Let go outside: the mouse is given back, and the system's cursor shows.
        EXPECT_FALSE(f[kEnd].captured);
        EXPECT_TRUE(f[kEnd].cursorShown);
    }
}

// Keys that come and go between two frames, as a remote desktop or a busy machine delivers
// them: a shortcut is seen with its modifier however its keys were let go, a key pressed after
// the modifier's release is seen without it, and typing keeps its order behind a click.
TEST(InputKeys, AShortcutInOneBurstKeepsItsModifierAndTypingItsOrder)
{
    struct Event {
        enum { CtrlDown, CtrlUp, YDown, YUp, Back, Text, Click, Letters, FocusLost } kind;
        const char* text = ""; // Text: typed as it is; Letters: each with its key, capitals with Shift
    };
    struct Seen {
        bool y, ctrl;
        std::u16string text;
        bool operator==(const Seen&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<Event> before; // a frame earlier
        std::vector<Event> burst;  // between two frames
        std::vector<Seen> frames;  // from the frame after the burst on
        // Instead of frames: the text of those frames joined, and no key left down at the end.
        std::u16string joined = u"";
    };
    const std::string longName = "HelloThisIsALongNameForALayerTypedInOneBurstOfKeys";
    const std::u16string longName16(longName.begin(), longName.end());
    const Case cases[] = {
        {"Ctrl held, then Y pressed and let go and Ctrl let go",
         {{Event::CtrlDown}},
         {{Event::YDown}, {Event::YUp}, {Event::CtrlUp}},
         {{true, true, u"\x19"}, {false, false, u""}}},
        {"Ctrl let go, then Y pressed and let go",
         {{Event::CtrlDown}},
         {{Event::CtrlUp}, {Event::YDown}, {Event::YUp}},
         {{true, false, u""}, {false, false, u""}}},
        {"Ctrl+Y, then Backspace: Backspace without Ctrl",
         {},
         {{Event::CtrlDown}, {Event::YDown}, {Event::YUp}, {Event::CtrlUp}, {Event::Back}},
         {{true, true, u"\x19"}, {false, false, u"\b"}}},
        {"a click, then Backspace and a letter: the letter after the Backspace",
         {},
         {{Event::Click}, {Event::Back}, {Event::Text, "b"}},
         {{false, false, u""}, {false, false, u"\bb"}, {false, false, u""}}},
        {"more typing in one burst than can wait: the text in order, no key left down",
         {},
         {{Event::Letters, longName.c_str()}},
         std::vector<Seen>(40, Seen{false, false, u""}),
         longName16},
        {"typing, then the focus lost: what was typed before it counts",
         {},
         {{Event::Letters, "Hi"}, {Event::FocusLost}},
         std::vector<Seen>(4, Seen{false, false, u""}),
         u"Hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        InputInjector in(InjectMode::Sdl);
        std::vector<Seen> seen;
        bool lastAnyDown = false;
        constexpr int kBefore = 4, kBurst = 6;
        const auto push = [&](const std::vector<Event>& events) {
            for (const Event& e : events) {
                switch (e.kind) {
                case Event::CtrlDown: in.KeyDown(K::kLeftControl); break;
                case Event::CtrlUp: in.KeyUp(K::kLeftControl); break;
                case Event::YDown: in.KeyDown('Y'); break;
                case Event::YUp: in.KeyUp('Y'); break;
                case Event::Back: in.Tap(K::kBack); break;
                case Event::Text: in.Type(e.text); break;
                case Event::Click:
                    in.ButtonAt(0, true, 60, 60);
                    in.ButtonAt(0, false, 60, 60);
                    break;
                case Event::Letters:
                    for (const char* c = e.text; *c; ++c) { // letters only
                        const char upper = char(std::toupper(static_cast<unsigned char>(*c)));
                        const bool shift = std::isupper(static_cast<unsigned char>(*c)) != 0;
                        if (shift)
                            in.KeyDown(K::kLeftShift);
                        in.KeyDown(uint8_t(upper));
                        in.Type(std::string(1, *c));
                        in.KeyUp(uint8_t(upper));
                        if (shift)
                            in.KeyUp(K::kLeftShift);
                    }
                    break;
                case Event::FocusLost: in.FocusLost(); break;
                }
            }
        };
        app.onUpdate = [&](int n) {
            const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
            if (n > kBurst) {
                bool anyDown = false;
                for (uint32_t k = 1; k < Zorbel::InputSample::kKeyCount; ++k)
                    anyDown = anyDown || s.IsKeyDown(uint8_t(k));
                seen.push_back({s.IsKeyDown('Y'), s.IsKeyDown(K::kControl), std::u16string(s.text, s.textLength)});
                lastAnyDown = anyDown;
            }
            if (n == 2)
                in.FocusGained();
            if (n == 3)
                in.MoveTo(60, 60); // the pointer over the window: the keyboard is read
            if (n == kBefore)
                push(c.before);
            if (n == kBurst)
                push(c.burst);
            if (n == kBurst + int(c.frames.size()))
                Zorbel::Application::PostQuitRequest();
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        ASSERT_GE(seen.size(), c.frames.size());
        seen.resize(c.frames.size());
        if (!c.joined.empty()) {
            std::u16string joined;
            for (const Seen& f : seen)
                joined += f.text;
            EXPECT_TRUE(joined == c.joined) << std::string(joined.begin(), joined.end());
            EXPECT_FALSE(lastAnyDown) << "a key left down";
            continue;
        }
        for (size_t i = 0; i < c.frames.size(); ++i) {
            std::string text;
            for (const char16_t u : seen[i].text)
                text += u < 0x20 ? "^" + std::to_string(int(u)) : std::string(1, char(u));
            EXPECT_EQ(seen[i], c.frames[i]) << "frame " << i + 1 << " after the burst:" << (seen[i].y ? " Y" : "")
                                            << (seen[i].ctrl ? " Ctrl" : "") << " text \"" << text << "\"";
        }
    }
}

// Events that come between two frames in one burst, as a tablet's tap, a remote desktop or a
// busy machine delivers them: each frame sees a press or a release where it happened, so a
// click is never taken where the pointer went next, and a stroke's last stretch is seen with its
// button down.
TEST(InputPointer, EachPressAndReleaseIsSeenWhereItHappened)
{
    struct Event {
        enum { Move, Press, Release, CtrlDown, CtrlUp } kind;
        int32_t x = 0, y = 0;
    };
    struct Seen {
        int32_t x, y;
        bool down;
        bool ctrl = false;
        bool operator==(const Seen&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<Event> before; // a frame earlier
        std::vector<Event> burst;  // between two frames
        std::vector<Seen> frames;  // from the frame after the burst on
    };
    const Case cases[] = {
        {"a tap, then a move away",
         {{Event::Move, 300, 200}},
         {{Event::Press, 300, 200}, {Event::Release, 300, 200}, {Event::Move, 50, 60}},
         {{300, 200, true}, {300, 200, false}, {50, 60, false}, {50, 60, false}}},
        {"a move, then a press there: the windows see the pointer there first",
         {{Event::Move, 10, 10}},
         {{Event::Move, 200, 100}, {Event::Press, 200, 100}},
         {{200, 100, false}, {200, 100, true}, {200, 100, true}}},
        {"the end of a stroke, its release and a move away",
         {{Event::Move, 100, 100}, {Event::Press, 100, 100}},
         {{Event::Move, 120, 100}, {Event::Move, 140, 100}, {Event::Release, 140, 100}, {Event::Move, 10, 10}},
         {{140, 100, true}, {140, 100, false}, {10, 10, false}}},
        {"two taps in one burst",
         {{Event::Move, 40, 40}},
         {{Event::Press, 40, 40}, {Event::Release, 40, 40}, {Event::Move, 80, 40}, {Event::Press, 80, 40},
          {Event::Release, 80, 40}},
         {{40, 40, true}, {40, 40, false}, {80, 40, false}, {80, 40, true}, {80, 40, false}}},
        {"a tap, then a Ctrl+click elsewhere: the keys wait with the click",
         {{Event::Move, 40, 40}},
         {{Event::Press, 40, 40}, {Event::Release, 40, 40}, {Event::CtrlDown}, {Event::Press, 90, 40},
          {Event::Release, 90, 40}, {Event::CtrlUp}},
         {{40, 40, true}, {40, 40, false, true}, {90, 40, true, true}, {90, 40, false, true}, {90, 40, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        InputInjector in(InjectMode::Sdl);
        std::vector<Seen> seen;
        constexpr int kBefore = 3, kBurst = 5;
        const auto push = [&](const std::vector<Event>& events) {
            for (const Event& e : events) {
                if (e.kind == Event::Move)
                    in.MoveTo(e.x, e.y);
                else if (e.kind == Event::CtrlDown)
                    in.KeyDown(K::kLeftControl);
                else if (e.kind == Event::CtrlUp)
                    in.KeyUp(K::kLeftControl);
                else
                    in.ButtonAt(0, e.kind == Event::Press, e.x, e.y);
            }
        };
        app.onUpdate = [&](int n) {
            const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
            if (n > kBurst)
                seen.push_back({s.x, s.y, (s.buttons & 1u) != 0, s.IsKeyDown(K::kControl)});
            if (n == 2)
                in.FocusGained();
            if (n == kBefore)
                push(c.before);
            if (n == kBurst)
                push(c.burst);
            if (n == kBurst + int(c.frames.size()))
                Zorbel::Application::PostQuitRequest();
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        ASSERT_GE(seen.size(), c.frames.size());
        seen.resize(c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(seen[i], c.frames[i]) << "frame " << i + 1 << " after the burst: " << seen[i].x << ","
                                            << seen[i].y << (seen[i].down ? " down" : " up")
                                            << (seen[i].ctrl ? " ctrl" : "");
    }
}

// ---- Frames made slow on purpose ---------------------------------------------------------------
// OSTREL_SLOW_FRAME_MS makes every frame last at least that long. A quick click with its absolute
// move and then Ctrl+S, sent through the X server within milliseconds while one such frame runs,
// are seen one step a frame, in order: the pointer at its new place, the press there, the
// release, then the shortcut with its modifier in one frame only.
TEST(InputSlowFrames, AClickAndAShortcutThatCameDuringOneFrameAreSeenInOrder)
{
    constexpr uint32_t kSlowMs = 150;
    ::setenv("OSTREL_SLOW_FRAME_MS", std::to_string(kSlowMs).c_str(), 1);
    struct Seen {
        int32_t x, y;
        bool down, s, ctrl;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::vector<uint32_t> clocks;
    constexpr int kBurst = 4;
    {
        TestApp app;
        InputInjector in(InjectMode::XTest);
        app.onUpdate = [&](int n) {
            const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
            clocks.push_back(Zorbel::FrameTimer::GetFrameClock());
            if (n > kBurst)
                seen.push_back({s.x, s.y, (s.buttons & 1u) != 0, s.IsKeyDown('S'), s.IsKeyDown(K::kControl)});
            if (n == 2) {
                in.FocusGained();
                in.MoveTo(40, 40);
            }
            if (n == kBurst) {
                in.MoveTo(150, 90);
                in.Click(0);
                in.KeyDown(K::kLeftControl);
                in.Tap('S');
                in.KeyUp(K::kLeftControl);
            }
            if (n == kBurst + 5)
                Zorbel::Application::PostQuitRequest();
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
    }
    ::unsetenv("OSTREL_SLOW_FRAME_MS");
    const std::vector<Seen> expected = {{150, 90, false, false, false},
                                        {150, 90, true, false, false},
                                        {150, 90, false, true, true},
                                        {150, 90, false, false, false},
                                        {150, 90, false, false, false}};
    ASSERT_GE(seen.size(), expected.size());
    seen.resize(expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << "frame " << i + 1 << " after the burst: " << seen[i].x << "," << seen[i].y
                                        << (seen[i].down ? " down" : " up") << (seen[i].s ? " S" : "")
                                        << (seen[i].ctrl ? " Ctrl" : "");
    // The frames did last that long (the first one's clock started with the program).
    for (size_t i = 2; i < clocks.size(); ++i)
        EXPECT_GE(clocks[i] - clocks[i - 1], kSlowMs) << "frame " << i;
}

// The frames (from 1) that saw a press of the left button, and those that saw a double click,
// when every frame lasts at least slowMs and clicks(n, in) may click during frame n's update;
// the program ends at frame lastFrame.
struct SlowClicks {
    std::vector<int> pressFrames;
    std::vector<int> doubleFrames;
};
SlowClicks RunSlowClicks(const char* slowMs, int lastFrame, const std::function<void(int, InputInjector&)>& clicks)
{
    ::setenv("OSTREL_SLOW_FRAME_MS", slowMs, 1);
    SlowClicks seen;
    {
        TestApp app;
        InputInjector in(InjectMode::Sdl);
        app.onUpdate = [&](int n) {
            const Zorbel::InputSample& s = Zorbel::GetFrameState().input;
            if ((s.buttons & 1u) && !(s.previousButtons & 1u))
                seen.pressFrames.push_back(n);
            if (s.doubleClicks & 1u)
                seen.doubleFrames.push_back(n);
            if (n == 2) {
                in.FocusGained();
                in.MoveTo(40, 40);
            }
            clicks(n, in);
            if (n == lastFrame)
                Zorbel::Application::PostQuitRequest();
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
    }
    ::unsetenv("OSTREL_SLOW_FRAME_MS");
    return seen;
}

// A double click is two presses within 20 frames and within a desktop's double-click time of
// each other: with slow frames, 20 of them last seconds, and a second click seconds after the
// first (a popup opened, dismissed and opened again) is a click of its own; two presses that
// came together are a double click however long the frames that see them take.
TEST(InputSlowFrames, OnlyPressesThatCameTogetherMakeADoubleClick)
{
    const SlowClicks seen = RunSlowClicks("200", 20, [](int n, InputInjector& in) {
        if (n == 5 || n == 9) // 4 frames, over 800 ms, apart
            in.Click(0);
        if (n == 14) { // a double click that came within one frame
            in.Click(0);
            in.Click(0);
        }
    });
    // Each press is seen in a frame of its own: 6, 10, then 15 and 17 (the release between).
    EXPECT_EQ(seen.pressFrames, (std::vector<int>{6, 10, 15, 17}));
    EXPECT_EQ(seen.doubleFrames, (std::vector<int>{17})) << "only the pair that may have come together";
}

// A double click whose second click comes just after a frame began is read a whole frame after
// the first, here more than a double click's time later, yet it may have come at once.
TEST(InputSlowFrames, ADoubleClickSplitByTheEndOfASlowFrameIsStillOne)
{
    const SlowClicks seen = RunSlowClicks("700", 9, [](int n, InputInjector& in) {
        if (n == 3 || n == 4)
            in.Click(0);
    });
    EXPECT_EQ(seen.pressFrames, (std::vector<int>{4, 6}));
    EXPECT_EQ(seen.doubleFrames, (std::vector<int>{6}));
}
