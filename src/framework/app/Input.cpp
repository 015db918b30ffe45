#include "framework/app/Input.h"

#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "platform/AppWindow.h"
#include "platform/Clock.h"
#include "platform/InputEvents.h"

#include <algorithm>
#include <cstring>

namespace Zorbel::Input {

namespace {

// Frames of a key held before its first repeat and between repeats; frames within which a
// second press is a double click; frames of a held button before its first repeat.
constexpr uint8_t kKeyRepeatDelay = 50;
constexpr uint8_t kKeyRepeatInterval = 5;
constexpr uint8_t kDoubleClickFrames = 20;
// And within this many milliseconds of each other, as a desktop's double-click time is (as far
// as the loop can tell, since it reads events only between frames): when frames are slow, 20 of
// them last many seconds, and two separate clicks a few seconds apart (a popup opened, dismissed
// and opened again) would be taken for a double click.
constexpr uint32_t kDoubleClickMs = 500;
constexpr uint8_t kButtonRepeatDelay = 20;
constexpr uint8_t kButtonRepeatInterval = 5;
// Consecutive frames with the pointer outside the client area before the mouse is released.
constexpr uint32_t kOutFramesToRelease = 3;
constexpr int32_t kWheelNotch = 120;
// Events held over to later frames (consecutive moves fold into one entry, so a long frame
// needs only a few).
constexpr uint32_t kHeldOverCapacity = 64;

// When an event came from the system: the loop reads events only between frames, so one read
// after a slow frame came at some time between the start of that frame and its reading.
struct Arrival {
    uint32_t earliest = 0;
    uint32_t read = 0;
};

// What arrived since the last poll, and the state of the device and the window.
struct Pending {
    uint8_t held[InputSample::kKeyCount] = {};
    uint8_t latched[InputSample::kKeyCount] = {}; // pressed since the last poll
    char16_t typed[InputSample::kTextCapacity] = {};
    uint32_t typedCount = 0;
    int32_t wheel = 0;
    uint32_t heldButtons = 0;
    uint32_t latchedButtons = 0;
    // Where the system reported its pointer last, and whether the pointer is over the window.
    int32_t systemX = 0, systemY = 0;
    bool pointerOver = false;
    // Between the window system's leave and enter notices: a position it reports then (the
    // window's edge, where a drag let go outside) is not over the window.
    bool pointerGone = false;
    bool sampledOver = false; // pointerOver as of the last poll, with the sampled position
    bool cursorShown = true;

    bool keyboardEnabled = false;
    bool imeComposing = false;
    bool windowActive = false;
    bool captured = false;
    bool readFailed = false;
    bool deviceReady = false;
    bool forceDeviceFailure = false;
    bool headless = false;
    uint32_t outFrames = 0;
    uint32_t captureCount = 0;

    // A frame sees each press and release where it happened. Once a button went down or up since
    // the last poll, later mouse events wait for the next frame (else a tap followed by a move
    // within one frame, as a tablet, a remote desktop or a busy machine delivers them, would be
    // seen where the pointer went afterwards); a press or a release waits too when the pointer
    // already moved since the last poll: the windows find what lies under the pointer (the hovered
    // window, and in the next frame's update what hangs on it, such as a grid's cell) in the frame
    // before they see a press, so a click that comes with its move (an absolute move and a quick
    // click within one long frame) reaches what it was aimed at, and a stroke's last stretch is
    // seen with its button still down.
    // Likewise a modifier let go after another key or a button went down waits, so that a
    // shortcut whose keys all come and go between two frames (Ctrl held, Y pressed and released,
    // Ctrl released) is seen with its modifier. Typed text waits behind what waits, so that it
    // keeps its place among the keys (Backspace, Return).
    bool buttonChanged = false; // since the last poll
    bool pointerMoved = false;  // since the last poll
    bool keyWentDown = false;   // a key other than a modifier, since the last poll
    Platform::InputEvent heldOver[kHeldOverCapacity];
    Arrival heldOverArrival[kHeldOverCapacity] = {}; // when each came from the system
    uint32_t heldOverCount = 0;

