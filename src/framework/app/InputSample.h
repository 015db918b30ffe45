#pragma once
// What one due frame sampled of the keyboard, the typed text and the mouse; every window reads it
// during the frame (main thread only). Filled by the input layer (Input.h) at the start of each
// due frame.
#include "base/ConstString.h"

#include <cstdint>

namespace Zorbel {

struct InputSample {
    static constexpr uint32_t kKeyCount = 256;
    static constexpr uint32_t kTextCapacity = 256; // units, the terminating zero included
    static constexpr uint32_t kButtonCount = 8;
    static constexpr uint32_t kTimedButtons = 5;   // double clicks and repeat: buttons 0 to 4
    static constexpr uint8_t kDown = 0x80;

    // Keyboard: two tables of virtual keys (bit 7 = down), the current one and the previous
    // frame's; per-key repeat countdown and whether the repeat fired this frame.
    uint8_t keys[2][kKeyCount] = {};
    uint32_t currentTable = 0;
    uint8_t repeatCountdown[kKeyCount] = {};
    uint8_t repeatFired[kKeyCount] = {};

    // The frame's typed text, zero-terminated UTF-16.
    char16_t text[kTextCapacity] = {};
    uint32_t textLength = 0;

    // Mouse: the program's pointer in client pixels (from the top left), this frame's motion and
    // wheel (120 per notch), buttons now and in the previous frame (bit b = button b: 0 left,
    // 1 right, 2 middle), double clicks and repeats of this frame.
    int32_t x = 0, y = 0;
    int32_t dx = 0, dy = 0;
    int32_t wheel = 0;
    uint32_t buttons = 0;
    uint32_t previousButtons = 0;
    uint32_t doubleClicks = 0;
    uint32_t buttonRepeats = 0;
    uint8_t doubleClickTimer[kTimedButtons] = {};
    uint8_t buttonRepeatCountdown[kTimedButtons] = {};

    const uint8_t* Keys() const { return keys[currentTable]; }
    const uint8_t* PreviousKeys() const { return keys[currentTable ^ 1u]; }
    bool IsKeyDown(uint8_t key) const { return (Keys()[key] & kDown) != 0; }
    // Down now and up in the previous frame.
    bool IsKeyPressed(uint8_t key) const { return IsKeyDown(key) && (PreviousKeys()[key] & kDown) == 0; }
    bool IsKeyRepeat(uint8_t key) const { return repeatFired[key] != 0; }
    bool IsButtonPressed(uint32_t b) const { return ((buttons & ~previousButtons) >> b) & 1u; }
    bool IsButtonReleased(uint32_t b) const { return ((previousButtons & ~buttons) >> b) & 1u; }
    Qel::ConstString<char16_t> Text() const { return Qel::ConstString<char16_t>(text, textLength | Qel::kZeroTerminatedFlag); }
};

// Windows virtual-key numbers that the frame itself reads.
namespace Keys {
inline constexpr uint8_t kBack = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kReturn = 0x0D;
inline constexpr uint8_t kShift = 0x10;
inline constexpr uint8_t kControl = 0x11;
inline constexpr uint8_t kMenu = 0x12;
inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint8_t kPageUp = 0x21;
inline constexpr uint8_t kPageDown = 0x22;
inline constexpr uint8_t kF10 = 0x79;
inline constexpr uint8_t kF11 = 0x7A;
inline constexpr uint8_t kF12 = 0x7B;
inline constexpr uint8_t kLeftShift = 0xA0;
inline constexpr uint8_t kRightShift = 0xA1;
inline constexpr uint8_t kLeftControl = 0xA2;
inline constexpr uint8_t kRightControl = 0xA3;
inline constexpr uint8_t kLeftMenu = 0xA4;
inline constexpr uint8_t kRightMenu = 0xA5;
inline constexpr uint8_t kOpenBracket = 0xDB;  // VK_OEM_4
inline constexpr uint8_t kCloseBracket = 0xDD; // VK_OEM_6
} // namespace Keys

} // namespace Zorbel
