#include "projects/model/Project.h"

namespace Ostrel::Projects {

Qel::String<char16_t> Project::GetFilePath() const
{
    Qel::Threading::ScopedLock lock(GetMutex());
    return filePath_;
}

void Project::SetFilePath(Qel::ConstString<char16_t> path)
{
    Qel::Threading::ScopedLock lock(GetMutex());
    filePath_ = path;
}

} // namespace Ostrel::Projects
