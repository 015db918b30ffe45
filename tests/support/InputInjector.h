#pragma once
// Sends keyboard, text and mouse input to the program's window in one of two ways: as SDL events
// pushed into the window's queue (the path real input takes from there on), or through the X
// server with XTest (the whole way from a device). Keys are named by Windows virtual-key numbers.
// Events sent during a frame's update are seen by the next frame's poll.
#include "framework/app/Application.h"
#include "platform/AppWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

enum class InjectMode { Sdl, XTest };

inline const char* ModeName(InjectMode mode) { return mode == InjectMode::Sdl ? "Sdl" : "XTest"; }

class InputInjector {
public:
    explicit InputInjector(InjectMode mode) : mode_(mode) {}

    InjectMode Mode() const { return mode_; }

    // In SDL-event mode, hands every event to this function instead of SDL's queue (the scripted
    // input driver passes them to the input layer itself when it runs frames without a window).
    std::function<void(SDL_Event&)> sink;

    void KeyDown(uint8_t vk) { Key(vk, true); }
    void KeyUp(uint8_t vk) { Key(vk, false); }
    // The system's auto-repeat of a held key (SDL-event mode only): another key-down marked as
    // a repeat.
    void KeyRepeat(uint8_t vk)
    {
        if (mode_ != InjectMode::Sdl)
            return;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = WindowId();
        e.key.state = SDL_PRESSED;
        e.key.repeat = 1;
        e.key.keysym.scancode = ScancodeOf(vk);
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        Push(e);
    }
    void Tap(uint8_t vk)
    {
        Key(vk, true);
        Key(vk, false);
    }

    // Typed characters (UTF-8). Through X each ASCII character is typed with its key (and Shift);
    // other characters are given a spare key code for the moment.
    void Type(const std::string& utf8)
    {
        if (mode_ == InjectMode::Sdl) {
            // As the system sends it: pieces of at most 31 bytes, cut between characters.
            size_t start = 0;
            while (start < utf8.size()) {
                size_t end = start + 31 < utf8.size() ? start + 31 : utf8.size();
                while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
                    --end;
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                e.text.windowID = WindowId();
                utf8.copy(e.text.text, end - start, start);
                e.text.text[end - start] = 0;
                Push(e);
                start = end;
            }
            return;
        }
        ::Display* d = XDisplay();
        if (!d)
            return;
        for (size_t i = 0; i < utf8.size();) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            KeySym sym;
            size_t len = 1;
            if (c < 0x80) {
                sym = c;
            } else {
                char32_t cp = 0;
                len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                cp = c & (0xFF >> (len + 1));
                for (size_t k = 1; k < len; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
                sym = 0x01000000 + cp;
            }
            i += len;
            TypeKeySym(d, sym);
        }
        XSync(d, False);
    }

    // The system pointer moved by (dx, dy) pixels, as a mouse moves it: an SDL event carries the
    // new position and the change; XTest moves the pointer relative to where it is.
    void Move(int dx, int dy)
    {
        if (mode_ == InjectMode::Sdl) {
            Motion(x_ + dx, y_ + dy, dx, dy);
            return;
        }
        x_ += dx;
        y_ += dy;
        if (::Display* d = XDisplay()) {
            XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
            XSync(d, False);
        }
    }

    // The system pointer to a client position, as a tablet or `xdotool mousemove` puts it.
    void MoveTo(int x, int y)
    {
        if (mode_ == InjectMode::Sdl) {
            Motion(x, y, x - x_, y - y_);
            return;
        }
        x_ = x;
        y_ = y;
        if (::Display* d = XDisplay()) {
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(SdlWindow(), &wx, &wy);
            XTestFakeMotionEvent(d, -1, wx + x, wy + y, CurrentTime);
            XSync(d, False);
        }
    }

