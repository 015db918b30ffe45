#pragma once
// The root of the model. So far it holds what the change path needs of it: the one command
// history that every edit records in, and the project file's path, against which image file
// names are resolved. Its settings, arrays, events and background operations come later.
#include "base/ConstString.h"
#include "base/String.h"
#include "projects/model/CommandHistory.h"
#include "projects/model/Instance.h"

namespace Ostrel::Projects {

class Project final : public Detail::InstanceBase<Project> {
public:
    Project() = default;
    ~Project() override = default;

    CommandHistory& GetCommandHistory() { return history_; }

    // A copy taken under the data mutex; empty until the project was opened or saved.
    Qel::String<char16_t> GetFilePath() const;
    void SetFilePath(Qel::ConstString<char16_t> path);

private:
    Qel::String<char16_t> filePath_;
    CommandHistory history_;
};

} // namespace Ostrel::Projects
