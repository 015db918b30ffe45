#pragma once
// What the project's requests do while a footage's pass builds its relief: the one rule, and the
// scope a pass runs in.
//
// The background thread runs, one after another in the order they were asked for, the footages'
// passes (a photograph's takes many seconds) and the runs of the main window's requests (open,
// save, movie export, model export; one pending at a time). A pass runs in a PassScope and looks
// for a waiting request at its checkpoints (Qel::Checkpoint between rows and chunks of every long
// stage, and every wake of a batch wait: at least every quarter second of its work), at a place
// where its thread holds no lock. What a waiting request gets there:
//
//   save          written at the checkpoint, nested in the pass: the one request that runs inside
//                 a pass. It reads the settings, the lattices and the names, each under its data
//                 lock, which a pass also takes to write them (a new or resampled lattice), and
//                 nothing the pass builds; it finishes whole even when the program ends.
//   open          stops the pass at the checkpoint, as the program's end does: the open replaces
//                 the project. The pass is queued again behind the open and redoes its footage
//                 whole (nothing, once the footage has left the project).
//   model export  begins at the checkpoint (its begin notice); its gathering runs in its own run,
//                 after the stages of every pass asked before it, which it reads. It reads no
//                 tile: a pass leaves the tiles it has not built to a pass queued behind the
//                 export (Mesh::Build).
//   movie export  waits, and leaves the passes alone: its frames draw every tile and stage.
//
// Invariants the rule keeps:
//   - A request's run is queued when it is asked for and runs only that request: it never folds
//     into a run queued for an earlier request, so it comes after every pass asked before it.
//   - Passes leave tiles for later only while an open or a model export waits, and only one
//     request is pending at a time: by the time a movie is asked for, every pass that left tiles
//     has queued the pass that builds them, ahead of the movie's run. A movie never draws a tile
//     not yet built.
//   - Nothing but a save runs inside a pass, and only where the pass holds no counted lock (the
//     save waits for notices on the main thread, which may be waiting for that lock) and no
//     thread waits for the pass's work (Qel::WaitingForLongWork: a picture the main thread asks
//     for while the pass reads it).
#include <atomic>
#include <optional>

#include "base/Counted.h"
#include "base/WorkAbandon.h"

namespace Ostrel::Projects {

class Project;

// A footage's pass, for its whole length on the background thread: the pass is abandonable (the
// program's end, or an open that waits, stops it at its next check), and its checkpoints serve
// the project's waiting requests as the rule above says. A footage without a project stops only
// at the program's end. The scope keeps the project alive: its stop flag and its requests are
// read until the pass's last stage has ended, even when the project was let go meanwhile.
class PassScope {
public:
    explicit PassScope(Qel::IntrusivePtr<Project> project);
    ~PassScope();
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

    // The pass's checkpoint (Qel::Checkpoint): serves what waits as the rule says (a save is
    // written here), then true when the pass must stop.
    static bool ServeRequestsAndShouldStop() { return Qel::Checkpoint(); }
    // True when what stopped the pass was a request rather than the program's end: the footage
    // is queued again behind it.
    static bool IsStoppedForRequest();

private:
    // Before scope_, so that it goes after it.
    Qel::IntrusivePtr<Project> project_;
    std::optional<Qel::AbandonableWork> scope_;
};

} // namespace Ostrel::Projects
