#pragma once
// Giving up long work when the program ends. A rebuild pass over a large picture runs for tens of
// seconds; the program's end waits for the background thread, so without this a Ctrl-C or the
// close button would wait for the whole pass. The end raises one process-wide flag; work that has
// declared itself abandonable (an AbandonableWork scope on its thread) reads it between rows and
// stages and returns early, and the worker pools stop starting that work's chunks.
//
// Only work inside such a scope is given up: saves and exports that run while the program ends
// still finish whole, since a file cut short would be worse than a late end.

namespace Qel {

// Raised by the program's end before it waits for the background thread.
void AbandonWork();
// Lowered again when the application starts its dispatch (and by tests).
void ResumeWork();
bool IsWorkAbandoned();

// True when the flag is raised and the calling thread runs abandonable work (its own scope, or a
// pool chunk started from inside one).
bool ShouldAbandonWork();
bool IsInAbandonableWork();

// Marks the work the calling thread does while the object lives (and the pool chunks it starts)
// as abandonable. Scopes nest; the outer state comes back at the end of each.
class AbandonableWork {
public:
    explicit AbandonableWork(bool abandonable = true);
    ~AbandonableWork();
    AbandonableWork(const AbandonableWork&) = delete;
    AbandonableWork& operator=(const AbandonableWork&) = delete;

private:
    bool outer_;
};

} // namespace Qel
