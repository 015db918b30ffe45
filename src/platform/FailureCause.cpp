#include "platform/FailureCause.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

thread_local FailureCause t_cause = FailureCause::kNone;
thread_local std::string t_path;

// The folder part of path ("." for a bare name).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FailureCause Classify(int error, const std::string& path, bool creating)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return FailureCause::kNoPermission;
    case ENOSPC:
    case EDQUOT:
        return FailureCause::kNoSpace;
    case ENOTDIR:
        return FailureCause::kNoFolder;
    case ENOENT:
        // Reading, the file itself may be what is missing.
        return creating || !IsFolder(FolderOf(path)) ? FailureCause::kNoFolder : FailureCause::kNoFile;
    case EISDIR:
        return creating ? FailureCause::kOther : FailureCause::kNotItsKind;
    default:
        return FailureCause::kOther;
    }
}

} // namespace

FailureCause GetFailureCause() { return t_cause; }

void ClearFailureCause()
{
    t_cause = FailureCause::kNone;
    t_path.clear();
}

void NoteFailureCause(FailureCause cause)
{
    t_cause = cause;
    t_path.clear();
}

const std::string& GetFailurePath() { return t_path; }

void NoteFailureCause(FailureCause cause, const std::string& path)
{
    t_cause = cause;
    t_path = path;
}

void NoteFailurePath(const std::string& path)
{
    if (t_cause != FailureCause::kNone)
        t_path = path;
}

FailureCause NoteSystemFailure(int error, const std::string& path, bool creating)
{
    // The caller may still read errno (a retry on EEXIST).
    const int saved = errno;
    t_cause = Classify(error, path, creating);
    t_path.clear();
    errno = saved;
    return t_cause;
}

FailureCause NoteUnreadableFile(const std::string& path)
{
    const int saved = errno;
    struct stat st;
    FailureCause cause = FailureCause::kNotItsKind;
    if (path.empty() || path.find('\0') != std::string::npos) {
        cause = FailureCause::kOther;
    } else if (::stat(path.c_str(), &st) != 0) {
        cause = Classify(errno, path, false);
    } else if (S_ISREG(st.st_mode)) {
        // Never blocks: a regular file opens at once or not at all.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            cause = Classify(errno, path, false);
        else
            ::close(fd);
    }
    t_cause = cause;
    t_path.clear();
    errno = saved;
    return cause;
}

} // namespace Platform
