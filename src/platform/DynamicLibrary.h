#pragma once
// Optional driver libraries loaded by name. A library is looked for in the program's own folder
// (or a folder set for tests), then on the system library path; never in the working directory.
#include <string>

namespace Platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // fileName is a bare file name such as "libiweardrv.so"; anything with a '/' is refused.
    bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Null when the library is not open or has no such symbol.
    void* Symbol(const char* name) const;
    // Where the open library was found (empty when not open).
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
};

// The folder searched before the system path; defaults to the folder of the running program.
void SetDriverFolder(const std::string& folder);
std::string GetDriverFolder();

} // namespace Platform
