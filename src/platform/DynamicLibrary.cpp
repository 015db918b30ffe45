#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace Platform {

namespace {

std::mutex g_folderMutex;
std::string g_driverFolder;
bool g_driverFolderSet = false;

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string CanonicalFolderOf(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string full(resolved);
    free(resolved);
    size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string CurrentFolder()
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return {};
    std::string result(cwd);
    free(cwd);
    char* resolved = realpath(result.c_str(), nullptr);
    if (resolved) {
        result = resolved;
        free(resolved);
    }
    return result;
}

} // namespace

void SetDriverFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_driverFolder = folder;
    g_driverFolderSet = true;
}

std::string GetDriverFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_driverFolderSet ? g_driverFolder : ProgramFolder();
}

bool DynamicLibrary::Open(const std::string& fileName)
{
    Close();
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return false;

    const std::string folder = GetDriverFolder();
    void* handle = nullptr;
    if (!folder.empty()) {
        const std::string candidate = folder + "/" + fileName;
        if (access(candidate.c_str(), R_OK) == 0)
            handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        // A bare name makes the loader search only its configured path (LD_LIBRARY_PATH, the
        // cache, the system folders). An empty entry in LD_LIBRARY_PATH would mean the working
        // directory, so whatever was found there is refused below.
        handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        return false;

    std::string found;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        found = map->l_name;
    const std::string foundFolder = found.empty() ? std::string() : CanonicalFolderOf(found);
    const std::string cwd = CurrentFolder();
    const std::string programFolder = folder.empty() ? std::string() : CanonicalFolderOf(folder + "/.");
    if (found.empty() || found.find('/') == std::string::npos ||
        (foundFolder == cwd && foundFolder != programFolder)) {
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    path_ = found;
    return true;
}

void DynamicLibrary::Close()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* DynamicLibrary::Symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

} // namespace Platform
