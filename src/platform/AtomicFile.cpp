#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/FailureCause.h"

namespace Platform {

namespace {

// Two saves of the same target from one process (or a stale file left by a crash) must not
// meet on the same temporary name; a few attempts with fresh names settle any collision.
constexpr int kTempNameAttempts = 100;

std::atomic<int> g_failWriteCountdown{0};
std::atomic<bool> g_failCommit{false};
std::atomic<unsigned> g_tempSequence{0};
std::atomic<AtomicFileWriter::DurableStepWatch> g_durableStepWatch{nullptr};

void NoteDurableStep(AtomicFileWriter::DurableStep step, const std::string& path)
{
    if (const AtomicFileWriter::DurableStepWatch watch = g_durableStepWatch.load())
        watch(step, path);
}

// A file name holds at most 255 bytes (NAME_MAX); the temporary name adds a dot, a suffix
// and two numbers to the target's name, so only this much of that name is kept in it.
constexpr size_t kTempNameStemBytes = 128;

// The temporary file must sit in the target's folder: rename is only atomic within one
// file system. It is hidden so that a crash leaves nothing that looks like a real file.
struct TempNameParts {
    std::string folder; // with its final '/', empty for the current directory
    std::string prefix; // ".NAME.saving-", followed by the process id, '-' and a sequence number
};

TempNameParts TempNameOf(const std::string& target)
{
    size_t slash = target.find_last_of('/');
    TempNameParts parts;
    parts.folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A cut inside a UTF-8 sequence is harmless: the name is only ever used as bytes.
    if (name.size() > kTempNameStemBytes)
        name.resize(kTempNameStemBytes);
    parts.prefix = "." + name + ".saving-";
    return parts;
}

std::string MakeTempPath(const std::string& target)
{
    const TempNameParts parts = TempNameOf(target);
    return parts.folder + parts.prefix + std::to_string(::getpid()) + "-" + std::to_string(g_tempSequence.fetch_add(1));
}

// "PID-N" (decimal digits only): the process id, or 0 when rest is not of that form.
pid_t ProcessOfTempName(std::string_view rest)
{
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size())
        return 0;
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9'))
            return 0;
    long long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (error != std::errc() || end != rest.data() + dash || pid <= 0 || pid > INT_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

// Only a process that no longer exists has surely given its save up: one that lives (ours, or
// another's that kill may not signal) may still be writing.
bool ProcessHasEnded(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A save that is still writing holds a lock on its temporary: a process this one cannot see may
// be that writer.
bool IsLockedByAWriter(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return true;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// The temporaries of target's name left by saves that were killed before their rename.
void RemoveStaleTemporaries(const std::string& target)
{
    const TempNameParts parts = TempNameOf(target);
    DIR* folder = ::opendir(parts.folder.empty() ? "." : parts.folder.c_str());
    if (!folder)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= parts.prefix.size() || name.compare(0, parts.prefix.size(), parts.prefix) != 0)
            continue;
        const pid_t pid = ProcessOfTempName(name.substr(parts.prefix.size()));
        if (pid != 0 && ProcessHasEnded(pid) && !IsLockedByAWriter(parts.folder + std::string(name)))
            stale.emplace_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : stale)
        RemoveFile(parts.folder + name);
}

// Makes the rename itself durable: without it a power cut may bring the previous file back.
// A folder that cannot be synced (some file systems refuse) leaves the save as it is: the
// new file is in place either way.
void SyncFolderOf(const std::string& target)
{
    const TempNameParts parts = TempNameOf(target);
    const std::string folder = parts.folder.empty() ? std::string(".") : parts.folder;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fsync(fd) == 0)
        NoteDurableStep(AtomicFileWriter::DurableStep::FolderSynced, folder);
    ::close(fd);
}

// True when this write is the one the test hook asked to fail.
bool TakeInjectedFailure()
{
    int current = g_failWriteCountdown.load();
    while (current > 0) {
        if (g_failWriteCountdown.compare_exchange_weak(current, current - 1))
            return current == 1;
    }
    return false;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    Abandon();
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
{
    *this = std::move(other);
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept
{
    if (this == &other)
        return *this;
    Abandon();
    m_file = std::move(other.m_file);
    m_targetPath.swap(other.m_targetPath);
    m_tempPath.swap(other.m_tempPath);
    m_lockFd = other.m_lockFd;
    m_failed = other.m_failed;
    m_finished = other.m_finished;
    other.m_lockFd = -1;
    other.m_failed = false;
    other.m_finished = false;
    other.m_targetPath.clear();
    other.m_tempPath.clear();
    return *this;
}

bool AtomicFileWriter::Open(const std::string& targetPath)
{
    Abandon();
    if (targetPath.empty() || targetPath.back() == '/' || targetPath.find('\0') != std::string::npos)
        return false;
    // A folder of the target's name would refuse the rename only once everything was written
    // (and, in a set of files, after the others were put in place): refused here, naming it.
    struct stat target;
    if (::stat(targetPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        NoteFailureCause(FailureCause::kNameTaken, targetPath);
        return false;
    }
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string temp = MakeTempPath(targetPath);
        if (m_file.CreateNew(temp)) {
            m_targetPath = targetPath;
            m_tempPath = temp;
            m_failed = false;
            m_lockFd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
                ::close(m_lockFd);
                m_lockFd = -1;
            }
            // Saving over a file keeps its permissions instead of those of a new file.
            struct stat st;
            if (::stat(targetPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ::chmod(temp.c_str(), st.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (!m_file.IsOpen() || m_failed)
        return false;
    if (TakeInjectedFailure()) {
        m_file.Write(data, size / 2, nullptr);
        NoteFailureCause(FailureCause::kNoSpace);
        m_failed = true;
        return false;
    }
    if (!m_file.Write(data, size, nullptr)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool AtomicFileWriter::Seek(uint64_t position)
{
    return !m_failed && m_file.Seek(position);
}

bool AtomicFileWriter::Tell(uint64_t* position) const
{
    return m_file.Tell(position);
}

bool AtomicFileWriter::Size(uint64_t* size) const
{
    return m_file.Size(size);
}

bool AtomicFileWriter::Finish()
{
    if (m_finished)
        return true;
    if (!m_file.IsOpen()) {
        Abandon();
        return false;
    }
    bool ok = !m_failed;
    const bool synced = m_file.Sync();
    if (synced)
        NoteDurableStep(DurableStep::FileSynced, m_tempPath);
    ok = synced && ok;
    ok = m_file.Close() && ok;
    if (!ok) {
        Abandon();
        return false;
    }
    ReleaseLock();
    m_finished = true;
    return true;
}

bool AtomicFileWriter::Commit()
{
    bool ok = Finish();
    if (ok && g_failCommit.load()) {
        NoteFailureCause(FailureCause::kNoSpace);
        ok = false;
    }
    if (ok) {
        ok = RenameFile(m_tempPath, m_targetPath);
        if (ok)
            NoteDurableStep(DurableStep::Renamed, m_targetPath);
    }
    if (!ok) {
        Abandon();
        return false;
    }
    ReleaseLock();
    RemoveStaleTemporaries(m_targetPath);
    SyncFolderOf(m_targetPath);
    m_tempPath.clear();
    m_targetPath.clear();
    m_failed = false;
    m_finished = false;
    return true;
}

void AtomicFileWriter::ReleaseLock()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

void AtomicFileWriter::Abandon()
{
    m_file.Close();
    ReleaseLock();
    if (!m_tempPath.empty())
        RemoveFile(m_tempPath);
    m_tempPath.clear();
    m_targetPath.clear();
    m_failed = false;
    m_finished = false;
}

bool WriteFileAtomically(const std::string& targetPath, const void* data, size_t size)
{
    AtomicFileWriter writer;
    return writer.Open(targetPath) && writer.Write(data, size) && writer.Commit();
}

void AtomicFileWriter::FailWriteForTesting(int nth)
{
    g_failWriteCountdown.store(nth > 0 ? nth : 0);
}

void AtomicFileWriter::FailCommitForTesting(bool fail)
{
    g_failCommit.store(fail);
}

void AtomicFileWriter::WatchDurableStepsForTesting(DurableStepWatch watch)
{
    g_durableStepWatch.store(watch);
}

} // namespace Platform
