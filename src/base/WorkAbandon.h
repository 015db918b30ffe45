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

#include <atomic>

namespace Qel {

// Raised by the program's end before it waits for the background thread.
void AbandonWork();
// Lowered again when the application starts its dispatch (and by tests).
void ResumeWork();
bool IsWorkAbandoned();

// True when the calling thread runs abandonable work (its own scope, or a pool chunk started
// from inside one) and the flag is raised, or the scope's own give-up flag is.
bool ShouldAbandonWork();
bool IsInAbandonableWork();

// Marks the work the calling thread does while the object lives (and the pool chunks it starts)
// as abandonable. Scopes nest; the outer state comes back at the end of each. A nested
// abandonable scope keeps the outer give-up flag; a scope that is not abandonable drops it.
class AbandonableWork {
public:
    explicit AbandonableWork(bool abandonable = true);
    // Also given up when givenUp is raised, while the program goes on: one piece of work the
    // user gave up (an export the close button's question must not wait for). Only this
    // thread's checks read it; pool chunks started from inside stop at the program's end only.
    explicit AbandonableWork(const std::atomic<bool>& givenUp);
    ~AbandonableWork();
    AbandonableWork(const AbandonableWork&) = delete;
    AbandonableWork& operator=(const AbandonableWork&) = delete;

private:
    bool outer_;
    const std::atomic<bool>* outerGivenUp_;
};

} // namespace Qel