    // Buttons 0 left, 1 right, 2 middle.
    void Button(int button, bool down)
    {
        if (mode_ == InjectMode::Sdl) {
            static const uint8_t kSdl[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = WindowId();
            e.button.button = kSdl[button];
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x_;
            e.button.y = y_;
            Push(e);
            held_ = down ? held_ | (1u << button) : held_ & ~(1u << button);
            // Let go past the window's edge: the window no longer holds the pointer, and it is off.
            if (!down && held_ == 0 && Off(x_, y_))
                PointerLeft();
            return;
        }
        static const unsigned kX[3] = {1, 3, 2};
        if (::Display* d = XDisplay()) {
            XTestFakeButtonEvent(d, kX[button], down ? True : False, CurrentTime);
            XSync(d, False);
        }
    }
    // A press or release at a client position with no motion before it (SDL-event mode only), as a
    // tablet's pen or a touch screen reports a tap.
    void ButtonAt(int button, bool down, int x, int y)
    {
        x_ = x;
        y_ = y;
        Button(button, down);
    }
    void Click(int button)
    {
        Button(button, true);
        Button(button, false);
    }

    // Wheel notches away from the user (positive) or towards.
    void Wheel(int notches)
    {
        if (mode_ == InjectMode::Sdl) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = WindowId();
            e.wheel.y = notches;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            Push(e);
            return;
        }
        if (::Display* d = XDisplay()) {
            const unsigned button = notches > 0 ? 4 : 5;
            for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
                XTestFakeButtonEvent(d, button, True, CurrentTime);
                XTestFakeButtonEvent(d, button, False, CurrentTime);
            }
            XSync(d, False);
        }
    }

    // Where the last move put the pointer (client pixels).
    int X() const { return x_; }
    int Y() const { return y_; }

    // Files dropped onto the window, in order, as one drop (SDL-event mode only: XTest has no
    // drag and drop).
    void DropFiles(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths) {
            SDL_Event e{};
            e.type = SDL_DROPFILE;
            e.drop.windowID = WindowId();
            e.drop.file = SDL_strdup(path.c_str());
            Push(e);
        }
        SDL_Event done{};
        done.type = SDL_DROPCOMPLETE;
        done.drop.windowID = WindowId();
        Push(done);
    }

    // The window loses the keyboard (another window would take it).
    void FocusLost()
    {
        if (mode_ == InjectMode::Sdl) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = WindowId();
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            Push(e);
            return;
        }
        if (::Display* d = XDisplay()) {
            XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
            XSync(d, False);
        }
    }
    // The system pointer went off the window (SDL-event mode only: XTest moves the pointer).
    void PointerLeft()
    {
        off_ = true;
        WindowNotice(SDL_WINDOWEVENT_LEAVE);
    }
    void FocusGained()
    {
        if (mode_ == InjectMode::Sdl) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = WindowId();
            e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
            Push(e);
            return;
        }
        if (Platform::AppWindow* window = Zorbel::Application::GetWindow())
            window->SetInputFocus();
        if (::Display* d = XDisplay())
            XSync(d, False);
    }

