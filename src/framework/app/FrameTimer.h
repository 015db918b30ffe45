#pragma once
// The frame clock: time is cut into 16-millisecond slots inside each second, and the update half
// of a frame is due once per slot. A second therefore holds 63 slots (the last one 8 ms long).
// It also tells the loop when it may rest: a desktop program left alone must not keep a core
// busy drawing the same picture.
#include <cstdint>

namespace Zorbel {

class FrameTimer {
public:
    static void Start();
    // True when the update half is due; the frame clock and delta have then moved on.
    static bool Poll();
    static void Stop();
    // Milliseconds until a poll would be due: 0 when it is due now, else the time left in the
    // slot of the last due frame (1..16). Changes nothing.
    static uint32_t MsToNextDue();

    // Milliseconds of the last due frame, and between the last two due frames. The first due
    // frame after a rest ended by activity counts at most one slot: the time spent resting moved
    // nothing on the screen, so nothing that steps with the frame may jump by it.
    static uint32_t GetFrameClock();
    static uint32_t GetFrameDelta();

    // Activity decides how often frames run. Something happened now (an event, held input,
    // work in hand): frames run at full rate until kActiveMs have passed without more.
    static void NoteActivity();
    // Nothing has happened for kActiveMs: the loop waits for an event, running one frame per
    // slow beat so that anything that changes without telling still shows in the end.
    static bool IsResting();
    // Asks for a frame by clock time ms at the latest, though nothing else happens (a caret that
    // turns then). Each pass asks afresh: Poll forgets the requests of the pass before.
    static void WantFrameAt(uint32_t ms);
    // How long a resting loop may wait for an event: until the next beat (beats fall on the
    // clock's kBeatMs grid) or the earliest wanted frame, whichever comes first, but never less
    // than until the next slot, when the wanted frame's update can run.
    static uint32_t MsToNextBeat();

    static constexpr uint32_t kSlotMs = 16;
    static constexpr uint32_t kActiveMs = 1000;
    static constexpr uint32_t kBeatMs = 2048;
};

} // namespace Zorbel
