#include "platform/InputEvents.h"

#include "platform/AppWindow.h"

#include <SDL2/SDL.h>

namespace Platform {

namespace {

// Windows virtual-key numbers of the keys that have no letter or digit of their own; the keys
// are taken by position (scancode), as a US keyboard names them.
uint8_t VirtualKeyOf(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (code - SDL_SCANCODE_A));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<uint8_t>(0x70 + (code - SDL_SCANCODE_F1));
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return static_cast<uint8_t>(0x61 + (code - SDL_SCANCODE_KP_1));
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    default: return 0;
    }
}

// UTF-8 from the text event into code points; a malformed sequence becomes U+FFFD.
uint32_t DecodeUtf8(const char* text, char32_t* out, uint32_t capacity)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t count = 0;
    while (*p && count < capacity) {
        char32_t c = *p;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        else if (c >= 0x80) { out[count++] = 0xFFFD; ++p; continue; }
        ++p;
        bool valid = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) { valid = false; break; }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out[count++] = c;
    }
    return count;
}

uint8_t ButtonIndex(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return static_cast<uint8_t>(sdlButton - 1); // X1 = 3, X2 = 4
    }
}

} // namespace

bool DecodeInputEvent(const WindowEvent& event, InputEvent& d)
{
    d = InputEvent();
    if (!event.native)
        return false;
    const SDL_Event& e = *static_cast<const SDL_Event*>(event.native);
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        d.kind = e.type == SDL_KEYDOWN ? InputEventKind::KeyDown : InputEventKind::KeyUp;
        d.virtualKey = VirtualKeyOf(e.key.keysym.scancode);
        d.repeat = e.key.repeat != 0;
        return true;
    case SDL_TEXTINPUT:
        d.kind = InputEventKind::Text;
        d.codePointCount = DecodeUtf8(e.text.text, d.codePoints, 32);
        return d.codePointCount > 0;
    case SDL_TEXTEDITING:
        d.kind = InputEventKind::Composing;
        d.composing = e.edit.text[0] != 0;
        return true;
    case SDL_MOUSEMOTION:
        d.kind = InputEventKind::MouseMotion;
        d.x = e.motion.x;
        d.y = e.motion.y;
        d.dx = e.motion.xrel;
        d.dy = e.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        d.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEventKind::ButtonDown : InputEventKind::ButtonUp;
        d.button = ButtonIndex(e.button.button);
        d.clicks = e.button.clicks;
        d.x = e.button.x;
        d.y = e.button.y;
        return true;
    case SDL_MOUSEWHEEL:
        d.kind = InputEventKind::Wheel;
        d.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        return d.wheel != 0;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            d.kind = InputEventKind::FocusGained;
            return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            d.kind = InputEventKind::FocusLost;
            return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            d.kind = InputEventKind::PointerLeft;
            return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_ENTER) {
            d.kind = InputEventKind::PointerEntered;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace Platform