private:
    // Whether a client position is off the window (never without a window).
    static bool Off(int x, int y)
    {
        int width = 0, height = 0;
        if (SDL_Window* window = SdlWindow())
            SDL_GetWindowSize(window, &width, &height);
        return width > 0 && (x < 0 || y < 0 || x >= width || y >= height);
    }

    // As SDL reports a pointer that goes off the window: at the window's edge, then the leave;
    // while a button is held the window holds the pointer, and SDL reports it wherever it goes.
    void Motion(int x, int y, int dx, int dy)
    {
        x_ = x;
        y_ = y;
        int width = 0, height = 0;
        if (SDL_Window* window = SdlWindow())
            SDL_GetWindowSize(window, &width, &height);
        const bool off = Off(x, y);
        const bool clamped = off && held_ == 0;
        if (!off && off_)
            WindowNotice(SDL_WINDOWEVENT_ENTER);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = clamped ? std::clamp(x, 0, width - 1) : x;
        e.motion.y = clamped ? std::clamp(y, 0, height - 1) : y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
        if (clamped)
            PointerLeft();
    }

    void WindowNotice(uint8_t what)
    {
        off_ = what == SDL_WINDOWEVENT_LEAVE;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = what;
        Push(e);
    }

    void Push(SDL_Event& e)
    {
        if (sink)
            sink(e);
        else
            SDL_PushEvent(&e);
    }

    static SDL_Window* SdlWindow()
    {
        Platform::AppWindow* window = Zorbel::Application::GetWindow();
        return window ? SDL_GetWindowFromID(window->Id()) : nullptr;
    }
    static uint32_t WindowId()
    {
        Platform::AppWindow* window = Zorbel::Application::GetWindow();
        return window ? window->Id() : 0;
    }
    static ::Display* XDisplay()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* window = SdlWindow();
        if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return nullptr;
        // A held key must not repeat on its own: SDL's events carry no such repeats either.
        static ::Display* quietened = nullptr;
        if (quietened != info.info.x11.display) {
            XAutoRepeatOff(info.info.x11.display);
            quietened = info.info.x11.display;
        }
        return info.info.x11.display;
    }

    static SDL_Scancode ScancodeOf(uint8_t vk)
    {
        if (vk >= 'A' && vk <= 'Z')
            return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A'));
        if (vk >= 0x70 && vk <= 0x7B)
            return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - 0x70));
        switch (vk) {
        case 0x08: return SDL_SCANCODE_BACKSPACE;
        case 0x09: return SDL_SCANCODE_TAB;
        case 0x0D: return SDL_SCANCODE_RETURN;
        case 0x1B: return SDL_SCANCODE_ESCAPE;
        case 0x23: return SDL_SCANCODE_END;
        case 0x24: return SDL_SCANCODE_HOME;
        case 0x25: return SDL_SCANCODE_LEFT;
        case 0x26: return SDL_SCANCODE_UP;
        case 0x27: return SDL_SCANCODE_RIGHT;
        case 0x28: return SDL_SCANCODE_DOWN;
        case 0x2E: return SDL_SCANCODE_DELETE;
        case 0x20: return SDL_SCANCODE_SPACE;
        case 0x21: return SDL_SCANCODE_PAGEUP;
        case 0x22: return SDL_SCANCODE_PAGEDOWN;
        case 0xA0: return SDL_SCANCODE_LSHIFT;
        case 0xA1: return SDL_SCANCODE_RSHIFT;
        case 0xA2: return SDL_SCANCODE_LCTRL;
        case 0xA3: return SDL_SCANCODE_RCTRL;
        case 0xDB: return SDL_SCANCODE_LEFTBRACKET;
        case 0xDD: return SDL_SCANCODE_RIGHTBRACKET;
        default: return SDL_SCANCODE_UNKNOWN;
        }
    }
    static KeySym KeySymOf(uint8_t vk)
    {
        if (vk >= 'A' && vk <= 'Z')
            return XK_a + (vk - 'A');
        if (vk >= 0x70 && vk <= 0x7B)
            return XK_F1 + (vk - 0x70);
        switch (vk) {
        case 0x08: return XK_BackSpace;
        case 0x09: return XK_Tab;
        case 0x0D: return XK_Return;
        case 0x1B: return XK_Escape;
        case 0x23: return XK_End;
        case 0x24: return XK_Home;
        case 0x25: return XK_Left;
        case 0x26: return XK_Up;
        case 0x27: return XK_Right;
        case 0x28: return XK_Down;
        case 0x2E: return XK_Delete;
        case 0x20: return XK_space;
        case 0x21: return XK_Prior;
        case 0x22: return XK_Next;
        case 0xA0: return XK_Shift_L;
        case 0xA1: return XK_Shift_R;
        case 0xA2: return XK_Control_L;
        case 0xA3: return XK_Control_R;
        case 0xDB: return XK_bracketleft;
        case 0xDD: return XK_bracketright;
        default: return NoSymbol;
        }
    }

    void Key(uint8_t vk, bool down)
    {
        if (mode_ == InjectMode::Sdl) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = WindowId();
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = ScancodeOf(vk);
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            Push(e);
            return;
        }
        if (::Display* d = XDisplay()) {
            const KeyCode code = XKeysymToKeycode(d, KeySymOf(vk));
            if (code != 0)
                XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
            XSync(d, False);
        }
    }

    // A key for the symbol: its own, with Shift where the symbol sits on the shifted level, or a
    // spare key code mapped to it for the moment.
    static void TypeKeySym(::Display* d, KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(d, sym);
        bool shift = false;
        if (code != 0) {
            shift = XkbKeycodeToKeysymCompat(d, code, 0) != sym;
        } else {
            int minCode = 0, maxCode = 0;
            XDisplayKeycodes(d, &minCode, &maxCode);
            code = static_cast<KeyCode>(maxCode - 1);
            KeySym syms[2] = {sym, sym};
            XChangeKeyboardMapping(d, code, 2, syms, 1);
            XSync(d, False);
        }
        const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    }
    static KeySym XkbKeycodeToKeysymCompat(::Display* d, KeyCode code, int index)
    {
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(d, code, 1, &perCode);
        const KeySym sym = syms && index < perCode ? syms[index] : NoSymbol;
        if (syms)
            XFree(syms);
        return sym;
    }

    InjectMode mode_;
    int x_ = 0, y_ = 0;
    bool off_ = false; // a leave was sent and no enter since
    uint32_t held_ = 0; // buttons down (SDL-event mode)
};

} // namespace TestSupport

// Xlib's short macro names clash with other headers (GoogleTest's None, for one); include this
// header last.
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success
