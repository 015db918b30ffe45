#pragma once
// Undoable commands. Every change to the project model is applied first and then recorded as a
// command that can put the old state back (Undo) and apply the new state again (Redo). A
// command holds counted references to the objects it touches, so a step kept in the history
// keeps those objects alive.
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"

namespace Ostrel::Projects::Detail {

class ICommand : public Qel::CountedBase<ICommand, Qel::Allocator, Qel::Threading::SafePolicy> {
public:
    virtual ~ICommand() = default;
    // Puts back the state that was current before the change.
    virtual void Undo() = 0;
    // Applies the change again.
    virtual void Redo() = 0;

protected:
    ICommand() = default;
};

using CommandPtr = Qel::IntrusivePtr<ICommand, Qel::Threading::SafePolicy>;

// The commands of one user action, undone and redone as one step.
class GroupedCommand final : public ICommand {
public:
    GroupedCommand() = default;
    // Releases the commands from the last to the first.
    ~GroupedCommand() override;
    GroupedCommand(const GroupedCommand&) = delete;
    GroupedCommand& operator=(const GroupedCommand&) = delete;

    // False when there was no room (the command is then not part of the group).
    bool Add(const CommandPtr& command);
    uint32_t Count() const { return commands_.Count(); }
    bool IsEmpty() const { return commands_.IsEmpty(); }

    // The last command first.
    void Undo() override;
    // The first command first.
    void Redo() override;

private:
    Qel::Array<CommandPtr> commands_;
};

} // namespace Ostrel::Projects::Detail
