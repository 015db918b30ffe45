#include "platform/PathOps.h"

#include <cerrno>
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

} // namespace Platform