    // When the loop last looked at the input (the start of the last due frame): what it reads
    // later came after that, however long the frame took to draw.
    uint32_t lastPollMs = 0;
    // When the last press of each timed button was read, and the least time that can have passed
    // between the press before it and this one (INT64_MAX for a first press).
    uint32_t pressMs[InputSample::kTimedButtons] = {};
    int64_t pressGapMs[InputSample::kTimedButtons] = {};
    bool pressSeen[InputSample::kTimedButtons] = {};
};

Pending g;

InputSample& Sample() { return GetFrameState().input; }

Platform::AppWindow* Window() { return GlDevice::GetWindow(); }

// A system position (pixel rows 0 to height - 1).
bool InsideClient(int32_t x, int32_t y)
{
    const Display::ViewRect client = Display::GetClientSize();
    return x >= 0 && y >= 0 && x < client.width && y < client.height;
}

// The system's pointer over the active window: the mouse is taken (the first move, or a press
// that came without one, as a tablet's tap does).
void TakeOnArrival()
{
    if (g.windowActive && !g.readFailed && (g.captured || g.pointerOver)) {
        Capture();
        g.keyboardEnabled = true;
    }
}

// A typed character goes in whole or not at all, so the text never ends in half a surrogate
// pair; at most 255 units per frame.
void AppendTyped(char32_t c)
{
    char16_t units[2];
    uint32_t n = 1;
    if (c >= 0x10000) {
        units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        n = 2;
    } else {
        units[0] = static_cast<char16_t>(c);
    }
    if (g.typedCount + n >= InputSample::kTextCapacity)
        return;
    for (uint32_t i = 0; i < n; ++i)
        g.typed[g.typedCount++] = units[i];
    g.typed[g.typedCount] = 0;
}

// The control characters that a key itself types (the system's text events carry none).
void TypeControlCharacter(uint8_t vk)
{
    const bool ctrl = g.held[Keys::kLeftControl] || g.held[Keys::kRightControl];
    const bool alt = g.held[Keys::kLeftMenu] || g.held[Keys::kRightMenu];
    switch (vk) {
    case Keys::kBack:
    case Keys::kTab:
    case Keys::kReturn:
    case Keys::kEscape:
        AppendTyped(vk);
        return;
    default:
        break;
    }
    if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
        AppendTyped(static_cast<char32_t>(vk - 'A' + 1));
}

void ClearMouseSample()
{
    InputSample& s = Sample();
    s.dx = s.dy = s.wheel = 0;
    s.buttons = s.previousButtons = 0;
    s.doubleClicks = s.buttonRepeats = 0;
}

void DropPendingMouse()
{
    g.wheel = 0;
    g.latchedButtons = 0;
}

void SeePointer(int32_t x, int32_t y)
{
    g.systemX = x;
    g.systemY = y;
    g.pointerOver = !g.pointerGone && InsideClient(x, y);
}

void ShowCursor(bool on)
{
    g.cursorShown = on;
    if (Platform::AppWindow* window = Window())
        window->ShowSystemCursor(on);
}

} // namespace

void Start()
{
    g = Pending();
    g.lastPollMs = Platform::GetClock().NowMs();
    Sample() = InputSample();
}

void Shutdown()
{
    if (g.captured)
        ShowCursor(true);
    const bool forced = g.forceDeviceFailure;
    g = Pending();
    g.forceDeviceFailure = forced;
    Sample() = InputSample();
}

namespace {

bool IsMouseEvent(Platform::InputEventKind kind)
{
    using Kind = Platform::InputEventKind;
    return kind == Kind::MouseMotion || kind == Kind::ButtonDown || kind == Kind::ButtonUp ||
           kind == Kind::PointerLeft || kind == Kind::PointerEntered;
}

bool IsModifier(uint8_t key)
{
    switch (key) {
    case Keys::kShift:
    case Keys::kControl:
    case Keys::kMenu:
    case Keys::kLeftShift:
    case Keys::kRightShift:
    case Keys::kLeftControl:
    case Keys::kRightControl:
    case Keys::kLeftMenu:
    case Keys::kRightMenu:
        return true;
    default:
        return false;
    }
}

// Whether an event must wait for the next frame (see Pending::buttonChanged). Keys, text and the
// wheel that come behind a waiting event wait too, so that a click keeps the keys held with it,
// a wheel turn the place it was turned at, and typing its order.
bool MustWait(const Platform::InputEvent& e)
{
    using Kind = Platform::InputEventKind;
    if (!IsMouseEvent(e.kind)) {
        if (e.kind != Kind::KeyDown && e.kind != Kind::KeyUp && e.kind != Kind::Wheel && e.kind != Kind::Text)
            return false;
        if (g.heldOverCount != 0)
            return true;
        return e.kind == Kind::KeyUp && IsModifier(e.virtualKey) && (g.keyWentDown || g.buttonChanged);
    }
    if (g.heldOverCount != 0 || g.buttonChanged)
        return true;
    return (e.kind == Kind::ButtonDown || e.kind == Kind::ButtonUp) && g.pointerMoved;
}

// False when the queue is full.
bool HoldOver(const Platform::InputEvent& e, Arrival arrival)
{
    using Kind = Platform::InputEventKind;
    if (e.kind == Kind::MouseMotion && g.heldOverCount != 0 &&
        g.heldOver[g.heldOverCount - 1].kind == Kind::MouseMotion) {
        g.heldOver[g.heldOverCount - 1].x = e.x;
        g.heldOver[g.heldOverCount - 1].y = e.y;
        return true;
    }
    if (g.heldOverCount == kHeldOverCapacity)
        return false;
    g.heldOverArrival[g.heldOverCount] = arrival;
    g.heldOver[g.heldOverCount++] = e;
    return true;
}

void Apply(const Platform::InputEvent& e, Arrival arrival);

// Empties the queue of what waits and hands each event, in order, to `each`, which may queue
// some again (each call has its own copy, so a drain inside a drain is safe).
template <typename Each>
void DrainHeldOver(Each each)
{
    const uint32_t count = g.heldOverCount;
    Platform::InputEvent events[kHeldOverCapacity];
    Arrival times[kHeldOverCapacity];
    std::copy(g.heldOver, g.heldOver + count, events);
    std::copy(g.heldOverArrival, g.heldOverArrival + count, times);
    g.heldOverCount = 0;
    for (uint32_t i = 0; i < count; ++i)
        each(events[i], times[i]);
}

// Applies everything that waits, in order, with no frame between.
void FlushHeldOver() { DrainHeldOver(Apply); }

// An event now, or after what waits. When the queue is full, what waits is applied first: the
// frame then sees several presses at once, but no event overtakes another, so text keeps its
// order and no key is left down by a release that came before its press.
void Take(const Platform::InputEvent& e, Arrival arrival)
{
    if (!MustWait(e))
        Apply(e, arrival);
    else if (!HoldOver(e, arrival)) {
        FlushHeldOver();
        Apply(e, arrival);
    }
}

// After a poll: what waited is applied in order until the next press or release makes the rest
// wait again.
void ApplyHeldOver()
{
    g.buttonChanged = false;
    g.pointerMoved = false;
    g.keyWentDown = false;
    DrainHeldOver(Take);
}

void Apply(const Platform::InputEvent& e, Arrival arrival)
{
    switch (e.kind) {
    case Platform::InputEventKind::FocusGained:
        g.windowActive = true;
        g.readFailed = false;
        break;
    case Platform::InputEventKind::FocusLost:
        ReleaseAll();
        g.windowActive = false;
        break;
    case Platform::InputEventKind::KeyDown:
        if (e.virtualKey != 0) {
            g.held[e.virtualKey] = 1;
            g.latched[e.virtualKey] = 1;
            g.keyWentDown = g.keyWentDown || !IsModifier(e.virtualKey);
            TypeControlCharacter(e.virtualKey);
        }
        break;
    case Platform::InputEventKind::KeyUp:
        g.held[e.virtualKey] = 0;
        break;
    case Platform::InputEventKind::Text:
        for (uint32_t i = 0; i < e.codePointCount; ++i)
            AppendTyped(e.codePoints[i]);
        break;
    case Platform::InputEventKind::Composing:
        g.imeComposing = e.composing;
        break;
    case Platform::InputEventKind::MouseMotion:
        SeePointer(e.x, e.y);
        TakeOnArrival();
        g.pointerMoved = true;
        break;
    case Platform::InputEventKind::PointerLeft:
        g.pointerGone = true;
        g.pointerOver = false;
        break;
    case Platform::InputEventKind::PointerEntered:
        g.pointerGone = false;
        break;
    case Platform::InputEventKind::ButtonDown:
        g.windowActive = true;
        g.readFailed = false;
        SeePointer(e.x, e.y);
        TakeOnArrival();
        if (e.button < InputSample::kButtonCount) {
            g.heldButtons |= 1u << e.button;
            g.latchedButtons |= 1u << e.button;
        }
        if (e.button < InputSample::kTimedButtons) {
            // Two presses read after one slow frame each came within that frame: the least gap
            // between them is from the first one's reading to the start of the frame the second
            // came in (none when both came in the same frame).
            const int32_t gap = static_cast<int32_t>(arrival.earliest - g.pressMs[e.button]);
            g.pressGapMs[e.button] = g.pressSeen[e.button] ? std::max<int64_t>(gap, 0) : INT64_MAX;
            g.pressMs[e.button] = arrival.read;
            g.pressSeen[e.button] = true;
        }
        g.buttonChanged = true;
        break;
    case Platform::InputEventKind::ButtonUp:
        if (e.button < InputSample::kButtonCount)
            g.heldButtons &= ~(1u << e.button);
        g.buttonChanged = true;
        break;
    case Platform::InputEventKind::Wheel:
        g.wheel += e.wheel * kWheelNotch;
        break;
    case Platform::InputEventKind::None:
        break;
    }
}

} // namespace

void OnMessage(const Platform::WindowEvent& event)
{
    Platform::InputEvent e;
    if (!Platform::DecodeInputEvent(event, e))
        return;
    Take(e, Arrival{g.lastPollMs, Platform::GetClock().NowMs()});
}

void PollKeyboard()
{
    InputSample& s = Sample();
    if (g.keyboardEnabled) {
        s.currentTable ^= 1u;
        uint8_t* table = s.keys[s.currentTable];
        for (uint32_t k = 0; k < InputSample::kKeyCount; ++k)
            table[k] = (g.held[k] || g.latched[k]) ? InputSample::kDown : 0;
        const auto either = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(table[a] | table[b]); };
        table[Keys::kShift] = either(Keys::kLeftShift, Keys::kRightShift);
        table[Keys::kControl] = either(Keys::kLeftControl, Keys::kRightControl);
        table[Keys::kMenu] = either(Keys::kLeftMenu, Keys::kRightMenu);
    } else {
        std::memset(s.keys, 0, sizeof s.keys);
    }
    std::memset(g.latched, 0, sizeof g.latched);
    std::memset(s.repeatFired, 0, sizeof s.repeatFired);
    const uint8_t* now = s.Keys();
    const uint8_t* before = s.PreviousKeys();
    for (uint32_t k = 0; k < InputSample::kKeyCount; ++k) {
        if (!(now[k] & InputSample::kDown))
            continue;
        if (!(before[k] & InputSample::kDown)) {
            s.repeatCountdown[k] = kKeyRepeatDelay;
        } else if (--s.repeatCountdown[k] == 0) {
            s.repeatFired[k] = 1;
            s.repeatCountdown[k] = kKeyRepeatInterval;
        }
    }
}

