#pragma once
// Giving up long work when the program ends. A rebuild pass or a model export of a large picture
// runs for tens of seconds; the program's end waits for the background thread, so without this a
// Ctrl-C or the close button would wait for the whole of it. The end raises one process-wide
// flag; work that has declared itself abandonable (an AbandonableWork scope on its thread) reads
// it between rows, pieces and stages and returns early, and the worker pools stop starting that
// work's chunks.
//
// The rebuild and the two exports are abandonable. An export given up drops the file it was
// writing (its temporary goes, the previous file stays as it was); nobody would look at it.
// Loading and saving the project are not: a save that is writing when the program ends finishes
// whole, since the project file holds the user's work.
//
// Long work may also let other work run beside it on its own thread: its scope names a WorkAside,
// and its checkpoints (Checkpoint, and the waits of the pool batches it starts) run what waits
// there. The project's passes use it for a save asked meanwhile; what runs where is the
// project's rule (projects/model/RequestsBesidePasses.h).

#include <algorithm>
#include <atomic>

namespace Platform {
class Event;
}

namespace Qel {

// Work that may run on the thread of long work, at its checkpoints.
class WorkAside {
public:
    // Runs what waits to run beside the work (on the work's thread, no lock held); quick when
    // nothing waits.
    virtual void RunWaitingWork() = 0;
    // Set when work starts to wait, so that a thread waiting for a pool batch wakes to run it.
    virtual Platform::Event& GetWaitingEvent() = 0;

protected:
    ~WorkAside() = default;
};

// Raised by the program's end before it waits for the background thread.
void AbandonWork();
// Lowered again when the application starts its dispatch (and by tests).
void ResumeWork();
bool IsWorkAbandoned();

// True when the calling thread runs abandonable work (its own scope, or a pool chunk started
// from inside one) and the flag is raised, or the scope's own give-up flag is.
bool ShouldAbandonWork();
bool IsInAbandonableWork();

// Blocks the calling thread until ShouldAbandonWork turns true for it (returns at once outside
// abandonable work). Whoever raises a scope's give-up flag calls AnnounceGiveUp after; the program's end
// wakes the waiters itself. Only a test hold waits here (ModelExporter.h).
void WaitUntilWorkGivenUp();
void AnnounceGiveUp();

// A checkpoint of long work: runs what waits beside it (the scope's WorkAside, when the thread
// holds no lock), then answers ShouldAbandonWork. Long stages call it between rows or chunks, at
// least every quarter second of their work.
bool Checkpoint();
// Runs body(firstRow, rowCount) over rows [0, rows) of rowBytes each, in bands of about 8 MiB,
// with a checkpoint after each band: for copies and clears of pictures of hundreds of megabytes.
// False when the work was given up at one of them (the bands after it not run).
template <class Body>
bool InRowBandsWithCheckpoints(uint32_t rows, uint64_t rowBytes, const Body& body)
{
    const uint64_t perBand = rowBytes == 0 ? rows : (uint64_t(8) << 20) / rowBytes;
    const uint32_t band = uint32_t(std::clamp<uint64_t>(perBand, 1, std::max<uint32_t>(rows, 1)));
    for (uint32_t first = 0; first < rows; first += band) {
        body(first, std::min(band, rows - first));
        if (Checkpoint())
            return false;
    }
    return true;
}
// Held by a thread while it waits for long work of another thread to finish (a picture that a
// pass reads): meanwhile no long work runs anything beside it, since what would run there (a
// save) may itself wait for the waiting thread.
class WaitingForLongWork {
public:
    WaitingForLongWork();
    ~WaitingForLongWork();
    WaitingForLongWork(const WaitingForLongWork&) = delete;
    WaitingForLongWork& operator=(const WaitingForLongWork&) = delete;
    // False when work already runs beside long work (it began before this wait): it may be
    // waiting for this thread, which must then not wait, and does the work itself.
    bool MayWait() const;
};
// True while some thread holds a WaitingForLongWork.
bool IsLongWorkAwaited();
// Runs aside's waiting work on this thread, unless a thread waits for long work (false then;
// the work stays waiting). Checkpoint and the batch waits come here.
bool RunWorkAside(WorkAside& aside);

// The WorkAside of the calling thread's work, or null (pool chunks have none: only the work's
// own thread runs what waits).
WorkAside* GetWorkAside();
// The give-up flag of the calling thread's scope (null when none), carried to its pool chunks.
const std::atomic<bool>* GetGiveUpFlag();

// Names the stage of long work that the calling thread runs while the object lives, for the
// observer below: tests see each stage begin and end and each checkpoint inside it.
class WorkStage {
public:
    explicit WorkStage(const char* name);
    ~WorkStage();
    WorkStage(const WorkStage&) = delete;
    WorkStage& operator=(const WorkStage&) = delete;

private:
    const char* outer_;
};

// What the observer hears, on the thread of the work: a stage begins, a checkpoint inside it
// (a look for waiting work, also each wake of a batch wait), a stage ends whole or given up.
enum class WorkStageEvent { kBegins, kCheckpoint, kEndsWhole, kEndsGivenUp };
using WorkStageObserver = void (*)(WorkStageEvent event, const char* stage);
// Tests only; read without a lock, so set it while no long work runs. Null: nothing is called.
void SetWorkStageObserverForTesting(WorkStageObserver observer);
// The stage the calling thread runs (null outside any).
const char* GetWorkStageName();

// Marks the work the calling thread does while the object lives (and the pool chunks it starts)
// as abandonable. Scopes nest; the outer state comes back at the end of each. A nested
// abandonable scope keeps the outer give-up flag and WorkAside; a scope that is not abandonable
// drops both (work run at a checkpoint does not run what waits again inside itself).
class AbandonableWork {
public:
    explicit AbandonableWork(bool abandonable = true);
    // Also given up when givenUp is raised, while the program goes on: one piece of work the
    // user gave up (an export the close button's question must not wait for), or a pass that an
    // open stops. The pool chunks it starts read the flag too.
    explicit AbandonableWork(const std::atomic<bool>& givenUp);
    // The same, and the work's checkpoints run what waits in aside (which outlives the scope).
    AbandonableWork(const std::atomic<bool>& givenUp, WorkAside& aside);
    // A pool chunk: abandonable as the work that started it, with its give-up flag (or none).
    AbandonableWork(bool abandonable, const std::atomic<bool>* givenUp);
    ~AbandonableWork();
    AbandonableWork(const AbandonableWork&) = delete;
    AbandonableWork& operator=(const AbandonableWork&) = delete;

private:
    bool outer_;
    const std::atomic<bool>* outerGivenUp_;
    WorkAside* outerAside_;
};

} // namespace Qel
