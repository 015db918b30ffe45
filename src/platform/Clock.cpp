#include "platform/Clock.h"

#include <chrono>

namespace Platform {

namespace {
SystemClock g_systemClock;
IClock* g_clock = &g_systemClock;
} // namespace

uint32_t SystemClock::NowMs()
{
    using namespace std::chrono;
    // Truncation to 32 bits is intended: callers subtract with unsigned wrap-around.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

IClock& GetClock() { return *g_clock; }

void SetClock(IClock* clock) { g_clock = clock ? clock : &g_systemClock; }

} // namespace Platform
