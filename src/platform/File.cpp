#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FailureCause.h"

namespace Platform {

namespace {

// Files are created readable and writable by everyone the umask allows, like any editor does.
constexpr mode_t kNewFileMode = 0666;

// One system call never moves more than this; Linux caps a single transfer a little below 2 GiB.
constexpr size_t kMaxTransfer = size_t(1) << 30;

bool FitsOffset(uint64_t value)
{
    return value <= uint64_t(std::numeric_limits<off_t>::max());
}

int OpenRetrying(const char* path, int flags)
{
    for (;;) {
        int fd = ::open(path, flags, kNewFileMode);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

} // namespace

File::~File()
{
    Close();
}

File::File(File&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::Open(const std::string& path, unsigned mode)
{
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case kRead:
        flags |= O_RDONLY;
        break;
    case kWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case kReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    default:
        return false;
    }
    // A path with an embedded zero would silently name another file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    m_fd = OpenRetrying(path.c_str(), flags);
    if (m_fd < 0) {
        NoteSystemFailure(errno, path, mode != kRead);
        return false;
    }
    // Opening a folder for reading succeeds on POSIX but is never what the caller means.
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        // Kept before Close, whose own call may set errno.
        const int error = errno;
        Close();
        NoteSystemFailure(error, path, false);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        Close();
        NoteFailureCause(FailureCause::kNotItsKind);
        return false;
    }
    return true;
}

bool File::CreateNew(const std::string& path)
{
    Close();
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    m_fd = OpenRetrying(path.c_str(), O_CLOEXEC | O_WRONLY | O_CREAT | O_EXCL);
    if (m_fd < 0) {
        NoteSystemFailure(errno, path, true);
        return false;
    }
    return true;
}

bool File::Close()
{
    if (m_fd < 0)
        return true;
    // On Linux the descriptor is gone even when close reports EINTR, so it is never retried.
    int result = ::close(m_fd);
    m_fd = -1;
    if (result == 0 || errno == EINTR)
        return true;
    NoteSystemFailure(errno, std::string(), false);
    return false;
}

bool File::Read(void* buffer, size_t size, size_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_fd < 0 || (buffer == nullptr && size != 0))
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        size_t chunk = size - done < kMaxTransfer ? size - done : kMaxTransfer;
        ssize_t n = ::read(m_fd, out + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            NoteSystemFailure(errno, std::string(), false);
            if (bytesRead)
                *bytesRead = done;
            return false;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    if (bytesRead)
        *bytesRead = done;
    return true;
}

bool File::Write(const void* buffer, size_t size, size_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (m_fd < 0 || (buffer == nullptr && size != 0))
        return false;
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        size_t chunk = size - done < kMaxTransfer ? size - done : kMaxTransfer;
        ssize_t n = ::write(m_fd, in + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            NoteSystemFailure(errno, std::string(), false);
            break;
        }
        // A zero-byte write of a non-empty request would loop for ever; treat it as a full disk.
        if (n == 0) {
            NoteFailureCause(FailureCause::kNoSpace);
            break;
        }
        done += size_t(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return done == size;
}

bool File::Seek(uint64_t position)
{
    if (m_fd < 0 || !FitsOffset(position))
        return false;
    return ::lseek(m_fd, off_t(position), SEEK_SET) != off_t(-1);
}

bool File::Skip(uint64_t count)
{
    uint64_t position = 0;
    if (!Tell(&position) || count > std::numeric_limits<uint64_t>::max() - position)
        return false;
    return Seek(position + count);
}

bool File::Tell(uint64_t* position) const
{
    if (m_fd < 0 || position == nullptr)
        return false;
    off_t result = ::lseek(m_fd, 0, SEEK_CUR);
    if (result < 0)
        return false;
    *position = uint64_t(result);
    return true;
}

bool File::Size(uint64_t* size) const
{
    if (m_fd < 0 || size == nullptr)
        return false;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return false;
    *size = uint64_t(st.st_size);
    return true;
}

bool File::Truncate(uint64_t size)
{
    if (m_fd < 0 || !FitsOffset(size))
        return false;
    for (;;) {
        if (::ftruncate(m_fd, off_t(size)) == 0)
            return true;
        if (errno != EINTR) {
            NoteSystemFailure(errno, std::string(), false);
            return false;
        }
    }
}

bool File::Sync()
{
    if (m_fd < 0)
        return false;
    for (;;) {
        if (::fsync(m_fd) == 0)
            return true;
        if (errno != EINTR) {
            NoteSystemFailure(errno, std::string(), false);
            return false;
        }
    }
}

bool RemoveFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || from.find('\0') != std::string::npos
        || to.find('\0') != std::string::npos)
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    NoteSystemFailure(errno, to, true);
    return false;
}

bool FileExists(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace Platform