void TakeText()
{
    InputSample& s = Sample();
    std::memcpy(s.text, g.typed, sizeof(char16_t) * g.typedCount);
    s.text[g.typedCount] = 0;
    s.textLength = g.typedCount;
    g.typedCount = 0;
    g.typed[0] = 0;
}

void CheckPointer()
{
    if (!g.captured) {
        g.outFrames = 0;
        return;
    }
    const InputSample& s = Sample();
    // A drag that slides past the window's edge keeps the mouse until its buttons are let go, so
    // that coming back in neither ends the stroke nor starts a new one.
    const bool dragging = g.heldButtons != 0 && g.windowActive;
    if (g.headless || dragging || (InsideClient(s.x, s.y) && g.sampledOver && g.windowActive)) {
        g.outFrames = 0;
        return;
    }
    if (++g.outFrames >= kOutFramesToRelease)
        Release();
}

void PollMouse()
{
    InputSample& s = Sample();
    if (g.captured && (!g.deviceReady || g.forceDeviceFailure)) {
        // The device cannot be read: the mouse is given back until something re-activates it.
        g.readFailed = true;
        Release();
    }
    if (!g.captured) {
        Release();
        ClearMouseSample();
        DropPendingMouse();
        return;
    }
    g.readFailed = false;
    // The motion is the change of the system's position since the last poll, whatever device
    // moved it and at whatever pace the desktop gives it.
    s.dx = g.systemX - s.x;
    s.dy = g.systemY - s.y;
    s.x = g.systemX;
    s.y = g.systemY;
    g.sampledOver = g.pointerOver;
    s.wheel = g.wheel;
    s.previousButtons = s.buttons;
    s.buttons = g.heldButtons | g.latchedButtons;
    DropPendingMouse();

    s.doubleClicks = 0;
    s.buttonRepeats = 0;
    for (uint32_t b = 0; b < InputSample::kTimedButtons; ++b) {
        const bool down = (s.buttons >> b) & 1u;
        const bool pressed = down && !((s.previousButtons >> b) & 1u);
        if (s.doubleClickTimer[b] != 0)
            --s.doubleClickTimer[b];
        if (pressed) {
            if (s.doubleClickTimer[b] != 0 && g.pressGapMs[b] <= kDoubleClickMs) {
                s.doubleClicks |= 1u << b;
                s.doubleClickTimer[b] = 0;
            } else {
                s.doubleClickTimer[b] = kDoubleClickFrames;
            }
            s.buttonRepeatCountdown[b] = kButtonRepeatDelay;
        } else if (down && s.buttonRepeatCountdown[b] != 0 && --s.buttonRepeatCountdown[b] == 0) {
            s.buttonRepeats |= 1u << b;
            s.buttonRepeatCountdown[b] = kButtonRepeatInterval;
        }
    }
}

