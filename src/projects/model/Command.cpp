#include "projects/model/Command.h"

namespace Ostrel::Projects::Detail {

GroupedCommand::~GroupedCommand()
{
    while (!commands_.IsEmpty())
        commands_.Erase(commands_.Count() - 1);
    commands_.Clear();
}

bool GroupedCommand::Add(const CommandPtr& command)
{
    return command && commands_.PushBack(command) != nullptr;
}

void GroupedCommand::Undo()
{
    for (uint32_t i = commands_.Count(); i > 0; --i)
        commands_[i - 1]->Undo();
}

void GroupedCommand::Redo()
{
    for (uint32_t i = 0; i < commands_.Count(); ++i)
        commands_[i]->Redo();
}

} // namespace Ostrel::Projects::Detail
