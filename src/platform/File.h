#pragma once
// A file on disk reached through a POSIX descriptor. Paths are UTF-8. Reads and writes are
// looped over short transfers and interrupted calls, so a short read always means the end of
// the file and a write either stores every byte or fails.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

class File {
public:
    // How Open treats a file that exists or is missing.
    enum Mode : unsigned {
        kRead = 1,      // the file must exist; reading only
        kWrite = 2,     // created, or emptied when it exists; writing only
        kReadWrite = 3, // created when missing, kept as it is when it exists
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes a file held before. A mode with neither bit set is refused.
    bool Open(const std::string& path, unsigned mode);
    // Creates a file that must not exist yet (for temporary files); writing only.
    bool CreateNew(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }

    // Closes the descriptor; false when the system reported an error on close (a delayed
    // write error, for instance). Closing a closed file is true.
    bool Close();

    // Reads up to size bytes; *bytesRead (optional) holds the count. Fewer bytes than asked
    // means the end of the file was reached. False only on a system error.
    bool Read(void* buffer, size_t size, size_t* bytesRead);
    // Writes all size bytes; *bytesWritten (optional) holds the count stored before an error.
    bool Write(const void* buffer, size_t size, size_t* bytesWritten);

    bool Seek(uint64_t position);
    bool Skip(uint64_t count);
    // False when the position cannot be asked for (no file, or a system error).
    bool Tell(uint64_t* position) const;
    bool Size(uint64_t* size) const;
    bool Truncate(uint64_t size);
    // Forces the written bytes to the disk.
    bool Sync();

private:
    int m_fd = -1;
};

// Small path operations the save helpers and tests need.
bool RemoveFile(const std::string& path);
// Replaces to atomically when both lie in the same folder.
bool RenameFile(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);

} // namespace Platform
