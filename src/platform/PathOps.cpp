#include "platform/PathOps.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FailureCause.h"

namespace Platform {

std::string CurrentDirectory()
{
    // PATH_MAX is only a hint on Linux; grow until the name fits.
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() >= (size_t(1) << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool IsDirectory(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // Kept before the look at what stands there: that stat sets errno of its own (a dangling
    // link's ENOENT would name a missing folder).
    const int error = errno;
    if (error == EEXIST) {
        if (IsDirectory(path))
            return true;
        // A file, or a link to nothing, holds the name the folder needs: that is what the user
        // must move, so the failure names it.
        NoteFailureCause(FailureCause::kNameTaken, path);
        return false;
    }
    NoteSystemFailure(error, path, true);
    return false;
}

bool RemoveEmptyDirectory(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    // rmdir itself refuses a folder with anything in it, so nothing can be lost between a look
    // and the removal; errno is kept for whoever failed before us.
    const int error = errno;
    const bool removed = ::rmdir(path.c_str()) == 0;
    errno = error;
    return removed;
}

bool PathExists(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    // readdir gives null both at the end and on an error; only errno tells them apart.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        names.clear();
    return !failed;
}

} // namespace Platform
