#include "base/Lock.h"

namespace Qel::Threading {

thread_local uint32_t Detail::t_locksHeld = 0;

uint32_t LocksHeldByThisThread() { return Detail::t_locksHeld; }

} // namespace Qel::Threading
