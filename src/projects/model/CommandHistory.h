#pragma once
// The project's one command history: an undo and a redo stack of at most 128 steps in all, the
// grouping of the commands of one user action into one step, the modified flag with a change
// counter beside it, and the Ctrl+Z / Ctrl+Y chords. Every edit of the model records here, from
// the main thread and from the background thread.
//
// Locks. The history mutex guards every field and is held only briefly; nothing else is locked
// while it is held, so the change path (object's data mutex, then the history mutex) is the
// only order in which it meets other locks:
//   - a thread that opens a group while another thread's group is open waits without the
//     history mutex (the owner of the group needs it for its records and its EndGroup); the main
//     thread serves its dispatch queue while it waits, since the group's owner may be waiting
//     for a notice to run there;
//   - undo and redo run their step without the history mutex. Records made by the undoing
//     thread meanwhile are ignored (the history is busy for that thread only); when another
//     thread recorded or cleared the history meanwhile, the step is dropped instead of moving
//     to the other stack, since that record already started a new line of history (and a
//     cleared history belongs to another project).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/Array.h"
#include "base/Lock.h"
#include "projects/model/Command.h"
#include "projects/model/KeyTables.h"

namespace Ostrel::Projects {

class CommandHistory {
public:
    // The most steps kept on both stacks together; the oldest step goes first.
    static constexpr uint32_t kMaxSteps = 128;

    // Windows virtual-key numbers of the chords.
    static constexpr uint8_t kKeyLeftControl = 0xA2;
    static constexpr uint8_t kKeyRightControl = 0xA3;
    static constexpr uint8_t kKeyY = 0x59;
    static constexpr uint8_t kKeyZ = 0x5A;

    CommandHistory();
    // Releases the redo steps, then the undo steps, then an open group.
    ~CommandHistory();
    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;

    // Steps that leave the history. They are released where this goes out of scope, which must
    // be outside every lock: the last release of a step may destroy objects it kept alive, and
    // their destructors take other objects' data mutexes.
    struct DroppedSteps {
        Detail::CommandPtr oldest;
        Qel::Array<Detail::CommandPtr> redo;
        Detail::CommandPtr step;
    };

    // Records a command whose change is already applied: sets the modified flag and adds the
    // command to the open group, or pushes it as a step (dropping the oldest beyond 128) and
    // empties redo. Ignored while the calling thread is undoing or redoing. The change path
    // records under the object's data mutex and passes dropped, declared before that lock.
    void Record(const Detail::CommandPtr& command, DroppedSteps& dropped);
    void Record(const Detail::CommandPtr& command)
    {
        DroppedSteps dropped;
        Record(command, dropped);
    }

    // Opens a group, or deepens the calling thread's open group. Waits while another thread has
    // a group open. Every BeginGroup is paired with an EndGroup on the same thread.
    void BeginGroup();
    // Closes one level; the outermost level stores the group as one step unless it is empty
    // (an empty group leaves redo as it was). Leaves the modified flag alone.
    void EndGroup();

    // Once per frame on the main thread: at most one redo (Ctrl+Y) or, failing that, one undo
    // (Ctrl+Z), each on the press only. Reads and sets the frame's input-consumed flag. Does
    // nothing while any thread has a group open.
    void HandleUndoRedoKeys(const IKeyTables& keys);

    // Empties both stacks and clears the modified flag, after waiting as BeginGroup does until
    // no other thread has a group open (opening a project).
    void Clear();

    bool IsModified();
    void SetModified(bool modified);
    // Counts every record that set the modified flag; a save compares it before and after to
    // learn whether changes arrived while it was writing.
    uint64_t GetChangeCount();
    // Clears the modified flag only when the change counter still reads changeCount, in one
    // step under the history mutex (a finished save: changes recorded while it wrote keep the
    // flag). True when the flag is clear afterwards.
    bool ClearModifiedIfUnchangedSince(uint64_t changeCount);

    uint32_t GetUndoCount();
    uint32_t GetRedoCount();
    // Nesting depth of the open group; 0 when none is open.
    int32_t GetGroupDepth();

private:
    // The group lock: held by one thread from its outermost BeginGroup to its outermost
    // EndGroup. Guarded by groupGate_, never by the history mutex.
    void AcquireGroupLock();
    void ReleaseGroupLock();
    // Removes the oldest step when the undo stack is full and empties redo; the removed steps go
    // to the caller, to be released after the history mutex is let go.
    void MakeRoomForNewStep(Detail::CommandPtr& oldest, Qel::Array<Detail::CommandPtr>& redo);
    // Runs one undo (fromUndo) or redo step, see the top of this file.
    void RunStep(bool fromUndo);

    Qel::Threading::Mutex mutex_;
    std::thread::id busyThread_;
    bool modified_ = false;
    uint64_t changeCount_ = 0;
    // Counts Clear calls: a step that was running across one belongs to the history before it.
    uint64_t clearCount_ = 0;
    int32_t depth_ = 0;
    Qel::IntrusivePtr<Detail::GroupedCommand, Qel::Threading::SafePolicy> group_;
    Qel::Array<Detail::CommandPtr> undo_;
    Qel::Array<Detail::CommandPtr> redo_;

    std::mutex groupGate_;
    std::condition_variable groupFree_;
    std::thread::id groupOwner_;
    uint32_t groupHolds_ = 0;
};

} // namespace Ostrel::Projects
