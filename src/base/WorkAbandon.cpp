#include "base/WorkAbandon.h"

#include <atomic>

namespace Qel {

namespace {

// Relaxed is enough: the flag only asks work to stop sooner; nothing is published through it.
std::atomic<bool> g_abandoned{false};
thread_local bool t_abandonable = false;

} // namespace

void AbandonWork() { g_abandoned.store(true, std::memory_order_relaxed); }

void ResumeWork() { g_abandoned.store(false, std::memory_order_relaxed); }

bool IsWorkAbandoned() { return g_abandoned.load(std::memory_order_relaxed); }

bool ShouldAbandonWork() { return t_abandonable && IsWorkAbandoned(); }

bool IsInAbandonableWork() { return t_abandonable; }

AbandonableWork::AbandonableWork(bool abandonable) : outer_(t_abandonable) { t_abandonable = abandonable; }

AbandonableWork::~AbandonableWork() { t_abandonable = outer_; }

} // namespace Qel
