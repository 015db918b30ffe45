#include "platform/PathOps.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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
    return errno == EEXIST && IsDirectory(path);
}

} // namespace Platform
