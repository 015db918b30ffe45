#include "framework/app/FrameTimer.h"

#include "platform/Clock.h"

#include <algorithm>

namespace Zorbel {

namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kSlotShift = 4;        // 16 ms slots
constexpr uint32_t kFirstPollLead = 2000; // puts the gate in an earlier second, so the first poll is due

uint32_t g_frameClock = 0;
uint32_t g_frameDelta = 0;
uint32_t g_gateTime = 0;
uint32_t g_lastActivity = 0;
bool g_restEnded = false; // the next due frame is the first after a rest
bool g_wanted = false;     // a frame was asked for by g_wantedAt
uint32_t g_wantedAt = 0;

bool IsRestingAt(uint32_t now) { return now - g_lastActivity >= FrameTimer::kActiveMs; }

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
    g_lastActivity = now;
    g_restEnded = false;
    g_wanted = false;
}

bool FrameTimer::Poll()
{
    const uint32_t now = Platform::GetClock().NowMs();
    g_wanted = false;
    if (!IsDue(now))
        return false;
    g_gateTime = now;
    g_frameDelta = now - g_frameClock;
    if (g_restEnded && g_frameDelta > kSlotMs)
        g_frameDelta = kSlotMs;
    g_restEnded = false;
    g_frameClock = now;
    return true;
}

void FrameTimer::NoteActivity()
{
    const uint32_t now = Platform::GetClock().NowMs();
    if (IsRestingAt(now))
        g_restEnded = true;
    g_lastActivity = now;
}

bool FrameTimer::IsResting() { return IsRestingAt(Platform::GetClock().NowMs()); }

void FrameTimer::WantFrameAt(uint32_t ms)
{
    if (!g_wanted || static_cast<int32_t>(ms - g_wantedAt) < 0)
        g_wantedAt = ms;
    g_wanted = true;
}

uint32_t FrameTimer::MsToNextBeat()
{
    const uint32_t now = Platform::GetClock().NowMs();
    uint32_t wait = kBeatMs - now % kBeatMs;
    if (g_wanted) {
        const int32_t left = static_cast<int32_t>(g_wantedAt - now);
        wait = left <= 0 ? 0 : std::min(wait, static_cast<uint32_t>(left));
    }
    // A wanted time that has come while the last due frame's slot lasts would otherwise give
    // passes that draw the same frame again until the slot ends.
    return std::max(wait, MsToNextDue());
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