void Poll()
{
    g.lastPollMs = Platform::GetClock().NowMs();
    PollKeyboard();
    TakeText();
    CheckPointer();
    PollMouse();
    ApplyHeldOver();
}

void Capture()
{
    if (g.captured)
        return;
    InputSample& s = Sample();
    s.x = g.systemX;
    s.y = g.systemY;
    g.sampledOver = g.pointerOver;
    g.deviceReady = !g.forceDeviceFailure && Window();
    // The program draws its own arrow where the system's pointer is; the system's is hidden
    // over the window (it shows again over any other) and left free to go anywhere.
    if (g.deviceReady)
        ShowCursor(false);
    // A wheel turned or a button pressed before the capture belongs to the free pointer.
    DropPendingMouse();
    ++g.captureCount;
    g.captured = true;
    g.readFailed = false;
    g.outFrames = 0;
}

void Release()
{
    if (!g.captured)
        return;
    g.deviceReady = false;
    g.captured = false;
    g.outFrames = 0;
    // The system's pointer already stands where the program's did.
    ShowCursor(true);
}

void ReleaseAll()
{
    // What waits happened before: text typed and keys pressed before the focus went still count.
    FlushHeldOver();
    // Keys and buttons let go elsewhere never come back as releases.
    Release();
    g.keyboardEnabled = false;
    std::memset(g.held, 0, sizeof g.held);
    g.heldButtons = 0;
    g.heldOverCount = 0;
}

