#include "base/WorkAbandon.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/Lock.h"

namespace Qel {

namespace {

// Relaxed is enough: the flag only asks work to stop sooner; nothing is published through it.
std::atomic<bool> g_abandoned{false};
thread_local bool t_abandonable = false;
thread_local const std::atomic<bool>* t_givenUp = nullptr;
thread_local WorkAside* t_aside = nullptr;
thread_local const char* t_stage = nullptr;
std::atomic<WorkStageObserver> g_stageObserver{nullptr};
// Threads waiting for long work, and threads running work beside long work: never both at once
// (each side raises its own count, then looks at the other's).
std::atomic<int> g_longWorkWaiters{0};
std::atomic<int> g_runningAside{0};

void Observe(WorkStageEvent event, const char* stage)
{
    if (const WorkStageObserver observer = g_stageObserver.load(std::memory_order_relaxed))
        observer(event, stage);
}

} // namespace

// WaitUntilWorkGivenUp's waiters: woken whenever a give-up flag rises.
std::mutex g_givenUpMutex;
std::condition_variable g_givenUpRaised;

void AnnounceGiveUp()
{
    // Taking the mutex orders the flag's rise before a waiter's look at it.
    { const std::lock_guard<std::mutex> lock(g_givenUpMutex); }
    g_givenUpRaised.notify_all();
}

void WaitUntilWorkGivenUp()
{
    if (!t_abandonable)
        return;
    std::unique_lock<std::mutex> lock(g_givenUpMutex);
    g_givenUpRaised.wait(lock, [] { return ShouldAbandonWork(); });
}

void AbandonWork()
{
    g_abandoned.store(true, std::memory_order_relaxed);
    AnnounceGiveUp();
}

void ResumeWork() { g_abandoned.store(false, std::memory_order_relaxed); }

bool IsWorkAbandoned() { return g_abandoned.load(std::memory_order_relaxed); }

bool ShouldAbandonWork()
{
    return t_abandonable && (IsWorkAbandoned() || (t_givenUp && t_givenUp->load(std::memory_order_relaxed)));
}

bool IsInAbandonableWork() { return t_abandonable; }

WaitingForLongWork::WaitingForLongWork() { g_longWorkWaiters.fetch_add(1); }

WaitingForLongWork::~WaitingForLongWork() { g_longWorkWaiters.fetch_sub(1); }

bool WaitingForLongWork::MayWait() const { return g_runningAside.load() == 0; }

bool IsLongWorkAwaited() { return g_longWorkWaiters.load() != 0; }

bool RunWorkAside(WorkAside& aside)
{
    g_runningAside.fetch_add(1);
    const bool run = !IsLongWorkAwaited();
    if (run) {
        Observe(WorkStageEvent::kCheckpoint, t_stage);
        aside.RunWaitingWork();
    }
    g_runningAside.fetch_sub(1);
    return run;
}

bool Checkpoint()
{
    if (t_aside != nullptr && Threading::LocksHeldByThisThread() == 0)
        RunWorkAside(*t_aside);
    return ShouldAbandonWork();
}

WorkStage::WorkStage(const char* name) : outer_(t_stage)
{
    t_stage = name;
    Observe(WorkStageEvent::kBegins, name);
}

WorkStage::~WorkStage()
{
    Observe(ShouldAbandonWork() ? WorkStageEvent::kEndsGivenUp : WorkStageEvent::kEndsWhole, t_stage);
    t_stage = outer_;
}

void SetWorkStageObserverForTesting(WorkStageObserver observer)
{
    g_stageObserver.store(observer, std::memory_order_relaxed);
}

const char* GetWorkStageName() { return t_stage; }



WorkAside* GetWorkAside() { return t_aside; }

const std::atomic<bool>* GetGiveUpFlag() { return t_givenUp; }

AbandonableWork::AbandonableWork(bool abandonable)
    : outer_(t_abandonable), outerGivenUp_(t_givenUp), outerAside_(t_aside)
{
    t_abandonable = abandonable;
    // A nested abandonable scope is part of the same work, given up with it.
    if (!abandonable) {
        t_givenUp = nullptr;
        t_aside = nullptr;
    }
}

AbandonableWork::AbandonableWork(const std::atomic<bool>& givenUp)
    : outer_(t_abandonable), outerGivenUp_(t_givenUp), outerAside_(t_aside)
{
    t_abandonable = true;
    t_givenUp = &givenUp;
    t_aside = nullptr;
}

AbandonableWork::AbandonableWork(const std::atomic<bool>& givenUp, WorkAside& aside)
    : outer_(t_abandonable), outerGivenUp_(t_givenUp), outerAside_(t_aside)
{
    t_abandonable = true;
    t_givenUp = &givenUp;
    t_aside = &aside;
}

AbandonableWork::AbandonableWork(bool abandonable, const std::atomic<bool>* givenUp)
    : outer_(t_abandonable), outerGivenUp_(t_givenUp), outerAside_(t_aside)
{
    t_abandonable = abandonable;
    t_givenUp = abandonable ? givenUp : nullptr;
    t_aside = nullptr;
}

AbandonableWork::~AbandonableWork()
{
    t_abandonable = outer_;
    t_givenUp = outerGivenUp_;
    t_aside = outerAside_;
}

} // namespace Qel
