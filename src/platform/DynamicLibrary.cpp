#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

std::mutex g_folderMutex;
std::string g_driverFolder;
bool g_driverFolderSet = false;

std::string CanonicalPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result(resolved);
    free(resolved);
    return result;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return FolderOf(std::string(buffer, static_cast<size_t>(n)));
}

std::string CurrentFolder()
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return {};
    std::string result = CanonicalPath(cwd);
    free(cwd);
    return result;
}

// A folder the loader may search for a driver: absolute, and not the working directory (unless
// that is where the program itself lives).
bool IsSafeSearchFolder(const std::string& entry, const std::string& cwd, const std::string& programFolder)
{
    if (entry.empty() || entry[0] != '/' || entry.find('$') != std::string::npos)
        return false;
    const std::string canonical = CanonicalPath(entry);
    // A folder that does not exist holds nothing.
    return canonical.empty() || canonical != cwd || canonical == programFolder;
}

// The folders the loader searches for a bare name, in its order: LD_LIBRARY_PATH (an empty entry
// there is the working directory, reported as "."), the program's run path, the system folders.
// Its cache is not among them. False when the loader cannot tell.
bool LoaderSearchFolders(std::vector<std::string>& folders)
{
    folders.clear();
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self)
        return false;
    bool ok = false;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        if (auto* info = static_cast<Dl_serinfo*>(malloc(size.dls_size))) {
            *info = size;
            if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
                ok = true;
                for (unsigned i = 0; i < info->dls_cnt; ++i)
                    folders.emplace_back(info->dls_serpath[i].dls_name ? info->dls_serpath[i].dls_name : "");
            }
            free(info);
        }
    }
    dlclose(self);
    return ok;
}

// dlopen runs a library's initialisers before the caller could look at where it came from, so the
// working directory is ruled out before the search, not after it. A bare name goes to the loader
// (which then also consults its cache) only while none of its folders can lead into the working
// directory; otherwise its folders are walked here, leaving those out.
void* OpenFromSearchPath(const std::string& fileName, const std::string& cwd, const std::string& programFolder)
{
    std::vector<std::string> folders;
    if (!LoaderSearchFolders(folders))
        return nullptr;
    const bool allSafe = std::all_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        return IsSafeSearchFolder(folder, cwd, programFolder);
    });
    if (allSafe)
        return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    for (const std::string& folder : folders) {
        if (!IsSafeSearchFolder(folder, cwd, programFolder))
            continue;
        const std::string candidate = folder + "/" + fileName;
        if (access(candidate.c_str(), R_OK) == 0)
            return dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return nullptr;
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
    const std::string cwd = CurrentFolder();
    const std::string programFolder = folder.empty() ? std::string() : CanonicalPath(folder);
    void* handle = nullptr;
    if (!folder.empty()) {
        const std::string candidate = folder + "/" + fileName;
        if (access(candidate.c_str(), R_OK) == 0)
            handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        handle = OpenFromSearchPath(fileName, cwd, programFolder);
    if (!handle)
        return false;

    std::string found;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        found = map->l_name;
    const std::string foundFolder = found.empty() ? std::string() : FolderOf(CanonicalPath(found));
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
