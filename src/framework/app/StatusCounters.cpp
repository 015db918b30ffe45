#include "framework/app/StatusCounters.h"

namespace Zorbel {

namespace {
StatusCounters* g_counters = nullptr;
} // namespace

StatusCounters* GetStatusCounters() { return g_counters; }
void SetStatusCounters(StatusCounters* counters) { g_counters = counters; }

} // namespace Zorbel
