#pragma once
// The few facts about the file system that path resolution needs from the system.
#include <string>
#include <vector>

namespace Platform {

// The process's working directory as bytes (UTF-8 on this system); empty when it cannot be
// had, for example when it was removed. There is no length limit.
std::string CurrentDirectory();

// True when path names an existing folder (links followed).
bool IsDirectory(const std::string& path);

// Makes the folder path (its parent must exist; one level only). True when it was made or a
// folder is already there; false when anything else stands there (noted as kNameTaken) or the
// system refuses (noted with the system's cause).
bool MakeDirectory(const std::string& path);

// Removes the folder path when it is empty. True when it was removed; false when it is not
// empty, is missing, is no folder or the system refuses. Notes no failure cause: callers tidy
// up with it after a failure whose own cause must stay the one reported.
bool RemoveEmptyDirectory(const std::string& path);

// True when something (a file, a folder, anything else) stands at path (links followed).
bool PathExists(const std::string& path);

// The names of the folder's direct entries, without "." and "..", in the order the file system
// gives them (no sorting, no recursion). False, with names empty, when the folder cannot be
// read.
bool ListDirectory(const std::string& path, std::vector<std::string>& names);

} // namespace Platform
