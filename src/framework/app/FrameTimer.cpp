#include "framework/app/FrameTimer.h"

#include "platform/Clock.h"

namespace Zorbel {

namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kSlotShift = 4;        // 16 ms slots
constexpr uint32_t kFirstPollLead = 2000; // puts the gate in an earlier second, so the first poll is due

uint32_t g_frameClock = 0;
uint32_t g_frameDelta = 0;
uint32_t g_gateTime = 0;

// Due unless now lies in the same second and the same 16 ms slot of it as the last due frame.
bool IsDue(uint32_t now)
{
    const bool sameSecond = now / kMsPerSecond == g_gateTime / kMsPerSecond;
    const bool sameSlot = ((now % kMsPerSecond) >> kSlotShift) == ((g_gateTime % kMsPerSecond) >> kSlotShift);
    return !(sameSecond && sameSlot);
}

} // namespace

void FrameTimer::Start()
{
    const uint32_t now = Platform::GetClock().NowMs();
    g_frameClock = now;
    g_frameDelta = 0;
    g_gateTime = now - kFirstPollLead;
}

bool FrameTimer::Poll()
{
    const uint32_t now = Platform::GetClock().NowMs();
    if (!IsDue(now))
        return false;
    g_gateTime = now;
    g_frameDelta = now - g_frameClock;
    g_frameClock = now;
    return true;
}

uint32_t FrameTimer::MsToNextDue()
{
    const uint32_t now = Platform::GetClock().NowMs();
    if (IsDue(now))
        return 0;
    const uint32_t intoSecond = now % kMsPerSecond;
    uint32_t slotEnd = ((intoSecond >> kSlotShift) + 1) << kSlotShift;
    if (slotEnd > kMsPerSecond) // the last slot of a second ends with the second
        slotEnd = kMsPerSecond;
    return slotEnd - intoSecond;
}

void FrameTimer::Stop()
{
    // The Windows build gave back its 1 ms timer resolution here; the monotonic clock needs none.
}

uint32_t FrameTimer::GetFrameClock() { return g_frameClock; }
uint32_t FrameTimer::GetFrameDelta() { return g_frameDelta; }

} // namespace Zorbel
