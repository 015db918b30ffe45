#pragma once
// The pass counters behind the status window's frames-per-second figure. Every rendered pass is
// counted; each closed 1000 ms window publishes its count. The window start moves by exactly
// 1000 ms per closed window, so after a stall the missed windows close one per pass.
#include <cstdint>

namespace Zorbel {

struct StatusCounters {
    uint32_t passCount = 0;
    uint32_t windowStart = 0;
    uint32_t shownRate = 0;
    uint32_t flags = 0; // bit 0: the shown figure changed and wants redrawing

    static constexpr uint32_t kRefreshFlag = 1;

    void CountPass(uint32_t frameClock)
    {
        ++passCount;
        if (frameClock - windowStart >= 1000) {
            shownRate = passCount;
            passCount = 0;
            windowStart += 1000;
            flags |= kRefreshFlag;
        }
    }
};

// The status window's counters, or null while there is no status window.
StatusCounters* GetStatusCounters();
void SetStatusCounters(StatusCounters* counters);

} // namespace Zorbel
