#pragma once
// The few facts about the file system that path resolution needs from the system.
#include <string>

namespace Platform {

// The process's working directory as bytes (UTF-8 on this system); empty when it cannot be
// had, for example when it was removed. There is no length limit.
std::string CurrentDirectory();

} // namespace Platform
