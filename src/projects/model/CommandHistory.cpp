#include "projects/model/CommandHistory.h"

#include <chrono>
#include <utility>

#include "base/BaseServices.h"
#include "framework/app/FrameSeams.h"

namespace Ostrel::Projects {

namespace {

using Detail::CommandPtr;
using Qel::Threading::ScopedLock;

// How often the main thread looks at its dispatch queue while it waits for another thread's
// group to close.
constexpr std::chrono::milliseconds kMainThreadGroupPoll{1};

} // namespace

CommandHistory::CommandHistory()
{
    undo_.Reserve(kMaxSteps);
    redo_.Reserve(kMaxSteps);
}

CommandHistory::~CommandHistory()
{
    redo_.Clear();
    undo_.Clear();
    group_.Reset();
}

void CommandHistory::MakeRoomForNewStep(CommandPtr& oldest, Qel::Array<CommandPtr>& redo)
{
    if (undo_.Count() >= kMaxSteps) {
        oldest = undo_[0];
        undo_.Erase(0);
    }
    if (!redo_.IsEmpty()) {
        redo = std::move(redo_);
        redo_.Reserve(kMaxSteps);
    }
}

void CommandHistory::Record(const CommandPtr& command, DroppedSteps& dropped)
{
    if (!command)
        return;
    ScopedLock lock(mutex_);
    if (busyThread_ == std::this_thread::get_id())
        return;
    modified_ = true;
    ++changeCount_;
    if (depth_ > 0 && group_) {
        group_->Add(command);
        return;
    }
    MakeRoomForNewStep(dropped.oldest, dropped.redo);
    undo_.PushBack(command);
}

void CommandHistory::AcquireGroupLock()
{
    const std::thread::id me = std::this_thread::get_id();
    Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue();
    std::unique_lock<std::mutex> gate(groupGate_);
    while (groupOwner_ != std::thread::id() && groupOwner_ != me) {
        if (mainQueue != nullptr && mainQueue->IsOwnerThread()) {
            // The group's owner may be waiting for one of its notices to run on this thread.
            gate.unlock();
            mainQueue->Drain();
            gate.lock();
            if (groupOwner_ != std::thread::id() && groupOwner_ != me)
                groupFree_.wait_for(gate, kMainThreadGroupPoll);
        } else {
            groupFree_.wait(gate);
        }
    }
    groupOwner_ = me;
    ++groupHolds_;
}

void CommandHistory::ReleaseGroupLock()
{
    std::lock_guard<std::mutex> gate(groupGate_);
    if (groupOwner_ != std::this_thread::get_id() || groupHolds_ == 0)
        return; // an EndGroup without its BeginGroup on this thread
    if (--groupHolds_ == 0) {
        groupOwner_ = std::thread::id();
        groupFree_.notify_all();
    }
}

void CommandHistory::BeginGroup()
{
    AcquireGroupLock();
    ScopedLock lock(mutex_);
    if (depth_ != 0) {
        ++depth_;
        return;
    }
    // When the group cannot be had, the commands of the edit are recorded as separate steps.
    group_.Reset();
    group_ = Qel::MakeCounted<Detail::GroupedCommand>();
    if (group_)
        depth_ = 1;
}

void CommandHistory::EndGroup()
{
    DroppedSteps dropped;
    {
        ScopedLock lock(mutex_);
        if (depth_ > 0 && --depth_ == 0) {
            if (group_ && !group_->IsEmpty()) {
                MakeRoomForNewStep(dropped.oldest, dropped.redo);
                undo_.PushBack(CommandPtr(group_.Get()));
            }
            dropped.step = CommandPtr(group_.Get());
            group_.Reset();
        }
    }
    ReleaseGroupLock();
}

void CommandHistory::HandleUndoRedoKeys(const IKeyTables& keys)
{
    {
        ScopedLock lock(mutex_);
        // While a group is open anywhere, or a step already runs, the chord is left for later.
        if (depth_ != 0 || busyThread_ != std::thread::id())
            return;
    }
    bool& consumed = Zorbel::GetFrameState().inputConsumed;
    if (consumed)
        return;
    if (!keys.IsKeyDown(kKeyLeftControl) && !keys.IsKeyDown(kKeyRightControl))
        return;
    // Redo is asked first, so a frame with both chords only redoes.
    if (keys.IsKeyPressed(kKeyY)) {
        consumed = true;
        RunStep(false);
    } else if (keys.IsKeyPressed(kKeyZ)) {
        consumed = true;
        RunStep(true);
    }
}

void CommandHistory::RunStep(bool fromUndo)
{
    DroppedSteps dropped;
    uint64_t changesBefore;
    uint64_t clearsBefore;
    {
        ScopedLock lock(mutex_);
        Qel::Array<CommandPtr>& from = fromUndo ? undo_ : redo_;
        if (depth_ != 0 || busyThread_ != std::thread::id() || from.IsEmpty())
            return;
        dropped.step = from.Back();
        from.Erase(from.Count() - 1);
        busyThread_ = std::this_thread::get_id();
        changesBefore = changeCount_;
        clearsBefore = clearCount_;
    }
    if (fromUndo)
        dropped.step->Undo();
    else
        dropped.step->Redo();
    ScopedLock lock(mutex_);
    busyThread_ = std::thread::id();
    if (changeCount_ != changesBefore || clearCount_ != clearsBefore)
        return; // another thread recorded or cleared meanwhile: this step no longer fits either stack
    Qel::Array<CommandPtr>& to = fromUndo ? redo_ : undo_;
    to.PushBack(dropped.step);
}

void CommandHistory::Clear()
{
    DroppedSteps dropped;
    Qel::Array<CommandPtr> undo;
    AcquireGroupLock();
    {
        ScopedLock lock(mutex_);
        undo = std::move(undo_);
        dropped.redo = std::move(redo_);
        undo_.Reserve(kMaxSteps);
        redo_.Reserve(kMaxSteps);
        modified_ = false;
        ++clearCount_;
    }
    ReleaseGroupLock();
    // Released outside the lock, redo first, each stack from its newest step.
    while (!dropped.redo.IsEmpty())
        dropped.redo.Erase(dropped.redo.Count() - 1);
    while (!undo.IsEmpty())
        undo.Erase(undo.Count() - 1);
}

bool CommandHistory::IsModified()
{
    ScopedLock lock(mutex_);
    return modified_;
}

void CommandHistory::SetModified(bool modified)
{
    ScopedLock lock(mutex_);
    modified_ = modified;
}

uint64_t CommandHistory::GetChangeCount()
{
    ScopedLock lock(mutex_);
    return changeCount_;
}

bool CommandHistory::ClearModifiedIfUnchangedSince(uint64_t changeCount)
{
    ScopedLock lock(mutex_);
    if (changeCount_ == changeCount)
        modified_ = false;
    return !modified_;
}

uint32_t CommandHistory::GetUndoCount()
{
    ScopedLock lock(mutex_);
    return undo_.Count();
}

uint32_t CommandHistory::GetRedoCount()
{
    ScopedLock lock(mutex_);
    return redo_.Count();
}

int32_t CommandHistory::GetGroupDepth()
{
    ScopedLock lock(mutex_);
    return depth_;
}

} // namespace Ostrel::Projects
