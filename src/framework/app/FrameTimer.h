#pragma once
// The frame clock: time is cut into 16-millisecond slots inside each second, and the update half
// of a frame is due once per slot. A second therefore holds 63 slots (the last one 8 ms long).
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

    // Milliseconds of the last due frame, and between the last two due frames.
    static uint32_t GetFrameClock();
    static uint32_t GetFrameDelta();
};

} // namespace Zorbel
