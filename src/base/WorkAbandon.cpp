#include "base/WorkAbandon.h"

#include <atomic>

namespace Qel {

namespace {

// Relaxed is enough: the flag only asks work to stop sooner; nothing is published through it.
std::atomic<bool> g_abandoned{false};
thread_local bool t_abandonable = false;
thread_local const std::atomic<bool>* t_givenUp = nullptr;

} // namespace

void AbandonWork() { g_abandoned.store(true, std::memory_order_relaxed); }

void ResumeWork() { g_abandoned.store(false, std::memory_order_relaxed); }

bool IsWorkAbandoned() { return g_abandoned.load(std::memory_order_relaxed); }

bool ShouldAbandonWork()
{
    return t_abandonable && (IsWorkAbandoned() || (t_givenUp && t_givenUp->load(std::memory_order_relaxed)));
}

bool IsInAbandonableWork() { return t_abandonable; }

AbandonableWork::AbandonableWork(bool abandonable) : outer_(t_abandonable), outerGivenUp_(t_givenUp)
{
    t_abandonable = abandonable;
    // A nested abandonable scope is part of the same work, given up with it.
    if (!abandonable)
        t_givenUp = nullptr;
}

AbandonableWork::AbandonableWork(const std::atomic<bool>& givenUp) : outer_(t_abandonable), outerGivenUp_(t_givenUp)
{
    t_abandonable = true;
    t_givenUp = &givenUp;
}

AbandonableWork::~AbandonableWork()
{
    t_abandonable = outer_;
    t_givenUp = outerGivenUp_;
}

} // namespace Qel
