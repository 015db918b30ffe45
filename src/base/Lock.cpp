#include "base/Lock.h"

// Mutex and ScopedLock are fully inline; this unit keeps the header compiled on its own.
