#pragma once
// Decodes the window's raw events into what the input layer samples: keys as Windows
// virtual-key numbers, typed characters as code points, mouse motion, buttons, wheel notches and
// focus changes. Nothing here keeps state; the input layer builds its tables from these events
// only, so events that tests push take the same path as real ones.
#include <cstdint>

namespace Platform {

struct WindowEvent;

enum class InputEventKind {
    None,
    KeyDown,     // also the system's own auto-repeat (repeat set)
    KeyUp,
    Text,        // typed characters, one or more code points
    Composing,   // an input method shows a composition (composing tells whether it is open)
    MouseMotion,
    ButtonDown,
    ButtonUp,
    Wheel,
    FocusGained,
    FocusLost,
    PointerLeft,    // the system's pointer went off the window
    PointerEntered, // and came over it again
};

struct InputEvent {
    InputEventKind kind = InputEventKind::None;
    uint8_t virtualKey = 0;     // KeyDown / KeyUp: 0 for keys without a number
    bool repeat = false;
    uint32_t codePointCount = 0; // Text
    char32_t codePoints[32] = {};
    bool composing = false;
    int32_t x = 0, y = 0;       // MouseMotion, ButtonDown / ButtonUp: position in the client area
                                // (pixels from the top left; outside it while a button is held)
    int32_t dx = 0, dy = 0;     // MouseMotion: change since the previous motion event
    uint8_t button = 0;         // ButtonDown / ButtonUp: 0 left, 1 right, 2 middle, 3.. extra
    uint8_t clicks = 0;
    int32_t wheel = 0;          // Wheel: notches, positive away from the user
};

// False when the event carries nothing for the input layer.
bool DecodeInputEvent(const WindowEvent& event, InputEvent& decoded);

} // namespace Platform