void Regain()
{
    Platform::AppWindow* window = Window();
    int x = 0, y = 0;
    if (g.captured || g.readFailed || !window || !window->GetFocusedPointer(x, y))
        return;
    g.windowActive = true;
    SeePointer(x, y);
    Capture();
    g.keyboardEnabled = true;
}

bool HasHeldOverInput() { return g.heldOverCount != 0; }

bool IsCaptured() { return g.captured; }
bool IsKeyboardEnabled() { return g.keyboardEnabled; }
bool IsWindowActive() { return g.windowActive; }
bool IsImeComposing() { return g.imeComposing; }
bool HasReadFailed() { return g.readFailed; }
uint32_t GetCaptureCount() { return g.captureCount; }
bool IsSystemCursorShown() { return g.cursorShown; }

void GetSystemPointer(int32_t& x, int32_t& y)
{
    x = g.systemX;
    y = g.systemY;
}

bool IsPointerInClient()
{
    // Frames run without a window have no edge to pass: their mouse is never given back, so no
    // button comes back to press again.
    const InputSample& s = Sample();
    return g.headless || InsideClient(s.x, s.y);
}

void SetPointer(int32_t x, int32_t y)
{
    InputSample& s = Sample();
    s.x = x;
    s.y = y;
    SeePointer(x, y);
    if (Platform::AppWindow* window = Window())
        window->WarpMouse(x, y);
}

void SetDeviceFailure(bool fail) { g.forceDeviceFailure = fail; }

void SetHeadlessCapture(bool on)
{
    g.headless = on;
    if (!on) {
        g.captured = false;
        g.deviceReady = false;
        g.keyboardEnabled = false;
        return;
    }
    g.windowActive = true;
    g.keyboardEnabled = true;
    g.deviceReady = true;
    g.readFailed = false;
    if (!g.captured) {
        ++g.captureCount;
        g.captured = true;
    }
}

} // namespace Zorbel::Input
